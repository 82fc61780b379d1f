// The stereo frame loop as scans and maps. Most of a frame's work does not
// depend on the frame before once a few cheap serial quantities are known, so
// each stage of a chunk is split in two: a scan, frame by frame, of what is
// truly serial (the crossing tracker's span, an averager's running sum and
// its latches, the hold), and a map that evaluates the rest for W frames at
// once, both channels of each frame side by side (two frames per 256-bit
// register, four per 512-bit register). Every map lane performs the
// operation of the one-channel stages on the same operands in the same order,
// so the bits are those of chainSample.
//
// Included after stereo_sse2.h in a unit of its own, in that unit's
// namespace: it uses the packed state, the constants and the hold of the
// packed loop.
#pragma once

#include <immintrin.h>

#include <cstring>
#include <type_traits>

#include "stereo_sse2.h"

namespace kresl5::KRESL5_SIMD_NAMESPACE {

// The same bits as another vector type.
template <typename T, typename S>
KRESL5_INLINE T as(S v) {
    static_assert(sizeof(T) == sizeof(S), "same width");
    T t;
    std::memcpy(&t, &v, sizeof t);
    return t;
}

// W frames of both channels (frame-major: left and right of a frame side by
// side), as double, 64-bit mask, float and generator-state vectors, with the
// shuffles between one-channel and two-channel forms.
template <int W>
struct Lanes;

// Two frames to a 256-bit register (AVX), four to a 512-bit one (AVX-512).
#if defined(__AVX__)
template <>
struct Lanes<2> {
    typedef double D __attribute__((vector_size(32)));
    typedef int64_t M __attribute__((vector_size(32)));
    typedef float F __attribute__((vector_size(16)));
    typedef uint32_t U __attribute__((vector_size(16)));
    typedef uint64_t Q __attribute__((vector_size(32)));
    typedef float ChannelF __attribute__((vector_size(8)));
    typedef double ChannelD __attribute__((vector_size(16)));
    static KRESL5_INLINE D interleave(ChannelD l, ChannelD r) {
        return __builtin_shufflevector(l, r, 0, 2, 1, 3);
    }
    static KRESL5_INLINE ChannelD left(D v) { return __builtin_shufflevector(v, v, 0, 2); }
    static KRESL5_INLINE ChannelD right(D v) { return __builtin_shufflevector(v, v, 1, 3); }
    static KRESL5_INLINE ChannelF left(F v) { return __builtin_shufflevector(v, v, 0, 2); }
    static KRESL5_INLINE ChannelF right(F v) { return __builtin_shufflevector(v, v, 1, 3); }
    // A pair for every frame (a shuffle of the pair itself would go through
    // memory).
    static KRESL5_INLINE D broadcast(const __m128d* p) {
        const __m256d v = _mm256_broadcast_pd(p);
        return as<D>(v);
    }
    // Lane number of each double: the frame it belongs to.
    static constexpr M kFrame = {0, 0, 1, 1};
    static KRESL5_INLINE bool any(M m) { return _mm256_movemask_pd(as<__m256d>(m)) != 0; }
    // Whether any of the first `valid` frames' two values is 0.
    static KRESL5_INLINE bool anyZero(U v, int32_t valid) {
        const __m128i zero = _mm_cmpeq_epi32(as<__m128i>(v), _mm_setzero_si128());
        return (_mm_movemask_ps(_mm_castsi128_ps(zero)) & ((1 << (2 * valid)) - 1)) != 0;
    }
};
#endif

#if defined(__AVX512F__)
template <>
struct Lanes<4> {
    typedef double D __attribute__((vector_size(64)));
    typedef int64_t M __attribute__((vector_size(64)));
    typedef float F __attribute__((vector_size(32)));
    typedef uint32_t U __attribute__((vector_size(32)));
    typedef uint64_t Q __attribute__((vector_size(64)));
    typedef float ChannelF __attribute__((vector_size(16)));
    typedef double ChannelD __attribute__((vector_size(32)));
    static KRESL5_INLINE D interleave(ChannelD l, ChannelD r) {
        return __builtin_shufflevector(l, r, 0, 4, 1, 5, 2, 6, 3, 7);
    }
    static KRESL5_INLINE ChannelD left(D v) { return __builtin_shufflevector(v, v, 0, 2, 4, 6); }
    static KRESL5_INLINE ChannelD right(D v) { return __builtin_shufflevector(v, v, 1, 3, 5, 7); }
    static KRESL5_INLINE ChannelF left(F v) { return __builtin_shufflevector(v, v, 0, 2, 4, 6); }
    static KRESL5_INLINE ChannelF right(F v) { return __builtin_shufflevector(v, v, 1, 3, 5, 7); }
    static KRESL5_INLINE D broadcast(const __m128d* p) {
        // (The masked form: the plain one leaves a variable undefined in this
        // compiler's header and so trips its warning.)
        const __m512d v =
            _mm512_maskz_broadcast_f64x2(0xff, _mm_load_pd(reinterpret_cast<const double*>(p)));
        return as<D>(v);
    }
    static constexpr M kFrame = {0, 0, 1, 1, 2, 2, 3, 3};
    static KRESL5_INLINE bool any(M m) {
        return _mm512_test_epi64_mask(as<__m512i>(m), as<__m512i>(m)) != 0;
    }
    static KRESL5_INLINE bool anyZero(U v, int32_t valid) {
        const __mmask8 zero = _mm256_cmpeq_epi32_mask(as<__m256i>(v), _mm256_setzero_si256());
        return (zero & ((1u << (2 * valid)) - 1)) != 0;
    }
};
#endif

template <typename T>
KRESL5_INLINE T loadVector(const void* at) {
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}
template <typename T>
KRESL5_INLINE void storeVector(void* at, T v) {
    std::memcpy(at, &v, sizeof v);
}

// The samples of W frames from the two channels, widened to double; frames
// past `valid` read as 0 (they lie past the host's buffers).
template <int W, typename Sample>
KRESL5_INLINE typename Lanes<W>::D readFrames(const Sample* l, const Sample* r, int32_t valid) {
    using L = Lanes<W>;
    using Channel = typename std::conditional<sizeof(Sample) == sizeof(float), typename L::ChannelF,
                                              typename L::ChannelD>::type;
    Channel a, b;
    if (valid >= W) {
        a = loadVector<Channel>(l);
        b = loadVector<Channel>(r);
    } else {
        a = Channel{};
        b = Channel{};
        for (int32_t i = 0; i < valid; ++i) {
            a[i] = l[i];
            b[i] = r[i];
        }
    }
    return L::interleave(__builtin_convertvector(a, typename L::ChannelD),
                         __builtin_convertvector(b, typename L::ChannelD));
}

// The first `valid` of W frames to the two channels' outputs.
template <int W, typename Channel, typename Sample>
KRESL5_INLINE void writeFrames(Sample* l, Sample* r, Channel a, Channel b, int32_t valid) {
    if (valid >= W) {
        storeVector(l, a);
        storeVector(r, b);
    } else {
        for (int32_t i = 0; i < valid; ++i) {
            l[i] = a[i];
            r[i] = b[i];
        }
    }
}

// Averager cycles shorter than this run frame by frame in the loop that maps
// the averagers.
constexpr int32_t kShortCycle = 8;

// Where an averager's latches fell in a chunk, and the points they left.
struct Latches {
    int32_t count;
    int32_t at[kChunk];
    __m128d newest[kChunk], mid[kChunk], old[kChunk];
};

// One averager pass over a chunk: a scan of the running sum, the phase and the
// latches, then the curve of W frames at a time. xs holds the chunk's working
// values (frame-major pairs), padded to whole groups of W frames.
template <int W, bool Map, bool IsBright, int Pass, typename St, typename K, typename G,
          typename Budget>
KRESL5_INLINE void averagerPass(double* xs, int32_t n, St& st, const K& k, double& phase,
                                __m128d step, __m128d contribution, const PhaseTable& table,
                                double norm, __m128d latchFactor, G& gen, const Budget& budget) {
    const Averager a = IsBright ? st.template bright<Pass>() : st.template bassis<Pass>();
    if (!Map || (table.length > 0 && table.length < kShortCycle)) {
        // Frame by frame, the points in registers, as the packed loop does
        // it: short cycles latch too often for the map to gain.
        budget();
        Running r = running(phase, a.mid);
        for (int32_t j = 0; j < n; ++j) {
            gen.spend();
            const __m128d x = _mm_load_pd(xs + 2 * j);
            _mm_store_pd(xs + 2 * j,
                         IsBright ? bright<Pass>(x, st, k, r) : bassis<Pass>(x, st, k, r));
        }
        _mm_store_sd(&phase, r.phase);
        return;
    }
    using L = Lanes<W>;
    using D = typename L::D;
    Latches latches;
    latches.count = 0;
    const __m128d first[3] = {a.newest, a.mid, a.old}; // in memory for the broadcasts
    alignas(64) double phases[2 * (kChunk + 4)];

    // Scan. Where the cycle runs through the table, the latches fall on known
    // frames and only the sum is serial.
    budget();
    const int32_t at = table.find(phase);
    int32_t position = -1; // the table position of frame 0
    __m128d sum = a.sum;
    // The frame's contribution to the sum.
    const auto add = [&](int32_t j, __m128d s) KRESL5_LAMBDA_INLINE {
        return _mm_add_pd(_mm_mul_pd(_mm_load_pd(xs + 2 * j), contribution), s);
    };
    const auto latch = [&](int32_t j) KRESL5_LAMBDA_INLINE {
        a.old = a.mid;
        a.mid = a.newest;
        a.newest = _mm_mul_pd(latchFactor, sum);
        sum = _mm_setzero_pd();
        latches.at[latches.count] = j;
        latches.newest[latches.count] = a.newest;
        latches.mid[latches.count] = a.mid;
        latches.old[latches.count] = a.old;
        ++latches.count;
    };
    // The scan of one frame: the sum, and the latch where the frame's phase
    // passes the norm (through the table: where its position comes round to
    // 0).
    const int32_t len = table.length;
    if (at >= 0) position = at + 1 == len ? 0 : at + 1;
    int32_t scanAt = position; // the table position of the next frame scanned
    __m128d P = _mm_set1_pd(phase);
    const auto scanFrame = [&](int32_t j) KRESL5_LAMBDA_INLINE {
        gen.spend();
        sum = add(j, sum);
        if (position >= 0) {
            if (scanAt == 0) latch(j);
            if (++scanAt == len) scanAt = 0;
        } else {
            P = _mm_add_pd(step, P);
            if (_mm_comigt_sd(P, _mm_set_sd(norm))) {
                latch(j);
                P = _mm_setzero_pd();
            }
            _mm_store_pd(phases + 2 * j, P);
        }
    };
    const auto scanGroup = [&](int32_t g) KRESL5_LAMBDA_INLINE {
        const int32_t end = (g + 1) * W < n ? (g + 1) * W : n;
        for (int32_t j = g * W; j < end; ++j) scanFrame(j);
        // The padding frames of a last group get the last phase.
        if (position < 0)
            for (int32_t j = end; j < (g + 1) * W; ++j) _mm_store_pd(phases + 2 * j, P);
    };

    // Map: the curve at each frame's phase through the points of its cycle,
    // a group of W frames at a time, while the scan runs two groups ahead, so
    // that its serial chain overlaps the map's work.
    const int32_t groups = (n + W - 1) / W;
    scanGroup(0);
    if (groups > 1) scanGroup(1);
    D N = L::broadcast(&first[0]), M = L::broadcast(&first[1]), O = L::broadcast(&first[2]);
    D twoMid = M + M;
    const D divisor = D{} + norm;
    int32_t next = 0, p = position;
    for (int32_t g = 0; g < groups; ++g) {
        const int32_t j = g * W;
        if (g + 2 < groups) scanGroup(g + 2);
        D n_ = N, m_ = M, o_ = O, t_ = twoMid;
        for (; next < latches.count && latches.at[next] < j + W; ++next) {
            const typename L::M from = L::kFrame >= (latches.at[next] - j);
            N = L::broadcast(&latches.newest[next]);
            M = L::broadcast(&latches.mid[next]);
            O = L::broadcast(&latches.old[next]);
            twoMid = M + M;
            n_ = from ? N : n_;
            m_ = from ? M : m_;
            o_ = from ? O : o_;
            t_ = from ? twoMid : t_;
        }
        D Pv;
        if (position >= 0) {
            Pv = loadVector<D>(table.pairs + 2 * p);
            p += W;
            while (p >= len) p -= len;
        } else {
            Pv = loadVector<D>(phases + 2 * j);
        }
        const D C = 1.0 - Pv;
        const D moving = (t_ * C) * Pv + (Pv * n_) * Pv;
        const D start = (C * o_) * C + m_;
        D y;
        if constexpr (IsBright) {
            y = (moving + start) / divisor;
        } else {
            const D x = loadVector<D>(xs + 2 * j);
            y = ((x - start * 0.5) - moving * 0.5) / divisor;
        }
        storeVector(xs + 2 * j, y);
    }
    a.sum = sum;
    // The phase of the chunk's last frame.
    if (position >= 0)
        phase = table.pairs[2 * ((position + n - 1) % len)];
    else
        _mm_store_sd(&phase, P);
}

// The generators, stepped ahead of the audio into a ring of states. Their
// serial chain is the longest of the loop, so its steps are spread over the
// scans of a chunk (each scan step takes one, while its budget lasts), where
// they run beside the scans' own short chains; a frame that needs a state not
// yet stepped steps the generators up to it first.
struct Stepper {
    static constexpr int32_t kRing = 4 * kChunk; // more than two chunks ahead
    uint32_t left, right;
    int32_t done;  // the states before frames 0 to done are in the ring
    int32_t limit; // this scan's budget ends at frame limit
    // The states before frame f at [f mod kRing], left in the low half;
    // entry kRing repeats entry 0, so that four frames' states never wrap.
    // (Whole pairs: stores of another type than the fields above, so that the
    // compiler keeps those in registers.)
    alignas(64) uint64_t ring[kRing + 4];

