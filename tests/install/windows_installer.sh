#!/usr/bin/env bash
# The Windows installer and zip as a Windows user meets them, under Wine in a
# prefix of their own (made fresh for every run):
#  1. a silent install with the defaults puts each file where it belongs, the
#     same bytes as the release folder's, and registers the uninstall entry;
#     the project's Windows test hosts load the installed VST 2.4, VST 3 and
#     CLAP files from there, and their audio is the Linux plug-in's (VST 2.4,
#     CLAP) or the plug-in core's (VST 3) to the bit;
#  2. the silent uninstall leaves none of the installed files, folders or keys;
#  3. a silent install with the 64-bit CLAP left out and the 32-bit parts
#     chosen installs exactly those, the VST 2.4 plug-in into the folder
#     Windows has on record, and the 32-bit files load in the 32-bit hosts;
#  4. installing the defaults over that install, into a folder given with /D=,
#     leaves exactly the new install; uninstalling it leaves nothing;
#  5. the zip holds the same files and its README.txt.
# Usage: windows_installer.sh INSTALLERS_DIR DIST_DIR WORK_DIR
#   INSTALLERS_DIR  what scripts/installers.sh wrote
#   DIST_DIR        the release folder they were made from (scripts/dist.sh)
#   WORK_DIR        scratch folder, emptied first: the prefix and the logs
# The test programs come from the win64, win32 and release builds.
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
installers="$(realpath "$1")" dist="$(realpath "$2")" work="$(realpath -m "$3")"
version="$(sed -n 's/^project(Kresl5 VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")"
setup="$installers/Kresl5-$version-setup.exe"
zip="$installers/Kresl5-$version-windows.zip"
[ -f "$setup" ] && [ -f "$zip" ] || { echo "windows_installer: no installer in $installers" >&2; exit 2; }
fail() { echo "windows_installer: $*" >&2; exit 1; }

export KRESL5_WINEPREFIX="$work/prefix"
if [ "${KRESL5_WINE_SESSION:-}" != "$KRESL5_WINEPREFIX" ]; then
  rm -rf "$work"
  mkdir -p "$work"
  exec bash "$repo/scripts/wine.sh" --session bash "$0" "$@"
fi
wine() { bash "$repo/scripts/wine.sh" "$@"; }
c="$KRESL5_WINEPREFIX/drive_c"
b64="$repo/build/win64" b32="$repo/build/win32"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kresl5'

# Everything outside Windows' own folders and the users' folders, where an
# install puts its files: one path a line, folders ending in /.
outside_windows() {
  (cd "$c" && find . -mindepth 1 \( -path ./windows -o -path ./users \) -prune -o \
    \( -type d -printf '%P/\n' -o -printf '%P\n' \) | sort)
}
entry() { # the uninstall entry's values, nothing when there is none
  local out
  out="$(wine reg query "$key" /reg:64 2>/dev/null)" || return 0
  tr -d '\r' <<<"$out"
}
# The uninstaller runs from a copy of itself and returns at once: wait for
# its last act, the removal of the uninstall entry.
uninstall() {
  wine "C:\\Program Files\\Kresl5\\Uninstall.exe" /S
  for _ in $(seq 300); do
    [ -z "$(entry)" ] && [ ! -e "$c/Program Files/Kresl5/Uninstall.exe" ] && { sleep 0.5; return 0; }
    sleep 0.2
  done
  fail "the uninstaller did not finish"
}
check_files() { # WANT_LIST STEP: the files outside Windows' folders beyond the pristine ones
  outside_windows | grep -vxF -f "$work/pristine" | grep -v '/$' >"$work/$2.files" || true
  diff -u "$1" "$work/$2.files" || fail "$2: the installed files are not as expected"
}
same() { cmp -s "$1" "$2" || fail "$2 is not $1"; }

outside_windows >"$work/pristine"
# The Linux plug-in's audio, which the Windows files must give.
reference="$work/linux-reference.bin"
"$repo/build/release/tests/windows/kresl5_linux_reference" "$reference" >/dev/null

