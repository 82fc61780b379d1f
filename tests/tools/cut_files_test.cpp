// SPDX-License-Identifier: MIT
// Sound files cut short, of every type the sound-file library writes: the
// renderer refuses each one whose header declares more than it holds ("cut
// short or damaged"), and reads one whose type declares no length to its end,
// saying so. It never renders part of a file as though it were all of it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "sound_test_files.h"

namespace kresl5::test {
namespace {

const std::string kProgram = KRESL5_PROGRAM;

struct CutType {
    const char* name; // also the file's extension
    int format;
    int channels;
    int rate;
};

const CutType kCutTypes[] = {
    {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000},
    {"rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 2, 48000},
    {"w64", SF_FORMAT_W64 | SF_FORMAT_PCM_24, 2, 48000},
    {"au", SF_FORMAT_AU | SF_FORMAT_PCM_16, 2, 48000},
    {"caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, 2, 48000},
    {"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 48000},
    {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 48000},
    {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 48000},
    {"opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 2, 48000},
    {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 48000},
    {"voc", SF_FORMAT_VOC | SF_FORMAT_PCM_16, 2, 44100},
    {"nist", SF_FORMAT_NIST | SF_FORMAT_PCM_16, 2, 48000},
    {"paf", SF_FORMAT_PAF | SF_FORMAT_PCM_16, 2, 48000},
    {"sf", SF_FORMAT_IRCAM | SF_FORMAT_PCM_16, 2, 48000},
    {"mat", SF_FORMAT_MAT5 | SF_FORMAT_PCM_16, 2, 48000},
    {"mat4", SF_FORMAT_MAT4 | SF_FORMAT_PCM_16, 2, 48000},
    {"avr", SF_FORMAT_AVR | SF_FORMAT_PCM_16, 2, 48000},
    {"mpc", SF_FORMAT_MPC2K | SF_FORMAT_PCM_16, 2, 44100},
    {"pvf", SF_FORMAT_PVF | SF_FORMAT_PCM_16, 2, 48000},
    {"svx", SF_FORMAT_SVX | SF_FORMAT_PCM_16, 1, 48000},
    {"sds", SF_FORMAT_SDS | SF_FORMAT_PCM_16, 1, 48000},
    {"xi", SF_FORMAT_XI | SF_FORMAT_DPCM_16, 1, 44100},
    {"wve", SF_FORMAT_WVE | SF_FORMAT_ALAW, 1, 8000},
    {"htk", SF_FORMAT_HTK | SF_FORMAT_PCM_16, 1, 48000},
    {"ulaw.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, 2, 48000},
    {"msadpcm.wav", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 2, 48000},
    {"imaadpcm.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 2, 48000},
    {"gsm.wav", SF_FORMAT_WAV | SF_FORMAT_GSM610, 1, 8000},
    {"imaadpcm.aiff", SF_FORMAT_AIFF | SF_FORMAT_IMA_ADPCM, 2, 48000},
    {"g721.au", SF_FORMAT_AU | SF_FORMAT_G721_32, 1, 48000},
    {"alac.caf", SF_FORMAT_CAF | SF_FORMAT_ALAC_16, 2, 48000},
};

enum class Outcome {
    refusedCut,   // "cut short or damaged"
    refusedOther, // not taken for a sound file at all, or another refusal
    whole,        // every frame of the uncut file, as it renders
    readToEnd,    // fewer frames, and the summary says it read to the end
    silentlyCut,  // fewer frames without a word: the fault these tests catch
};

const char* outcomeName(Outcome o) {
    switch (o) {
    case Outcome::refusedCut: return "refused as cut";
    case Outcome::refusedOther: return "refused otherwise";
    case Outcome::whole: return "read whole";
    case Outcome::readToEnd: return "read to its end, said so";
    case Outcome::silentlyCut: return "cut without a word";
    }
    return "?";
}

// The uncut file of a type, its size and the frames the renderer reads from it.
struct Full {
    std::string bytes;
    long frames = -1;
    std::string rendered; // the render of it
};

std::string slurp(const std::string& path) {
    std::string s;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) s.append(buffer, n);
        std::fclose(f);
    }
    return s;
}

void spill(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

long framesRendered(const RunResult& r) {
    std::smatch m;
    static const std::regex frames(R"(kresl5: (\d+) frames at)");
    return std::regex_search(r.out, m, frames) ? std::stol(m[1]) : -1;
}

Full makeFull(const TempDir& dir, const CutType& t, double seconds) {
    const int frames = static_cast<int>(t.rate * seconds);
    std::vector<float> s(static_cast<size_t>(frames * t.channels));
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<float>(0.5 * std::sin(0.01 * i));
    const std::string path = dir.file(std::string("full.") + t.name);
    writeSound(path, t.format, t.rate, t.channels, s);
    Full full;
    full.bytes = slurp(path);
    const RunResult r = run(kProgram, {"render", path, "out.wav"}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << t.name << ": " << r.err;
    full.frames = framesRendered(r);
    full.rendered = slurp(dir.file("out.wav"));
    return full;
}

Outcome renderCut(const TempDir& dir, const CutType& t, const Full& full, size_t at) {
    const std::string path = dir.file(std::string("cut.") + t.name);
    spill(path, full.bytes.substr(0, at));
    const RunResult r = run(kProgram, {"render", path, "out.wav"}, dir.path());
    if (r.exitCode != 0) {
        return r.err.find("is cut short or damaged") != std::string::npos ? Outcome::refusedCut
                                                                          : Outcome::refusedOther;
    }
    // Whole: every frame, and the same ones.
    if (framesRendered(r) == full.frames) {
        return slurp(dir.file("out.wav")) == full.rendered ? Outcome::whole : Outcome::silentlyCut;
    }
    return r.out.find("read to its end") != std::string::npos ? Outcome::readToEnd
                                                              : Outcome::silentlyCut;
}

class CutFiles : public testing::TestWithParam<CutType> {};

// The whole file renders without a note of damage; cut two bytes short (past
// a chunk's pad byte, into the sound), in the middle or just after its header,
// it is refused or read to its end with a word, never cut without one.
TEST_P(CutFiles, AreRefusedOrReadToTheirEndWithAWord) {
    const CutType& t = GetParam();
    TempDir dir;
    const Full full = makeFull(dir, t, 0.25);
    ASSERT_GT(full.frames, 0);
    {
        const RunResult r = run(
            kProgram, {"render", dir.file(std::string("full.") + t.name), "out.wav"}, dir.path());
        EXPECT_EQ(r.out.find("ended early"), std::string::npos) << r.out;
    }
    const size_t size = full.bytes.size();
    for (size_t at : {size - 2, size / 2, std::min<size_t>(size - 2, 1200)}) {
        const Outcome o = renderCut(dir, t, full, at);
        EXPECT_NE(o, Outcome::silentlyCut) << t.name << " cut to " << at << " of " << size;
    }
}

INSTANTIATE_TEST_SUITE_P(Types, CutFiles, testing::ValuesIn(kCutTypes),
                         [](const testing::TestParamInfo<CutType>& info) {
                             std::string n = info.param.name;
                             for (char& c : n)
                                 if (c == '.') c = '_';
                             return n;
                         });

// An AIFF file with its sample rate (an 80-bit float in its COMM chunk)
// replaced by these ten bytes.
std::string aiffWithRate(const std::string& aiff, const std::string& rate) {
    std::string out = aiff;
    const size_t comm = out.find("COMM");
    return comm == std::string::npos ? out : out.replace(comm + 16, 10, rate);
}

// Damaged headers and streams: what a file is refused for, and what a pipe
// is read to its end for.
TEST(DamagedInput, IsRefusedInOneLineOrReadToItsEndFromAPipe) {
    TempDir dir;
    std::vector<float> tone(2 * 44100 / 4);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<float>(0.3 * std::sin(0.05 * i));
    writeSound(dir.file("a.aiff"), SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 2, tone);
    writeSound(dir.file("a.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, tone);
    // An Ogg stream long enough to lose its last pages and keep its first.
    std::vector<float> second(2 * 48000);
    for (size_t i = 0; i < second.size(); ++i)
        second[i] = static_cast<float>(0.5 * std::sin(0.01 * i));
    writeSound(dir.file("a.opus"), SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 2, second);
    const std::string aiff = slurp(dir.file("a.aiff"));
    spill(dir.file("nan.aiff"), aiffWithRate(aiff, std::string("\x7F\xFF\xC0\0\0\0\0\0\0\0", 10)));
    spill(dir.file("inf.aiff"), aiffWithRate(aiff, std::string("\x7F\xFF\x80\0\0\0\0\0\0\0", 10)));
    // 1e30: 2^99 times 1.578...
    spill(dir.file("huge.aiff"),
          aiffWithRate(aiff, std::string("\x40\x62\xC9\xF2\xC9\xCD\x04\x67\x4E\xDE", 10)));
    const std::string wav = slurp(dir.file("a.wav"));
    spill(dir.file("cut.wav"), wav.substr(0, wav.size() / 2));
    const std::string opus = slurp(dir.file("a.opus"));
    spill(dir.file("cut.opus"), opus.substr(0, opus.size() * 9 / 10));
    const struct {
        const char* name;
        const char* script; // "$0" is the program
        int exitCode;
        const char* line; // in the one line on stderr, or in the summary for exit 0
    } cases[] = {
        {"NotANumberRate", "\"$0\" render nan.aiff o.wav", 1, "nan.aiff declares a sample rate of"},
        {"InfiniteRate", "\"$0\" render inf.aiff o.wav", 1, "inf.aiff declares a sample rate of"},
        {"HugeRate", "\"$0\" render huge.aiff o.wav", 1, "rendering takes 1 to 768000 Hz"},
        {"CutFile", "\"$0\" render cut.wav o.wav", 1,
         "cut.wav is cut short or damaged: it declares 11025 frames but holds 5507"},
        {"CutFileFromAPipe", "cat cut.wav | \"$0\" render - o.wav", 0,
         "5507 frames at 44100 Hz; input peak"},
        {"CutFileFromAPipeSaysSo", "cat cut.wav | \"$0\" render - o.wav", 0,
         "the standard input ended early (it declares 11025 frames); read to its end, 5507 "
         "frames"},
        {"CutOpus", "\"$0\" render cut.opus o.wav --format pcm16", 1,
         "cut.opus is cut short or damaged: its sound ends early"},
        {"OpusAt44100", "\"$0\" render a.wav o.opus", 1,
         "o.opus: an Opus file holds only 8000, 12000, 16000, 24000 and 48000 Hz; the sound is "
         "at 44100 Hz (choose another output type)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = run(
            "/bin/bash", {"-o", "pipefail", "-c", c.script, programForShell(kProgram, dir.path())},
            dir.path());
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        if (c.exitCode == 0) {
            EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
            EXPECT_EQ(r.err, "");
        } else {
            ASSERT_EQ(lines(r.err).size(), 1u) << r.err;
            EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("9223372036854775807"), std::string::npos) << r.err;
        }
    }
}

// The sweep behind CutFiles, too slow for every run: a 1 s file of each
// type cut at 400 points, the outcomes counted. Run it with
//   render_tests --gtest_also_run_disabled_tests --gtest_filter='*CutSweep*'
TEST(CutSweep, DISABLED_CountsPerType) {
    size_t silent = 0;
    for (const CutType& t : kCutTypes) {
        TempDir dir;
        const Full full = makeFull(dir, t, 1.0);
        std::map<Outcome, size_t> counts;
        const size_t size = full.bytes.size();
        for (size_t k = 0; k < 400; ++k) {
            // Denser near the start, where the headers are.
            const size_t at =
                k < 100 ? k * std::min<size_t>(size, 4000) / 100 : (k - 100) * size / 300;
            if (at >= size) continue;
            ++counts[renderCut(dir, t, full, at)];
        }
        std::printf("%-14s", t.name);
        for (const auto& [o, n] : counts) std::printf("  %s %zu", outcomeName(o), n);
        std::printf("\n");
        silent += counts[Outcome::silentlyCut];
    }
    EXPECT_EQ(silent, 0u);
}

} // namespace
} // namespace kresl5::test
