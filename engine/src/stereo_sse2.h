// The stereo frame loop with the left and the right channel side by side in
// packed SSE2 doubles. Every packed operation rounds exactly as its scalar
// counterpart, and each expression keeps the grouping of the one-channel
// stages in stages.h, so the output is identical to running chainSample on
// each channel.
//
// The generator sequence does not depend on the audio, so the states a chunk
// of frames needs are produced ahead of its audio work: for the first chunk of
// a block on their own, for every later chunk while the previous chunk writes
// its output.
#pragma once

#include <emmintrin.h>

#include <array>
#include <utility>

#include <cstdint>

#include "stages.h"

namespace kresl5::sse2 {

constexpr int32_t kChunk = 64;

#if defined(__GNUC__) || defined(__clang__)
#define KRESL5_LAMBDA_INLINE __attribute__((always_inline))
#else
#define KRESL5_LAMBDA_INLINE
#endif

// Bit-select: a where the mask is set, b elsewhere.
KRESL5_INLINE __m128d select(__m128d mask, __m128d a, __m128d b) {
    return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
}

KRESL5_INLINE __m128d pair(double left, double right) { return _mm_set_pd(right, left); }

struct Averager {
    __m128d sum, newest, mid, old;
};

KRESL5_INLINE void latch(Averager& a, __m128d factor) {
    a.old = a.mid;
    a.mid = a.newest;
    a.newest = _mm_mul_pd(factor, a.sum);
    a.sum = _mm_setzero_pd();
}

// ((((M + M) c) p + (p N) p), the part of the curve that the phase moves.
KRESL5_INLINE __m128d curveMoving(const Averager& a, __m128d p, __m128d c) {
    return _mm_add_pd(_mm_mul_pd(_mm_mul_pd(_mm_add_pd(a.mid, a.mid), c), p),
                      _mm_mul_pd(_mm_mul_pd(p, a.newest), p));
}

// (c O) c + M, the part of the curve that starts at the oldest point.
KRESL5_INLINE __m128d curveStart(const Averager& a, __m128d c) {
    return _mm_add_pd(_mm_mul_pd(_mm_mul_pd(c, a.old), c), a.mid);
}

// The phase is shared by both channels, so the latch decision is one scalar
// comparison for the pair.
KRESL5_INLINE double advance(double& phase, double step, double norm, Averager& a, __m128d factor) {
    double p = step + phase;
    if (p > norm) {
        latch(a, factor);
        p = 0.0;
    }
    phase = p;
    return p;
}

struct Constants {
    __m128d brightStep, brightNorm, brightLatch;
    __m128d bassisStep, bassisNorm, bassisLatch;
    __m128d spanGrowth, trimPlusOne, rampAmount, outputGain, holdLength;
    double brightStepS, brightNormS, bassisStepS, bassisNormS;

    explicit Constants(const BlockValues& b)
        : brightStep(_mm_set1_pd(b.brightStep)), brightNorm(_mm_set1_pd(b.brightNorm)),
          brightLatch(_mm_set1_pd(b.brightLatch)), bassisStep(_mm_set1_pd(b.bassisStep)),
          bassisNorm(_mm_set1_pd(b.bassisNorm)), bassisLatch(_mm_set1_pd(b.bassisLatch)),
          spanGrowth(_mm_set1_pd(b.spanGrowth)), trimPlusOne(_mm_set1_pd(b.trimSpan + 1.0)),
          rampAmount(_mm_set1_pd(b.rampAmount)), outputGain(_mm_set1_pd(b.outputGain)),
          holdLength(_mm_set1_pd(static_cast<double>(
              b.reduceDepth < 0.999999 ? stage::truncToInt32(1.0 / (1.0 - b.reduceDepth)) : 999999))),
          brightStepS(b.brightStep), brightNormS(b.brightNorm), bassisStepS(b.bassisStep),
          bassisNormS(b.bassisNorm) {}
};

struct Pair {
    Averager bright[2], bassis[2];
    double brightPhase[2], bassisPhase[2];
    __m128d holdPhase, heldPrev, heldCur, holdStep;
    __m128d lastIn, span, rising; // rising as an all-ones / all-zeros mask

