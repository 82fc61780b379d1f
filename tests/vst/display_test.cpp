// SPDX-License-Identifier: MIT
// Parameter display texts: at most 8 characters, integer part, a point, fraction
// digits cut (not rounded) to fill the 8 characters.
#include <iomanip>
#include <limits>
#include <ostream>

#include "plugin_fixture.h"

namespace kresl5::test {
namespace {

// Pairs float values with the exact text the plug-in must show for them. Each pair becomes one
// test, which stores the value, asks for the display text into a prefilled buffer and checks every
// byte up to index 8 as well as how far the plug-in wrote. One table holds plain values, the other
// those where the format changes.
struct DisplayCase {
    float value;
    const char* text;
};

// googletest prints the parameter through this; nine significant digits are enough to tell any two
// floats apart.
void PrintTo(const DisplayCase& c, std::ostream* os) {
    *os << std::setprecision(9) << c.value << " shows \"" << c.text << '"';
}

class Display : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(Display, TextAndBytesWritten) {
    const DisplayCase& c = GetParam();
    auto plugin = openPlugin();
    ASSERT_TRUE(plugin && plugin->ok());
    // The same rules for every parameter index.
    for (int32_t index : {0, 5}) {
        plugin->setParameter(index, c.value);
        unsigned char buffer[24];
        std::memset(buffer, kFill, sizeof buffer);
        EXPECT_EQ(plugin->dispatch(vst::effGetParamDisplay, index, 0, buffer), 0);
        const size_t n = std::strlen(c.text);
        ASSERT_LE(n, 8u);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), n), c.text) << c.value;
        // The text is padded with NULs to nine bytes: for "NaN", n is 3 and indexes 3 to 8 must be
        // 0.
        for (size_t i = n; i <= 8; ++i) EXPECT_EQ(buffer[i], 0) << c.value << " at " << i;
        EXPECT_EQ(writtenPrefix(buffer, sizeof buffer), 9u) << c.value;
    }
}

constexpr float kInf = std::numeric_limits<float>::infinity();

// 0.7f is really about 0.69999999, so cutting gives 0.699999 where rounding would give 0.700000.
// 1234567 plus its point already fills the 8 characters.
INSTANTIATE_TEST_SUITE_P(
    Documented, Display,
    ::testing::Values(DisplayCase{0.0f, "0.000000"}, DisplayCase{1.0f, "1.000000"},
                      DisplayCase{0.5f, "0.500000"}, DisplayCase{0.25f, "0.250000"},
                      DisplayCase{0.1f, "0.100000"}, DisplayCase{0.7f, "0.699999"},
                      DisplayCase{0.999999f, "0.999998"}, DisplayCase{1.5f, "1.500000"},
                      DisplayCase{12.5f, "12.50000"}, DisplayCase{-0.5f, "-0.50000"},
                      DisplayCase{-1.0f, "-1.00000"}, DisplayCase{1234567.0f, "1234567."},
                      DisplayCase{100000000.0f, "Huge!"}, DisplayCase{-10000000.0f, "Huge!"}));

// Eight integer digits leave no column for the point, so 10000000 becomes 1.0000e7; a minus sign
// takes a column too, so negatives switch at seven digits. 99999992 is cut to 9.9999e7, where
// rounding would carry into 1.0000e8.
INSTANTIATE_TEST_SUITE_P(
    Edges, Display,
    ::testing::Values(
        // just inside and outside the limits
        DisplayCase{9999999.0f, "9999999."}, DisplayCase{-999999.0f, "-999999."},
        DisplayCase{-9999999.0f, "-9.999e6"}, DisplayCase{1e9f, "Huge!"},
        DisplayCase{-1e20f, "Huge!"}, DisplayCase{std::numeric_limits<float>::max(), "Huge!"},
        // integer digits that leave no room for the point: cut mantissa, exponent
        DisplayCase{10000000.0f, "1.0000e7"}, DisplayCase{12345678.0f, "1.2345e7"},
        DisplayCase{99999992.0f, "9.9999e7"}, DisplayCase{-1000000.0f, "-1.000e6"},
        DisplayCase{-1234567.0f, "-1.234e6"},
        // not numbers and infinities
        DisplayCase{std::numeric_limits<float>::quiet_NaN(), "NaN"},
        DisplayCase{-std::numeric_limits<float>::quiet_NaN(), "NaN"}, DisplayCase{kInf, "Huge!"},
        DisplayCase{-kInf, "Huge!"},
        // tiny, negative zero, fraction widths
        DisplayCase{-0.0f, "0.000000"}, DisplayCase{1e-10f, "0.000000"},
        DisplayCase{std::numeric_limits<float>::denorm_min(), "0.000000"},
        DisplayCase{-1e-10f, "-0.00000"}, DisplayCase{123.456f, "123.4560"},
        DisplayCase{99.99f, "99.98999"}, DisplayCase{-12.5f, "-12.5000"},
        DisplayCase{0.0000015f, "0.000001"}, DisplayCase{1048575.9f, "1048575."}));

} // namespace
} // namespace kresl5::test
