// SPDX-License-Identifier: MIT
// What the built Kresl5.so shows the system's loader: its file name, its
// exported symbols and the libraries it needs; and the test host's transcript.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "elf_linkage.h"

namespace {

// Runs the command through the shell and gives back its standard output. A pipe that cannot be
// opened gives an empty string, which then fails the callers' searches for expected text.
std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    // pclose gives the wait status, so 0 means a normal exit with code 0. Any other status fails
    // the test, but the output collected so far is still returned.
    EXPECT_EQ(pclose(pipe), 0) << command;
    return out;
}

// Keeps the shell from splitting a path with spaces. The argument must not hold a single quote
// itself.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

const std::string kPlugin = KRESL5_PLUGIN_PATH;

TEST(Linkage, FileNameIsKresl5So) {
    // Without a slash, npos + 1 wraps to 0 and the whole path is compared.
    EXPECT_EQ(kPlugin.substr(kPlugin.find_last_of('/') + 1), "Kresl5.so");
}

TEST(Linkage, ExportsExactlyTheTwoEntryNames) {
    EXPECT_EQ(kresl5::test::exportedNames(KRESL5_NM, kPlugin),
              (std::set<std::string>{"VSTPluginMain", "main"}));
}

TEST(Linkage, NeedsOnlyTheCLibrary) {
    kresl5::test::expectOnlyRunTimesNeeded(KRESL5_READELF, kPlugin);
}

TEST(Transcript, ShowsWhatThePluginAnswered) {
    const std::string out = run(quoted(KRESL5_HOST_PATH) + " " + quoted(kPlugin));
    // Each fragment is searched for on its own, so neither order nor surrounding lines matter.
    for (const char* expected :
         {"magic          VstP (0x56737450)", "uniqueID       ksl5 (0x6B736C35)",
          "flags          0x1030 (CanReplacing ProgramChunks CanDoubleReplacing)",
          "effect name    \"Kresl5\"", "product        \"oakenpress Kresl5\"",
          "vendor version 1000", "canDo x2in2out             1",
          "2 Square   value 0          display \"0.000000\" label \"\"",
          "chunk          24 bytes:  00 00 80 3F  00 00 80 3F  00 00 00 00  00 00 80 3F  "
          "00 00 00 00  00 00 80 3F",
          "program name   \"Default\"", "host calls     1 in total"})
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
}

TEST(Transcript, RefusedEntryAndOtherName) {
    // The host must exit with 0 even when the entry gives null, since run checks its status.
    const std::string refused =
        run(quoted(KRESL5_HOST_PATH) + " " + quoted(kPlugin) + " --entry main --version-answer 0");
    EXPECT_NE(refused.find("none: the entry returned null"), std::string::npos) << refused;
    EXPECT_NE(refused.find("host calls     1 during the entry"), std::string::npos) << refused;
}

} // namespace
