#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's main command (scripts/demo.sh) and the musician's install
# (scripts/install.sh and its --uninstall) in a minimal Debian 12, made with
# debootstrap from this machine's own Debian mirror: every package they need
# must come from their own setup.sh groups. Needs root and the mirror. The
# minimal system and the downloaded packages are kept in build/minimal-debian,
# so that a second run downloads only the package lists.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/setup.sh minimal >/dev/null
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo bash tests/install/minimal_debian.sh build/minimal-debian
