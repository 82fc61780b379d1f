// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "noise_ahead.h"
#include "stages.h"

namespace {

using namespace kresl5;

std::vector<ahead::Orbits> ways() {
    std::vector<ahead::Orbits> w{ahead::Orbits::lookup};
    if (ahead::available(ahead::Orbits::gfni)) w.push_back(ahead::Orbits::gfni);
    return w;
}

const char* nameOf(ahead::Orbits way) { return way == ahead::Orbits::gfni ? "gfni" : "lookup"; }

TEST(NoiseAhead, MatrixPowersAreRepeatedSteps) {
    const ahead::BitMatrix m = ahead::steps(40);
    const ahead::NibbleTable t = ahead::nibbles(m);
    for (uint32_t s : {1u, 16386u, 0xFFFFFFFFu, 0x9E3779B9u}) {
        uint32_t serial = s;
        for (int k = 0; k < 40; ++k) serial = xorshift(serial);
        EXPECT_EQ(ahead::apply(m, s), serial);
        EXPECT_EQ(ahead::apply(t, s), serial);
    }
}

// Every length up to the longest, so that each way's groups and remainders
// are met.
TEST(NoiseAhead, OrbitsAreThePlainSequence) {
    std::vector<uint32_t> out(ahead::kOrbitLength);
    for (ahead::Orbits way : ways())
        for (uint32_t seed : {0u, 1u, 16386u, 0xFFFFFFFFu, 0x80000000u, 0x12345678u})
            for (int32_t n = 1; n <= ahead::kOrbitLength; ++n) {
                std::fill(out.begin(), out.end(), 0xA5A5A5A5u);
                ahead::orbit(seed, out.data(), n, way);
                uint32_t s = seed;
                for (int32_t j = 0; j < n; ++j) {
                    s = xorshift(s);
                    ASSERT_EQ(out[static_cast<size_t>(j)], s)
                        << nameOf(way) << " seed " << seed << " n " << n << " j " << j;
                }
            }
}

// Both generators through calls of changing lengths against the serial
// stepping, which is the definition: left one step a frame, right one step and
// the re-step test against the left.
void expectSerialStates(uint32_t left, uint32_t right, int32_t frames, std::mt19937& lengths,
                        ahead::Orbits way) {
    uint32_t l = left, r = right, al = left, ar = right;
    uint32_t states[2 * ahead::kMaxFrames];
    std::uniform_int_distribution<int32_t> length(1, ahead::kMaxFrames);
    for (int32_t done = 0; done < frames;) {
        const int32_t n = length(lengths);
        ahead::stepAhead(al, ar, states, n, way);
        for (int32_t j = 0; j < n; ++j) {
            l = xorshift(l);
            r = stage::restepRight(l, xorshift(r));
            ASSERT_EQ(states[2 * j], l)
                << nameOf(way) << " seeds " << left << "," << right << " frame " << done + j;
            ASSERT_EQ(states[2 * j + 1], r)
                << nameOf(way) << " seeds " << left << "," << right << " frame " << done + j;
        }
        ASSERT_EQ(al, l);
        ASSERT_EQ(ar, r);
        done += n;
    }
}

void sweep(int pairs, int32_t frames) {
    const uint32_t edges[] = {0u, 1u, 16386u, 0xFFFFFFFFu, 0x80000000u, 0x40000000u};
    std::mt19937 random(5);
    for (ahead::Orbits way : ways()) {
        for (uint32_t l : edges)
            for (uint32_t r : edges) expectSerialStates(l, r, frames, random, way);
        for (int p = 0; p < pairs; ++p) {
            const uint32_t l = static_cast<uint32_t>(random());
            // Half the pairs close together, where the re-step is frequent.
            const uint32_t r = p % 2 ? static_cast<uint32_t>(random()) : l + (random() & 0xFFFFu);
            expectSerialStates(l, r, frames, random, way);
        }
    }
}

// About eight million states a way, each state checked on both generators.
TEST(NoiseAhead, StepAheadGivesTheSerialStates) { sweep(4000, 2048); }

// The long sweep (run by hand: --gtest_also_run_disabled_tests).
TEST(NoiseAhead, DISABLED_LongSweep) { sweep(100000, 8192); }

} // namespace
