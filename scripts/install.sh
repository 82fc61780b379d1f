#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Kresl5 plug-ins and the renderer kresl5 for musicians.
# Usage: scripts/install.sh [--system] [--uninstall] [BUILD_DIR]
#   (nothing)    for the current user: LV2 into ~/.lv2, VST 3 into ~/.vst3,
#                VST 2.4 into ~/.vst, CLAP into ~/.clap, kresl5 into
#                ~/.local/bin and its manual page into ~/.local/share/man/man1;
#                the VST 3 factory presets into ~/.vst3/presets, the VST 2.4
#                ones (.fxp) into ~/.local/share/kresl5/presets
#   --system     for every user, under /usr/local (lib/lv2, lib/vst3, lib/vst,
#                lib/clap, bin, share/man/man1, share/vst3/presets,
#                share/kresl5/presets), through sudo when not root;
#                DESTDIR, when set, goes in front of /usr/local
#   --uninstall  removes what an earlier install put there (with --system,
#                the copy under /usr/local), and the folders it made
#   BUILD_DIR    install from this existing build instead of building
# Without BUILD_DIR it installs the few packages that building needs, then
# builds only the plug-ins and kresl5, in build/install.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
usage() { sed -n '2,18s/^# \{0,1\}//p' "$0"; }

system=0 uninstall=0 build=""
for arg in "$@"; do
  case "$arg" in
    --system) system=1 ;;
    --uninstall) uninstall=1 ;;
    -h | --help) usage; exit 0 ;;
    -*) echo "install.sh: unknown option $arg" >&2; usage >&2; exit 2 ;;
    *)
      [ -z "$build" ] || { usage >&2; exit 2; }
      build="$arg" ;;
  esac
done

# Where each part of the build's install layout goes. "whole" items (the
# plug-in files and bundles) replace an older copy whole, so that no file of
# an older bundle stays; "files" are placed one by one beside what is there.
if [ "$system" -eq 1 ]; then
  root="${DESTDIR:-}/usr/local"
  places=("whole lib/lv2 $root/lib/lv2" "whole lib/vst3 $root/lib/vst3"
          "whole lib/vst $root/lib/vst" "whole lib/clap $root/lib/clap"
          "whole bin $root/bin" "whole share/man/man1 $root/share/man/man1"
          "files share/vst3/presets $root/share/vst3/presets"
          "files share/kresl5/presets $root/share/kresl5/presets")
  record="$root/share/kresl5/installed"
else
  [ -n "${HOME:-}" ] && [ -d "$HOME" ] || { echo "install.sh: HOME is not a folder" >&2; exit 1; }
  places=("whole lib/lv2 $HOME/.lv2" "whole lib/vst3 $HOME/.vst3"
          "whole lib/vst $HOME/.vst" "whole lib/clap $HOME/.clap"
          "whole bin $HOME/.local/bin" "whole share/man/man1 $HOME/.local/share/man/man1"
          "files share/vst3/presets $HOME/.vst3/presets"
          "files share/kresl5/presets $HOME/.local/share/kresl5/presets")
  record="$HOME/.local/share/kresl5/installed"
fi

# Writing under /usr/local takes root: everything but the build runs again
# through sudo, on the build made here.
needs_root() {
  [ "$system" -eq 1 ] && [ "$(id -u)" -ne 0 ] && [ -z "${DESTDIR:-}" ]
}
again_as_root() {
  local args=(--system)
  [ "$uninstall" -eq 1 ] && args+=(--uninstall)
  [ -n "$build" ] && args+=("$build")
  exec sudo bash "$0" "${args[@]}"
}

