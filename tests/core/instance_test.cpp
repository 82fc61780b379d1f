// SPDX-License-Identifier: MIT
// The stereo instance against the engine's block operations: a block with
// changes inside it equals the same frames cut into blocks at the changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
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

// A host's queues: one per parameter (or an id that is none), points in
// time order; a point whose value is -9 cannot be read.
struct Queue {
    int64_t id;
    std::vector<std::pair<int32_t, double>> points;
};

class TestQueues final : public ParameterQueues {
public:
    explicit TestQueues(const std::vector<Queue>& queues) : queues_(queues) {}
    int32_t queueCount() override { return static_cast<int32_t>(queues_.size()); }
    int64_t parameterOf(int32_t q) override { return queues_[static_cast<size_t>(q)].id; }
    int32_t pointCount(int32_t q) override {
        return static_cast<int32_t>(queues_[static_cast<size_t>(q)].points.size());
    }
    bool point(int32_t q, int32_t i, int32_t& offset, double& value) override {
        const auto& p = queues_[static_cast<size_t>(q)].points[static_cast<size_t>(i)];
        if (p.second == -9.0) return false;
        offset = p.first;
        value = p.second;
        return true;
    }

private:
    const std::vector<Queue>& queues_;
};

template <typename Sample>
void checkSliced(ChangeSource& given, const std::vector<Change>& applied, int32_t frames = 700) {
    const double rate = 48000.0;
    std::vector<Sample> in[2] = {tone<Sample>(frames, 0.0), tone<Sample>(frames, 1.0)};
    std::vector<Sample> out[2] = {std::vector<Sample>(frames), std::vector<Sample>(frames)};
    std::vector<Sample> want[2] = {out[0], out[1]};

    StereoInstance inst(4294967295u, 4294934529u);
    inst.setSampleRate(rate);
    inst.parameters().set(kKresl, 0.4f);
    const Sample* i2[2] = {in[0].data(), in[1].data()};
    Sample* o2[2] = {out[0].data(), out[1].data()};
    inst.process(i2, o2, frames, given);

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

template <typename Sample>
void checkQueues(const std::vector<Queue>& queues, const std::vector<Change>& applied,
                 int32_t frames = 700) {
    TestQueues host(queues);
    QueueMerge merged(host);
    checkSliced<Sample>(merged, applied, frames);
}

TEST(StereoInstance, ChangesInsideABlockEqualBlocksCutAtThem) {
    // One queue per parameter, as hosts send them, the queues not in time
    // order of each other: two points at one offset (their order kept), one
    // before the start and one past the end (clamped), values out of range
    // and NaN (the intake's), a queue of no parameter and a point that cannot
    // be read (skipped).
    const std::vector<Queue> queues = {{kSquare, {{400, 1.0}, {400, 0.5}}},
                                       {kBright, {{100, 0.3}}},
                                       {kTrim, {{-5, 0.8}}},
                                       {6, {{10, 0.0}}},
                                       {kBassis, {{300, -9.0}, {650, 0.7}}},
                                       {kOutput, {{9999, 0.5}}}};
    const std::vector<Change> sorted = {{0, kTrim, 0.8f},     {100, kBright, 0.3f},
                                        {400, kSquare, 1.0f}, {400, kSquare, 0.5f},
                                        {650, kBassis, 0.7f}, {700, kOutput, 0.5f}};
    checkQueues<float>(queues, sorted);
    checkQueues<double>(queues, sorted);
    checkQueues<float>({}, {});
    checkQueues<float>({{kTrim, {{20, 7.0}, {30, std::nan("")}}}, {kBright, {{30, -1.0}}}},
                       {{20, kTrim, 1.0f}, {30, kTrim, 1.0f}, {30, kBright, 0.0f}});

    // A list in time order as it comes; an offset below the one before takes
    // effect where the block has got to.
    const ParameterChange list[] = {{-3, kTrim, 0.8f},   {100, kBright, 0.3f},
                                    {90, kSquare, 1.0f}, {400, kSquare, 0.5f},
                                    {400, 9, 0.5f},      {9999, kOutput, 0.5f}};
    ChangeArray array(list, 6);
    checkSliced<double>(array, {{0, kTrim, 0.8f},
                                {100, kBright, 0.3f},
                                {100, kSquare, 1.0f},
                                {400, kSquare, 0.5f},
                                {700, kOutput, 0.5f}});
}

TEST(StereoInstance, AThousandChangesOfEachParameterInOneBlockKeepTheirTiming) {
    // 1,000 points for each of the six parameters in one block of 4,096
    // frames: queue after queue, as VST 3 hosts send them, and all in time
    // order, as CLAP hosts do. Both equal the changes applied one at a time.
    const int32_t frames = 4096;
    std::vector<Queue> queues;
    std::vector<Change> applied;
    for (int32_t p = 0; p < kParameterCount; ++p) {
        Queue q{p, {}};
        for (int32_t k = 0; k < 1000; ++k) {
            const int32_t offset = k * frames / 1000 + (p * 3) % 5;
            const double value = 0.001 * ((k * 37 + p * 101) % 1000);
            q.points.push_back({offset, value});
            applied.push_back({offset, p, static_cast<float>(value)});
        }
        queues.push_back(q);
    }
    std::stable_sort(applied.begin(), applied.end(),
                     [](const Change& a, const Change& b) { return a.offset < b.offset; });
    checkQueues<float>(queues, applied, frames);
    checkQueues<double>(queues, applied, frames);

    std::vector<ParameterChange> list;
    for (const Change& c : applied) list.push_back({c.offset, c.index, c.value});
    ChangeArray array(list.data(), list.size());
    checkSliced<float>(array, applied, frames);
}

TEST(StereoInstance, ZeroFramesOrMissingBuffersOnlyTakeTheChanges) {
    StereoInstance inst(7u, 9u);
    const ParameterChange changes[] = {{0, kKresl, 0.25f}, {3, 6, 0.5f}}; // 6: ignored
    ChangeArray events(changes, 2);
    float buf[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    const float* in[2] = {buf, nullptr};
    float* out[2] = {buf, buf + 2};
    inst.process(in, out, 2, events);
    EXPECT_EQ(inst.parameters().get(kKresl), 0.25f);
    EXPECT_EQ(buf[0], 0.1f);
    inst.parameters().set(kKresl, 1.0f);
    const float* in2[2] = {buf, buf + 2};
    ChangeArray again(changes, 2);
    inst.process(in2, out, 0, again);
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
