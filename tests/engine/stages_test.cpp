// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine_fixture.h"
#include "stages.h"

namespace {

using namespace kresl5;

TEST(Noise, XorshiftSequenceFromOne) {
    EXPECT_EQ(xorshift(1u), 270369u);
    EXPECT_EQ(xorshift(270369u), 67634689u);
    EXPECT_EQ(xorshift(67634689u), 2647435461u);
}

TEST(Noise, RightIsResteppedOnlyWhenWithinAQuarterOfTheRange) {
    struct Case {
        uint32_t l, r;
        bool restep;
    } cases[] = {
        {100u, 100u, true},            // equal
        {0x40000000u + 5u, 6u, true},  // L - R just below a quarter
        {0x40000000u + 6u, 6u, false}, // exactly a quarter apart
        {6u, 0x40000000u + 5u, true},  // R - L just below
        {0xFFFFFFF0u, 0x10u, true},    // close across the wrap
        {0x80000000u, 0u, false},      // half the range apart
    };
    for (const Case& c : cases)
        EXPECT_EQ(stage::restepRight(c.l, c.r) != c.r, c.restep) << c.l << " " << c.r;
}

// The packed loops step the right generator in one operation; it must agree
// with the step followed by the re-step test, also at the edges of the test.
TEST(Noise, RightStepAgreesWithStepThenRestep) {
    uint32_t l = 0x9E3779B9u, r = 4294934529u;
    for (int i = 0; i < 20000; ++i) {
        l = xorshift(l);
        r = xorshift(r ^ l);
        const uint32_t once = xorshift(r);
        // left - once + (2^30 - 1) at 0, at the limit 2^31 - 1 and either side.
        for (uint32_t distance : {0u, 1u, 0x7ffffffeu, 0x7fffffffu, 0x80000000u, 0xffffffffu, l}) {
            const uint32_t left = distance == l ? l : distance - 0x3fffffffu + once;
            ASSERT_EQ(stage::stepRight(left, r), stage::restepRight(left, once))
                << left << " " << r;
        }
    }
}

TEST(Noise, SeedsAreZeroMinusTheFirstNonZeroDraw) {
    for (unsigned seed : {1u, 7u, 12345u}) {
        std::srand(seed);
        int first;
        while ((first = std::rand()) == 0) {}
        const uint32_t expected = 0u - static_cast<uint32_t>(first);
        std::srand(seed);
        const uint32_t s = seedNoise();
        EXPECT_EQ(s, expected);
        EXPECT_GE(s, 16386u);
    }
}

TEST(Noise, InstancesSeedLeftThenRightFromOneSequence) {
    std::srand(99);
    const uint32_t a = seedNoise(), b = seedNoise();
    std::srand(99);
    EngineState st;
    initState(st);
    EXPECT_EQ(st.noiseL, a);
    EXPECT_EQ(st.noiseR, b);
    EXPECT_EQ(st.spanL, 1.0);
    EXPECT_EQ(st.holdStepR, 1.0);
    EXPECT_FALSE(st.risingL);
}

TEST(TinyInput, ReplacesOnlyMagnitudesBelowTheThreshold) {
    const uint32_t s = 4294967295u;
    EXPECT_EQ(stage::substituteTiny(0.0, s), 4294967295.0 * 1.18e-17);
    EXPECT_EQ(stage::substituteTiny(-1e-24, s), 4294967295.0 * 1.18e-17);
    EXPECT_EQ(stage::substituteTiny(1.18e-23, s), 1.18e-23);
    EXPECT_EQ(stage::substituteTiny(-1.18e-23, s), -1.18e-23);
    EXPECT_TRUE(std::isnan(stage::substituteTiny(std::nan(""), s)));
}

// The dither reads the exponent and power of two from the bits; it must agree
// with frexp and pow for every class of float.
TEST(Dither, ExponentAndPowerMatchTheCLibrary) {
    const float values[] = {0.0f,    -0.0f,   FLT_TRUE_MIN, -FLT_TRUE_MIN, FLT_TRUE_MIN * 3,
                            1e-40f,  FLT_MIN, -FLT_MIN,     0.5f,          1.0f,
                            -1.0f,   0.75f,   3.0f,         1e20f,         FLT_MAX,
                            -FLT_MAX};
    for (float f : values) {
        int e = 0;
        std::frexp(static_cast<double>(f), &e);
        EXPECT_EQ(stage::floatExponent(f), e) << f;
        EXPECT_EQ(stage::powerOfTwo(e + 62), std::pow(2.0, e + 62)) << f;
    }
    for (int n = -1022; n <= 1023; ++n) ASSERT_EQ(stage::powerOfTwo(n), std::ldexp(1.0, n));
    for (double x :
         {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
        EXPECT_EQ(stage::ditherDouble(x, 12345u), x);
    EXPECT_TRUE(std::isnan(stage::ditherDouble(std::nan(""), 12345u)));
}

TEST(Dither, LeavesFloatValuesAndTurnsZeroIntoATinyValue) {
    for (float f : {0.25f, -0.7f, 1.0f, 1e-30f, 123456.0f})
        for (uint32_t n : {1u, 2147483647u, 4294967295u})
            EXPECT_EQ(static_cast<float>(stage::ditherDouble(f, n)), f);
    const double z = stage::ditherDouble(0.0, 4294967295u);
    EXPECT_GT(z, 0.0);
    EXPECT_LE(z, 3.53e-16);
    EXPECT_EQ(stage::ditherDouble(0.0, 2147483647u), 0.0);
}

TEST(CrossingTracker, SpanGrowsWhileTheDirectionHolds) {
    ChannelState s;
    initChannel(s, 1);
    BlockValues b{};
    b.trimSpan = 0.5;
    b.spanGrowth = 0.25;
    // Fresh: not rising. A rise changes direction: span = trimSpan + 1.
    stage::trackCrossing(1.0, s, b);
    EXPECT_TRUE(s.rising);
    EXPECT_EQ(s.span, 1.5);
    stage::trackCrossing(2.0, s, b);
    EXPECT_EQ(s.span, 1.75);
    // An equal sample counts as not rising: a change of direction.
    stage::trackCrossing(2.0, s, b);
    EXPECT_FALSE(s.rising);
    EXPECT_EQ(s.span, 1.5);
    stage::trackCrossing(1.0, s, b);
    EXPECT_EQ(s.span, 1.75);
    // NaN compares false: not rising, the direction holds.
    stage::trackCrossing(std::nan(""), s, b);
    EXPECT_FALSE(s.rising);
    EXPECT_EQ(s.span, 2.0);
}

BlockValues reducer(double reduceDepth, double rampAmount) {
    BlockValues b{};
    b.reduceDepth = reduceDepth;
    b.rampAmount = rampAmount;
    b.spanGrowth = 1;
    return b;
}

TEST(HoldAndRamp, FirstFrameOutputsZeroAndLatches) {
    ChannelState s;
    initChannel(s, 1);
    EXPECT_EQ(stage::holdAndRamp(0.8, s, reducer(0.0, 1.0)), 0.0);
    EXPECT_EQ(s.heldCur, 0.8);
    EXPECT_EQ(s.holdStep, 0.99999999);
}

TEST(HoldAndRamp, LinearRampOverAHoldOfFour) {
    ChannelState s;
    initChannel(s, 1);
    s.span = 100;
    // reduceDepth 0.75: length trunc(1 / 0.25) = 4.
    const BlockValues b = reducer(0.75, 1.0);
    stage::holdAndRamp(1.0, s, b); // begins a hold: prev 0, cur 1
    EXPECT_EQ(s.holdStep, 0.99999999 / 4);
    s.heldPrev = 0.0;
    s.heldCur = 1.0;
    const double expected[] = {0.2499999975, 0.499999995, 0.7499999925};
    for (double e : expected) {
        EXPECT_NEAR(stage::holdAndRamp(5.0, s, b), e, 2e-16);
    }
    // The fourth frame begins the next hold: output starts at the old current value.
    EXPECT_EQ(stage::holdAndRamp(5.0, s, b), 1.0);
    EXPECT_EQ(s.heldCur, 5.0);
}

TEST(HoldAndRamp, SpanCapsTheLength) {
    struct Case {
        double reduceDepth, span;
        double step;
    } cases[] = {
        {0.875, 3.7, 0.99999999 / 3}, // 8 capped to 3
        {0.5, 3.7, 0.99999999 / 2},   // 2 stays 2
        {1.0, 5.0, 0.99999999 / 5},   // 999999 capped to the span
        {1.0, 0.3, 0.99999999},       // a span below 1 gives 1
        {1.0, -1e300, 0.99999999},    // so does a huge negative one
        {0.999999, 1e9, 0.99999999 / 999999},
    };
    for (const Case& c : cases) {
        ChannelState s;
        initChannel(s, 1);
        s.span = c.span;
        stage::holdAndRamp(1.0, s, reducer(c.reduceDepth, 1.0));
        EXPECT_EQ(s.holdStep, c.step) << c.reduceDepth << " " << c.span;
    }
}

TEST(HoldAndRamp, SquareOneHoldsAStaircase) {
    ChannelState s;
    initChannel(s, 1);
    s.span = 100;
    const BlockValues b = reducer(0.75, 0.0);
    stage::holdAndRamp(1.0, s, b);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(stage::holdAndRamp(9.0, s, b), 0.0);
    }
    EXPECT_EQ(stage::holdAndRamp(9.0, s, b), 1.0);
}

} // namespace