    explicit Pair(const EngineState& s) {
        for (int k = 0; k < 2; ++k) {
            bright[k] = {pair(s.brightSumL[k], s.brightSumR[k]), pair(s.brightNewL[k], s.brightNewR[k]),
                         pair(s.brightMidL[k], s.brightMidR[k]), pair(s.brightOldL[k], s.brightOldR[k])};
            bassis[k] = {pair(s.bassisSumL[k], s.bassisSumR[k]), pair(s.bassisNewL[k], s.bassisNewR[k]),
                         pair(s.bassisMidL[k], s.bassisMidR[k]), pair(s.bassisOldL[k], s.bassisOldR[k])};
            brightPhase[k] = s.brightPhase[k];
            bassisPhase[k] = s.bassisPhase[k];
        }
        holdPhase = pair(s.holdPhaseL, s.holdPhaseR);
        heldPrev = pair(s.heldPrevL, s.heldPrevR);
        heldCur = pair(s.heldCurL, s.heldCurR);
        holdStep = pair(s.holdStepL, s.holdStepR);
        lastIn = pair(s.lastInL, s.lastInR);
        span = pair(s.spanL, s.spanR);
        rising = _mm_castsi128_pd(_mm_set_epi64x(s.risingR ? -1 : 0, s.risingL ? -1 : 0));
    }

    static void split(__m128d v, double& left, double& right) {
        _mm_storel_pd(&left, v);
        _mm_storeh_pd(&right, v);
    }

