// SPDX-License-Identifier: MIT
// effSetProgramName with any text: the host's bytes as they come, with no
// terminator added when there are 24 or more of them (the effect reads at
// most 24 characters), and with one added to a shorter text, which a host
// always terminates. Then effGetProgramName into a buffer of exactly 25
// bytes.
//
// Input: the text bytes.
//
// Checked: nothing is read past the host's bytes nor written past the 25;
// the name read back is the text up to its first NUL, cut to 24 characters,
// and terminated; loading a chunk leaves it as it is.
#include "vst_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> text(data, data + size);
    if (text.size() < fuzz::vst::kVstMaxProgNameLen) text.push_back(0);

    fuzz::Effect effect;
    {
        fuzz::HostBuffer host(text);
        FUZZ_CHECK(effect.dispatch(fuzz::vst::effSetProgramName, 0, 0, host.data()) == 0);
        // The effect keeps its own copy: the host's buffer may go now.
    }
    const size_t expected = fuzz::boundedLength(reinterpret_cast<const char*>(text.data()),
                                                fuzz::vst::kVstMaxProgNameLen);
    const std::vector<uint8_t> name = effect.programName();
    FUZZ_CHECK(std::memcmp(name.data(), text.data(), expected) == 0);
    FUZZ_CHECK(name[expected] == 0);

    const uint8_t chunk[24] = {};
    fuzz::HostBuffer host(std::vector<uint8_t>(chunk, chunk + sizeof chunk));
    FUZZ_CHECK(effect.dispatch(fuzz::vst::effSetChunk, 0, 24, host.data()) == 0);
    FUZZ_CHECK(effect.programName() == name);
    return 0;
}
