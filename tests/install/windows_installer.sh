#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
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
#  5. the zip holds the same files, its README.txt and LICENSE.txt (Windows
#     line ends, the notices of what the files hold);
#  6. other products' files, some under the names of Kresl5's own files, in
#     every folder the installer puts files into: an install shown page by
#     page (on a virtual display, each page's texts and a picture of it kept
#     in WORK_DIR/pages), a silent install over it and an uninstall shown page
#     by page leave every one of them as it was, and the uninstall leaves a
#     file of Kresl5's that was changed since it was installed;
#  7. the installer, the uninstaller and the uninstall entry carry the
#     product's icon.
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
  # The virtual display that the installer's pages are shown on, on a free
  # display number; it ends with the test.
  exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>"$work/xvfb.log" & echo "pid $!")
  xvfb="" display=""
  while [ -z "$xvfb" ] || [ -z "$display" ]; do
    read -r -t 30 line <&3 || { [ -z "$xvfb" ] || kill "$xvfb"; fail "the virtual display did not start (see $work/xvfb.log)"; }
    case "$line" in "pid "*) xvfb="${line#pid }" ;; *) display="$line" ;; esac
  done
  trap 'kill "$xvfb" 2>/dev/null || true' EXIT
  KRESL5_WINE_DISPLAY=":$display" bash "$repo/scripts/wine.sh" --session bash "$0" "$@"
  exit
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
crlf() { [ "$(grep -c $'\r$' "$1")" -eq "$(wc -l <"$1")" ] || fail "$1 does not have Windows line ends"; }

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
    echo "$pf/Kresl5/LICENSE.txt"
    echo "$pf/Kresl5/Uninstall.exe"
    echo "$pf/Kresl5/installed-files.txt"
    for part in "$@"; do
      case "$part" in
        vst3)
          echo "$cf/VST3/Kresl5.vst3/Contents/x86_64-win/Kresl5.vst3"
          echo "$cf/VST3/Kresl5.vst3/Contents/x86-win/Kresl5.vst3"
          for f in "${presets[@]}"; do echo "ProgramData/VST3 Presets/oakenpress/Kresl5/$(basename "$f")"; done ;;
        clap) echo "$cf/CLAP/Kresl5.clap" ;;
        clap-32) echo "$pf86/Common Files/CLAP/Kresl5.clap" ;;
        vst2) echo "$vst2/Kresl564.dll" ;;
        vst2-32) echo "$vst2_32/Kresl532.dll" ;;
      esac
    done
    case " $* " in
      *" vst2 "* | *" vst2-32 "*) for f in "${programs[@]}"; do echo "$pf/Kresl5/VST 2.4 presets/$f"; done ;;
    esac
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
for f in "${programs[@]}"; do same "$dist/presets/fxp/$f" "$z/VST2 Presets/$f"; done
grep -q 'Common Files\\VST3' "$z/README.txt" || fail "the zip's README.txt does not say where the files go"
crlf "$z/README.txt"
crlf "$z/LICENSE.txt"
bash "$repo/tests/install/notices.sh" "the Windows zip" "$z" "$z/LICENSE.txt"
echo "windows_installer: the zip holds the same files, README.txt and LICENSE.txt"


# 6. Other products' files. Each holds its own path, so that any change shows.
vst2="$pf/VSTPlugins"
first_preset="$(basename "${presets[0]}")" second_preset="$(basename "${presets[1]}")"
foreign=(
  # another vendor's programs under the names of Kresl5's factory programs,
  # loose in the shared VST 2.4 folder, and its plug-ins beside Kresl5's
  "$vst2/${programs[0]}" "$vst2/${programs[1]}" "$vst2/Other.dll"
  "$cf/VST3/Other.vst3/Contents/x86_64-win/Other.vst3" "$cf/VST3/Other.txt"
  "$cf/CLAP/Other.clap"
  "ProgramData/VST3 Presets/oakenpress/Other/$first_preset"
  # in Kresl5's own folders: a user's own preset, one under a factory
  # preset's name that the installer did not put there, notes of the user's
  "ProgramData/VST3 Presets/oakenpress/Kresl5/Mine.vstpreset"
  "ProgramData/VST3 Presets/oakenpress/Kresl5/$first_preset"
  "$cf/VST3/Kresl5.vst3/Contents/x86_64-win/notes.txt"
  "$pf/Kresl5/notes.txt" "$pf/Kresl5/VST 2.4 presets/Mine.fxp"
)
for f in "${foreign[@]}"; do
  mkdir -p "$(dirname "$c/$f")"
  echo "another product's $f" >"$c/$f"
