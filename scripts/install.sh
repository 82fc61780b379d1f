#!/usr/bin/env bash
# Installs the Linux plug-ins for the current user: each format into the
# folder in the home directory where hosts look for it (~/.vst, ~/.lv2,
# ~/.vst3, ~/.clap), and says where each went. What goes where comes from the
# build's own install rules: the build is installed into a scratch prefix
# first, and each plug-in is copied from there.
# Usage: scripts/install.sh [BUILD_DIR]
#   BUILD_DIR  an existing build to install from; without it the release
#              preset is configured and built first
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
if [ $# -gt 1 ] || [ "${1:-}" = "-h" ] || [ "${1:-}" = "--help" ]; then
  sed -n '2,10s/^# \{0,1\}//p' "$0"
  [ $# -le 1 ] && exit 0 || exit 2
fi
if [ $# -eq 1 ]; then
  build="$(realpath "$1")"
  [ -f "$build/cmake_install.cmake" ] || { echo "install.sh: $1 is not a build directory" >&2; exit 1; }
else
  cd "$here"
  bash scripts/setup.sh base plugins
  cmake --preset release >/dev/null
  cmake --build --preset release
  build="$here/build/release"
fi

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cmake --install "$build" --prefix "$scratch" --strip >/dev/null

installed=0
for format in vst lv2 vst3 clap; do
  from="$scratch/lib/$format"
  [ -d "$from" ] || continue
  to="$HOME/.$format"
  mkdir -p "$to"
  for item in "$from"/*; do
    [ -e "$item" ] || continue
    name="$(basename "$item")"
    # A bundle is replaced whole, so that no file of an older one stays.
    rm -rf "${to:?}/$name"
    cp -R "$item" "$to/$name"
    printf 'install.sh: %-12s -> %s\n' "$name" "$to/$name"
    installed=$((installed + 1))
  done
done
if [ "$installed" -eq 0 ]; then
  echo "install.sh: the build at $build installs no plug-in" >&2
  exit 1
fi
echo "install.sh: for Ardour, add $HOME/.vst to its Linux VST path (see the README)"
