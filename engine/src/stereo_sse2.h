// The stereo frame loop with the left and the right channel side by side in
// packed SSE2 doubles. Every packed operation rounds exactly as its scalar
// counterpart, and each expression keeps the grouping of the one-channel
// stages in stages.h, so the output is identical to running chainSample on
// each channel.
//
// The generator sequence does not depend on the audio, so where the loop goes
// stage by stage over a chunk of frames, the states a chunk needs are produced
// ahead of its audio work: for the first chunk of a block while it reads its
// input, for every later chunk while the previous chunk writes its output.
// Where it goes frame by frame, the generators step in the loop.
//
// The loop is compiled once per instruction set, each time in a namespace of
// its own (KRESL5_SIMD_NAMESPACE), so that no function compiled for one set is
// shared with a translation unit compiled for another. The division by the
// averagers' norms is a policy (Divide): the plain packed division here, an
// exact reciprocal method where fused multiply-add is available.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "parts.h"
#include "stages.h"

#if !defined(KRESL5_SIMD_NAMESPACE)
#define KRESL5_SIMD_NAMESPACE sse2
#endif

namespace kresl5::KRESL5_SIMD_NAMESPACE {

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

// One averager pass of both channels, as references into the packed state.
struct Averager {
    __m128d &sum, &newest, &mid, &old;
};

KRESL5_INLINE void latch(const Averager& a, __m128d factor) {
    a.old = a.mid;
    a.mid = a.newest;
    a.newest = _mm_mul_pd(factor, a.sum);
    a.sum = _mm_setzero_pd();
}

// What a pass's loop carries besides the state: the phase, in both lanes so
// that the curve's packed operands need no broadcast on every frame, and
// M + M, which changes only when the averager latches.
struct Running {
    __m128d phase, twoMid;
};

KRESL5_INLINE Running running(double phase, __m128d mid) {
    return {_mm_set1_pd(phase), _mm_add_pd(mid, mid)};
}

// ((((M + M) c) p + (p N) p), the part of the curve that the phase moves.
KRESL5_INLINE __m128d curveMoving(const Averager& a, const Running& r, __m128d p, __m128d c) {
    return _mm_add_pd(_mm_mul_pd(_mm_mul_pd(r.twoMid, c), p),
                      _mm_mul_pd(_mm_mul_pd(p, a.newest), p));
}

// (c O) c + M, the part of the curve that starts at the oldest point.
KRESL5_INLINE __m128d curveStart(const Averager& a, __m128d c) {
    return _mm_add_pd(_mm_mul_pd(_mm_mul_pd(c, a.old), c), a.mid);
}

// The phase is shared by both channels, so the latch decision is one
// comparison (of the low lanes) for the pair.
KRESL5_INLINE __m128d advance(Running& r, __m128d step, __m128d norm, const Averager& a,
                              __m128d factor) {
    __m128d p = _mm_add_pd(step, r.phase);
    if (_mm_comigt_sd(p, norm)) {
        latch(a, factor);
        r.twoMid = _mm_add_pd(a.mid, a.mid);
        p = _mm_setzero_pd();
    }
    r.phase = p;
    return p;
}

// Division of both lanes by a norm, rounded as the packed division rounds.
struct PlainDivide {
    __m128d divisor;
    PlainDivide(double norm, const DivisionPlan&) : divisor(_mm_set1_pd(norm)) {}
    KRESL5_INLINE __m128d operator()(__m128d x) const { return _mm_div_pd(x, divisor); }
};

template <typename Divide>
struct Constants {
    __m128d brightStep, brightHalfStep, brightLatch;
    __m128d bassisStep, bassisLatch;
    Divide brightDivide, bassisDivide;
    __m128d spanGrowth, trimPlusOne, rampAmount, outputGain, holdLength;
    __m128d brightNorm, bassisNorm;

