// SPDX-License-Identifier: MIT
// The six controls as every plug-in format presents them: names, labels,
// symbols, ranges and defaults; the display text; reading a typed-in number;
// and the 24-byte state that every format saves.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kresl5/parameters.h"

namespace kresl5::core {

// How a value is shown: the integer part, a point that is always present and
// fraction digits cut (never rounded) to fill the display length (see
// displayText). All six parameters show this way.
enum class DisplayRule { cutFraction };

// The length limits, once for every format:
// - names and short names: at most 8 ASCII characters, the shortest field a
//   host offers (a VST 2.4 name buffer holds 8 and a NUL); the six names here
//   have at most 6, so no format ever cuts one;
// - labels and display texts: at most kDisplayLength (8) characters;
// - symbols: a lower-case C identifier, as LV2 port symbols must be.
struct ParameterDescription {
    const char* name;      // shown to hosts ("Kresl")
    const char* shortName; // for hosts that ask for a shorter title
    const char* symbol;    // "kresl", for formats and tools that need an identifier
    const char* label;     // the unit label: empty for all six
    float minValue;
    float maxValue;
    float defaultValue;
    DisplayRule display;
};

inline constexpr ParameterDescription kParameterTable[kParameterCount] = {
    {"Kresl", "Kresl", "kresl", "", 0.0f, 1.0f, kDefaultValues[kKresl], DisplayRule::cutFraction},
    {"Trim", "Trim", "trim", "", 0.0f, 1.0f, kDefaultValues[kTrim], DisplayRule::cutFraction},
    {"Square", "Square", "square", "", 0.0f, 1.0f, kDefaultValues[kSquare],
     DisplayRule::cutFraction},
    {"Bright", "Bright", "bright", "", 0.0f, 1.0f, kDefaultValues[kBright],
     DisplayRule::cutFraction},
    {"Bassis", "Bassis", "bassis", "", 0.0f, 1.0f, kDefaultValues[kBassis],
     DisplayRule::cutFraction},
    {"Output", "Output", "output", "", 0.0f, 1.0f, kDefaultValues[kOutput],
     DisplayRule::cutFraction},
};

inline constexpr size_t kNameLength = 8;

namespace detail {
constexpr size_t textLength(const char* s) {
    size_t n = 0;
    while (s[n] != '\0') ++n;
    return n;
}
constexpr bool tableWithinLimits() {
    for (const ParameterDescription& p : kParameterTable)
        if (textLength(p.name) > kNameLength || textLength(p.shortName) > kNameLength ||
            textLength(p.label) > kNameLength || !(p.minValue <= p.defaultValue) ||
            !(p.defaultValue <= p.maxValue))
            return false;
    return true;
}
} // namespace detail
static_assert(detail::tableWithinLimits(), "every name, label and default within its limits");

constexpr bool validParameter(int64_t index) { return index >= 0 && index < kParameterCount; }

// The one intake for values from hosts that may send anything: the value
// clamped into the parameter's range, a NaN taken as its default, then
// rounded to the nearest 32-bit float, which is what is stored. Index must be
// valid. (The VST 2.4 set request is the one path that stores a value as
// given: its hosts expect that.)
float fromHost(int32_t index, double value);

// fromHost stored into the set; false, and nothing stored, for an index that
// is not a parameter's.
bool setFromHost(ParameterSet& parameters, int64_t index, double value);

// The display text of a value: at most maxLen characters (1 to 15), NUL-padded
// up to and including text[maxLen], so maxLen + 1 bytes are written. The
// integer part, a point that is always present, then fraction digits cut (never
// rounded) to fill maxLen characters; "Huge!" beyond the limits, "NaN" for a
// value that is not a number. With maxLen 8 this is the text hosts show.
void displayText(float value, char* text, int32_t maxLen);
inline constexpr int32_t kDisplayLength = 8;

// Reads a number typed by a user ("0.5", " 1", "-2e-1"), in the C locale
// whatever the process locale is. Reads at most maxLen bytes of text and stops
// at a NUL. Leading and trailing blanks are allowed, nothing else. False for
// anything that is not one whole finite number.
bool parseNumber(const char* text, size_t maxLen, double& value);

// The saved state: the six stored values in parameter order, each an IEEE
// single in little-endian byte order, no header.
inline constexpr size_t kStateSize = 4 * kParameterCount;

void writeState(const ParameterSet& parameters, unsigned char (&bytes)[kStateSize]);

// How a loaded value is made a stored value: below 0 becomes 0, above 1
// becomes 1. A NaN is kept as read (the VST 2.4 rule) or, for formats that
// never store a NaN, replaced by the parameter's default.
enum class NanRule { keep, useDefault };

// Loads the first kStateSize bytes, each value clamped. Fewer bytes (or none)
// change nothing and answer false; bytes after the first kStateSize are
// ignored.
bool readState(ParameterSet& parameters, const void* bytes, size_t size,
               NanRule nan = NanRule::keep);

// The saved state on a host's stream. read(buffer, wanted) delivers any number
// of bytes from 1 to wanted and answers that number, or 0 or less at the end
// of the stream or on a failure; write(bytes, size) accepts any number from 1
// to size and answers it, or 0 or less on a failure. Neither is ever asked for
// more than the state's size in all. A stream that ends or fails before the
// whole state leaves every value as it was (read) or answers false (write).
template <typename Read>
bool readStateFrom(ParameterSet& parameters, Read&& read, NanRule nan) {
    unsigned char bytes[kStateSize];
    size_t done = 0;
    while (done < kStateSize) {
        const int64_t n = read(bytes + done, kStateSize - done);
        if (n <= 0 || static_cast<uint64_t>(n) > kStateSize - done) return false;
        done += static_cast<size_t>(n);
    }
    return readState(parameters, bytes, kStateSize, nan);
}

template <typename Write>
bool writeStateTo(const ParameterSet& parameters, Write&& write) {
    unsigned char bytes[kStateSize];
    writeState(parameters, bytes);
    size_t done = 0;
    while (done < kStateSize) {
        const int64_t n = write(bytes + done, kStateSize - done);
        if (n <= 0 || static_cast<uint64_t>(n) > kStateSize - done) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace kresl5::core
