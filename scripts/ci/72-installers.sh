#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The downloads as musicians meet them:
#  - the release folder: its LV2 bundle validated and loaded, its licence and
#    notices;
#  - the Windows installer and zip, made from the release folder of the
#    builds that the Windows step made and tested, installed, loaded in the
#    project's Windows test hosts and removed again under Wine, in a prefix
#    of their own, with other products' files in its folders, its pages
#    shown on a virtual display;
#  - the lean Linux install, with HOME empty: its own build of only the
#    plug-ins and kresl5, the per-user install, Ardour's list of what it
#    finds, reinstall, uninstall and --system;
#  - the release workflow, which cannot run here: it parses and lists every
#    download.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/setup.sh installers >/dev/null
# The programs that load the installed files (built by the Linux and Windows
# steps; built here only when missing).
cmake --preset release >/dev/null
cmake --build --preset release --target kresl5_linux_reference
for preset in win64 win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target kresl5-host kresl5-vst3host kresl5-claphost \
    windows_peer_tests vst3_tests clap_peer_tests
done
bash scripts/dist.sh build/dist-check >/dev/null
bash tests/install/lv2_bundles.sh "the release folder" build/dist-check/Kresl5.lv2
bash tests/install/notices.sh "the release folder" build/dist-check build/dist-check/LICENSE.txt
bash scripts/installers.sh build/dist-check build/installers
bash tests/install/windows_installer.sh build/installers build/dist-check build/installer-test
bash tests/install/lean_install.sh build/lean-install-test
/usr/bin/python3 tests/install/release_workflow.py .
echo "72-installers: the Windows installer and zip, the lean Linux install and the release workflow checked"
