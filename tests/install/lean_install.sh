#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The musician's install on Linux, as a new user meets it: scripts/install.sh
# run with HOME set to an empty folder and no *_PATH variables.
#  - it builds the plug-ins and kresl5 in build/install, and nothing else;
#  - it puts each format where hosts look for it per user, with the factory
#    presets, kresl5 into ~/.local/bin and its manual page into
#    ~/.local/share/man/man1, and nothing more into HOME;
#  - lilv finds the LV2 bundle, which is the build's, valid, and loads and
#    runs (as the --system copy does); Ardour 7, headless, lists the LV2 and VST 3
#    builds with no settings, and the VST 2.4 build once its "Linux VST2 Path"
#    preference holds ~/.vst, as the README says (its default path is system
#    folders only, so before that it does not list it);
#  - installing again over the install replaces bundles whole;
#  - --uninstall leaves HOME as it was, apart from files that are not its own
#    (even when its record names them); --system (into DESTDIR) does the same
#    under /usr/local and takes it all away again.
# Usage: lean_install.sh WORK_DIR   (emptied first; keeps the logs)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
work="$(realpath -m "$1")"
rm -rf "$work"
mkdir -p "$work/home" "$work/config" "$work/cache" "$work/stage"
fail() { echo "lean_install: $*" >&2; exit 1; }
# Ardour keeps its settings and its plug-in cache in the XDG folders: fresh
# ones beside HOME, so that HOME holds only what the install puts there.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
unset LV2_PATH LXVST_PATH VST_PATH VST3_PATH CLAP_PATH DESTDIR

# Runs a host program; only a crash (a signal, a time-out, no output at all)
# is tried again, any other failure ends the check.
host_run() {
  local name="$1" attempt status
  shift
  for attempt in 1 2 3; do
    status=0
    timeout --kill-after=10 180 "$@" >"$work/$name.log" 2>&1 || status=$?
    [ "$status" -eq 0 ] && return 0
    if [ "$status" -lt 124 ] && [ -s "$work/$name.log" ]; then
      tail -n 20 "$work/$name.log" >&2
      fail "$name failed (exit $status)"
    fi
    echo "lean_install: $name: the host crashed (exit $status, attempt $attempt)" >&2
    mv "$work/$name.log" "$work/$name.crash$attempt.log"
    rm -rf "$work/session"
  done
  fail "$name: the host crashed three times"
}

home_list() { (cd "$HOME" && find . -mindepth 1 | sort); }

# The install a musician runs: packages, its own build, the per-user copy.
bash "$repo/scripts/install.sh" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "install.sh failed"; }
build="$repo/build/install"
# What the build links is the plug-ins, kresl5, the libraries they are made of
# and the programs that write the factory presets and the manual page's options.
linked="$(ninja -C "$build" -t targets all | sed -n 's/: C[A-Z_]*LINKER__.*//p' | sort | tr '\n' ' ')"
want="clap/Kresl5.clap core/libkresl5_core.a engine/libkresl5_engine.a lv2/Kresl5.lv2/Kresl5.so \
lv2/Kresl5.lv2/Kresl5_ui.so presets/kresl5_make_presets tools/kresl5 tools/kresl5-option-list tools/loader/libkresl5_loader.a \
tools/render/libkresl5_render.a ui/kresl5_make_atlas ui/libkresl5_editor.a ui/libkresl5_ui.a \
vst/Kresl5.so vst3/Kresl5.vst3/Contents/x86_64-linux/Kresl5.so "
[ "$linked" = "$want" ] || fail "build/install links more or less than the plug-ins and kresl5: $linked"
[ ! -e "$build/CTestTestfile.cmake" ] || fail "build/install has tests"

