// SPDX-License-Identifier: MIT
// The stages of the chain, each written once as a template over a lane type
// (lanes.h): a double for one channel, or a vector whose lanes hold channels
// (and frames) side by side. Every frame loop of the engine runs these
// functions; the loops themselves only schedule (which frames, which lanes,
// when the generators step). The groupings in each expression are the order
// of evaluation; do not reassociate.
//
// A stage reads a state record through its field names (the one-channel
// share, or the packed record of a vector loop, whose fields are lanes of
// the same names) and the block's values through Constants.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "kresl5/engine.h"
#include "extended_dither.h"
#include "lanes.h"
#include "parts.h"

namespace kresl5::stage {

using lanes::MaskOf;
using lanes::select;
using lanes::splat;

// Truncating conversion to a signed 32-bit integer with the result the x86
// conversion instruction gives for NaN and out-of-range values (INT32_MIN),
// so that no input is undefined behaviour and every target agrees.
KRESL5_INLINE int32_t truncToInt32(double v) {
    if (v > -2147483649.0 && v < 2147483648.0) return static_cast<int32_t>(v);
    return INT32_MIN;
}

// The rate reducer's hold length before the span caps it.
KRESL5_INLINE double holdLength(double reduceDepth) {
    return static_cast<double>(reduceDepth < 0.999999 ? truncToInt32(1.0 / (1.0 - reduceDepth))
                                                      : 999999);
}

// The block's values that the stages read, in every lane.
template <typename V>
struct Constants {
    V brightStep, brightNorm, brightLatch;
    V bassisStep, bassisNorm, bassisLatch;
    V spanGrowth, trimPlusOne, rampAmount, outputGain, holdLength;

