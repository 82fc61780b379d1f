// SPDX-License-Identifier: MIT
// The packed stereo frame loop: the left and the right channel side by side
// in the two lanes of a vector of doubles, through the stages of stages.h.
// This file only schedules: which stage runs over which frames, and when the
// generators step.
//
// The generator sequence does not depend on the audio, so where the loop goes
// stage by stage over a chunk of frames, the states a chunk needs are produced
// ahead of its audio work: for the first chunk of a block while it reads its
// input, for every later chunk while the previous chunk's stages run. Where
// it goes frame by frame, the generators step in the loop.
//
// The loop is compiled once per instruction set, each time in a namespace of
// its own (KRESL5_SIMD_NAMESPACE), so that no function compiled for one set is
// shared with a translation unit compiled for another.
#pragma once

#include <cstdint>
#include <cstring>

#include "lanes.h"
#include "parts.h"
#include "stages.h"

#if !defined(KRESL5_SIMD_NAMESPACE)
#define KRESL5_SIMD_NAMESPACE packed
#endif

namespace kresl5::KRESL5_SIMD_NAMESPACE {

constexpr int32_t kChunk = 64;

// Both channels of a frame.
using V = lanes::Doubles<2>;
using Mask = lanes::MaskOf<V>;
using Floats = lanes::Traits<V>::Floats;
using K = stage::Constants<V>;

KRESL5_INLINE V pair(double left, double right) { return V{left, right}; }

KRESL5_INLINE V load(const double* at) {
    V v;
    std::memcpy(&v, at, sizeof v);
    return v;
}
KRESL5_INLINE void store(double* at, V v) { std::memcpy(at, &v, sizeof v); }

// The packed form of a field-list type: an averager pair becomes a pair of
// vectors (one per pass), a double a vector, a flag a mask and a generator
// state a plain pair (the generators run in scalar code).
template <typename T>
struct Packed;
template <>
struct Packed<PassPair> {
    using Type = V[2];
};
template <>
struct Packed<double> {
    using Type = V;
};
template <>
struct Packed<bool> {
    using Type = Mask;
};
template <>
struct Packed<uint32_t> {
    using Type = uint32_t[2];
};

KRESL5_INLINE void pack(V (&to)[2], const double (&left)[2], const double (&right)[2]) {
    to[0] = pair(left[0], right[0]);
    to[1] = pair(left[1], right[1]);
}
KRESL5_INLINE void pack(V& to, double left, double right) { to = pair(left, right); }
KRESL5_INLINE void pack(Mask& to, bool left, bool right) {
    to = Mask{left ? -1 : 0, right ? -1 : 0};
}
KRESL5_INLINE void pack(uint32_t (&to)[2], uint32_t left, uint32_t right) {
    to[0] = left;
    to[1] = right;
}

KRESL5_INLINE void unpack(const V (&from)[2], double (&left)[2], double (&right)[2]) {
    left[0] = from[0][0];
    right[0] = from[0][1];
    left[1] = from[1][0];
    right[1] = from[1][1];
}
KRESL5_INLINE void unpack(V from, double& left, double& right) {
    left = from[0];
    right = from[1];
}
KRESL5_INLINE void unpack(Mask from, bool& left, bool& right) {
    left = from[0] != 0;
    right = from[1] != 0;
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
    KRESL5_INLINE explicit Pair(const EngineState& s){
        KRESL5_STEREO_LAYOUT(KRESL5_PACK_SIDE, KRESL5_PACK_ONCE, KRESL5_PACK_BOTH)}

#define KRESL5_UNPACK(type, name, initial) unpack(name, s.name##L, s.name##R);
#define KRESL5_UNPACK_SHARED(type, name, initial) copyShared(s.name, name);
#define KRESL5_UNPACK_SIDE(group, side) KRESL5_AT_LEFT_##side(group(KRESL5_UNPACK))
#define KRESL5_UNPACK_ONCE(group) group(KRESL5_UNPACK_SHARED)
#define KRESL5_UNPACK_BOTH(group) group(KRESL5_UNPACK)
    KRESL5_INLINE void store(EngineState& s) const {
        KRESL5_STEREO_LAYOUT(KRESL5_UNPACK_SIDE, KRESL5_UNPACK_ONCE, KRESL5_UNPACK_BOTH)
    }
};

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
template <bool Bright, bool Bassis, bool Reducer, bool Gain, typename Sample>
void stereoBlock(EngineState& state, const BlockValues& block, const Ends<Sample>& io,
                 int32_t frames, Part part) {
    constexpr bool kStaged = Bright || Bassis || Reducer;
    const PartPlan plan(part, Bright, Bassis, Reducer);
    // The loops that share out the generators' steps: the stage loops and the
    // output loop (or the last loop of a part that does not write).
    const int32_t kStageLoops =
        1 + plan.bright0 + plan.bassis0 + plan.hold + plan.bright1 + plan.bassis1;
    const K k(block);
    Pair st(state);
    uint32_t noiseL = st.noise[0], noiseR = st.noise[1];
    const Sample* inL = io.in[0];
    const Sample* inR = io.in[1];
    Sample* outL = io.out[0];
    Sample* outR = io.out[1];

    // Frame i read, tiny inputs replaced and crossing tracker run; before:
    // the generator states at the start of the frame, centred (lanes.h).
    const auto front = [&](int32_t i, V before) KRESL5_LAMBDA_INLINE {
        V x = pair(static_cast<double>(inL[i]), static_cast<double>(inR[i]));
        x = stage::substituteTiny(x, before + 2147483648.0);
        stage::trackCrossing(x, st, k);
        return x;
    };
    // Output gain, dither and write of frame i; after: the generator states
    // after the frame's steps, centred.
    const auto end = [&](int32_t i, V x, V after) KRESL5_LAMBDA_INLINE {
        if (Gain) x = stage::gain(x, k);
        if constexpr (sizeof(Sample) == sizeof(float)) {
            x = stage::dither(x, after + 1.0);
            const Floats f = lanes::narrow(x);
            outL[i] = f[0];
            outR[i] = f[1];
        } else {
            (void)after;
            outL[i] = x[0];
            outR[i] = x[1];
        }
    };
    const auto statesAt = [](const uint32_t* at)
                              KRESL5_LAMBDA_INLINE { return lanes::centredAt<V>(at); };
    const auto current = [&]()
                             KRESL5_LAMBDA_INLINE { return lanes::centredPair<V>(noiseL, noiseR); };
    // The working values of frame i from the part before, and for the next.
    const auto take = [&](int32_t i)
                          KRESL5_LAMBDA_INLINE { return load(io.fromMid + plan.inStride * i); };
    const auto pass = [&](int32_t i, V x, V span) KRESL5_LAMBDA_INLINE {
        store(io.toMid + plan.outStride * i, x);
        if (plan.passSpans) store(io.toMid + plan.outStride * i + 2, span);
    };
    const auto step = [&]() KRESL5_LAMBDA_INLINE {
        noiseL = xorshift(noiseL);
        noiseR = stage::stepRight(noiseL, noiseR);
    };

    if constexpr (!kStaged) {
        // Frame by frame, the generators stepped in the loop: each frame reads
        // both inputs before it writes, and the states go from one frame to the
        // next in registers.
        V before = current();
        if (part == Part::whole) {
            for (int32_t i = 0; i < frames; ++i) {
                const V x = front(i, before);
                step();
                const V after = current();
                end(i, x, after);
                before = after;
            }
        } else {
            for (int32_t i = 0; i < frames; ++i) {
                const V x = plan.reads ? front(i, before) : take(i);
                if (plan.steps) {
                    step();
                    if (plan.givesStates) {
                        io.toStates[2 * i] = noiseL;
                        io.toStates[2 * i + 1] = noiseR;
                    }
                }
                const V after = plan.takesStates ? statesAt(io.fromStates + 2 * i) : current();
                if (plan.writes)
                    end(i, x, after);
                else
                    pass(i, x, st.span);
                before = after;
            }
        }
    } else {
        // Generator states of this chunk and of the next, which the stage
        // loops of this chunk produce so that the generators' serial chain
        // overlaps the audio work.
        alignas(16) uint32_t stateBuffers[2][2 * (kChunk + 1)];
        uint32_t* states = stateBuffers[0];
        uint32_t* nextStates = stateBuffers[1];
        V xs[kChunk];
        V spans[kChunk];
        for (int32_t start = 0; start < frames; start += kChunk) {
            const int32_t n = frames - start < kChunk ? frames - start : kChunk;
            const int32_t rest = frames - start - n;
            const int32_t nextN = rest < kChunk ? rest : kChunk;
            // All inputs of the chunk are read before any output is written.
            if (start == 0 && plan.steps) {
                // The first chunk steps its own generators as it reads.
                V before = current();
                for (int32_t j = 0; j < n; ++j) {
                    xs[j] = front(j, before);
                    spans[j] = st.span;
                    step();
                    states[2 * j + 2] = noiseL;
                    states[2 * j + 3] = noiseR;
                    before = current();
                }
            } else if (plan.reads) {
                for (int32_t j = 0; j < n; ++j) {
                    xs[j] = front(start + j, statesAt(states + 2 * j));
                    spans[j] = st.span;
                }
            } else {
                for (int32_t j = 0; j < n; ++j) xs[j] = take(start + j);
            }
            if (plan.takeSpans)
                for (int32_t j = 0; j < n; ++j)
                    spans[j] = load(io.fromMid + plan.inStride * (start + j) + 2);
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
                    step();
                    nextStates[2 * stepped + 2] = noiseL;
                    nextStates[2 * stepped + 3] = noiseR;
                    ++stepped;
                }
            };
            // One stage over the chunk, with its share of the next chunk's
            // generator steps.
            const auto overChunk = [&](auto&& stageOf) KRESL5_LAMBDA_INLINE {
                budget();
                for (int32_t j = 0; j < n; ++j) {
                    stepNext();
                    xs[j] = stageOf(xs[j], j);
                }
            };
            // An averager pass carries its phase in both lanes, so that the
            // curve's operands need no broadcast on every frame.
            const auto averager = [&](double& phase, auto&& passOf) KRESL5_LAMBDA_INLINE {
                V p = lanes::splat<V>(phase);
                overChunk([&](V x, int32_t) KRESL5_LAMBDA_INLINE { return passOf(x, p); });
                phase = p[0];
            };
            if (plan.bright0)
                averager(st.brightPhase[0], [&](V x, V& p) KRESL5_LAMBDA_INLINE {
                    return stage::brightPass<0>(x, st, p, k);
                });
            if (plan.bassis0)
                averager(st.bassisPhase[0], [&](V x, V& p) KRESL5_LAMBDA_INLINE {
                    return stage::bassisPass<0>(x, st, p, k);
                });
            // The hold reads the span that the tracker had at the same frame.
            if (plan.hold)
                overChunk([&](V x, int32_t j) KRESL5_LAMBDA_INLINE {
                    return stage::holdAndRamp(x, st, k, spans[j]);
                });
            if (plan.bright1)
                averager(st.brightPhase[1], [&](V x, V& p) KRESL5_LAMBDA_INLINE {
                    return stage::brightPass<1>(x, st, p, k);
                });
            if (plan.bassis1)
                averager(st.bassisPhase[1], [&](V x, V& p) KRESL5_LAMBDA_INLINE {
                    return stage::bassisPass<1>(x, st, p, k);
                });
            if (plan.givesStates)
                std::memcpy(io.toStates + 2 * start, states + 2, sizeof(uint32_t) * 2 * n);
            if (plan.takesStates) {
                for (int32_t j = 0; j < n; ++j)
                    end(start + j, xs[j], statesAt(io.fromStates + 2 * (start + j)));
            } else if (plan.writes) {
                limit = nextN;
                for (int32_t j = 0; j < n; ++j) {
                    stepNext();
                    end(start + j, xs[j], statesAt(states + 2 * j + 2));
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
template <typename Sample>
void processStereo(EngineState& state, const BlockValues& block, const Ends<Sample>& io,
                   int32_t frames, Part part) {
    using Fn = void (*)(EngineState&, const BlockValues&, const Ends<Sample>&, int32_t, Part);
#define KRESL5_LOOP(mask)                                                                          \
    &stereoBlock<((mask)&8) != 0, ((mask)&4) != 0, ((mask)&2) != 0, ((mask)&1) != 0, Sample>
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

} // namespace kresl5::KRESL5_SIMD_NAMESPACE
