// The stereo instance against the engine's block operations: a block with
// changes inside it equals the same frames cut into blocks at the changes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "kresl5/core/instance.h"

namespace kresl5::core {
namespace {

template <typename Sample>
std::vector<Sample> tone(size_t n, double phase) {
    std::vector<Sample> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<Sample>(0.6 * std::sin(0.031 * i + phase));
    return v;
}

template <typename Sample>
bool sameBits(const std::vector<Sample>& a, const std::vector<Sample>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Sample)) == 0;
}

struct Change {
    int32_t offset, index;
    float value;
};

// The reference: the engine over the blocks between the changes, each with
// the values stored at its start.
template <typename Sample>
void reference(EngineState& st, ParameterSet& p, double rate, const std::vector<Sample>* in,
               std::vector<Sample>* out, int32_t frames, std::vector<Change> sorted) {
    int32_t done = 0;
    auto run = [&](int32_t to) {
        if (to <= done) return;
        const Sample* i2[2] = {in[0].data() + done, in[1].data() + done};
        Sample* o2[2] = {out[0].data() + done, out[1].data() + done};
        const BlockValues b = makeBlockValues(rate, p.snapshot());
        if constexpr (sizeof(Sample) == 4)
            processFloatBlock(st, b, i2, o2, to - done);
        else
            processDoubleBlock(st, b, i2, o2, to - done);
        done = to;
    };
    for (const Change& c : sorted) {
        run(std::min(std::max(c.offset, 0), frames));
        p.set(c.index, c.value);
    }
    run(frames);
}

template <typename Sample>
void checkSliced(const std::vector<Change>& given, const std::vector<Change>& applied) {
    const int32_t frames = 700;
    const double rate = 48000.0;
    std::vector<Sample> in[2] = {tone<Sample>(frames, 0.0), tone<Sample>(frames, 1.0)};
    std::vector<Sample> out[2] = {std::vector<Sample>(frames), std::vector<Sample>(frames)};
    std::vector<Sample> want[2] = {out[0], out[1]};

    StereoInstance inst(4294967295u, 4294934529u);
    inst.setSampleRate(rate);
    inst.parameters().set(kKresl, 0.4f);
    ParameterEvents events;
    for (const Change& c : given) events.add(c.offset, c.index, c.value);
    const Sample* i2[2] = {in[0].data(), in[1].data()};
    Sample* o2[2] = {out[0].data(), out[1].data()};
    inst.process(i2, o2, frames, events);

    EngineState st;
    initState(st, 4294967295u, 4294934529u);
    ParameterSet p;
    p.set(kKresl, 0.4f);
    reference(st, p, rate, in, want, frames, applied);

    EXPECT_TRUE(sameBits(out[0], want[0]));
    EXPECT_TRUE(sameBits(out[1], want[1]));
    EXPECT_EQ(std::memcmp(&st, &inst.engineState(), sizeof st), 0);
    for (int32_t i = 0; i < kParameterCount; ++i) EXPECT_EQ(inst.parameters().get(i), p.get(i));
}

TEST(StereoInstance, ChangesInsideABlockEqualBlocksCutAtThem) {
    // Out of order, two at one offset (added order kept), one before the
    // start and one past the end (clamped).
    const std::vector<Change> given = {{400, kSquare, 1.0f}, {100, kBright, 0.3f},
                                       {400, kSquare, 0.5f}, {-5, kTrim, 0.8f},
                                       {650, kBassis, 0.7f}, {9999, kOutput, 0.5f}};
    const std::vector<Change> sorted = {{0, kTrim, 0.8f},     {100, kBright, 0.3f},
                                        {400, kSquare, 1.0f}, {400, kSquare, 0.5f},
                                        {650, kBassis, 0.7f}, {700, kOutput, 0.5f}};
    checkSliced<float>(given, sorted);
    checkSliced<double>(given, sorted);
    checkSliced<float>({}, {});
}

TEST(StereoInstance, AFullListStillAppliesEveryValueAtItsLastOffset) {
    std::vector<Change> given, applied;
    for (size_t i = 0; i < ParameterEvents::kCapacity; ++i) {
        const Change c{static_cast<int32_t>(i * 5), kBassis, 0.001f * static_cast<float>(i)};
        given.push_back(c);
        applied.push_back(c);
    }
    given.push_back({10, kSquare, 0.9f}); // past the capacity
    given.push_back({3, kBassis, 0.25f});
    applied.push_back({applied.back().offset, kSquare, 0.9f});
    applied.push_back({applied.back().offset, kBassis, 0.25f});
    checkSliced<float>(given, applied);
}

TEST(StereoInstance, ZeroFramesOrMissingBuffersOnlyTakeTheChanges) {
    StereoInstance inst(7u, 9u);
    ParameterEvents events;
    events.add(0, kKresl, 0.25f);
    events.add(3, 6, 0.5f); // not a parameter: ignored
    float buf[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    const float* in[2] = {buf, nullptr};
    float* out[2] = {buf, buf + 2};
    inst.process(in, out, 2, events);
    EXPECT_EQ(inst.parameters().get(kKresl), 0.25f);
    EXPECT_EQ(buf[0], 0.1f);
    inst.parameters().set(kKresl, 1.0f);
    const float* in2[2] = {buf, buf + 2};
    inst.process(in2, out, 0, events);
    EXPECT_EQ(inst.parameters().get(kKresl), 0.25f);
    EngineState fresh;
    initState(fresh, 7u, 9u);
    EXPECT_EQ(std::memcmp(&fresh, &inst.engineState(), sizeof fresh), 0);
}

TEST(ChannelInstance, RunsTheOneChannelChainAndDrawsOnlyOnReset) {
    std::srand(5);
    const int first = std::rand();
    std::srand(5);
    ChannelInstance ch; // draws nothing
    EXPECT_EQ(std::rand(), first);
    ch.reset(0xABCDEFu);
    ChannelState ref;
    initChannel(ref, 0xABCDEFu);
    ParameterSet p;
    p.set(kKresl, 0.3f);
    std::vector<float> in = tone<float>(64, 0.5), out(64), want(64);
    ch.process(44100.0, p.snapshot(), in.data(), out.data(), 32, 2);
    processChannel(ref, makeBlockValues(44100.0, p.snapshot()), in.data(), want.data(), 32, 2);
    EXPECT_TRUE(sameBits(out, want));
}

} // namespace
} // namespace kresl5::core
