// SPDX-License-Identifier: MIT
#include "kresl5/core/value_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "kresl5/core/parameters.h"
#include "kresl5/engine.h"

#include "float_chars.h"

namespace kresl5::core {

namespace {

// Turns a parameter's 0 to 1 value into display text and typed text back into such a value.
// valueText runs the value through makeBlockValues and prints the resulting length, rate,
// percentage or level. textValue splits its input into a number and a unit, then solves for the
// parameter value with a formula per parameter, using the rateScale of the same block values. Both
// work on one parameter at a time with the others at their defaults.
double unitClamp(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

// The index is used unchecked, so callers must pass it through validParameter first.
BlockValues blockFor(int32_t index, double value, double sampleRate) {
    ParameterSet::Snapshot s{};
    for (int32_t i = 0; i < kParameterCount; ++i) s.value[i] = kParameterTable[i].defaultValue;
    s.value[index] = static_cast<float>(value);
    return makeBlockValues(sampleRate, s);
}

// The hold length a new hold takes before the cap of the signal's own runs.
int32_t holdLength(const BlockValues& b) {
    // The quotient is truncated: a depth of 0.875 gives 1 / 0.125 = 8. The limit keeps a depth at
    // or near 1 from dividing by zero or overflowing the cast.
    const int32_t n =
        b.reduceDepth < 0.999999 ? static_cast<int32_t>(1.0 / (1.0 - b.reduceDepth)) : 999999;
    return n < 1 ? 1 : n;
}

std::string format(const char* f, double v) {
    char text[64];
    std::snprintf(text, sizeof text, f, v);
    return text;
}

std::string lengthText(int32_t n) { return std::to_string(n) + " smp"; }

bool oneOf(const std::string& unit, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (unit == n) return true;
    return false;
}

bool samples(const std::string& unit) { return oneOf(unit, {"smp", "sample", "samples"}); }

} // namespace

std::string valueText(int32_t index, double value, double sampleRate) {
    if (!validParameter(index)) return std::string();
    // NaN needs its own test, since both comparisons in unitClamp are false for it and it would
    // pass through.
    const double v = std::isnan(value) ? kParameterTable[index].defaultValue : unitClamp(value);
    const BlockValues b = blockFor(index, v, sampleRate);
    switch (index) {
    case kKresl: {
        const int32_t n = holdLength(b);
        // holdLength returns at least 1, so the division is sound. At 48000, a hold of 8 reads "8
        // smp, 6000 Hz", while the longest hold needs the two decimals to show 0.05 Hz.
        const double rate = sampleRate / n;
        return lengthText(n) + ", " + format(rate >= 10.0 ? "%.0f Hz" : "%.2f Hz", rate);
    }
    case kTrim: return format("+%.1f smp", b.trimSpan);
    case kSquare: return format("%.1f%% ramp", b.rampAmount * 100.0);
    case kBright: return b.brightOn() ? lengthText(b.brightLength) : "off";
    case kBassis: return b.bassisOn() ? lengthText(b.bassisLength) : "off";
    case kOutput: return v > 0.0 ? format("%.2f dB", 20.0 * std::log10(v)) : "-inf dB";
    }
    return std::string();
}

// Returns false for text it cannot read and leaves value untouched then. The text may lack a
// terminator, as long as maxLen characters are readable.
bool textValue(int32_t index, const char* text, size_t maxLen, double sampleRate, double& value) {
    if (!validParameter(index) || !text || !(sampleRate > 0.0)) return false;
    size_t end = 0;
    while (end < maxLen && text[end] != '\0') ++end;
    std::string t;
    for (size_t i = 0; i < end; ++i)
        t += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!t.empty() && blank(t.back())) t.pop_back();
    size_t first = 0;
    while (first < t.size() && blank(t[first])) ++first;
    t.erase(0, first);
    if (t.empty()) return false;

