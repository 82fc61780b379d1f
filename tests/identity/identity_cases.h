// SPDX-License-Identifier: MIT
// The cases that every build must process to the same bits: parameter sets
// of arbitrary floats (not short binary fractions, so that the powers of the
// block set-up are rounded), at several sample rates, in float and double
// blocks, with fixed generator seeds, on an input made from basic double
// arithmetic only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kresl5/parameters.h"

namespace kresl5::identity {

// Kresl, Trim, Square, Bright, Bassis, Output.
inline constexpr float kSettings[][kParameterCount] = {
    {0.5f, 1.0f, 0.97658f, 1.0f, 0.0f, 1.0f},       // Square = 0x3f7a0140, the cube glibc misrounds
    {0.5f, 1.0f, 0x1.f40080p-1f, 1.0f, 0.0f, 1.0f}, // 0x3f7a0040
    {0x1.9p-1f, 0.93f, 0x1.f40280p-1f, 0.61f, 0.27f, 0.83f},
    {0.61803f, 0.88119f, 0.30103f, 0.57721f, 0.69315f, 0.91893f},
    {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f},
    {0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f},
    {0.33333334f, 0.6666667f, 0.14285715f, 0.85714287f, 0.42857143f, 0.71428573f},
    {0.999f, 0.995f, 0.991f, 0.987f, 0.983f, 0.979f},
    {0.001f, 0.9999f, 0.5001f, 0.2345f, 0.8765f, 0.05f},
    {0.7071068f, 0.7071068f, 0.7071068f, 0.7071068f, 0.7071068f, 0.7071068f},
    {0.12345f, 0.98765f, 0.45678f, 0.32109f, 0.65432f, 0.87654f},
    {0.8123f, 0.9731f, 0.0213f, 0.3377f, 0.1199f, 0.7777f},
    {0.2718f, 0.3141f, 0.5772f, 0.6931f, 0.4142f, 0.7320f},
    {0.95f, 0.97f, 0.99f, 0.15f, 0.05f, 0.95f},
    {0.0333f, 0.8888f, 0.6789f, 0.4444f, 0.9876f, 0.6543f},
    {0.55555f, 0.44444f, 0.33333f, 0.22222f, 0.11111f, 0.99999f},
    {0x1.fffffep-1f, 0x1.fffffcp-1f, 0x1.fffffap-1f, 0x1.fffff8p-1f, 0x1.fffff6p-1f,
     0x1.fffff4p-1f},
    {0x1p-20f, 0.75f, 0x1.000002p-1f, 0.3f, 0x1.8p-10f, 0.9f},
    {0.41f, 0.83f, 0.29f, 0.71f, 0.37f, 0.67f},
    {0.6789f, 0.9123f, 0.8765f, 0.5432f, 0.2109f, 0.8888f},
    {0.2222f, 0.9555f, 0.1111f, 0.8888f, 0.7777f, 0.6666f},
    {0.3456f, 0.9012f, 0.7654f, 0.1234f, 0.5678f, 0.9876f},
    {0.8642f, 0.7531f, 0.9753f, 0.4680f, 0.1357f, 0.2468f},
    {0.1597f, 0.9999f, 0.7534f, 0.3579f, 0.9513f, 0.8246f},
    {0.4321f, 0.8765f, 0.2109f, 0.6543f, 0.0987f, 0.5432f},
    {0.7654f, 0.6543f, 0.5432f, 0.4321f, 0.3210f, 0.2109f},
    {0.9191f, 0.8282f, 0.7373f, 0.6464f, 0.5555f, 0.4646f},
    {0.0101f, 0.9898f, 0.5050f, 0.7575f, 0.2525f, 0.8585f},
    {0.6180f, 0.3819f, 0.2360f, 0.1458f, 0.0901f, 0.9443f},
    {0.2929f, 0.9393f, 0.8181f, 0.7272f, 0.6363f, 0.5454f},
    {0.5772f, 0.8413f, 0.9772f, 0.1587f, 0.0228f, 0.6915f},
    {0.3010f, 0.4771f, 0.6021f, 0.6990f, 0.7782f, 0.8451f},
    {0.8451f, 0.9031f, 0.9542f, 0.1761f, 0.3222f, 0.4624f},
    {0.1234567f, 0.8765432f, 0.2345678f, 0.7654321f, 0.3456789f, 0.6543210f},
    {0.97f, 0.51f, 0.63f, 0.87f, 0.19f, 0.73f},
    {0.47f, 0.94f, 0.11f, 0.58f, 0.89f, 0.36f},
    {0.73f, 0.86f, 0.42f, 0.25f, 0.64f, 0.97f},
    {0.58f, 0.67f, 0.83f, 0.92f, 0.31f, 0.44f},
    {0.26f, 0.99f, 0.57f, 0.38f, 0.72f, 0.81f},
    {0.84f, 0.78f, 0.06f, 0.49f, 0.93f, 0.62f},
    {0.6543f, 0.8899f, 0.9977f, 0.7788f, 0.4455f, 0.9911f},
    {0.5f, 0.875f, 0.625f, 0.5f, 0.5f, 0.75f}, // short fractions, as before
};

inline constexpr float kRates[] = {44100.0f, 48000.0f, 96000.0f, 22050.0f, 192000.0f};

// The seeds a plug-in draws in a fresh thread from the Windows C library's
// rand (which the Linux programs put in place of their own).
inline constexpr uint32_t kSeedL = 0u - 41u, kSeedR = 0u - 18467u;

inline constexpr int32_t kFrames = 1536;
inline constexpr int32_t kBlockPattern[] = {256, 1, 333, 64, 7, 512, 32};

struct Case {
    std::string name;
    const float* params;
    float rate;
    bool doubleBlock;
};

inline std::vector<Case> cases() {
    std::vector<Case> all;
    constexpr size_t settings = sizeof kSettings / sizeof kSettings[0];
    for (size_t s = 0; s < settings; ++s)
        for (float rate : kRates)
            for (bool d : {false, true}) {
                char name[64];
                std::snprintf(name, sizeof name, "set%02zu-%.0fHz-%s", s, static_cast<double>(rate),
                              d ? "double" : "float");
                all.push_back({name, kSettings[s], rate, d});
            }
    return all;
}

// The input of one channel: a parabolic wave, a square-ish wave, generator
// noise, clicks, zeros and vanishing values; basic arithmetic only.
inline std::vector<double> signal(int channel) {
    std::vector<double> x(static_cast<size_t>(kFrames));
    uint32_t noise = channel == 0 ? 0x2468ace1u : 0x13579bdfu;
    const int32_t p1 = channel == 0 ? 61 : 53, p2 = channel == 0 ? 401 : 367;
    for (int32_t i = 0; i < kFrames; ++i) {
        const double a = static_cast<double>(i % p1) / p1, b = static_cast<double>(i % p2) / p2;
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        double v = 0.5 * (4.0 * a * (1.0 - a) - 0.5) + 0.3 * (b < 0.5 ? 1.0 : -1.0) * b +
                   (static_cast<double>(noise) / 4294967296.0 - 0.5) * 0.1;
        if (i % 211 == 100) v = channel == 0 ? 0.97 : -0.93;
        if (i >= 700 && i < 760) v = 0.0;
        if (i >= 760 && i < 800) v = i % 2 ? 1e-30 : -2e-24;
        x[static_cast<size_t>(i)] = v;
    }
    return x;
}

// FNV-1a over the output's bytes, frame by frame, left sample then right.
class Digest {
public:
    template <typename Sample>
    void add(const Sample* l, const Sample* r, size_t frames) {
        for (size_t i = 0; i < frames; ++i) {
            bytes(&l[i], sizeof(Sample));
            bytes(&r[i], sizeof(Sample));
        }
    }
    void bytes(const void* p, size_t n) {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) value_ = (value_ ^ b[i]) * 0x100000001b3ull;
    }
    uint64_t value() const { return value_; }

private:
    uint64_t value_ = 0xcbf29ce484222325ull;
};

} // namespace kresl5::identity
