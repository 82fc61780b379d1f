// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "kresl5/core/parameters.h"

namespace kresl5::core {
namespace {

// Pins the parameter layer down by literal results: the table's strings and ranges, the clamping
// of host values, the number parser, the display text and the state bytes. The tests share no
// objects, but the parser's switches the process-wide numeric locale and has to put it back to "C"
// at its end. The state test is a chain: one set is written to bytes, a second is loaded from them
// in steps, and each check builds on what the load before left.
TEST(ParameterTable, NamesSymbolsRangesAndDefaults) {
    const char* names[] = {"Kresl", "Trim", "Square", "Bright", "Bassis", "Output"};
    const char* symbols[] = {"kresl", "trim", "square", "bright", "bassis", "output"};
    for (int32_t i = 0; i < kParameterCount; ++i) {
        EXPECT_STREQ(kParameterTable[i].name, names[i]);
        EXPECT_STREQ(kParameterTable[i].shortName, names[i]);
        EXPECT_STREQ(kParameterTable[i].symbol, symbols[i]);
        EXPECT_STREQ(kParameterTable[i].label, "");
        EXPECT_EQ(kParameterTable[i].minValue, 0.0f);
        EXPECT_EQ(kParameterTable[i].maxValue, 1.0f);
        EXPECT_EQ(kParameterTable[i].defaultValue, kDefaultValues[i]);
    }
}

TEST(FromHost, RangeAndNaN) {
    EXPECT_EQ(fromHost(kKresl, -0.5), 0.0f);
    EXPECT_EQ(fromHost(kKresl, 7.0), 1.0f);
    EXPECT_EQ(fromHost(kKresl, 0.7), 0.7f);
    // NaN cannot be clamped, so it becomes the control's default: 0 for Square but 1 for Output,
    // which is why both are tried.
    EXPECT_EQ(fromHost(kSquare, std::nan("")), 0.0f);
    EXPECT_EQ(fromHost(kOutput, std::nan("")), 1.0f);
    EXPECT_EQ(fromHost(kOutput, -std::numeric_limits<double>::infinity()), 0.0f);
}

TEST(ParseNumber, AcceptsOneNumberInAnyLocale) {
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8"); // a comma locale if present; harmless if not
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {{"0.5", true, 0.5},    {" 1 ", true, 1.0}, {"+0.25", true, 0.25},
                 {"-2e-1", true, -0.2}, {"", false, 0},     {"  ", false, 0},
                 {"0,5", false, 0},     {"1x", false, 0},   {"nan", false, 0},
                 {"inf", false, 0},     {"+", false, 0},    {"1 2", false, 0}};
    for (const Case& c : cases) {
        double v = -9.0;
        EXPECT_EQ(parseNumber(c.text, 64, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
    // The length limit holds for text without a terminator.
    const char unterminated[3] = {'0', '.', '5'};
    // Only "0." lies within the limit of 2, so the value is 0 and not 0.5; a point without digits
    // after it still makes a number.
    double v = 0;
    EXPECT_TRUE(parseNumber(unterminated, 2, v));
    EXPECT_EQ(v, 0.0);
    std::setlocale(LC_NUMERIC, "C");
}

TEST(DisplayText, ExamplesAndBytesWritten) {
    // Digits are cut, not rounded: 0.7f is about 0.69999999 and shows as 0.699999.
    struct Case {
        float v;
        const char* text;
    } cases[] = {{0.0f, "0.000000"},    {0.7f, "0.699999"},       {12.5f, "12.50000"},
                 {-0.5f, "-0.50000"},   {1234567.0f, "1234567."}, {1e8f, "Huge!"},
                 {std::nanf(""), "NaN"}};
    for (const Case& c : cases) {
        char buf[16];
        // The fill shows which bytes get written: zeros must follow the text up to index
        // kDisplayLength, and the x after that must survive.
        std::memset(buf, 'x', sizeof buf);
        displayText(c.v, buf, kDisplayLength);
        EXPECT_STREQ(buf, c.text);
        for (int i = static_cast<int>(std::strlen(c.text)); i <= kDisplayLength; ++i) {
            EXPECT_EQ(buf[i], 0);
        }
        EXPECT_EQ(buf[kDisplayLength + 1], 'x');
    }
}

TEST(State, RoundTripClampingAndShortInput) {
    ParameterSet p;
    p.set(kKresl, 0.25f);
    p.set(kTrim, 3.0f); // written unclamped
    unsigned char bytes[kStateSize];
    writeState(p, bytes);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[3], 0x3E); // 0.25f = 0x3E800000, little-endian
    EXPECT_EQ(bytes[2], 0x80);

    ParameterSet q;
    EXPECT_FALSE(readState(q, bytes, kStateSize - 1));
    EXPECT_FALSE(readState(q, nullptr, kStateSize));
    // The two refused reads changed nothing: Kresl still has its default of 1, not the 0.25 in the
    // bytes.
    EXPECT_EQ(q.get(kKresl), 1.0f);
    EXPECT_TRUE(readState(q, bytes, kStateSize + 10));
    EXPECT_EQ(q.get(kKresl), 0.25f);
    EXPECT_EQ(q.get(kTrim), 1.0f);

    const float nan = std::nanf("");
    std::memcpy(bytes + 4 * kSquare, &nan, 4);
    // Without a NanRule a NaN is kept, although the 3.0 for Trim was clamped to 1.
    EXPECT_TRUE(readState(q, bytes, kStateSize));
    EXPECT_TRUE(std::isnan(q.get(kSquare)));
    EXPECT_TRUE(readState(q, bytes, kStateSize, NanRule::useDefault));
    EXPECT_EQ(q.get(kSquare), 0.0f);
}

} // namespace
} // namespace kresl5::core