# The factory presets that the build made: VST 3 presets and VST 2.4 programs.
mapfile -t vst3_presets < <(cd "$build/presets/vst3" && ls)
mapfile -t vst2_programs < <(cd "$build/presets/vst" && ls)
[ ${#vst3_presets[@]} -gt 0 ] && [ ${#vst2_programs[@]} -gt 0 ] || fail "the build made no factory presets"
{
  cat <<'LIST'
./.clap
./.clap/Kresl5.clap
./.local
./.local/bin
./.local/bin/kresl5
./.local/share
./.local/share/kresl5
./.local/share/kresl5/installed
./.local/share/kresl5/presets
./.local/share/kresl5/presets/vst
./.local/share/man
./.local/share/man/man1
./.local/share/man/man1/kresl5.1.gz
./.lv2
./.lv2/Kresl5.lv2
./.lv2/Kresl5.lv2/Kresl5.so
./.lv2/Kresl5.lv2/Kresl5.ttl
./.lv2/Kresl5.lv2/Kresl5_ui.so
./.lv2/Kresl5.lv2/manifest.ttl
./.lv2/Kresl5.lv2/presets.ttl
./.vst
./.vst/Kresl5.so
./.vst3
./.vst3/Kresl5.vst3
./.vst3/Kresl5.vst3/Contents
./.vst3/Kresl5.vst3/Contents/x86_64-linux
./.vst3/Kresl5.vst3/Contents/x86_64-linux/Kresl5.so
./.vst3/presets
./.vst3/presets/oakenpress
./.vst3/presets/oakenpress/Kresl5
LIST
  printf './.vst3/presets/oakenpress/Kresl5/%s\n' "${vst3_presets[@]}"
  printf './.local/share/kresl5/presets/vst/%s\n' "${vst2_programs[@]}"
} | sort >"$work/home.want"
home_list >"$work/home.got"
diff -u "$work/home.want" "$work/home.got" || fail "HOME after the install is not as expected"
sed -n 's/^install.sh: /  /p' "$work/install.log"
"$HOME/.local/bin/kresl5" --version | grep -q '^kresl5 [0-9]' || fail "the installed kresl5 does not run"
gzip -dc "$HOME/.local/share/man/man1/kresl5.1.gz" | grep -q '^\.TH KRESL5 1' || fail "no manual page"
# Read whole first: grep -q stops at the match, and lv2info would then die
# writing into the closed pipe.
info="$(lv2info urn:oakenpress:kresl5)" || true
grep -q "Binary: *file://$HOME/.lv2/Kresl5.lv2/Kresl5.so" <<<"$info" ||
  fail "lilv does not find the bundle in ~/.lv2"

# Ardour: its scanner programs index the new files (as Ardour runs them when
# it starts), then Ardour lists what its own search paths hold. Ardour takes
# an index only when it is newer than the file in whole seconds, and a user
# starts Ardour later than the install anyway.
sleep 1.1
scanners=/usr/lib/ardour7
host_run scan-vst env LD_LIBRARY_PATH="$scanners" "$scanners/ardour-vst-scanner" -f "$HOME/.vst/Kresl5.so"
host_run scan-vst3 env LD_LIBRARY_PATH="$scanners" "$scanners/ardour-vst3-scanner" -f "$HOME/.vst3/Kresl5.vst3"
ardour_list() { # NAME: Ardour's list of Kresl5 builds, one type a line
  rm -rf "$work/session"
  KRESL5_SESSION="$work/session" host_run "$1" ardour7-lua "$here/ardour_plugins.lua"
  grep -q '^plugins listed' "$work/$1.log" || fail "$1: Ardour listed nothing"
  sed -n 's/^plugin \([A-Za-z_0-9]*\) Kresl5 by oakenpress$/\1/p' "$work/$1.log" | sort | tr '\n' ' '
}
found="$(ardour_list ardour-defaults)"
echo "lean_install: Ardour with its default settings lists Kresl5 as: $found"
[ "$found" = "LV2 VST3 " ] || fail "Ardour with no settings lists Kresl5 as '$found', not 'LV2 VST3 '"
# The preference that the README names, as Ardour keeps it.
mkdir -p "$XDG_CONFIG_HOME/ardour7"
cat >"$XDG_CONFIG_HOME/ardour7/config" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="plugin-path-lxvst" value="$HOME/.vst"/>
  </Config>
</Ardour>
XML
found="$(ardour_list ardour-vst2-path)"
echo "lean_install: Ardour with ~/.vst as its Linux VST2 Path lists Kresl5 as: $found"
[ "$found" = "LV2 LXVST VST3 " ] || fail "Ardour lists Kresl5 as '$found', not 'LV2 LXVST VST3 '"
home_list >"$work/home.got"
diff -u "$work/home.want" "$work/home.got" || fail "Ardour wrote into HOME"

# The per-user LV2 bundle is the build's, valid, and lilv loads and runs it.
bash "$here/lv2_bundles.sh" "the per-user install" "$HOME/.lv2/Kresl5.lv2" "$build/lv2/Kresl5.lv2"

# Again over the install, from the same build: a bundle is replaced whole.
touch "$HOME/.lv2/Kresl5.lv2/stale.ttl"
bash "$repo/scripts/install.sh" "$build" >"$work/reinstall.log"
home_list >"$work/home.got"
diff -u "$work/home.want" "$work/home.got" || fail "HOME after a second install is not as expected"

# A file of the user's own beside the plug-ins stays when Kresl5 goes, and so
# does a file that a damaged record names outside the install's folders.
touch "$HOME/.vst/Other.so" "$work/outside" "$HOME/.vst3/outside"
printf 'f %s\nf %s\n' "$work/outside" "$HOME/.vst3/../.vst3/outside" >>"$HOME/.local/share/kresl5/installed"
bash "$repo/scripts/install.sh" --uninstall >"$work/uninstall.log" 2>&1
[ -e "$work/outside" ] && [ -e "$HOME/.vst3/outside" ] || fail "--uninstall removed a file outside the install"
grep -q "left $work/outside alone" "$work/uninstall.log" || fail "--uninstall did not say what it left alone"
rm -f "$HOME/.vst3/outside"
rmdir "$HOME/.vst3"
[ "$(home_list)" = "./.vst
./.vst/Other.so" ] || fail "--uninstall left: $(home_list)"
rm -rf "${HOME:?}/.vst"
bash "$repo/scripts/install.sh" --uninstall | grep -q 'nothing to remove' || fail "a second --uninstall did not say so"

# For every user, staged under DESTDIR.
DESTDIR="$work/stage" bash "$repo/scripts/install.sh" --system "$build" >"$work/system.log"
(cd "$work/stage" && find . -type f | sort) >"$work/system.got"
{
  cat <<'LIST'
./usr/local/bin/kresl5
./usr/local/lib/clap/Kresl5.clap
./usr/local/lib/lv2/Kresl5.lv2/Kresl5.so
./usr/local/lib/lv2/Kresl5.lv2/Kresl5.ttl
./usr/local/lib/lv2/Kresl5.lv2/Kresl5_ui.so
./usr/local/lib/lv2/Kresl5.lv2/manifest.ttl
./usr/local/lib/lv2/Kresl5.lv2/presets.ttl
./usr/local/lib/vst/Kresl5.so
./usr/local/lib/vst3/Kresl5.vst3/Contents/x86_64-linux/Kresl5.so
./usr/local/share/kresl5/installed
./usr/local/share/man/man1/kresl5.1.gz
LIST
  printf './usr/local/share/vst3/presets/oakenpress/Kresl5/%s\n' "${vst3_presets[@]}"
  printf './usr/local/share/kresl5/presets/vst/%s\n' "${vst2_programs[@]}"
} | sort >"$work/system.want"
diff -u "$work/system.want" "$work/system.got" || fail "--system did not install what it should"
bash "$here/lv2_bundles.sh" "the --system install" "$work/stage/usr/local/lib/lv2/Kresl5.lv2" "$build/lv2/Kresl5.lv2"
[ -z "$(ls -A "$HOME")" ] || fail "--system wrote into HOME"
DESTDIR="$work/stage" bash "$repo/scripts/install.sh" --system --uninstall >/dev/null
[ -z "$(ls -A "$work/stage")" ] || fail "--system --uninstall left: $(cd "$work/stage" && find . | head)"
echo "lean_install: the lean build, the per-user install, Ardour's list, reinstall, uninstall and --system as expected"