    if (t == "off") {
        if (index == kBright)
            value = 1.0;
        else if (index == kBassis)
            value = 0.0;
        else
            return false;
        return true;
    }
    const char* p = t.data();
    const char* last = p + t.size();
    // from_chars takes no leading plus, yet valueText prints one for kTrim.
    if (*p == '+') ++p;
    double number = 0.0;
    const std::from_chars_result r = chars::fromChars(p, last, number);
    if (r.ec != std::errc() || std::isnan(number)) return false;
    std::string unit(r.ptr, last);
    while (!unit.empty() && blank(unit.front())) unit.erase(0, 1);
    // A bare number is the parameter value itself, not a length or level: "0.5" gives 0.5, and "8"
    // is clamped to 1.
    if (unit.empty()) {
        if (!std::isfinite(number)) return false;
        value = unitClamp(number);
        return true;
    }
    // Minus infinity passes for kOutput alone, so that "-inf dB" reads back: 10 to that power is
    // 0.
    if (!std::isfinite(number) && !(index == kOutput && number < 0.0)) return false;
    const double rateScale =
        blockFor(index, kParameterTable[index].defaultValue, sampleRate).rateScale;
    switch (index) {
    case kKresl: {
        // "8 smp, 5513 Hz" is read by its length.
        const size_t comma = unit.find(',');
        if (comma != std::string::npos) unit.erase(comma);
        while (!unit.empty() && blank(unit.back())) unit.pop_back();
        // A rate becomes the nearest whole length: 5 kHz at 48000 is 9.6 samples, so 10. The half
        // sample added in the power below aims between two whole lengths, so that small rounding
        // errors do not tip the truncation in holdLength to a neighbour.
        double n;
        if (samples(unit)) {
            n = std::floor(number);
        } else if (oneOf(unit, {"hz", "khz"})) {
            const double hz = unit == "khz" ? number * 1000.0 : number;
            if (!(hz > 0.0)) return false;
            n = std::floor(sampleRate / hz + 0.5);
        } else {
            return false;
        }
        // One sample is no hold at all; the longest is 999999.
        if (n <= 1.0)
            value = 1.0;
        else if (n >= 999999.0)
            value = 0.0;
        else
            value = unitClamp(std::pow(n + 0.5, -1.0 / (rateScale + 2.0)));
        return true;
    }
    case kTrim:
        if (!samples(unit)) return false;
        // With a rateScale of 1, "+4 smp" gives 1 - 4 / 16 = 0.75.
        value = unitClamp(1.0 - number / (16.0 * rateScale));
        return true;
    case kSquare:
        if (!oneOf(unit, {"%", "% ramp", "%ramp"})) return false;
        // 87.5% leaves 0.125, whose cube root is 0.5. The inner clamp holds percentages outside 0
        // to 100 at the ends.
        value = unitClamp(std::cbrt(1.0 - unitClamp(number / 100.0)));
        return true;
    case kBright: {
        if (!samples(unit)) return false;
        const double n = std::floor(number);
        // Longer lengths give lower values. With a rateScale of 1, 3 samples leave 0.125 under the
        // root, but 4 would leave -0.125; fmax turns that into 0 instead of a NaN.
        value = n < 1.0 ? 1.0
                        : unitClamp(std::sqrt(std::fmax(0.0, 1.0 - (n + 0.5) / (4.0 * rateScale))));
        return true;
    }
    case kBassis: {
        if (!samples(unit)) return false;
        const double n = std::floor(number);
        // The value falls as the length grows, so less than one sample takes the short end at 1,
        // whereas "off" is 0.
        value = n < 1.0 ? 1.0 : unitClamp(std::pow(4.0 * rateScale / (n + 0.5), 0.25));
        return true;
    }
    case kOutput:
        if (!oneOf(unit, {"db"})) return false;
        // "-20 dB" gives 0.1; levels above 0 dB are clamped to 1.
        value = unitClamp(std::pow(10.0, number / 20.0));
        return true;
    }
    return false;
}

} // namespace kresl5::core
