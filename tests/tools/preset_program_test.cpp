// SPDX-License-Identifier: MIT
// `kresl5 preset` and `kresl5 render --preset`, run as a user runs them: the
// factory list, showing and converting files of every type with exact round
// trips, refusals that write nothing, and presets under explicit options.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef KRESL5_HAVE_LILV
#include <lilv/lilv.h>
#endif

#include <cstring>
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

// Each test makes a fresh TempDir, puts input files there with spill, runs the built program
// through run or preset, and judges it by its exit code, its messages and the bytes slurp reads
// back. Many inputs come straight from core::writePreset, so the program's output is held against
// the library's own bytes. Others are built or damaged by hand to reach the refusals and the
// repair of names. File names are mostly relative, which works because the program runs with the
// test's directory as its working directory.
const std::string kProgram = KRESL5_PROGRAM;

// A file that cannot be opened reads as an empty string, so two missing files compare equal.
// Callers need an exit code or size check beside a comparison of two slurps.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces whatever the file held. The stream is a temporary, closed at the end of the statement,
// so the bytes are on disk before the next program is started.
void spill(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

RunResult preset(const TempDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), "preset");
    return run(kProgram, args, dir.path());
}

class PresetCommandLine : public testing::TestWithParam<ProgramCase> {};

TEST_P(PresetCommandLine, Answers) {
    TempDir dir;
    // The first 40 bytes of a valid program, which ShowCutFile names in its expected message;
    // change both together. Every case gets the file, since each runs in its own directory.
    spill(dir.file("cut.fxp"),
          core::writePreset(core::PresetFormat::fxp, core::presetOf(core::kFactoryPresets[2]))
              .substr(0, 40));
    expectAnswer(kProgram, GetParam(), dir.path());
}

