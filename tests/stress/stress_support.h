// SPDX-License-Identifier: MIT
// Helpers shared by the host-stress tests: the plug-in library under test,
// instances opened with chosen generator seeds, test signals, the settings
// the tests sweep, and the recovery measure for non-finite input.
//
// Everything here is portable C++ so that the same tests run against the
// Windows DLLs under Wine.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kresl5/vsthost.h"

namespace kresl5::stress {

// The VST library under test: the build's own unless KRESL5_PLUGIN or
// --plugin=PATH names another.
const std::string& pluginPath();
void setPluginPath(const std::string& path);

// Opens an instance; the library stays loaded for the whole run, so opening
// is cheap. srand(seed) right before the entry call fixes the instance's
// generator seeds (the constructor draws them from the C library's rand).
// Loads the library once and keeps it loaded; opening draws nothing from rand.
void keepLoaded();
std::unique_ptr<host::Plugin> openPlugin();
std::unique_ptr<host::Plugin> openSeeded(unsigned seed);

// Six parameter values.
struct Setting {
    const char* name;
    float value[6];
};

// The settings the recovery measure and several sweeps use: every stage off,
// each averager alone, the rate reducer alone, and everything on.
extern const Setting kDefaults;
extern const Setting kBrightOn;
extern const Setting kBassisOn;
extern const Setting kReducerOn;
extern const Setting kEverythingOn;
extern const Setting* const kRecoverySettings[5];

void apply(host::Plugin& plugin, const Setting& setting);

// A busy stereo test signal (two sines and a low-level tone, a quiet
// passage with zeros and tiny values), frame i of channel c.
double signal(size_t i, int channel);

// The sample rates the sweeps cover, from 1 Hz to 768 kHz.
extern const double kRates[];
extern const size_t kRateCount;

// Values a host might hand over where a normalised value belongs: in range,
// outside, negative, huge, infinite, not-a-number, subnormal, and a spread of
// arbitrary bit patterns.
std::vector<float> fuzzValues();

inline uint32_t bitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// A stored value read back: the same bits, or for not-a-number any
// not-a-number (an x87 return on 32-bit x86 quiets a signalling one).
inline bool sameValue(float got, float want) {
    if (std::isnan(want)) return std::isnan(got);
    return bitsOf(got) == bitsOf(want);
}

template <typename Sample>
bool sameBits(const std::vector<Sample>& a, const std::vector<Sample>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Sample)) == 0);
}

// Frames from the end of a non-finite burst until the output is finite on
// every channel from then on; -1 when it never becomes so within the signal.
// `out` holds one vector per channel; the burst ends at frame `burstEnd`.
long framesUntilFinite(const std::vector<std::vector<float>>& out, size_t burstEnd);
long framesUntilFinite(const std::vector<std::vector<double>>& out, size_t burstEnd);

// The recovery test's input: a steady signal with `burst` frames of
// not-a-number starting at frame `at`.
constexpr size_t kWarmUp = 4410;
constexpr size_t kBurst = 32;
constexpr size_t kRecoveryWindow = 441000; // ten seconds at 44.1 kHz
double burstSignal(size_t i, int channel);

// Inputs that no stage may crash on: not-a-number, infinities, subnormals,
// full scale, the largest floats, and all of them mixed into a signal.
struct InputCase {
    const char* name;
    double (*sample)(size_t i, int channel);
};
extern const InputCase kInputs[6];

} // namespace kresl5::stress
