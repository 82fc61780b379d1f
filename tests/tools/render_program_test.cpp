// SPDX-License-Identifier: MIT
// The `kresl5` program, run as a user runs it: files in, files out, messages
// and exit codes.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "kresl5/core/instance.h"
#include "kresl5/render.h"
#include "sound_test_files.h"

namespace kresl5::test {
namespace {

// The KRESL5_PROGRAM macro comes from outside the source and must expand to a string naming the
// program's executable. render() starts it directly, and shell() hands it to bash as the script's
// "$0".
const std::string kProgram = KRESL5_PROGRAM;

// The argument list is taken by value, so putting "render" in front changes a copy. Callers can
// therefore keep their own list and reuse it with positions unshifted, as RenderThroughPlugin does
// when it replaces args[1], the output name. The program runs in the scratch directory, which is
// why the tests pass bare file names.
RunResult render(const TempDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), "render");
    return run(kProgram, args, dir.path());
}

// A test signal that visits every stage: a sine with a transient, a stretch
// of exact zeros (where the tiny-input substitution draws on the generators), a
// constant stretch and noise, a little different on the right.
std::vector<float> testSignal(size_t frames, int channels) {
    // Samples are interleaved: frame i of channel c sits at i * channels + c.
    std::vector<float> s(frames * static_cast<size_t>(channels));
    // The fixed start makes the signal depend on nothing but the two arguments, so a test can call
    // this again and get the same samples. It must not be zero, because an xorshift step maps zero
    // to zero and the noise would never begin.
    uint32_t noise = 12345u;
    for (size_t i = 0; i < frames; ++i) {
        noise = xorshift(noise);
        // Scales the 32-bit state to a value from -0.5 up to, but not including, 0.5: dividing by
        // 2^32 gives a number below 1, and the subtraction centres it.
        const double white = static_cast<double>(noise) / 4294967296.0 - 0.5;
        double x = 0.0;
        // Splits the signal into fifths, numbered 0 to 4. With 5000 frames, frame 999 gives 4995 /
        // 5000 = 0 and frame 1000 gives 1. With zero frames the loop body does not run, so there
        // is no division by zero.
        const size_t part = i * 5 / frames;
        // The spike at frame 300 appears only when the signal is longer than 1500 frames: at 2000
        // frames, 300 * 5 / 2000 is 0, but at 1000 frames it is 1 and frame 300 already lies in
        // the silent fifth. That second fifth matches none of these conditions and keeps x at
        // zero.
        if (part == 0) x = 0.6 * std::sin(0.031 * static_cast<double>(i)) + (i == 300 ? 0.3 : 0.0);
        if (part == 2) x = 0.25;
        if (part >= 3) x = 0.8 * white;
        // Channel 0 gets x itself, so its silent fifth is exactly zero. Each further channel adds
        // a tenth of the noise, at most 0.05, and so differs from the left even there. The peaks
        // stay well under full scale, which lets other tests count clipped samples by the ones
        // they plant.
        for (int c = 0; c < channels; ++c) {
            s[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
                static_cast<float>(c == 0 ? x : x * 0.7 - 0.1 * white);
        }
    }
    return s;
}

// The values must be in parameter index order and there must be at least kParameterCount of them,
// since the indexing is unchecked. A new parameter therefore needs an entry in both kAllOnValues
// and kDefaultValues.
ParameterSet::Snapshot settings(const std::vector<float>& values) {
    ParameterSet::Snapshot p{};
    for (int i = 0; i < kParameterCount; ++i) p.value[i] = values[static_cast<size_t>(i)];
    return p;
}

// The plug-in core run directly on interleaved stereo, in one block, with the
// generators as the program starts them: as the first instance of a freshly
// started process.
// With `seeds`, the generators start from those states instead.
template <typename Sample>
std::vector<Sample> engineRun(const std::vector<Sample>& stereo, const ParameterSet::Snapshot& p,
                              double rate, const uint32_t* seeds = nullptr) {
    const size_t frames = stereo.size() / 2;
    std::vector<Sample> l(frames), r(frames);
    for (size_t i = 0; i < frames; ++i) {
        l[i] = stereo[2 * i];
        r[i] = stereo[2 * i + 1];
    }
    // A process that never seeds rand() behaves as if it had called srand(1). Earlier tests in
    // this process may have drawn from rand(), so the state is put back before the instance is
    // built; doing it afterwards would be too late for numbers drawn during construction.
    std::srand(1);
    core::StereoInstance instance;
    // Runs after construction so that the given states replace the starting ones, left first and
    // then right, the same order as the program's --seeds.
    if (seeds) instance.reseed(seeds[0], seeds[1]);
    for (int i = 0; i < kParameterCount; ++i) instance.parameters().set(i, p.value[i]);
    instance.setSampleRate(rate);
    // Input and output point at the same two buffers, so the engine works in place and the result
    // is later read back from l and r. The caller's vector is left alone because the samples were
    // copied out of it.
    const Sample* const in[2] = {l.data(), r.data()};
    Sample* const out[2] = {l.data(), r.data()};
    instance.process(in, out, static_cast<int32_t>(frames));
    std::vector<Sample> result(stereo.size());
    for (size_t i = 0; i < frames; ++i) {
        result[2 * i] = l[i];
        result[2 * i + 1] = r[i];
    }
    return result;
}

// Index of the first sample whose bits differ, or -1 when all match.
template <typename A, typename B>
long firstDifference(const std::vector<A>& a, const std::vector<B>& b) {
    // The comparison below reads sizeof(A) bytes from both sides, so a float vector held against a
    // double one would be meaningless. Callers pick readFloats() or Sound's double samples to suit
    // the engine run they compare with.
    static_assert(sizeof(A) == sizeof(B));
    // Vectors of different length count as differing at index 0, so a caller that expects -1 still
    // fails on them even if the shorter one is a prefix of the longer.
    if (a.size() != b.size()) return 0;
    for (size_t i = 0; i < a.size(); ++i) {
        // Comparing bytes is stricter than ==: 0.0 and -0.0 differ here, and a NaN matches another
        // NaN with the same bits, where == would say the opposite in both cases.
        if (std::memcmp(&a[i], &b[i], sizeof(A)) != 0) return static_cast<long>(i);
    }
    return -1;
}

// The same settings as kAllOnValues, written as options. The two must change together, because
// tests run the program with this list and the engine with the other and expect equal bits.
const std::vector<std::string> kAllOnArgs = {"--kresl",  "0.6", "--trim",   "0.9",
                                             "--square", "0.3", "--bright", "0.5",
                                             "--bassis", "0.3", "--output", "0.8"};
// In parameter index order, which is also the order of the options in kAllOnArgs: 0.6 for --kresl
// comes first and 0.8 for --output last.
const std::vector<float> kAllOnValues = {0.6f, 0.9f, 0.3f, 0.5f, 0.3f, 0.8f};
// What the program is expected to use when no parameter option is given. The "Defaults" cases of
// RenderMatchesEngine pass no options and compare with these values, so a changed default in the
// program shows up there.
const std::vector<float> kDefaultValues = {1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f};

TEST(RenderProgram, DemoSignalRendersFourSecondsAt44100) {
    TempDir dir;
    const RunResult r = render(dir, {"--demo", "demo.wav", "--kresl", "0.6", "--square", "0.3"});
    // This stops the test on failure, since the checks after it need the file. The program's own
    // message is printed with the failure.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Sound out = readSound(dir.file("demo.wav"));
    EXPECT_EQ(out.info.samplerate, 44100);
    EXPECT_EQ(out.info.channels, 2);
    // Four seconds at 44100 frames per second: 4 * 44100 = 176400.
    EXPECT_EQ(out.info.frames, 176400);
    // No --format is given and a demo has no input file to follow, so this pins the sample format
    // the program falls back to.
    EXPECT_EQ(out.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    // One summary line: frames, rate, peak and RMS of input and output.
    const auto summary = lines(r.out);
    ASSERT_EQ(summary.size(), 1u) << r.out;
    // All four levels must start with "0." and have a negative dBFS figure, so a signal that
    // reached full scale would fail as well as a reworded line. regex_match needs the whole line
    // to fit, so trailing notes about clipping or non-finite samples are ruled out too.
    const std::regex expected(
        "kresl5: 176400 frames at 44100 Hz; input peak 0\\.[0-9]+ \\(-[0-9.]+ dBFS\\), RMS "
        "0\\.[0-9]+ \\(-[0-9.]+ dBFS\\); output peak 0\\.[0-9]+ \\(-[0-9.]+ dBFS\\), RMS "
        "0\\.[0-9]+ \\(-[0-9.]+ dBFS\\)");
    EXPECT_TRUE(std::regex_match(summary[0], expected)) << summary[0];
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"demo.wav"});
}

