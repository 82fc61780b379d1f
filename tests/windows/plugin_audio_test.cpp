// SPDX-License-Identifier: MIT
// The Windows plug-in DLL loaded and driven as a host does: its noise seeds
// come from the Windows C library's rand, and its audio is bit-identical to
// the engine's for the same seeds, in float and double blocks with every
// stage on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kresl5/core/instance.h"
#include "kresl5/vsthost.h"
#include "reference_cases.h"

using namespace kresl5;
using wintest::AudioCase;

namespace {

std::string pluginPath() {
    if (const char* env = std::getenv("KRESL5_PLUGIN"); env && *env) return env;
    return KRESL5_PLUGIN_PATH;
}

std::unique_ptr<host::Plugin> open() {
    std::string error;
    auto plugin = host::Plugin::open(pluginPath(), error);
    EXPECT_TRUE(plugin && plugin->ok()) << error;
    return plugin && plugin->ok() ? std::move(plugin) : nullptr;
}

// Creates the effect in a thread of its own, where the C library's rand has
// not been called yet, as a host's loader thread may.
std::unique_ptr<host::Plugin> openInFreshThread() {
    std::unique_ptr<host::Plugin> plugin;
    std::thread([&] { plugin = open(); }).join();
    return plugin;
}

struct Seeds {
    uint32_t left, right;
};

// One silent frame through the double block: its output is the generator
// states x 1.18e-17, exactly.
Seeds revealSeeds(host::Plugin& plugin) {
    double in[2] = {0.0, 0.0}, out[2] = {-1.0, -1.0};
    plugin.processDouble(&in[0], &in[1], &out[0], &out[1], 1);
    const Seeds s{wintest::seedFromSilentFrame(out[0]), wintest::seedFromSilentFrame(out[1])};
    EXPECT_EQ(out[0], static_cast<double>(s.left) * 1.18e-17);
    EXPECT_EQ(out[1], static_cast<double>(s.right) * 1.18e-17);
    return s;
}

template <typename Sample>
std::vector<Sample> throughPlugin(host::Plugin& plugin, const AudioCase& c) {
    plugin.setSampleRate(c.sampleRate);
    for (int32_t i = 0; i < kParameterCount; ++i) plugin.setParameter(i, c.params[i]);
    return wintest::runCase<Sample>(
        [&](const Sample* inL, const Sample* inR, Sample* outL, Sample* outR, int32_t n) {
            if constexpr (sizeof(Sample) == sizeof(double))
                plugin.processDouble(inL, inR, outL, outR, n);
            else
                plugin.processFloat(inL, inR, outL, outR, n);
        });
}

// The plug-in core linked into this program, from the same seeds and the same
// first silent frame at the default settings.
template <typename Sample>
std::vector<Sample> throughEngine(Seeds seeds, const AudioCase& c) {
    core::StereoInstance instance(seeds.left, seeds.right);
    {
        const double in[2] = {0.0, 0.0};
        double out[2];
        const double* i2[2] = {&in[0], &in[1]};
        double* o2[2] = {&out[0], &out[1]};
        instance.process(i2, o2, 1);
    }
    for (int32_t i = 0; i < kParameterCount; ++i) instance.parameters().set(i, c.params[i]);
    instance.setSampleRate(c.sampleRate);
    return wintest::runCase<Sample>(
        [&](const Sample* inL, const Sample* inR, Sample* outL, Sample* outR, int32_t n) {
            const Sample* in[2] = {inL, inR};
            Sample* out[2] = {outL, outR};
            instance.process(in, out, n);
        });
}

template <typename Sample>
size_t firstDifference(const std::vector<Sample>& a, const std::vector<Sample>& b) {
    if (a.size() != b.size()) return 0;
    const auto ba = wintest::bytesOf(a), bb = wintest::bytesOf(b);
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&ba[i * sizeof(Sample)], &bb[i * sizeof(Sample)], sizeof(Sample)) != 0)
            return i;
    return a.size();
}

