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

// whole: every step; front: reading and the first Bright pass; middle: from
// the first Bassis pass to the second Bright pass; back: the second Bassis
// pass and the end.
enum class Part : uint8_t { whole, front, middle, back };

// The steps each part runs (always inlined, as the helpers in engine.h: the
// instruction-set units may keep no copy of them).
KRESL5_ALWAYS_INLINE constexpr int32_t firstStep(Part p) {
    return p == Part::middle ? step::bassisFirst
           : p == Part::back ? step::bassisSecond
                             : step::read;
}
KRESL5_ALWAYS_INLINE constexpr int32_t endStep(Part p) {
    return p == Part::front    ? step::bassisFirst
           : p == Part::middle ? step::bassisSecond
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
                  valuesPerFrame(step::bassisSecond) == kMiddleValuesPerFrame,
              "the strides that callers allocate");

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
