// The effect engine: per-block values, the processing memory of a stereo
// instance and of one channel, and the block operations that run the chain.
//
// Every operation here is real-time safe: nothing allocates, locks, makes a
// system call or throws. Results are fixed to the bit; the build compiles this
// code without fused multiply-add, fast-math or x87 doubles.
#pragma once

#include <cstdint>

#include "kresl5/parameters.h"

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

    bool brightOn() const { return brightStep < 1.0; }
    bool bassisOn() const { return bassisStep > 0.0; }
    bool reducerOn() const { return spanGrowth > 0.0; }
    bool gainOn() const { return outputGain < 1.0; }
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

// The processing memory of one stereo instance. Each averager field is a pair:
// element [0] for the pass before the rate reducer, [1] for the pass after it.
// One cycle phase per pass serves both channels.
struct EngineState {
    double brightSumL[2];
    double brightNewL[2];
    double brightMidL[2];
    double brightOldL[2];
    double bassisSumL[2];
    double bassisNewL[2];
    double bassisMidL[2];
    double bassisOldL[2];
    double brightSumR[2];
    double brightNewR[2];
    double brightMidR[2];
    double brightOldR[2];
    double brightPhase[2];
    double bassisSumR[2];
    double bassisNewR[2];
    double bassisMidR[2];
    double bassisOldR[2];
    double bassisPhase[2];
    double holdPhaseL;
    double heldPrevL;
    double heldCurL;
    double holdStepL;
    double holdPhaseR;
    double heldPrevR;
    double heldCurR;
    double holdStepR;
    double lastInL;
    double spanL;
    double lastInR;
    double spanR;
    bool risingL;
    bool risingR;
    uint32_t noiseL;
    uint32_t noiseR;
};

// The one-channel share of the state, as a single-channel processor keeps it
// (with its own pair of cycle phases per averager).
struct ChannelState {
    double brightSum[2];
    double brightNew[2];
    double brightMid[2];
    double brightOld[2];
    double brightPhase[2];
    double bassisSum[2];
    double bassisNew[2];
    double bassisMid[2];
    double bassisOld[2];
    double bassisPhase[2];
    double holdPhase;
    double heldPrev;
    double heldCur;
    double holdStep;
    double lastIn;
    double span;
    bool rising;
    uint32_t noise;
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

// The stereo block operations. in[0]/out[0] are the left channel, [1] the
// right. Input and output may be the same buffers. A frame count of 0 or less
// processes nothing.
void processFloatBlock(EngineState& state, const BlockValues& block,
                       const float* const in[2], float* const out[2], int32_t frames);
void processDoubleBlock(EngineState& state, const BlockValues& block,
                        const double* const in[2], double* const out[2], int32_t frames);

// The one-channel chain over a strided buffer (stride in samples, the same for
// input and output; in and out may coincide). One generator, no cross-channel
// re-step, the dither formed in extended precision.
void processChannel(ChannelState& channel, const BlockValues& block,
                    const float* in, float* out, uint32_t frames, uint32_t stride);

// The xorshift step of the noise generators (shifts 13, 17, 5).
constexpr uint32_t xorshift(uint32_t s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

} // namespace kresl5
