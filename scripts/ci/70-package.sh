#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian package: built with CPack from the release build, unpacked into a
# scratch root, its files checked against what `cmake --install` puts under
# the prefix, its programs and plug-ins run from there, its LV2 bundle
# validated and loaded, its copyright file checked for the licence and the
# notices, and lintian run on it with no errors allowed.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset release >/dev/null
cmake --build --preset release
out=build/package
rm -rf "$out"
cpack --config build/release/CPackConfig.cmake -B "$out" >/dev/null
version="$(sed -n 's/^project(Kresl5 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
deb="$out/kresl5_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "70-package: no $deb" >&2; ls "$out" >&2; exit 1; }

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
dpkg-deb -x "$deb" "$tmp/root"
DESTDIR="$tmp/install" cmake --install build/release --prefix /usr >/dev/null
fail=0
# The package holds exactly what the install rules give.
(cd "$tmp/root" && find . -type f | sort) >"$tmp/package.list"
(cd "$tmp/install" && find . -type f | sort) >"$tmp/install.list"
if ! diff -u "$tmp/install.list" "$tmp/package.list"; then
  echo "70-package: the package and the install rules hold different files" >&2; fail=1
fi
for f in usr/bin/kresl5 usr/lib/vst/Kresl5.so usr/share/man/man1/kresl5.1.gz \
         usr/share/doc/kresl5/copyright usr/share/doc/kresl5/changelog.gz; do
  [ -s "$tmp/root/$f" ] || { echo "70-package: no /$f in the package" >&2; fail=1; }
done
for format in lv2 vst3 clap; do
  if [ -d "$tmp/install/usr/lib/$format" ] && [ -z "$(ls -A "$tmp/root/usr/lib/$format" 2>/dev/null)" ]; then
    echo "70-package: no $format plug-in in the package" >&2; fail=1
  fi
done
# What the package holds works from where it lies.
"$tmp/root/usr/bin/kresl5" --version
"$tmp/root/usr/bin/kresl5" render --demo "$tmp/demo.wav" --kresl 0.5 --plugin "$tmp/root/usr/lib/vst/Kresl5.so" >/dev/null
transcript=$(build/release/tools/testhost/kresl5-host "$tmp/root/usr/lib/vst/Kresl5.so")
grep -q 'uniqueID       ksl5' <<<"$transcript" ||
  { echo "70-package: the packaged VST 2.4 plug-in does not load" >&2; fail=1; }
if [ -d "$tmp/install/usr/lib/lv2" ]; then
  bash tests/install/lv2_bundles.sh "the Debian package" "$tmp/root/usr/lib/lv2/Kresl5.lv2" || fail=1
fi
# The licence, and the notices of what its files hold of other projects' code.
bash tests/install/notices.sh "the Debian package" "$tmp/root" "$tmp/root/usr/share/doc/kresl5/copyright" || fail=1
dpkg-deb -I "$deb" | sed -n 's/^ \(Package\|Version\|Architecture\|Depends\):/  \1:/p'
# Errors fail the step; warnings are shown.
status=0
report="$(lintian --fail-on error --tag-display-limit 0 "$deb" 2>&1)" || status=$?
grep -v 'running with root privileges' <<<"$report" || true
[ "$status" -eq 0 ] || { echo "70-package: lintian reports errors" >&2; fail=1; }
[ "$fail" -eq 0 ] && echo "70-package: $(basename "$deb") built, unpacked, checked and lintian-clean of errors"
exit "$fail"
