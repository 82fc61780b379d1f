// `kresl5 preset` and `kresl5 render --preset`, run as a user runs them: the
// factory list, showing and converting files of every type with exact round
// trips, refusals that write nothing, and presets under explicit options.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "kresl5/core/preset_files.h"
#include "kresl5/core/presets.h"
#include "sound_test_files.h"

namespace kresl5::test {
namespace {

// Drives the program's preset and render commands in temporary directories and judges them by exit
// status, messages and the bytes of the files they leave. Inputs are made with the core preset
// writer or as literal text, the program is run on them, and the results are read back whole for
// comparison. A table covers single commands, while separate tests cover work that needs several
// runs: conversion round trips, refused input, and renders made in pairs.
const std::string kProgram = KRESL5_PROGRAM;

// Binary mode keeps line endings untouched, so comparisons are of exact bytes. A file that cannot
// be opened gives an empty string, not an error, so two missing files would compare equal.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces any existing content. The temporary stream is closed at the end of the statement, so
// the bytes are on file before a program started next reads them.
void spill(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Takes the arguments by value because it puts the command word in front of them. Running in the
// directory lets callers pass bare names such as a.fxp.
RunResult preset(const TempDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), "preset");
    return run(kProgram, args, dir.path());
}

class PresetCommandLine : public testing::TestWithParam<ProgramCase> {};

TEST_P(PresetCommandLine, Answers) {
    TempDir dir;
    // Forty bytes end inside the 60-byte program header, which gives the two numbers in
    // ShowCutFile's message. The other cases get the file too but do not name it.
    spill(dir.file("cut.fxp"), core::writePreset(core::PresetFormat::fxp,
                                                 core::presetOf(core::kFactoryPresets[2]))
                                   .substr(0, 40));
    expectAnswer(kProgram, GetParam(), dir.path());
}

// Status 1 means the command was understood but a name, file or type was refused; 2 means the
// command itself was incomplete. Case names become part of the test names, so they must be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, PresetCommandLine,
    testing::Values(
        ProgramCase{"List",
                    {"preset", "list"},
                    0,
                    {"default        Clean: every stage off",
                     "name=\"Default\" kresl=1.0 trim=1.0 square=0.0 bright=1.0 bassis=0.0 "
                     "output=1.0",
                     "warm-dust", "name=\"Warm Dust\" kresl=0.62", "staircase"},
                    nullptr},
        ProgramCase{"ShowFactory",
                    {"preset", "show", "Old Sampler"},
                    0,
                    {"the factory preset, \"Old Sampler\":", "  Kresl   0.5          8 smp, 5512 Hz",
                     "  Square  1.0          0.0% ramp", "  Output  0.8          -1.94 dB"},
                    nullptr},
        ProgramCase{"ShowCutFile",
                    {"preset", "show", "cut.fxp"},
                    1,
                    {},
                    "kresl5: cut.fxp: the file is cut short: 40 bytes, less than the 60 of a "
                    "program's header"},
        ProgramCase{"ShowMissingFile", {"preset", "show", "gone.vstpreset"}, 1, {},
                    "kresl5: gone.vstpreset: no such file"},
        ProgramCase{"ShowUnknownName",
                    {"preset", "show", "warmish"},
                    1,
                    {},
                    "kresl5: no factory preset or preset file 'warmish' (kresl5 preset list "
                    "shows the factory presets)"},
        ProgramCase{"ConvertToUnknownType",
                    {"preset", "convert", "default", "out.xml"},
                    1,
                    {},
                    "kresl5: out.xml: not a preset type kresl5 writes (the types are .fxp, "
                    ".vstpreset, .aupreset, .kresl5preset, .ttl, .txt)"},
        ProgramCase{"NoPresetCommand", {"preset"}, 2, {},
                    "kresl5: the preset commands are list, show PRESET and convert IN OUT"},
        ProgramCase{"ConvertNeedsTwoFiles", {"preset", "convert", "default"}, 2, {},
                    "kresl5: the preset commands are"},
        ProgramCase{"RenderUnknownPreset",
                    {"render", "--demo", "out.wav", "--preset", "loud"},
                    1,
                    {},
                    "kresl5: no factory preset or preset file 'loud'"}),
    [](const testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.name); });

