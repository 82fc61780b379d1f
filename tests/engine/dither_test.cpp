// SPDX-License-Identifier: MIT
// The one-channel chain's extended-precision dither, computed with integers,
// against the x87 itself (where long double is the x87's 80-bit format) over
// a large sample of samples and generator states, and against fixed results
// of the x87 on every target.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

#include "stages.h"

namespace {

using kresl5::stage::ditherExtended;
using kresl5::stage::floatExponent;
using kresl5::stage::powerOfTwo;

uint32_t bitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

struct Fixed {
    double x;
    uint32_t noise;
    uint32_t want; // the float's bits, as the x87 gives them
};

// Samples within a few units of a float midpoint where the double and the
// extended sums round to different floats, and the edges: no term (ties to
// even), zeros, subnormals, the largest floats, infinity.
const Fixed kFixed[] = {
    {0x1.df4054ffffffep-120, 3841457135u, 0x03efa02a},
    {0x1.bf8ac2ffffffep-119, 3163798327u, 0x045fc562},
    {-0x1.5710250000003p-123, 3841359870u, 0x822b8812},
    {-0x1.ce859dp-81, 1808599520u, 0x976742ce},
    {-0x1.9610fcffffffep-19, 453419085u, 0xb64b087e},
    {0x1.ed6f4afffffffp+126, 2486233012u, 0x7ef6b7a6},
    {-0x1.798c1effffffep+110, 1131133977u, 0xf6bcc610},
    {-0x1.8de140fffffffp+12, 1131101949u, 0xc5c6f0a0},
    {-0x1.b5d6a6ffffffep+8, 1131289393u, 0xc3daeb54},
    {0x1.8633ff0000002p-53, 453446292u, 0x25431a00},
    {0x1.000001p+0, 2147483647u, 0x3f800000},
    {-0x1.000003p+0, 2147483647u, 0xbf800002},
    {0x1.fffffe0000001p-127, 1u, 0x007fffff},
    {0.0, 1u, 0xa5cad727},
    {-0.0, 2147483647u, 0x00000000}, // -0 + +0 is +0
    {0x1p-1074, 4294967295u, 0x25cad727},
    {0x1.fffffefffffffp+127, 4294967295u, 0x7f800000},
    {std::numeric_limits<double>::infinity(), 12345u, 0x7f800000},
};

TEST(ExtendedDither, FixedResultsOfTheX87) {
    for (const Fixed& c : kFixed)
        EXPECT_EQ(bitsOf(ditherExtended(c.x, c.noise)), c.want)
            << std::hexfloat << c.x << " " << c.noise;
}

#if LDBL_MANT_DIG == 64 && (defined(__x86_64__) || defined(__i386__))

// The dither as the x87 forms it.
float x87Dither(double x, uint32_t noise) {
    const int e = floatExponent(static_cast<float>(x));
    const double d = static_cast<double>(noise) - 2147483647.0;
    long double t = static_cast<long double>(d) * 3.553e-44L;
    t = t * static_cast<long double>(powerOfTwo(e + 62));
    const long double sum = t + static_cast<long double>(x);
    return static_cast<float>(static_cast<double>(sum));
}

double x87Sum(double x, uint32_t noise) {
    const int e = floatExponent(static_cast<float>(x));
    const double d = static_cast<double>(noise) - 2147483647.0;
    long double t = static_cast<long double>(d) * 3.553e-44L;
    t = t * static_cast<long double>(powerOfTwo(e + 62));
    return static_cast<double>(t + static_cast<long double>(x));
}

class Comparison {
public:
    void operator()(double x, uint32_t noise) {
        ++count;
        const float want = x87Dither(x, noise), got = ditherExtended(x, noise);
        const double wantSum = x87Sum(x, noise);
        const double gotSum =
            kresl5::extended::ditherSum(x, floatExponent(static_cast<float>(x)), noise);
        const bool sameSum = std::memcmp(&wantSum, &gotSum, sizeof gotSum) == 0 ||
                             (std::isnan(wantSum) && std::isnan(gotSum));
        if ((bitsOf(want) != bitsOf(got) || !sameSum) && differ++ < 5)
            std::printf("%a, noise %u: %a (sum %a), the x87 %a (sum %a)\n", x, noise, got, gotSum,
                        want, wantSum);
    }
    long count = 0, differ = 0;
};

TEST(ExtendedDither, EqualsTheX87) {
    Comparison check;
    std::mt19937_64 random(20261225);
    const uint32_t edges[] = {1u,          2u,          2147483646u, 2147483647u,
                              2147483648u, 4294967294u, 4294967295u};
    auto noise = [&](int i) {
        if (i % 16 == 0) return edges[(i / 16) % 7];
        const uint32_t s = static_cast<uint32_t>(random());
        return s ? s : 1u;
    };
    int i = 0;
    // Every exponent of the double format, with random significands and signs.
    for (int e = -1074; e <= 1023; ++e)
        for (int k = 0; k < 64; ++k) {
            const double m = 1.0 + static_cast<double>(random() >> 11) * 0x1p-53;
            const double x = std::ldexp(k % 2 ? -m : m, e);
            check(x, noise(i++));
        }
    // Zeros and subnormal doubles and floats.
    for (double x : {0.0, -0.0, 0x1p-1074, -0x1p-1074, 0x1p-1022, 0x1p-149, 0x1p-150, -0x1.8p-150})
        for (uint32_t s : edges) check(x, s);
    for (int k = 0; k < 20000; ++k) {
        uint64_t bits = random() & 0x800fffffffffffffull; // a subnormal double
        double x;
        std::memcpy(&x, &bits, sizeof x);
        check(x, noise(i++));
        const float f = std::ldexp(static_cast<float>(random() >> 41), -149); // subnormal float
        check(static_cast<double>(f) * (1.0 + 0x1p-30 * static_cast<double>(k % 7)), noise(i++));
    }
    // Within a few dozen units of a float midpoint, over the whole float range.
    for (int k = 0; k < 200000; ++k) {
        uint32_t fb = static_cast<uint32_t>(random()) & 0x7fffffffu;
        if ((fb >> 23) == 0xff) fb = 0x7f7fffffu;
        float f;
        std::memcpy(&f, &fb, sizeof f);
        const double next = std::nextafter(static_cast<double>(f), 1e300);
        const double mid =
            (static_cast<double>(f) + static_cast<double>(std::nextafterf(f, INFINITY))) * 0.5;
        const double ulp = next - static_cast<double>(f);
        const double x = mid + static_cast<double>(k % 81 - 40) * ulp;
        check(k % 2 ? -x : x, noise(i++));
    }
    // Any double and any float.
    for (int k = 0; k < 1000000; ++k) {
        const uint64_t bits = random();
        double x;
        std::memcpy(&x, &bits, sizeof x);
        check(x, noise(i++));
        float f;
        const uint32_t fbits = static_cast<uint32_t>(bits >> 32);
        std::memcpy(&f, &fbits, sizeof f);
        check(static_cast<double>(f), noise(i++));
    }
    EXPECT_EQ(check.differ, 0) << "of " << check.count;
}

#endif

} // namespace
