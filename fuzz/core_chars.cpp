// SPDX-License-Identifier: MIT
// The core's own floating-point text forms, which the WebAssembly build uses
// in place of the C++ library's from_chars and to_chars, held against the
// library's: any text reads to the same end, the same error and the same bits,
// and any float (the first four bytes) writes the same shortest text.
//
// Input: any bytes, read as text; the first four also as a float's bits.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "float_chars.h"
#include "fuzz_support.h"

namespace chars = kresl5::core::chars;

namespace {

template <typename T>
void compareReading(const char* first, const char* last) {
    T mine = T(3), theirs = T(3);
    const auto a = chars::portable::fromChars(first, last, mine);
    const auto b = std::from_chars(first, last, theirs);
    FUZZ_CHECK(a.ptr == b.ptr);
    FUZZ_CHECK((a.ec == std::errc()) == (b.ec == std::errc()));
    if (a.ec == std::errc()) {
        FUZZ_CHECK(std::memcmp(&mine, &theirs, sizeof mine) == 0 ||
                   (std::isnan(mine) && std::isnan(theirs)));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    compareReading<double>(text.data(), text.data() + text.size());
    compareReading<float>(text.data(), text.data() + text.size());
    if (size >= 4) {
        float v;
        std::memcpy(&v, data, sizeof v);
        char mine[64], theirs[64];
        const auto a = chars::portable::toChars(mine, mine + sizeof mine, v);
        const auto b = std::to_chars(theirs, theirs + sizeof theirs, v);
        // The library spells a NaN's sign and payload its own way.
        if (!std::isnan(v)) FUZZ_CHECK(std::string(mine, a.ptr) == std::string(theirs, b.ptr));
    }
    return 0;
}