    explicit Constants(const BlockValues& b)
        : brightStep(_mm_set1_pd(b.brightStep)), brightHalfStep(_mm_set1_pd(0.5 * b.brightStep)),
          brightLatch(_mm_set1_pd(b.brightLatch)), bassisStep(_mm_set1_pd(b.bassisStep)),
          bassisLatch(_mm_set1_pd(b.bassisLatch)), brightDivide(b.brightNorm, b.brightDivision),
          bassisDivide(b.bassisNorm, b.bassisDivision), spanGrowth(_mm_set1_pd(b.spanGrowth)),
          trimPlusOne(_mm_set1_pd(b.trimSpan + 1.0)), rampAmount(_mm_set1_pd(b.rampAmount)),
          outputGain(_mm_set1_pd(b.outputGain)),
          holdLength(_mm_set1_pd(static_cast<double>(
              b.reduceDepth < 0.999999 ? stage::truncToInt32(1.0 / (1.0 - b.reduceDepth))
                                       : 999999))),
          brightNorm(_mm_set1_pd(b.brightNorm)), bassisNorm(_mm_set1_pd(b.bassisNorm)) {}
};

// The packed form of a field-list type: an averager pair becomes a pair of
// packed values (one per pass), a double a packed value, a flag an all-ones or
// all-zeros mask and a generator state a plain pair (the generators run in
// scalar code).
template <typename T>
struct Packed;
template <>
struct Packed<PassPair> {
    using Type = __m128d[2];
};
template <>
struct Packed<double> {
    using Type = __m128d;
};
template <>
struct Packed<bool> {
    using Type = __m128d;
};
template <>
struct Packed<uint32_t> {
    using Type = uint32_t[2];
};

KRESL5_INLINE void pack(__m128d (&to)[2], const double (&left)[2], const double (&right)[2]) {
    to[0] = pair(left[0], right[0]);
    to[1] = pair(left[1], right[1]);
}
KRESL5_INLINE void pack(__m128d& to, double left, double right) { to = pair(left, right); }
KRESL5_INLINE void pack(__m128d& to, bool left, bool right) {
    to = _mm_castsi128_pd(_mm_set_epi64x(right ? -1 : 0, left ? -1 : 0));
}
KRESL5_INLINE void pack(uint32_t (&to)[2], uint32_t left, uint32_t right) {
    to[0] = left;
    to[1] = right;
}

KRESL5_INLINE void split(__m128d v, double& left, double& right) {
    _mm_storel_pd(&left, v);
    _mm_storeh_pd(&right, v);
}
KRESL5_INLINE void unpack(const __m128d (&from)[2], double (&left)[2], double (&right)[2]) {
    split(from[0], left[0], right[0]);
    split(from[1], left[1], right[1]);
}
KRESL5_INLINE void unpack(__m128d from, double& left, double& right) { split(from, left, right); }
KRESL5_INLINE void unpack(__m128d from, bool& left, bool& right) {
    const int r = _mm_movemask_pd(from);
    left = (r & 1) != 0;
    right = (r & 2) != 0;
}
KRESL5_INLINE void unpack(const uint32_t (&from)[2], uint32_t& left, uint32_t& right) {
    left = from[0];
    right = from[1];
}
KRESL5_INLINE void copyShared(double (&to)[2], const double (&from)[2]) {
    to[0] = from[0];
    to[1] = from[1];
}

// The stereo record with both channels of each field side by side, expanded
// from the field list: a side group is packed at its left entry, a field held
// once for both channels stays scalar.
struct Pair {
#define KRESL5_PACKED(type, name, initial) typename Packed<type>::Type name;
#define KRESL5_SCALAR(type, name, initial) type name;
#define KRESL5_PACKED_SIDE(group, side) KRESL5_AT_LEFT_##side(group(KRESL5_PACKED))
#define KRESL5_PACKED_ONCE(group) group(KRESL5_SCALAR)
#define KRESL5_PACKED_BOTH(group) group(KRESL5_PACKED)
    KRESL5_STEREO_LAYOUT(KRESL5_PACKED_SIDE, KRESL5_PACKED_ONCE, KRESL5_PACKED_BOTH)

#define KRESL5_PACK(type, name, initial) pack(name, s.name##L, s.name##R);
#define KRESL5_PACK_SHARED(type, name, initial) copyShared(name, s.name);
#define KRESL5_PACK_SIDE(group, side) KRESL5_AT_LEFT_##side(group(KRESL5_PACK))
#define KRESL5_PACK_ONCE(group) group(KRESL5_PACK_SHARED)
#define KRESL5_PACK_BOTH(group) group(KRESL5_PACK)
    explicit Pair(const EngineState& s) {
        KRESL5_STEREO_LAYOUT(KRESL5_PACK_SIDE, KRESL5_PACK_ONCE, KRESL5_PACK_BOTH)
    }

#define KRESL5_UNPACK(type, name, initial) unpack(name, s.name##L, s.name##R);
#define KRESL5_UNPACK_SHARED(type, name, initial) copyShared(s.name, name);
#define KRESL5_UNPACK_SIDE(group, side) KRESL5_AT_LEFT_##side(group(KRESL5_UNPACK))
#define KRESL5_UNPACK_ONCE(group) group(KRESL5_UNPACK_SHARED)
#define KRESL5_UNPACK_BOTH(group) group(KRESL5_UNPACK)
    void store(EngineState& s) const {
        KRESL5_STEREO_LAYOUT(KRESL5_UNPACK_SIDE, KRESL5_UNPACK_ONCE, KRESL5_UNPACK_BOTH)
    }

