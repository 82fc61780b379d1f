// SPDX-License-Identifier: MIT
// effSetChunk with any bytes: any length (0 included) in a host buffer of
// exactly that size, or no buffer at all, as a program or as a bank.
//
// Input: one mode byte (bit 0: hand over a null pointer; bit 1: bank rather
// than program; bit 2: store values outside 0 to 1 first), then the chunk.
//
// Checked: the request answers 0 and reads nothing past the host's bytes; a
// chunk of at least 24 bytes sets the six values, each clamped into 0 to 1
// (a NaN stored as read); a shorter one (or none) changes nothing; the
// program name never changes; the chunk handed back holds the stored values.
#include "vst_support.h"

using fuzz::vst::VstIntPtr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Reader in(data, size);
    const uint8_t mode = in.u8();
    const bool null = mode & 1;
    const int32_t index = (mode & 2) ? 0 : 1;
    const std::vector<uint8_t> bytes = in.rest();

    fuzz::Effect effect;
    if (mode & 4) {
        const float outside[6] = {2.0f, -1.0f, 1e30f, -0.0f, 0.5f, 7.0f};
        for (int32_t i = 0; i < 6; ++i) effect.setParameter(i, outside[i]);
    }
    uint32_t before[6];
    for (int32_t i = 0; i < 6; ++i) before[i] = fuzz::bitsOf(effect.getParameter(i));
    const std::vector<uint8_t> nameBefore = effect.programName();

    fuzz::HostBuffer chunk(bytes);
    void* ptr = null ? nullptr : chunk.data();
    FUZZ_CHECK(effect.dispatch(fuzz::vst::effSetChunk, index, static_cast<VstIntPtr>(bytes.size()),
                               ptr) == 0);

    const bool loaded = !null && bytes.size() >= 24;
    for (int32_t i = 0; i < 6; ++i) {
        const uint32_t now = fuzz::bitsOf(effect.getParameter(i));
        if (loaded)
            FUZZ_CHECK(now == fuzz::bitsOf(fuzz::clampedFromChunk(fuzz::chunkValue(bytes, i))));
        else
            FUZZ_CHECK(now == before[i]);
    }
    FUZZ_CHECK(effect.programName() == nameBefore);

    // What the host saves now loads back to the same values.
    const std::vector<uint8_t> saved = effect.chunk(index != 0);
    for (int32_t i = 0; i < 6; ++i)
        FUZZ_CHECK(fuzz::bitsOf(fuzz::chunkValue(saved, i)) ==
                   fuzz::bitsOf(effect.getParameter(i)));
    if (loaded) {
        fuzz::HostBuffer again(saved);
        FUZZ_CHECK(effect.dispatch(fuzz::vst::effSetChunk, 0, 24, again.data()) == 0);
        for (int32_t i = 0; i < 6; ++i)
            FUZZ_CHECK(fuzz::bitsOf(effect.getParameter(i)) ==
                       fuzz::bitsOf(fuzz::chunkValue(saved, i)));
    }
    return 0;
}
