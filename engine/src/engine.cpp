#include "kresl5/engine.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "portable.h"
#include "stages.h"
#if defined(__SSE2__)
#include "stereo_sse2.h"
#endif

namespace kresl5 {

using stage::truncToInt32;

BlockValues makeBlockValues(double sampleRate, const ParameterSet::Snapshot& params) {
    const double kresl = params.value[kKresl];
    const double trim = params.value[kTrim];
    const double square = params.value[kSquare];
    const double bright = params.value[kBright];
    const double bassis = params.value[kBassis];
    const double output = params.value[kOutput];

    BlockValues b{};
    b.rateScale = sampleRate * 2.2675736961451248e-05;
    b.reduceDepth = 1.0 - std::pow(kresl, b.rateScale + 2.0);
    b.trimSpan = (1.0 - trim) * 16.0 * b.rateScale;
    b.rampAmount = 1.0 - std::pow(square, 3.0);

    // The square of a widened float is exact in double, so this is the value
    // of the power function without depending on the C library's rounding.
    const double e = (1.0 - bright * bright) * 4.0 * b.rateScale;
    if (e > 1.0) {
        b.brightLength = truncToInt32(e);
        b.brightStep = 0.99999999 / b.brightLength;
    } else {
        b.brightLength = 999999;
        b.brightStep = 1.1;
    }
    b.brightNorm = 1.0 - static_cast<double>(b.brightLength) /
                             (static_cast<double>(b.brightLength) + 1.0) * b.brightStep;

    const double q = std::pow(bassis, 4.0) * 0.25 / b.rateScale;
    if (q > 0.000001) {
        const int32_t n = truncToInt32(1.0 / q);
        b.bassisLength = n < 1 ? 1 : n;
    } else {
        b.bassisLength = 999999;
    }
    b.bassisStep = q > 0.0 ? 0.99999999 / b.bassisLength : 0.0;
    b.bassisNorm = 1.0 - static_cast<double>(b.bassisLength) /
                             (static_cast<double>(b.bassisLength) + 1.0) * b.bassisStep;

    b.brightLatch = 0.5 - b.brightStep * 0.082;
    b.bassisLatch = 0.5 - b.bassisStep * 0.082;
    b.outputGain = output;
    b.spanGrowth = b.trimSpan + b.reduceDepth;
    return b;
}

const BlockValues& BlockSetUp::operator()(double sampleRate, const ParameterSet::Snapshot& params) {
    if (!valid_ || std::memcmp(&sampleRate, &sampleRate_, sizeof sampleRate) != 0 ||
        std::memcmp(&params, &params_, sizeof params) != 0) {
        values_ = makeBlockValues(sampleRate, params);
        sampleRate_ = sampleRate;
        params_ = params;
        valid_ = true;
    }
    return values_;
}

uint32_t seedNoise() {
    uint32_t s = 1;
    while (s < 16386u) s = 0u - static_cast<uint32_t>(std::rand());
    return s;
}

void initState(EngineState& state, uint32_t noiseL, uint32_t noiseR) {
    state = EngineState{};
    state.holdStepL = state.holdStepR = 1.0;
    state.spanL = state.spanR = 1.0;
    state.noiseL = noiseL;
    state.noiseR = noiseR;
}

void initState(EngineState& state) {
    initState(state, 1, 1);
    state.noiseL = seedNoise();
    state.noiseR = seedNoise();
}

void initChannel(ChannelState& channel, uint32_t noise) {
    channel = ChannelState{};
    channel.holdStep = 1.0;
    channel.span = 1.0;
    channel.noise = noise;
}

void initChannel(ChannelState& channel) {
    initChannel(channel, 1);
    channel.noise = seedNoise();
}

namespace {

// Where one side of the stereo record keeps its share of the channel fields.
struct StereoSide {
    double (EngineState::*brightSum)[2];
    double (EngineState::*brightNew)[2];
    double (EngineState::*brightMid)[2];
    double (EngineState::*brightOld)[2];
    double (EngineState::*bassisSum)[2];
    double (EngineState::*bassisNew)[2];
    double (EngineState::*bassisMid)[2];
    double (EngineState::*bassisOld)[2];
    double EngineState::*holdPhase;
    double EngineState::*heldPrev;
    double EngineState::*heldCur;
    double EngineState::*holdStep;
    double EngineState::*lastIn;
    double EngineState::*span;
    bool EngineState::*rising;
    uint32_t EngineState::*noise;
};

constexpr StereoSide kLeft{
    &EngineState::brightSumL, &EngineState::brightNewL, &EngineState::brightMidL,
    &EngineState::brightOldL, &EngineState::bassisSumL, &EngineState::bassisNewL,
    &EngineState::bassisMidL, &EngineState::bassisOldL, &EngineState::holdPhaseL,
    &EngineState::heldPrevL,  &EngineState::heldCurL,   &EngineState::holdStepL,
    &EngineState::lastInL,    &EngineState::spanL,      &EngineState::risingL,
    &EngineState::noiseL};

constexpr StereoSide kRight{
    &EngineState::brightSumR, &EngineState::brightNewR, &EngineState::brightMidR,
    &EngineState::brightOldR, &EngineState::bassisSumR, &EngineState::bassisNewR,
    &EngineState::bassisMidR, &EngineState::bassisOldR, &EngineState::holdPhaseR,
    &EngineState::heldPrevR,  &EngineState::heldCurR,   &EngineState::holdStepR,
    &EngineState::lastInR,    &EngineState::spanR,      &EngineState::risingR,
    &EngineState::noiseR};

inline void copyPair(double (&to)[2], const double (&from)[2]) {
    to[0] = from[0];
    to[1] = from[1];
}

ChannelState loadSide(const EngineState& st, const StereoSide& f) {
    ChannelState c;
    copyPair(c.brightSum, st.*f.brightSum);
    copyPair(c.brightNew, st.*f.brightNew);
    copyPair(c.brightMid, st.*f.brightMid);
    copyPair(c.brightOld, st.*f.brightOld);
    copyPair(c.brightPhase, st.brightPhase);
    copyPair(c.bassisSum, st.*f.bassisSum);
    copyPair(c.bassisNew, st.*f.bassisNew);
    copyPair(c.bassisMid, st.*f.bassisMid);
    copyPair(c.bassisOld, st.*f.bassisOld);
    copyPair(c.bassisPhase, st.bassisPhase);
    c.holdPhase = st.*f.holdPhase;
    c.heldPrev = st.*f.heldPrev;
    c.heldCur = st.*f.heldCur;
    c.holdStep = st.*f.holdStep;
    c.lastIn = st.*f.lastIn;
    c.span = st.*f.span;
    c.rising = st.*f.rising;
    c.noise = st.*f.noise;
    return c;
}

// The cycle phases depend only on per-block values, so both sides end a block
// with the same phases; the left side's are stored.
void storeSide(EngineState& st, const StereoSide& f, const ChannelState& c, bool phases) {
    copyPair(st.*f.brightSum, c.brightSum);
    copyPair(st.*f.brightNew, c.brightNew);
    copyPair(st.*f.brightMid, c.brightMid);
    copyPair(st.*f.brightOld, c.brightOld);
    copyPair(st.*f.bassisSum, c.bassisSum);
    copyPair(st.*f.bassisNew, c.bassisNew);
    copyPair(st.*f.bassisMid, c.bassisMid);
    copyPair(st.*f.bassisOld, c.bassisOld);
    if (phases) {
        copyPair(st.brightPhase, c.brightPhase);
        copyPair(st.bassisPhase, c.bassisPhase);
    }
    st.*f.holdPhase = c.holdPhase;
    st.*f.heldPrev = c.heldPrev;
    st.*f.heldCur = c.heldCur;
    st.*f.holdStep = c.holdStep;
    st.*f.lastIn = c.lastIn;
    st.*f.span = c.span;
    st.*f.rising = c.rising;
    st.*f.noise = c.noise;
}

// The stereo frame loop; Write gets both channels' chain outputs and the two
// generators (stepping them itself) and stores the frame.
template <typename Sample, typename Write>
void runStereo(EngineState& st, const BlockValues& block, const Sample* const in[2], int32_t frames,
               Write write) {
    if (frames <= 0) return;
    // A local copy: the compiler then knows that no state store changes it.
    const BlockValues b = block;
    ChannelState left = loadSide(st, kLeft);
    ChannelState right = loadSide(st, kRight);
    const Sample* inL = in[0];
    const Sample* inR = in[1];
    for (int32_t i = 0; i < frames; ++i) {
        // Both inputs are read before either output is written: the buffers
        // may be shared.
        double xL = static_cast<double>(inL[i]);
        double xR = static_cast<double>(inR[i]);
        xL = stage::chainSample(xL, left, b);
        xR = stage::chainSample(xR, right, b);
        write(i, xL, xR, left.noise, right.noise);
    }
    storeSide(st, kLeft, left, true);
    storeSide(st, kRight, right, false);
}

} // namespace

namespace portable {

void processFloatBlock(EngineState& state, const BlockValues& block, const float* const in[2],
                       float* const out[2], int32_t frames) {
    float* outL = out[0];
    float* outR = out[1];
    runStereo(state, block, in, frames,
              [outL, outR](int32_t i, double xL, double xR, uint32_t& nL, uint32_t& nR) {
                  nL = xorshift(nL);
                  xL = stage::ditherDouble(xL, nL);
                  nR = stage::restepRight(nL, xorshift(nR));
                  xR = stage::ditherDouble(xR, nR);
                  outL[i] = static_cast<float>(xL);
                  outR[i] = static_cast<float>(xR);
              });
}

void processDoubleBlock(EngineState& state, const BlockValues& block, const double* const in[2],
                        double* const out[2], int32_t frames) {
    double* outL = out[0];
    double* outR = out[1];
    runStereo(state, block, in, frames,
              [outL, outR](int32_t i, double xL, double xR, uint32_t& nL, uint32_t& nR) {
                  nL = xorshift(nL);
                  nR = stage::restepRight(nL, xorshift(nR));
                  outL[i] = xL;
                  outR[i] = xR;
              });
}

} // namespace portable

namespace {

// The packed loop reads the inputs of a whole chunk before it writes the
// chunk's outputs. That equals frame-by-frame processing when every output
// buffer either is an input buffer or lies apart from both; a host that hands
// over buffers overlapping at an offset gets the frame-by-frame loop.
template <typename Sample>
bool overlapsAtOffset(const Sample* const in[2], Sample* const out[2], int32_t frames) {
    for (int o = 0; o < 2; ++o)
        for (int i = 0; i < 2; ++i) {
            const auto a = reinterpret_cast<uintptr_t>(out[o]);
            const auto b = reinterpret_cast<uintptr_t>(in[i]);
            const uintptr_t bytes = static_cast<uintptr_t>(frames) * sizeof(Sample);
            if (a != b && a < b + bytes && b < a + bytes) return true;
        }
    return false;
}

} // namespace

void processFloatBlock(EngineState& state, const BlockValues& block, const float* const in[2],
                       float* const out[2], int32_t frames) {
    if (frames <= 0) return;
#if defined(__SSE2__)
    if (!overlapsAtOffset(in, out, frames)) return sse2::processStereo(state, block, in, out, frames);
#endif
    portable::processFloatBlock(state, block, in, out, frames);
}

void processDoubleBlock(EngineState& state, const BlockValues& block, const double* const in[2],
                        double* const out[2], int32_t frames) {
    if (frames <= 0) return;
#if defined(__SSE2__)
    if (!overlapsAtOffset(in, out, frames)) return sse2::processStereo(state, block, in, out, frames);
#endif
    portable::processDoubleBlock(state, block, in, out, frames);
}

void processChannel(ChannelState& channel, const BlockValues& block, const float* in, float* out,
                    uint32_t frames, uint32_t stride) {
    if (frames == 0) return;
    ChannelState s = channel;
    for (uint32_t i = 0; i < frames; ++i) {
        const size_t at = static_cast<size_t>(i) * stride;
        double x = static_cast<double>(in[at]);
        x = stage::chainSample(x, s, block);
        s.noise = xorshift(s.noise);
        out[at] = stage::ditherExtended(x, s.noise);
    }
    channel = s;
}

} // namespace kresl5
