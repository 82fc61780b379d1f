// SPDX-License-Identifier: MIT
// The test host program `kresl5-host`, run as a user runs it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sound_test_files.h"

namespace kresl5::test {
namespace {

// Runs the host program on a table of command lines, one test per row: the parameterized body
// passes the program, the row and a scratch folder to expectAnswer. The rows share no state, so
// they can run alone or in any order.
const std::string kHost = KRESL5_HOST;

class HostProgram : public testing::TestWithParam<ProgramCase> {};

TEST_P(HostProgram, Answers) {
    // Built inside the body, so each row gets its own TempDir, which lasts until expectAnswer has
    // returned.
    TempDir dir;
    expectAnswer(kHost, GetParam(), dir.path());
}

// Rows expecting exit 2 are mistakes on the command line; exit 1 means the named file could not be
// loaded or lacks the requested entry. An entry that returns null still expects 0, because the
// host reports that as a result. The main-only plug-in appears twice: without --entry the host
// falls back to main and exits 0, while asking for VSTPluginMain rules the fallback out and gives
// 1. The lambda turns each row's name into the test's suffix, so names must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostProgram,
    testing::Values(
        ProgramCase{"Help",
                    {"--help"},
                    0,
                    {"usage: kresl5-host PLUGIN [--entry NAME] [--version-answer N]",
                     "--entry NAME", "--version-answer N", "example:"},
                    nullptr},
        ProgramCase{"FallsBackToMain",
                    {KRESL5_MAIN_ONLY_PLUGIN},
                    0,
                    {"entry          main (the library exports no VSTPluginMain)",
                     "uniqueID       ksl5", "effect name    \"Kresl5\"",
                     "host calls     1 in total"},
                    nullptr},
        ProgramCase{"PrefersVstPluginMain",
                    {KRESL5_PLUGIN},
                    0,
                    {"entry          VSTPluginMain, host answered audioMasterVersion with 2400"},
                    nullptr},
        ProgramCase{"AskedNameIsTheOnlyOneTried",
                    {KRESL5_MAIN_ONLY_PLUGIN, "--entry", "VSTPluginMain"},
                    1,
                    {},
                    "no exported VSTPluginMain"},
        ProgramCase{"VersionZeroIsExplained",
                    {KRESL5_PLUGIN, "--version-answer", "0"},
                    0,
                    {"record         none: the entry returned null",
                     "the host answered audioMasterVersion with 0"},
                    nullptr},
        ProgramCase{"NotAPlugin", {"/dev/null"}, 1, {}, "cannot load /dev/null"},
        ProgramCase{"NoPlugin", {}, 2, {}, "no PLUGIN given"},
        ProgramCase{
            "UnknownOption", {KRESL5_PLUGIN, "--entyr", "main"}, 2, {}, "unknown option --entyr"},
        ProgramCase{"NotANumber",
                    {KRESL5_PLUGIN, "--version-answer", "two"},
                    2,
                    {},
                    "'two' is not a whole number"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kresl5::test