    static KRESL5_INLINE uint64_t pairOf(uint32_t l, uint32_t r) {
        return static_cast<uint64_t>(l) | static_cast<uint64_t>(r) << 32;
    }
    KRESL5_INLINE Stepper(uint32_t l, uint32_t r) : left(l), right(r), done(0), limit(0) {
        ring[0] = ring[kRing] = pairOf(l, r);
    }
    KRESL5_INLINE void step() {
        left = xorshift(left);
        right = stage::stepRight(left, right);
        ++done;
        const int32_t at = done & (kRing - 1);
        ring[at] = pairOf(left, right);
        if (at == 0) ring[kRing] = ring[0];
    }
    KRESL5_INLINE void spend() {
        if (done < limit) step();
    }
    KRESL5_INLINE void upTo(int32_t f) {
        while (done < f) step();
    }
    // The states before frames f to f + W - 1 as a vector of W pairs; past
    // the first `valid` frames (the end of a block), zeros rather than
    // entries not stepped yet.
    template <typename U>
    KRESL5_INLINE U states(int32_t f, int32_t valid) const {
        const uint64_t* at = ring + (f & (kRing - 1));
        constexpr int32_t W = static_cast<int32_t>(sizeof(U) / sizeof(uint64_t));
        if (valid >= W) return loadVector<U>(at);
        uint64_t some[W] = {};
        for (int32_t i = 0; i < valid; ++i) some[i] = at[i];
        return loadVector<U>(some);
    }
};

// The generator states of W frames as another part stored them (left and
// right after each frame); zeros past the first `valid` frames.
template <typename U>
KRESL5_INLINE U takenStates(const uint32_t* at, int32_t valid) {
    constexpr int32_t W = static_cast<int32_t>(sizeof(U) / sizeof(uint64_t));
    if (valid >= W) return loadVector<U>(at);
    uint32_t some[2 * W] = {};
    for (int32_t i = 0; i < 2 * valid; ++i) some[i] = at[i];
    return loadVector<U>(some);
}

// The scan-then-map block: chunk after chunk, the front (read, tiny inputs,
// tracker), each averager pass and the hold, then the end (gain, dither,
// write), as the packed loop orders them. A part of the chain (P) runs its
// own steps, as the packed loop's parts do.
template <int W, bool MapAveragers, bool Bright, bool Bassis, bool Reducer, bool Gain,
          typename Sample>
void scanBlock(EngineState& state, const BlockValues& block, const Ends<Sample>& io, int32_t frames,
               Part part) {
    const PartPlan plan(part, Bright, Bassis, Reducer);
    using L = Lanes<W>;
    using D = typename L::D;
    using Mask = typename L::M;
    static_assert(kChunk % W == 0 && Stepper::kRing % kChunk == 0, "whole groups per chunk");
    const Constants<PlainDivide> k(block);
    Pair st(state);
    Stepper gen(st.noise[0], st.noise[1]);
    const Sample* inL = io.in[0];
    const Sample* inR = io.in[1];
    Sample* outL = io.out[0];
    Sample* outR = io.out[1];
    alignas(64) double xs[2 * kChunk];
    __m128d spans[kChunk];
    // The loops that take a share of the generators' steps: the front, each
    // averager pass, the hold and the end.
    const int32_t kScans =
        1 + plan.bright0 + plan.bassis0 + plan.hold + plan.bright1 + plan.bassis1;

    for (int32_t start = 0; start < frames; start += kChunk) {
        const int32_t n = frames - start < kChunk ? frames - start : kChunk;
        const int32_t groups = (n + W - 1) / W;
        // By the end of this chunk the states of the next one are stepped.
        const int32_t rest = frames - start - n;
        const int32_t target = start + n + (rest < kChunk ? rest : kChunk);
        const int32_t share = (target - gen.done + kScans - 1) / kScans;
        const auto budget = [&]() KRESL5_LAMBDA_INLINE {
            if (plan.steps) gen.limit = gen.done + share < target ? gen.done + share : target;
        };

        // Front: every input of the chunk is read (before any output is
        // written), tiny inputs replaced from the states before each frame;
        // then the tracker's scan. A part that does not read takes the
        // values of the part before, the padding of a last group as 0.
        const D tinyLimit = D{} + 1.18e-23, tinyScale = D{} + 1.18e-17;
        const Mask magnitude = Mask{} + 0x7fffffffffffffffLL;
        if (!plan.reads) {
            for (int32_t j = 0; j < n; ++j) {
                const double* from = io.fromMid + plan.inStride * (start + j);
                _mm_store_pd(xs + 2 * j, _mm_loadu_pd(from));
                if (plan.takeSpans) spans[j] = _mm_loadu_pd(from + 2);
            }
            std::memset(xs + 2 * n, 0, sizeof(double) * 2 * (groups * W - n));
        } else {
            budget();
            for (int32_t g = 0; g < groups; ++g) {
                const int32_t j = g * W;
                const int32_t valid = n - j < W ? n - j : W;
                D x = readFrames<W>(inL + start + j, inR + start + j, valid);
                const Mask tiny = as<D>(as<Mask>(x) & magnitude) < tinyLimit;
                if (L::any(tiny)) {
                    gen.upTo(start + j + valid - 1);
                    const D before = __builtin_convertvector(
                        gen.template states<typename L::U>(start + j, valid), D);
                    x = tiny ? before * tinyScale : x;
                }
                storeVector(xs + 2 * j, x);
                for (int32_t i = j; i < j + valid; ++i) {
                    gen.spend();
                    const __m128d xi = _mm_load_pd(xs + 2 * i);
                    const __m128d up = _mm_cmpgt_pd(xi, st.lastIn);
                    const __m128d turned = _mm_xor_pd(up, st.rising);
                    st.span = select(turned, k.trimPlusOne, _mm_add_pd(k.spanGrowth, st.span));
                    st.lastIn = xi;
                    st.rising = up;
                    if (Reducer) spans[i] = st.span;
                }
            }
        }

        if (plan.bright0)
            averagerPass<W, MapAveragers, true, 0>(xs, n, st, k, st.brightPhase[0], k.brightStep,
                                                   k.brightHalfStep, block.brightPhases,
                                                   block.brightNorm, k.brightLatch, gen, budget);
        if (plan.bassis0)
            averagerPass<W, MapAveragers, false, 0>(xs, n, st, k, st.bassisPhase[0], k.bassisStep,
                                                    k.bassisStep, block.bassisPhases,
                                                    block.bassisNorm, k.bassisLatch, gen, budget);
        if (plan.hold) {
            // The hold reads the span that the tracker had at the same frame.
            budget();
            for (int32_t j = 0; j < n; ++j) {
                gen.spend();
                _mm_store_pd(xs + 2 * j, holdAndRamp(_mm_load_pd(xs + 2 * j), st, k, spans[j]));
            }
        }
        if (plan.bright1)
            averagerPass<W, MapAveragers, true, 1>(xs, n, st, k, st.brightPhase[1], k.brightStep,
                                                   k.brightStep, block.brightPhases,
                                                   block.brightNorm, k.brightLatch, gen, budget);
        if (plan.bassis1)
            averagerPass<W, MapAveragers, false, 1>(xs, n, st, k, st.bassisPhase[1], k.bassisStep,
                                                    k.bassisStep, block.bassisPhases,
                                                    block.bassisNorm, k.bassisLatch, gen, budget);

        // End: gain, dither and write, W frames at a time, with the states
        // after each frame.
        const D gain = D{} + block.outputGain;
        if (!plan.writes) {
            for (int32_t j = 0; j < n; ++j) {
                double* to = io.toMid + plan.outStride * (start + j);
                _mm_storeu_pd(to, _mm_load_pd(xs + 2 * j));
                if (plan.passSpans) _mm_storeu_pd(to + 2, spans[j]);
            }
        } else {
            budget();
            for (int32_t g = 0; g < groups; ++g) {
                const int32_t j = g * W;
                const int32_t valid = n - j < W ? n - j : W;
                if (plan.steps) gen.upTo(start + j + valid);
                gen.spend();
                D x = loadVector<D>(xs + 2 * j);
                if (Gain) x = x * gain;
                if constexpr (sizeof(Sample) == sizeof(float)) {
                    using F = typename L::F;
                    using U = typename L::U;
                    const U bits = as<U>(__builtin_convertvector(x, F));
                    const U biased = (bits >> 23) & 0xffu;
                    // A float of zero or below the normal range takes its exponent
                    // lane by lane, as the packed loop does.
                    const bool plain = !L::anyZero(biased, valid);
                    const U states = plan.takesStates
                                         ? takenStates<U>(io.fromStates + 2 * (start + j), valid)
                                         : gen.template states<U>(start + j + 1, valid);
                    const D after = __builtin_convertvector(states, D) - 2147483647.0;
                    const D noise = after * 3.553e-44;
                    D scale;
                    if (plain) {
                        const typename L::Q field =
                            __builtin_convertvector(biased + 959u, typename L::Q) << 52;
                        scale = as<D>(field);
                    } else {
                        for (int32_t i = 0; i < 2 * W; ++i)
                            scale[i] = stage::powerOfTwo(
                                stage::floatExponent(static_cast<float>(x[i])) + 62);
                    }
                    x = x + scale * noise;
                    const F f = __builtin_convertvector(x, F);
                    writeFrames<W>(outL + start + j, outR + start + j, L::left(f), L::right(f),
                                   valid);
                } else {
                    writeFrames<W>(outL + start + j, outR + start + j, L::left(x), L::right(x),
                                   valid);
                }
            }
        }
        if (plan.steps) gen.upTo(target);
        // The states after each frame of the chunk, for the part that writes.
        if (plan.givesStates)
            for (int32_t j = 0; j < n; ++j)
                std::memcpy(io.toStates + 2 * (start + j),
                            gen.ring + ((start + j + 1) & (Stepper::kRing - 1)), sizeof(uint64_t));
    }
    if (plan.takesStates && frames > 0) {
        gen.left = io.fromStates[2 * (frames - 1)];
        gen.right = io.fromStates[2 * (frames - 1) + 1];
    }
    st.noise[0] = gen.left;
    st.noise[1] = gen.right;
    st.store(state);
}

// Picks the scan-then-map loop for the stages that this block runs; with no
// averager and no hold running, the packed frame-by-frame loop, which the
// generators' chain bounds.
template <int W, bool MapAveragers, typename Sample>
void processScanned(EngineState& state, const BlockValues& block, const Ends<Sample>& io,
                    int32_t frames, Part part) {
    using Fn = void (*)(EngineState&, const BlockValues&, const Ends<Sample>&, int32_t, Part);
#define KRESL5_SCAN(mask)                                                                          \
    &scanBlock<W, MapAveragers, ((mask)&8) != 0, ((mask)&4) != 0, ((mask)&2) != 0,                 \
               ((mask)&1) != 0, Sample>
    static constexpr Fn table[16] = {&stereoBlock<PlainDivide, false, false, false, false, Sample>,
                                     &stereoBlock<PlainDivide, false, false, false, true, Sample>,
                                     KRESL5_SCAN(2),
                                     KRESL5_SCAN(3),
                                     KRESL5_SCAN(4),
                                     KRESL5_SCAN(5),
                                     KRESL5_SCAN(6),
                                     KRESL5_SCAN(7),
                                     KRESL5_SCAN(8),
                                     KRESL5_SCAN(9),
                                     KRESL5_SCAN(10),
                                     KRESL5_SCAN(11),
                                     KRESL5_SCAN(12),
                                     KRESL5_SCAN(13),
                                     KRESL5_SCAN(14),
                                     KRESL5_SCAN(15)};
#undef KRESL5_SCAN
    const int which = (block.brightOn() ? 8 : 0) | (block.bassisOn() ? 4 : 0) |
                      (block.reducerOn() ? 2 : 0) | (block.gainOn() ? 1 : 0);
    table[which](state, block, io, frames, part);
}

} // namespace kresl5::KRESL5_SIMD_NAMESPACE