pf="Program Files" pf86="Program Files (x86)" cf="Program Files/Common Files"
presets=()
while IFS= read -r f; do presets+=("$f"); done < <(cd "$dist" && find presets/vst3 -name '*.vstpreset' 2>/dev/null | sort)
programs=()
while IFS= read -r f; do programs+=("$(basename "$f")"); done < <(cd "$dist" && find presets/fxp -name '*.fxp' 2>/dev/null | sort)
wanted() { # the files of the parts given, VST 2.4 in $vst2 and $vst2_32
  local part f
  {
    echo "$pf/Kresl5/README.txt"
    echo "$pf/Kresl5/Uninstall.exe"
    for part in "$@"; do
      case "$part" in
        vst3)
          echo "$cf/VST3/Kresl5.vst3/Contents/x86_64-win/Kresl5.vst3"
          echo "$cf/VST3/Kresl5.vst3/Contents/x86-win/Kresl5.vst3"
          for f in "${presets[@]}"; do echo "ProgramData/VST3 Presets/oakenpress/Kresl5/$(basename "$f")"; done ;;
        clap) echo "$cf/CLAP/Kresl5.clap" ;;
        clap-32) echo "$pf86/Common Files/CLAP/Kresl5.clap" ;;
        vst2) echo "$vst2/Kresl564.dll"; for f in "${programs[@]}"; do echo "$vst2/$f"; done ;;
        vst2-32) echo "$vst2_32/Kresl532.dll"; for f in "${programs[@]}"; do echo "$vst2_32/$f"; done ;;
      esac
    done
  } | sort
}
winpath() { echo "C:\\${1//\//\\}"; }

# The test hosts of a width load an installed file, and its audio is compared.
# A gtest program must have run at least one test and passed.
gtest() { # LOG PROGRAM [ARG...]
  local log="$work/$1.log"
  shift
  wine "$@" >"$log" 2>&1 || { tail -n 30 "$log" >&2; fail "$(basename "$1") failed (see $log)"; }
  grep -Eq '^\[  PASSED  \] [1-9][0-9]* test' "$log" || fail "$(basename "$1") ran no test (see $log)"
}
vst2_check() { # WIDTH BUILD FILE
  wine "$2/tools/testhost/kresl5-host.exe" "$3" >"$work/host$1.log" 2>&1 ||
    fail "the $1-bit VST 2.4 host does not load $3"
  grep -q 'uniqueID *ksl5' "$work/host$1.log" || fail "$3: not the plug-in"
  KRESL5_PLUGIN="$3" KRESL5_REFERENCE="$reference" gtest "vst2-audio$1" \
    "$2/tests/windows/windows_peer_tests.exe" --gtest_filter='Cases/LinuxReference.*'
}
vst3_check() { # WIDTH BUILD
  local bundle="C:\\Program Files\\Common Files\\VST3\\Kresl5.vst3"
  wine "$2/tools/vst3host/kresl5-vst3host.exe" "$bundle" >"$work/vst3host$1.log" 2>&1 ||
    fail "the $1-bit VST 3 host does not load the installed bundle"
  KRESL5_VST3_BUNDLE="$bundle" gtest "vst3-audio$1" "$2/tests/vst3/vst3_tests.exe" --gtest_filter='*Vst3Audio*'
}
clap_check() { # WIDTH BUILD FILE
  wine "$2/tools/claphost/kresl5-claphost.exe" "$3" >"$work/claphost$1.log" 2>&1 ||
    fail "the $1-bit CLAP host's checks fail on $3 (see $work/claphost$1.log)"
  KRESL5_PLUGIN="$3" KRESL5_REFERENCE="$reference" gtest "clap-audio$1" \
    "$2/tests/clap/clap_peer_tests.exe" --gtest_filter='Cases/LinuxReference.*'
}

# 1. The defaults, silently.
wine "$setup" /S
vst2="$pf/VSTPlugins"
wanted vst3 clap vst2 >"$work/want1"
check_files "$work/want1" defaults
echo "windows_installer: the silent install with the defaults installed:"
sed 's/^/  C:\\/; s|/|\\|g' "$work/defaults.files"
same "$dist/Kresl564.dll" "$c/$vst2/Kresl564.dll"
same "$dist/clap/windows-64/Kresl5.clap" "$c/$cf/CLAP/Kresl5.clap"
for arch in x86_64-win x86-win; do
  same "$dist/Kresl5.vst3/Contents/$arch/Kresl5.vst3" "$c/$cf/VST3/Kresl5.vst3/Contents/$arch/Kresl5.vst3"
done
for f in "${presets[@]}"; do same "$dist/$f" "$c/ProgramData/VST3 Presets/oakenpress/Kresl5/$(basename "$f")"; done
entry >"$work/entry1"
for line in "DisplayName    REG_SZ    Kresl5" "DisplayVersion    REG_SZ    $version" \
            "Publisher    REG_SZ    oakenpress" \
            "UninstallString    REG_SZ    \"C:\\Program Files\\Kresl5\\Uninstall.exe\"" \
            "QuietUninstallString    REG_SZ    \"C:\\Program Files\\Kresl5\\Uninstall.exe\" /S"; do
  grep -qxF "    $line" "$work/entry1" || fail "the uninstall entry lacks: $line"