// Every type to every other and back gives the same bytes; and the chain
// .fxp, .vstpreset, .aupreset, .ttl and .fxp again ends where it began.
TEST(PresetConvert, EveryPairRoundTripsToTheSameBytes) {
    TempDir dir;
    // The ampersand and quotes need escaping in markup or quoted text, and values such as
    // 0.123456f and 1e-6f would change if a text format wrote too few digits.
    const core::Preset odd{"Odd & \"quoted\"", {0.123456f, 0.987654321f, 1e-6f, 0.5f, 0.0f, 0.75f}};
    for (const core::PresetFormatInfo& a : core::kPresetFormats) {
        const std::string first = dir.file(std::string("first") + a.extension);
        spill(first, core::writePreset(a.format, odd));
        // Includes the type itself, so a conversion from .fxp to .fxp is tried as well. The
        // prefixes first, second and back keep the three files apart even then.
        for (const core::PresetFormatInfo& b : core::kPresetFormats) {
            const std::string second = dir.file(std::string("second") + b.extension);
            const std::string back = dir.file(std::string("back") + a.extension);
            ASSERT_EQ(preset(dir, {"convert", first, second}).exitCode, 0) << a.extension << b.extension;
            const RunResult r = preset(dir, {"convert", second, back});
            // Must stop the test on failure: the back file of the previous pair has the same name,
            // and comparing that leftover would pass.
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(slurp(back), slurp(first)) << a.extension << " to " << b.extension;
        }
    }
    spill(dir.file("a.fxp"), core::writePreset(core::PresetFormat::fxp, odd));
    const char* chain[] = {"a.fxp", "b.vstpreset", "c.aupreset", "d.ttl", "e.fxp"};
    // Five names make four conversions, each reading the file the one before wrote, so a loss at
    // any step carries through to e.fxp.
    for (size_t i = 0; i + 1 < std::size(chain); ++i)
        ASSERT_EQ(preset(dir, {"convert", chain[i], chain[i + 1]}).exitCode, 0) << chain[i];
    EXPECT_EQ(slurp(dir.file("e.fxp")), slurp(dir.file("a.fxp")));
}

// A refused input writes nothing: no new file, and an existing one is left
// as it was.
TEST(PresetConvert, RefusedInputWritesNothing) {
    TempDir dir;
    std::string foreign = core::writePreset(core::PresetFormat::vstpreset,
                                            core::presetOf(core::kFactoryPresets[1]));
    // Byte 8 is where the class identifier starts in this format; the 0 put there is the first
    // digit of 087044A4 in the expected message. The rest of the file stays well formed, so the
    // refusal is about the class alone.
    foreign[8] = '0';
    spill(dir.file("foreign.vstpreset"), foreign);
    spill(dir.file("kept.aupreset"), "old bytes");
    for (const char* out : {"new.fxp", "kept.aupreset"}) {
        const RunResult r = preset(dir, {"convert", "foreign.vstpreset", out});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
        EXPECT_NE(r.err.find("foreign.vstpreset: a preset for another plug-in (class 087044A4"),
                  std::string::npos)
            << r.err;
    }
    EXPECT_FALSE(exists(dir.file("new.fxp")));
    EXPECT_EQ(slurp(dir.file("kept.aupreset")), "old bytes");
    // Only the two spilled files may remain, which also catches a temporary file left behind under
    // another name.
    EXPECT_EQ(dir.entries().size(), 2u);
}

// --preset sets the controls; options beside it set theirs after it.
TEST(RenderPreset, PresetThenExplicitOptionsGiveTheSameFileAsTheOptionsAlone) {
    TempDir dir;
    spill(dir.file("mine.txt"),
          "name=\"Mine\" kresl=0.4 trim=0.6 square=0.9 bright=0.6 bassis=0.45 output=7\n");
    // Controls missing from the second list must have the expected value by default. For Old
    // Sampler, --kresl 0.3 and --output 1 replace the preset's 0.5 and 0.8, while trim 0.8 and
    // square 1 come from the preset and have to be spelled out on the other side.
    const struct {
        std::vector<std::string> withPreset;
        std::vector<std::string> explicitly;
    } cases[] = {
        {{"--preset", "warm-dust"},
         {"--kresl", "0.62", "--trim", "0.9", "--square", "0.8", "--bright", "0.5", "--output",
          "0.9"}},
        {{"--preset", "Old Sampler", "--kresl", "0.3", "--output", "1"},
         {"--kresl", "0.3", "--trim", "0.8", "--square", "1", "--output", "1"}},
        // From a file; its Output of 7 is taken as 1, as a plug-in clamps it.
        {{"--preset", "mine.txt", "--bassis", "0"},
         {"--kresl", "0.4", "--trim", "0.6", "--square", "0.9", "--bright", "0.6"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> a = {"render", "--demo", "a.wav"};
        a.insert(a.end(), c.withPreset.begin(), c.withPreset.end());
        std::vector<std::string> b = {"render", "--demo", "b.wav"};
        b.insert(b.end(), c.explicitly.begin(), c.explicitly.end());
        const RunResult ra = run(kProgram, a, dir.path());
        ASSERT_EQ(ra.exitCode, 0) << ra.err;
        ASSERT_EQ(run(kProgram, b, dir.path()).exitCode, 0);
        EXPECT_EQ(slurp(dir.file("a.wav")), slurp(dir.file("b.wav"))) << c.withPreset[1];
        // Guards the comparison above, which two absent or empty files would also satisfy.
        EXPECT_NE(slurp(dir.file("a.wav")).size(), 0u);
    }
}

} // namespace
} // namespace kresl5::test