# The record lists every file or bundle installed ("f PATH") and every folder
# the install made ("d PATH"), so that --uninstall removes exactly those.
made=()
# A recorded path is removed only when it lies inside one of the folders that
# this kind of install puts things in, so that a damaged record cannot take
# anything else with it.
ours() {
  local place how from to
  case "/$1/" in */../* | */./*) return 1 ;; esac
  for place in "${places[@]}"; do
    read -r how from to <<<"$place"
    case "$1" in "$to"/?*) return 0 ;; esac
  done
  return 1
}
remove_recorded() {
  [ -f "$record" ] || return 0
  local kind path
  while read -r kind path; do
    case "$kind" in
      f) if ours "$path"; then rm -rf "${path:?}"; else echo "install.sh: left $path alone (not a place it installs to)" >&2; fi ;;
      d) if [ -d "$path" ]; then made+=("$path"); fi ;;
    esac
  done <"$record"
}
remove_made_folders() { # deepest first; a folder that holds anything else stays
  local path
  while read -r path; do
    rmdir "$path" 2>/dev/null || true
  done < <(printf '%s\n' "${made[@]}" | awk '{ print length($0) "\t" $0 }' | sort -rn | cut -f2-)
}

if [ "$uninstall" -eq 1 ]; then
  needs_root && again_as_root
  if [ ! -f "$record" ]; then
    echo "install.sh: nothing to remove (no $record)"
    exit 0
  fi
  while read -r kind path; do
    if [ "$kind" = f ] && [ -e "$path" ] && ours "$path"; then echo "install.sh: removed $path"; fi
  done <"$record"
  remove_recorded
  rm -f "$record"
  made+=("$(dirname "$record")")
  remove_made_folders
  exit 0
fi

if [ -n "$build" ]; then
  build="$(realpath "$build")"
  [ -f "$build/cmake_install.cmake" ] || { echo "install.sh: $build is not a build directory" >&2; exit 1; }
else
  cd "$here"
  bash scripts/setup.sh install
  build="$here/build/install"
  # Only the plug-ins, the renderer and what they are made of: no tests, no
  # test hosts, no benchmarks.
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKRESL5_BUILD_TESTS=OFF -DKRESL5_BUILD_BENCH=OFF \
    -DKRESL5_SKIP="au;testhost;vst3host;claphost" >/dev/null
  cmake --build "$build"
fi
needs_root && again_as_root

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# DESTDIR is for where this script puts things, not for the scratch prefix.
env -u DESTDIR cmake --install "$build" --prefix "$scratch/prefix" --strip >/dev/null

mkdirs() { # makes a folder and records each level that it made
  local dir="$1" missing=()
  while [ ! -d "$dir" ]; do missing+=("$dir"); dir="$(dirname "$dir")"; done
  if [ ${#missing[@]} -eq 0 ]; then return 0; fi
  mkdir -p "$1"
  for dir in "${missing[@]}"; do echo "d $dir" >>"$scratch/record"; done
}

# An earlier install is taken away first; the folders it made stay on record.
remove_recorded
: >"$scratch/record"
for dir in "${made[@]}"; do echo "d $dir" >>"$scratch/record"; done
mkdirs "$(dirname "$record")"

installed=0
for place in "${places[@]}"; do
  read -r how from to <<<"$place"
  [ -d "$scratch/prefix/$from" ] || continue
  if [ "$how" = whole ]; then
    for item in "$scratch/prefix/$from"/*; do
      [ -e "$item" ] || continue
      name="$(basename "$item")"
      mkdirs "$to"
      rm -rf "${to:?}/$name"
      cp -R "$item" "$to/$name"
      echo "f $to/$name" >>"$scratch/record"
      printf 'install.sh: %-12s -> %s\n' "$name" "$to/$name"
      installed=$((installed + 1))
    done
  else
    count=0
    while IFS= read -r -d '' item; do
      rel="${item#"$scratch/prefix/$from/"}"
      mkdirs "$(dirname "$to/$rel")"
      cp "$item" "$to/$rel"
      echo "f $to/$rel" >>"$scratch/record"
      count=$((count + 1))
    done < <(find "$scratch/prefix/$from" -type f -print0 | sort -z)
    [ "$count" -eq 0 ] || echo "install.sh: $count presets in $to"
    installed=$((installed + count))
  fi
done
if [ "$installed" -eq 0 ]; then
  echo "install.sh: the build at $build installs no plug-in" >&2
  exit 1
fi
cp "$scratch/record" "$record"

if [ "$system" -eq 0 ]; then
  case ":$PATH:" in
    *":$HOME/.local/bin:"*) ;;
    *) echo "install.sh: log in again to have ~/.local/bin on your PATH (or run $HOME/.local/bin/kresl5)" ;;
  esac
  echo "install.sh: Ardour finds LV2 and VST 3 now; for VST 2.4, add $HOME/.vst to its \"Linux VST2 Path\" (see the README)"
fi