done
intact() { # STEP: every foreign file as it was
  local f
  for f in "${foreign[@]}"; do
    [ "$(cat "$c/$f" 2>/dev/null)" = "another product's $f" ] || fail "$1: $f is not as it was"
  done
}
printf '%s\n' "${foreign[@]}" >"$work/foreign"
# What an install with the defaults gives now: Kresl5's files but the one
# under a taken name, and the foreign ones.
{ wanted vst3 clap vst2 | grep -vxF "ProgramData/VST3 Presets/oakenpress/Kresl5/$first_preset"
  cat "$work/foreign"; } | sort >"$work/want6"

# Shown page by page, with every default taken.
walk() { # NAME TITLE PROGRAM: the pages' texts in $work/pages/NAME/pages.txt
  mkdir -p "$work/pages/$1"
  wine "$work/nsis_walk.exe" "Z:${work//\//\\}\\pages\\$1" "$2" "$3" ||
    fail "$1: the pages did not run through (see $work/pages/$1/pages.txt)"
}
x86_64-w64-mingw32-gcc -municode -O2 -Wall -Wextra -Werror -o "$work/nsis_walk.exe" \
  "$repo/tests/install/nsis_walk.c" -luser32 -lgdi32 -static
walk install "Kresl5 $version Setup" "Z:${setup//\//\\}"
check_files "$work/want6" foreign-install
intact "the install"
page_has() { # NAME PAGE TEXT...: the page of that number shows each text
  local name="$1" page="$2" text
  shift 2
  awk -v p="=== page $page " 'index($0, p) == 1 { on = 1; next } /^=== / { on = 0 } on' \
    "$work/pages/$name/pages.txt" >"$work/pages/$name/page$page.txt"
  for text in "$@"; do
    grep -qF -- "$text" "$work/pages/$name/page$page.txt" || fail "$name: page $page does not show '$text'"
  done
  grep -q "^=== page $page (picture page$page.bmp, 64+ colours)" "$work/pages/$name/pages.txt" ||
    fail "$name: the picture of page $page is (nearly) blank"
}
page_has install 1 "Welcome to Kresl5 $version" "Click Next to continue"
page_has install 2 "License Agreement" "I &Agree" "Copyright 2027 the Kresl5 developers" \
  "Permission is hereby granted" "the mingw-w64 project" "winpthreads"
page_has install 3 "Choose Components" "Select components to install"
page_has install 4 "VST 2.4 folder" 'C:\Program Files\VSTPlugins'
# The files left as they were are listed, and the list stays on screen.
page_has install 5 "Installation Complete" "&Next >"
page_has install 6 "Kresl5 $version is installed" "&Finish" "a rescan" \
  'VST 3:  C:\Program Files\Common Files\VST3\Kresl5.vst3' \
  'VST 3 presets:  C:\ProgramData\VST3 Presets\oakenpress\Kresl5' \
  'CLAP:  C:\Program Files\Common Files\CLAP\Kresl5.clap' \
  'VST 2.4:  C:\Program Files\VSTPlugins\Kresl564.dll' \
  'VST 2.4 presets (.fxp):  C:\Program Files\Kresl5\VST 2.4 presets' \
  'Read-me, licence and uninstaller:  C:\Program Files\Kresl5' \
  "were left as they were: 1"
