// SPDX-License-Identifier: MIT
// Small helpers for driving the engine from tests: a stereo instance with
// chosen generator states and parameters, run over whole signals.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "kresl5/engine.h"

namespace testing_support {

// Both channels must hold the same number of frames: the run methods take the length from left
// alone and read right at the same offsets.
struct Stereo {
    std::vector<float> left, right;
};
struct StereoD {
    std::vector<double> left, right;
};

// Owns one engine state that carries on from block to block and from run to run, so a second run
// continues where the first stopped; a fresh start needs a new Instance.
class Instance {
public:
    explicit Instance(uint32_t noiseL = 4294934529u, uint32_t noiseR = 4294967295u,
                      double sampleRate = 44100.0)
        : sampleRate_(sampleRate) {
        kresl5::initState(state, noiseL, noiseR);
    }

    // Returns the instance so that calls can be chained. A change takes effect at the next block,
    // since the run methods call block() again for each one.
    Instance& set(int index, float value) {
        params.set(index, value);
        return *this;
    }

    kresl5::BlockValues block() const {
        return kresl5::makeBlockValues(sampleRate_, params.snapshot());
    }

    // Runs the signal in blocks of blockSize frames (the last one shorter).
    using FloatBlock = void (*)(kresl5::EngineState&, const kresl5::BlockValues&,
                                const float* const[2], float* const[2], int32_t);
    using DoubleBlock = void (*)(kresl5::EngineState&, const kresl5::BlockValues&,
                                 const double* const[2], double* const[2], int32_t);

    // blockSize must be above zero, or the loop would not advance. An empty signal gives empty
    // output without calling process.
    Stereo runFloat(const Stereo& in, int32_t blockSize = 512,
                    FloatBlock process = kresl5::processFloatBlock) {
        Stereo out{std::vector<float>(in.left.size()), std::vector<float>(in.right.size())};
        for (size_t at = 0; at < in.left.size(); at += static_cast<size_t>(blockSize)) {
            // With 1000 frames and blocks of 512, the calls get 512 and then 488 frames.
            const int32_t n =
                static_cast<int32_t>(std::min<size_t>(blockSize, in.left.size() - at));
            const float* i[2] = {in.left.data() + at, in.right.data() + at};
            float* o[2] = {out.left.data() + at, out.right.data() + at};
            process(state, block(), i, o, n);
        }
        return out;
    }

    // Works on the same state as runFloat, so mixing the two continues one stream.
    StereoD runDouble(const StereoD& in, int32_t blockSize = 512,
                      DoubleBlock process = kresl5::processDoubleBlock) {
        StereoD out{std::vector<double>(in.left.size()), std::vector<double>(in.right.size())};
        for (size_t at = 0; at < in.left.size(); at += static_cast<size_t>(blockSize)) {
            const int32_t n =
                static_cast<int32_t>(std::min<size_t>(blockSize, in.left.size() - at));
            const double* i[2] = {in.left.data() + at, in.right.data() + at};
            double* o[2] = {out.left.data() + at, out.right.data() + at};
            process(state, block(), i, o, n);
        }
        return out;
    }

    kresl5::ParameterSet params;
    kresl5::EngineState state{};

private:
    double sampleRate_;
};

// T follows the value: 0.5f gives floats for Stereo, 0.5 gives doubles for StereoD.
template <typename T>
std::vector<T> constant(size_t n, T v) {
    return std::vector<T>(n, v);
}

} // namespace testing_support