    template <int Pass>
    Averager bright() {
        return {brightSum[Pass], brightNew[Pass], brightMid[Pass], brightOld[Pass]};
    }
    template <int Pass>
    Averager bassis() {
        return {bassisSum[Pass], bassisNew[Pass], bassisMid[Pass], bassisOld[Pass]};
    }
};

template <int Pass, typename K>
KRESL5_INLINE __m128d bright(__m128d x, Pair& st, const K& k, Running& r) {
    const Averager a = st.bright<Pass>();
    // The first pass's (x 0.5) step as x (0.5 step): halving is exact for
    // every value this pass meets (no input here lies below 2^-80 in
    // magnitude, so nothing halves into the subnormals), and so is halving
    // the step, so both give RN(x step / 2).
    a.sum = _mm_add_pd(_mm_mul_pd(x, Pass == 0 ? k.brightHalfStep : k.brightStep), a.sum);
    const __m128d P = advance(r, k.brightStep, k.brightNorm, a, k.brightLatch);
    const __m128d C = _mm_sub_pd(_mm_set1_pd(1.0), P);
    return k.brightDivide(_mm_add_pd(curveMoving(a, r, P, C), curveStart(a, C)));
}

template <int Pass, typename K>
KRESL5_INLINE __m128d bassis(__m128d x, Pair& st, const K& k, Running& r) {
    const Averager a = st.bassis<Pass>();
    a.sum = _mm_add_pd(_mm_mul_pd(x, k.bassisStep), a.sum);
    const __m128d P = advance(r, k.bassisStep, k.bassisNorm, a, k.bassisLatch);
    const __m128d C = _mm_sub_pd(_mm_set1_pd(1.0), P), half = _mm_set1_pd(0.5);
    return k.bassisDivide(_mm_sub_pd(_mm_sub_pd(x, _mm_mul_pd(curveStart(a, C), half)),
                                     _mm_mul_pd(curveMoving(a, r, P, C), half)));
}

template <typename K>
KRESL5_INLINE __m128d holdAndRamp(__m128d x, Pair& st, const K& k, __m128d span) {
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
    return _mm_add_pd(
        _mm_mul_pd(_mm_sub_pd(st.heldCur, st.heldPrev), _mm_mul_pd(k.rampAmount, phase)),
        st.heldPrev);
}

// 2^(e + 62) for the exponent e that frexp gives for each lane rounded to
// float (0 for zero). A float of infinity or NaN gets some finite power: adding
// any finite term leaves it as it is, whatever the power. A zero or subnormal
// float takes the exponent lane by lane; that is rare apart from a muted
// output.
KRESL5_INLINE __m128d ditherScale(__m128d x) {
    const __m128i bits = _mm_castps_si128(_mm_cvtpd_ps(x)); // the two floats in the low half
    const __m128i biased = _mm_and_si128(_mm_srli_epi32(bits, 23), _mm_set1_epi32(0xff));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(biased, _mm_setzero_si128())) & 0xff) {
        double l, r;
        split(x, l, r);
        return pair(stage::powerOfTwo(stage::floatExponent(static_cast<float>(l)) + 62),
                    stage::powerOfTwo(stage::floatExponent(static_cast<float>(r)) + 62));
    }
    // Biased double exponent of 2^(e + 62): e + 62 + 1023 with e = biased - 126.
    const __m128i field =
        _mm_unpacklo_epi32(_mm_add_epi32(biased, _mm_set1_epi32(959)), _mm_setzero_si128());
    return _mm_castsi128_pd(_mm_slli_epi64(field, 52));
}