[ "$(grep -c '^=== page' "$work/pages/install/pages.txt")" -eq 6 ] || fail "the install did not show six pages"
for f in README.txt LICENSE.txt; do crlf "$c/$pf/Kresl5/$f"; done
grep -qF 'C:\Program Files\Kresl5\VST 2.4 presets' "$c/$pf/Kresl5/README.txt" ||
  fail "the installed README.txt does not describe the installed layout"
bash "$repo/tests/install/notices.sh" "the Windows install" "$c/$pf" "$c/$pf/Kresl5/LICENSE.txt"
echo "windows_installer: the install shown page by page, with other products' files in its folders: they stay"

# Silently over it: the same again.
wine "$setup" /S
check_files "$work/want6" foreign-reinstall
intact "the reinstall"

# A factory preset that the user has changed since.
changed="ProgramData/VST3 Presets/oakenpress/Kresl5/$second_preset"
echo "changed by the user" >>"$c/$changed"
# A damaged record that names other products' files, with their true sizes
# and sums, outside Kresl5's places or through "..", takes none of them.
record_line() { # WINDOWS_PATH FILE: a record line for FILE, as the installer writes it
  python3 -c 'import sys, zlib
d = open(sys.argv[2], "rb").read()
c = zlib.crc32(d)
print("f|%d|%d|%s\r" % (len(d), c - (1 << 32) if c >= 1 << 31 else c, sys.argv[1]))' "$1" "$2"
}
{ record_line 'C:\Program Files\Common Files\CLAP\Other.clap' "$c/$cf/CLAP/Other.clap"
  record_line 'C:\Program Files\Kresl5\..\Common Files\VST3\Other.txt' "$c/$cf/VST3/Other.txt"
} >>"$c/$pf/Kresl5/installed-files.txt"
walk uninstall "Kresl5 $version Uninstall" 'C:\Program Files\Kresl5\Uninstall.exe'
page_has uninstall 1 "Remove Kresl5 $version" 'C:\Program Files\Common Files\VST3\Kresl5.vst3' \
  'C:\Program Files\Common Files\CLAP\Kresl5.clap' 'C:\Program Files\VSTPlugins\Kresl564.dll' \
  'C:\ProgramData\VST3 Presets\oakenpress\Kresl5' 'C:\Program Files\Kresl5\VST 2.4 presets' "anything else in these folders stays"
page_has uninstall 2 "&Uninstall" 'C:\Program Files\Kresl5'
page_has uninstall 3 "&Close"
{ cat "$work/foreign"; echo "$changed"; } | sort >"$work/want6u"
check_files "$work/want6u" foreign-uninstall
intact "the uninstall"
[ -z "$(entry)" ] || fail "the uninstall with other products' files left its entry"
echo "windows_installer: installed again and uninstalled page by page: other products' files and a changed one stay"
echo "windows_installer: the pages' texts and pictures are in $work/pages"

# 7. The product's icon: the same icon, at the sizes that it is drawn at, in
# the installer and the uninstaller, and named by the uninstall entry.
grep -qxF '    DisplayIcon    REG_SZ    C:\Program Files\Kresl5\Uninstall.exe,0' "$work/entry1" ||
  fail "the uninstall entry names no icon"
mkdir -p "$work/icons"
icons() { # PROGRAM: the pictures of its icon
  wrestool -x -t 14 "$1" >"$work/icons/icon.ico" 2>/dev/null
  icotool -l "$work/icons/icon.ico" | sed 's/--index=[0-9]* //'
}
wine "$setup" /S /COMPONENTS=vst3
icons "$setup" >"$work/icons/setup"
icons "$c/$pf/Kresl5/Uninstall.exe" >"$work/icons/uninstall"
uninstall
for size in 16 24 32 48 256; do
  grep -q -- "--width=$size --height=$size " "$work/icons/setup" || fail "the installer's icon has no $size-pixel picture"
done
diff -u "$work/icons/setup" "$work/icons/uninstall" || fail "the uninstaller's icon is not the installer's"
echo "windows_installer: the installer, the uninstaller and the uninstall entry carry the product's icon"
