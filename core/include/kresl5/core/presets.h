// SPDX-License-Identifier: MIT
// The factory presets, one table that every format's preset files, the
// plug-ins' preset lists and the renderer are made from, and the identity of
// this plug-in as each format's preset files name it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kresl5/parameters.h"

namespace kresl5::core {

struct FactoryPreset {
    const char* name;        // shown to users, at most kPresetNameLength characters
    const char* key;         // lower case and dashes: file names, load keys, URIs
    const char* description; // one line in the words of the sound
    float values[kParameterCount];
};

// From the untouched signal to the most extreme setting; "Default" first.
// At 44100 Hz, Kresl v holds each value for trunc(1 / v^3) samples, Bright b
// averages over trunc((1 - b^2) * 4) samples (off at 1 or less), Bassis c
// takes out what changes slower than trunc(4 / c^4) samples, Square s ramps
// 1 - s^3 of the way between held values, and Output is the gain.
inline constexpr FactoryPreset kFactoryPresets[] = {
    {"Default",
     "default",
     "Clean: every stage off, the sound passes untouched",
     {1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f}},
    {"Soft Haze",
     "soft-haze",
     "Holds of two samples, ramped: a faint haze over the top end",
     {0.75f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f}},
    {"Warm Dust",
     "warm-dust",
     "Holds of four samples, half ramped, top end rounded off: warm and dusty",
     {0.62f, 0.9f, 0.8f, 0.5f, 0.0f, 0.9f}},
    {"Small Speaker",
     "small-speaker",
     "No holds; bass thinned hard and the top end rounded: a small, boxy speaker",
     {1.0f, 1.0f, 0.0f, 0.5f, 0.6f, 0.8f}},
    {"Old Sampler",
     "old-sampler",
     "Stepped holds of eight samples: the hard staircase of an early sampler",
     {0.5f, 0.8f, 1.0f, 1.0f, 0.0f, 0.8f}},
    {"Melt",
     "melt",
     "Long ramped holds of 37 samples, heavily smoothed: the sound melts",
     {0.3f, 0.7f, 0.0f, 0.0f, 0.0f, 0.9f}},
    {"Broken Radio",
     "broken-radio",
     "Mostly stepped holds of 15 samples, thin bass and a dull top: a radio off its station",
     {0.4f, 0.6f, 0.9f, 0.6f, 0.45f, 0.7f}},
    {"Staircase",
     "staircase",
     "Extreme: stepped holds of up to 124 samples, as long as the sound keeps moving one way",
     {0.2f, 0.5f, 1.0f, 1.0f, 0.3f, 0.7f}},
};

inline constexpr size_t kFactoryPresetCount = sizeof kFactoryPresets / sizeof kFactoryPresets[0];

// The factory preset whose key is text, or whose name is text with case and
// blanks and dashes ignored ("warm dust", "Warm-Dust"); null when none is.
const FactoryPreset* findFactoryPreset(const char* text);

// Preset names are cut to this many bytes wherever a file is written: the
// longest name every format holds (a VST 2.4 program name).
inline constexpr size_t kPresetNameLength = 24;

// The plug-in as the preset files of each format identify it.
inline constexpr uint32_t kVstUniqueId = 0x6B736C35; // "ksl5"
inline constexpr uint32_t kVstVersion = 1;           // the VST 2.4 record's version field
// The VST 3 component's class identifier as its four words.
inline constexpr uint32_t kVst3ComponentWords[4] = {0xE87044A4, 0xBC9D48DA, 0xBA1DE22A, 0xFBE19BD2};
inline constexpr uint32_t kAuType = 0x61756678;         // "aufx"
inline constexpr uint32_t kAuSubtype = 0x6B736C35;      // "ksl5"
inline constexpr uint32_t kAuManufacturer = 0x4F6B7072; // "Okpr"
inline constexpr char kLv2Uri[] = "urn:oakenpress:kresl5";
inline constexpr char kClapId[] = "com.oakenpress.kresl5";
inline constexpr char kVendorName[] = "oakenpress";
inline constexpr char kPluginName[] = "Kresl5";

} // namespace kresl5::core
