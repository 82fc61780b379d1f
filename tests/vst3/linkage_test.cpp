// SPDX-License-Identifier: MIT
// What the built Linux library shows the system's loader: it needs only the C
// library (the C++ run-time and libgcc are linked in) and the X11 connection
// of the editor view.
#include <gtest/gtest.h>

#include "elf_linkage.h"
#include "kresl5/vst3host.h"

namespace {

TEST(Vst3Linkage, NeedsOnlyTheCLibraryAndXcb) {
    kresl5::test::expectOnlyRunTimesNeeded(
        KRESL5_READELF, kresl5::vst3host::libraryInBundle(KRESL5_VST3_BUNDLE_PATH),
        kresl5::test::kSanitizedBuild, R"(libxcb\.so\.\d+)");
}

} // namespace
