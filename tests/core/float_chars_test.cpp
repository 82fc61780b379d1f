// SPDX-License-Identifier: MIT
// The numbers-to-text forms that stand in for the C++ library's floating
// from_chars and to_chars where it has none (the WebAssembly build): on the
// desktop, held against the library's own for the same texts and values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "float_chars.h"

namespace chars = kresl5::core::chars;

namespace {

// Reads one text with both readers and compares where they stopped, whether they succeeded and,
// after a success, the value.
template <typename T>
void expectSameReading(const std::string& text) {
    const char* first = text.data();
    const char* last = first + text.size();
    // Both results start at -7, a value none of the texts holds, so a reader that reports success
    // without storing a number is noticed.
    T mine = T(-7), theirs = T(-7);
    const auto a = chars::portable::fromChars(first, last, mine);
    const auto b = std::from_chars(first, last, theirs);
    // The stopping place is compared after failures too. "2.5e+2x" is read up to the x, six
    // characters in, while "1e" ends after the 1 because its exponent has no digits.
    EXPECT_EQ(a.ptr - first, b.ptr - first) << "'" << text << "'";
    EXPECT_EQ(a.ec == std::errc(), b.ec == std::errc()) << "'" << text << "'";
    // After a failure the results are not compared.
    if (a.ec == std::errc() && b.ec == std::errc()) {
        // Comparing bytes tells -0 from 0, which == would not. NaNs may differ in their bits, so
        // two NaNs of any pattern count as equal.
        EXPECT_TRUE(std::memcmp(&mine, &theirs, sizeof mine) == 0 ||
                    (std::isnan(mine) && std::isnan(theirs)))
            << "'" << text << "': " << mine << " against " << theirs;
    }
}

} // namespace

TEST(FloatChars, ReadsWhatTheLibraryReads) {
    // clang-format off
    const char* const texts[] = {
        "0", "-0", "1", "0.5", ".5", "5.", "1e3", "1E-3", "1e", "1e+", "2.5e+2x", "-12.75 dB",
        "0.1", "0.7", "0.999999", "3.4028235e38", "1e-40", "123456789012345678901234567890",
        "inf", "-Infinity", "nan", "NaN(123)", "nanx", "+1", "", "-", ".", "e5", " 1", "0x10",
        "1.5.5", "00012", "8 smp", "-6.02dB", "1e400", "4.9e-324", "1e-400", "-1e-50",
        "0.000000000000001",
    };
    // clang-format on
    for (const char* t : texts) {
        expectSameReading<double>(t);
        expectSameReading<float>(t);
    }
    // Longer than any stack copy: a NaN with a long payload (found by
    // fuzzing) and a number with many digits.
    for (const std::string& t :
         {"nAn(" + std::string(520, 'q') + ")", "0." + std::string(700, '0') + "1e700 dB"}) {
        expectSameReading<double>(t);
        expectSameReading<float>(t);
    }
}

TEST(FloatChars, WritesTheShortestTextThatReadsBack) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // clang-format off
    const float values[] = {
        0.0f, -0.0f, 1.0f, 0.5f, 0.1f, 0.7f, 0.999999f, 100.0f, 1e5f, 123456.0f, 1e7f, 1.5e-5f,
        0.0001f, -2.25f, 3.4028235e38f, 1e-45f, 1.17549435e-38f, 16777216.0f, 0.3f, kInf, -kInf,
    };
    // clang-format on
    for (const float v : values) {
        char mine[64], theirs[64];
        const auto a = chars::portable::toChars(mine, mine + sizeof mine, v);
        const auto b = std::to_chars(theirs, theirs + sizeof theirs, v);
        // No terminator is written, so the text's end comes from the returned pointer.
        EXPECT_EQ(std::string(mine, a.ptr), std::string(theirs, b.ptr)) << v;
    }
    // Every 4099th float between 0 and 2 reads back from its text.
    for (uint32_t bits = 0; bits < 0x40000000u; bits += 4099u * 4099u) {
        // The loop counts in bit patterns: 0x40000000 is 2.0f, and steps of 4099 * 4099 = 16801801
        // give 64 values below it.
        float v;
        std::memcpy(&v, &bits, sizeof v);
        char text[64];
        const auto r = chars::portable::toChars(text, text + sizeof text, v);
        float back = -1.0f;
        chars::portable::fromChars(text, r.ptr, back);
        EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0) << std::string(text, r.ptr);
    }
    // "0.125" needs five characters and only three fit, so the writer must report the error
    // instead of a shortened text.
    char small[3];
    EXPECT_EQ(chars::portable::toChars(small, small + sizeof small, 0.125f).ec,
              std::errc::value_too_large);
}
