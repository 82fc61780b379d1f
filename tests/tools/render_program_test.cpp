// The `kresl5` program, run as a user runs it: files in, files out, messages
// and exit codes.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "kresl5/core/instance.h"
#include "sound_test_files.h"

namespace kresl5::test {
namespace {

const std::string kProgram = KRESL5_PROGRAM;

RunResult render(const TempDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), "render");
    return run(kProgram, args, dir.path());
}

// A test signal that visits every stage: a sine with a transient, a stretch
// of exact zeros (where the tiny-input substitution draws on the generators), a
// constant stretch and noise, a little different on the right.
std::vector<float> testSignal(size_t frames, int channels) {
    std::vector<float> s(frames * static_cast<size_t>(channels));
    uint32_t noise = 12345u;
    for (size_t i = 0; i < frames; ++i) {
        noise = xorshift(noise);
        const double white = static_cast<double>(noise) / 4294967296.0 - 0.5;
        double x = 0.0;
        const size_t part = i * 5 / frames;
        if (part == 0) x = 0.6 * std::sin(0.031 * static_cast<double>(i)) + (i == 300 ? 0.3 : 0.0);
        if (part == 2) x = 0.25;
        if (part >= 3) x = 0.8 * white;
        for (int c = 0; c < channels; ++c) {
            s[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
                static_cast<float>(c == 0 ? x : x * 0.7 - 0.1 * white);
        }
    }
    return s;
}

ParameterSet::Snapshot settings(const std::vector<float>& values) {
    ParameterSet::Snapshot p{};
    for (int i = 0; i < kParameterCount; ++i) p.value[i] = values[static_cast<size_t>(i)];
    return p;
}

// The plug-in core run directly on interleaved stereo, in one block, with the
// generators as the program starts them: as the first instance of a freshly
// started process.
template <typename Sample>
std::vector<Sample> engineRun(const std::vector<Sample>& stereo, const ParameterSet::Snapshot& p,
                              double rate) {
    const size_t frames = stereo.size() / 2;
    std::vector<Sample> l(frames), r(frames);
    for (size_t i = 0; i < frames; ++i) {
        l[i] = stereo[2 * i];
        r[i] = stereo[2 * i + 1];
    }
    std::srand(1);
    core::StereoInstance instance;
    for (int i = 0; i < kParameterCount; ++i) instance.parameters().set(i, p.value[i]);
    instance.setSampleRate(rate);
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
    static_assert(sizeof(A) == sizeof(B));
    if (a.size() != b.size()) return 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::memcmp(&a[i], &b[i], sizeof(A)) != 0) return static_cast<long>(i);
    }
    return -1;
}

const std::vector<std::string> kAllOnArgs = {"--kresl", "0.6",   "--trim",   "0.9",
                                             "--square", "0.3",  "--bright", "0.5",
                                             "--bassis", "0.3",  "--output", "0.8"};
const std::vector<float> kAllOnValues = {0.6f, 0.9f, 0.3f, 0.5f, 0.3f, 0.8f};
const std::vector<float> kDefaultValues = {1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f};