TEST(RenderProgram, SameCommandGivesTheSameFile) {
    TempDir dir;
    // Float output keeps small differences that rounding to an integer format could hide.
    ASSERT_EQ(render(dir, {"--demo", "a.wav", "--bright", "0.2", "--format", "float"}).exitCode, 0);
    ASSERT_EQ(render(dir, {"--demo", "b.wav", "--bright", "0.2", "--format", "float"}).exitCode, 0);
    EXPECT_EQ(firstDifference(readFloats(dir.file("a.wav")), readFloats(dir.file("b.wav"))), -1);
}

// One run of the program paired with the equal run of the engine. useDouble selects both the
// processing width and the output format, allOn selects kAllOnArgs together with kAllOnValues, and
// a null seeds pointer means the states of a fresh process.
struct MatchCase {
    const char* name;
    bool useDouble;
    bool allOn;
    const char* seeds = nullptr; // --seeds, and the states they give
    // Must repeat by hand the numbers written in seeds, since the test does not parse that text.
    // They are ignored when seeds is null.
    uint32_t seedStates[2] = {0, 0};
};

// GoogleTest finds this overload through the namespace of the type and uses it when it prints a
// parameter. Without it a failure would show the raw bytes of the struct, pointers included. The
// other case types below have one for the same reason.
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class RenderMatchesEngine : public testing::TestWithParam<MatchCase> {};

