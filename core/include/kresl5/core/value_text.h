// SPDX-License-Identifier: MIT
// The controls' values in a musician's words, for the formats whose hosts let
// the plug-in choose the text: what each control measurably does at the
// given sample rate, with the others at rest.
//
//   Kresl   the hold length and the rate it leaves: "8 smp, 5513 Hz"
//   Trim    the samples it adds to a hold's cap:    "+1.6 smp"
//   Square  the share of the ramp between holds:    "87.5% ramp"
//   Bright  the length it averages over:            "3 smp" or "off"
//   Bassis  the length of what it takes out:        "64 smp" or "off"
//   Output  the gain:                               "-6.02 dB" or "-inf dB"
//
// Not for the audio thread: these format numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kresl5::core {

// The text for a normalised value (clamped into 0 to 1 first, a NaN taken as
// the default); empty for an index that is not a parameter's.
std::string valueText(int32_t index, double value, double sampleRate);

// Reads what valueText writes, the same with the unit written in full or in
// any case ("8 samples", "5513hz", "-6 db"), or a plain number: a number
// without a unit is the normalised value itself, for every control. Reads at
// most maxLen bytes and stops at a NUL. False for anything else; value is then
// unchanged. The value found is clamped into 0 to 1.
bool textValue(int32_t index, const char* text, size_t maxLen, double sampleRate, double& value);

} // namespace kresl5::core
