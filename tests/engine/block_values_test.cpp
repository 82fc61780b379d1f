// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "kresl5/engine.h"

namespace {

using kresl5::BlockValues;
using kresl5::makeBlockValues;

kresl5::ParameterSet::Snapshot defaults() {
    kresl5::ParameterSet::Snapshot s{};
    for (int i = 0; i < kresl5::kParameterCount; ++i) s.value[i] = kresl5::kDefaultValues[i];
    return s;
}

// Changes one control and leaves the others at their defaults, so a test sees the effect of that
// control alone.
BlockValues at(double rate, int index, float value) {
    auto s = defaults();
    s.value[index] = value;
    return makeBlockValues(rate, s);
}

TEST(BlockValues, RateScaleIsTheRateOver44100) {
    // 44100 and 88200 divide exactly and are compared for equality; 48000 / 44100 has no exact
    // double, so it gets a tolerance.
    EXPECT_EQ(makeBlockValues(44100.0, defaults()).rateScale, 1.0);
    EXPECT_EQ(makeBlockValues(88200.0, defaults()).rateScale, 2.0);
    EXPECT_NEAR(makeBlockValues(48000.0, defaults()).rateScale, 1.08843537414966, 1e-14);
}

TEST(BlockValues, DefaultsSwitchEveryStageOff) {
    const BlockValues b = makeBlockValues(44100.0, defaults());
    EXPECT_FALSE(b.brightOn());
    EXPECT_FALSE(b.bassisOn());
    EXPECT_FALSE(b.reducerOn());
    EXPECT_FALSE(b.gainOn());
    // An averager that is off still has a length and a step. Bright's are 999999 and 1.1; Bassis,
    // in the table below, has step 0.0 when off.
    EXPECT_EQ(b.brightLength, 999999);
    EXPECT_EQ(b.brightStep, 1.1);
    EXPECT_EQ(b.spanGrowth, 0.0);
}

// One row of the averager table. The index says whether the Bright or the Bassis fields are
// checked, and a norm of 0 means that the norm is not checked.
struct AveragerCase {
    const char* what;
    double rate;
    int index;
    float value;
    int32_t length;
    double step, norm;
};

// GoogleTest finds this by argument lookup and prints the row's name instead of the struct's
// bytes.
void PrintTo(const AveragerCase& c, std::ostream* os) { *os << c.what; }

class AveragerValues : public ::testing::TestWithParam<AveragerCase> {};

TEST_P(AveragerValues, LengthStepAndNorm) {
    const AveragerCase& c = GetParam();
    const BlockValues b = at(c.rate, c.index, c.value);
    const bool bright = c.index == kresl5::kBright;
    EXPECT_EQ(bright ? b.brightLength : b.bassisLength, c.length);
    EXPECT_NEAR(bright ? b.brightStep : b.bassisStep, c.step, 1e-15);
    if (c.norm != 0) {
        EXPECT_NEAR(bright ? b.brightNorm : b.bassisNorm, c.norm, 1e-15);
    }
}

// The steps are 0.99999999 / length, so Bright 0.0 with 4 frames has 0.2499999975. The expected
// norms equal 1 - 0.99999999 / (length + 1): 0.800000002 for 4 frames and 0.500000005 for 1.
// Bassis lengths fit 4 / value^4 at 44100 Hz, which gives 64 at 0.5. At 8000 Hz and Bassis 1.0 the
// quotient is only about 0.73, hence the limit of 1.
INSTANTIATE_TEST_SUITE_P(
    Table, AveragerValues,
    ::testing::Values(
        AveragerCase{"bright0", 44100, kresl5::kBright, 0.0f, 4, 0.2499999975, 0.800000002},
        AveragerCase{"bright08", 44100, kresl5::kBright, 0.8f, 1, 0.99999999, 0.500000005},
        AveragerCase{"bright1", 44100, kresl5::kBright, 1.0f, 999999, 1.1, 0},
        AveragerCase{"bassis1", 44100, kresl5::kBassis, 1.0f, 4, 0.2499999975, 0.800000002},
        AveragerCase{"bassis05", 44100, kresl5::kBassis, 0.5f, 64, 0.99999999 / 64, 0},
        AveragerCase{"bassis0", 44100, kresl5::kBassis, 0.0f, 999999, 0.0, 0},
        // q at or below 0.000001 but above 0: the longest cycle, still running.
        AveragerCase{"bassisTiny", 44100, kresl5::kBassis, 0.04f, 999999, 0.99999999 / 999999, 0},
        // Below 11025 Hz q can exceed 1: 1/q truncates to 0 and the length is held at 1.
        AveragerCase{"bassisLowRate", 8000, kresl5::kBassis, 1.0f, 1, 0.99999999, 0}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(BlockValues, LatchFactors) {
    // The level that the averager test in the chain tests expects after settling is computed from
    // this factor, so a change here moves that level too.
    EXPECT_NEAR(at(44100, kresl5::kBright, 0.0f).brightLatch, 0.479500000205, 1e-15);
    EXPECT_EQ(at(44100, kresl5::kBassis, 0.0f).bassisLatch, 0.5);
}

TEST(BlockValues, ReducerSwitch) {
    // Kresl 1 and Trim 1: no growth, the reducer stays off.
    EXPECT_FALSE(makeBlockValues(44100, defaults()).reducerOn());
    // Kresl 1 with Trim below 1 runs it with no reduction depth.
    const BlockValues t = at(44100, kresl5::kTrim, 0.5f);
    EXPECT_TRUE(t.reducerOn());
    EXPECT_EQ(t.reduceDepth, 0.0);
    // Trim spans 16 x (1 - value) samples at 44100 Hz, which makes 8 at 0.5.
    EXPECT_EQ(t.trimSpan, 8.0);
    const BlockValues k = at(44100, kresl5::kKresl, 0.5f);
    // 0.125 is 0.5 cubed. It is exact in binary, so equality holds without a tolerance. With Trim
    // at its default the span growth is the reduction depth itself.
    EXPECT_EQ(k.reduceDepth, 1.0 - 0.125);
    EXPECT_EQ(k.spanGrowth, k.reduceDepth);
}

TEST(BlockValues, RampAndGain) {
    // The ramp is 1 minus the cube of Square: 1 - 0.125 = 0.875 at 0.5, and nothing at 1.0.
    EXPECT_EQ(at(44100, kresl5::kSquare, 0.5f).rampAmount, 0.875);
    EXPECT_EQ(at(44100, kresl5::kSquare, 1.0f).rampAmount, 0.0);
    EXPECT_TRUE(at(44100, kresl5::kOutput, 0.5f).gainOn());
    EXPECT_EQ(at(44100, kresl5::kOutput, 0.5f).outputGain, 0.5);
}

// Values no host should send still give defined block values (the sanitizer
// build checks that no conversion is undefined).
TEST(BlockValues, AnyInputIsDefined) {
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         -1e30f,
                         1e30f,
                         -0.5f,
                         2.0f};
    // A rate of zero, below zero or infinity makes the rate scale unusable as a divisor or
    // multiplier, so the set-up has to survive it as well as the odd control values.
    const double rates[] = {1.0, 8000.0,  768000.0, 1e30, std::numeric_limits<double>::infinity(),
                            0.0, -44100.0};
    for (double rate : rates)
        for (int p = 0; p < kresl5::kParameterCount; ++p)
            for (float v : odd) {
                const BlockValues b = at(rate, p, v);
                // A length below 1 would leave the averager without a cycle to run through.
                EXPECT_GE(b.bassisLength, 1);
            }
}

} // namespace

namespace {

// The kept values equal a fresh set-up for every sequence of inputs, NaN and
// signed zeros included, and change as soon as one input does.
TEST(BlockValues, KeptSetUpEqualsAFreshOne) {
    // One object serves every step, since what it keeps from the previous call is what is being
    // tested.
    kresl5::BlockSetUp setUp;
    auto s = defaults();
    // Bytes are compared, not values: a NaN then matches the same NaN, and -0.0 differs from 0.0.
    const auto same = [](const BlockValues& a, const BlockValues& b) {
        return std::memcmp(&a, &b, sizeof a) == 0;
    };
    // The steps repeat an input, change the rate alone, change one control, repeat a NaN, which
    // never equals itself, and go from -0.0 to 0.0, which compare as equal although their bits
    // differ.
    struct Step {
        double rate;
        int index;
        float value;
    } steps[] = {{44100, kresl5::kBright, 0.5f},
                 {44100, kresl5::kBright, 0.5f},
                 {48000, kresl5::kBright, 0.5f},
                 {48000, kresl5::kBassis, 0.25f},
                 {48000, kresl5::kBassis, std::numeric_limits<float>::quiet_NaN()},
                 {48000, kresl5::kBassis, std::numeric_limits<float>::quiet_NaN()},
                 {48000, kresl5::kSquare, -0.0f},
                 {48000, kresl5::kSquare, 0.0f},
                 {44100, kresl5::kKresl, 0.3f}};
    for (const Step& st : steps) {
        // Changes add up: Bright stays at 0.5 throughout, and Bassis stays NaN from the fifth step
        // to the last.
        s.value[st.index] = st.value;
        const BlockValues fresh = makeBlockValues(st.rate, s);
        EXPECT_TRUE(same(setUp(st.rate, s), fresh))
            << st.rate << " " << st.index << " " << st.value;
    }
}

} // namespace