done
grep -Eq '^    EstimatedSize    REG_DWORD    0x[0-9a-f]*[1-9a-f]' "$work/entry1" || fail "no size in the uninstall entry"
echo "windows_installer: the uninstall entry:"
grep -E '^    (DisplayName|DisplayVersion|Publisher|UninstallString|QuietUninstallString|EstimatedSize) ' "$work/entry1"
vst2_check 64 "$b64" "$(winpath "$vst2/Kresl564.dll")"
vst3_check 64 "$b64"
vst3_check 32 "$b32"
clap_check 64 "$b64" "$(winpath "$cf/CLAP/Kresl5.clap")"
echo "windows_installer: the installed VST 2.4, VST 3 (both widths) and CLAP files load and give the build's audio"

# 2. Silent uninstall: nothing of it stays.
uninstall
outside_windows >"$work/after-uninstall"
diff -u "$work/pristine" "$work/after-uninstall" || fail "the uninstall left files or folders behind"
[ -z "$(entry)" ] || fail "the uninstall left its entry"
echo "windows_installer: the silent uninstall left no file, folder or key of the install"

# 3. A part left out, the 32-bit parts chosen, the VST 2.4 folder on record.
wine reg add 'HKLM\SOFTWARE\VST' /v VSTPluginsPath /t REG_SZ /d 'C:\VstFromRegistry' /f /reg:64 >/dev/null
wine "$setup" /S /COMPONENTS=vst3,vst2,vst2-32,clap-32
vst2="VstFromRegistry" vst2_32="$pf86/VSTPlugins"
wanted vst3 vst2 vst2-32 clap-32 >"$work/want3"
check_files "$work/want3" parts
same "$dist/Kresl532.dll" "$c/$vst2_32/Kresl532.dll"
same "$dist/clap/windows-32/Kresl5.clap" "$c/$pf86/Common Files/CLAP/Kresl5.clap"
vst2_check 32 "$b32" "$(winpath "$vst2_32/Kresl532.dll")"
clap_check 32 "$b32" "$(winpath "$pf86/Common Files/CLAP/Kresl5.clap")"
echo "windows_installer: without the 64-bit CLAP and with the 32-bit parts: $(wc -l <"$work/parts.files") files, as chosen"

# 4. The defaults over that install, the VST 2.4 plug-in into another folder.
wine "$setup" /S '/D=C:\Hosts\VST'
vst2="Hosts/VST"
wanted vst3 clap vst2 >"$work/want4"
check_files "$work/want4" reinstall
[ ! -e "$c/VstFromRegistry" ] || fail "the earlier install's VST 2.4 folder stayed"
vst2_check 64 "$b64" "$(winpath "$vst2/Kresl564.dll")"
uninstall
wine reg delete 'HKLM\SOFTWARE\VST' /f /reg:64 >/dev/null
outside_windows >"$work/after-uninstall"
diff -u "$work/pristine" "$work/after-uninstall" || fail "the uninstall after a reinstall left files behind"
[ -z "$(entry)" ] || fail "the uninstall after a reinstall left its entry"
echo "windows_installer: installed over an install, then uninstalled: nothing left"

# 5. The zip: the same files, and where each goes.
mkdir -p "$work/zip"
(cd "$work/zip" && cmake -E tar xf "$zip")
z="$work/zip/Kresl5-$version-windows"
same "$dist/Kresl564.dll" "$z/VST2/Kresl564.dll"
same "$dist/Kresl532.dll" "$z/VST2 32-bit/Kresl532.dll"
same "$dist/clap/windows-64/Kresl5.clap" "$z/CLAP/Kresl5.clap"
same "$dist/clap/windows-32/Kresl5.clap" "$z/CLAP 32-bit/Kresl5.clap"
for arch in x86_64-win x86-win; do
  same "$dist/Kresl5.vst3/Contents/$arch/Kresl5.vst3" "$z/VST3/Kresl5.vst3/Contents/$arch/Kresl5.vst3"
done
grep -q 'Common Files\\VST3' "$z/README.txt" || fail "the zip's README.txt does not say where the files go"
echo "windows_installer: the zip holds the same files and README.txt"