// A float WAV goes through the program and through the engine directly; the
// program's blocks of 512 frames and its file handling change no bit.
TEST_P(RenderMatchesEngine, BitForBit) {
    const MatchCase& c = GetParam();
    TempDir dir;
    const int rate = 48000;
    // 5000 frames are not a whole number of 512-frame blocks: nine full blocks cover 4608 and
    // leave 392, so a short last block is tested as well.
    const std::vector<float> input = testSignal(5000, 2);
    writeSound(dir.file("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, rate, 2, input);

    // The output format has the width of the processing, so the file stores the result without
    // rounding and can be compared bit for bit.
    std::vector<std::string> args = {"in.wav", "out.wav", "--format",
                                     c.useDouble ? "double" : "float"};
    if (c.useDouble) args.push_back("--double");
    if (c.allOn) args.insert(args.end(), kAllOnArgs.begin(), kAllOnArgs.end());
    if (c.seeds) args.insert(args.end(), {"--seeds", c.seeds});
    const RunResult r = render(dir, args);
    ASSERT_EQ(r.exitCode, 0) << r.err;

    const ParameterSet::Snapshot p = settings(c.allOn ? kAllOnValues : kDefaultValues);
    const uint32_t* seeds = c.seeds ? c.seedStates : nullptr;
    const Sound out = readSound(dir.file("out.wav"));
    EXPECT_EQ(out.info.samplerate, rate);
    ASSERT_EQ(out.info.frames, 5000);
    // Seeds that change nothing would not show here: the chosen ones give
    // other bits than the seeds of a freshly started host.
    if (c.useDouble) {
        // Widening a float to a double is exact, so the engine gets the very values the input file
        // holds.
        const std::vector<double> wide(input.begin(), input.end());
        EXPECT_EQ(out.info.format, SF_FORMAT_WAV | SF_FORMAT_DOUBLE);
        EXPECT_EQ(firstDifference(out.samples, engineRun(wide, p, rate, seeds)), -1);
        if (seeds) {
            EXPECT_NE(firstDifference(out.samples, engineRun(wide, p, rate)), -1);
        }
    } else {
        // Sound keeps its samples as doubles, so the float case reads the file again as floats to
        // match the width of the engine's result.
        const std::vector<float> written = readFloats(dir.file("out.wav"));
        EXPECT_EQ(out.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        EXPECT_EQ(firstDifference(written, engineRun(input, p, rate, seeds)), -1);
        if (seeds) {
            EXPECT_NE(firstDifference(written, engineRun(input, p, rate)), -1);
        }
    }
}

// The seed cases cover how the text is read as well as its effect: 4000000000 is above the signed
// 32-bit maximum of 2147483647 but fits an unsigned one, and the hexadecimal pair uses both the 0x
// and 0X prefixes, 0X10 being 16.
INSTANTIATE_TEST_SUITE_P(
    Paths, RenderMatchesEngine,
    testing::Values(MatchCase{"FloatDefaults", false, false}, MatchCase{"FloatAllOn", false, true},
                    MatchCase{"DoubleDefaults", true, false}, MatchCase{"DoubleAllOn", true, true},
                    MatchCase{"FloatSeeds", false, true, "7,4000000000", {7u, 4000000000u}},
                    MatchCase{
                        "DoubleSeedsInHex", true, true, "0x2545F491,0X10", {0x2545F491u, 16u}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RenderProgram, MonoFileIsRenderedAsAnIdenticalPairAndWrittenMono) {
    // Float, and 16-bit, which the renderer converts itself.
    for (int subtype : {SF_FORMAT_FLOAT, SF_FORMAT_PCM_16}) {
        SCOPED_TRACE(subtype == SF_FORMAT_FLOAT ? "float" : "pcm16");
        TempDir dir;
        writeSound(dir.file("mono.wav"), SF_FORMAT_WAV | subtype, 44100, 1, testSignal(3001, 1));
        // The samples are read back from the file and not taken from testSignal, because the
        // 16-bit file holds rounded values and those are what the program gets to see.
        const std::vector<float> mono = readFloats(dir.file("mono.wav"));
        std::vector<std::string> args = {"mono.wav", "out.wav"};
        args.insert(args.end(), kAllOnArgs.begin(), kAllOnArgs.end());
        const RunResult r = render(dir, args);
        ASSERT_EQ(r.exitCode, 0) << r.err;

        std::vector<float> pair(mono.size() * 2);
        // Builds the stereo signal the mono file stands for, with each sample on both sides: {a,
        // b} becomes {a, a, b, b}. Of the engine's output, the left channel alone is the expected
        // mono file.
        for (size_t i = 0; i < mono.size(); ++i) pair[2 * i] = pair[2 * i + 1] = mono[i];
        const std::vector<float> both = engineRun(pair, settings(kAllOnValues), 44100);
        std::vector<float> left(mono.size());
        for (size_t i = 0; i < mono.size(); ++i) left[i] = both[2 * i];
        // A 16-bit input makes the output 16-bit too, so the expected floats have to go through
        // the same conversion before they can match. The way back divides by 32768, the scale used
        // when such a file is read as floats: 16384 becomes 0.5 and -32768 becomes -1.
        if (subtype == SF_FORMAT_PCM_16) {
            std::vector<int16_t> held(left.size());
            render::floatsToPcm16(left.data(), nullptr, held.data(), left.size());
            for (size_t i = 0; i < left.size(); ++i)
                left[i] = static_cast<float>(held[i]) / 32768.0f;
        }

        const Sound out = readSound(dir.file("out.wav"));
        EXPECT_EQ(out.info.channels, 1);
        EXPECT_EQ(out.info.format, SF_FORMAT_WAV | subtype);
        EXPECT_EQ(firstDifference(readFloats(dir.file("out.wav")), left), -1);
    }
}

// One input format, output name and optional --format, with the format and message that should
// follow. The input format is used to create the file, so it has to be one the library can write.
struct FormatCase {
    const char* name;
    int inputFormat;
    const char* output;
    const char* formatOption; // nullptr: follow the input
    // Compared with the whole format word of the file read back, so a right container with wrong
    // samples fails, and so does the reverse.
    int expectedFormat;
    const char* note = nullptr; // the one line on stderr, when the format is not the input's
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class RenderFormats : public testing::TestWithParam<FormatCase> {};

// The output's file type follows its extension and its sample format follows
// the input unless --format says otherwise, or the type cannot hold it; the
// sample rate is the input's.
TEST_P(RenderFormats, TypeAndSampleFormat) {
    const FormatCase& c = GetParam();
    TempDir dir;
    const std::vector<float> input = testSignal(2000, 2);
    // 96000 differs from the 44100 of the demo signal, so an output that took a fixed rate instead
    // of the input's would show.
    writeSound(dir.file("in.wav"), c.inputFormat, 96000, 2, input);
    std::vector<std::string> args = {"in.wav", c.output, "--bassis", "0.5"};
    if (c.formatOption) args.insert(args.end(), {"--format", c.formatOption});
    const RunResult r = render(dir, args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Sound out = readSound(dir.file(c.output));
    EXPECT_EQ(out.info.format, c.expectedFormat);
    EXPECT_EQ(out.info.samplerate, 96000);
    EXPECT_EQ(out.info.channels, 2);
    EXPECT_EQ(out.info.frames, 2000);
    // The notes are compared in full, not searched for: the table holds the text without the
    // program's prefix and newline, and both are added here. A case without a note demands an
    // empty stderr.
    if (c.note) {
        EXPECT_EQ(r.err, std::string("kresl5: ") + c.note + "\n");
    } else {
        EXPECT_TRUE(r.err.empty()) << r.err;
    }
}

// "OUT.AIF" covers both the short extension and upper case. The fallback depends on the output
// type: 8-bit unsigned input becomes pcm24 in FLAC but pcm16 in AIFF, each with a note.
// FormatStillDecides pairs the same 8-bit input with an explicit --format and expects no note,
// since the user made the choice.
INSTANTIATE_TEST_SUITE_P(
    Files, RenderFormats,
    testing::Values(
        FormatCase{"WavFollowsPcm16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "out.wav", nullptr,
                   SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        FormatCase{"WavToPcm24", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "out.wav", "pcm24",
                   SF_FORMAT_WAV | SF_FORMAT_PCM_24},
        FormatCase{"WavToPcm32", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "out.wav", "pcm32",
                   SF_FORMAT_WAV | SF_FORMAT_PCM_32},
        FormatCase{"AiffFollowsPcm24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, "out.aiff", nullptr,
                   SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        FormatCase{"AifToFloat", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "OUT.AIF", "float",
                   SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
        FormatCase{"FlacFollowsPcm16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "out.flac", nullptr,
                   SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        FormatCase{"FlacFromFloatToPcm24", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "out.flac", "pcm24",
                   SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        FormatCase{"FlacFromFloatIsPcm24", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "out.flac", nullptr,
                   SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
                   "out.flac: a FLAC file cannot hold float samples; writing pcm24 (choose "
                   "another with --format)"},
        FormatCase{"FlacFromPcm32IsPcm24", SF_FORMAT_WAV | SF_FORMAT_PCM_32, "out.flac", nullptr,
                   SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
                   "out.flac: a FLAC file cannot hold pcm32 samples; writing pcm24 (choose "
                   "another with --format)"},
        FormatCase{"FlacFromEightBitIsPcm24", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, "out.flac", nullptr,
                   SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
                   "out.flac: a FLAC file cannot hold 8-bit unsigned samples; writing pcm24 "
                   "(choose another with --format)"},
        FormatCase{"AiffFromEightBitIsPcm16", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, "out.aiff", nullptr,
                   SF_FORMAT_AIFF | SF_FORMAT_PCM_16,
                   "out.aiff: an AIFF file cannot hold 8-bit unsigned samples; writing pcm16 "
                   "(choose another with --format)"},
        FormatCase{"WavFollowsEightBit", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, "out.wav", nullptr,
                   SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
        FormatCase{"FormatStillDecides", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, "out.aiff", "pcm24",
                   SF_FORMAT_AIFF | SF_FORMAT_PCM_24}),
    [](const auto& info) { return std::string(info.param.name); });

// AIFF and FLAC input are read as well: a round trip through both gives the
// same samples as rendering the WAV directly (defaults, 16-bit: every stage off
// and every sample an exact float).
TEST(RenderProgram, ReadsAiffAndFlac) {
    TempDir dir;
    writeSound(dir.file("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, testSignal(2000, 2));
    // Each render reads the file the one before it wrote, so both types are tested as output and
    // as input. A loss in a middle file carries on into c.wav, which is why comparing the two ends
    // is enough.
    ASSERT_EQ(render(dir, {"in.wav", "a.aiff"}).exitCode, 0);
    ASSERT_EQ(render(dir, {"a.aiff", "b.flac"}).exitCode, 0);
    ASSERT_EQ(render(dir, {"b.flac", "c.wav"}).exitCode, 0);
    EXPECT_EQ(readSound(dir.file("c.wav")).samples, readSound(dir.file("in.wav")).samples);
}

// Arguments that must fail, with a telling part of the message. The file names refer to what the
// test body creates for each case, so renaming a file there means changing the table below.
struct ErrorCase {
    const char* name;
    std::vector<std::string> args;
    const char* message; // a part of the one-line message
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class RenderErrors : public testing::TestWithParam<ErrorCase> {};

// Each failure: one line on stderr naming the problem, a non-zero exit, and no
// output file, partial or hidden, left behind.
TEST_P(RenderErrors, OneLineNonZeroExitNoOutput) {
    const ErrorCase& c = GetParam();
    TempDir dir;
    writeSound(dir.file("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, testSignal(1000, 2));
    writeSound(dir.file("three.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 3,
               testSignal(1000, 3));
    {
        // A WAV header with nothing after it that the library takes.
        std::FILE* f = std::fopen(dir.file("hollow.wav").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // The embedded zero bytes are part of the contents, so the length has to come from sizeof,
        // less one for the terminator that the literal adds. strlen would stop at the first zero,
        // after five bytes.
        const char bytes[] = "RIFF\x24\x00\x00\x00WAVEjunk\x04\x00\x00\x00junkjunk";
        std::fwrite(bytes, 1, sizeof bytes - 1, f);
        std::fclose(f);
    }
    {
        std::FILE* f = std::fopen(dir.file("text.wav").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("this is not a sound file\n", f);
        std::fclose(f);
    }
    // A folder whose name ends in .wav has an accepted output extension, so the message is about
    // the folder and not about an unknown type. It also serves as a step in the path
    // "./sub.wav/../in.wav".
    ASSERT_EQ(mkdir(dir.file("sub.wav").c_str(), 0755), 0);
    // The two links give in.wav a second and a third name. Following the symbolic link leads back
    // to in.wav, but a hard link is a name of equal standing, so comparing paths is not enough to
    // recognise it; the identity of the file itself has to be compared.
    ASSERT_EQ(symlink("in.wav", dir.file("link.wav").c_str()), 0);
    ASSERT_EQ(link(dir.file("in.wav").c_str(), dir.file("hard.wav").c_str()), 0);
    // Files whose sample data ends at a third of what their headers declare.
    for (const auto& [name, format] : {std::pair{"cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                                       std::pair{"cut.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
                                       std::pair{"cut.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16}}) {
        writeSound(dir.file(name), format, 44100, 2, testSignal(3000, 2));
        // A 16-bit stereo frame takes 4 bytes, so 12000 bytes are samples and the rest of the file
        // is counted as header. Keeping the header plus 4000 bytes leaves 1000 frames, the number
        // the TruncatedWav and TruncatedAiff messages must name.
        const off_t header = static_cast<off_t>(fileSize(dir.file(name)) - 3000 * 4);
        // FLAC is compressed and has no fixed number of bytes per frame, so the file is cut to a
        // third of its size. How many frames survive is not known here, and the TruncatedFlac case
        // therefore looks for nothing but the file name.
        ASSERT_EQ(truncate(dir.file(name).c_str(), std::string(name) == "cut.flac"
                                                       ? fileSize(dir.file(name)) / 3
                                                       : header + 1000 * 4),
                  0);
    }
    // Taken once all the test files exist and before the program runs, so that a file left behind
    // or removed shows as a difference. A list of names says nothing about contents, and several
    // cases name in.wav as the output, so its samples are kept for comparison too.
    const std::vector<std::string> before = dir.entries();
    const std::vector<double> input = readSound(dir.file("in.wav")).samples;
    const RunResult r = render(dir, c.args);
    EXPECT_NE(r.exitCode, 0);
    const auto errLines = lines(r.err);
    // This has to stop the test, because the next check reads errLines[0].
    ASSERT_EQ(errLines.size(), 1u) << r.err;
    EXPECT_NE(errLines[0].find(c.message), std::string::npos) << errLines[0];
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_EQ(dir.entries(), before);
    EXPECT_EQ(readSound(dir.file("in.wav")).samples, input);
}

// SeedTooLarge uses 2^32, one past the largest 32-bit value. BelowZero joins its value with "=",
// while NegativeSeed passes "-1,2" as a separate argument, which must be taken as the value and
// not as an option. OneFileIsNotTakenForTheOutput covers a lone file name: it is refused with a
// pointer to --demo, and in.wav is not overwritten.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderErrors,
    testing::Values(
        ErrorCase{"MissingInput", {"none.wav", "out.wav"}, "none.wav: No such file"},
        ErrorCase{"NotASoundFile", {"text.wav", "out.wav"}, "text.wav: not a sound file"},
        ErrorCase{"InputIsADirectory", {".", "out.wav"}, "cannot read .: it is a folder"},
        ErrorCase{"ThreeChannels", {"three.wav", "out.wav"}, "three.wav has 3 channels"},
        ErrorCase{"HollowContainer", {"hollow.wav", "out.wav"}, "hollow.wav: not a sound file"},
        ErrorCase{"NotANumber", {"in.wav", "out.wav", "--kresl", "half"}, "--kresl: 'half'"},
        ErrorCase{"NotANumberNan", {"in.wav", "out.wav", "--trim", "nan"}, "not a number"},
        ErrorCase{"AboveOne", {"in.wav", "out.wav", "--bright", "1.5"}, "outside 0 to 1"},
        ErrorCase{"BelowZero", {"in.wav", "out.wav", "--output=-0.1"}, "outside 0 to 1"},
        ErrorCase{"UnknownFormat", {"in.wav", "out.wav", "--format", "mp3"}, "--format"},
        ErrorCase{"SeedOfZero", {"in.wav", "out.wav", "--seeds", "0,5"}, "--seeds: '0,5' is not"},
        ErrorCase{"OneSeed", {"in.wav", "out.wav", "--seeds", "5"}, "LEFT,RIGHT"},
        ErrorCase{"ThreeSeeds", {"in.wav", "out.wav", "--seeds", "1,2,3"}, "LEFT,RIGHT"},
        ErrorCase{"SeedTooLarge", {"in.wav", "out.wav", "--seeds", "1,4294967296"}, "LEFT,RIGHT"},
        ErrorCase{"NegativeSeed", {"in.wav", "out.wav", "--seeds", "-1,2"}, "LEFT,RIGHT"},
        ErrorCase{"NoOutput", {}, "OUTPUT"},
        ErrorCase{"UnknownOutputType", {"in.wav", "out.xyz"}, "unsupported output type '.xyz'"},
        ErrorCase{"UnknownTypeOption", {"in.wav", "out", "--type", "xyz"}, "--type: unknown"},
        ErrorCase{"StandardOutputNeedsAType", {"in.wav", "-"}, "needs --type"},
        ErrorCase{"EmptyStandardInput", {"-", "out.wav"}, "standard input: not a sound file"},
        ErrorCase{"QualityIsForLossyTypes",
                  {"in.wav", "out.flac", "--quality", "0.5"},
                  "out.flac: --quality is for the lossy types"},
        ErrorCase{
            "QualityOutsideZeroToOne", {"in.wav", "out.ogg", "--quality", "2"}, "outside 0 to 1"},
        ErrorCase{"LossyTypeTakesNoFormat",
                  {"in.wav", "out.mp3", "--format", "pcm16"},
                  "an MP3 file holds only"},

        ErrorCase{"OutputDirectoryMissing", {"in.wav", "no/such/dir/out.wav"}, "cannot write"},
        ErrorCase{"OutputIsADirectory", {"in.wav", "sub.wav"}, "it is a folder (--out-dir"},
        ErrorCase{"FlacCannotHoldFloat",
                  {"in.wav", "out.flac", "--format", "float"},
                  "a FLAC file cannot hold float samples; it holds pcm16, pcm24"},
        ErrorCase{"OneFileIsNotTakenForTheOutput",
                  {"in.wav", "--kresl", "0.5"},
                  "kresl5 render --demo OUT.wav"},
        ErrorCase{"DemoTakesOneFile", {"--demo", "in.wav", "out.wav"}, "--demo takes one OUTPUT"},
        ErrorCase{"OutputIsTheInput", {"in.wav", "in.wav"}, "in.wav is the input file"},
        ErrorCase{"OutputIsTheInputSpelledOtherwise",
                  {"in.wav", "./sub.wav/../in.wav"},
                  "is the input file"},
        ErrorCase{"OutputIsALinkToTheInput", {"in.wav", "link.wav"}, "is the input file"},
        ErrorCase{"OutputIsAHardLinkOfTheInput", {"hard.wav", "in.wav"}, "is the input file"},
        ErrorCase{"InputIsALinkToTheOutput", {"link.wav", "in.wav"}, "is the input file"},
        ErrorCase{"TruncatedWav",
                  {"cut.wav", "out.wav"},
                  "cut.wav is cut short or damaged: it declares 3000 frames but holds 1000"},
        ErrorCase{"TruncatedAiff",
                  {"cut.aiff", "out.wav"},
                  "cut.aiff is cut short or damaged: it declares 3000 frames but holds 1000"},
        ErrorCase{"TruncatedFlac", {"cut.flac", "out.wav"}, "cut.flac"}),
    [](const auto& info) { return std::string(info.param.name); });

// An existing output that is a link is written through: the link stays and
// the file it leads to holds the render. An existing output keeps its
// permissions.
TEST(RenderProgram, ExistingOutputKeepsItsLinkAndPermissions) {
    TempDir dir;
    writeSound(dir.file("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, testSignal(1000, 2));
    // The old outputs are mono and ten frames long, so neither can be mistaken for the 1000-frame
    // stereo render if it were left unchanged.
    writeSound(dir.file("old.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, testSignal(10, 1));
    // A new file under the usual umask of 022 gets mode 0644. 0604 here and 0640 below differ from
    // that, so an output that was created afresh without copying its mode would be noticed.
    ASSERT_EQ(chmod(dir.file("old.wav").c_str(), 0604), 0);
    ASSERT_EQ(mkdir(dir.file("elsewhere").c_str(), 0755), 0);
    writeSound(dir.file("elsewhere/target.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
               testSignal(10, 1));
    ASSERT_EQ(chmod(dir.file("elsewhere/target.wav").c_str(), 0640), 0);
    // The target of a relative link is resolved from the folder that holds the link, so this leads
    // to the file inside "elsewhere". A replacement put at the link's own path would leave that
    // file old.
    ASSERT_EQ(symlink("elsewhere/target.wav", dir.file("link.wav").c_str()), 0);

    for (const char* out : {"old.wav", "link.wav"}) {
        const RunResult r = render(dir, {"in.wav", out});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    // With default settings a 16-bit file comes out with the samples it went in with, so the input
    // itself is the expected result.
    const std::vector<double> rendered = readSound(dir.file("in.wav")).samples;
    struct stat st {};
    ASSERT_EQ(stat(dir.file("old.wav").c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and keeps the permissions along with the
    // set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(readSound(dir.file("old.wav")).samples, rendered);

    // lstat describes the link itself, where stat would follow it and report a regular file
    // whether or not the link survived.
    ASSERT_EQ(lstat(dir.file("link.wav").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(dir.file("elsewhere/target.wav").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(readSound(dir.file("elsewhere/target.wav")).samples, rendered);
    EXPECT_EQ(dir.entries().size(), 4u); // in, old, elsewhere, link: no temporaries
}

// The closing summary counts what an integer output clipped and what input
// samples were not finite, and never prints "nan".
TEST(RenderProgram, SummaryCountsClippedAndNonFiniteSamples) {
    TempDir dir;
    std::vector<float> loud = testSignal(2000, 2);
    const float kInf = std::numeric_limits<float>::infinity();
    // These are indices into the interleaved samples. The even ones, 10 and 500, become 1.25 and
    // the odd ones, 11 and 1999, become -1.5, so four samples lie beyond full scale, in both
    // directions, and the pcm16 case expects a count of 4.
    for (size_t i : {10, 11, 500, 1999}) loud[i] = i % 2 ? -1.5f : 1.25f;
    writeSound(dir.file("loud.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, loud);
    std::vector<float> broken = testSignal(2000, 2);
    // One NaN and one infinity of each sign make the three that the summary must count. The signal
    // has 2000 * 2 = 4000 samples, so 3999 is the very last one and must not be missed.
    broken[100] = std::nanf("");
    broken[3001] = kInf;
    broken[3999] = -kInf;
    writeSound(dir.file("broken.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, broken);

    struct Case {
        const char* input;
        const char* format;
        const char* expected; // nullptr: nothing after the levels
    };
    // The same loud file is rendered twice because clipping belongs to the output format: pcm16
    // cannot hold 1.25, while float can and must report nothing. Non-finite samples are counted on
    // the input side, so that note appears for both float and pcm24.
    for (const Case& c : {Case{"loud.wav", "pcm16", "; 4 output samples clipped at full scale"},
                          Case{"loud.wav", "float", nullptr},
                          Case{"broken.wav", "float", "; 3 input samples not finite"},
                          Case{"broken.wav", "pcm24", "; 3 input samples not finite"}}) {
        const RunResult r = render(dir, {c.input, "out.wav", "--format", c.format});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto summary = lines(r.out);
        ASSERT_EQ(summary.size(), 1u) << r.out;
        // Neither "nan" nor "inf" occurs in the fixed wording of the line, not even in "input" or
        // "not finite", so a match here can only come from a printed number.
        EXPECT_EQ(summary[0].find("nan"), std::string::npos) << summary[0];
        EXPECT_EQ(summary[0].find("inf"), std::string::npos) << summary[0];
        const std::string levelsEnd = "dBFS)";
        if (c.expected) {
            // Searching for the end of the levels joined to the note also checks that nothing
            // stands between them. In the other branch the line has to end right after the levels.
            EXPECT_NE(summary[0].find(levelsEnd + c.expected), std::string::npos) << summary[0];
        } else {
            EXPECT_EQ(summary[0].substr(summary[0].size() - levelsEnd.size()), levelsEnd)
                << summary[0];
        }
        if (std::string(c.format) != "float") {
            for (double x : readSound(dir.file("out.wav")).samples) {
                ASSERT_TRUE(std::isfinite(x)) << c.input;
            }
        }
    }
}

class RenderCommandLine : public testing::TestWithParam<ProgramCase> {};

// The complete list of command forms, which has to open the text after the error line. A new
// command form must be added here as well.
const char kUsageTop[] = "Usage: kresl5 render [OPTIONS] [INPUT] OUTPUT\n"
                         "       kresl5 render [OPTIONS] --demo OUTPUT\n"
                         "       kresl5 render [OPTIONS] --out-dir DIR INPUT...\n"
                         "       kresl5 preset list | show PRESET | convert IN OUT\n"
                         "       kresl5 --version\n";

// Each answer to a command-line mistake is one line, and nothing is written;
// a mistake before the command is followed by the usage.
TEST_P(RenderCommandLine, Answers) {
    TempDir dir;
    const RunResult r = expectAnswer(kProgram, GetParam(), dir.path());
    const size_t firstLineEnd = r.err.find('\n');
    const std::string rest =
        firstLineEnd == std::string::npos ? "" : r.err.substr(firstLineEnd + 1);
    // The usage is expected when the first argument is an option and the exit status is 2, as for
    // "--wibble". The empty check comes first because NoCommand has no args[0] to look at; that
    // case goes to the other branch, as do --version and --help, which exit with 0.
    if (!GetParam().args.empty() && GetParam().args[0][0] == '-' && r.exitCode == 2) {
        // rfind with a start position of 0 can match only at the beginning, so this means "starts
        // with".
        EXPECT_EQ(rest.rfind(kUsageTop, 0), 0u) << r.err;
    } else {
        EXPECT_LE(lines(r.err).size(), 1u) << r.err;
    }
    EXPECT_TRUE(dir.entries().empty());
}

// Just the first two forms of the usage, as the help cases have to show them. The longer kUsageTop
// is kept for the text that follows an error.
const char kUsage[] = "Usage: kresl5 render [OPTIONS] [INPUT] OUTPUT\n"
                      "       kresl5 render [OPTIONS] --demo OUTPUT\n";
const char kExamples[] = "Examples:\n"
                         "  kresl5 render song.wav song-crushed.flac --kresl 0.4 --square 1\n"
                         "  kresl5 render --demo demo.wav --kresl 0.6 --bright 0.5\n";

// The Version case pins the program's name and major number and leaves the rest open, so a minor
// release does not break it. Help is asked for both before and after the command and must show the
// same usage.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderCommandLine,
    testing::Values(ProgramCase{"Version", {"--version"}, 0, {"kresl5 1."}, nullptr},
                    ProgramCase{"HelpUsage", {"--help"}, 0, {kUsage}, nullptr},
                    ProgramCase{"RenderHelpUsage", {"render", "--help"}, 0, {kUsage}, nullptr},
                    ProgramCase{"HelpExamples", {"render", "--help"}, 0, {kExamples}, nullptr},
                    ProgramCase{
                        "UnknownCommand",
                        {"rendr", "in.wav", "out.wav"},
                        2,
                        {},
                        "kresl5: unknown command 'rendr'; the commands are render and preset"},
                    ProgramCase{"NoCommand", {}, 2, {}, "no command given"},
                    ProgramCase{"UnknownOptionBeforeTheCommand",
                                {"--wibble"},
                                2,
                                {},
                                "kresl5: unknown option --wibble"},
                    ProgramCase{"UnknownOptionBeforeRender",
                                {"--wibble", "render", "in.wav", "out.wav"},
                                2,
                                {},
                                "kresl5: unknown option --wibble"},
                    ProgramCase{"UnknownOption",
                                {"render", "in.wav", "out.wav", "--krsl", "0.5"},
                                2,
                                {},
                                "kresl5: unknown option --krsl"},
                    ProgramCase{"MissingValue",
                                {"render", "in.wav", "out.wav", "--kresl"},
                                2,
                                {},
                                "kresl5: --kresl needs a value"},
                    ProgramCase{"RepeatedOption",
                                {"render", "in.wav", "out.wav", "--trim", "0.5", "--trim", "0.6"},
                                2,
                                {},
                                "kresl5: --trim is given more than once"}),
    [](const auto& info) { return std::string(info.param.name); });

// Many inputs into one directory, each under its own name, side by side: each
// file is what rendering it alone gives; a file that fails is reported on its
// own line, the others are completed and the exit status is non-zero.
TEST(RenderProgram, BatchIntoADirectory) {
    TempDir dir;
    const int kFiles = 6;
    for (int i = 0; i < kFiles; ++i) {
        // Mono and stereo alternate, starting with mono, and rate and length rise with the index:
        // file 0 has 3000 frames at 44100 Hz and file 5 has 6500 at 49100 Hz. Because the files
        // are all different, samples or settings that leaked from one render into another would
        // show.
        const int channels = 1 + i % 2;
        writeSound(dir.file("in" + std::to_string(i) + ".wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                   44100 + 1000 * i, channels,
                   testSignal(3000 + 700 * static_cast<size_t>(i), channels));
    }
    {
        std::FILE* f = std::fopen(dir.file("bad.wav").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("not sound\n", f);
        std::fclose(f);
    }
    // The bad file is third of seven, so good files stand on both sides of it and a batch that
    // stopped at the first failure would leave outputs missing.
    std::vector<std::string> args = {"--out-dir", "out", "in0.wav", "in1.wav", "bad.wav"};
    for (int i = 2; i < kFiles; ++i) args.push_back("in" + std::to_string(i) + ".wav");
    args.insert(args.end(), kAllOnArgs.begin(), kAllOnArgs.end());
    const RunResult r = render(dir, args);
    EXPECT_NE(r.exitCode, 0);
    const auto errLines = lines(r.err);
    ASSERT_EQ(errLines.size(), 2u) << r.err;
    EXPECT_NE(errLines[0].find("bad.wav: not a sound file"), std::string::npos) << errLines[0];
    // The total counts the bad file too, so with six good ones the line reads "1 of 7 files
    // failed".
    EXPECT_EQ(errLines[1], "kresl5: 1 of " + std::to_string(kFiles + 1) + " files failed");
    // One summary line for each file that succeeded. The loop below searches for each line by its
    // path instead of expecting an order, since files rendered side by side need not finish in the
    // order given.
    EXPECT_EQ(lines(r.out).size(), static_cast<size_t>(kFiles)) << r.out;

    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "in" + std::to_string(i) + ".wav";
        std::vector<std::string> alone = {name, "alone.wav"};
        alone.insert(alone.end(), kAllOnArgs.begin(), kAllOnArgs.end());
        // alone.wav is written anew in each pass, so it has to be read and compared before the
        // next one.
        ASSERT_EQ(render(dir, alone).exitCode, 0);
        EXPECT_NE(r.out.find("kresl5: out/" + name + ": "), std::string::npos) << r.out;
        const Sound batch = readSound(dir.file("out/" + name));
        const Sound single = readSound(dir.file("alone.wav"));
        EXPECT_EQ(batch.info.format, single.info.format);
        EXPECT_EQ(batch.info.samplerate, single.info.samplerate);
        EXPECT_EQ(firstDifference(batch.samples, single.samples), -1) << name;
    }
    EXPECT_FALSE(exists(dir.file("out/bad.wav")));
}

// A WAV file written to a pipe has no length in its header (the largest
// 32-bit size stands in for it); it is rendered whole, not refused as cut short.
TEST(RenderProgram, WavWithoutALengthIsReadToItsEnd) {
    TempDir dir;
    writeSound(dir.file("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, testSignal(1000, 2));
    {
        // "r+b" opens the file for both reading and writing without emptying it, so the header can
        // be patched in place.
        std::FILE* f = std::fopen(dir.file("in.wav").c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::vector<char> bytes(static_cast<size_t>(fileSize(dir.file("in.wav"))));
        ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
        const std::string text(bytes.begin(), bytes.end());
        // The string is built from a pair of iterators, so the zero bytes of the header stay in it
        // and the search reaches past them. In a RIFF file a chunk's size follows its four-letter
        // name, hence the + 4 below; the 4 beside it is the size of the whole file, which follows
        // "RIFF".
        const size_t data = text.find("data");
        ASSERT_NE(data, std::string::npos);
        const char unknown[4] = {'\xff', '\xff', '\xff', '\xff'};
        for (long at : {4L, static_cast<long>(data) + 4}) {
            // C requires a positioning call between reading and writing on the same stream, so
            // this fseek is needed for more than finding the right place.
            ASSERT_EQ(std::fseek(f, at, SEEK_SET), 0);
            ASSERT_EQ(std::fwrite(unknown, 1, 4, f), 4u);
        }
        std::fclose(f);
    }
    const RunResult r = render(dir, {"in.wav", "out.wav"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The true number of frames, although the header now declares a far larger one.
    EXPECT_EQ(readSound(dir.file("out.wav")).info.frames, 1000);
}

TEST(RenderProgram, FailedRenderLeavesAnExistingOutputUntouched) {
    TempDir dir;
    writeSound(dir.file("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, testSignal(1000, 2));
    // Creates the output that the two failing runs then name as theirs. Each fails for a different
    // reason: the first asks FLAC for float samples, and the second names an input that does not
    // exist in this directory.
    ASSERT_EQ(render(dir, {"in.wav", "out.flac", "--format", "pcm16"}).exitCode, 0);
    const Sound before = readSound(dir.file("out.flac"));
    EXPECT_NE(render(dir, {"in.wav", "out.flac", "--format", "float"}).exitCode, 0);
    EXPECT_NE(render(dir, {"text.wav", "out.flac"}).exitCode, 0);
    EXPECT_EQ(readSound(dir.file("out.flac")).samples, before.samples);
    EXPECT_EQ(dir.entries().size(), 2u);
}

// A shell command line run in the scratch directory, "$0" standing for the
// program; a failure anywhere in a pipe fails it.
RunResult shell(const TempDir& dir, const std::string& script) {
    // With -c, bash takes the argument after the script as "$0", so the program's path needs no
    // quoting inside the script text. Without pipefail the status would be that of the last
    // command, usually cat, and a render that failed earlier in the pipe would pass unseen.
    return run("/bin/bash", {"-o", "pipefail", "-c", script, kProgram}, dir.path());
}

std::vector<std::string> withAllOn(std::vector<std::string> args) {
    args.insert(args.end(), kAllOnArgs.begin(), kAllOnArgs.end());
    return args;
}

// kAllOnArgs for use inside a shell script. Each word gets a space in front, so the text can be
// appended straight to a command. Nothing is quoted, so the list must stay free of characters that
// are special to the shell.
std::string allOnText() {
    std::string text;
    for (const std::string& a : kAllOnArgs) text += " " + a;
    return text;
}

struct InputCase {
    const char* name;
    const char* file;
    int format;
};

void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

// Each format is used to write the file and again to check what was written. The name does not
// always tell the type: WavEx is also called in.wav.
const InputCase kInputCases[] = {
    {"Wav", "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    {"WavEx", "in.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24},
    {"Aiff", "in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
    {"Flac", "in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    {"Caf", "in.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_24},
    {"W64", "in.w64", SF_FORMAT_W64 | SF_FORMAT_FLOAT},
    {"Rf64", "in.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16},
    {"Au", "in.au", SF_FORMAT_AU | SF_FORMAT_ULAW},
    {"Ircam", "in.sf", SF_FORMAT_IRCAM | SF_FORMAT_PCM_32},
    {"OggVorbis", "in.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    {"Opus", "in.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS},
    {"Mp3", "in.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
};

class RenderInputTypes : public testing::TestWithParam<InputCase> {};

// Each type the library reads, made with the library: the render is the
// engine's output on the samples the library decodes, bit for bit (for the
// lossy types too: the decoding is the same), from a file and from a pipe.
TEST_P(RenderInputTypes, FromAFileAndFromAPipe) {
    const InputCase& c = GetParam();
    TempDir dir;
    // Opus accepts just a few sample rates; 48000 is one of them, so the same rate can serve every
    // row of the table.
    const int rate = 48000;
    writeSound(dir.file(c.file), c.format, rate, 2, testSignal(6000, 2));
    // Makes sure the file really is of the type the case is named after before anything is
    // concluded from it. The mask leaves out the byte order bits, which the table does not state.
    ASSERT_EQ(readSound(dir.file(c.file)).info.format & (SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK),
              c.format);
    const std::vector<float> expected =
        engineRun(readFloats(dir.file(c.file)), settings(kAllOnValues), rate);

    const RunResult r = render(dir, withAllOn({c.file, "out.wav", "--format", "float"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(firstDifference(readFloats(dir.file("out.wav")), expected), -1);

    // Standard input has no name and so no extension, which means the type must be recognised from
    // the data. It also cannot be rewound, unlike the file in the first half of the test.
    const RunResult piped =
        shell(dir, std::string("cat ") + c.file + " | \"$0\" render - piped.wav --format float" +
                       allOnText());
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(firstDifference(readFloats(dir.file("piped.wav")), expected), -1);
    // The summary names no file when a single input is rendered, so both runs have to print the
    // same text.
    EXPECT_EQ(piped.out, r.out);
    EXPECT_EQ(dir.entries().size(), 3u); // no temporaries left
}

INSTANTIATE_TEST_SUITE_P(Types, RenderInputTypes, testing::ValuesIn(kInputCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct OutputCase {
    const char* name;
    // Used twice by the test: as the extension of the output file and as the value of --type for
    // the pipe.
    const char* type;
    int format; // what the output holds
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class RenderOutputTypes : public testing::TestWithParam<OutputCase> {};

constexpr int kTypeAndSamples = SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK;

// Stereo floats into a file as the renderer writes them: clipped at full
// scale (which rounds as the library's clipping conversions round).
void writeClipped(const std::string& path, int format, int rate,
                  const std::vector<float>& samples) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
    // Has to be set before the samples are written. Without it the library does not limit floats
    // to the range of the integer type, and one beyond full scale could wrap around to the other
    // end.
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const sf_count_t frames = static_cast<sf_count_t>(samples.size() / 2);
    EXPECT_EQ(sf_writef_float(f, samples.data(), frames), frames);
    sf_close(f);
}

// Each lossless type holds the rendered samples as the library itself writes
// them into that type, written to a file by its extension and to a pipe by
// --type; the summary then goes to stderr.
TEST_P(RenderOutputTypes, ToAFileAndToAPipe) {
    const OutputCase& c = GetParam();
    TempDir dir;
    writeSound(dir.file("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, testSignal(5000, 2));
    // The float render keeps the engine's output before any rounding to integers. Writing it with
    // the library into the target type gives the reference, so what remains to be compared is the
    // conversion and the container.
    ASSERT_EQ(render(dir, withAllOn({"in.wav", "rendered.wav", "--format", "float"})).exitCode, 0);
    writeClipped(dir.file("ref"), c.format, 44100, readFloats(dir.file("rendered.wav")));
    const Sound ref = readSound(dir.file("ref"));
    const std::string file = std::string("out.") + c.type;

    const RunResult r = render(dir, withAllOn({"in.wav", file}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    const Sound out = readSound(dir.file(file));
    EXPECT_EQ(out.info.format & kTypeAndSamples, c.format);
    EXPECT_EQ(firstDifference(out.samples, ref.samples), -1);

    // The cat at the end makes the program's standard output a real pipe, one it cannot seek in.
    // Redirecting straight to a file would let it go back and fill in header sizes.
    const RunResult piped = shell(dir, std::string("\"$0\" render in.wav - --type ") + c.type +
                                           allOnText() + " | cat > piped");
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_TRUE(piped.out.empty()) << piped.out;
    // Standard output carries the sound here, so the summary moves to stderr, word for word what
    // the run with an output file printed on stdout.
    EXPECT_EQ(piped.err, r.out);
    const Sound fromPipe = readSound(dir.file("piped"));
    EXPECT_EQ(fromPipe.info.format & kTypeAndSamples, c.format);
    EXPECT_EQ(firstDifference(fromPipe.samples, ref.samples), -1);
}

// All rows expect 16-bit samples because the input is 16-bit and each of these types can hold
// them, which is also why the test demands an empty stderr.
INSTANTIATE_TEST_SUITE_P(
    Types, RenderOutputTypes,
    testing::Values(OutputCase{"Wav", "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                    OutputCase{"Aiff", "aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
                    OutputCase{"Flac", "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                    OutputCase{"Caf", "caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16},
                    OutputCase{"W64", "w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16},
                    OutputCase{"Rf64", "rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16},
                    OutputCase{"Au", "au", SF_FORMAT_AU | SF_FORMAT_PCM_16},
                    OutputCase{"Nist", "nist", SF_FORMAT_NIST | SF_FORMAT_PCM_16}),
    [](const auto& info) { return std::string(info.param.name); });

// Lossy types: the encoding is the type's, one line says so, and --quality
// trades size for fidelity.
TEST(RenderProgram, LossyOutputs) {
    TempDir dir;
    writeSound(dir.file("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2,
               testSignal(48000, 2));
    struct Case {
        const char* file;
        int format;
        const char* note;
    };
    for (const Case& c :
         {Case{"out.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS,
               "kresl5: out.ogg: an Ogg Vorbis file cannot hold pcm16 samples; writing Vorbis "
               "(lossy: not bit-exact)\n"},
          Case{"out.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS,
               "kresl5: out.opus: an Opus file cannot hold pcm16 samples; writing Opus (lossy: "
               "not bit-exact)\n"},
          Case{"out.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III,
               "kresl5: out.mp3: an MP3 file cannot hold pcm16 samples; writing MPEG Layer III "
               "(lossy: not bit-exact)\n"}}) {
        long sizes[2] = {};
        // The first pass uses 0.1 and the second 0.9, so the first file must come out smaller.
        // Both passes write to the same name, so the size is taken before the next render replaces
        // the file.
        for (int q = 0; q < 2; ++q) {
            const RunResult r = render(dir, {"in.wav", c.file, "--quality", q ? "0.9" : "0.1"});
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.err, c.note);
            const Sound out = readSound(dir.file(c.file));
            EXPECT_EQ(out.info.format, c.format) << c.file;
            // Lossy encoders work in blocks of fixed length and may pad the end, so more frames
            // than the input's 48000 are accepted, but not fewer.
            EXPECT_GE(out.info.frames, 48000) << c.file;
            sizes[q] = fileSize(dir.file(c.file));
        }
        EXPECT_LT(sizes[0], sizes[1]) << c.file;
    }
}

// Without a length in its header, a WAV stream from a pipe renders to its
// end.
TEST(RenderProgram, PipeOfUnknownLengthIsReadToItsEnd) {
    TempDir dir;
    // 70000 frames of 4 bytes make 280000 bytes, more than the 65536 a Linux pipe holds by
    // default, so the stream reaches the program in several pieces.
    writeSound(dir.file("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
               testSignal(70000, 2));
    std::vector<char> bytes(static_cast<size_t>(fileSize(dir.file("in.wav"))));
    {
        std::FILE* f = std::fopen(dir.file("in.wav").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
    }
    const std::string text(bytes.begin(), bytes.end());
    const size_t data = text.find("data");
    ASSERT_NE(data, std::string::npos);
    // Overwrites the same two size fields as WavWithoutALengthIsReadToItsEnd: the one for the
    // whole file at offset 4 and the one after "data".
    for (size_t at : {size_t{4}, data + 4}) std::memset(&bytes[at], 0xff, 4);
    {
        std::FILE* f = std::fopen(dir.file("stream.wav").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // The first "-" is the input and the one after "--type wav" is the output, so this render has
    // a pipe at both ends and neither can be rewound. With no parameter options the 16-bit samples
    // must come out as they went in.
    const RunResult r = shell(dir, "cat stream.wav | \"$0\" render - --type wav - | cat > out.wav");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readSound(dir.file("out.wav")).samples, readSound(dir.file("in.wav")).samples);
}

using Tags = std::vector<std::pair<int, std::string>>;

// readTags() goes through the texts in this order and the results are compared as whole vectors,
// so the order is the same on both sides whatever order a file stores them in.
const Tags kTags = {{SF_STR_TITLE, "Night Train"},  {SF_STR_COPYRIGHT, "(c) 2026 Somebody"},
                    {SF_STR_ARTIST, "The Testers"}, {SF_STR_COMMENT, "first take"},
                    {SF_STR_DATE, "2026-12-25"},    {SF_STR_ALBUM, "Rails"},
                    {SF_STR_LICENSE, "CC-BY-4.0"},  {SF_STR_TRACKNUMBER, "7"},
                    {SF_STR_GENRE, "Ambient"}};

void writeTagged(const std::string& path, int format, const Tags& tags) {
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
    // The texts are set before any samples are written, so types that keep them ahead of the sound
    // can store them. The result is ignored on purpose: a type that has no place for some text
    // refuses it, and what is left is what TagsAreCopied takes as its reference.
    for (const auto& [type, text] : tags) sf_set_string(f, type, text.c_str());
    const std::vector<float> samples = testSignal(4800, 2);
    sf_writef_float(f, samples.data(), 4800);
    sf_close(f);
}

Tags readTags(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    // A file that cannot be opened gives an empty list. The test checks that its reference is not
    // empty, so two unreadable files cannot pass as equal.
    if (!f) return {};
    Tags tags;
    for (const auto& tag : kTags) {
        // The library returns null for a text the file does not have, and such a tag is left out.
        // The text is copied into a std::string here, since the library's pointer is not valid
        // after sf_close.
        if (const char* text = sf_get_string(f, tag.first)) tags.emplace_back(tag.first, text);
    }
    sf_close(f);
    return tags;
}

// Every text the input carries reaches the output where its type holds it:
// the output has what the library keeps when it writes those texts itself.
TEST(RenderProgram, TagsAreCopied) {
    TempDir dir;
    writeTagged(dir.file("in.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, kTags);
    // Checks the starting point: the FLAC input really holds all the texts. Otherwise one missing
    // from an output might never have been in the input.
    ASSERT_EQ(readTags(dir.file("in.flac")), kTags);
    struct Case {
        const char* file;
        int format;
    };
    for (const Case& c : {Case{"out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                          Case{"out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                          Case{"out.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
                          Case{"out.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS},
                          Case{"out.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
                          Case{"out.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16},
                          Case{"out.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III}}) {
        const RunResult r = render(dir, {"in.flac", c.file});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        writeTagged(dir.file("ref"), c.format, kTags);
        const Tags held = readTags(dir.file("ref"));
        EXPECT_FALSE(held.empty()) << c.file;
        EXPECT_EQ(readTags(dir.file(c.file)), held) << c.file;
    }
}

// An existing output that cannot be written to directly is refused, as a
// careful copy refuses it; --force replaces it and it keeps its owner and
// mode. In a batch, the others still render and the count says what failed.
TEST(RenderProgram, WriteProtectedOutput) {
    TempDir dir;
    writeSound(dir.file("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, testSignal(1000, 2));
    writeSound(dir.file("old.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, testSignal(10, 1));
    // Another owner where the tests may give one (as the superuser).
    const bool otherOwner = geteuid() == 0;
    if (otherOwner) {
        ASSERT_EQ(chown(dir.file("old.wav").c_str(), 4321, 4322), 0);
    }
    // Mode 0444 does not stop the superuser from opening a file for writing. The refusal expected
    // below must hold there too, so it cannot rest on a failed open alone; the mode itself has to
    // count.
    ASSERT_EQ(chmod(dir.file("old.wav").c_str(), 0444), 0);
    const std::vector<double> old = readSound(dir.file("old.wav")).samples;

    RunResult r = render(dir, {"in.wav", "old.wav"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "kresl5: old.wav is write-protected; remove it or choose another name\n");
    EXPECT_EQ(readSound(dir.file("old.wav")).samples, old);

    ASSERT_EQ(mkdir(dir.file("out").c_str(), 0755), 0);
    // A hard link puts the protected file under the name the batch will choose for in.wav, with
    // the same owner and mode and without a copy. two.wav has no such obstacle and must still be
    // rendered.
    ASSERT_EQ(link(dir.file("old.wav").c_str(), dir.file("out/in.wav").c_str()), 0);
    writeSound(dir.file("two.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, testSignal(500, 2));
    r = render(dir, {"--out-dir", "out", "in.wav", "two.wav"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "kresl5: out/in.wav is write-protected; remove it or choose another name\n"
                     "kresl5: 1 of 2 files failed\n");
    EXPECT_TRUE(exists(dir.file("out/two.wav")));
    // Removes the extra name and nothing else; the file lives on as old.wav, which the --force run
    // then replaces.
    ASSERT_EQ(unlink(dir.file("out/in.wav").c_str()), 0);

    r = render(dir, {"in.wav", "old.wav", "--force"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readSound(dir.file("old.wav")).samples, readSound(dir.file("in.wav")).samples);
    struct stat st {};
    ASSERT_EQ(stat(dir.file("old.wav").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    if (otherOwner) {
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 4322u);
    }
}

// Another user's file that the user may write to is written over in place,
// so that it stays that user's (a new file could not be given to them); one
// the user may not write to is refused. Run as an unprivileged user where the
// tests run as the superuser.
TEST(RenderProgram, AnotherUsersWritableFileKeepsItsOwner) {
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
        GTEST_SKIP() << "needs the superuser and setpriv to run the program as another user";
    }
    TempDir dir;
    // The program is about to run as a user who does not own this directory, so that user needs
    // permission to enter it and to create files in it. The input is made readable for everyone
    // for the same reason.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    writeSound(dir.file("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, testSignal(800, 2));
    ASSERT_EQ(chmod(dir.file("in.wav").c_str(), 0644), 0);
    writeSound(dir.file("theirs.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
               testSignal(10, 1));
    ASSERT_EQ(chown(dir.file("theirs.wav").c_str(), 4321, 4322), 0);
    // Set after the change of owner. User 65534 is neither the owner nor in the group, so it is
    // the last digit, write permission for others, that lets the program write here.
    ASSERT_EQ(chmod(dir.file("theirs.wav").c_str(), 0666), 0);
    // setpriv changes user and group and then starts the program. The supplementary groups are
    // cleared as well, so that none inherited from the superuser can grant access the test does
    // not mean to give.
    const RunResult r = run("/usr/bin/setpriv",
                            {"--reuid=65534", "--regid=65534", "--clear-groups", kProgram, "render",
                             "in.wav", "theirs.wav"},
                            dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(stat(dir.file("theirs.wav").c_str(), &st), 0);
    // A file created by the program would belong to 65534, and an unprivileged process cannot give
    // a file away. The old owner together with the new samples therefore shows that the existing
    // file was written into.
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_EQ(readSound(dir.file("theirs.wav")).samples, readSound(dir.file("in.wav")).samples);
    EXPECT_EQ(dir.entries().size(), 2u); // no temporaries left

    // Not writable to that user: refused, as for the superuser's 0444.
    ASSERT_EQ(chmod(dir.file("theirs.wav").c_str(), 0644), 0);
    const RunResult refused = run("/usr/bin/setpriv",
                                  {"--reuid=65534", "--regid=65534", "--clear-groups", kProgram,
                                   "render", "in.wav", "theirs.wav"},
                                  dir.path());
    // The directory is still open to everyone, so the user could have put a new file in this one's
    // place. The refusal must come from the mode of the file itself.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err,
              "kresl5: theirs.wav is write-protected; remove it or choose another name\n");
}

#ifdef KRESL5_PLUGIN
// The parameter chooses double or float processing. These tests are built only when KRESL5_PLUGIN
// is defined, and the block also needs KRESL5_MAIN_ONLY_PLUGIN to name a second library.
class RenderThroughPlugin : public testing::TestWithParam<bool> {};

// The built plug-in library, loaded and driven by the renderer, gives the
// same file as the built-in engine.
TEST_P(RenderThroughPlugin, SameAsTheEngine) {
    const bool useDouble = GetParam();
    TempDir dir;
    writeSound(dir.file("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2, testSignal(3000, 2));
    std::vector<std::string> args = {"in.wav", "engine.wav"};
    args.insert(args.end(), kAllOnArgs.begin(), kAllOnArgs.end());
    if (useDouble) args.insert(args.end(), {"--double", "--format", "double"});
    RunResult r = render(dir, args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Index 1 is still the output name, because render() adds its "render" to a copy. The rest of
    // the list stays the same, so the two runs differ only in the output file and the --plugin
    // option.
    args[1] = "plugin.wav";
    args.insert(args.end(), {"--plugin", KRESL5_PLUGIN});
    r = render(dir, args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Sound engine = readSound(dir.file("engine.wav"));
    const Sound plugin = readSound(dir.file("plugin.wav"));
    EXPECT_EQ(plugin.info.format, engine.info.format);
    // The samples are read as doubles from both files. The float case compares without loss as
    // well, since the output follows the float input and every float fits exactly in a double.
    EXPECT_EQ(firstDifference(plugin.samples, engine.samples), -1);
}

INSTANTIATE_TEST_SUITE_P(Blocks, RenderThroughPlugin, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Double" : "Float"; });

// A library that exports its entry only as main is loaded through that name,
// as hosts do.
TEST(RenderProgram, PluginExportingOnlyMain) {
    TempDir dir;
    writeSound(dir.file("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, testSignal(2000, 2));
    std::vector<std::string> args = {"in.wav", "engine.wav"};
    args.insert(args.end(), kAllOnArgs.begin(), kAllOnArgs.end());
    ASSERT_EQ(render(dir, args).exitCode, 0);
    args[1] = "plugin.wav";
    // The engine's file is made first with the same options, so loading through the other name
    // must lead to the same samples, bit for bit.
    args.insert(args.end(), {"--plugin", KRESL5_MAIN_ONLY_PLUGIN});
    const RunResult r = render(dir, args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(firstDifference(readSound(dir.file("plugin.wav")).samples,
                              readSound(dir.file("engine.wav")).samples),
              -1);
}

// A plug-in seeds its own generators: fixing them is refused, not ignored.
TEST(RenderProgram, SeedsDoNotGoWithAPlugin) {
    TempDir dir;
    writeSound(dir.file("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, testSignal(500, 2));
    const RunResult r =
        render(dir, {"in.wav", "out.wav", "--seeds", "1,2", "--plugin", KRESL5_PLUGIN});
    // The same status as the mistakes in RenderCommandLine: the options contradict each other
    // whatever the files hold.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "kresl5: --seeds and --plugin do not go together\n");
    EXPECT_FALSE(exists(dir.file("out.wav")));
}

TEST(RenderProgram, PluginThatCannotBeLoaded) {
    TempDir dir;
    writeSound(dir.file("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, testSignal(500, 2));
    const std::vector<std::string> before = dir.entries();
    // Two ways to fail: a library that is not there, and a file that exists but is a sound and not
    // a library. Both must be named in a single line, and neither may leave an output or a
    // temporary file.
    for (const char* library : {"missing.so", "in.wav"}) {
        const RunResult r = render(dir, {"in.wav", "out.wav", "--plugin", library});
        EXPECT_NE(r.exitCode, 0);
        const auto errLines = lines(r.err);
        ASSERT_EQ(errLines.size(), 1u) << r.err;
        EXPECT_NE(errLines[0].find(library), std::string::npos) << errLines[0];
        EXPECT_EQ(dir.entries(), before);
    }
}
#endif

} // namespace
} // namespace kresl5::test
