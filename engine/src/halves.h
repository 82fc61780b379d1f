// Which part of the chain a block loop runs, and where it reads and writes.
#pragma once

#include <cstdint>

namespace kresl5 {

// whole: from the host's input to the host's output; front: from the input to
// the working values between the two halves; back: from those to the output.
enum class Half : uint8_t { whole, front, back };

// The ends of a block: the host's channels (left [0], right [1]) and the
// working values between the halves, the left and the right of each frame side
// by side. A half leaves the ends it does not use null.
template <typename Sample>
struct Ends {
    const Sample* in[2] = {nullptr, nullptr}; // whole and front
    Sample* out[2] = {nullptr, nullptr};      // whole and back
    const double* fromMid = nullptr;          // back
    double* toMid = nullptr;                  // front
};

} // namespace kresl5
