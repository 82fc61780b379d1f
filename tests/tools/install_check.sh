#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The install as Linux users meet it.
#  - `cmake --install` with --prefix puts the VST 2.4 plug-in in <prefix>/lib/vst,
#    every other plug-in format in its own <prefix>/lib/<format> and the
#    renderer with its manual page in <prefix>/bin and share/man; --strip
#    strips them; DESTDIR goes in front of the prefix; nothing lands in $HOME.
#  - scripts/install.sh copies each plug-in into ~/.<format>, the renderer
#    into ~/.local/bin and its manual page into ~/.local/share/man/man1, and
#    says where each went.
#  - an LV2 host (lilv), with no LV2_PATH set, finds the bundle in ~/.lv2.
# Usage: install_check.sh CMAKE BUILD_DIR SCRATCH_DIR INSTALL_SCRIPT [LV2INFO]
set -euo pipefail
cmake="$1" build="$2" scratch="$3" script="$4" lv2info="${5:-}"
rm -rf "$scratch"
mkdir -p "$scratch/home"
export HOME="$scratch/home"
fail() { echo "install_check: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$scratch/prefix" --strip >/dev/null
p="$scratch/prefix"
for f in lib/vst/Kresl5.so bin/kresl5 share/man/man1/kresl5.1.gz; do
  [ -s "$p/$f" ] || fail "no $f under the prefix"
done
for dir in "$p"/lib/*; do
  case "$(basename "$dir")" in
    vst|lv2|vst3|clap) ;;
    *) fail "$dir is not a plug-in folder that hosts search" ;;
  esac
done
[ -z "$(ls -A "$HOME")" ] || fail "the install wrote into \$HOME: $(ls -A "$HOME")"
while IFS= read -r -d '' f; do
  sections=$(readelf -S "$f")
  if grep -qE '\.symtab|\.debug_info' <<<"$sections"; then fail "$f is not stripped"; fi
done < <(find "$p" -type f \( -name '*.so' -o -name kresl5 \) -print0)
"$p/bin/kresl5" --version | grep -q '^kresl5 [0-9]' || fail "the installed kresl5 does not run"
manual=$(gzip -dc "$p/share/man/man1/kresl5.1.gz")
grep -q '^\.TH KRESL5 1' <<<"$manual" || fail "no manual page"

DESTDIR="$scratch/root" "$cmake" --install "$build" --prefix /usr >/dev/null
for f in usr/lib/vst/Kresl5.so usr/bin/kresl5; do
  [ -s "$scratch/root/$f" ] || fail "DESTDIR: no $f under $scratch/root"
done

# The per-user install takes exactly what the prefix install holds under lib/.
out="$(bash "$script" "$build")"
expected=0
for dir in "$p"/lib/*; do
  format="$(basename "$dir")"
  for item in "$dir"/*; do
    name="$(basename "$item")"
    expected=$((expected + 1))
    diff -r "$item" "$HOME/.$format/$name" >/dev/null || fail "$HOME/.$format/$name differs from $item"
    grep -qF -- "-> $HOME/.$format/$name" <<<"$out" || fail "install.sh does not say where $name went"
  done
done
for f in bin/kresl5:.local/bin/kresl5 share/man/man1/kresl5.1.gz:.local/share/man/man1/kresl5.1.gz; do
  expected=$((expected + 1))
  cmp -s "$p/${f%%:*}" "$HOME/${f#*:}" || fail "$HOME/${f#*:} differs from $p/${f%%:*}"
  grep -qF -- "-> $HOME/${f#*:}" <<<"$out" || fail "install.sh does not say where ${f%%:*} went"
done
[ "$(grep -c -- ' -> ' <<<"$out")" -eq "$expected" ] || fail "install.sh printed: $out"
if [ -n "$lv2info" ] && [ -d "$HOME/.lv2/Kresl5.lv2" ]; then
  # Read whole first: grep -q stops reading at its match, which with pipefail
  # would fail a listing that goes on (the UI's lines follow the binary's).
  info="$(env -u LV2_PATH "$lv2info" urn:oakenpress:kresl5)" || true
  grep -q "Binary: *file://$HOME/.lv2/Kresl5.lv2/Kresl5.so" <<<"$info" ||
    fail "lilv does not find the bundle in ~/.lv2"
fi
# Again, over the first install: bundles are replaced whole.
touch "$HOME/.lv2/Kresl5.lv2/stale.ttl" 2>/dev/null || true
bash "$script" "$build" >/dev/null
[ ! -e "$HOME/.lv2/Kresl5.lv2/stale.ttl" ] || fail "install.sh left a stale file in a bundle"
echo "install_check: prefix, DESTDIR, strip and the per-user install as expected"
