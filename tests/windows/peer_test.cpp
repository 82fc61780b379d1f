// SPDX-License-Identifier: MIT
// Tests that need another build's output, run by with_peers.sh rather than on
// their own:
//  - LinuxReference: this DLL's audio is bit-identical to the Linux plug-in's
//    (the file that kresl5_linux_reference wrote, named by KRESL5_REFERENCE);
//  - ChunkExchange: a chunk saved here (to KRESL5_CHUNK_OUT) restores the same
//    six values in the other width's DLL, and the other DLL's chunk (from
//    KRESL5_CHUNK_IN) restores them here.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kresl5/vsthost.h"
#include "reference_cases.h"

using namespace kresl5;
using wintest::AudioCase;

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::unique_ptr<host::Plugin> open() {
    std::string path = env("KRESL5_PLUGIN");
    if (path.empty()) path = KRESL5_PLUGIN_PATH;
    std::string error;
    auto plugin = host::Plugin::open(path, error);
    EXPECT_TRUE(plugin && plugin->ok()) << error;
    return plugin && plugin->ok() ? std::move(plugin) : nullptr;
}

class LinuxReference : public ::testing::TestWithParam<size_t> {};

TEST_P(LinuxReference, AudioBitIdenticalToTheLinuxPlugin) {
    const std::string file = env("KRESL5_REFERENCE");
    ASSERT_FALSE(file.empty()) << "KRESL5_REFERENCE names no reference file";
    std::vector<wintest::ReferenceCase> reference;
    ASSERT_TRUE(wintest::readReference(file, reference)) << "cannot read " << file;
    const AudioCase& c = wintest::kAudioCases[GetParam()];
    const wintest::ReferenceCase& want = reference[GetParam()];

    // Created where rand's sequence starts, as the reference program seeded
    // the Linux plug-in.
    std::unique_ptr<host::Plugin> plugin;
    std::thread([&] { plugin = open(); }).join();
    ASSERT_TRUE(plugin);
    double silence[2] = {0.0, 0.0}, first[2];
    plugin->processDouble(&silence[0], &silence[1], &first[0], &first[1], 1);
    ASSERT_EQ(wintest::seedFromSilentFrame(first[0]), want.seedL);
    ASSERT_EQ(wintest::seedFromSilentFrame(first[1]), want.seedR);

    plugin->setSampleRate(c.sampleRate);
    for (int32_t i = 0; i < kParameterCount; ++i) plugin->setParameter(i, c.params[i]);
    std::vector<unsigned char> got;
    if (c.doubleBlock) {
        got = wintest::bytesOf(wintest::runCase<double>(
            [&](const double* inL, const double* inR, double* outL, double* outR, int32_t n) {
                plugin->processDouble(inL, inR, outL, outR, n);
            }));
    } else {
        got = wintest::bytesOf(wintest::runCase<float>(
            [&](const float* inL, const float* inR, float* outL, float* outR, int32_t n) {
                plugin->processFloat(inL, inR, outL, outR, n);
            }));
    }
    ASSERT_EQ(got.size(), want.bytes.size());
    const size_t width = c.doubleBlock ? sizeof(double) : sizeof(float);
    size_t differ = 0, first_at = got.size() / width;
    for (size_t i = 0; i < got.size() / width; ++i)
        if (std::memcmp(&got[i * width], &want.bytes[i * width], width) != 0) {
            if (differ++ == 0) first_at = i;
        }
    EXPECT_EQ(differ, 0u) << "samples differ from the Linux plug-in's, the first at index "
                          << first_at << " (left channel, then right from " << wintest::kCaseFrames
                          << ")";
}

INSTANTIATE_TEST_SUITE_P(Cases, LinuxReference,
                         ::testing::Range<size_t>(0, wintest::kAudioCaseCount),
                         [](const auto& info) {
                             return std::string(wintest::kAudioCases[info.param].name);
                         });

// Six values in 0 to 1, so that loading clamps none, with bit patterns that
// show any conversion: 0.7 and 0.1 are inexact, one is the smallest subnormal.
const float kValues[kParameterCount] = {0.7f, 0.1f, 1.0f / 3.0f, 1.0f, 1.4e-45f, 0.999999f};

// The chunk's layout: six IEEE single-precision values, little-endian.
std::vector<uint8_t> expectedChunk() {
    std::vector<uint8_t> bytes;
    for (float v : kValues) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(bits >> shift));
    }
    return bytes;
}

TEST(ChunkExchange, Save) {
    const std::string file = env("KRESL5_CHUNK_OUT");
    ASSERT_FALSE(file.empty()) << "KRESL5_CHUNK_OUT names no file";
    auto plugin = open();
    ASSERT_TRUE(plugin);
    for (int32_t i = 0; i < kParameterCount; ++i) plugin->setParameter(i, kValues[i]);
    vst::VstIntPtr answer = 0;
    const std::vector<uint8_t> chunk = plugin->getChunk(false, &answer);
    EXPECT_EQ(answer, 24);
    ASSERT_EQ(chunk, expectedChunk());
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_TRUE(f) << "cannot write " << file;
    const bool written = std::fwrite(chunk.data(), 1, chunk.size(), f) == chunk.size();
    ASSERT_TRUE(std::fclose(f) == 0 && written) << "cannot write " << file;
}

TEST(ChunkExchange, Load) {
    const std::string file = env("KRESL5_CHUNK_IN");
    ASSERT_FALSE(file.empty()) << "KRESL5_CHUNK_IN names no file";
    FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_TRUE(f) << "cannot read " << file;
    std::vector<uint8_t> chunk(64);
    chunk.resize(std::fread(chunk.data(), 1, chunk.size(), f));
    std::fclose(f);
    ASSERT_EQ(chunk.size(), 24u);

    auto plugin = open();
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->setChunk(chunk, false), 0);
    for (int32_t i = 0; i < kParameterCount; ++i) {
        uint32_t got, want;
        const float v = plugin->getParameter(i);
        std::memcpy(&got, &v, sizeof got);
        std::memcpy(&want, &kValues[i], sizeof want);
        EXPECT_EQ(got, want) << "parameter " << i;
    }
    EXPECT_EQ(plugin->getChunk(true), chunk);
}

} // namespace
