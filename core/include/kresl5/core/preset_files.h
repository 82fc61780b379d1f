// SPDX-License-Identifier: MIT
// Preset files of every format, read and written in one place: the VST 2.4
// program file (.fxp, opaque-chunk form), the VST 3 preset (.vstpreset), the
// Audio Unit preset (.aupreset), this plug-in's own preset file
// (.kresl5preset), an LV2 preset (.ttl) and a plain text form (.txt).
//
// Reading is strict: a file for another plug-in, a wrong magic or version, a
// short file, a size field beyond the file, a missing or unknown control or a
// value that is not finite is refused with one line naming the problem, and
// nothing past the given bytes is ever read. Values are carried bit for bit
// through every format. For main threads and tools: these allocate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kresl5/parameters.h"

namespace kresl5::core {

enum class PresetFormat { fxp, vstpreset, aupreset, kresl5preset, lv2, text };

struct PresetFormatInfo {
    PresetFormat format;
    const char* extension; // with its dot
    const char* what;      // in a message: "a VST 2.4 program file"
};

inline constexpr PresetFormatInfo kPresetFormats[] = {
    {PresetFormat::fxp, ".fxp", "a VST 2.4 program file"},
    {PresetFormat::vstpreset, ".vstpreset", "a VST 3 preset"},
    {PresetFormat::aupreset, ".aupreset", "an Audio Unit preset"},
    {PresetFormat::kresl5preset, ".kresl5preset", "a Kresl5 preset file"},
    {PresetFormat::lv2, ".ttl", "an LV2 preset"},
    {PresetFormat::text, ".txt", "a text preset"},
};

const PresetFormatInfo& presetFormatInfo(PresetFormat format);

// The format a file name's extension names (case ignored); false when none.
bool presetFormatForPath(const std::string& path, PresetFormat& format);

struct Preset {
    std::string name;
    float values[kParameterCount];
};

struct FactoryPreset;
Preset presetOf(const FactoryPreset& factory);

// The values stored into a plug-in's parameters, each clamped into 0 to 1 as a
// loaded state is.
void applyPreset(const Preset& preset, ParameterSet& parameters);

// The file's bytes. Names are cut to kPresetNameLength bytes (at a character
// boundary), each byte that is not part of a valid UTF-8 character (or is
// part of U+FFFE or U+FFFF, which XML refuses) written as U+FFFD first;
// values are written as they are, whatever they are.
std::string writePreset(PresetFormat format, const Preset& preset);

// True when the text is valid UTF-8 without U+FFFE and U+FFFF: what
// writePreset() stores unchanged.
bool isValidText(const std::string& text);

// True with the preset, or false with one line (no final full stop) saying
// what is wrong; preset is then unchanged.
bool readPreset(PresetFormat format, const void* data, size_t size, Preset& preset,
                std::string& problem);

// A preset file read whole and strictly, its type by its extension. False
// with one line that begins with the path: no such file, not a type known
// here, not a regular file (which is refused before anything is read from
// it, so that a FIFO does not block), too large for a preset (over 1 MiB),
// unreadable, or what readPreset refuses.
bool readPresetFile(const std::string& path, Preset& preset, std::string& problem);

// The text form on one line, without a line end: name="Warm Dust" kresl=0.62
// trim=0.9 square=0.3 bright=0.5 bassis=0 output=0.9. Every value in the
// shortest decimal that reads back as the same 32-bit float.
std::string presetText(const Preset& preset);

// The LV2 preset of one preset as a resource named uri, with the prefixes it
// needs; bundles list each in their manifest. A written .ttl names its preset
// lv2PresetUri(name).
std::string lv2PresetTurtle(const Preset& preset, const std::string& uri);
std::string lv2PresetUri(const std::string& name);

// Text from a file or a command line as a one-line message shows it: each
// control character as \xHH.
std::string shownText(const std::string& text);

// The shortest decimal text of a float that reads back as the same float,
// always with a point or an exponent ("1.0", "0.62", "1e-05").
std::string floatText(float value);

} // namespace kresl5::core