// A pair of generator states as signed values: each state minus 2^31, exact
// in double, because SSE2 converts only signed integers.
KRESL5_INLINE __m128d centredStates(const uint32_t* states) {
    const __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(states));
    return _mm_cvtepi32_pd(_mm_xor_si128(s, _mm_set1_epi32(INT32_MIN)));
}
KRESL5_INLINE __m128d centredPair(uint32_t left, uint32_t right) {
    const __m128i s = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int32_t>(left)),
                                         _mm_cvtsi32_si128(static_cast<int32_t>(right)));
    return _mm_cvtepi32_pd(_mm_xor_si128(s, _mm_set1_epi32(INT32_MIN)));
}

// One chunk at a time, stage after stage: each stage runs over all frames of
// the chunk before the next stage starts. A stage's state carries from frame to
// frame as before, but the long divisions of successive frames no longer wait
// for each other, so the processor overlaps them. With no averager and no rate
// reducer running, the front and the end of the chain share one loop.
//
// A part of the chain runs its own steps. The part that reads the input steps
// the generators through the block as the whole loop does, and stores their
// states after each frame when it does not write the output itself; the part
// that writes the output then takes them. A part that does not read starts
// from the values (and the spans, for the hold) that the part before stored.
template <typename Divide, bool Bright, bool Bassis, bool Reducer, bool Gain, typename Sample>
void stereoBlock(EngineState& state, const BlockValues& block, const Ends<Sample>& io,
                 int32_t frames, Part part) {
    constexpr bool kStaged = Bright || Bassis || Reducer;
    const PartPlan plan(part, Bright, Bassis, Reducer);
    // The loops that share out the generators' steps: the stage loops and the
    // output loop (or the last loop of a part that does not write).
    const int32_t kStageLoops =
        1 + plan.bright0 + plan.bassis0 + plan.hold + plan.bright1 + plan.bassis1;
    const Constants<Divide> k(block);
    Pair st(state);
    uint32_t noiseL = st.noise[0], noiseR = st.noise[1];
    const Sample* inL = io.in[0];
    const Sample* inR = io.in[1];
    Sample* outL = io.out[0];
    Sample* outR = io.out[1];
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));

    // Frame i read, tiny inputs replaced and crossing tracker run; centred:
    // the generator states at the start of the frame, as centredStates gives
    // them.
    const auto front = [&](int32_t i, __m128d centred) KRESL5_LAMBDA_INLINE {
        __m128d x = pair(static_cast<double>(inL[i]), static_cast<double>(inR[i]));
        // The state widened to double: (s - 2^31) + 2^31 is exact.
        const __m128d before = _mm_add_pd(centred, _mm_set1_pd(2147483648.0));
        const __m128d tiny = _mm_cmplt_pd(_mm_and_pd(x, magnitude), _mm_set1_pd(1.18e-23));
        x = select(tiny, _mm_mul_pd(before, _mm_set1_pd(1.18e-17)), x);

        const __m128d up = _mm_cmpgt_pd(x, st.lastIn);
        const __m128d turned = _mm_xor_pd(up, st.rising);
        st.span = select(turned, k.trimPlusOne, _mm_add_pd(k.spanGrowth, st.span));
        st.lastIn = x;
        st.rising = up;
        return x;
    };
    // Output gain, dither and write of frame i; centred: the generator states
    // after the frame's steps.
    const auto end = [&](int32_t i, __m128d x, __m128d centred) KRESL5_LAMBDA_INLINE {
        if (Gain) x = _mm_mul_pd(x, k.outputGain);
        if constexpr (sizeof(Sample) == sizeof(float)) {
            // s - 2147483647 is (s - 2^31) + 1, exactly.
            const __m128d after = _mm_add_pd(centred, _mm_set1_pd(1.0));
            const __m128d noise = _mm_mul_pd(after, _mm_set1_pd(3.553e-44));
            x = _mm_add_pd(x, _mm_mul_pd(ditherScale(x), noise));
            const __m128 f = _mm_cvtpd_ps(x);
            _mm_store_ss(outL + i, f);
            _mm_store_ss(outR + i, _mm_shuffle_ps(f, f, 1));
        } else {
            (void)centred;
            _mm_storel_pd(outL + i, x);
            _mm_storeh_pd(outR + i, x);
        }
    };
    // The working values of frame i from the part before, and for the next.
    const auto take = [&](int32_t i) KRESL5_LAMBDA_INLINE {
        return _mm_loadu_pd(io.fromMid + plan.inStride * i);
    };
    const auto pass = [&](int32_t i, __m128d x, __m128d span) KRESL5_LAMBDA_INLINE {
        _mm_storeu_pd(io.toMid + plan.outStride * i, x);
        if (plan.passSpans) _mm_storeu_pd(io.toMid + plan.outStride * i + 2, span);
    };

    if constexpr (!kStaged) {
        // Frame by frame, the generators stepped in the loop: each frame reads
        // both inputs before it writes, and the states go from one frame to the
        // next in registers.
        __m128d before = centredPair(noiseL, noiseR);
        if (part == Part::whole) {
            for (int32_t i = 0; i < frames; ++i) {
                const __m128d x = front(i, before);
                noiseL = xorshift(noiseL);
                noiseR = stage::stepRight(noiseL, noiseR);
                const __m128d after = centredPair(noiseL, noiseR);
                end(i, x, after);
                before = after;
            }
        } else {
            for (int32_t i = 0; i < frames; ++i) {
                const __m128d x = plan.reads ? front(i, before) : take(i);
                if (plan.steps) {
                    noiseL = xorshift(noiseL);
                    noiseR = stage::stepRight(noiseL, noiseR);
                    if (plan.givesStates) {
                        io.toStates[2 * i] = noiseL;
                        io.toStates[2 * i + 1] = noiseR;
                    }
                }
                const __m128d after = plan.takesStates ? centredStates(io.fromStates + 2 * i)
                                                       : centredPair(noiseL, noiseR);
                if (plan.writes)
                    end(i, x, after);
                else
                    pass(i, x, st.span);
                before = after;
            }
        }
    } else {
        // Generator states of this chunk and of the next, which the output
        // loop of this chunk produces so that the generators' serial chain
        // overlaps the audio work.
        alignas(16) uint32_t stateBuffers[2][2 * (kChunk + 1)];
        uint32_t* states = stateBuffers[0];
        uint32_t* nextStates = stateBuffers[1];
        __m128d xs[kChunk];
        __m128d spans[kChunk];
        for (int32_t start = 0; start < frames; start += kChunk) {
            const int32_t n = frames - start < kChunk ? frames - start : kChunk;
            const int32_t rest = frames - start - n;
            const int32_t nextN = rest < kChunk ? rest : kChunk;
            // All inputs of the chunk are read before any output is written.
            if (start == 0 && plan.steps) {
                // The first chunk steps its own generators as it reads.
                __m128d before = centredPair(noiseL, noiseR);
                for (int32_t j = 0; j < n; ++j) {
                    if (plan.reads) {
                        xs[j] = front(j, before);
                        spans[j] = st.span;
                    } else {
                        xs[j] = take(j);
                    }
                    noiseL = xorshift(noiseL);
                    noiseR = stage::stepRight(noiseL, noiseR);
                    states[2 * j + 2] = noiseL;
                    states[2 * j + 3] = noiseR;
                    before = centredPair(noiseL, noiseR);
                }
            } else if (plan.reads) {
                for (int32_t j = 0; j < n; ++j) {
                    xs[j] = front(start + j, centredStates(states + 2 * j));
                    spans[j] = st.span;
                }
            } else {
                for (int32_t j = 0; j < n; ++j) xs[j] = take(start + j);
            }
            if (plan.takeSpans)
                for (int32_t j = 0; j < n; ++j)
                    spans[j] = _mm_loadu_pd(io.fromMid + plan.inStride * (start + j) + 2);
            nextStates[0] = noiseL;
            nextStates[1] = noiseR;
            // The generators' steps for the next chunk, shared out over this
            // chunk's stage loops: the generators' serial chain is longer
            // than any one loop's work per frame, so it runs beside all of
            // them rather than beside the output loop alone.
            int32_t stepped = 0, limit = 0;
            const int32_t share = (nextN + kStageLoops - 1) / kStageLoops;
            const auto budget = [&]() KRESL5_LAMBDA_INLINE {
                if (plan.steps) limit = stepped + share < nextN ? stepped + share : nextN;
            };
            const auto stepNext = [&]() KRESL5_LAMBDA_INLINE {
                if (stepped < limit) {
                    noiseL = xorshift(noiseL);
                    noiseR = stage::stepRight(noiseL, noiseR);
                    nextStates[2 * stepped + 2] = noiseL;
                    nextStates[2 * stepped + 3] = noiseR;
                    ++stepped;
                }
            };
            if (plan.bright0) {
                Running r = running(st.brightPhase[0], st.brightMid[0]);
                budget();
                for (int32_t j = 0; j < n; ++j) {
                    stepNext();
                    xs[j] = bright<0>(xs[j], st, k, r);
                }
                _mm_store_sd(&st.brightPhase[0], r.phase);
            }
            if (plan.bassis0) {
                Running r = running(st.bassisPhase[0], st.bassisMid[0]);
                budget();
                for (int32_t j = 0; j < n; ++j) {
                    stepNext();
                    xs[j] = bassis<0>(xs[j], st, k, r);
                }
                _mm_store_sd(&st.bassisPhase[0], r.phase);
            }
            if (plan.hold) {
                // The hold reads the span that the tracker had at the same frame.
                budget();
                for (int32_t j = 0; j < n; ++j) {
                    stepNext();
                    xs[j] = holdAndRamp(xs[j], st, k, spans[j]);
                }
            }
            if (plan.bright1) {
                Running r = running(st.brightPhase[1], st.brightMid[1]);
                budget();
                for (int32_t j = 0; j < n; ++j) {
                    stepNext();
                    xs[j] = bright<1>(xs[j], st, k, r);
                }
                _mm_store_sd(&st.brightPhase[1], r.phase);
            }
            if (plan.bassis1) {
                Running r = running(st.bassisPhase[1], st.bassisMid[1]);
                budget();
                for (int32_t j = 0; j < n; ++j) {
                    stepNext();
                    xs[j] = bassis<1>(xs[j], st, k, r);
                }
                _mm_store_sd(&st.bassisPhase[1], r.phase);
            }
            if (plan.givesStates)
                std::memcpy(io.toStates + 2 * start, states + 2, sizeof(uint32_t) * 2 * n);
            if (plan.takesStates) {
                for (int32_t j = 0; j < n; ++j)
                    end(start + j, xs[j], centredStates(io.fromStates + 2 * (start + j)));
            } else if (plan.writes) {
                limit = nextN;
                for (int32_t j = 0; j < n; ++j) {
                    stepNext();
                    end(start + j, xs[j], centredStates(states + 2 * j + 2));
                }
            } else {
                for (int32_t j = 0; j < n; ++j) pass(start + j, xs[j], spans[j]);
            }
            if (plan.steps) {
                limit = nextN;
                while (stepped < nextN) stepNext();
            }
            uint32_t* const done = states;
            states = nextStates;
            nextStates = done;
        }
    }
    if (plan.takesStates && frames > 0) {
        noiseL = io.fromStates[2 * (frames - 1)];
        noiseR = io.fromStates[2 * (frames - 1) + 1];
    }
    st.noise[0] = noiseL;
    st.noise[1] = noiseR;
    st.store(state);
}

