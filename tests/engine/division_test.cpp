// Division by a block's norm through its reciprocal with fused multiply-add:
// bit for bit the division, for every class of dividend, for the norms the
// set-up produces and for dividends built to lie next to a rounding boundary.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "division.h"
#include "kresl5/engine.h"

#if defined(KRESL5_FMA_PATH)

namespace {

using namespace kresl5;

uint64_t bitsOf(double d) {
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// Every element of x through the loops' division, against the division.
void expectDivisionBits(const std::vector<double>& x, double divisor) {
    const DivisionPlan plan = fma::planDivision(divisor);
    std::vector<double> got(x.size());
    fma::divide(x.data(), got.data(), x.size(), divisor, plan);
    for (size_t i = 0; i < x.size(); ++i) {
        const double want = x[i] / divisor;
        ASSERT_EQ(bitsOf(got[i]), bitsOf(want))
            << std::hexfloat << x[i] << " / " << divisor << " gave " << got[i] << ", not " << want;
    }
}

// The norm the set-up gives a cycle of n frames.
double norm(int32_t n) {
    const double step = 0.99999999 / n;
    return 1.0 - static_cast<double>(n) / (static_cast<double>(n) + 1.0) * step;
}

std::vector<double> divisors() {
    std::vector<double> d = {norm(1),
                             norm(2),
                             norm(3),
                             norm(4),
                             norm(64),
                             norm(999999),
                             norm(INT32_MIN),
                             norm(INT32_MAX),
                             0.5,
                             1.0,
                             2.0,
                             0x1p-8,
                             0x1p8,
                             0x1.fffffffffffffp-1,
                             1.5,
                             3.0,
                             0.1,
                             0x1p-9,
                             0x1p9,
                             1e300,
                             -0.75,
                             std::numeric_limits<double>::denorm_min()};
    // What the set-up gives at rates and controls hosts really use.
    for (double rate : {22050.0, 44100.0, 48000.0, 96000.0, 192000.0})
        for (float v : {0.0f, 0.1f, 0.5f, 0.8f, 0.9f, 1.0f}) {
            ParameterSet::Snapshot p{{1.0f, 1.0f, 0.0f, v, v, 1.0f}};
            const BlockValues b = makeBlockValues(rate, p);
            d.push_back(b.brightNorm);
            d.push_back(b.bassisNorm);
        }
    return d;
}

TEST(FusedDivision, EveryClassOfDividend) {
    if (!fma::fmaAvailable()) GTEST_SKIP() << "no fused multiply-add on this processor";
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> x = {0.0,
                             1.0,
                             0.5,
                             2.0,
                             0x1p-900,
                             0x1p900,
                             std::nextafter(0x1p-900, 0.0),
                             std::nextafter(0x1p900, inf),
                             std::nextafter(0x1p-900, 1.0),
                             std::nextafter(0x1p900, 0.0),
                             std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::denorm_min(),
                             0x1.8p-1030,
                             std::numeric_limits<double>::max(),
                             inf,
                             nan,
                             -nan,
                             1.18e-17,
                             5.068e-8,
                             0.7185,
                             1e-300,
                             1e300,
                             3.0,
                             0x1.fffffffffffffp0,
                             0x1p-1022,
                             0x1p1023,
                             0.99999999,
                             1.0 / 3.0};
    for (int e = -1074; e <= 1023; e += 37) x.push_back(std::ldexp(1.0, e)); // powers of two
    const size_t n = x.size();
    for (size_t i = 0; i < n; ++i) x.push_back(-x[i]);
    std::mt19937_64 rng(17);
    for (int i = 0; i < 200; ++i) {
        double d;
        const uint64_t b = rng();
        std::memcpy(&d, &b, sizeof d); // any bit pattern, NaN payloads included
        x.push_back(d);
    }
    x.push_back(0.25); // an odd count: the last element alone
    for (double y : divisors()) {
        SCOPED_TRACE(y);
        expectDivisionBits(x, y);
    }
}

// Dividends next to a rounding boundary of the quotient: x = X 2^-52 with
// X = round(Y M / 2^B) for odd M, the cases that a reciprocal gets wrong if
// anything does.
TEST(FusedDivision, DividendsNextToARoundingBoundary) {
    if (!fma::fmaAvailable()) GTEST_SKIP() << "no fused multiply-add on this processor";
    std::mt19937_64 rng(5);
    std::vector<double> ys = divisors();
    for (int i = 0; i < 300; ++i) ys.push_back(norm(static_cast<int32_t>(1 + rng() % 2000000)));
    for (int i = 0; i < 300; ++i) ys.push_back(1.0 + static_cast<double>(rng() >> 12) * 0x1p-52);
    for (double y : ys) {
        int ey;
        const double ym = 2.0 * std::frexp(std::fabs(y), &ey); // in [1, 2)
        if (!(ym >= 1.0 && ym < 2.0)) continue;
        const auto Y = static_cast<unsigned __int128>(std::ldexp(ym, 52));
        std::vector<double> x;
        for (int B = 54; B >= 53; --B)
            for (int i = 0; i < 400; ++i) {
                const uint64_t M =
                    ((uint64_t{1} << 53) + (rng() >> 11)) | 1; // odd, in (2^53, 2^54)
                const unsigned __int128 p = Y * M;
                const uint64_t X = static_cast<uint64_t>(
                    (p + (static_cast<unsigned __int128>(1) << (B - 1))) >> B);
                if (X < (uint64_t{1} << 52) || X >= (uint64_t{1} << 53)) continue;
                for (int64_t d = -2; d <= 2; ++d) {
                    const double v = std::ldexp(static_cast<double>(X + d), ey - 53);
                    x.push_back(v);
                    x.push_back(-v);
                }
            }
        SCOPED_TRACE(y);
        expectDivisionBits(x, y);
    }
}

// The set-up's norms are in the range where the reciprocal is used, and the
// check finds nothing against them: the loops do take the fused route.
TEST(FusedDivision, TheSetUpsNormsArePlannedExact) {
    if (!fma::fmaAvailable()) GTEST_SKIP() << "no fused multiply-add on this processor";
    for (int32_t n : {1, 2, 3, 4, 7, 64, 1000, 65536, 999999, INT32_MAX, INT32_MIN}) {
        const DivisionPlan plan = fma::planDivision(norm(n));
        EXPECT_TRUE(plan.exact) << n;
        EXPECT_EQ(plan.reciprocal, 1.0 / norm(n));
    }
    for (double y : {0.0, -1.0, 1e-3, 1e3, std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(fma::planDivision(y).exact) << y;
    // The block values carry the plans the loops use.
    ParameterSet::Snapshot p{{1.0f, 1.0f, 0.0f, 0.5f, 0.5f, 1.0f}};
    const BlockValues b = makeBlockValues(44100.0, p);
    EXPECT_TRUE(b.brightDivision.exact);
    EXPECT_TRUE(b.bassisDivision.exact);
    EXPECT_EQ(b.bassisDivision.reciprocal, 1.0 / b.bassisNorm);
}

} // namespace

#endif
