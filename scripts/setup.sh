#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs, from Debian's packages, what the build and the tests need.
# Usage: scripts/setup.sh [GROUP...]   groups: base windows arm64 fuzz docs plugins qtractor hosts web
#                                             bench demo install installers minimal all
#   (default: all; bench, for the benchmarks run by hand, is not part of all)
#   demo: only what building the renderer needs (scripts/demo.sh)
#   install: only what building the plug-ins and the renderer needs (scripts/install.sh)
#   installers: the Windows installer's maker and its pictures' converters
#               (scripts/installers.sh), the virtual display of its test and
#               the release workflow's check
#   minimal: the maker of the minimal Debian 12 that the README's commands are
#            tried in (scripts/ci/74-minimal-debian.sh)
# Packages already present are skipped, so a set-up machine is left alone.
set -euo pipefail

groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(all)

# Everything the release preset configures: the engine, every Linux plug-in
# (lv2-dev for the LV2 one), the tools and the tests.
# libmpfr-dev: the tests hold the engine's power function against MPFR.
# The window: its fonts (made into tables with FreeType at build time), its
# X11 connection (XCB), and for its tests PNG files, an X server and XTEST.
# libxml2-utils and python3: the renderer's tests read the preset files it
# writes with xmllint and Python's property-list reader. clang-format: the
# house style is checked in CI.
base=(build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev
      libbenchmark-dev libsndfile1-dev libcli11-dev valgrind libmpfr-dev lv2-dev
      libfreetype-dev fonts-dejavu-core libxcb1-dev libpng-dev xvfb libx11-dev libxtst-dev
      libxml2-utils python3 clang-format)
windows=(g++-mingw-w64-x86-64 g++-mingw-w64-i686 binutils-mingw-w64 wine wine64 wine32)
# The Linux arm64 cross build: compiler, qemu-aarch64 for its tests, and the
# target's own libraries from Debian's arm64 packages (multiarch).
arm64=(g++-aarch64-linux-gnu qemu-user libsndfile1-dev:arm64 liblilv-dev:arm64 lv2-dev:arm64
       libxcb1-dev:arm64)
# llvm brings llvm-symbolizer, for readable sanitizer reports.
fuzz=(clang libclang-rt-14-dev llvm)
docs=(python3-matplotlib python3-numpy)
# LV2 headers and loader, the schema checker, a real host that loads the Linux VST 2.4,
# LV2 and VST 3 builds, and the package checker.
# Qtractor's plug-in scanner is the Debian host that reads CLAP files.
plugins=(lv2-dev lilv-utils liblilv-dev sordi ardour lintian file qtractor)
# The Qtractor step: the host, a JACK server (dummy back end, transport
# control), its recorder, and Python for the session files.
qtractor=(qtractor jackd2 jack-capture python3)
# The ecasound, jalv and Audacity steps: the hosts, a JACK server and its
# recorder, a virtual display and its window lister (Audacity runs with its
# windows); and other plug-in packages, so that the real-host steps run where
# other plug-ins are installed too, as on a musician's machine.
hosts=(ecasound jalv audacity jackd2 jack-capture xvfb x11-utils python3
       dpf-plugins-vst dpf-plugins-lv2 mda-lv2 calf-plugins)
# The web page: the WebAssembly compiler, Node and npm for its tests (which
# take puppeteer-core from npm) and the browser they drive. npm comes with
# some other builds of Node; it is installed only where there is none.
web=(emscripten nodejs npm chromium)
# The demo: a compiler, CMake, Ninja, pkg-config, libsndfile and CLI11, for the
# renderer alone. The musician's install: the same, the LV2 headers and what
# the plug-ins' window is built from, nothing for the tests.
demo=(g++ cmake ninja-build pkgconf libsndfile1-dev libcli11-dev)
install=("${demo[@]}" lv2-dev libfreetype-dev fonts-dejavu-core libxcb1-dev)
# The Windows installer's maker, the converters of its pictures (SVG to PNG
# to .ico and .bmp), the virtual display that its pages are shown on in the
# tests, and the YAML reader that checks the release workflow.
installers=(nsis python3-yaml librsvg2-bin icoutils netpbm xvfb)
minimal=(debootstrap)
# Two simple effects that the side-by-side benchmark measures Kresl5 against
# through the test host; the two lo-fi effects (and the LV2 headers and
# loader) that it measures Kresl5's LV2 build against through lilv; and sox,
# the plain file copy that the renderer benchmark measures it against.
bench=(dpf-plugins-vst valgrind mda-lv2 calf-plugins lv2-dev liblilv-dev sox)

want=()
need_i386=0
need_arm64=0
for g in "${groups[@]}"; do
  case "$g" in
    base) want+=("${base[@]}") ;;
    windows) want+=("${base[@]}" "${windows[@]}"); need_i386=1 ;;
    arm64) want+=("${base[@]}" "${arm64[@]}"); need_arm64=1 ;;
    fuzz) want+=("${base[@]}" "${fuzz[@]}") ;;
    docs) want+=("${base[@]}" "${docs[@]}") ;;
    plugins) want+=("${base[@]}" "${plugins[@]}") ;;
    qtractor) want+=("${base[@]}" "${plugins[@]}" "${qtractor[@]}") ;;
    hosts) want+=("${base[@]}" "${plugins[@]}" "${hosts[@]}") ;;
    web) want+=("${base[@]}" "${web[@]}") ;;
    bench) want+=("${base[@]}" "${bench[@]}") ;;
    demo) want+=("${demo[@]}") ;;
    install) want+=("${install[@]}") ;;
    installers) want+=("${installers[@]}") ;;
    minimal) want+=("${minimal[@]}") ;;
    all) want+=("${base[@]}" "${windows[@]}" "${arm64[@]}" "${fuzz[@]}" "${docs[@]}" "${plugins[@]}"
              "${qtractor[@]}" "${hosts[@]}" "${web[@]}" "${install[@]}" "${installers[@]}" "${minimal[@]}")
         need_i386=1; need_arm64=1 ;;
    *) echo "setup.sh: unknown group '$g' (base, windows, arm64, fuzz, docs, plugins, qtractor, hosts, web," \
            "bench, demo, install, installers, minimal, all)" >&2
       exit 2 ;;
  esac
done

missing=()
for p in "${want[@]}"; do
  # wine32 is the i386 package; query it with its architecture.
  q="$p"; [ "$p" = wine32 ] && q="wine32:i386"
  [ "$p" = npm ] && command -v npm >/dev/null && continue
  dpkg-query -W -f='${Status}' "$q" 2>/dev/null | grep -q 'install ok installed' || missing+=("$q")
done
# de-duplicate
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup.sh: everything needed is installed"
  exit 0
fi
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
if [ "$need_i386" -eq 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
if [ "$need_arm64" -eq 1 ] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  $SUDO dpkg --add-architecture arm64
fi
echo "setup.sh: installing ${missing[*]}"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "setup.sh: done"