    void store(EngineState& s) const {
        for (int k = 0; k < 2; ++k) {
            split(bright[k].sum, s.brightSumL[k], s.brightSumR[k]);
            split(bright[k].newest, s.brightNewL[k], s.brightNewR[k]);
            split(bright[k].mid, s.brightMidL[k], s.brightMidR[k]);
            split(bright[k].old, s.brightOldL[k], s.brightOldR[k]);
            split(bassis[k].sum, s.bassisSumL[k], s.bassisSumR[k]);
            split(bassis[k].newest, s.bassisNewL[k], s.bassisNewR[k]);
            split(bassis[k].mid, s.bassisMidL[k], s.bassisMidR[k]);
            split(bassis[k].old, s.bassisOldL[k], s.bassisOldR[k]);
            s.brightPhase[k] = brightPhase[k];
            s.bassisPhase[k] = bassisPhase[k];
        }
        split(holdPhase, s.holdPhaseL, s.holdPhaseR);
        split(heldPrev, s.heldPrevL, s.heldPrevR);
        split(heldCur, s.heldCurL, s.heldCurR);
        split(holdStep, s.holdStepL, s.holdStepR);
        split(lastIn, s.lastInL, s.lastInR);
        split(span, s.spanL, s.spanR);
        const int r = _mm_movemask_pd(rising);
        s.risingL = (r & 1) != 0;
        s.risingR = (r & 2) != 0;
    }
};

template <int Pass>
KRESL5_INLINE __m128d bright(__m128d x, Pair& st, const Constants& k) {
    Averager& a = st.bright[Pass];
    const __m128d in = Pass == 0 ? _mm_mul_pd(x, _mm_set1_pd(0.5)) : x;
    a.sum = _mm_add_pd(_mm_mul_pd(in, k.brightStep), a.sum);
    const double p = advance(st.brightPhase[Pass], k.brightStepS, k.brightNormS, a, k.brightLatch);
    const __m128d P = _mm_set1_pd(p), C = _mm_set1_pd(1.0 - p);
    return _mm_div_pd(_mm_add_pd(curveMoving(a, P, C), curveStart(a, C)), k.brightNorm);
}

template <int Pass>
KRESL5_INLINE __m128d bassis(__m128d x, Pair& st, const Constants& k) {
    Averager& a = st.bassis[Pass];
    a.sum = _mm_add_pd(_mm_mul_pd(x, k.bassisStep), a.sum);
    const double p = advance(st.bassisPhase[Pass], k.bassisStepS, k.bassisNormS, a, k.bassisLatch);
    const __m128d P = _mm_set1_pd(p), C = _mm_set1_pd(1.0 - p), half = _mm_set1_pd(0.5);
    return _mm_div_pd(_mm_sub_pd(_mm_sub_pd(x, _mm_mul_pd(curveStart(a, C), half)),
                                 _mm_mul_pd(curveMoving(a, P, C), half)),
                      k.bassisNorm);
}

KRESL5_INLINE __m128d holdAndRamp(__m128d x, Pair& st, const Constants& k, __m128d span) {
    __m128d phase = _mm_add_pd(st.holdPhase, st.holdStep);
    const __m128d begins = _mm_cmpgt_pd(phase, _mm_set1_pd(0.9999999));
    if (_mm_movemask_pd(begins)) {
        const __m128d one = _mm_set1_pd(1.0);
        st.heldPrev = select(begins, st.heldCur, st.heldPrev);
        phase = _mm_andnot_pd(begins, phase);
        st.heldCur = select(begins, x, st.heldCur);
        // The length, capped by the span: a span below 1 truncates to less
        // than 1 and so becomes 1; spans at or above the length are not used.
        const __m128d cap = _mm_cmpgt_pd(k.holdLength, span);
        const __m128d spanInt = _mm_cvtepi32_pd(_mm_cvttpd_epi32(span));
        const __m128d capped = _mm_andnot_pd(_mm_cmplt_pd(span, one), spanInt);
        __m128d n = select(cap, capped, k.holdLength);
        n = select(_mm_cmplt_pd(n, one), one, n);
        st.holdStep = select(begins, _mm_div_pd(_mm_set1_pd(0.99999999), n), st.holdStep);
    }
    st.holdPhase = phase;
    return _mm_add_pd(_mm_mul_pd(_mm_sub_pd(st.heldCur, st.heldPrev), _mm_mul_pd(k.rampAmount, phase)),
                      st.heldPrev);
}

// 2^(e + 62) for the exponent e that frexp gives for each lane rounded to
// float: from the float's exponent field, 0 for zero, infinity and NaN.
KRESL5_INLINE __m128d ditherScale(__m128d x) {
    const __m128i bits = _mm_unpacklo_epi32(_mm_castps_si128(_mm_cvtpd_ps(x)), _mm_setzero_si128());
    const __m128i biased = _mm_and_si128(_mm_srli_epi32(bits, 23), _mm_set1_epi32(0xff));
    const __m128i zeroField = _mm_cmpeq_epi32(biased, _mm_setzero_si128());
    const __m128i subnormal =
        _mm_andnot_si128(_mm_cmpeq_epi32(_mm_and_si128(bits, _mm_set1_epi32(0x7fffff)), _mm_setzero_si128()),
                         zeroField);
    if (_mm_movemask_epi8(subnormal)) {
        // Rare: the float is subnormal; take the exponent lane by lane.
        double l, r;
        Pair::split(x, l, r);
        return pair(stage::powerOfTwo(stage::floatExponent(static_cast<float>(l)) + 62),
                    stage::powerOfTwo(stage::floatExponent(static_cast<float>(r)) + 62));
    }
    const __m128i special = _mm_or_si128(zeroField, _mm_cmpeq_epi32(biased, _mm_set1_epi32(0xff)));
    // Biased double exponent of 2^(e + 62): e + 62 + 1023 with e = biased - 126.
    const __m128i field = _mm_or_si128(_mm_and_si128(special, _mm_set1_epi32(62 + 1023)),
                                       _mm_andnot_si128(special, _mm_add_epi32(biased, _mm_set1_epi32(959))));
    return _mm_castsi128_pd(_mm_slli_epi64(field, 52));
}

// Generator states for the frames of one chunk: states[2j], states[2j + 1]
// are the left and right states at the start of frame j, and those of frame
// j + 1 are the states after frame j's steps. This runs for a block's first
// chunk; each chunk's output loop then steps the generators for the next.
KRESL5_INLINE void runGenerators(uint32_t& left, uint32_t& right, int32_t frames, uint32_t* states) {
    // Local copies: the states array could otherwise alias the two references
    // and force every step through memory.
    uint32_t l = left, r = right;
    states[0] = l;
    states[1] = r;
    for (int32_t j = 0; j < frames; ++j) {
        l = xorshift(l);
        r = stage::restepRight(l, xorshift(r));
        states[2 * j + 2] = l;
        states[2 * j + 3] = r;
    }
    left = l;
    right = r;
}

// A pair of generator states as signed values: each state minus 2^31, exact
// in double, because SSE2 converts only signed integers.
KRESL5_INLINE __m128d centredStates(const uint32_t* states) {
    const __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(states));
    return _mm_cvtepi32_pd(_mm_xor_si128(s, _mm_set1_epi32(INT32_MIN)));
}

