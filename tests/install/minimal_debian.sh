#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's main command and the musician's install on a Debian 12 that
# holds nothing but a minimal system and git: a minbase debootstrap of
# bookworm, from the mirror that this machine's own apt sources name, with
# the same suites. In it, as a new user would from a fresh clone of this
# repository's committed HEAD:
#  - bash scripts/demo.sh renders the demo;
#  - bash scripts/install.sh installs the plug-ins and kresl5 into HOME;
#  - bash scripts/install.sh --uninstall leaves HOME as it was (but the clone).
# Every package the scripts need must come from their own setup.sh group, so
# that nothing this machine happens to have can hide a missing one.
#
# Usage: minimal_debian.sh WORK_DIR
#   WORK_DIR holds the minimal system (made afresh on every run, from a
#   pristine copy kept in WORK_DIR/base.tar once debootstrap has made it) and
#   the downloaded packages (WORK_DIR/debs, WORK_DIR/apt-archives), so that a
#   second run downloads nothing but the package lists.
# Needs root (chroot, mount namespaces) and network access to the mirror.
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(realpath -m "$1")"
root="$work/root"
fail() { echo "minimal_debian: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "needs root (debootstrap, chroot)"
command -v debootstrap >/dev/null || fail "no debootstrap (bash scripts/setup.sh minimal)"

# "URI SUITE" for every enabled Debian 12 source of this machine, in the
# one-line and in the deb822 format.
sources() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -e 's/#.*//' -e 's/\[[^]]*\]//' "$f" |
      awk '$1 == "deb" && $3 ~ /^bookworm(-updates|-security)?$/ { print $2, $3 }'
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'function flush() {
           if (types ~ /(^| )deb( |$)/ && enabled !~ /^no$/)
             for (i = 1; i <= nu; i++) for (j = 1; j <= ns; j++)
               if (s[j] ~ /^bookworm(-updates|-security)?$/) print u[i], s[j]
           types = ""; enabled = ""; nu = 0; ns = 0 }
         /^[ \t]*#/ { next }
         /^[ \t]*$/ { flush(); next }
         { key = tolower($1); sub(/:$/, "", key); $1 = "" ; sub(/^ +/, "") }
         key == "types" { types = $0 }
         key == "enabled" { enabled = tolower($0) }
         key == "uris" { nu = split($0, u, " ") }
         key == "suites" { ns = split($0, s, " ") }
         END { flush() }' "$f"
  done
}
mapfile -t found < <(sources | awk '!seen[$0]++')
mirror=""
for line in "${found[@]}"; do
  read -r uri suite <<<"$line"
  [ "$suite" = bookworm ] && { mirror="$uri"; break; }
done
[ -n "$mirror" ] || fail "this machine's apt sources name no Debian 12 (bookworm) mirror"
echo "minimal_debian: mirror $mirror (from this machine's apt sources)"

mkdir -p "$work/debs" "$work/apt-archives"
# Nothing of an earlier run stays; mounts live only in the namespace of one
# run, so none can be under the folder that is removed here.
rm -rf --one-file-system "$root"
started=$SECONDS
if [ ! -f "$work/base.tar" ]; then
  debootstrap --variant=minbase --include=git --cache-dir="$work/debs" bookworm "$root.new" "$mirror" \
    >"$work/debootstrap.log" 2>&1 || { tail -n 20 "$work/debootstrap.log" >&2; fail "debootstrap failed"; }
  tar -C "$root.new" -cf "$work/base.tar.new" .
  mv "$work/base.tar.new" "$work/base.tar"
  rm -rf --one-file-system "$root.new"
  echo "minimal_debian: debootstrap --variant=minbase bookworm (and git): $((SECONDS - started)) s"
fi
mkdir "$root"
tar -C "$root" -xf "$work/base.tar"
# The machine's Debian suites, from the same mirrors; its name server.
for line in "${found[@]}"; do echo "deb $line main"; done >"$root/etc/apt/sources.list"
rm -f "$root"/etc/apt/sources.list.d/*
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
# The clone's source: this repository's HEAD, as a bundle.
git -C "$repo" bundle create "$root/tmp/kresl5.bundle" HEAD 2>/dev/null
commit="$(git -C "$repo" rev-parse --short HEAD)"

cat >"$root/tmp/try.sh" <<'SH'
set -euo pipefail
export HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive
cd "$HOME"
find "$HOME" -mindepth 1 | sort >/tmp/home.before
git -c advice.detachedHead=false clone -q /tmp/kresl5.bundle kresl5
cd kresl5
step() { # NAME COMMAND...: runs one command, its output in /tmp/NAME.log
  local name="$1" start=$SECONDS
  shift
  if ! "$@" >"/tmp/$name.log" 2>&1; then
    tail -n 30 "/tmp/$name.log" >&2
    echo "minimal_debian: '$*' failed in the minimal Debian 12" >&2
    exit 1
  fi
  echo "minimal_debian: $* ($((SECONDS - start)) s)"
}
step demo bash scripts/demo.sh
[ -s out/demo.wav ] || { echo "minimal_debian: no out/demo.wav" >&2; exit 1; }
step install bash scripts/install.sh
for f in .lv2/Kresl5.lv2/manifest.ttl .lv2/Kresl5.lv2/presets.ttl .vst3/Kresl5.vst3 .vst/Kresl5.so \
         .clap/Kresl5.clap .local/bin/kresl5; do
  [ -e "$HOME/$f" ] || { echo "minimal_debian: the install put no ~/$f" >&2; exit 1; }
done
"$HOME/.local/bin/kresl5" --version
step uninstall bash scripts/install.sh --uninstall
find "$HOME" -mindepth 1 -path "$HOME/kresl5" -prune -o -print | sort >/tmp/home.after
diff -u /tmp/home.before /tmp/home.after || { echo "minimal_debian: HOME is not as it was" >&2; exit 1; }
SH

# A mount namespace and a process namespace of its own: /proc, /dev and the
# package cache are mounted for this run only, and every process started in
# the system ends with it.
status=0
unshare --mount --pid --fork --mount-proc="$root/proc" bash -c '
  set -e
  mount --rbind /dev "$1/dev"
  mount --bind "$2" "$1/var/cache/apt/archives"
  exec chroot "$1" /bin/bash /tmp/try.sh' _ "$root" "$work/apt-archives" || status=$?
[ "$status" -eq 0 ] || fail "the README's commands failed in a minimal Debian 12 (clone of $commit)"
echo "minimal_debian: demo, install and uninstall passed in a minimal Debian 12 (clone of $commit): $((SECONDS - started)) s"
rm -rf --one-file-system "$root"
