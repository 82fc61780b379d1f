// SPDX-License-Identifier: MIT
// The saved state that a host hands to the component (setState) and to the
// controller (setComponentState): any bytes, through a stream that gives any
// number of bytes per read.
//
// Input: one byte, the most bytes the stream gives per read (0: all that are
// asked for), then the stream's bytes.
//
// Checked: 24 bytes or more set the six values from the first 24, each
// clamped into 0 to 1 (a NaN becomes the default), on both sides; fewer
// change nothing and answer false on both sides; the state saved afterwards
// is the values now held, and loads back to the same.
#include <cstring>

#include "vst3_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Reader in(data, size);
    const int32_t chunk = in.u8() % 32;
    const std::vector<uint8_t> bytes = in.rest();

    auto effect = fuzz::vst3::makeEffect();
    const std::vector<uint8_t> before = effect->state();
    const auto [component, controller] = effect->loadState(bytes, chunk);
    const bool loaded = bytes.size() >= 24;
    using fuzz::vst3::kResultFalse;
    using fuzz::vst3::kResultOk;
    FUZZ_CHECK(component == (loaded ? kResultOk : kResultFalse));
    FUZZ_CHECK(controller == (loaded ? kResultOk : kResultFalse));

    bool ok = false;
    const std::vector<uint8_t> after = effect->state(&ok);
    FUZZ_CHECK(ok && after.size() == 24);
    if (!loaded) FUZZ_CHECK(after == before);
    auto* c = effect->controller();
    for (int32_t i = 0; i < 6; ++i) {
        float held;
        std::memcpy(&held, after.data() + 4 * i, 4);
        if (loaded) {
            float given;
            std::memcpy(&given, bytes.data() + 4 * i, 4);
            FUZZ_CHECK(fuzz::bitsOf(held) == fuzz::bitsOf(fuzz::vst3::normalised(i, given)) ||
                       (given == 0.0f && held == 0.0f)); // -0 is kept as read
        }
        FUZZ_CHECK(c->vtbl->getParamNormalized(c, static_cast<uint32_t>(i)) ==
                   static_cast<double>(held));
    }
    const auto again = effect->loadState(after, chunk);
    FUZZ_CHECK(again.first == kResultOk && again.second == kResultOk);
    FUZZ_CHECK(effect->state() == after);
    return 0;
}
