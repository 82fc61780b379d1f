// SPDX-License-Identifier: MIT
// Cutting one block at the changes that fall inside it: the one rule every
// format's changes take, whoever runs the slices (the stereo instance, or a
// kit that runs a kernel per channel).
#pragma once

#include <cstdint>

namespace kresl5::core {

// Takes changes from next(change) one at a time, in time order, until it
// answers false. Each change's offset (change.offset, any integer type) is
// clamped into the frames not yet run and the end of the block; run(from, to)
// is called for every stretch of frames before it that is not empty, then
// apply(change). After the last change, run covers the rest of the block. An
// offset below the one before takes effect where the block has got to;
// changes at or after the end are applied after the last frame. When run
// answers false, no frames run after it, but every change is still applied.
// No limit on the number of changes; nothing is stored.
template <typename Change, typename Next, typename Apply, typename Run>
void sliceBlock(int64_t frames, Next&& next, Apply&& apply, Run&& run) {
    if (frames < 0) frames = 0;
    int64_t done = 0;
    bool running = true;
    Change c;
    while (next(c)) {
        const int64_t offset = static_cast<int64_t>(c.offset);
        const int64_t at = offset < done ? done : (offset > frames ? frames : offset);
        if (at > done && running) running = run(done, at);
        done = at;
        apply(c);
    }
    if (frames > done && running) run(done, frames);
}

} // namespace kresl5::core
