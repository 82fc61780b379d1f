// SPDX-License-Identifier: MIT
// Every stage over vectors of 2, 4 and 8 doubles gives in each lane the bits
// that the stage gives for one channel in plain doubles, whatever each lane
// holds: the packed loop relies on this for its two lanes, and a wider loop
// would for its lanes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "kresl5/engine.h"
#include "stages.h"

namespace {

using namespace kresl5;

// The same bits, or both NaN: where two NaN meet (a NaN input and the NaN of
// infinity minus infinity, say), which one comes out follows the operand
// order that the compiler gives a commutative operation, in scalar and in
// vector code alike; and arm64 makes other NaN than x86 in the first place.
bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// The fields the stages read and write, one lane per channel.
template <typename V>
struct LaneRecord {
    V brightSum[2], brightNew[2], brightMid[2], brightOld[2];
    V bassisSum[2], bassisNew[2], bassisMid[2], bassisOld[2];
    V holdPhase, heldPrev, heldCur, holdStep, lastIn, span;
    lanes::MaskOf<V> rising;
};

// Samples a chain meets: ordinary ones of every size, tiny and subnormal ones,
// zeros of both signs, infinities, NaN, and values beyond the float range
// (which round to an infinite float).
double sample(std::mt19937& rng) {
    constexpr double kEdges[] = {0.0,
                                 -0.0,
                                 1e-30,
                                 -1.17e-23,
                                 1.18e-23,
                                 4.9e-324,
                                 1e-40,
                                 -1e-44,
                                 3.4028234e38,
                                 3.4028236e38,
                                 -1e39,
                                 1e300,
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::quiet_NaN(),
                                 0.5,
                                 -1.0};
    const uint32_t pick = rng() % 4;
    if (pick == 0) return kEdges[rng() % (sizeof kEdges / sizeof kEdges[0])];
    const double m = std::uniform_real_distribution<double>(-1.0, 1.0)(rng);
    return std::ldexp(m, static_cast<int>(rng() % 80) - 60);
}

template <typename V>
void stagesMatchTheScalarStages(uint32_t seed) {
    constexpr int W = lanes::kWidth<V>;
    std::mt19937 rng(seed);
    for (int round = 0; round < 40; ++round) {
        ParameterSet::Snapshot p;
        for (float& v : p.value) v = std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
        if (round % 5 == 0) p.value[kKresl] = 0.0f; // the longest holds
        const double rates[] = {22050.0, 44100.0, 96000.0};
        const BlockValues b = makeBlockValues(rates[round % 3], p);
        const stage::Constants<double> k1(b);
        const stage::Constants<V> kw(b);

        ChannelState c[W];
        LaneRecord<V> r{};
        for (int i = 0; i < W; ++i) {
            initChannel(c[i], 1);
            c[i].span = round % 2 ? sample(rng) : 3.0 * i + 0.5;
            c[i].holdStep = 0.99999999 / (1 + rng() % 9);
            c[i].holdPhase = 0.99999999 - c[i].holdStep * (rng() % 3);
            r.span[i] = c[i].span;
            r.holdStep[i] = c[i].holdStep;
            r.holdPhase[i] = c[i].holdPhase;
        }
        V phases[4] = {};
        for (int frame = 0; frame < 200; ++frame) {
            V x, state, offset;
            for (int i = 0; i < W; ++i) {
                x[i] = sample(rng);
                const uint32_t s = rng();
                state[i] = static_cast<double>(s);
                offset[i] = static_cast<double>(s) - 2147483647.0;
            }
            V y = stage::substituteTiny(x, state);
            stage::trackCrossing(y, r, kw);
            const V span = r.span;
            V out[7];
            out[0] = y;
            out[1] = stage::brightPass<0>(y, r, phases[0], kw);
            out[2] = stage::bassisPass<0>(out[1], r, phases[1], kw);
            out[3] = stage::holdAndRamp(out[2], r, kw, span);
            out[4] = stage::brightPass<1>(out[3], r, phases[2], kw);
            out[5] = stage::bassisPass<1>(out[4], r, phases[3], kw);
            out[6] = stage::dither(stage::gain(out[5], kw), offset);
            for (int i = 0; i < W; ++i) {
                ChannelState& s = c[i];
                double z = stage::substituteTiny(x[i], state[i]);
                stage::trackCrossing(z, s, k1);
                double expected[7];
                expected[0] = z;
                expected[1] = stage::brightPass<0>(z, s, s.brightPhase[0], k1);
                expected[2] = stage::bassisPass<0>(expected[1], s, s.bassisPhase[0], k1);
                expected[3] = stage::holdAndRamp(expected[2], s, k1, s.span);
                expected[4] = stage::brightPass<1>(expected[3], s, s.brightPhase[1], k1);
                expected[5] = stage::bassisPass<1>(expected[4], s, s.bassisPhase[1], k1);
                expected[6] = stage::dither(stage::gain(expected[5], k1), offset[i]);
                for (int step = 0; step < 7; ++step)
                    ASSERT_TRUE(sameBits(out[step][i], expected[step]))
                        << "lanes " << W << ", round " << round << ", frame " << frame << ", lane "
                        << i << ", step " << step << ": " << out[step][i] << " against "
                        << expected[step];
                ASSERT_TRUE(sameBits(r.span[i], s.span) && sameBits(r.holdStep[i], s.holdStep) &&
                            sameBits(r.heldCur[i], s.heldCur) && (r.rising[i] != 0) == s.rising);
                ASSERT_TRUE(sameBits(phases[0][i], s.brightPhase[0]) &&
                            sameBits(phases[3][i], s.bassisPhase[1]));
            }
        }
    }
}

TEST(Lanes, EveryStageGivesTheScalarBitsInEachLane) {
    stagesMatchTheScalarStages<lanes::Doubles<2>>(1);
    stagesMatchTheScalarStages<lanes::Doubles<4>>(2);
    stagesMatchTheScalarStages<lanes::Doubles<8>>(3);
}

// Generator states widened to double exactly, from memory and from a pair.
TEST(Lanes, GeneratorStatesWidenExactly) {
    using V = lanes::Doubles<2>;
    const uint32_t states[] = {0u, 1u, 16386u, 0x7fffffffu, 0x80000000u, 0xfffffffeu, 0xffffffffu};
    for (uint32_t l : states)
        for (uint32_t r : states) {
            const uint32_t pair[2] = {l, r};
            const V a = lanes::centredAt<V>(pair), b = lanes::centredPair<V>(l, r);
            for (int i = 0; i < 2; ++i) {
                const double expected = static_cast<double>(pair[i]) - 2147483648.0;
                EXPECT_TRUE(sameBits(a[i], expected) && sameBits(b[i], expected)) << l << " " << r;
                EXPECT_TRUE(sameBits(a[i] + 1.0, static_cast<double>(pair[i]) - 2147483647.0));
            }
        }
}

} // namespace
