// SPDX-License-Identifier: MIT
// The engine's power function: the special cases with the bits today's
// Linux build gives them, exact and midpoint results, and the whole
// exponents against the exact power in integers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <limits>
#include <thread>
#include <vector>

#include "kresl5/power.h"

namespace {

using kresl5::power;

uint64_t bitsOf(double d) {
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

float floatOf(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr double kDInf = std::numeric_limits<double>::infinity();

struct Special {
    float x;
    double y;
    uint64_t want; // the bits of glibc's pow on x86-64
};

// Zeros, one, negative bases, infinities and NaN, as the C standard gives
// them; the NaN bits as glibc gives them on x86-64, so that every target
// gives those same bits.
const Special kSpecial[] = {
    {0.0f, 0.0, 0x3ff0000000000000},
    {-0.0f, -0.0, 0x3ff0000000000000},
    {kInf, 0.0, 0x3ff0000000000000},
    {1.0f, kDInf, 0x3ff0000000000000},
    {1.0f, -kDInf, 0x3ff0000000000000},
    {-1.0f, kDInf, 0x3ff0000000000000},
    {-1.0f, -kDInf, 0x3ff0000000000000},
    {-1.0f, 3.0, 0xbff0000000000000},
    {-1.0f, 2.5, 0xfff8000000000000},
    {-0.5f, 2.5, 0xfff8000000000000},
    {-0.5f, 3.0, 0xbfc0000000000000},
    {-0.5f, 4.0, 0x3fb0000000000000},
    {-2.0f, 5.0, 0xc040000000000000},
    {-2.0f, -3.0, 0xbfc0000000000000},
    {0.0f, 3.0, 0x0000000000000000},
    {-0.0f, 3.0, 0x8000000000000000},
    {-0.0f, 2.0, 0x0000000000000000},
    {-0.0f, 2.5, 0x0000000000000000},
    {-0.0f, -3.0, 0xfff0000000000000},
    {0.0f, -2.5, 0x7ff0000000000000},
    {0.0f, -kDInf, 0x7ff0000000000000},
    {0.0f, kDInf, 0x0000000000000000},
    {0.5f, kDInf, 0x0000000000000000},
    {0.5f, -kDInf, 0x7ff0000000000000},
    {2.0f, kDInf, 0x7ff0000000000000},
    {2.0f, -kDInf, 0x0000000000000000},
    {kInf, 3.3, 0x7ff0000000000000},
    {kInf, -3.3, 0x0000000000000000},
    {-kInf, 3.0, 0xfff0000000000000},
    {-kInf, 4.0, 0x7ff0000000000000},
    {-kInf, -3.0, 0x8000000000000000},
    {-kInf, 2.5, 0x7ff0000000000000},
    {0x1p-149f, 2.0, 0x2d50000000000000},
    {3.4e38f, 4.0, 0x5fefe4d7a8e4115d},
    {0x1.fffffep-1f, 0x1p60, 0x0000000000000000},
};

TEST(Power, SpecialCasesGiveTheCStandardsAnswersWithFixedBits) {
    for (const Special& c : kSpecial) {
        EXPECT_EQ(bitsOf(power(c.x, c.y)), c.want) << c.x << " ^ " << c.y;
#if defined(__GLIBC__) && defined(__x86_64__)
        EXPECT_EQ(bitsOf(std::pow(static_cast<double>(c.x), c.y)), c.want) << c.x << " ^ " << c.y;
#endif
    }
}

TEST(Power, NaNArgumentsComeBackAsTheyAre) {
    const double qnan = std::numeric_limits<double>::quiet_NaN();
    const float fnan = std::numeric_limits<float>::quiet_NaN();
    const float negative = -fnan;
    const double y[] = {2.0, 3.0, 4.0, -3.0, 2.5, 3.0000000000000004, kDInf};
    for (double e : y) {
        EXPECT_EQ(bitsOf(power(fnan, e)), bitsOf(static_cast<double>(fnan))) << e;
        // A negative NaN loses its sign for an odd whole exponent.
        const double want = static_cast<double>(negative);
        const bool odd = e == 3.0 || e == -3.0;
        EXPECT_EQ(bitsOf(power(negative, e)), bitsOf(odd ? -want : want)) << e;
#if defined(__GLIBC__) && defined(__x86_64__)
        EXPECT_EQ(bitsOf(power(negative, e)), bitsOf(std::pow(want, e))) << e;
#endif
    }
    EXPECT_EQ(power(fnan, 0.0), 1.0);
    EXPECT_EQ(power(1.0f, qnan), 1.0);
    EXPECT_EQ(bitsOf(power(0.5f, qnan)), bitsOf(qnan));
}

// Results that are exact dyadic numbers: doubles, midpoints between two
// doubles (which round to the even one), and the smallest subnormals.
TEST(Power, ExactAndMidpointResults) {
    struct Case {
        float x;
        double y;
        double want;
    };
    const Case cases[] = {
        {9.0f, 17.0, 0x1.d9fe779881944p+53},          // 3^34 has 54 bits: a midpoint
        {81.0f, 8.5, 0x1.d9fe779881944p+53},          // the same as (3^4)^(17/2)
        {6561.0f, 4.25, 0x1.d9fe779881944p+53},       // and as (3^8)^(17/4)
        {25.0f, 11.5, 0x1.52d02c7e14af6p+53},         // 5^23, a midpoint
        {3.0f, 33.0, 0x1.3bfefa65abb83p+52},          // 3^33, a double
        {0.25f, 2.5, 0x1p-5},                         //
        {0x1.2p-3f, 5.5, 0x1.59fd8p-16},              // (9/64)^(11/2) = 3^11 / 2^33
        {0x1.8p-126f, 6.0, 0x1.6c8p-753},             //
        {0x1p-25f, 43.0, 0.0},                        // 2^-1075: ties to zero
        {0x1p-3f, 358.0, 0x0.0000000000001p-1022},    // 2^-1074
        {0x1p-25f, 42.96, 0x0.0000000000001p-1022},   //
        {0x1p-149f, 7.2, 0x0.0000000000002p-1022},    //
        {0x1p-100f, 10.75, 0.0},                      //
        {0x1.fffffep-1f, 1e9, 0x1.018b1f275237ep-86}, // a base next to 1, a huge exponent
        {0x1.000002p+0f, 6e9, kDInf},                 //
    };
    for (const Case& c : cases)
        EXPECT_EQ(bitsOf(power(c.x, c.y)), bitsOf(c.want)) << c.x << " ^ " << c.y;
}

// ---- The whole exponents against exact integer arithmetic. ----

// M^n for a 24-bit M, exactly, in four 32-bit words (least significant first).
struct Wide {
    uint32_t w[4];
};

Wide powerOf(uint32_t m, int n) {
    Wide v{{1, 0, 0, 0}};
    for (int i = 0; i < n; ++i) {
        uint64_t carry = 0;
        for (uint32_t& word : v.w) {
            const uint64_t p = static_cast<uint64_t>(word) * m + carry;
            word = static_cast<uint32_t>(p);
            carry = p >> 32;
        }
    }
    return v;
}

// v * 2^z rounded once to the nearest double, ties to even (v > 0 below
// 2^96, the result a normal double).
double roundOnce(const Wide& v, int z) {
    const uint64_t hi = (static_cast<uint64_t>(v.w[3]) << 32) | v.w[2];
    const uint64_t lo = (static_cast<uint64_t>(v.w[1]) << 32) | v.w[0];
    int top = 95;
    while (!(((top >= 64 ? hi >> (top - 64) : lo >> top)) & 1)) --top;
    if (top <= 52) return std::ldexp(static_cast<double>(lo), z);
    const int s = top - 52; // the bits below the 53 kept: at most 43
    uint64_t keep = (lo >> s) | (hi << (64 - s));
    const uint64_t rest = lo & ((uint64_t{1} << s) - 1), half = uint64_t{1} << (s - 1);
    if (rest > half || (rest == half && (keep & 1))) ++keep;
    return std::ldexp(static_cast<double>(keep), z + s);
}

// Checks x^2, x^3 and x^4 for every float x = M * 2^(e - 23) whose
// significand M has the given value, over the exponents from..to; the
// rounding of M^n is the same for every exponent, so it is worked out once
// and the exponent added to its bits.
int checkSignificand(uint32_t m, int from, int to) {
    uint64_t want[5];
    for (int n = 2; n <= 4; ++n) want[n] = bitsOf(roundOnce(powerOf(m, n), -23 * n));
    int bad = 0;
    for (int e = from; e <= to; ++e) {
        const float x = floatOf((static_cast<uint32_t>(e + 127) << 23) | (m & 0x7fffffu));
        for (int n = 2; n <= 4; ++n) {
            const uint64_t w = want[n] + (static_cast<uint64_t>(static_cast<int64_t>(n * e)) << 52);
            if (bitsOf(power(x, n)) != w && bad++ < 5)
                std::printf("%a ^ %d: %a\n", static_cast<double>(x), n, power(x, n));
        }
    }
    return bad;
}

int checkSubnormals(uint32_t from, uint32_t to) {
    int bad = 0;
    for (uint32_t bits = from; bits < to; ++bits) {
        const float x = floatOf(bits); // bits * 2^-149
        for (int n = 2; n <= 4; ++n) {
            const double w = roundOnce(powerOf(bits, n), -149 * n);
            if (bitsOf(power(x, n)) != bitsOf(w) && bad++ < 5)
                std::printf("%a ^ %d: %a, not %a\n", static_cast<double>(x), n, power(x, n), w);
        }
    }
    return bad;
}

// Every float in [0, 1]: the normal ones with exponents -126 to -1 and the
// significand 1 (so 1.0 itself too), and every subnormal one. The
// significands are shared out among a few threads.
TEST(PowerWhole, EveryFloatInTheUnitInterval) {
    constexpr uint32_t kThreads = 4, kFirst = 1u << 23, kEnd = 1u << 24;
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < kThreads; ++t)
        threads.emplace_back([&bad, t] {
            int own = 0;
            for (uint32_t m = kFirst + t; m < kEnd; m += kThreads)
                own += checkSignificand(m, -126, -1);
            bad += own;
        });
    for (std::thread& t : threads) t.join();
    int rest = checkSignificand(1u << 23, 0, 0) + checkSubnormals(1, 1u << 23);
    EXPECT_EQ(bad + rest, 0);
    EXPECT_EQ(power(0.0f, 3.0), 0.0);
}

// The same significands at a few exponents (each significand's rounding does
// not depend on the exponent), for builds where the whole sweep is slow.
TEST(PowerWhole, EverySignificandAtFewExponents) {
    int bad = 0;
    for (uint32_t m = 1u << 23; m < (1u << 24); ++m) bad += checkSignificand(m, -1, 0);
    for (uint32_t top : {1u, 1u << 12, 1u << 22}) bad += checkSubnormals(top, top + 4096);
    EXPECT_EQ(bad, 0);
}

} // namespace
