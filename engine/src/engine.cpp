// SPDX-License-Identifier: MIT
#include "kresl5/engine.h"

#include "kresl5/power.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "avx.h"
#include "parts.h"
#include "portable.h"
#include "stages.h"
#if KRESL5_PACKED_LOOP
#include "packed.h"
#endif

namespace kresl5 {

using stage::truncToInt32;

namespace {

BlockValues makeValues(double sampleRate, const ParameterSet::Snapshot& params) {
    const double trim = params.value[kTrim];
    const double bright = params.value[kBright];
    const double output = params.value[kOutput];

    BlockValues b{};
    b.rateScale = sampleRate * 2.2675736961451248e-05;
    b.reduceDepth = 1.0 - power(params.value[kKresl], b.rateScale + 2.0);
    b.trimSpan = (1.0 - trim) * 16.0 * b.rateScale;
    b.rampAmount = 1.0 - power(params.value[kSquare], 3.0);

    // The square of a widened float is exact in double: the power function's
    // value, as the engine's own power function gives it.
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

    const double q = power(params.value[kBassis], 4.0) * 0.25 / b.rateScale;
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

} // namespace

BlockValues makeBlockValues(double sampleRate, const ParameterSet::Snapshot& params) {
    return makeValues(sampleRate, params);
}

const BlockValues& BlockSetUp::operator()(double sampleRate, const ParameterSet::Snapshot& params) {
    if (!valid_ || std::memcmp(&sampleRate, &sampleRate_, sizeof sampleRate) != 0 ||
        std::memcmp(&params, &params_, sizeof params) != 0) {
        values_ = makeValues(sampleRate, params);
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

namespace {

// Copies of one field, whatever its type in the field list.
inline void copyField(double (&to)[2], const double (&from)[2]) {
    to[0] = from[0];
    to[1] = from[1];
}
template <typename T>
inline void copyField(T& to, const T& from) {
    to = from;
}
inline void setField(double (&to)[2], double value) { to[0] = to[1] = value; }
template <typename T, typename V>
inline void setField(T& to, V value) {
    to = static_cast<T>(value);
}

} // namespace

// The stereo record in the order of the field list: averager pairs (36
// doubles), then the hold and tracker doubles, the flags and the generators.
static_assert(offsetof(EngineState, brightPhase) == 12 * sizeof(PassPair), "field order");
static_assert(offsetof(EngineState, bassisPhase) == 17 * sizeof(PassPair), "field order");
static_assert(offsetof(EngineState, holdPhaseL) == 18 * sizeof(PassPair), "field order");
static_assert(offsetof(EngineState, lastInL) == 18 * sizeof(PassPair) + 8 * sizeof(double),
              "field order");
static_assert(offsetof(EngineState, risingL) == 18 * sizeof(PassPair) + 12 * sizeof(double) &&
                  offsetof(EngineState, risingR) == offsetof(EngineState, risingL) + 1,
              "field order");
static_assert(offsetof(EngineState, noiseL) == offsetof(EngineState, risingL) + 4 &&
                  offsetof(EngineState, noiseR) == offsetof(EngineState, noiseL) + 4,
              "field order");

#define KRESL5_INIT_L(type, name, initial) setField(state.name##L, initial);
#define KRESL5_INIT_R(type, name, initial) setField(state.name##R, initial);
#define KRESL5_INIT(type, name, initial) setField(state.name, initial);
#define KRESL5_INIT_EACH(type, name, initial)                                                      \
    KRESL5_INIT_L(type, name, initial) KRESL5_INIT_R(type, name, initial)
#define KRESL5_INIT_SIDE(group, side) group(KRESL5_INIT_##side)
#define KRESL5_INIT_SHARED(group) group(KRESL5_INIT)
#define KRESL5_INIT_BOTH(group) group(KRESL5_INIT_EACH)

// Cleared first so that padding bytes are zero too: states compare as bytes.
void initState(EngineState& state, uint32_t noiseL, uint32_t noiseR) {
    state = EngineState{};
    KRESL5_STEREO_LAYOUT(KRESL5_INIT_SIDE, KRESL5_INIT_SHARED, KRESL5_INIT_BOTH)
    state.noiseL = noiseL;
    state.noiseR = noiseR;
}

void initState(EngineState& state) {
    initState(state, 1, 1);
    state.noiseL = seedNoise();
    state.noiseR = seedNoise();
}

void initChannel(ChannelState& state, uint32_t noise) {
    state = ChannelState{};
    KRESL5_CHANNEL_LAYOUT(KRESL5_INIT_SHARED)
    state.noise = noise;
}

void initChannel(ChannelState& channel) {
    initChannel(channel, 1);
    channel.noise = seedNoise();
}

namespace {

// One side of the stereo record as a one-channel share, and back. The cycle
// phases depend only on per-block values, so both sides end a block with the
// same phases; the left side's are stored.
#define KRESL5_LOAD_L(type, name, initial)                                                         \
    if constexpr (Left) copyField(c.name, st.name##L);
#define KRESL5_LOAD_R(type, name, initial)                                                         \
    if constexpr (!Left) copyField(c.name, st.name##R);
#define KRESL5_LOAD_EACH(type, name, initial)                                                      \
    KRESL5_LOAD_L(type, name, initial) KRESL5_LOAD_R(type, name, initial)
#define KRESL5_LOAD_SHARED(type, name, initial) copyField(c.name, st.name);
#define KRESL5_STORE_L(type, name, initial)                                                        \
    if constexpr (Left) copyField(st.name##L, c.name);
#define KRESL5_STORE_R(type, name, initial)                                                        \
    if constexpr (!Left) copyField(st.name##R, c.name);
#define KRESL5_STORE_EACH(type, name, initial)                                                     \
    KRESL5_STORE_L(type, name, initial) KRESL5_STORE_R(type, name, initial)
#define KRESL5_STORE_SHARED(type, name, initial)                                                   \
    if constexpr (Left) copyField(st.name, c.name);
#define KRESL5_LOAD_SIDE(group, side) group(KRESL5_LOAD_##side)
#define KRESL5_LOAD_ONCE(group) group(KRESL5_LOAD_SHARED)
#define KRESL5_LOAD_BOTH(group) group(KRESL5_LOAD_EACH)
#define KRESL5_STORE_SIDE(group, side) group(KRESL5_STORE_##side)
#define KRESL5_STORE_ONCE(group) group(KRESL5_STORE_SHARED)
#define KRESL5_STORE_BOTH(group) group(KRESL5_STORE_EACH)

template <bool Left>
ChannelState loadSide(const EngineState& st) {
    ChannelState c;
    KRESL5_STEREO_LAYOUT(KRESL5_LOAD_SIDE, KRESL5_LOAD_ONCE, KRESL5_LOAD_BOTH)
    return c;
}

template <bool Left>
void storeSide(EngineState& st, const ChannelState& c) {
    KRESL5_STEREO_LAYOUT(KRESL5_STORE_SIDE, KRESL5_STORE_ONCE, KRESL5_STORE_BOTH)
}

// The stereo frame loop over the whole chain or one part of it (P); the
// generators step after each frame in the part that reads, and the part that
// writes takes their states.
template <Part P, typename Sample>
void runStereo(EngineState& st, const BlockValues& block, const Ends<Sample>& io, int32_t frames) {
    if (frames <= 0) return;
    constexpr bool kReads = runs(P, step::read), kWrites = runs(P, step::end);
    // A local copy of the values this loop reads: the compiler then knows
    // that no output store changes them.
    const BlockValues b = block;
    const stage::Constants<double> k(b);
    const PartPlan plan(P, b.brightOn(), b.bassisOn(), b.reducerOn());
    ChannelState left = loadSide<true>(st);
    ChannelState right = loadSide<false>(st);
    for (int32_t i = 0; i < frames; ++i) {
        double xL, xR, spanL = 0.0, spanR = 0.0;
        if constexpr (kReads) {
            // Both inputs are read before either output is written: the
            // buffers may be shared.
            xL = static_cast<double>(io.in[0][i]);
            xR = static_cast<double>(io.in[1][i]);
        } else {
            const double* from = io.fromMid + plan.inStride * i;
            xL = from[0];
            xR = from[1];
            if (plan.takeSpans) {
                spanL = from[2];
                spanR = from[3];
            }
        }
        xL = stage::chainSteps<firstStep(P), endStep(P)>(xL, spanL, left, b, k);
        xR = stage::chainSteps<firstStep(P), endStep(P)>(xR, spanR, right, b, k);
        // The front steps the generators; the back takes their states.
        if constexpr (kReads) {
            left.noise = xorshift(left.noise);
            right.noise = stage::restepRight(left.noise, xorshift(right.noise));
            if constexpr (!kWrites) {
                io.toStates[2 * i] = left.noise;
                io.toStates[2 * i + 1] = right.noise;
            }
        } else if constexpr (kWrites) {
            left.noise = io.fromStates[2 * i];
            right.noise = io.fromStates[2 * i + 1];
        }
        if constexpr (sizeof(Sample) == sizeof(float) && kWrites) {
            xL = stage::ditherDouble(xL, left.noise);
            xR = stage::ditherDouble(xR, right.noise);
        }
        if constexpr (kWrites) {
            io.out[0][i] = static_cast<Sample>(xL);
            io.out[1][i] = static_cast<Sample>(xR);
        } else {
            double* to = io.toMid + plan.outStride * i;
            to[0] = xL;
            to[1] = xR;
            if (plan.passSpans) {
                to[2] = spanL;
                to[3] = spanR;
            }
        }
    }
    storeSide<true>(st, left);
    storeSide<false>(st, right);
}

template <typename Sample>
Ends<Sample> hostEnds(const Sample* const in[2], Sample* const out[2]) {
    Ends<Sample> io;
    io.in[0] = in[0];
    io.in[1] = in[1];
    io.out[0] = out[0];
    io.out[1] = out[1];
    return io;
}

} // namespace

namespace portable {

void processFloatBlock(EngineState& state, const BlockValues& block, const float* const in[2],
                       float* const out[2], int32_t frames) {
    runStereo<Part::whole>(state, block, hostEnds(in, out), frames);
}

void processDoubleBlock(EngineState& state, const BlockValues& block, const double* const in[2],
                        double* const out[2], int32_t frames) {
    runStereo<Part::whole>(state, block, hostEnds(in, out), frames);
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

namespace {

bool avxAvailable() {
#if defined(KRESL5_AVX_PATH)
    static const bool available = avx::available();
    return available;
#else
    return false;
#endif
}

bool available(Path path) {
    switch (path) {
    case Path::portable: return true;
    case Path::packed: return KRESL5_PACKED_LOOP != 0;
    case Path::avx: return avxAvailable();
    default: return false;
    }
}

// The packed loop, in its AVX encoding where the processor has it.
Path fastest() {
    static const Path path = available(Path::avx)      ? Path::avx
                             : available(Path::packed) ? Path::packed
                                                       : Path::portable;
    return path;
}

// Found when the library is loaded, so that an audio thread does not meet the
// first use of the statics above (the statics themselves keep the answer right
// for code that asks while libraries are still being initialised).
[[maybe_unused]] const Path kFoundAtLoad = fastest();

} // namespace

bool pathAvailable(Path path) { return available(path); }

Path fastestPath() { return fastest(); }

namespace {

// The whole chain or one part through the path's loop. The working values
// between parts never overlap the host's buffers, so only the whole chain
// needs the frame-by-frame loop for buffers overlapping at an offset.
template <Part P, typename Sample>
void processEnds(EngineState& state, const BlockValues& block, const Ends<Sample>& io,
                 int32_t frames, Path path) {
    if (frames <= 0) return;
#if KRESL5_PACKED_LOOP
    if (path != Path::portable && (P != Part::whole || !overlapsAtOffset(io.in, io.out, frames))) {
#if defined(KRESL5_AVX_PATH)
        // A path the processor lacks falls back to the next slower one.
        if (path == Path::avx && pathAvailable(path))
            return avx::processBlock(P, state, block, io, frames);
#endif
        return packed::processStereo(state, block, io, frames, P);
    }
#else
    (void)path;
#endif
    runStereo<P>(state, block, io, frames);
}

template <typename Sample>
void processBlock(EngineState& state, const BlockValues& block, const Sample* const in[2],
                  Sample* const out[2], int32_t frames, Path path) {
    processEnds<Part::whole>(state, block, hostEnds(in, out), frames, path);
}

template <typename Sample>
void frontPart(EngineState& state, const BlockValues& block, const Sample* const in[2], double* mid,
               uint32_t* states, int32_t frames, Path path) {
    Ends<Sample> io;
    io.in[0] = in[0];
    io.in[1] = in[1];
    io.toMid = mid;
    io.toStates = states;
    processEnds<Part::front>(state, block, io, frames, path);
}

template <typename Sample>
void backPart(EngineState& state, const BlockValues& block, const double* mid,
              const uint32_t* states, Sample* const out[2], int32_t frames, Path path) {
    Ends<Sample> io;
    io.fromMid = mid;
    io.fromStates = states;
    io.out[0] = out[0];
    io.out[1] = out[1];
    processEnds<Part::back>(state, block, io, frames, path);
}

} // namespace

void processFloatBlock(EngineState& state, const BlockValues& block, const float* const in[2],
                       float* const out[2], int32_t frames, Path path) {
    processBlock(state, block, in, out, frames, path);
}

void processDoubleBlock(EngineState& state, const BlockValues& block, const double* const in[2],
                        double* const out[2], int32_t frames, Path path) {
    processBlock(state, block, in, out, frames, path);
}

void processFloatBlock(EngineState& state, const BlockValues& block, const float* const in[2],
                       float* const out[2], int32_t frames) {
    processBlock(state, block, in, out, frames, fastestPath());
}

void processDoubleBlock(EngineState& state, const BlockValues& block, const double* const in[2],
                        double* const out[2], int32_t frames) {
    processBlock(state, block, in, out, frames, fastestPath());
}

void processFront(EngineState& state, const BlockValues& block, const float* const in[2],
                  double* mid, uint32_t* states, int32_t frames, Path path) {
    frontPart(state, block, in, mid, states, frames, path);
}
void processFront(EngineState& state, const BlockValues& block, const double* const in[2],
                  double* mid, uint32_t* states, int32_t frames, Path path) {
    frontPart(state, block, in, mid, states, frames, path);
}
void processMiddle(EngineState& state, const BlockValues& block, const double* from, double* to,
                   int32_t frames, Path path) {
    Ends<double> io;
    io.fromMid = from;
    io.toMid = to;
    processEnds<Part::middle>(state, block, io, frames, path);
}
void processBack(EngineState& state, const BlockValues& block, const double* mid,
                 const uint32_t* states, float* const out[2], int32_t frames, Path path) {
    backPart(state, block, mid, states, out, frames, path);
}
void processBack(EngineState& state, const BlockValues& block, const double* mid,
                 const uint32_t* states, double* const out[2], int32_t frames, Path path) {
    backPart(state, block, mid, states, out, frames, path);
}

void processChannel(ChannelState& channel, const BlockValues& block, const float* in, float* out,
                    uint32_t frames, uint32_t stride) {
    if (frames == 0) return;
    ChannelState s = channel;
    const stage::Constants<double> k(block);
    for (uint32_t i = 0; i < frames; ++i) {
        const size_t at = static_cast<size_t>(i) * stride;
        double x = static_cast<double>(in[at]);
        x = stage::chainSample(x, s, block, k);
        s.noise = xorshift(s.noise);
        out[at] = stage::ditherExtended(x, s.noise);
    }
    channel = s;
}

} // namespace kresl5
