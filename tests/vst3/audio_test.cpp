// SPDX-License-Identifier: MIT
// Audio through the component is bit-identical to the plug-in core's for the
// same generator seeds, in float and double blocks, with parameter changes
// inside blocks (applied at their offsets), calls of 0 frames that carry only
// changes, and activation switched off and on between blocks (a fresh start).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "fixture.h"
#include "kresl5/core/instance.h"
#include "kresl5/core/parameters.h"

namespace kresl5::vst3test {
namespace {

struct Change {
    ParamID id;
    int32 offset;
    double value;
};

// The changes of block b of n frames: a few parameters, points in and at the
// ends of the block, one value out of range, one NaN and one unknown
// parameter (ignored), made from b alone.
std::vector<Change> changesOf(int32 b, int32 n) {
    std::vector<Change> c;
    if (b % 3 == 2) return c; // some blocks carry none
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ParamID first = static_cast<ParamID>(b % 6), second = static_cast<ParamID>((b + 2) % 6);
    c.push_back({first, 0, 0.25 + 0.1 * (b % 5)});
    c.push_back({first, n / 2, 0.9 - 0.13 * (b % 4)});
    c.push_back({second, n / 3, b % 7 == 0 ? 1.7 : 0.55 + 0.05 * (b % 3)});
    c.push_back({second, n / 3, b % 5 == 0 ? nan : 0.45}); // same offset: the later wins
    if (n > 4) c.push_back({(first + 1) % 6, n - 1, b % 2 ? -0.3 : 0.6});
    c.push_back({(first + 3) % 6, n, 0.35}); // at the end: for the next block
    c.push_back({6, 1, 0.0});
    return c;
}

// The core's stored value for a normalised value from a host.
float stored(ParamID id, double v) {
    if (std::isnan(v)) return core::kParameterTable[id].defaultValue;
    return static_cast<float>(std::min(1.0, std::max(0.0, v)));
}

// The reference: the core run slice by slice, the parameters set between.
template <typename Sample>
void referenceBlock(core::StereoInstance& core, std::vector<Change> changes,
                    const Sample* const in[2], Sample* const out[2], int32 n) {
    changes.erase(
        std::remove_if(changes.begin(), changes.end(), [](const Change& c) { return c.id > 5; }),
        changes.end());
    for (Change& c : changes) c.offset = std::min(std::max(c.offset, 0), n);
    std::stable_sort(changes.begin(), changes.end(),
                     [](const Change& a, const Change& b) { return a.offset < b.offset; });
    int32 done = 0;
    auto run = [&](int32 to) {
        if (to <= done) return;
        const Sample* i2[2] = {in[0] + done, in[1] + done};
        Sample* o2[2] = {out[0] + done, out[1] + done};
        core.process(i2, o2, to - done);
        done = to;
    };
    for (const Change& c : changes) {
        run(c.offset);
        core.parameters().set(static_cast<int32>(c.id), stored(c.id, c.value));
    }
    run(n);
}

double signal(int channel, int32 i) {
    const int32 period = channel ? 89 : 97;
    const double p = static_cast<double>(i % period) / period;
    double v = 0.8 * (4.0 * p * (1.0 - p) - 0.5) + (i % 331 == 7 ? 0.6 : 0.0);
    if (i % 4000 >= 3000 && i % 4000 < 3100) v = 1e-40 * (channel ? -1 : 1); // vanishing input
    return v;
}

struct AudioCase {
    const char* name;
    double rate;
    bool doubleBlock;
    float params[6];
};

const AudioCase kCases[] = {
    {"Float44100", 44100.0, false, {0.5f, 0.75f, 0.25f, 0.6f, 0.3f, 0.9f}},
    {"Double44100", 44100.0, true, {0.5f, 0.75f, 0.25f, 0.6f, 0.3f, 0.9f}},
    {"Float96000", 96000.0, false, {0.3f, 1.0f, 1.0f, 0.2f, 0.7f, 0.5f}},
    {"Double48000", 48000.0, true, {1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f}},
};

// Test output names the case rather than its bytes.
void PrintTo(const AudioCase& c, std::ostream* os) { *os << c.name; }

class Vst3Audio : public ::testing::TestWithParam<AudioCase> {};

// One silent double frame at the defaults gives the generator states times
// 1.18e-17, which tells the seeds.
uint32_t seedFrom(double out) { return static_cast<uint32_t>(std::llround(out / 1.18e-17)); }

struct Seeds {
    uint32_t left, right;
    double first[2]; // the frame that told them
};

Seeds revealSeeds(Effect& e) {
    double z[2] = {0.0, 0.0};
    Seeds s{0, 0, {-1.0, -1.0}};
    const double* zi[2] = {&z[0], &z[1]};
    double* fo[2] = {&s.first[0], &s.first[1]};
    EXPECT_EQ(e.process(zi, fo, 1), kResultOk);
    s.left = seedFrom(s.first[0]);
    s.right = seedFrom(s.first[1]);
    EXPECT_EQ(s.first[0], static_cast<double>(s.left) * 1.18e-17);
    EXPECT_EQ(s.first[1], static_cast<double>(s.right) * 1.18e-17);
    return s;
}

// The core's instance with the component's seeds, past the frame that told
// them, as the component is.
std::unique_ptr<core::StereoInstance> referenceOf(Effect& e, double rate) {
    const Seeds seeds = revealSeeds(e);
    auto ref = std::make_unique<core::StereoInstance>(seeds.left, seeds.right);
    ref->setSampleRate(rate);
    const double z[2] = {0.0, 0.0};
    const double* zi[2] = {&z[0], &z[1]};
    double o[2];
    double* o2[2] = {&o[0], &o[1]};
    ref->process(zi, o2, 1);
    EXPECT_EQ(o[0], seeds.first[0]);
    EXPECT_EQ(o[1], seeds.first[1]);
    return ref;
}

// n frames of the signal from frame `at` on, with the changes, through the
// component and through the core applying them one at a time.
template <typename Sample>
::testing::AssertionResult sameAsCore(Effect& e, core::StereoInstance& ref,
                                      const std::vector<Change>& list, int32 n, int32 at) {
    ParameterChanges changes;
    for (const Change& c : list) changes.add(c.id, c.offset, c.value);
    std::vector<Sample> in[2], got[2], want[2];
    for (int ch = 0; ch < 2; ++ch) {
        in[ch].resize(static_cast<size_t>(n) + 1);
        for (int32 i = 0; i < n; ++i)
            in[ch][static_cast<size_t>(i)] = static_cast<Sample>(signal(ch, at + i));
        got[ch].assign(in[ch].size(), Sample(-7));
        want[ch].assign(in[ch].size(), Sample(-7));
    }
    const Sample* i2[2] = {in[0].data(), in[1].data()};
    Sample* g2[2] = {got[0].data(), got[1].data()};
    Sample* w2[2] = {want[0].data(), want[1].data()};
    const tresult r = e.process(i2, g2, n, &changes);
    if (r != kResultOk) return ::testing::AssertionFailure() << "process answered " << r;
    referenceBlock(ref, list, i2, w2, n);
    for (int ch = 0; ch < 2; ++ch)
        if (std::memcmp(got[ch].data(), want[ch].data(), got[ch].size() * sizeof(Sample)) != 0)
            return ::testing::AssertionFailure() << "channel " << ch << " differs";
    return ::testing::AssertionSuccess();
}

template <typename Sample>
void compareWithCore(const AudioCase& k) {
    auto l = load();
    ASSERT_TRUE(l);
    Effect& e = *l.effect;
    ASSERT_TRUE(e.start(k.rate, sizeof(Sample) == 8 ? kSample64 : kSample32));

    const auto reference = referenceOf(e, k.rate);
    core::StereoInstance& ref = *reference;

    // The case's settings arrive as changes at offset 0 of a call of 0 frames.
    ParameterChanges changes;
    for (ParamID id = 0; id < 6; ++id) {
        changes.add(id, 0, k.params[id]);
        ref.parameters().set(static_cast<int32>(id), k.params[id]);
    }
    const Sample* none[2] = {nullptr, nullptr};
    Sample* noneOut[2] = {nullptr, nullptr};
    ASSERT_EQ(e.process(none, noneOut, 0, &changes), kResultOk);

    const int32 pattern[] = {512, 1, 333, 64, 7, 1024, 0, 200};
    int32 at = 0;
    for (int32 b = 0; b < 40; ++b) {
        const int32 n = pattern[b % 8];
        ASSERT_TRUE(sameAsCore<Sample>(e, ref, changesOf(b, n), n, at)) << "block " << b;
        at += n;
        // Switching off and on between blocks starts the engine afresh, with
        // two new seeds from rand; the parameters stay as they are.
        if (b % 10 == 9) {
            e.stop();
            std::srand(static_cast<unsigned>(1000 + b));
            ASSERT_TRUE(e.start(k.rate, sizeof(Sample) == 8 ? kSample64 : kSample32));
            std::srand(static_cast<unsigned>(1000 + b));
            ref.reseed();
        }
    }
    // Every change the host sent shows in the component's saved state.
    unsigned char refState[core::kStateSize];
    core::writeState(ref.parameters(), refState);
    EXPECT_EQ(e.state(), std::vector<uint8_t>(refState, refState + core::kStateSize));
}

TEST_P(Vst3Audio, BitIdenticalToTheCoreWithChangesInsideBlocks) {
    if (GetParam().doubleBlock)
        compareWithCore<double>(GetParam());
    else
        compareWithCore<float>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, Vst3Audio, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// 1,000 points for each parameter in one block of 4,096 frames at 96 kHz,
// queue after queue as hosts send them: every point takes effect at its own
// offset, as the core applying them one at a time.
TEST(Vst3Audio, AThousandPointsPerParameterInOneBlockKeepTheirOffsets) {
    auto l = load();
    ASSERT_TRUE(l);
    Effect& e = *l.effect;
    ASSERT_TRUE(e.start(96000.0, kSample64));
    const auto ref = referenceOf(e, 96000.0);
    const int32 n = 4096;
    std::vector<Change> list;
    for (ParamID id = 0; id < 6; ++id)
        for (int32 k = 0; k < 1000; ++k)
            list.push_back(
                {id, k * n / 1000 + static_cast<int32>(id), 0.001 * ((k * 37 + id * 101) % 1000)});
    EXPECT_TRUE(sameAsCore<double>(e, *ref, list, n, 1));
}

// The component draws its generator seeds from the C library's rand when it
// is made, left first, each from the first draw that is not 0; making the
// controller draws nothing, and starting to process does not reseed.
TEST(Vst3Seeding, ComponentDrawsItsSeedsFromRandWhenMade) {
    auto m = openModule();
    ASSERT_TRUE(m);
    auto draw = [] {
        uint32_t state = 1;
        while (state < 16386u) state = 0u - static_cast<uint32_t>(std::rand());
        return state;
    };
    std::srand(4711);
    const uint32_t left = draw(), right = draw(), nextLeft = draw();
    std::srand(4711);
    std::string error;
    auto e = Effect::create(m->factory(), error);
    ASSERT_TRUE(e) << error;
    ASSERT_TRUE(e->start(44100.0, kSample64));
    const Seeds s = revealSeeds(*e);
    EXPECT_EQ(s.left, left);
    EXPECT_EQ(s.right, right);
    // The next instance continues the sequence.
    auto other = Effect::create(m->factory(), error);
    ASSERT_TRUE(other) << error;
    ASSERT_TRUE(other->start(44100.0, kSample64));
    EXPECT_EQ(revealSeeds(*other).left, nextLeft);
}

// Blocks without buffers, or with fewer than two channels, leave the output
// alone and still take the changes.
TEST(Vst3Audio, BlocksWithoutUsableBuffersOnlyTakeTheChanges) {
    auto l = load();
    ASSERT_TRUE(l);
    Effect& e = *l.effect;
    ASSERT_TRUE(e.start(44100.0, kSample32));
    float in[2][16] = {}, out[2][16];
    std::fill(&out[0][0], &out[0][0] + 32, 5.0f);
    float* inList[2] = {in[0], in[1]};
    float* outList[2] = {out[0], out[1]};
    AudioBusBuffers inBus{}, outBus{};
    inBus.numChannels = outBus.numChannels = 1;
    inBus.channelBuffers32 = inList;
    outBus.channelBuffers32 = outList;
    ParameterChanges changes;
    changes.add(2, 3, 0.75);
    ProcessData data{};
    data.symbolicSampleSize = kSample32;
    data.numSamples = 16;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.inputParameterChanges = changes.changes();
    IAudioProcessor* p = e.processor();
    EXPECT_EQ(p->vtbl->process(p, &data), kResultOk);
    for (float v : out[0]) EXPECT_EQ(v, 5.0f);
    data.numInputs = data.numOutputs = 0;
    data.inputs = data.outputs = nullptr;
    EXPECT_EQ(p->vtbl->process(p, &data), kResultOk);
    EXPECT_EQ(e.state()[8 + 3], 0x3F); // Square 0.75 = 0x3F400000
    data.symbolicSampleSize = 7;
    EXPECT_EQ(p->vtbl->process(p, &data), kInvalidArgument);
    EXPECT_EQ(p->vtbl->process(p, nullptr), kInvalidArgument);
}

} // namespace
} // namespace kresl5::vst3test
