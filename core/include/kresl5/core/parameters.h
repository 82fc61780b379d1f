// The six controls as every plug-in format presents them: names, labels,
// symbols, ranges and defaults; the display text; reading a typed-in number;
// and the 24-byte state that every format saves.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kresl5/parameters.h"

namespace kresl5::core {

struct ParameterDescription {
    const char* name;   // shown to hosts ("Kresl"), at most 8 ASCII characters
    const char* symbol; // a lower-case identifier ("kresl") for formats that need one
    const char* label;  // the unit label: empty for all six
    float minValue;
    float maxValue;
    float defaultValue;
};

inline constexpr ParameterDescription kParameterTable[kParameterCount] = {
    {kParameters[kKresl].name, "kresl", "", 0.0f, 1.0f, kParameters[kKresl].defaultValue},
    {kParameters[kTrim].name, "trim", "", 0.0f, 1.0f, kParameters[kTrim].defaultValue},
    {kParameters[kSquare].name, "square", "", 0.0f, 1.0f, kParameters[kSquare].defaultValue},
    {kParameters[kBright].name, "bright", "", 0.0f, 1.0f, kParameters[kBright].defaultValue},
    {kParameters[kBassis].name, "bassis", "", 0.0f, 1.0f, kParameters[kBassis].defaultValue},
    {kParameters[kOutput].name, "output", "", 0.0f, 1.0f, kParameters[kOutput].defaultValue},
};

constexpr bool validParameter(int64_t index) { return index >= 0 && index < kParameterCount; }

// A value from a host that may send anything, made a stored value: clamped to
// the range, a NaN taken as the parameter's default. Index must be valid.
float clampParameter(int32_t index, double value);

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

} // namespace kresl5::core
