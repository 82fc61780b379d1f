// The test host program `kresl5-host`, run as a user runs it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sound_test_files.h"

namespace kresl5::test {
namespace {

const std::string kHost = KRESL5_HOST;

struct HostCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::vector<const char*> out; // parts of stdout, in order
    const char* err;              // a part of the one line on stderr, or nullptr for none
};

void PrintTo(const HostCase& c, std::ostream* os) { *os << c.name; }

class HostProgram : public testing::TestWithParam<HostCase> {};

TEST_P(HostProgram, Answers) {
    const HostCase& c = GetParam();
    TempDir dir;
    const RunResult r = run(kHost, c.args, dir.path());
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    size_t at = 0;
    for (const char* part : c.out) {
        const size_t found = r.out.find(part, at);
        ASSERT_NE(found, std::string::npos) << part << "\n" << r.out;
        at = found;
    }
    if (c.err) {
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    } else {
        EXPECT_TRUE(r.err.empty()) << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostProgram,
    testing::Values(
        HostCase{"Help",
                 {"--help"},
                 0,
                 {"usage: kresl5-host PLUGIN [--entry NAME] [--version-answer N]", "--entry NAME",
                  "--version-answer N", "example:"},
                 nullptr},
        HostCase{"FallsBackToMain",
                 {KRESL5_MAIN_ONLY_PLUGIN},
                 0,
                 {"entry          main (the library exports no VSTPluginMain)",
                  "uniqueID       ksl5", "effect name    \"Kresl5\"", "host calls     1 in total"},
                 nullptr},
        HostCase{"PrefersVstPluginMain",
                 {KRESL5_PLUGIN},
                 0,
                 {"entry          VSTPluginMain, host answered audioMasterVersion with 2400"},
                 nullptr},
        HostCase{"AskedNameIsTheOnlyOneTried",
                 {KRESL5_MAIN_ONLY_PLUGIN, "--entry", "VSTPluginMain"},
                 1,
                 {},
                 "no exported VSTPluginMain"},
        HostCase{"VersionZeroIsExplained",
                 {KRESL5_PLUGIN, "--version-answer", "0"},
                 0,
                 {"record         none: the entry returned null",
                  "the host answered audioMasterVersion with 0"},
                 nullptr},
        HostCase{"NotAPlugin", {"/dev/null"}, 1, {}, "cannot load /dev/null"},
        HostCase{"NoPlugin", {}, 2, {}, "no PLUGIN given"},
        HostCase{"UnknownOption", {KRESL5_PLUGIN, "--entyr", "main"}, 2, {},
                 "unknown option --entyr"},
        HostCase{"NotANumber", {KRESL5_PLUGIN, "--version-answer", "two"}, 2, {},
                 "'two' is not a whole number"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kresl5::test
