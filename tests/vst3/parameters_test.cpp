// SPDX-License-Identifier: MIT
// The six parameters as the controller shows them: information, normalised
// values, display texts and typed-in values.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "fixture.h"

namespace kresl5::vst3test {
namespace {

// What the controller shows for each control at its default, at 44100 Hz.
const char* const kDefaultTexts[6] = {"1 smp, 44100 Hz", "+0.0 smp", "100.0% ramp", "off", "off",
                                      "0.00 dB"};

// Copies each char to one UTF-16 unit, which is correct for ASCII text only.
std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

TEST(Vst3Parameters, SixAutomatableContinuousParametersInOrder) {
    auto l = load();
    ASSERT_TRUE(l);
    IEditController* c = l.effect->controller();
    ASSERT_EQ(c->vtbl->getParameterCount(c), 6);
    const struct {
        const char* title;
        double defaultValue;
    } expected[] = {{"Kresl", 1.0},  {"Trim", 1.0},   {"Square", 0.0},
                    {"Bright", 1.0}, {"Bassis", 0.0}, {"Output", 1.0}};
    for (int32 i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        ParameterInfo info;
        // Filled with 0xAA so that a field getParameterInfo leaves unwritten cannot pass as a zero
        // or an empty text.
        std::memset(&info, 0xAA, sizeof info);
        ASSERT_EQ(c->vtbl->getParameterInfo(c, i, &info), kResultOk);
        EXPECT_EQ(info.id, static_cast<ParamID>(i));
        EXPECT_EQ(narrow(info.title, 128), expected[i].title);
        EXPECT_EQ(narrow(info.shortTitle, 128), expected[i].title);
        EXPECT_EQ(narrow(info.units, 128), "");
        // In VST 3 a step count of 0 marks a continuous parameter.
        EXPECT_EQ(info.stepCount, 0);
        EXPECT_EQ(info.defaultNormalizedValue, expected[i].defaultValue);
        EXPECT_EQ(info.unitId, kRootUnitId);
        // Compared for equality, so an additional flag fails the test just as a missing
        // kCanAutomate does.
        EXPECT_EQ(info.flags, kCanAutomate);
        // Nothing has been set yet, so a new controller must already hold the defaults it
        // announces.
        EXPECT_EQ(c->vtbl->getParamNormalized(c, info.id), expected[i].defaultValue);
        EXPECT_EQ(l.effect->parameterText(info.id, info.defaultNormalizedValue), kDefaultTexts[i]);
    }
    ParameterInfo info{};
    EXPECT_EQ(c->vtbl->getParameterInfo(c, 6, &info), kInvalidArgument);
    EXPECT_EQ(c->vtbl->getParameterInfo(c, -1, &info), kInvalidArgument);
    EXPECT_EQ(c->vtbl->getParameterInfo(c, 0, nullptr), kInvalidArgument);
}

// A normalised value is clamped to 0 to 1 and rounded to a 32-bit float, in
// every operation that takes one.
TEST(Vst3Parameters, NormalisedValuesAreClampedAndRoundedToFloat) {
    auto l = load();
    ASSERT_TRUE(l);
    IEditController* c = l.effect->controller();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        ParamID id;
        double given;
        double stored;
        const char* text;
    } cases[] = {
        {0, 0.7, static_cast<double>(0.7f), "2 smp, 22050 Hz"},
        {1, 0.1, static_cast<double>(0.1f), "+14.4 smp"},
        {2, 1.5, 1.0, "0.0% ramp"},
        {3, -0.25, 0.0, "4 smp"},
        {4, nan, 0.0, "off"},     // Bassis's default
        {5, nan, 1.0, "0.00 dB"}, // Output's default
        {5, 0.999999, static_cast<double>(0.999999f), "-0.00 dB"},
        {5, 0.5, 0.5, "-6.02 dB"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.given);
        // Values outside the range and NaN are accepted, not refused; only what gets stored
        // differs. 1.5 becomes 1.0 and -0.25 becomes 0.0, while NaN turns into the parameter's
        // default, which is 0.0 for id 4 but 1.0 for id 5.
        EXPECT_EQ(c->vtbl->setParamNormalized(c, k.id, k.given), kResultOk);
        // The comparison is exact: 0.7 comes back as the nearest float, about 0.69999999, and not
        // as the double that was given.
        EXPECT_EQ(c->vtbl->getParamNormalized(c, k.id), k.stored);
        // The conversions are exact identities, a NaN included.
        const double plain = c->vtbl->normalizedParamToPlain(c, k.id, k.given);
        const double back = c->vtbl->plainParamToNormalized(c, k.id, k.given);
        // Compared as bytes because a NaN is unequal to itself. The conversions do not clamp
        // either: 1.5 has to come back as 1.5.
        EXPECT_EQ(std::memcmp(&plain, &k.given, sizeof plain), 0);
        EXPECT_EQ(std::memcmp(&back, &k.given, sizeof back), 0);
        // The text is asked for the given value, not the stored one, so the formatting has to
        // clamp and replace NaN by itself. For Output, 0.5 reads -6.02 dB, which is 20 times the
        // base-10 logarithm of 0.5.
        EXPECT_EQ(l.effect->parameterText(k.id, k.given), k.text);
    }
    EXPECT_EQ(c->vtbl->setParamNormalized(c, 6, 0.5), kInvalidArgument);
    // This call has no result code, so an unknown id can only be answered with 0.0.
    EXPECT_EQ(c->vtbl->getParamNormalized(c, 6), 0.0);
    String128 text{};
    EXPECT_EQ(c->vtbl->getParamStringByValue(c, 6, 0.5, text), kInvalidArgument);
    EXPECT_EQ(c->vtbl->getParamStringByValue(c, 0, 0.5, nullptr), kInvalidArgument);
}

TEST(Vst3Parameters, TypedValuesAreNumbersClampedIntoRange) {
    auto l = load();
    ASSERT_TRUE(l);
    IEditController* c = l.effect->controller();
    const struct {
        std::u16string text;
        tresult result;
        double value;
    } cases[] = {
        {u"0.5", kResultOk, 0.5},
        {u" 0.7 ", kResultOk, static_cast<double>(0.7f)},
        {u"-2e-1", kResultOk, 0.0},
        {u"+1", kResultOk, 1.0},
        {u"12.5", kResultOk, 1.0},
        {u"", kResultFalse, -1.0},
        {u"half", kResultFalse, -1.0},
        {u"0.5x", kResultFalse, -1.0},
        {u"inf", kResultFalse, -1.0},
        {u"nan", kResultFalse, -1.0},
        {u"0.\u00BD", kResultFalse, -1.0},                  // not ASCII
        {widen(std::string(200, '0')), kResultFalse, -1.0}, // longer than a String128, no end
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.text.begin(), k.text.end()));
        // The call takes a pointer to writable text, so each case is copied out of the const table
        // first.
        std::u16string buffer = k.text;
        // Lies outside 0 to 1, so the failing cases, which expect -1.0, show that a refused text
        // leaves the output untouched.
        double value = -1.0;
        // A bare number is taken as the normalised value: 12.5 is clamped to 1.0 and -2e-1 to 0.0.
        EXPECT_EQ(c->vtbl->getParamValueByString(c, 1, buffer.data(), &value), k.result);
        EXPECT_EQ(value, k.value);
    }
    char16 text[] = u"0.5";
    double value = 0.0;
    EXPECT_EQ(c->vtbl->getParamValueByString(c, 6, text, &value), kInvalidArgument);
    EXPECT_EQ(c->vtbl->getParamValueByString(c, 0, nullptr, &value), kInvalidArgument);
    // The text of each value reads back as a value with the same text.
    for (ParamID id = 0; id < 6; ++id) {
        for (const double v : {0.0, 0.25, 0.5, 0.8, 1.0}) {
            const std::string shown = l.effect->parameterText(id, v);
            std::u16string buffer = widen(shown);
            // Stops the test on a refusal, because value would otherwise still hold the result of
            // an earlier pass.
            ASSERT_EQ(c->vtbl->getParamValueByString(c, id, buffer.data(), &value), kResultOk)
                << shown;
            // Texts are compared and not values, since the display rounds: what is read from
            // "-6.02 dB" need not be exactly 0.5, but it must show as "-6.02 dB" again.
            EXPECT_EQ(l.effect->parameterText(id, value), shown);
        }
    }
}

} // namespace
} // namespace kresl5::vst3test