TEST(RenderProgram, DemoSignalRendersFourSecondsAt44100) {
    TempDir dir;
    const RunResult r = render(dir, {"demo.wav", "--kresl", "0.6", "--square", "0.3"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Sound out = readSound(dir.file("demo.wav"));
    EXPECT_EQ(out.info.samplerate, 44100);
    EXPECT_EQ(out.info.channels, 2);
    EXPECT_EQ(out.info.frames, 176400);
    EXPECT_EQ(out.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    // One summary line: frames, rate, peak and RMS of input and output.
    const auto summary = lines(r.out);
    ASSERT_EQ(summary.size(), 1u) << r.out;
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
    ASSERT_EQ(render(dir, {"a.wav", "--bright", "0.2", "--format", "float"}).exitCode, 0);
    ASSERT_EQ(render(dir, {"b.wav", "--bright", "0.2", "--format", "float"}).exitCode, 0);
    EXPECT_EQ(firstDifference(readFloats(dir.file("a.wav")), readFloats(dir.file("b.wav"))), -1);
}

struct MatchCase {
    const char* name;
    bool useDouble;
    bool allOn;
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class RenderMatchesEngine : public testing::TestWithParam<MatchCase> {};

// A float WAV goes through the program and through the engine directly; the
// program's blocks of 512 frames and its file handling change no bit.
TEST_P(RenderMatchesEngine, BitForBit) {
    const MatchCase& c = GetParam();
    TempDir dir;
    const int rate = 48000;
    const std::vector<float> input = testSignal(5000, 2);
    writeSound(dir.file("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, rate, 2, input);

    std::vector<std::string> args = {"in.wav", "out.wav", "--format",
                                     c.useDouble ? "double" : "float"};
    if (c.useDouble) args.push_back("--double");
    if (c.allOn) args.insert(args.end(), kAllOnArgs.begin(), kAllOnArgs.end());
    const RunResult r = render(dir, args);
    ASSERT_EQ(r.exitCode, 0) << r.err;

    const ParameterSet::Snapshot p = settings(c.allOn ? kAllOnValues : kDefaultValues);
    const Sound out = readSound(dir.file("out.wav"));
    EXPECT_EQ(out.info.samplerate, rate);
    ASSERT_EQ(out.info.frames, 5000);
    if (c.useDouble) {
        const std::vector<double> wide(input.begin(), input.end());
        EXPECT_EQ(out.info.format, SF_FORMAT_WAV | SF_FORMAT_DOUBLE);
        EXPECT_EQ(firstDifference(out.samples, engineRun(wide, p, rate)), -1);
    } else {
        EXPECT_EQ(out.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        EXPECT_EQ(firstDifference(readFloats(dir.file("out.wav")), engineRun(input, p, rate)),
                  -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, RenderMatchesEngine,
                         testing::Values(MatchCase{"FloatDefaults", false, false},
                                         MatchCase{"FloatAllOn", false, true},
                                         MatchCase{"DoubleDefaults", true, false},
                                         MatchCase{"DoubleAllOn", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RenderProgram, MonoFileIsRenderedAsAnIdenticalPairAndWrittenMono) {
    TempDir dir;
    const std::vector<float> mono = testSignal(3000, 1);
    writeSound(dir.file("mono.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, mono);
    std::vector<std::string> args = {"mono.wav", "out.wav"};
    args.insert(args.end(), kAllOnArgs.begin(), kAllOnArgs.end());
    const RunResult r = render(dir, args);
    ASSERT_EQ(r.exitCode, 0) << r.err;

    std::vector<float> pair(mono.size() * 2);
    for (size_t i = 0; i < mono.size(); ++i) pair[2 * i] = pair[2 * i + 1] = mono[i];
    const std::vector<float> both = engineRun(pair, settings(kAllOnValues), 44100);
    std::vector<float> left(mono.size());
    for (size_t i = 0; i < mono.size(); ++i) left[i] = both[2 * i];

    const Sound out = readSound(dir.file("out.wav"));
    EXPECT_EQ(out.info.channels, 1);
    EXPECT_EQ(firstDifference(readFloats(dir.file("out.wav")), left), -1);
}

struct FormatCase {
    const char* name;
    int inputFormat;
    const char* output;
    const char* formatOption; // nullptr: follow the input
    int expectedFormat;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class RenderFormats : public testing::TestWithParam<FormatCase> {};

// The output's file type follows its extension and its sample format follows
// the input unless --format says otherwise; the sample rate is the input's.
TEST_P(RenderFormats, TypeAndSampleFormat) {
    const FormatCase& c = GetParam();
    TempDir dir;
    const std::vector<float> input = testSignal(2000, 2);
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
}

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
                   SF_FORMAT_FLAC | SF_FORMAT_PCM_24}),
    [](const auto& info) { return std::string(info.param.name); });

// AIFF and FLAC input are read as well: a round trip through both gives the
// same samples as rendering the WAV directly (defaults, 16-bit: every stage off
// and every sample an exact float).
TEST(RenderProgram, ReadsAiffAndFlac) {
    TempDir dir;
    writeSound(dir.file("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
               testSignal(2000, 2));
    ASSERT_EQ(render(dir, {"in.wav", "a.aiff"}).exitCode, 0);
    ASSERT_EQ(render(dir, {"a.aiff", "b.flac"}).exitCode, 0);
    ASSERT_EQ(render(dir, {"b.flac", "c.wav"}).exitCode, 0);
    EXPECT_EQ(readSound(dir.file("c.wav")).samples, readSound(dir.file("in.wav")).samples);
}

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
    writeSound(dir.file("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2,
               testSignal(1000, 2));
    writeSound(dir.file("three.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 3,
               testSignal(1000, 3));
    {
        std::FILE* f = std::fopen(dir.file("text.wav").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("this is not a sound file\n", f);
        std::fclose(f);
    }
    ASSERT_EQ(mkdir(dir.file("sub.wav").c_str(), 0755), 0);
    const std::vector<std::string> before = dir.entries();
    const RunResult r = render(dir, c.args);
    EXPECT_NE(r.exitCode, 0);
    const auto errLines = lines(r.err);
    ASSERT_EQ(errLines.size(), 1u) << r.err;
    EXPECT_NE(errLines[0].find(c.message), std::string::npos) << errLines[0];
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_EQ(dir.entries(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderErrors,
    testing::Values(
        ErrorCase{"MissingInput", {"none.wav", "out.wav"}, "none.wav: No such file"},
        ErrorCase{"NotASoundFile", {"text.wav", "out.wav"}, "text.wav: not a sound file"},
        ErrorCase{"InputIsADirectory", {".", "out.wav"}, "it is a directory"},
        ErrorCase{"ThreeChannels", {"three.wav", "out.wav"}, "three.wav has 3 channels"},
        ErrorCase{"NotANumber", {"in.wav", "out.wav", "--kresl", "half"}, "--kresl: 'half'"},
        ErrorCase{"NotANumberNan", {"in.wav", "out.wav", "--trim", "nan"}, "not a number"},
        ErrorCase{"AboveOne", {"in.wav", "out.wav", "--bright", "1.5"}, "outside 0 to 1"},
        ErrorCase{"BelowZero", {"in.wav", "out.wav", "--output=-0.1"}, "outside 0 to 1"},
        ErrorCase{"UnknownFormat", {"in.wav", "out.wav", "--format", "mp3"}, "--format"},
        ErrorCase{"NoOutput", {}, "OUTPUT"},
        ErrorCase{"UnknownOutputType", {"in.wav", "out.mp3"}, "unsupported output type"},
        ErrorCase{"OutputDirectoryMissing", {"in.wav", "no/such/dir/out.wav"}, "cannot write"},
        ErrorCase{"OutputIsADirectory", {"in.wav", "sub.wav"}, "it is a directory"},
        ErrorCase{"FlacCannotHoldFloat", {"in.wav", "out.flac"}, "cannot hold float"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RenderProgram, FailedRenderLeavesAnExistingOutputUntouched) {
    TempDir dir;
    writeSound(dir.file("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2,
               testSignal(1000, 2));
    ASSERT_EQ(render(dir, {"in.wav", "out.flac", "--format", "pcm16"}).exitCode, 0);
    const Sound before = readSound(dir.file("out.flac"));
    EXPECT_NE(render(dir, {"in.wav", "out.flac"}).exitCode, 0); // float does not fit FLAC
    EXPECT_NE(render(dir, {"text.wav", "out.flac"}).exitCode, 0);
    EXPECT_EQ(readSound(dir.file("out.flac")).samples, before.samples);
    EXPECT_EQ(dir.entries().size(), 2u);
}

#ifdef KRESL5_PLUGIN
class RenderThroughPlugin : public testing::TestWithParam<bool> {};

// The built plug-in library, loaded and driven by the renderer, gives the
// same file as the built-in engine.
TEST_P(RenderThroughPlugin, SameAsTheEngine) {
    const bool useDouble = GetParam();
    TempDir dir;
    writeSound(dir.file("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2,
               testSignal(3000, 2));
    std::vector<std::string> args = {"in.wav", "engine.wav"};
    args.insert(args.end(), kAllOnArgs.begin(), kAllOnArgs.end());
    if (useDouble) args.insert(args.end(), {"--double", "--format", "double"});
    RunResult r = render(dir, args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    args[1] = "plugin.wav";
    args.insert(args.end(), {"--plugin", KRESL5_PLUGIN});
    r = render(dir, args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Sound engine = readSound(dir.file("engine.wav"));
    const Sound plugin = readSound(dir.file("plugin.wav"));
    EXPECT_EQ(plugin.info.format, engine.info.format);
    EXPECT_EQ(firstDifference(plugin.samples, engine.samples), -1);
}

INSTANTIATE_TEST_SUITE_P(Blocks, RenderThroughPlugin, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Double" : "Float"; });

TEST(RenderProgram, PluginThatCannotBeLoaded) {
    TempDir dir;
    writeSound(dir.file("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2,
               testSignal(500, 2));
    const std::vector<std::string> before = dir.entries();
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
