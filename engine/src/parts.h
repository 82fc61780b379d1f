// SPDX-License-Identifier: MIT
// The parts a block loop can run, and where a part reads and writes.
#pragma once

#include <cstdint>

#include "kresl5/engine.h"

namespace kresl5 {

// The steps of the chain in the order they run.
namespace step {
constexpr int32_t read = 0;         // reading, tiny inputs, the crossing tracker
constexpr int32_t brightFirst = 1;  // the Bright averager's first pass
constexpr int32_t bassisFirst = 2;  // the Bassis averager's first pass
constexpr int32_t hold = 3;         // the rate reducer
constexpr int32_t brightSecond = 4; // the second passes
constexpr int32_t bassisSecond = 5;
constexpr int32_t end = 6; // output gain, dither, writing
constexpr int32_t count = 7;
} // namespace step

// whole: every step; front: reading and the first Bright pass; middle: the
// first Bassis pass and the hold; back: the second passes and the end.
enum class Part : uint8_t { whole, front, middle, back };

// The steps each part runs (always inlined, as the helpers in engine.h: the
// instruction-set units may keep no copy of them).
KRESL5_ALWAYS_INLINE constexpr int32_t firstStep(Part p) {
    return p == Part::middle ? step::bassisFirst
           : p == Part::back ? step::brightSecond
                             : step::read;
}
KRESL5_ALWAYS_INLINE constexpr int32_t endStep(Part p) {
    return p == Part::front    ? step::bassisFirst
           : p == Part::middle ? step::brightSecond
                               : step::count;
}
KRESL5_ALWAYS_INLINE constexpr bool runs(Part p, int32_t s) {
    return firstStep(p) <= s && s < endStep(p);
}

// The working values of a frame where one part ends and the next begins at
// step s: the left and the right value, and before the hold the left and the
// right span.
KRESL5_ALWAYS_INLINE constexpr int32_t valuesPerFrame(int32_t s) { return s <= step::hold ? 4 : 2; }
static_assert(valuesPerFrame(step::bassisFirst) == kFrontValuesPerFrame &&
                  valuesPerFrame(step::brightSecond) == kMiddleValuesPerFrame,
              "the strides that callers allocate");

// What a part does in a frame loop that runs the given stages.
struct PartPlan {
    bool reads, writes; // the host's input, the host's output
    // The generators: the part that reads steps them; when it does not also
    // write, it gives their states after each frame to the part that does.
    bool steps, givesStates, takesStates;
    bool bright0, bassis0, hold, bright1, bassis1; // the stages it runs
    // The spans go from the part that reads to the part that holds.
    bool passSpans, takeSpans;
    int32_t inStride, outStride; // the working values per frame, in and out

    KRESL5_ALWAYS_INLINE constexpr PartPlan(Part part, bool bright, bool bassis, bool reducer)
        : reads(runs(part, step::read)), writes(runs(part, step::end)), steps(reads),
          givesStates(reads && !writes), takesStates(writes && !reads),
          bright0(bright && runs(part, step::brightFirst)),
          bassis0(bassis && runs(part, step::bassisFirst)), hold(reducer && runs(part, step::hold)),
          bright1(bright && runs(part, step::brightSecond)),
          bassis1(bassis && runs(part, step::bassisSecond)),
          passSpans(reducer && !writes && endStep(part) <= step::hold), takeSpans(hold && !reads),
          inStride(valuesPerFrame(firstStep(part))), outStride(valuesPerFrame(endStep(part))) {}
};

// The ends of a block: the host's channels (left [0], right [1]) and the
// working values between parts, and the generator states after each frame (left and
// right), which the front steps and the back takes. A part leaves the ends it
// does not use null.
template <typename Sample>
struct Ends {
    const Sample* in[2] = {nullptr, nullptr}; // parts that read
    Sample* out[2] = {nullptr, nullptr};      // parts that write
    const double* fromMid = nullptr;          // the other parts' input
    double* toMid = nullptr;                  // and output
    uint32_t* toStates = nullptr;             // the front's
    const uint32_t* fromStates = nullptr;     // the back's
};

} // namespace kresl5