class PluginAudio : public ::testing::TestWithParam<AudioCase> {};

TEST_P(PluginAudio, BitIdenticalToTheEngineForTheSameSeeds) {
    const AudioCase& c = GetParam();
    auto plugin = openInFreshThread();
    ASSERT_TRUE(plugin);
    const Seeds seeds = revealSeeds(*plugin);
    if (c.doubleBlock) {
        const auto got = throughPlugin<double>(*plugin, c);
        const auto want = throughEngine<double>(seeds, c);
        EXPECT_EQ(firstDifference(got, want), got.size()) << "first differing sample (L then R)";
    } else {
        const auto got = throughPlugin<float>(*plugin, c);
        const auto want = throughEngine<float>(seeds, c);
        EXPECT_EQ(firstDifference(got, want), got.size()) << "first differing sample (L then R)";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PluginAudio, ::testing::ValuesIn(wintest::kAudioCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Within one build the DLL and the engine call the same C library, so any
// values and rates match too, also those whose powers the C libraries round
// differently (these are left out of the comparison with the Linux build).
const AudioCase kAnyValueCases[] = {
    {"AnyValues48000Float", 48000.0f, {0.3f, 0.7f, 0.45f, 0.6f, 0.35f, 0.8f}, false},
    {"AnyValues48000Double", 48000.0f, {0.3f, 0.7f, 0.45f, 0.6f, 0.35f, 0.8f}, true},
    {"AnyValues96000Float", 96000.0f, {0.9f, 0.1f, 0.7f, 0.85f, 0.2f, 0.95f}, false},
};
INSTANTIATE_TEST_SUITE_P(AnyValues, PluginAudio, ::testing::ValuesIn(kAnyValueCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The generator seeds come from the Windows C library's rand, whose draws are
// at most 32767: every seed lies from 2^32 - 32767 to 2^32 - 1. A fresh thread
// starts rand's sequence anew, so the first effect created there draws the
// sequence's first two values; later effects in the same thread continue it.
TEST(Seeding, SeedsComeFromTheWindowsRandSequence) {
    std::vector<Seeds> seeds;
    std::thread([&] {
        for (int k = 0; k < 4; ++k) {
            auto plugin = open();
            ASSERT_TRUE(plugin);
            seeds.push_back(revealSeeds(*plugin));
        }
    }).join();
    ASSERT_EQ(seeds.size(), 4u);
    EXPECT_EQ(seeds[0].left, wintest::kFreshSeedL);
    EXPECT_EQ(seeds[0].right, wintest::kFreshSeedR);
    // The same generator, stepped in this test: state x 214013 + 2531011.
    uint32_t state = 1;
    auto draw = [&] {
        state = state * 214013u + 2531011u;
        return (state >> 16) & 0x7fffu;
    };
    for (const Seeds& s : seeds) {
        EXPECT_GE(s.left, wintest::kLowestWindowsSeed);
        EXPECT_GE(s.right, wintest::kLowestWindowsSeed);
        uint32_t r;
        while ((r = draw()) == 0) {}
        EXPECT_EQ(s.left, 0u - r);
        while ((r = draw()) == 0) {}
        EXPECT_EQ(s.right, 0u - r);
    }
}

// Effects created one after another in the host's thread continue one
// sequence: no two instances start alike.
TEST(Seeding, InstancesInOneThreadStartFromDifferentStates) {
    auto a = open();
    auto b = open();
    ASSERT_TRUE(a && b);
    const Seeds sa = revealSeeds(*a), sb = revealSeeds(*b);
    for (uint32_t s : {sa.left, sa.right, sb.left, sb.right})
        EXPECT_GE(s, wintest::kLowestWindowsSeed);
    EXPECT_NE(sa.left, sb.left);
    EXPECT_NE(sa.right, sb.right);
}

} // namespace
