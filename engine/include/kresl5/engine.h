// SPDX-License-Identifier: MIT
// The effect engine: per-block values, the processing memory of a stereo
// instance and of one channel, and the block operations that run the chain.
//
// Every operation here is real-time safe: nothing allocates, locks, makes a
// system call or throws. Results are fixed to the bit; the build compiles this
// code without fused multiply-add, fast-math or x87 doubles.
#pragma once

#include <cstdint>

#include "kresl5/parameters.h"
#include "kresl5/state_fields.h"

// Small helpers that are always inlined: the AVX unit compiles them for its
// own instruction set, and no copy of them may be left for code
// that runs on other processors to share.
#if defined(__GNUC__) || defined(__clang__)
#define KRESL5_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define KRESL5_ALWAYS_INLINE inline
#endif

namespace kresl5 {

// Values worked out once at the start of a block from the six controls and the
// sample rate, constant through the block.
struct BlockValues {
    double rateScale;
    double reduceDepth;
    double trimSpan;
    double spanGrowth;
    double rampAmount;
    int32_t brightLength;
    double brightStep;
    double brightNorm;
    double brightLatch;
    int32_t bassisLength;
    double bassisStep;
    double bassisNorm;
    double bassisLatch;
    double outputGain;

    KRESL5_ALWAYS_INLINE bool brightOn() const { return brightStep < 1.0; }
    KRESL5_ALWAYS_INLINE bool bassisOn() const { return bassisStep > 0.0; }
    KRESL5_ALWAYS_INLINE bool reducerOn() const { return spanGrowth > 0.0; }
    KRESL5_ALWAYS_INLINE bool gainOn() const { return outputGain < 1.0; }
};

// Parameter values are widened to double here; nothing is clamped.
BlockValues makeBlockValues(double sampleRate, const ParameterSet::Snapshot& params);

// The block values of the last block, worked out again only when the sample
// rate or a parameter value differs from that block's (compared bit for bit):
// the same inputs give the same values, without calling the power function on
// every block. Real-time safe.
class BlockSetUp {
public:
    const BlockValues& operator()(double sampleRate, const ParameterSet::Snapshot& params);

private:
    bool valid_ = false;
    double sampleRate_ = 0.0;
    ParameterSet::Snapshot params_{};
    BlockValues values_{};
};

// The processing memory of one stereo instance, in the order of the field
// list (state_fields.h). Each averager field is a pair: element [0] for the
// pass before the rate reducer, [1] for the pass after it. One cycle phase per
// pass serves both channels.
struct EngineState {
#define KRESL5_DECLARE_L(type, name, initial) type name##L;
#define KRESL5_DECLARE_R(type, name, initial) type name##R;
#define KRESL5_DECLARE(type, name, initial) type name;
#define KRESL5_DECLARE_EACH(type, name, initial)                                                   \
    type name##L;                                                                                  \
    type name##R;
#define KRESL5_DECLARE_SIDE(group, side) group(KRESL5_DECLARE_##side)
#define KRESL5_DECLARE_SHARED(group) group(KRESL5_DECLARE)
#define KRESL5_DECLARE_BOTH(group) group(KRESL5_DECLARE_EACH)
    KRESL5_STEREO_LAYOUT(KRESL5_DECLARE_SIDE, KRESL5_DECLARE_SHARED, KRESL5_DECLARE_BOTH)
};

// The one-channel share of the state, as a single-channel processor keeps it
// (with its own pair of cycle phases per averager).
struct ChannelState {
    KRESL5_CHANNEL_LAYOUT(KRESL5_DECLARE_SHARED)
#undef KRESL5_DECLARE_L
#undef KRESL5_DECLARE_R
#undef KRESL5_DECLARE
#undef KRESL5_DECLARE_EACH
#undef KRESL5_DECLARE_SIDE
#undef KRESL5_DECLARE_SHARED
#undef KRESL5_DECLARE_BOTH
};

// Generator seeding: draws from the standard rand until a draw is not 0 and
// returns 0 minus that draw as an unsigned 32-bit value (always >= 16386).
uint32_t seedNoise();

// Initial values; the generators seeded from rand, left first.
void initState(EngineState& state);
// Initial values with the given generator states (for tests and tools).
void initState(EngineState& state, uint32_t noiseL, uint32_t noiseR);
// Initial values of one channel, its generator seeded from rand / given.
void initChannel(ChannelState& channel);
void initChannel(ChannelState& channel, uint32_t noise);

// The frame loops a stereo block can run; all give the same bits. portable:
// channel by channel, frame by frame; packed: both channels side by side in
// 128-bit vectors (SSE2 on x86, NEON on arm64, SIMD in WebAssembly), chunk by
// chunk; avx: the packed loop in the three-operand AVX encoding, for 64-bit x86
// processors that have it.
enum class Path : uint8_t { portable, packed, avx };

// Whether this build and this processor can run the path.
bool pathAvailable(Path path);
// The fastest available path, found once per process.
Path fastestPath();

// The stereo block operations. in[0]/out[0] are the left channel, [1] the
// right. Input and output may be the same buffers. A frame count of 0 or less
// processes nothing. Without a path the fastest one runs; a path that is not
// available falls back to the next slower one.
void processFloatBlock(EngineState& state, const BlockValues& block, const float* const in[2],
                       float* const out[2], int32_t frames);
void processDoubleBlock(EngineState& state, const BlockValues& block, const double* const in[2],
                        double* const out[2], int32_t frames);
void processFloatBlock(EngineState& state, const BlockValues& block, const float* const in[2],
                       float* const out[2], int32_t frames, Path path);
void processDoubleBlock(EngineState& state, const BlockValues& block, const double* const in[2],
                        double* const out[2], int32_t frames, Path path);

// The chain in three parts, for a pipeline that runs them on three threads,
// each part a little behind the one before. The front reads the input and
// runs the tiny-input substitution, the crossing tracker and the Bright
// averager's first pass; the middle runs the Bassis averager's first pass and
// the rate reducer; the back runs the second passes of both averagers, the
// output gain and the dither and writes the output (the three take about as
// long with every stage on, the back beside the writing). Between the front
// and the middle each frame has kFrontValuesPerFrame doubles (its left and right value, then the
// tracker's left and right span for the rate reducer), between the middle and the back
// kMiddleValuesPerFrame (its left and right value).
// The front steps the generators through the block from the states it is
// given and stores their states after each frame (left, right: 2 x frames
// values), which the back takes. No part changes a field of another part's
// stages. So each part keeps a copy of the state of its own: from equal
// copies, with the same blocks and block values, the back gives the whole
// chain's bits, and the parts' own fields (the generators the front's or the
// back's) make the state the whole chain leaves. The working values lie apart
// from the host's buffers.
constexpr int32_t kFrontValuesPerFrame = 4;
constexpr int32_t kMiddleValuesPerFrame = 2;
void processFront(EngineState& state, const BlockValues& block, const float* const in[2],
                  double* mid, uint32_t* states, int32_t frames, Path path);
void processFront(EngineState& state, const BlockValues& block, const double* const in[2],
                  double* mid, uint32_t* states, int32_t frames, Path path);
void processMiddle(EngineState& state, const BlockValues& block, const double* from, double* to,
                   int32_t frames, Path path);
void processBack(EngineState& state, const BlockValues& block, const double* mid,
                 const uint32_t* states, float* const out[2], int32_t frames, Path path);
void processBack(EngineState& state, const BlockValues& block, const double* mid,
                 const uint32_t* states, double* const out[2], int32_t frames, Path path);

// The one-channel chain over a strided buffer (stride in samples, the same for
// input and output; in and out may coincide). One generator, no cross-channel
// re-step, the dither formed in extended precision.
void processChannel(ChannelState& channel, const BlockValues& block, const float* in, float* out,
                    uint32_t frames, uint32_t stride);

// The xorshift step of the noise generators (shifts 13, 17, 5).
KRESL5_ALWAYS_INLINE constexpr uint32_t xorshift(uint32_t s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

} // namespace kresl5
