// SPDX-License-Identifier: MIT
// Every input type and encoding into every output type, as a user tries
// them: each render is written and reads back with the input's rate,
// channels and length in a sample format the type holds, or is refused with
// one line that says why (a rate or a channel count the type does not hold).
// The matrix is printed, one row for each input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "sound_test_files.h"

namespace kresl5::test {
namespace {

const std::string kProgram = KRESL5_PROGRAM;

struct MatrixInput {
    const char* name;
    const char* file;
    int format;
    int rate;
    int channels;
};

const MatrixInput kInputs[] = {
    {"wav pcm16", "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2},
    {"wav u8", "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 44100, 2},
    {"wav float", "in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2},
    {"wav double", "in.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 44100, 2},
    {"wav u-law", "in.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, 44100, 2},
    {"wav a-law", "in.wav", SF_FORMAT_WAV | SF_FORMAT_ALAW, 44100, 2},
    {"wav ms-adpcm", "in.wav", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 44100, 2},
    {"wav ima-adpcm", "in.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 44100, 2},
    {"wav gsm", "in.wav", SF_FORMAT_WAV | SF_FORMAT_GSM610, 8000, 1},
    {"aiff pcm24", "in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 44100, 2},
    {"flac pcm16", "in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2},
    {"caf alac", "in.caf", SF_FORMAT_CAF | SF_FORMAT_ALAC_20, 44100, 2},
    {"w64 float", "in.w64", SF_FORMAT_W64 | SF_FORMAT_FLOAT, 44100, 2},
    {"rf64 pcm32", "in.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_32, 44100, 2},
    {"au u-law", "in.au", SF_FORMAT_AU | SF_FORMAT_ULAW, 44100, 1},
    {"ogg vorbis", "in.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2},
    {"opus", "in.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 2},
    {"mp3", "in.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2},
};

// The first name of each output type the renderer writes.
const char* const kOutputs[] = {"wav", "aiff", "flac", "ogg", "opus", "mp3",  "caf", "w64",  "rf64",
                                "au",  "avr",  "htk",  "iff", "mat",  "mat4", "mpc", "nist", "paf",
                                "pvf", "raw",  "sds",  "sf",  "voc",  "wve",  "xi"};

// The refusals a cell may give: what the type cannot hold.
const char* const kRefusals[] = {"file holds only", "cannot hold stereo sound",
                                 "cannot hold mono sound", "cannot keep"};

std::string formatName(int subtype) {
    static const std::pair<int, const char*> names[] = {
        {SF_FORMAT_PCM_S8, "s8"},      {SF_FORMAT_PCM_U8, "u8"},
        {SF_FORMAT_PCM_16, "pcm16"},   {SF_FORMAT_PCM_24, "pcm24"},
        {SF_FORMAT_PCM_32, "pcm32"},   {SF_FORMAT_FLOAT, "float"},
        {SF_FORMAT_DOUBLE, "double"},  {SF_FORMAT_ALAW, "a-law"},
        {SF_FORMAT_DPCM_16, "dpcm16"}, {SF_FORMAT_VORBIS, "vorbis"},
        {SF_FORMAT_OPUS, "opus"},      {SF_FORMAT_MPEG_LAYER_III, "mp3"}};
    for (const auto& [code, name] : names)
        if (code == subtype) return name;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", subtype);
    return hex;
}

bool isLossy(const std::string& type) { return type == "ogg" || type == "opus" || type == "mp3"; }

TEST(TypeMatrix, EveryInputIntoEveryOutputIsWrittenOrRefusedInOneLine) {
    TempDir dir;
    std::string table = "input \\ output";
    for (const char* out : kOutputs) table += std::string(" | ") + out;
    table += "\n";
    for (const MatrixInput& in : kInputs) {
        SCOPED_TRACE(in.name);
        const int frames = in.rate / 10; // 0.1 s
        std::vector<float> s(static_cast<size_t>(frames * in.channels));
        for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<float>(0.4 * std::sin(0.02 * i));
        writeSound(dir.file(in.file), in.format, in.rate, in.channels, s);
        // What the library reads of it (block encodings fill their last
        // block).
        const sf_count_t held = readSound(dir.file(in.file)).info.frames;
        table += in.name;
        for (const char* out : kOutputs) {
            SCOPED_TRACE(out);
            const std::string name = "out" + std::to_string(&in - kInputs) + "." + out;
            const RunResult r = run(kProgram, {"render", in.file, name}, dir.path());
            std::string cell;
            if (r.exitCode == 0) {
                // A raw file has no header to say what it holds.
                if (out != std::string("raw")) {
                    const Sound back = readSound(dir.file(name));
                    EXPECT_EQ(back.info.samplerate, in.rate);
                    EXPECT_EQ(back.info.channels, in.channels);
                    // Lossy encoders add their own delay and padding.
                    if (!isLossy(out)) {
                        EXPECT_EQ(back.info.frames, held);
                    }
                    EXPECT_GT(back.info.frames, 0);
                    cell = formatName(back.info.format & SF_FORMAT_SUBMASK);
                } else {
                    EXPECT_GT(fileSize(dir.file(name)), 0);
                    cell = "raw";
                }
                EXPECT_EQ(lines(r.err).size() <= 1, true) << r.err;
            } else {
                EXPECT_EQ(r.exitCode, 1);
                ASSERT_EQ(lines(r.err).size(), 1u) << r.err;
                bool expected = false;
                for (const char* why : kRefusals) {
                    if (r.err.find(why) != std::string::npos) {
                        expected = true;
                        cell = std::string("refused: ") + why;
                    }
                }
                EXPECT_TRUE(expected) << r.err;
                if (!expected) cell = "FAILED: " + lines(r.err)[0];
                EXPECT_FALSE(exists(dir.file(name)));
            }
            table += " | " + cell;
        }
        table += "\n";
    }
    std::printf("%s", table.c_str());
}

} // namespace
} // namespace kresl5::test
