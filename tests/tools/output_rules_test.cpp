// SPDX-License-Identifier: MIT
// What `kresl5 render` and `kresl5 preset convert` do to the files they
// replace, run from a shell as a user runs them: the same rules for both
// (write-protected files, owners, modes, links, the input as the output,
// their temporaries, file-size limits, long names, missing folders).
#include <gtest/gtest.h>

#include <string>

#include "sound_test_files.h"

namespace kresl5::test {
namespace {

const std::string kProgram = KRESL5_PROGRAM;

struct RuleCase {
    const char* name;
    const char* script; // bash, in a scratch folder, "$0" standing for the program
    int exitCode;
    const char* err;   // a part of the one line on stderr; nullptr: nothing on it
    const char* check; // bash that must succeed afterwards
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class OutputRules : public testing::TestWithParam<RuleCase> {};

// The file-size limit holds for the program alone: its messages pass through
// a pipe to a program without it.
//
// Each case: its exit status, at most one line on stderr, what it leaves, and
// never a temporary left behind.
TEST_P(OutputRules, ForRenderAndConvert) {
    const RuleCase& c = GetParam();
    TempDir dir;
    const RunResult r =
        run("/bin/bash", {"-c", c.script, programForShell(kProgram, dir.path())}, dir.path());
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    if (c.err) {
        ASSERT_EQ(lines(r.err).size(), 1u) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    } else {
        EXPECT_EQ(r.err, "");
    }
    const RunResult checked = run("/bin/bash", {"-c", c.check}, dir.path());
    EXPECT_EQ(checked.exitCode, 0) << c.check << "\n" << checked.err;
    for (const std::string& e : dir.entries()) {
        EXPECT_NE(e.rfind(".kresl5-", 0), 0u) << "left behind: " << e;
    }
}

// 251 letters: with ".txt" or ".wav" the longest name a folder takes.
#define LONG_NAME "$(printf 'a%.0s' {1..251})"

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputRules,
    testing::Values(
        RuleCase{"ConvertRefusesAWriteProtectedFile",
                 "echo old > p.txt; chmod 444 p.txt; exec \"$0\" preset convert melt p.txt", 1,
                 "p.txt is write-protected; remove it or choose another name",
                 "[ \"$(cat p.txt)\" = old ]"},
        RuleCase{"ConvertForcedKeepsTheMode",
                 "echo old > p.txt; chmod 444 p.txt; exec \"$0\" preset convert --force melt "
                 "p.txt",
                 0, nullptr, "grep -q '^name=\"Melt\"' p.txt && [ $(stat -c %a p.txt) = 444 ]"},
        RuleCase{"ConvertKeepsAPrivateMode",
                 "echo old > p.txt; chmod 600 p.txt; exec \"$0\" preset convert melt p.txt", 0,
                 nullptr, "grep -q Melt p.txt && [ $(stat -c %a p.txt) = 600 ]"},
        RuleCase{"ConvertKeepsTheOwner",
                 "echo old > p.txt; chown 4321:4322 p.txt 2> /dev/null; stat -c %u:%g p.txt > "
                 "owner; exec \"$0\" preset convert melt p.txt",
                 0, nullptr, "grep -q Melt p.txt && [ \"$(stat -c %u:%g p.txt)\" = $(cat owner) ]"},
        RuleCase{"ConvertWritesThroughALink",
                 "echo old > real.txt; ln -s real.txt p.txt; exec \"$0\" preset convert melt "
                 "p.txt",
                 0, nullptr, "[ -L p.txt ] && grep -q Melt real.txt"},
        RuleCase{"ConvertRefusesItsInputByPath",
                 "\"$0\" preset convert melt a.kresl5preset && exec \"$0\" preset convert "
                 "a.kresl5preset ./a.kresl5preset",
                 1, "a.kresl5preset is the input file", "[ $(stat -c %s a.kresl5preset) = 48 ]"},
        RuleCase{"ConvertRefusesItsInputThroughALink",
                 "\"$0\" preset convert melt a.txt && ln -s a.txt b.txt && exec \"$0\" preset "
                 "convert b.txt a.txt",
                 1, "a.txt is the input file", "[ -L b.txt ] && grep -q Melt a.txt"},
        RuleCase{"ConvertRefusesAHardLinkOfItsInput",
                 "\"$0\" preset convert melt a.txt && ln a.txt b.txt && exec \"$0\" preset convert "
                 "a.txt b.txt",
                 1, "b.txt is the input file", "grep -q Melt a.txt"},
        RuleCase{"ConvertDoesNotFollowAPlantedTemporary",
                 "echo victim > victim; ln -s victim p.txt.kresl5-$$; exec \"$0\" preset convert "
                 "melt p.txt",
                 0, nullptr, "[ \"$(cat victim)\" = victim ] && grep -q Melt p.txt"},
        RuleCase{"ConvertToTheLongestName", "exec \"$0\" preset convert melt " LONG_NAME ".txt", 0,
                 nullptr, "grep -q Melt " LONG_NAME ".txt"},
        RuleCase{"RenderToTheLongestName", "exec \"$0\" render --demo " LONG_NAME ".wav", 0,
                 nullptr, "[ -s " LONG_NAME ".wav ]"},
        RuleCase{"ConvertOverTheFileSizeLimit",
                 "set -o pipefail; (ulimit -f 0; exec \"$0\" preset convert melt p.aupreset) 2>&1 "
                 "| cat >&2",
                 1, "cannot write p.aupreset: File too large", "[ ! -e p.aupreset ]"},
        RuleCase{"RenderOverTheFileSizeLimit",
                 "set -o pipefail; (ulimit -f 0; exec \"$0\" render --demo o.wav) 2>&1 | cat >&2",
                 1, "cannot write o.wav", "[ ! -e o.wav ]"},
        RuleCase{"RenderRefusesTheFileOnItsStandardInput",
                 "\"$0\" render --demo a.wav > /dev/null && cp a.wav b.wav && exec \"$0\" render - "
                 "a.wav < a.wav",
                 1, "a.wav is the file on the standard input", "cmp -s a.wav b.wav"},
        RuleCase{"RenderIntoAFolderByName", "mkdir out; exec \"$0\" render --demo out", 1,
                 "cannot write out: it is a folder (--out-dir out renders into it)",
                 "[ -z \"$(ls -A out)\" ]"},
        RuleCase{"RenderIntoAMissingFolder", "exec \"$0\" render --demo nodir/o.wav", 1,
                 "cannot write nodir/o.wav: the folder nodir does not exist", "[ ! -e nodir ]"},
        RuleCase{"ConvertIntoAMissingFolder", "exec \"$0\" preset convert melt nodir/p.txt", 1,
                 "cannot write nodir/p.txt: the folder nodir does not exist", "[ ! -e nodir ]"},
        RuleCase{"RenderNamesANewlineInAPath", "exec \"$0\" render --demo $'no\\ndir/o.wav'", 1,
                 "cannot write no\\x0Adir/o.wav: the folder no\\x0Adir does not exist", "true"},
        RuleCase{"RenderNamesALinkLoop", "ln -s l.wav l.wav; exec \"$0\" render l.wav o.wav", 1,
                 "cannot read l.wav: it is a link that leads round in a loop", "[ ! -e o.wav ]"},
        // Whatever a command prints must reach the standard output.
        RuleCase{"PresetListToAFullDisk", "exec \"$0\" preset list > /dev/full", 1,
                 "cannot write standard output: No space left on device", "true"},
        RuleCase{"RenderSummaryToAFullDisk", "exec \"$0\" render --demo o.wav > /dev/full", 1,
                 "cannot write standard output: No space left on device", "[ -s o.wav ]"},
        RuleCase{"HelpToAFullDisk", "exec \"$0\" render --help > /dev/full", 1,
                 "cannot write standard output: No space left on device", "true"},
        RuleCase{"ConvertNamesALinkLoop",
                 "ln -s loop.txt loop.txt; exec \"$0\" preset show loop.txt", 1,
                 "loop.txt: it is a link that leads round in a loop", "[ -L loop.txt ]"}),
    [](const testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace kresl5::test