// Picks the frame loop compiled for the stages that this block runs.
template <typename Divide, typename Sample>
void processStereo(EngineState& state, const BlockValues& block, const Ends<Sample>& io,
                   int32_t frames, Part part) {
    using Fn = void (*)(EngineState&, const BlockValues&, const Ends<Sample>&, int32_t, Part);
#define KRESL5_LOOP(mask)                                                                          \
    &stereoBlock<Divide, ((mask)&8) != 0, ((mask)&4) != 0, ((mask)&2) != 0, ((mask)&1) != 0, Sample>
    static constexpr Fn table[16] = {
        KRESL5_LOOP(0),  KRESL5_LOOP(1),  KRESL5_LOOP(2),  KRESL5_LOOP(3),
        KRESL5_LOOP(4),  KRESL5_LOOP(5),  KRESL5_LOOP(6),  KRESL5_LOOP(7),
        KRESL5_LOOP(8),  KRESL5_LOOP(9),  KRESL5_LOOP(10), KRESL5_LOOP(11),
        KRESL5_LOOP(12), KRESL5_LOOP(13), KRESL5_LOOP(14), KRESL5_LOOP(15)};
#undef KRESL5_LOOP
    const int which = (block.brightOn() ? 8 : 0) | (block.bassisOn() ? 4 : 0) |
                      (block.reducerOn() ? 2 : 0) | (block.gainOn() ? 1 : 0);
    table[which](state, block, io, frames, part);
}

template <typename Divide, typename Sample>
void processStereo(EngineState& state, const BlockValues& block, const Sample* const in[2],
                   Sample* const out[2], int32_t frames) {
    Ends<Sample> io;
    io.in[0] = in[0];
    io.in[1] = in[1];
    io.out[0] = out[0];
    io.out[1] = out[1];
    processStereo<Divide>(state, block, io, frames, Part::whole);
}

} // namespace kresl5::KRESL5_SIMD_NAMESPACE
