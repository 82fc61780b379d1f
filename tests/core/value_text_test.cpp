// SPDX-License-Identifier: MIT
// The controls' texts in a musician's words: what each shows at three values,
// at two rates, and reading back what is shown, a plain number, or refusing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kresl5/core/value_text.h"
#include "kresl5/parameters.h"

namespace kresl5::core {
namespace {

TEST(ValueText, EachControlInItsOwnWords) {
    // The expected texts follow from the controls' curves. Kresl 0.5 cubed is 0.125, hence 8
    // samples and 44100 / 8 = 5512.5, printed as 5512. Trim 0.0 at 48000 Hz is 16 x 1.0884 = 17.4,
    // and Bright 0.0 at 96000 Hz is 4 x 2.177 = 8.7, cut to 8. Output 7.0 and -1.0 show the texts
    // of 1.0 and 0.0.
    const struct {
        int32_t index;
        double value;
        double rate;
        const char* text;
    } cases[] = {
        {kKresl, 1.0, 44100, "1 smp, 44100 Hz"},
        {kKresl, 0.5, 44100, "8 smp, 5512 Hz"},
        {kKresl, 0.0, 44100, "999999 smp, 0.04 Hz"},
        {kKresl, 0.5, 88200, "16 smp, 5512 Hz"},
        {kTrim, 1.0, 44100, "+0.0 smp"},
        {kTrim, 0.5, 44100, "+8.0 smp"},
        {kTrim, 0.0, 48000, "+17.4 smp"},
        {kSquare, 0.0, 44100, "100.0% ramp"},
        {kSquare, 0.5, 44100, "87.5% ramp"},
        {kSquare, 1.0, 44100, "0.0% ramp"},
        {kBright, 1.0, 44100, "off"},
        {kBright, 0.5, 44100, "3 smp"},
        {kBright, 0.0, 44100, "4 smp"},
        {kBright, 0.0, 96000, "8 smp"},
        {kBassis, 0.0, 44100, "off"},
        {kBassis, 0.5, 44100, "64 smp"},
        {kBassis, 1.0, 44100, "4 smp"},
        {kOutput, 1.0, 44100, "0.00 dB"},
        {kOutput, 0.5, 44100, "-6.02 dB"},
        {kOutput, 0.0, 44100, "-inf dB"},
        {kOutput, 7.0, 44100, "0.00 dB"},
        {kOutput, -1.0, 44100, "-inf dB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(valueText(c.index, c.value, c.rate), c.text) << c.index << " at " << c.value;
    // 6 and -1 name no control, so the answer is an empty text.
    EXPECT_EQ(valueText(6, 0.5, 44100), "");
    EXPECT_EQ(valueText(-1, 0.5, 44100), "");
}

// Whatever is shown reads back as a value that shows the same.
TEST(ValueText, WhatIsShownReadsBackToTheSameText) {
    for (const double rate : {44100.0, 48000.0, 96000.0}) {
        for (int32_t index = 0; index < kParameterCount; ++index) {
            for (int step = 0; step <= 200; ++step) {
                const double v = step / 200.0;
                // The comparison below is between texts because several positions can share one:
                // lengths appear as whole samples and levels are rounded, so the value read back
                // may differ from v.
                const std::string shown = valueText(index, v, rate);
                double back = -1.0;
                // An assertion, since a refused text would leave nothing worth showing in back.
                ASSERT_TRUE(textValue(index, shown.c_str(), shown.size(), rate, back))
                    << index << " " << shown;
                EXPECT_EQ(valueText(index, back, rate), shown) << index << " at " << v;
            }
        }
    }
}

TEST(ValueText, ReadsUnitsInFullAndPlainNumbers) {
    // A number with a unit goes back through the control's curve: 5.5125 kHz is 44100 / 5512.5 = 8
    // samples, Kresl 0.5. Without a unit it is the control's own value, so Output 0.5 shows -6.02
    // dB while -6 db shows -6.00 dB. Readings past the range land on its end: 100 smp becomes
    // Bright's 4, +3 dB becomes 0 dB.
    const struct {
        int32_t index;
        const char* text;
        const char* shows; // at 44100 Hz, of the value read
    } cases[] = {
        {kKresl, "8 samples", "8 smp, 5512 Hz"},
        {kKresl, " 5512.5HZ ", "8 smp, 5512 Hz"},
        {kKresl, "5.5125 kHz", "8 smp, 5512 Hz"},
        {kKresl, "1 sample", "1 smp, 44100 Hz"},
        {kKresl, "0.5", "8 smp, 5512 Hz"},
        {kTrim, "+8 samples", "+8.0 smp"},
        {kTrim, "8 SMP", "+8.0 smp"},
        {kSquare, "87.5 %", "87.5% ramp"},
        {kSquare, "50%", "50.0% ramp"},
        {kBright, "OFF", "off"},
        {kBright, "2 samples", "2 smp"},
        {kBright, "100 smp", "4 smp"},
        {kBassis, "off", "off"},
        {kBassis, "64 samples", "64 smp"},
        {kOutput, "-6 db", "-6.00 dB"},
        {kOutput, "+3 dB", "0.00 dB"},
        {kOutput, "-inf dB", "-inf dB"},
        {kOutput, "0.5", "-6.02 dB"},
        {kOutput, "1.5", "0.00 dB"},
    };
    for (const auto& c : cases) {
        double v = -1.0;
        ASSERT_TRUE(textValue(c.index, c.text, std::strlen(c.text), 44100, v)) << c.text;
        EXPECT_EQ(valueText(c.index, v, 44100), c.shows) << c.text;
    }
}

TEST(ValueText, RefusesWhatItCannotRead) {
    // Refused are blank texts, units or words of another control, 0 Hz, nan, infinities other than
    // -inf dB, a unit without a number, and stray characters before or after a reading.
    const struct {
        int32_t index;
        const char* text;
    } cases[] = {
        {kKresl, ""},         {kKresl, "   "},     {kKresl, "off"}, {kKresl, "8 dB"},
        {kKresl, "0 Hz"},     {kTrim, "nan"},      {kTrim, "inf"},  {kSquare, "50 smp"},
        {kBright, "3 Hz"},    {kOutput, "-6 dBx"}, {kOutput, "dB"}, {kOutput, "inf dB"},
        {kBassis, "x64 smp"}, {6, "0.5"},          {-1, "0.5"},
    };
    for (const auto& c : cases) {
        // 42.0 is put into v beforehand to show that a refusal leaves the caller's value as it
        // was.
        double v = 42.0;
        EXPECT_FALSE(textValue(c.index, c.text, std::strlen(c.text), 44100, v)) << c.text;
        EXPECT_EQ(v, 42.0) << c.text;
    }
    double v = 42.0;
    EXPECT_FALSE(textValue(kTrim, nullptr, 8, 44100, v));
    // Only maxLen bytes are read.
    EXPECT_TRUE(textValue(kOutput, "0.25xyz", 4, 44100, v));
    EXPECT_EQ(v, 0.25);
}

} // namespace
} // namespace kresl5::core