// One chunk at a time, stage after stage: each stage runs over all frames of
// the chunk before the next stage starts. A stage's state carries from frame to
// frame as before, but the long divisions of successive frames no longer wait
// for each other, so the processor overlaps them. With no averager and no rate
// reducer running, the front and the end of the chain share one loop.
template <bool Bright, bool Bassis, bool Reducer, bool Gain, typename Sample>
void stereoBlock(EngineState& state, const BlockValues& block, const Sample* const in[2],
                 Sample* const out[2], int32_t frames) {
    constexpr bool kStaged = Bright || Bassis || Reducer;
    const Constants k(block);
    Pair st(state);
    uint32_t noiseL = state.noiseL, noiseR = state.noiseR;
    const Sample* inL = in[0];
    const Sample* inR = in[1];
    Sample* outL = out[0];
    Sample* outR = out[1];
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
    // Generator states of this chunk and of the next, which the output loop of
    // this chunk produces so that the generators' serial chain overlaps the
    // audio work.
    alignas(16) uint32_t stateBuffers[2][2 * (kChunk + 1)];
    uint32_t* states = stateBuffers[0];
    uint32_t* nextStates = stateBuffers[1];
    __m128d xs[kStaged ? kChunk : 1];
    __m128d spans[kStaged ? kChunk : 1];

    // Frame i (frame j of the chunk) read, tiny inputs replaced, crossing
    // tracker run.
    const auto front = [&](int32_t i, int32_t j) KRESL5_LAMBDA_INLINE {
        __m128d x = pair(static_cast<double>(inL[i]), static_cast<double>(inR[i]));
        // The state widened to double: (s - 2^31) + 2^31 is exact.
        const __m128d before = _mm_add_pd(centredStates(states + 2 * j), _mm_set1_pd(2147483648.0));
        const __m128d tiny = _mm_cmplt_pd(_mm_and_pd(x, magnitude), _mm_set1_pd(1.18e-23));
        x = select(tiny, _mm_mul_pd(before, _mm_set1_pd(1.18e-17)), x);

        const __m128d up = _mm_cmpgt_pd(x, st.lastIn);
        const __m128d turned = _mm_xor_pd(up, st.rising);
        st.span = select(turned, k.trimPlusOne, _mm_add_pd(k.spanGrowth, st.span));
        st.lastIn = x;
        st.rising = up;
        return x;
    };
    // The generators' step for frame j of the next chunk, then output gain,
    // dither and write of frame i.
    const auto end = [&](int32_t i, int32_t j, int32_t nextN, __m128d x) KRESL5_LAMBDA_INLINE {
        if (j < nextN) {
            noiseL = xorshift(noiseL);
            noiseR = stage::restepRight(noiseL, xorshift(noiseR));
            nextStates[2 * j + 2] = noiseL;
            nextStates[2 * j + 3] = noiseR;
        }
        if (Gain) x = _mm_mul_pd(x, k.outputGain);
        if constexpr (sizeof(Sample) == sizeof(float)) {
            // s - 2147483647 is (s - 2^31) + 1, exactly.
            const __m128d after = _mm_add_pd(centredStates(states + 2 * j + 2), _mm_set1_pd(1.0));
            const __m128d noise = _mm_mul_pd(after, _mm_set1_pd(3.553e-44));
            x = _mm_add_pd(x, _mm_mul_pd(ditherScale(x), noise));
            const __m128 f = _mm_cvtpd_ps(x);
            _mm_store_ss(outL + i, f);
            _mm_store_ss(outR + i, _mm_shuffle_ps(f, f, 1));
        } else {
            _mm_storel_pd(outL + i, x);
            _mm_storeh_pd(outR + i, x);
        }
    };

    runGenerators(noiseL, noiseR, frames < kChunk ? frames : kChunk, states);
    for (int32_t start = 0; start < frames; start += kChunk) {
        const int32_t n = frames - start < kChunk ? frames - start : kChunk;
        const int32_t rest = frames - start - n;
        const int32_t nextN = rest < kChunk ? rest : kChunk;
        nextStates[0] = noiseL;
        nextStates[1] = noiseR;

        if constexpr (!kStaged) {
            // Each frame reads both inputs before it writes.
            for (int32_t j = 0; j < n; ++j) end(start + j, j, nextN, front(start + j, j));
        } else {
            // All inputs of the chunk are read before any output is written.
            for (int32_t j = 0; j < n; ++j) {
                xs[j] = front(start + j, j);
                spans[j] = st.span;
            }
            if (Bright) {
                for (int32_t j = 0; j < n; ++j) xs[j] = bright<0>(xs[j], st, k);
            }
            if (Bassis) {
                for (int32_t j = 0; j < n; ++j) xs[j] = bassis<0>(xs[j], st, k);
            }
            if (Reducer) {
                // The hold reads the span that the tracker had at the same frame.
                for (int32_t j = 0; j < n; ++j) xs[j] = holdAndRamp(xs[j], st, k, spans[j]);
            }
            if (Bright) {
                for (int32_t j = 0; j < n; ++j) xs[j] = bright<1>(xs[j], st, k);
            }
            if (Bassis) {
                for (int32_t j = 0; j < n; ++j) xs[j] = bassis<1>(xs[j], st, k);
            }
            for (int32_t j = 0; j < n; ++j) end(start + j, j, nextN, xs[j]);
        }
        std::swap(states, nextStates);
    }
    st.store(state);
    state.noiseL = noiseL;
    state.noiseR = noiseR;
}

template <typename Sample, int... Masks>
constexpr auto blockTable(std::integer_sequence<int, Masks...>) {
    using Fn = void (*)(EngineState&, const BlockValues&, const Sample* const[2], Sample* const[2], int32_t);
    return std::array<Fn, sizeof...(Masks)>{
        &stereoBlock<(Masks & 8) != 0, (Masks & 4) != 0, (Masks & 2) != 0, (Masks & 1) != 0, Sample>...};
}

// Picks the frame loop compiled for the stages that this block runs.
template <typename Sample>
void processStereo(EngineState& state, const BlockValues& block, const Sample* const in[2],
                   Sample* const out[2], int32_t frames) {
    static constexpr auto table = blockTable<Sample>(std::make_integer_sequence<int, 16>{});
    const int which = (block.brightOn() ? 8 : 0) | (block.bassisOn() ? 4 : 0) |
                      (block.reducerOn() ? 2 : 0) | (block.gainOn() ? 1 : 0);
    table[which](state, block, in, out, frames);
}

} // namespace kresl5::sse2
