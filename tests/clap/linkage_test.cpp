// SPDX-License-Identifier: MIT
// What the built Kresl5.clap shows the system's loader: its file name, its one
// exported symbol (a data record) and the libraries it needs.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "elf_linkage.h"

namespace {

const std::string kPlugin = KRESL5_PLUGIN_PATH;

TEST(Linkage, FileNameIsKresl5Clap) {
    EXPECT_EQ(kPlugin.substr(kPlugin.find_last_of('/') + 1), "Kresl5.clap");
}

TEST(Linkage, ExportsOnlyClapEntryAsData) {
    EXPECT_EQ(kresl5::test::exportedNames(KRESL5_NM, kPlugin),
              (std::set<std::string>{"clap_entry"}));
    const std::string listing = kresl5::test::toolOutput(KRESL5_NM, "-D --defined-only", kPlugin);
    EXPECT_NE(listing.find(" D clap_entry\n"), std::string::npos) << listing;
}

// And the X11 connection of the window.
TEST(Linkage, NeedsOnlyTheCLibraryAndXcb) {
    kresl5::test::expectOnlyRunTimesNeeded(KRESL5_READELF, kPlugin, kresl5::test::kSanitizedBuild,
                                           R"(libxcb\.so\.\d+)");
}

} // namespace
