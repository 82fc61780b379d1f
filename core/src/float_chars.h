// SPDX-License-Identifier: MIT
// Floating-point numbers to and from text in the C locale, whatever the
// process locale: std::from_chars and std::to_chars where the C++ library has
// them for floating types, and the same grammar and results built on strtod
// and snprintf where it does not (the WebAssembly build's library, whose C
// library knows only the C locale).
#pragma once

#include <charconv>
#include <system_error>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The portable forms, built everywhere so that the desktop tests can hold
// them against the C++ library's.
namespace kresl5::core::chars::portable {

namespace detail {

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

inline bool startsWithWord(const char* p, const char* last, const char* word) {
    const size_t n = std::strlen(word);
    if (static_cast<size_t>(last - p) < n) return false;
    for (size_t i = 0; i < n; ++i) {
        const char c = p[i] >= 'A' && p[i] <= 'Z' ? static_cast<char>(p[i] - 'A' + 'a') : p[i];
        if (c != word[i]) return false;
    }
    return true;
}

// The end of the longest prefix that from_chars' general format reads: a
// minus sign, then "inf", "infinity", "nan" or digits with a point and an
// exponent; first when there is none.
inline const char* numberEnd(const char* first, const char* last) {
    const char* p = first;
    if (p != last && *p == '-') ++p;
    if (startsWithWord(p, last, "infinity")) return p + 8;
    if (startsWithWord(p, last, "inf")) return p + 3;
    if (startsWithWord(p, last, "nan")) {
        p += 3;
        // "nan(chars)": letters, digits and underscores in parentheses.
        if (p != last && *p == '(') {
            const char* q = p + 1;
            while (q != last && (isDigit(*q) || *q == '_' || (*q >= 'a' && *q <= 'z') ||
                                 (*q >= 'A' && *q <= 'Z')))
                ++q;
            if (q != last && *q == ')') return q + 1;
        }
        return p;
    }
    const char* digits = p;
    while (p != last && isDigit(*p)) ++p;
    bool any = p != digits;
    if (p != last && *p == '.') {
        const char* fraction = ++p;
        while (p != last && isDigit(*p)) ++p;
        any = any || p != fraction;
    }
    if (!any) return first;
    if (p != last && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        if (q != last && (*q == '+' || *q == '-')) ++q;
        const char* exponent = q;
        while (q != last && isDigit(*q)) ++q;
        if (q != exponent) p = q;
    }
    return p;
}

inline double parse(const char* text, double*) { return std::strtod(text, nullptr); }
inline float parse(const char* text, float*) { return std::strtof(text, nullptr); }

} // namespace detail

template <typename T>
std::from_chars_result fromChars(const char* first, const char* last, T& value) {
    const char* end = detail::numberEnd(first, last);
    if (end == first) return {first, std::errc::invalid_argument};
    // The C functions want a terminated copy; a long number (many digits, or
    // a NaN's long payload) is as valid as a short one, so it goes on the heap.
    char buffer[512];
    std::string longer;
    const size_t n = static_cast<size_t>(end - first);
    char* copy = buffer;
    if (n >= sizeof buffer) {
        longer.assign(first, n);
        copy = longer.data();
    } else {
        std::memcpy(copy, first, n);
        copy[n] = '\0';
    }
    errno = 0;
    const T v = detail::parse(copy, static_cast<T*>(nullptr));
    // strtod says ERANGE for subnormal results too, which from_chars reads.
    if (errno == ERANGE && (std::isinf(v) || v == T(0)))
        return {end, std::errc::result_out_of_range};
    value = v;
    return {end, std::errc()};
}

// The shortest text that reads back as the same float, in fixed or
// scientific notation, whichever is shorter (fixed when they are as long).
inline std::to_chars_result toChars(char* first, char* last, float value) {
    char text[64];
    if (std::isnan(value)) {
        std::snprintf(text, sizeof text, "%s", std::signbit(value) ? "-nan" : "nan");
    } else if (std::isinf(value)) {
        std::snprintf(text, sizeof text, "%s", value < 0 ? "-inf" : "inf");
    } else {
        // The fewest digits that read back as the value: at each length the
        // correctly rounded digits or, failing them, a neighbour in the last
        // digit that also lies in the value's rounding interval (the nearer
        // one when both do).
        const bool negative = std::signbit(value);
        const double a = std::fabs(static_cast<double>(value));
        long long mantissa = 0;
        int exponent = 0; // of the first digit
        for (int precision = 0; precision < 9; ++precision) {
            std::snprintf(text, sizeof text, "%.*e", precision, a);
            long long m = 0;
            const char* p = text;
            for (; *p && *p != 'e'; ++p)
                if (detail::isDigit(*p)) m = m * 10 + (*p - '0');
            const int e = std::atoi(p + 1) - precision; // value = m * 10^e
            bool found = false;
            double best = 0.0;
            for (const long long d : {0LL, -1LL, 1LL}) {
                const long long c = m + d;
                if (c <= 0 && a != 0.0) continue;
                char candidate[48];
                std::snprintf(candidate, sizeof candidate, "%llde%d", c, e);
                const float back = std::strtof(candidate, nullptr);
                if (back != static_cast<float>(a)) continue;
                const double distance = std::fabs(std::strtod(candidate, nullptr) - a);
                if (!found || distance < best) {
                    found = true;
                    best = distance;
                    mantissa = c;
                    exponent = e;
                }
                if (d == 0) break;
            }
            if (found) break;
        }
        // Its digits, trailing zeros dropped, and the first digit's exponent.
        char digits[24];
        std::snprintf(digits, sizeof digits, "%lld", mantissa);
        size_t count = std::strlen(digits);
        exponent += static_cast<int>(count) - 1;
        while (count > 1 && digits[count - 1] == '0') --count;
        if (value == 0.0f) count = 1;
        char scientific[32];
        {
            char* s = scientific;
            if (negative) *s++ = '-';
            *s++ = digits[0];
            if (count > 1) {
                *s++ = '.';
                for (size_t i = 1; i < count; ++i) *s++ = digits[i];
            }
            std::snprintf(s, sizeof scientific - static_cast<size_t>(s - scientific), "e%c%02d",
                          exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
        }
        char fixed[64];
        {
            char* s = fixed;
            if (negative) *s++ = '-';
            const int point = exponent + 1; // digits before the point
            if (point <= 0) {
                *s++ = '0';
                *s++ = '.';
                for (int i = 0; i < -point; ++i) *s++ = '0';
                for (size_t i = 0; i < count; ++i) *s++ = digits[i];
            } else if (static_cast<size_t>(point) > count && std::floor(value) == value) {
                // Of the texts that long, the one nearest the value: its own
                // digits rather than zeros.
                std::snprintf(s, sizeof fixed - static_cast<size_t>(s - fixed), "%.0f",
                              static_cast<double>(negative ? -value : value));
                s += std::strlen(s);
            } else {
                for (int i = 0; i < point; ++i)
                    *s++ = static_cast<size_t>(i) < count ? digits[i] : '0';
                if (static_cast<size_t>(point) < count) {
                    *s++ = '.';
                    for (size_t i = static_cast<size_t>(point); i < count; ++i) *s++ = digits[i];
                }
            }
            *s = '\0';
        }
        std::snprintf(text, sizeof text, "%s",
                      std::strlen(fixed) <= std::strlen(scientific) ? fixed : scientific);
    }
    const size_t n = std::strlen(text);
    if (static_cast<size_t>(last - first) < n) return {last, std::errc::value_too_large};
    std::memcpy(first, text, n);
    return {first + n, std::errc()};
}

} // namespace kresl5::core::chars::portable

namespace kresl5::core::chars {

#if defined(__EMSCRIPTEN__)
using portable::fromChars;
using portable::toChars;
#else
template <typename T>
std::from_chars_result fromChars(const char* first, const char* last, T& value) {
    return std::from_chars(first, last, value);
}

inline std::to_chars_result toChars(char* first, char* last, float value) {
    return std::to_chars(first, last, value);
}
#endif

} // namespace kresl5::core::chars
