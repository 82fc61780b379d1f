// The stages of the chain, each a plain operation on one channel's fields.
// The stereo block operations and the one-channel chain both run chainSample,
// so every stage exists once. The groupings in each expression are the order
// of evaluation; do not reassociate.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "kresl5/engine.h"
#include "extended_dither.h"
#include "parts.h"

// The frame loop is only fast when every stage is inlined into it, so that the
// channel's fields stay in registers through a block.
#if defined(__GNUC__) || defined(__clang__)
#define KRESL5_INLINE inline __attribute__((always_inline))
#else
#define KRESL5_INLINE inline
#endif

namespace kresl5::stage {

// Truncating conversion to a signed 32-bit integer with the result the x86
// conversion instruction gives for NaN and out-of-range values (INT32_MIN),
// so that no input is undefined behaviour and every target agrees.
KRESL5_INLINE int32_t truncToInt32(double v) {
    if (v > -2147483649.0 && v < 2147483648.0) return static_cast<int32_t>(v);
    return INT32_MIN;
}

// Inputs of vanishing magnitude become a small positive value drawn from the
// channel's generator state at the start of the frame. NaN passes unchanged.
KRESL5_INLINE double substituteTiny(double x, uint32_t noise) {
    if (std::fabs(x) < 1.18e-23) return static_cast<double>(noise) * 1.18e-17;
    return x;
}

// Counts, weighted, the frames since the input last changed direction.
KRESL5_INLINE void trackCrossing(double x, ChannelState& s, const BlockValues& b) {
    const bool up = x > s.lastIn;
    if (up == s.rising)
        s.span = b.spanGrowth + s.span;
    else
        s.span = b.trimSpan + 1.0;
    s.lastIn = x;
    s.rising = up;
}

// Latches the running sum as the newest of three points when the phase passes
// the norm; returns the phase the curve is evaluated at.
KRESL5_INLINE double advanceAverager(double& sum, double& newest, double& mid, double& old,
                                     double& phase, double step, double norm, double latch) {
    double p = step + phase;
    if (p > norm) {
        old = mid;
        mid = newest;
        newest = latch * sum;
        sum = 0.0;
        p = 0.0;
    }
    phase = p;
    return p;
}

// One pass of the Bright averager; the first pass halves its contribution.
template <int Pass>
KRESL5_INLINE double brightPass(double x, ChannelState& s, const BlockValues& b) {
    double& sum = s.brightSum[Pass];
    if (Pass == 0)
        sum = (x * 0.5) * b.brightStep + sum;
    else
        sum = x * b.brightStep + sum;
    const double p =
        advanceAverager(sum, s.brightNew[Pass], s.brightMid[Pass], s.brightOld[Pass],
                        s.brightPhase[Pass], b.brightStep, b.brightNorm, b.brightLatch);
    const double N = s.brightNew[Pass], M = s.brightMid[Pass], O = s.brightOld[Pass];
    const double c = 1.0 - p;
    return ((((M + M) * c) * p + (p * N) * p) + ((c * O) * c + M)) / b.brightNorm;
}

// One pass of the Bassis averager: subtracts half of the curve.
template <int Pass>
KRESL5_INLINE double bassisPass(double x, ChannelState& s, const BlockValues& b) {
    double& sum = s.bassisSum[Pass];
    sum = x * b.bassisStep + sum;
    const double p =
        advanceAverager(sum, s.bassisNew[Pass], s.bassisMid[Pass], s.bassisOld[Pass],
                        s.bassisPhase[Pass], b.bassisStep, b.bassisNorm, b.bassisLatch);
    const double N = s.bassisNew[Pass], M = s.bassisMid[Pass], O = s.bassisOld[Pass];
    const double c = 1.0 - p;
    return ((x - ((c * O) * c + M) * 0.5) - (((M + M) * c) * p + (p * N) * p) * 0.5) / b.bassisNorm;
}

// The rate reducer: holds a value for a length set by Kresl and capped by the
// span (the tracker's at the same frame), ramping from the previous held value
// towards the current one.
KRESL5_INLINE double holdAndRamp(double x, ChannelState& s, const BlockValues& b, double span) {
    s.holdPhase = s.holdPhase + s.holdStep;
    if (s.holdPhase > 0.9999999) {
        s.heldPrev = s.heldCur;
        s.holdPhase = 0.0;
        s.heldCur = x;
        int32_t n = 999999;
        if (b.reduceDepth < 0.999999) n = truncToInt32(1.0 / (1.0 - b.reduceDepth));
        // A span below 1 (also a huge negative one) truncates to less than 1,
        // which the floor below turns into 1.
        if (static_cast<double>(n) > span) n = span < 1.0 ? 0 : truncToInt32(span);
        if (n < 1) n = 1;
        s.holdStep = 0.99999999 / n;
    }
    return (s.heldCur - s.heldPrev) * (b.rampAmount * s.holdPhase) + s.heldPrev;
}
KRESL5_INLINE double holdAndRamp(double x, ChannelState& s, const BlockValues& b) {
    return holdAndRamp(x, s, b, s.span);
}

// The steps First to before Last of a frame for one channel (parts.h); span
// is the tracker's span at the frame, set by the reading step and read by the
// hold.
template <int32_t First, int32_t Last>
KRESL5_INLINE double chainSteps(double x, double& span, ChannelState& s, const BlockValues& b) {
    constexpr auto runs = [](int32_t k) { return First <= k && k < Last; };
    if constexpr (runs(step::read)) {
        x = substituteTiny(x, s.noise);
        trackCrossing(x, s, b);
        span = s.span;
    }
    if (runs(step::brightFirst) && b.brightOn()) x = brightPass<0>(x, s, b);
    if (runs(step::bassisFirst) && b.bassisOn()) x = bassisPass<0>(x, s, b);
    if (runs(step::hold) && b.reducerOn()) x = holdAndRamp(x, s, b, span);
    if (runs(step::brightSecond) && b.brightOn()) x = brightPass<1>(x, s, b);
    if (runs(step::bassisSecond) && b.bassisOn()) x = bassisPass<1>(x, s, b);
    if (runs(step::end) && b.gainOn()) x = x * b.outputGain;
    return x;
}

// Steps 2 to 9 of a frame for one channel: everything between reading the
// input sample and the final dither or write.
KRESL5_INLINE double chainSample(double x, ChannelState& s, const BlockValues& b) {
    double span = 0.0;
    return chainSteps<step::read, step::count>(x, span, s, b);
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

// The float block's dither term added in double, scaled to the exponent of the
// sample rounded to float; noise is the generator state after its step.
KRESL5_INLINE double ditherDouble(double x, uint32_t noise) {
    const int e = floatExponent(static_cast<float>(x));
    return x + powerOfTwo(e + 62) * ((static_cast<double>(noise) - 2147483647.0) * 3.553e-44);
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
