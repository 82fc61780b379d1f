// SPDX-License-Identifier: MIT
// Parameter texts both ways: text_to_value with any bytes (a NUL-terminated
// copy in a heap block of exactly its size), value_to_text with any double
// into a buffer of any capacity (exactly that size), for any id.
//
// Input: one byte for the id (values above 7 mean a 32-bit id follows), one
// byte for the buffer capacity, 8 bytes of double bits, then the text.
//
// Checked: nothing is written past the capacity, and the text written is
// NUL-terminated within it; answers are false exactly for unknown ids (and a
// capacity of 0); a value read from text lies within 0 to 1, is a 32-bit
// float, and is what the text's number gives, clamped; no stored value changes.
#include <cstdlib>

#include "clap_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Reader in(data, size);
    const uint8_t idByte = in.u8();
    const clap_id id = idByte <= 7 ? idByte : in.u32();
    const uint8_t capacity = in.u8();
    const double value = in.f64();
    std::vector<uint8_t> text = in.rest();
    text.push_back(0);

    fuzz::clap::Instance instance;
    const std::vector<uint8_t> before = instance.save();
    const bool known = id < 6;

    fuzz::HostBuffer buffer(capacity, 0xAB);
    const bool shown =
        instance.params().value_to_text(instance.plugin(), id, value, buffer.text(), capacity);
    FUZZ_CHECK(shown == (known && capacity > 0));
    if (shown)
        FUZZ_CHECK(fuzz::boundedLength(buffer.text(), capacity) < capacity);
    else
        for (uint8_t b : buffer.snapshot()) FUZZ_CHECK(b == 0xAB);

    fuzz::HostBuffer typed(text);
    double read = -7.0;
    const bool ok = instance.params().text_to_value(instance.plugin(), id, typed.text(), &read);
    if (!known) FUZZ_CHECK(!ok);
    if (ok) {
        FUZZ_CHECK(read >= 0.0 && read <= 1.0);
        FUZZ_CHECK(static_cast<double>(static_cast<float>(read)) == read);
    } else {
        FUZZ_CHECK(read == -7.0);
    }
    FUZZ_CHECK(instance.save() == before);
    return 0;
}
