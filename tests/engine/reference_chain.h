// SPDX-License-Identifier: MIT
// A plain, literal version of the stereo chain, written stage by stage across
// both channels in the order of the frame loop, with the engine's power
// function in the set-up and frexp and pow for the dither. The production
// chain must match it bit for bit.
#pragma once

#include <cmath>
#include <cstdint>

#include "kresl5/power.h"

namespace reference {

// Turns six controls and a sample rate into per-block constants, then runs stereo samples through
// the stages one frame at a time. setUp fills a Block that the frame loops only read, while State
// carries everything that lasts from one frame to the next and must be kept between blocks. In
// each frame chain goes first, using the noise left by the previous frame, and only then do the
// generators advance. With the default Params every optional stage is switched off.
struct Params {
    float kresl = 1, trim = 1, square = 0, bright = 1, bassis = 0, output = 1;
};

struct Block {
    double rateScale, reduceDepth, trimSpan, spanGrowth, rampAmount;
    int32_t brightLength, bassisLength;
    double brightStep, brightNorm, brightLatch, bassisStep, bassisNorm, bassisLatch, outputGain;
};

// The lower bound is one below INT32_MIN because -2147483648.9 still truncates into range. NaN
// fails both comparisons and takes the fallback.
inline int32_t trunc32(double v) {
    // The x86 truncating conversion, defined for every input.
    if (v > -2147483649.0 && v < 2147483648.0) return static_cast<int32_t>(v);
    return INT32_MIN;
}

inline Block setUp(double sampleRate, const Params& p) {
    using kresl5::power;
    const float Kresl = p.kresl, Square = p.square, Bright = p.bright, Bassis = p.bassis;
    const double Trim = p.trim, Output = p.output;
    Block b{};
    // The factor is 1/44100, so rateScale is 1 at 44100 Hz and 2 at 88200 Hz.
    b.rateScale = sampleRate * 2.2675736961451248e-05;
    b.reduceDepth = 1 - power(Kresl, b.rateScale + 2);
    b.trimSpan = (1 - Trim) * 16 * b.rateScale;
    b.rampAmount = 1 - power(Square, 3);
    const double e = (1 - power(Bright, 2)) * 4 * b.rateScale;
    if (e > 1) {
        b.brightLength = trunc32(e);
        b.brightStep = 0.99999999 / b.brightLength;
    } else {
        b.brightLength = 999999;
        // A step of 1.1 marks the stage as off: chain runs bright only while brightStep is below
        // 1.
        b.brightStep = 1.1;
    }
    // Close to length / (length + 1). For length 4 the step is about 0.25 and the norm about 0.8,
    // so the phase passes it on the fourth frame and not on the third (0.75).
    b.brightNorm = 1 - static_cast<double>(b.brightLength) / (b.brightLength + 1.0) * b.brightStep;
    const double q = power(Bassis, 4) * 0.25 / b.rateScale;
    if (q > 0.000001) {
        b.bassisLength = trunc32(1 / q);
        // A q above 1, possible at low sample rates, truncates to 0 here, which would then be
        // divided by below.
        if (b.bassisLength < 1) b.bassisLength = 1;
    } else {
        b.bassisLength = 999999;
    }
    if (q > 0)
        b.bassisStep = 0.99999999 / b.bassisLength;
    else
        b.bassisStep = 0;
    b.bassisNorm = 1 - static_cast<double>(b.bassisLength) / (b.bassisLength + 1.0) * b.bassisStep;
    b.brightLatch = 0.5 - b.brightStep * 0.082;
    b.bassisLatch = 0.5 - b.bassisStep * 0.082;
    b.outputGain = Output;
    b.spanGrowth = b.trimSpan + b.reduceDepth;
    return b;
}

// Index 0 serves the pass before the hold, index 1 the pass after it. s gathers the running sum;
// N, M and O are the latched averages from newest to oldest.
struct Averager {
    double s[2] = {0, 0}, N[2] = {0, 0}, M[2] = {0, 0}, O[2] = {0, 0};
};

struct State {
    Averager brightL, brightR, bassisL, bassisR;
    // One phase per pass, shared by both channels, so left and right latch on the same frame.
    double brightPhase[2] = {0, 0}, bassisPhase[2] = {0, 0};
    // A first step of 1 makes the first frame begin a hold at once; its output is 0 because
    // heldPrev is still 0.
    double holdPhaseL = 0, heldPrevL = 0, heldCurL = 0, holdStepL = 1;
    double holdPhaseR = 0, heldPrevR = 0, heldCurR = 0, holdStepR = 1;
    double lastInL = 0, spanL = 1, lastInR = 0, spanR = 1;
    bool risingL = false, risingR = false;
    // Zero maps to itself in step, so the caller has to set non-zero seeds for the generators to
    // move.
    uint32_t noiseL = 0, noiseR = 0;
};

inline uint32_t step(uint32_t s) {
    s = s ^ (s << 13);
    s = s ^ (s >> 17);
    s = s ^ (s << 5);
    return s;
}

// Unsigned subtraction wraps, so closeness is measured around the circle: 0xFFFFFFF0 and 0x10 are
// 0x20 apart and count as close.
inline void restep(State& st) {
    if (static_cast<uint32_t>(st.noiseL - st.noiseR) < 0x40000000u ||
        static_cast<uint32_t>(st.noiseR - st.noiseL) < 0x40000000u)
        st.noiseR = step(st.noiseR);
}

inline void tiny(double& x, uint32_t s) {
    if (std::fabs(x) < 1.18e-23) x = static_cast<double>(s) * 1.18e-17;
}

// An equal sample or NaN counts as not rising. With trimSpan 0.5 and spanGrowth 0.25, a change of
// direction gives 1.5 and the next frame in that direction 1.75.
inline void track(double x, double& lastIn, double& span, bool& rising, const Block& b) {
    const bool up = x > lastIn;
    if (up == rising)
        span = b.spanGrowth + span;
    else
        span = b.trimSpan + 1;
    lastIn = x;
    rising = up;
}

inline void bright(int k, double& xL, double& xR, State& st, const Block& b) {
    Averager& L = st.brightL;
    Averager& R = st.brightR;
    if (k == 0) {
        L.s[k] = (xL * 0.5) * b.brightStep + L.s[k];
        R.s[k] = (xR * 0.5) * b.brightStep + R.s[k];
    } else {
        L.s[k] = xL * b.brightStep + L.s[k];
        R.s[k] = xR * b.brightStep + R.s[k];
    }
    double& P = st.brightPhase[k];
    P = b.brightStep + P;
    if (P > b.brightNorm) {
        // Oldest first, so that each average moves down one place before it is overwritten.
        for (Averager* a : {&L, &R}) {
            a->O[k] = a->M[k];
            a->M[k] = a->N[k];
            a->N[k] = b.brightLatch * a->s[k];
            a->s[k] = 0;
        }
        P = 0;
    }
    const double p = P, c = 1 - p;
    // The weights c*c, 2*c*p and p*p add up to 1, gliding between the three averages as the phase
    // runs. Regrouping the terms would change the rounding and so the bits.
    xL = ((((L.M[k] + L.M[k]) * c) * p + (p * L.N[k]) * p) + ((c * L.O[k]) * c + L.M[k])) /
         b.brightNorm;
    xR = ((((R.M[k] + R.M[k]) * c) * p + (p * R.N[k]) * p) + ((c * R.O[k]) * c + R.M[k])) /
         b.brightNorm;
}

inline void bassis(int k, double& xL, double& xR, State& st, const Block& b) {
    Averager& L = st.bassisL;
    Averager& R = st.bassisR;
    L.s[k] = xL * b.bassisStep + L.s[k];
    R.s[k] = xR * b.bassisStep + R.s[k];
    double& P = st.bassisPhase[k];
    P = b.bassisStep + P;
    if (P > b.bassisNorm) {
        for (Averager* a : {&L, &R}) {
            a->O[k] = a->M[k];
            a->M[k] = a->N[k];
            a->N[k] = b.bassisLatch * a->s[k];
            a->s[k] = 0;
        }
        P = 0;
    }
    const double p = P, c = 1 - p;
    // Subtracts half of the same smoothed sum that bright outputs, leaving the faster movement of
    // the input.
    xL = ((xL - ((c * L.O[k]) * c + L.M[k]) * 0.5) -
          (((L.M[k] + L.M[k]) * c) * p + (p * L.N[k]) * p) * 0.5) /
         b.bassisNorm;
    xR = ((xR - ((c * R.O[k]) * c + R.M[k]) * 0.5) -
          (((R.M[k] + R.M[k]) * c) * p + (p * R.N[k]) * p) * 0.5) /
         b.bassisNorm;
}

inline void hold(double& x, double& holdPhase, double& heldPrev, double& heldCur, double& holdStep,
                 double span, const Block& b) {
    holdPhase = holdPhase + holdStep;
    // Slightly below 0.99999999, so n steps of 0.99999999 / n get past it despite rounding.
    if (holdPhase > 0.9999999) {
        heldPrev = heldCur;
        holdPhase = 0;
        heldCur = x;
        int32_t n;
        // Depth 0.75 gives a hold of 4 frames; the limit keeps a depth of 1 from dividing by zero.
        if (b.reduceDepth < 0.999999)
            n = trunc32(1 / (1 - b.reduceDepth));
        else
            n = 999999;
        // A length of 8 with span 3.7 becomes 3. A span below 1, even a hugely negative one, ends
        // as 1 on the next line.
        if (static_cast<double>(n) > span) n = trunc32(span);
        if (n < 1) n = 1;
        holdStep = 0.99999999 / n;
    }
    // rampAmount 1 glides from the previous held value to the current one; 0 stays on the previous
    // value, giving a staircase.
    x = (heldCur - heldPrev) * (b.rampAmount * holdPhase) + heldPrev;
}

// Steps 2 to 9 of a frame.
inline void chain(double& xL, double& xR, State& st, const Block& b) {
    tiny(xL, st.noiseL);
    tiny(xR, st.noiseR);
    track(xL, st.lastInL, st.spanL, st.risingL, b);
    track(xR, st.lastInR, st.spanR, st.risingR, b);
    if (b.brightStep < 1) bright(0, xL, xR, st, b);
    if (b.bassisStep > 0) bassis(0, xL, xR, st, b);
    if (b.spanGrowth > 0) {
        hold(xL, st.holdPhaseL, st.heldPrevL, st.heldCurL, st.holdStepL, st.spanL, b);
        hold(xR, st.holdPhaseR, st.heldPrevR, st.heldCurR, st.holdStepR, st.spanR, b);
    }
    if (b.brightStep < 1) bright(1, xL, xR, st, b);
    if (b.bassisStep > 0) bassis(1, xL, xR, st, b);
    if (b.outputGain < 1) {
        xL = xL * b.outputGain;
        xR = xR * b.outputGain;
    }
}

inline double dither(double x, uint32_t noise) {
    int e = 0;
    // The exponent is taken after rounding to float, and is 0 for a zero sample. The added noise
    // thus scales with the sample, and vanishes when the noise is 2147483647.
    std::frexp(static_cast<double>(static_cast<float>(x)), &e);
    return x + std::pow(2.0, e + 62) * ((static_cast<double>(noise) - 2147483647) * 3.553e-44);
}

inline void floatBlock(State& st, const Block& b, const float* inL, const float* inR, float* outL,
                       float* outR, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) {
        double xL = inL[i], xR = inR[i];
        chain(xL, xR, st, b);
        st.noiseL = step(st.noiseL);
        xL = dither(xL, st.noiseL);
        st.noiseR = step(st.noiseR);
        // Must precede the right dither, which uses the final noiseR; the left dither is
        // unaffected, as only noiseR can change.
        restep(st);
        xR = dither(xR, st.noiseR);
        outL[i] = static_cast<float>(xL);
        outR[i] = static_cast<float>(xR);
    }
}

// Adds no dither but advances the generators exactly as floatBlock does, since tiny draws on them
// in the next frame.
inline void doubleBlock(State& st, const Block& b, const double* inL, const double* inR,
                        double* outL, double* outR, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) {
        double xL = inL[i], xR = inR[i];
        chain(xL, xR, st, b);
        st.noiseL = step(st.noiseL);
        st.noiseR = step(st.noiseR);
        restep(st);
        outL[i] = xL;
        outR[i] = xR;
    }
}

} // namespace reference
