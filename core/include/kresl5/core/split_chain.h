// SPDX-License-Identifier: MIT
// The stereo chain with one fixed setting, whole or in three parts that three
// threads run one after another over the same frames: the front (reading,
// tiny inputs, the crossing tracker, the first Bright pass), the middle (the
// first Bassis pass, the rate reducer) and the back (the second passes, the
// gain, the dither and writing). Each part keeps its own copy of the state, on
// cache lines of its own, and hands the next part the working values of every
// frame; the back's output is the whole chain's, bit for bit.
//
// Threads: each part belongs to one thread at a time, and a part runs a span
// of frames only after the part before has finished it (the caller passes
// the span on with the synchronisation of its choice). The whole chain and
// the parts are not mixed in one run. Nothing allocates, locks or throws
// apart from the construction of a HandoffBuffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kresl5/core/instance.h"
#include "kresl5/engine.h"
#include "kresl5/parameters.h"

namespace kresl5::core {

// Where a span of frames passes from one part to the next: the working values
// after the front and after the middle, and the generator states that the
// front hands to the back.
struct Handoff {
    static constexpr size_t kFrontValues = kFrontValuesPerFrame;
    static constexpr size_t kMiddleValues = kMiddleValuesPerFrame;
    static constexpr size_t kStates = 2;

    double* front = nullptr;
    double* middle = nullptr;
    uint32_t* states = nullptr;

    // The same buffers from `frames` frames on.
    Handoff at(size_t frames) const {
        return {front + kFrontValues * frames, middle + kMiddleValues * frames,
                states + kStates * frames};
    }
};

// The storage of the hand-offs for a number of frames.
class HandoffBuffer {
public:
    explicit HandoffBuffer(size_t frames);
    Handoff handoff() {
        return {values_.data(), values_.data() + Handoff::kFrontValues * frames_, states_.data()};
    }
    size_t frames() const { return frames_; }

private:
    size_t frames_;
    std::vector<double> values_;
    std::vector<uint32_t> states_;
};

class SplitChain {
public:
    // The generators seeded from rand, as a plug-in instance seeds them.
    SplitChain(double sampleRate, const ParameterSet::Snapshot& params);
    // The generators start from the given states (never 0).
    SplitChain(double sampleRate, const ParameterSet::Snapshot& params, uint32_t noiseL,
               uint32_t noiseR);

    // Whether the parts share out enough work to be worth three threads: an
    // averager or the rate reducer runs (without them the whole chain is
    // quick).
    bool gainsFromParts() const;

    // The whole chain, one block.
    void process(const float* const in[2], float* const out[2], int32_t frames);
    void process(const double* const in[2], double* const out[2], int32_t frames);

    // The parts, one block each, through the hand-off of its frames.
    void front(const float* const in[2], const Handoff& to, int32_t frames);
    void front(const double* const in[2], const Handoff& to, int32_t frames);
    void middle(const Handoff& at, int32_t frames);
    void back(const Handoff& from, float* const out[2], int32_t frames);
    void back(const Handoff& from, double* const out[2], int32_t frames);

private:
    void setUp(double sampleRate, const ParameterSet::Snapshot& params);
    StereoInstance instance_;
    BlockValues values_{};
    alignas(64) EngineState frontState_;
    alignas(64) EngineState middleState_;
    alignas(64) EngineState backState_;
};

} // namespace kresl5::core
