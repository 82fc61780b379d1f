// SPDX-License-Identifier: MIT
// Audio through the plug-in library is bit for bit the engine's own output
// for the same generator seeds.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <thread>
#include <vector>

#include "kresl5/core/instance.h"
#include "plugin_fixture.h"

namespace kresl5::test {
namespace {

// A fresh instance runs with every stage off, so the first frame of a silent
// double block is each generator's state times 1.18e-17. Runs the same block
// on a reference instance seeded with the recovered values; both are then in
// step.
struct Seeds {
    uint32_t left;
    uint32_t right;
};

Seeds recoverSeeds(host::Plugin& plugin, core::StereoInstance& reference) {
    double in[2] = {0.0, 0.0};
    double out[2] = {1.0, 1.0};
    plugin.processDouble(&in[0], &in[1], &out[0], &out[1], 1);
    const Seeds seeds{static_cast<uint32_t>(std::llround(out[0] / 1.18e-17)),
                      static_cast<uint32_t>(std::llround(out[1] / 1.18e-17))};
    reference.reseed(seeds.left, seeds.right);
    reference.parameters().reset();
    reference.setSampleRate(44100.0);
    const double* const rin[2] = {&in[0], &in[1]};
    double check[2];
    double* const rout[2] = {&check[0], &check[1]};
    reference.process(rin, rout, 1);
    EXPECT_EQ(std::memcmp(check, out, sizeof out), 0) << "seed recovery";
    return seeds;
}

// A test signal with a quiet passage, so the tiny-input substitution and the
// tracker's direction changes are all exercised.
double signal(size_t i, int channel) {
    if (i % 700 > 600) return 0.0;
    const double t = static_cast<double>(i);
    return 0.6 * std::sin(t * (channel ? 0.031 : 0.017)) + 0.2 * std::sin(t * 0.41 + channel);
}

enum class Kind { Float, Double, Alternate };

struct AudioCase {
    const char* name;
    Kind kind;
    bool inPlace;
    float sampleRate;    // 0: never set, the plug-in's default must be 44100
    const float* values; // six values
};

void PrintTo(const AudioCase& c, std::ostream* os) { *os << c.name; }

class Audio : public ::testing::TestWithParam<AudioCase> {};

template <typename Sample>
void compareBlock(host::Plugin& plugin, core::StereoInstance& reference, size_t start,
                  int32_t frames, bool inPlace) {
    const size_t n = static_cast<size_t>(frames > 0 ? frames : 0) + 1;
    std::vector<Sample> inL(n), inR(n), outL(n, Sample(-7)), outR(n, Sample(-7));
    for (size_t i = 0; i < n; ++i) {
        inL[i] = static_cast<Sample>(signal(start + i, 0));
        inR[i] = static_cast<Sample>(signal(start + i, 1));
    }
    std::vector<Sample> expectL(n, Sample(-7)), expectR(n, Sample(-7));
    const Sample* const rin[2] = {inL.data(), inR.data()};
    Sample* const rout[2] = {expectL.data(), expectR.data()};
    reference.process(rin, rout, frames);

    if (inPlace) {
        outL = inL;
        outR = inR;
        // The frame after the block keeps its input: nothing is written past it.
        expectL.back() = inL.back();
        expectR.back() = inR.back();
        if constexpr (sizeof(Sample) == 4)
            plugin.processFloat(outL.data(), outR.data(), outL.data(), outR.data(), frames);
        else
            plugin.processDouble(outL.data(), outR.data(), outL.data(), outR.data(), frames);
    } else {
        if constexpr (sizeof(Sample) == 4)
            plugin.processFloat(inL.data(), inR.data(), outL.data(), outR.data(), frames);
        else
            plugin.processDouble(inL.data(), inR.data(), outL.data(), outR.data(), frames);
    }
    ASSERT_EQ(std::memcmp(outL.data(), expectL.data(), n * sizeof(Sample)), 0)
        << "left, block at " << start << " of " << frames;
    ASSERT_EQ(std::memcmp(outR.data(), expectR.data(), n * sizeof(Sample)), 0)
        << "right, block at " << start << " of " << frames;
}

TEST_P(Audio, BitIdenticalToTheEngine) {
    const AudioCase& c = GetParam();
    auto plugin = openPlugin();
    ASSERT_TRUE(plugin && plugin->ok());
    core::StereoInstance reference(1, 1);
    recoverSeeds(*plugin, reference);

    if (c.sampleRate > 0.0f) plugin->setSampleRate(c.sampleRate);
    plugin->setBlockSize(1024);
    plugin->setActive(true);
    for (int i = 0; i < 6; ++i) {
        plugin->setParameter(i, c.values[i]);
        reference.parameters().set(i, c.values[i]);
    }
    reference.setSampleRate(c.sampleRate > 0.0f ? c.sampleRate : 44100.0);

    const int32_t lengths[] = {1, 17, 256, 0, -3, 1000, 3, 2048, 64};
    size_t start = 0;
    int k = 0;
    for (int32_t frames : lengths) {
        const bool useFloat = c.kind == Kind::Float || (c.kind == Kind::Alternate && k++ % 2 == 0);
        if (useFloat)
            compareBlock<float>(*plugin, reference, start, frames, c.inPlace);
        else
            compareBlock<double>(*plugin, reference, start, frames, c.inPlace);
        if (HasFatalFailure()) return;
        if (frames > 0) start += static_cast<size_t>(frames);
    }
}

constexpr float kAllOn[6] = {0.6f, 0.9f, 0.3f, 0.5f, 0.3f, 0.8f};
constexpr float kDefaults[6] = {1, 1, 0, 1, 0, 1};
constexpr float kHard[6] = {0.1f, 0.2f, 1.0f, 0.0f, 1.0f, 0.3f};

INSTANTIATE_TEST_SUITE_P(
    Blocks, Audio,
    ::testing::Values(AudioCase{"FloatSeparate", Kind::Float, false, 0, kAllOn},
                      AudioCase{"FloatInPlace", Kind::Float, true, 0, kAllOn},
                      AudioCase{"DoubleSeparate", Kind::Double, false, 0, kAllOn},
                      AudioCase{"DoubleInPlace", Kind::Double, true, 0, kAllOn},
                      AudioCase{"AlternateAt48k", Kind::Alternate, false, 48000, kAllOn},
                      AudioCase{"AlternateInPlaceAt96k", Kind::Alternate, true, 96000, kHard},
                      AudioCase{"DefaultsAt44k1", Kind::Alternate, false, 44100, kDefaults},
                      AudioCase{"HardAt22k05", Kind::Float, false, 22050, kHard}),
    [](const ::testing::TestParamInfo<AudioCase>& info) { return std::string(info.param.name); });

// The rate matters for these settings, so running at 44100 before any rate is
// set is a real check: the same block at 48000 differs.
TEST(AudioRate, DefaultRateIs44100) {
    auto plugin = openPlugin();
    ASSERT_TRUE(plugin && plugin->ok());
    core::StereoInstance at44k1(1, 1), at48k(1, 1);
    const Seeds seeds = recoverSeeds(*plugin, at44k1);
    at48k.reseed(seeds.left, seeds.right);
    {
        double z[2] = {0.0, 0.0}, o[2];
        const double* const in[2] = {&z[0], &z[1]};
        double* const out[2] = {&o[0], &o[1]};
        at48k.process(in, out, 1);
    }
    for (int i = 0; i < 6; ++i) {
        plugin->setParameter(i, kAllOn[i]);
        at44k1.parameters().set(i, kAllOn[i]);
        at48k.parameters().set(i, kAllOn[i]);
    }
    at48k.setSampleRate(48000.0);
    std::vector<float> inL(512), inR(512), out44L(512), out44R(512), out48L(512), out48R(512),
        gotL(512), gotR(512);
    for (size_t i = 0; i < 512; ++i)
        inL[i] = static_cast<float>(signal(i, 0)), inR[i] = static_cast<float>(signal(i, 1));
    const float* const in[2] = {inL.data(), inR.data()};
    float* const o44[2] = {out44L.data(), out44R.data()};
    float* const o48[2] = {out48L.data(), out48R.data()};
    at44k1.process(in, o44, 512);
    at48k.process(in, o48, 512);
    plugin->processFloat(inL.data(), inR.data(), gotL.data(), gotR.data(), 512);
    EXPECT_EQ(std::memcmp(gotL.data(), out44L.data(), 512 * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(gotR.data(), out44R.data(), 512 * sizeof(float)), 0);
    EXPECT_NE(std::memcmp(out48L.data(), out44L.data(), 512 * sizeof(float)), 0);
}

TEST(AudioRate, ParameterChangeTakesEffectFromTheNextBlock) {
    auto plugin = openPlugin();
    ASSERT_TRUE(plugin && plugin->ok());
    core::StereoInstance reference(1, 1);
    recoverSeeds(*plugin, reference);
    for (int i = 0; i < 6; ++i) {
        plugin->setParameter(i, kAllOn[i]);
        reference.parameters().set(i, kAllOn[i]);
    }
    compareBlock<float>(*plugin, reference, 0, 300, false);
    plugin->setParameter(kOutput, 0.25f);
    reference.parameters().set(kOutput, 0.25f);
    compareBlock<double>(*plugin, reference, 300, 300, false);
}

#if !defined(_WIN32)
// In one process the plug-in draws its seeds from the test's own C library
// sequence: left from the first non-zero draw, right from the next.
TEST(AudioSeeds, SeedsAreTwoDrawsLeftFirst) {
    std::srand(9001);
    const int first = std::rand();
    const int second = std::rand();
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    std::srand(9001);
    auto plugin = openPlugin();
    ASSERT_TRUE(plugin && plugin->ok());
    core::StereoInstance reference(1, 1);
    const Seeds seeds = recoverSeeds(*plugin, reference);
    EXPECT_EQ(seeds.left, 0u - static_cast<uint32_t>(first));
    EXPECT_EQ(seeds.right, 0u - static_cast<uint32_t>(second));
}
#endif

TEST(AudioNull, NullChannelArraysAreAnEmptyBlock) {
    auto plugin = openPlugin();
    ASSERT_TRUE(plugin && plugin->ok());
    core::StereoInstance reference(1, 1);
    recoverSeeds(*plugin, reference);
    plugin->processFloat(static_cast<float**>(nullptr), nullptr, 64);
    plugin->processDouble(static_cast<double**>(nullptr), nullptr, 64);
    float* noChannels[2] = {nullptr, nullptr};
    plugin->processFloat(noChannels, noChannels, 64);
    // The state did not move: the next block still matches the reference.
    compareBlock<double>(*plugin, reference, 0, 32, false);
}

} // namespace
} // namespace kresl5::test

namespace kresl5::test {
namespace {

// Host threads store values, change the rate and read texts and chunks while
// the audio thread runs blocks. Nothing here may race (a thread-sanitizer
// build checks that); every block still writes finite output.
TEST(AudioThreads, RequestsWhileBlocksRun) {
    auto plugin = openPlugin();
    ASSERT_TRUE(plugin && plugin->ok());
    std::atomic<bool> done{false};
    std::thread requests([&] {
        for (int round = 0; !done.load() && round < 100000; ++round) {
            const float v = static_cast<float>(round % 100) / 100.0f;
            for (int i = 0; i < 6; ++i) plugin->setParameter(i, v);
            plugin->parameterDisplay(round % 6);
            plugin->getParameter(round % 6);
            if (round % 50 == 0) plugin->setSampleRate(round % 100 ? 48000.0f : 44100.0f);
        }
    });
    std::vector<float> l(256), r(256);
    bool finite = true;
    for (int block = 0; block < 200; ++block) {
        for (size_t i = 0; i < l.size(); ++i) {
            l[i] = static_cast<float>(signal(i, 0));
            r[i] = static_cast<float>(signal(i, 1));
        }
        plugin->processFloat(l.data(), r.data(), l.data(), r.data(), 256);
        for (size_t i = 0; i < l.size(); ++i)
            finite = finite && std::isfinite(l[i]) && std::isfinite(r[i]);
    }
    done = true;
    requests.join();
    EXPECT_TRUE(finite);
}

} // namespace
} // namespace kresl5::test
