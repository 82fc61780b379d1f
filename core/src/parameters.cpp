// SPDX-License-Identifier: MIT
#include "kresl5/core/parameters.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "float_chars.h"

namespace kresl5::core {

float fromHost(int32_t index, double value) {
    const ParameterDescription& p = kParameterTable[index];
    if (std::isnan(value)) return p.defaultValue;
    if (value < p.minValue) return p.minValue;
    if (value > p.maxValue) return p.maxValue;
    return static_cast<float>(value);
}

bool setFromHost(ParameterSet& parameters, int64_t index, double value) {
    if (!validParameter(index)) return false;
    const int32_t i = static_cast<int32_t>(index);
    parameters.set(i, fromHost(i, value));
    return true;
}

namespace {

bool readNumber(const char* first, const char* last, double& value) {
    const std::from_chars_result r = chars::fromChars(first, last, value);
    return r.ec == std::errc() && r.ptr == last;
}

constexpr int32_t kMaxDisplayLen = 15; // 10^15 is still exact in a double

uint64_t powerOfTen(int32_t n) {
    uint64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// Appends the decimal digits of n, padded with leading zeros to minDigits.
void appendDigits(char* out, size_t& at, uint64_t n, int32_t minDigits) {
    char rev[24];
    int32_t count = 0;
    do {
        rev[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (count < minDigits) rev[count++] = '0';
    while (count > 0) out[at++] = rev[--count];
}

int32_t digitCount(uint64_t n) {
    int32_t d = 1;
    while (n >= 10) n /= 10, ++d;
    return d;
}

// The display text for 1 <= len <= kMaxDisplayLen; returns its length, which
// may exceed len only for "Huge!" with a very short limit (the copy cuts it).
size_t formatNumber(double v, int32_t len, char* out) {
    size_t n = 0;
    auto put = [&](const char* s) {
        while (*s) out[n++] = *s++;
    };
    if (std::isnan(v)) {
        put("NaN");
        return n;
    }
    const bool negative = v < 0.0;
    const double positiveLimit = static_cast<double>(powerOfTen(len) - 1);
    const double negativeLimit = static_cast<double>(powerOfTen(len - 1) - 1);
    if (negative ? -v > negativeLimit : v > positiveLimit) {
        put("Huge!"); // infinities included
        return n;
    }
    const double a = std::fabs(v);
    // a is at most 10^15 - 1 here, so the conversion is exact and defined.
    const uint64_t whole = static_cast<uint64_t>(std::floor(a));
    const int32_t wholeDigits = digitCount(whole);
    const int32_t sign = negative ? 1 : 0;
    if (negative) out[n++] = '-';

    if (sign + wholeDigits + 1 <= len) {
        appendDigits(out, n, whole, 1);
        out[n++] = '.';
        const int32_t k = len - static_cast<int32_t>(n);
        if (k > 0) {
            const uint64_t scale = powerOfTen(k);
            const double f = std::floor(std::fmod(a, 1.0) * static_cast<double>(scale));
            uint64_t fraction = static_cast<uint64_t>(f);
            if (fraction >= scale) fraction = scale - 1;
            appendDigits(out, n, fraction, k);
        }
        return n;
    }

    // No room for the point after the integer digits: a mantissa cut to fit
    // and a decimal exponent, d.dddde7.
    const int32_t exponent = wholeDigits - 1;
    const int32_t exponentDigits = digitCount(static_cast<uint64_t>(exponent));
    const int32_t mantissaDigits = len - sign - 2 - 1 - exponentDigits;
    char digits[24];
    size_t dn = 0;
    appendDigits(digits, dn, whole, 1);
    if (mantissaDigits >= 0) {
        out[n++] = digits[0];
        out[n++] = '.';
        for (int32_t i = 0; i < mantissaDigits; ++i) out[n++] = digits[1 + i];
        out[n++] = 'e';
        appendDigits(out, n, static_cast<uint64_t>(exponent), 1);
    } else {
        // Limits too short even for that: the leading digits alone.
        for (int32_t i = 0; i < len - sign; ++i) out[n++] = digits[i];
    }
    return n;
}

} // namespace

void displayText(float value, char* text, int32_t maxLen) {
    if (!text || maxLen < 0) return;
    if (maxLen == 0) {
        text[0] = '\0';
        return;
    }
    const int32_t len = maxLen > kMaxDisplayLen ? kMaxDisplayLen : maxLen;
    char buffer[48];
    const size_t n = formatNumber(static_cast<double>(value), len, buffer);
    for (int32_t i = 0; i < maxLen; ++i)
        text[i] = static_cast<size_t>(i) < n && i < len ? buffer[i] : '\0';
    text[maxLen] = '\0';
}

bool parseNumber(const char* text, size_t maxLen, double& value) {
    if (!text) return false;
    size_t end = 0;
    while (end < maxLen && text[end] != '\0') ++end;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    size_t first = 0;
    while (first < end && blank(text[first])) ++first;
    size_t last = end;
    while (last > first && blank(text[last - 1])) --last;
    if (first == last) return false;
    // from_chars takes no leading plus sign; a user may type one.
    if (text[first] == '+') ++first;
    if (first == last) return false;
    double v = 0.0;
    if (!readNumber(text + first, text + last, v) || !std::isfinite(v)) return false;
    value = v;
    return true;
}

} // namespace kresl5::core
