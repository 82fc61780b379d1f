// SPDX-License-Identifier: MIT
// The audio cases that the Windows plug-ins must process bit for bit like the
// engine and like the Linux plug-in, shared by the Linux program that writes
// the reference file and the Windows tests that read it.
//
// Parameter values and sample rates are chosen so that every power the block
// set-up takes is exact in every C library: at 44100 Hz the rate scale is 1,
// at 88200 Hz it is 2, so Kresl is raised to the power 3 or 4, Square to 3 and
// Bassis to 4, and short binary fractions (0.5, 0.625, 0.875...) have exact
// powers. Other values can make the C libraries' pow (glibc on Linux, msvcrt
// on Windows) differ in the last bit, which changes a per-block value and so
// every sample after it; those are not a fault of either build.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "kresl5/parameters.h"

namespace kresl5::wintest {

struct AudioCase {
    const char* name;
    float sampleRate;
    float params[kParameterCount]; // Kresl, Trim, Square, Bright, Bassis, Output
    bool doubleBlock;
};

inline constexpr AudioCase kAudioCases[] = {
    {"Defaults44100Float", 44100.0f, {1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f}, false},
    {"AllOn44100Float", 44100.0f, {0.625f, 0.875f, 0.5f, 0.5f, 0.5f, 0.875f}, false},
    {"AllOn44100Double", 44100.0f, {0.625f, 0.875f, 0.5f, 0.5f, 0.5f, 0.875f}, true},
    {"AllOn88200Float", 88200.0f, {0.5f, 0.75f, 0.25f, 0.25f, 0.625f, 0.5f}, false},
    {"AllOn88200Double", 88200.0f, {0.5f, 0.75f, 0.25f, 0.25f, 0.625f, 0.5f}, true},
};
// Test output names the case rather than its bytes.
inline void PrintTo(const AudioCase& c, std::ostream* os) { *os << c.name; }

inline constexpr size_t kAudioCaseCount = sizeof kAudioCases / sizeof kAudioCases[0];

// Frames per case after the one silent frame that reveals the seeds, and the
// block lengths a host might use, taken in turn.
inline constexpr int32_t kCaseFrames = 12000;
inline constexpr int32_t kBlockPattern[] = {512, 1, 333, 1024, 7, 2048, 64};

// The first draws of the Windows C library's rand in a thread that has not
// called it yet (its generator starts at 1 in every thread), and so the seeds
// of the first effect created in such a thread.
inline constexpr uint32_t kFreshThreadDrawL = 41;
inline constexpr uint32_t kFreshThreadDrawR = 18467;
inline constexpr uint32_t kFreshSeedL = 0u - kFreshThreadDrawL;
inline constexpr uint32_t kFreshSeedR = 0u - kFreshThreadDrawR;
// Seeds with rand limited to 32767 (as on Windows): 2^32 - 32767 to 2^32 - 1.
inline constexpr uint32_t kLowestWindowsSeed = 4294934529u;

// The input signal of one channel, made from integer steps and basic double
// arithmetic only (no library functions), so every build makes the same
// values: two parabolic waves, a little generator noise, clicks, a stretch of
// zeros and of vanishing values (for the tiny-input substitution), and a loud
// stretch beyond full scale.
inline std::vector<double> makeSignal(int channel) {
    std::vector<double> x(static_cast<size_t>(kCaseFrames));
    uint32_t noise = channel == 0 ? 0x1234567u : 0x89abcdeu;
    const int32_t period1 = channel == 0 ? 97 : 89;
    const int32_t period2 = channel == 0 ? 1301 : 1223;
    for (int32_t i = 0; i < kCaseFrames; ++i) {
        const double p1 = static_cast<double>(i % period1) / period1; // 0 to 1
        const double p2 = static_cast<double>(i % period2) / period2;
        const double w1 = 4.0 * p1 * (1.0 - p1) - 0.5; // parabola
        const double w2 = (p2 < 0.5 ? 1.0 : -1.0) * (8.0 * p2 * (1.0 - p2) - 1.0);
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        const double n = (static_cast<double>(noise) / 4294967296.0 - 0.5) * 0.05;
        double v = 0.45 * w1 + 0.3 * w2 + n;
        if (i % 997 == 500) v = channel == 0 ? 0.95 : -0.9;
        if (i >= 3000 && i < 3300) v = 0.0;
        if (i >= 3300 && i < 3400) v = (i % 2 ? 1e-30 : -3e-25);
        if (i >= 7000 && i < 7600) v *= 3.0;
        x[static_cast<size_t>(i)] = v;
    }
    return x;
}

// The noise generator state that produced the output of a silent frame in a
// double block (output = state x 1.18e-17).
inline uint32_t seedFromSilentFrame(double out) {
    return static_cast<uint32_t>(std::llround(out / 1.18e-17));
}

// Runs the case's signal through process(inL, inR, outL, outR, frames) in the
// block pattern, on separate input and output buffers; Sample is float or
// double. The output is the left channel followed by the right one.
template <typename Sample, typename Process>
std::vector<Sample> runCase(Process process) {
    const std::vector<double> l = makeSignal(0), r = makeSignal(1);
    std::vector<Sample> inL(l.begin(), l.end()), inR(r.begin(), r.end());
    std::vector<Sample> out(2 * static_cast<size_t>(kCaseFrames));
    Sample* outL = out.data();
    Sample* outR = out.data() + kCaseFrames;
    int32_t at = 0;
    for (size_t k = 0; at < kCaseFrames; ++k) {
        int32_t n = kBlockPattern[k % (sizeof kBlockPattern / sizeof kBlockPattern[0])];
        if (n > kCaseFrames - at) n = kCaseFrames - at;
        process(inL.data() + at, inR.data() + at, outL + at, outR + at, n);
        at += n;
    }
    return out;
}

// The reference file: for every case, in the order of kAudioCases, the two
// seeds the plug-in drew and its output as raw little-endian samples (float or
// double as the case says), left channel then right.
inline constexpr char kReferenceMagic[8] = {'K', '5', 'W', 'I', 'N', 'R', 'E', 'F'};

struct ReferenceCase {
    uint32_t seedL = 0, seedR = 0;
    std::vector<unsigned char> bytes; // the output samples' bytes
};

inline size_t caseBytes(const AudioCase& c) {
    return 2 * static_cast<size_t>(kCaseFrames) * (c.doubleBlock ? sizeof(double) : sizeof(float));
}

inline bool writeReference(const std::string& path, const std::vector<ReferenceCase>& cases) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(kReferenceMagic, 1, sizeof kReferenceMagic, f) == sizeof kReferenceMagic;
    for (const ReferenceCase& c : cases) {
        const uint32_t seeds[2] = {c.seedL, c.seedR};
        ok = ok && std::fwrite(seeds, sizeof seeds, 1, f) == 1;
        ok = ok && std::fwrite(c.bytes.data(), 1, c.bytes.size(), f) == c.bytes.size();
    }
    return std::fclose(f) == 0 && ok;
}