    KRESL5_INLINE explicit Constants(const BlockValues& b)
        : brightStep(splat<V>(b.brightStep)), brightNorm(splat<V>(b.brightNorm)),
          brightLatch(splat<V>(b.brightLatch)), bassisStep(splat<V>(b.bassisStep)),
          bassisNorm(splat<V>(b.bassisNorm)), bassisLatch(splat<V>(b.bassisLatch)),
          spanGrowth(splat<V>(b.spanGrowth)), trimPlusOne(splat<V>(b.trimSpan + 1.0)),
          rampAmount(splat<V>(b.rampAmount)), outputGain(splat<V>(b.outputGain)),
          holdLength(splat<V>(stage::holdLength(b.reduceDepth))) {}
};

// Inputs of vanishing magnitude become a small positive value drawn from the
// channel's generator state at the start of the frame (state: that state as a
// double). NaN passes unchanged.
template <typename V>
KRESL5_INLINE V substituteTiny(V x, V state) {
    return select<V>(lanes::magnitude(x) < 1.18e-23, state * 1.18e-17, x);
}

// Counts, weighted, the frames since the input last changed direction.
template <typename V, typename S>
KRESL5_INLINE void trackCrossing(V x, S& s, const Constants<V>& k) {
    const MaskOf<V> up = x > s.lastIn;
    // The direction continues where up equals rising.
    s.span = select<V>(up ^ s.rising, k.trimPlusOne, k.spanGrowth + s.span);
    s.lastIn = x;
    s.rising = up;
}

// One averager pass's running sum and its three latched points.
template <typename V>
struct Points {
    V &sum, &newest, &mid, &old;
};
template <int Pass, typename S>
KRESL5_INLINE auto brightPoints(S& s) {
    using V = std::remove_reference_t<decltype(s.brightSum[Pass])>;
    return Points<V>{s.brightSum[Pass], s.brightNew[Pass], s.brightMid[Pass], s.brightOld[Pass]};
}
template <int Pass, typename S>
KRESL5_INLINE auto bassisPoints(S& s) {
    using V = std::remove_reference_t<decltype(s.bassisSum[Pass])>;
    return Points<V>{s.bassisSum[Pass], s.bassisNew[Pass], s.bassisMid[Pass], s.bassisOld[Pass]};
}

// Latches the running sum as the newest of three points when the phase passes
// the norm; returns the phase the curve is evaluated at. The phase is the same
// in every lane (it depends only on per-block values), so one comparison
// decides for all.
template <typename V>
KRESL5_INLINE V advanceAverager(const Points<V>& a, V& phase, V step, V norm, V latch) {
    V p = step + phase;
    if (lanes::first(p) > lanes::first(norm)) {
        a.old = a.mid;
        a.mid = a.newest;
        a.newest = latch * a.sum;
        a.sum = splat<V>(0.0);
        p = splat<V>(0.0);
    }
    phase = p;
    return p;
}

// One pass of the Bright averager; the first pass halves its contribution.
template <int Pass, typename V, typename S>
KRESL5_INLINE V brightPass(V x, S& s, V& phase, const Constants<V>& k) {
    const Points<V> a = brightPoints<Pass>(s);
    if (Pass == 0)
        a.sum = (x * 0.5) * k.brightStep + a.sum;
    else
        a.sum = x * k.brightStep + a.sum;
    const V p = advanceAverager(a, phase, k.brightStep, k.brightNorm, k.brightLatch);
    const V N = a.newest, M = a.mid, O = a.old;
    const V c = 1.0 - p;
    return ((((M + M) * c) * p + (p * N) * p) + ((c * O) * c + M)) / k.brightNorm;
}

// One pass of the Bassis averager: subtracts half of the curve.
template <int Pass, typename V, typename S>
KRESL5_INLINE V bassisPass(V x, S& s, V& phase, const Constants<V>& k) {
    const Points<V> a = bassisPoints<Pass>(s);
    a.sum = x * k.bassisStep + a.sum;
    const V p = advanceAverager(a, phase, k.bassisStep, k.bassisNorm, k.bassisLatch);
    const V N = a.newest, M = a.mid, O = a.old;
    const V c = 1.0 - p;
    return ((x - ((c * O) * c + M) * 0.5) - (((M + M) * c) * p + (p * N) * p) * 0.5) / k.bassisNorm;
}

// The rate reducer: holds a value for a length set by Kresl and capped by the
// span (the tracker's at the same frame), ramping from the previous held value
// towards the current one.
template <typename V, typename S>
KRESL5_INLINE V holdAndRamp(V x, S& s, const Constants<V>& k, V span) {
    V phase = s.holdPhase + s.holdStep;
    const MaskOf<V> begins = phase > 0.9999999;
    if (lanes::any(begins)) {
        s.heldPrev = select<V>(begins, s.heldCur, s.heldPrev);
        phase = select<V>(begins, splat<V>(0.0), phase);
        s.heldCur = select<V>(begins, x, s.heldCur);
        // The length, capped by the span where the span is shorter, and at
        // least 1: a capping span lies below the length (at most 999999), so
        // the value is from 1 to 999999 before its integer part is taken (a
        // span below 1, also a huge negative one, would truncate to less than
        // 1 and so become 1).
        V n = select<V>(k.holdLength > span, span, k.holdLength);
        n = lanes::integerPart(select<V>(n < 1.0, splat<V>(1.0), n));
        s.holdStep = select<V>(begins, 0.99999999 / n, s.holdStep);
    }
    s.holdPhase = phase;
    return (s.heldCur - s.heldPrev) * (k.rampAmount * s.holdPhase) + s.heldPrev;
}

// The output gain, where it runs.
template <typename V>
KRESL5_INLINE V gain(V x, const Constants<V>& k) {
    return x * k.outputGain;
}

// The exponent that frexp gives for a float value (m x 2^e, 0.5 <= |m| < 1;
// 0 for zero), read from its bits. Infinity and NaN give 0, as the C library
// does; the dither of such a sample cannot change it anyway.
KRESL5_INLINE int floatExponent(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    const int biased = static_cast<int>((bits >> 23) & 0xffu);
    if (biased == 0xff) return 0;
    if (biased != 0) return biased - 126;
    const uint32_t mantissa = bits & 0x7fffffu;
    if (mantissa == 0) return 0;
    int top = 31;
    while (!(mantissa & (1u << top))) --top; // subnormal: value = mantissa x 2^-149
    return top + 1 - 149;
}

// 2^n exactly, for n within the normal double range (-1022 to 1023).
KRESL5_INLINE double powerOfTwo(int n) {
    const uint64_t bits = static_cast<uint64_t>(n + 1023) << 52;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// 2^(e + 62) for the exponent e of each lane rounded to float. Lanes whose
// float is normal take it from the float's exponent field (biased - 126 + 62
// + 1023); a zero, subnormal, infinite or NaN float in any lane takes every
// lane's exponent one by one (rare, apart from a muted output).
template <typename V>
KRESL5_INLINE V ditherScale(V x) {
    if constexpr (lanes::kScalar<V>) {
        return powerOfTwo(floatExponent(static_cast<float>(x)) + 62);
    } else {
        // e = b - 126 for a normal float of biased exponent b: 2^(e + 62) has
        // the double exponent field e + 62 + 1023 = b + 959.
        V powers;
        if (lanes::normalFloatPowers(x, 959u, powers)) return powers;
        for (int i = 0; i < lanes::kWidth<V>; ++i) powers[i] = ditherScale(x[i]);
        return powers;
    }
}

// The float block's dither: the term scaled to the exponent of the sample
// rounded to float, added in double. offset: the generator state after its
// step, minus 2147483647 (exact).
template <typename V>
KRESL5_INLINE V dither(V x, V offset) {
    return x + ditherScale(x) * (offset * 3.553e-44);
}

// The one-channel share's stages with the block's values as they come, for
// callers that take one stage at a time.
KRESL5_INLINE double substituteTiny(double x, uint32_t noise) {
    return substituteTiny(x, static_cast<double>(noise));
}
KRESL5_INLINE void trackCrossing(double x, ChannelState& s, const BlockValues& b) {
    trackCrossing(x, s, Constants<double>(b));
}
KRESL5_INLINE double holdAndRamp(double x, ChannelState& s, const BlockValues& b) {
    return holdAndRamp(x, s, Constants<double>(b), s.span);
}
// noise: the generator state after its step.
KRESL5_INLINE double ditherDouble(double x, uint32_t noise) {
    return dither(x, static_cast<double>(noise) - 2147483647.0);
}

// The steps First to before Last of a frame for one channel (parts.h); span
// is the tracker's span at the frame, set by the reading step and read by the
// hold.
template <int32_t First, int32_t Last>
KRESL5_INLINE double chainSteps(double x, double& span, ChannelState& s, const BlockValues& b,
                                const Constants<double>& k) {
    constexpr auto runs = [](int32_t step) { return First <= step && step < Last; };
    if constexpr (runs(step::read)) {
        x = substituteTiny(x, static_cast<double>(s.noise));
        trackCrossing(x, s, k);
        span = s.span;
    }
    if (runs(step::brightFirst) && b.brightOn()) x = brightPass<0>(x, s, s.brightPhase[0], k);
    if (runs(step::bassisFirst) && b.bassisOn()) x = bassisPass<0>(x, s, s.bassisPhase[0], k);
    if (runs(step::hold) && b.reducerOn()) x = holdAndRamp(x, s, k, span);
    if (runs(step::brightSecond) && b.brightOn()) x = brightPass<1>(x, s, s.brightPhase[1], k);
    if (runs(step::bassisSecond) && b.bassisOn()) x = bassisPass<1>(x, s, s.bassisPhase[1], k);
    if (runs(step::end) && b.gainOn()) x = gain(x, k);
    return x;
}

// Steps 2 to 9 of a frame for one channel: everything between reading the
// input sample and the final dither or write.
KRESL5_INLINE double chainSample(double x, ChannelState& s, const BlockValues& b,
                                 const Constants<double>& k) {
    double span = 0.0;
    return chainSteps<step::read, step::count>(x, span, s, b, k);
}

// The right generator takes one more step when the two states lie within a
// quarter of the 32-bit range of each other.
// The test is true for about half of all frames at random, so it is computed
// without a branch the processor would mispredict. l - r lies within a quarter
// of the range either way exactly when l - r + (2^30 - 1) is below 2^31 - 1.
KRESL5_INLINE uint32_t restepRight(uint32_t left, uint32_t right) {
    const uint32_t mask = 0u - static_cast<uint32_t>(left - right + 0x3fffffffu < 0x7fffffffu);
    return (xorshift(right) & mask) | (right & ~mask);
}

// The right generator's step for a frame, given its state before the frame
// and the left state after the left's step: restepRight(left, xorshift(right)).
// On x86 the choice is a comparison and a conditional move (compilers build a
// mask or a branch from the plain form): the right state is a chain from frame
// to frame, and this takes it two cycles and six instructions less per frame.
KRESL5_INLINE uint32_t stepRight(uint32_t left, uint32_t right) {
    uint32_t once = xorshift(right);
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
    const uint32_t twice = xorshift(once);
    // left - once + (2^30 - 1) below 2^31 - 1, unsigned.
    const uint32_t distance = left + 0x3fffffffu - once;
    __asm__("cmpl %[limit], %[distance]\n\tcmovbl %[twice], %[once]"
            : [once] "+r"(once)
            : [distance] "r"(distance), [limit] "i"(0x7fffffff), [twice] "r"(twice)
            : "cc");
    return once;
#else
    return restepRight(left, once);
#endif
}

// The one-channel chain's dither: the same term formed in the x87's 80-bit
// extended precision, rounded to double and then to float; computed with
// integers (extended_dither.h), so that every processor gives the same bits.
KRESL5_INLINE float ditherExtended(double x, uint32_t noise) {
    if (extended::roundsAsItIs(x)) return static_cast<float>(x);
    const int e = floatExponent(static_cast<float>(x));
    return static_cast<float>(extended::ditherSum(x, e, noise));
}

} // namespace kresl5::stage
