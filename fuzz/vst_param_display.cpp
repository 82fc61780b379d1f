// SPDX-License-Identifier: MIT
// Parameter display of any stored 32-bit pattern: the value goes in through
// the record's set entry (stored unchanged, as hosts may set any float) and
// the display text comes back into a host buffer of exactly 9 bytes.
//
// Input: 4 bytes, the float's bits (little-endian); an optional fifth byte
// picks the parameter (modulo 6).
#include "vst_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Reader in(data, size);
    const float value = in.f32();
    const int32_t index = in.u8() % 6;

    fuzz::Effect effect;
    effect.setParameter(index, value);
    FUZZ_CHECK(fuzz::bitsOf(effect.getParameter(index)) == fuzz::bitsOf(value));

    fuzz::HostBuffer text(fuzz::kParamTextBytes, 0xA5);
    FUZZ_CHECK(effect.dispatch(fuzz::vst::effGetParamDisplay, index, 0, text.data()) == 0);
    fuzz::checkDisplay(value, text.data());
    return 0;
}