// Reads the whole file; false if it is missing, short, too long or not one.
inline bool readReference(const std::string& path, std::vector<ReferenceCase>& cases) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char magic[sizeof kReferenceMagic];
    bool ok = std::fread(magic, 1, sizeof magic, f) == sizeof magic &&
              std::memcmp(magic, kReferenceMagic, sizeof magic) == 0;
    cases.assign(kAudioCaseCount, ReferenceCase{});
    for (size_t i = 0; ok && i < kAudioCaseCount; ++i) {
        uint32_t seeds[2];
        ok = std::fread(seeds, sizeof seeds, 1, f) == 1;
        cases[i].seedL = seeds[0];
        cases[i].seedR = seeds[1];
        cases[i].bytes.resize(caseBytes(kAudioCases[i]));
        ok = ok && std::fread(cases[i].bytes.data(), 1, cases[i].bytes.size(), f) ==
                       cases[i].bytes.size();
    }
    ok = ok && std::fgetc(f) == EOF;
    std::fclose(f);
    return ok;
}

template <typename Sample>
std::vector<unsigned char> bytesOf(const std::vector<Sample>& samples) {
    std::vector<unsigned char> b(samples.size() * sizeof(Sample));
    if (!b.empty()) std::memcpy(b.data(), samples.data(), b.size());
    return b;
}

} // namespace kresl5::wintest
