// SPDX-License-Identifier: MIT
// The engine's power function against MPFR's correctly rounded power: the
// rate's exponent at the usual sample rates and at the extremes, over the
// neighbourhood of 1, the smallest floats and a stride through [0, 1]; and
// a sample of the whole exponents.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kresl5/power.h"

namespace {

class Reference {
public:
    Reference() {
        mpfr_set_emin(-1073); // the double format, subnormals included
        mpfr_set_emax(1024);
        mpfr_inits2(53, x_, y_, r_, static_cast<mpfr_ptr>(nullptr));
    }
    ~Reference() { mpfr_clears(x_, y_, r_, static_cast<mpfr_ptr>(nullptr)); }
    double operator()(float x, double y) {
        mpfr_set_d(x_, x, MPFR_RNDN);
        mpfr_set_d(y_, y, MPFR_RNDN);
        const int t = mpfr_pow(r_, x_, y_, MPFR_RNDN);
        mpfr_subnormalize(r_, t, MPFR_RNDN);
        return mpfr_get_d(r_, MPFR_RNDN);
    }

private:
    mpfr_t x_, y_, r_;
};

float floatOf(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The floats checked per exponent: the 2^16 just below 1 and from 1 up, the
// 2^15 smallest, and every 2^13-th float of [0, 1] (about 130,000).
std::vector<uint32_t> sampleBits() {
    std::vector<uint32_t> bits;
    for (uint32_t b = 0x3f800000u - 65536; b <= 0x3f800000u + 1024; ++b) bits.push_back(b);
    for (uint32_t b = 1; b <= 32768; ++b) bits.push_back(b);
    for (uint32_t b = 0x00800000u - 1024; b <= 0x00800000u + 1024; ++b) bits.push_back(b);
    for (uint32_t b = 7; b < 0x3f800000u; b += 8191) bits.push_back(b);
    return bits;
}

int compare(double y, const std::vector<uint32_t>& bits) {
    Reference exact;
    int bad = 0;
    for (uint32_t b : bits) {
        const float x = floatOf(b);
        const double want = exact(x, y), got = kresl5::power(x, y);
        if (std::memcmp(&want, &got, sizeof got) != 0 && bad++ < 5)
            std::printf("%a ^ %a: %a, correctly rounded %a\n", static_cast<double>(x), y, got,
                        want);
    }
    return bad;
}

class RateExponent : public ::testing::TestWithParam<double> {};

TEST_P(RateExponent, CorrectlyRounded) {
    const double rate = GetParam();
    const double y = rate * 2.2675736961451248e-05 + 2.0; // the block set-up's exponent
    EXPECT_EQ(compare(y, sampleBits()), 0) << rate << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Rates, RateExponent,
                         ::testing::Values(8000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0,
                                           96000.0, 176400.0, 192000.0, 384000.0, 1.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                             return "Hz" + std::to_string(static_cast<long>(info.param));
                         });

// The whole exponents over a stride of all floats, and the ones the issue
// found: the stride covers bases above 1 and huge ones as well.
TEST(PowerAgainstMpfr, WholeExponentsOverAllFloats) {
    std::vector<uint32_t> bits;
    for (uint32_t b = 3; b < 0x7f800000u; b += 4099) bits.push_back(b);
    for (uint32_t b = 0x3f7a0000u; b < 0x3f7a0000u + 4096; ++b) bits.push_back(b);
    for (double y : {2.0, 3.0, 4.0}) EXPECT_EQ(compare(y, bits), 0) << y;
}

// Other exponents, negative and huge ones among them.
TEST(PowerAgainstMpfr, OtherExponents) {
    std::vector<uint32_t> bits;
    for (uint32_t b = 5; b < 0x7f800000u; b += 65521) bits.push_back(b);
    for (double y : {0.5, -1.0, -2.5, 1e-5, 5.0, 6.0, 17.25, 300.5, -700.125, 1e6, 123456789.0})
        EXPECT_EQ(compare(y, bits), 0) << y;
}

} // namespace