// In these cases exit code 1 goes with a preset or file that cannot be used, 2 with a preset
// command that is incomplete. The figures for Old Sampler follow from its settings: an Output of
// 0.8 is 20 * log10(0.8) = -1.94 dB, and 8 samples held at 44100 Hz give 5512.5 Hz, shown without
// the half. The lambda at the end makes each case's name part of the test's name, so names must be
// unique and hold only letters, digits and underscores.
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
        ProgramCase{
            "ShowFactory",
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
        ProgramCase{"ShowMissingFile",
                    {"preset", "show", "gone.vstpreset"},
                    1,
                    {},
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
        ProgramCase{"NoPresetCommand",
                    {"preset"},
                    2,
                    {},
                    "kresl5: the preset commands are list, show PRESET and convert IN OUT"},
        ProgramCase{"ConvertNeedsTwoFiles",
                    {"preset", "convert", "default"},
                    2,
                    {},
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
    // The ampersand and quotes need escaping in the text types, and the values need enough digits
    // to come back as the same float: with six decimals 0.987654321f would return as 0.987654, a
    // different float.
    const core::Preset odd{"Odd & \"quoted\"", {0.123456f, 0.987654321f, 1e-6f, 0.5f, 0.0f, 0.75f}};
    for (const core::PresetFormatInfo& a : core::kPresetFormats) {
        const std::string first = dir.file(std::string("first") + a.extension);
        // Written by the library, not by the program, so the last comparison also requires the
        // program to write exactly what writePreset writes.
        spill(first, core::writePreset(a.format, odd));
        // Takes in the type itself as well; the different stems keep input and output apart when
        // both extensions are the same.
        for (const core::PresetFormatInfo& b : core::kPresetFormats) {
            const std::string second = dir.file(std::string("second") + b.extension);
            const std::string back = dir.file(std::string("back") + a.extension);
            ASSERT_EQ(preset(dir, {"convert", first, second}).exitCode, 0)
                << a.extension << b.extension;
            const RunResult r = preset(dir, {"convert", second, back});
            // Must stop the test on failure: the back file of the previous pair has the same name
            // and the right bytes, so a conversion that wrote nothing would otherwise pass the
            // comparison.
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(slurp(back), slurp(first)) << a.extension << " to " << b.extension;
        }
    }
    spill(dir.file("a.fxp"), core::writePreset(core::PresetFormat::fxp, odd));
    const char* chain[] = {"a.fxp", "b.vstpreset", "c.aupreset", "d.ttl", "e.fxp"};
    // Five names make four conversions, each reading what the one before it wrote.
    for (size_t i = 0; i + 1 < std::size(chain); ++i)
        ASSERT_EQ(preset(dir, {"convert", chain[i], chain[i + 1]}).exitCode, 0) << chain[i];
    EXPECT_EQ(slurp(dir.file("e.fxp")), slurp(dir.file("a.fxp")));
}

// A refused input writes nothing: no new file, and an existing one is left
// as it was.
TEST(PresetConvert, RefusedInputWritesNothing) {
    TempDir dir;
    std::string foreign =
        core::writePreset(core::PresetFormat::vstpreset, core::presetOf(core::kFactoryPresets[1]));
    // A VST 3 preset starts with a 4-byte mark and a 4-byte version, so byte 8 is the first hex
    // digit of the class ID. Changing it alone keeps the length and every offset valid, and the
    // refusal can only be about the class, printed below with its leading 0.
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
    // Just the two files spilled above; a temporary file left behind under some other name would
    // be counted here.
    EXPECT_EQ(dir.entries().size(), 2u);
}

// --preset sets the controls; options beside it set theirs after it.
TEST(RenderPreset, PresetThenExplicitOptionsGiveTheSameFileAsTheOptionsAlone) {
    TempDir dir;
    spill(dir.file("mine.txt"),
          "name=\"Mine\" kresl=0.4 trim=0.6 square=0.9 bright=0.6 bassis=0.45 output=7\n");
    // Controls missing from the explicit lists stand at their defaults (bright 1, bassis 0, output
    // 1). So warm-dust needs no --bassis, and the second case needs neither --bright nor --bassis.
    // In the third, --bassis 0 replaces the file's 0.45.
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
        // Comparing whole files relies on a render being repeatable: the same settings on the demo
        // must give the same bytes in two separate runs.
        EXPECT_EQ(slurp(dir.file("a.wav")), slurp(dir.file("b.wav"))) << c.withPreset[1];
        // Guards the comparison above, which two missing or empty files would also meet.
        EXPECT_NE(slurp(dir.file("a.wav")).size(), 0u);
    }
}

// A Kresl5 preset file holding `name` byte for byte, whatever it is.
std::string ownFileWithName(const std::string& name) {
    // Lowest byte first, whatever the machine's own order: le(24) gives the bytes 18 00 00 00 in
    // hex.
    auto le = [](uint32_t v) {
        return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    };
    // The 24 matches the six 4-byte values that follow.
    std::string out = "Kresl5Pr" + le(1) + le(24);
    const float values[6] = {0.5f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f};
    for (float v : values) {
        uint32_t bits;
        // Copies the float's bits rather than converting its value: 0.5f becomes 0x3F000000,
        // stored as 00 00 00 3F.
        std::memcpy(&bits, &v, sizeof bits);
        out += le(bits);
    }
    // The length counts bytes, not characters, so a broken name needs no special handling.
    return out + le(static_cast<uint32_t>(name.size())) + name;
}

// The XML of a VST 3 preset's Info chunk (the last entry of its list).
std::string vst3Info(const std::string& file) {
    // Goes from the highest byte down, shifting each into place. Without the cast to unsigned
    // char, a byte of 0x80 or more could be sign-extended and overwrite the bits already gathered.
    auto le64 = [&](size_t at) {
        uint64_t v = 0;
        for (int i = 7; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(file[at + i]);
        return static_cast<size_t>(v);
    };
    // The list's offset follows the mark, version and 32-character class ID: 4 + 4 + 32 = 40.
    const size_t list = le64(40);
    // Skips the list's 8-byte head (ID and count) and one 20-byte entry (ID, offset, size), so
    // this is the second entry. A writer that added a chunk before Info would need this changed.
    const size_t entry = list + 8 + 20;
    return file.substr(le64(entry + 4), le64(entry + 12));
}

#ifdef KRESL5_HAVE_LILV
// The label of the one preset in an LV2 preset file, as lilv reads it; empty
// when lilv does not.
std::string lilvLabel(const TempDir& dir, const std::string& ttl, const std::string& uri) {
    // The closing slash matters: lilv takes a bundle's URI to be that of a directory.
    const std::string bundle = dir.file("check.lv2/");
    // Cleared on each call, as the cases of one test share the directory.
    std::system(("rm -rf '" + bundle + "' && mkdir '" + bundle + "'").c_str());
    spill(bundle + "p.ttl", ttl);
    spill(bundle + "manifest.ttl", "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                   "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n<" +
                                       uri + "> a pset:Preset ; rdfs:seeAlso <p.ttl> .\n");
    LilvWorld* world = lilv_world_new();
    LilvNode* at = lilv_new_file_uri(world, nullptr, bundle.c_str());
    lilv_world_load_bundle(world, at);
    LilvNode* preset = lilv_new_uri(world, uri.c_str());
    // Loading the bundle reads only its manifest; this follows the seeAlso to p.ttl, where the
    // label is.
    lilv_world_load_resource(world, preset);
    LilvNode* labelKey = lilv_new_uri(world, "http://www.w3.org/2000/01/rdf-schema#label");
    LilvNode* label = lilv_world_get(world, preset, labelKey, nullptr);
    // Copied into a string of its own, because lilv's text goes when the node is freed. Nodes are
    // freed before the world they belong to.
    std::string text = label && lilv_node_is_string(label) ? lilv_node_as_string(label) : "";
    lilv_node_free(label);
    lilv_node_free(labelKey);
    lilv_node_free(preset);
    lilv_node_free(at);
    lilv_world_free(world);
    return text;
}
#endif

// A name that is not valid UTF-8, or that holds characters XML refuses, is
// converted with U+FFFD in place of what is broken, and one line says so:
// each file written reads in the stack that reads it (an XML parser, Python's
// property-list reader, lilv) with that name.
TEST(PresetConvert, WrittenNamesReadInEveryOtherReader) {
    TempDir dir;
    const std::string fffd = "\xEF\xBF\xBD";
    // One U+FFFD stands for each broken byte, not for each broken sequence: the cut E2 98 gives
    // two, and U+FFFE, three well-formed bytes that XML does not allow, gives three.
    const struct {
        const char* what;
        std::string name;
        std::string written;
    } cases[] = {
        {"valid", "Caf\xC3\xA9 \xE2\x98\x95 \xF0\x9F\x8E\xB5",
         "Caf\xC3\xA9 \xE2\x98\x95 \xF0\x9F\x8E\xB5"},
        {"Latin-1", "Caf\xE9", "Caf" + fffd},
        {"U+FFFE", "a\xEF\xBF\xBE", "a" + fffd + fffd + fffd},
        {"U+FFFF", "\xEF\xBF\xBFz", fffd + fffd + fffd + "z"},
        {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
        {"overlong", "\xC0\xAF!", fffd + fffd + "!"},
        {"cut sequence", "ab\xE2\x98", "ab" + fffd + fffd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        spill(dir.file("in.kresl5preset"), ownFileWithName(c.name));
        for (const char* type : {".aupreset", ".vstpreset", ".ttl"}) {
            const std::string out = dir.file(std::string("out") + type);
            const RunResult r = preset(dir, {"convert", "in.kresl5preset", out});
            ASSERT_EQ(r.exitCode, 0) << r.err;
            // A sound name must pass without a word; a warning there would fail the test.
            if (c.name == c.written) {
                EXPECT_EQ(r.err, "");
            } else {
                EXPECT_EQ(r.err, "kresl5: in.kresl5preset: the preset name is not valid UTF-8 "
                                 "text; its broken bytes are written as U+FFFD\n");
            }
            const std::string bytes = slurp(out);
            if (std::string(type) == ".aupreset") {
                EXPECT_EQ(run("/usr/bin/xmllint", {"--noout", "--nonet", out}, dir.path()).exitCode,
                          0);
                // Writes encoded bytes to the raw output, so neither the locale nor an added
                // newline can alter what is compared.
                const RunResult py = run("/usr/bin/python3",
                                         {"-c",
                                          "import plistlib, sys\n"
                                          "name = plistlib.load(open(sys.argv[1], 'rb'))['name']\n"
                                          "sys.stdout.buffer.write(name.encode('utf-8'))",
                                          out},
                                         dir.path());
                EXPECT_EQ(py.exitCode, 0) << py.err;
                EXPECT_EQ(py.out, c.written);
            } else if (std::string(type) == ".vstpreset") {
                // The chunk is cut out into a file because xmllint cannot read the binary preset
                // around it. This checks only that it is well formed; the name is checked by
                // readPresetFile below.
                spill(dir.file("info.xml"), vst3Info(bytes));
                EXPECT_EQ(run("/usr/bin/xmllint", {"--noout", "info.xml"}, dir.path()).exitCode, 0)
                    << vst3Info(bytes);
            } else {
#ifdef KRESL5_HAVE_LILV
                // The URI is made from the repaired name, as the file's own must be for lilv to
                // find the label. In a build without lilv, .ttl is checked only by readPresetFile.
                EXPECT_EQ(lilvLabel(dir, bytes, core::lv2PresetUri(c.written)), c.written);
#endif
            }
            core::Preset back;
            std::string problem;
            ASSERT_TRUE(core::readPresetFile(out, back, problem)) << problem;
            EXPECT_EQ(back.name, c.written);
        }
    }
}

// Only regular files are read as presets: a FIFO or a device is refused at
// once instead of blocking or being read without end.
TEST(PresetShow, OnlyRegularFilesAreRead) {
    TempDir dir;
    // Nothing ever opens the FIFO for writing, so a program that simply opened it to read would
    // hang here. The preset extensions on all three names keep the refusal from being about the
    // type.
    ASSERT_EQ(mkfifo(dir.file("fifo.kresl5preset").c_str(), 0600), 0);
    // The link has to be followed to see that its target is a device.
    ASSERT_EQ(symlink("/dev/zero", dir.file("zero.txt").c_str()), 0);
    ASSERT_EQ(mkdir(dir.file("folder.fxp").c_str(), 0700), 0);
    const struct {
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {{"preset", "show", "fifo.kresl5preset"},
         "kresl5: fifo.kresl5preset: not a regular file\n"},
        {{"preset", "convert", "zero.txt", "out.fxp"}, "kresl5: zero.txt: not a regular file\n"},
        {{"render", "--demo", "o.wav", "--preset", "fifo.kresl5preset"},
         "kresl5: fifo.kresl5preset: not a regular file\n"},
        {{"preset", "show", "folder.fxp"}, "kresl5: folder.fxp: it is a folder\n"},
    };
    for (const auto& c : cases) {
        const RunResult r = run(kProgram, c.args, dir.path());
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_FALSE(exists(dir.file("out.fxp")));
    EXPECT_FALSE(exists(dir.file("o.wav")));
}

} // namespace
} // namespace kresl5::test
