// SPDX-License-Identifier: MIT
// The block set-up's cost, in one run: the whole set-up as the engine does it
// now, the three powers it takes by the engine's own function, and the same
// three by the C library's pow, which the set-up used before. The set-up's
// cost with the C library's pow is the first less the second plus the third.
// Each set-up runs on new parameter values (the engine does it only when a
// value or the rate changed). Run by hand:
//   build/bench/bench/setup_cost [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kresl5/engine.h"
#include "kresl5/power.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSets = 4096;
constexpr double kRates[] = {44100.0, 48000.0, 96000.0};

struct Inputs {
    std::vector<kresl5::ParameterSet::Snapshot> sets;
    Inputs() {
        uint32_t s = 0x12345679u;
        for (int i = 0; i < kSets; ++i) {
            kresl5::ParameterSet::Snapshot p{};
            for (float& v : p.value) {
                s ^= s << 13;
                s ^= s >> 17;
                s ^= s << 5;
                v = static_cast<float>(s >> 8) * 0x1p-24f;
            }
            sets.push_back(p);
        }
    }
};

volatile double sink;

template <typename Body>
double nanosPerSet(const Inputs& in, Body body) {
    double sum = 0.0;
    const auto start = Clock::now();
    for (double rate : kRates)
        for (const auto& p : in.sets) sum += body(rate, p);
    const auto end = Clock::now();
    sink = sum;
    return std::chrono::duration<double, std::nano>(end - start).count() /
           (kSets * (sizeof kRates / sizeof kRates[0]));
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const Inputs in;
    using kresl5::kBassis;
    using kresl5::kKresl;
    using kresl5::kSquare;
    std::vector<double> setUp, engine, library;
    for (int r = 0; r < rounds; ++r) {
        setUp.push_back(nanosPerSet(in, [](double rate, const kresl5::ParameterSet::Snapshot& p) {
            return kresl5::makeBlockValues(rate, p).reduceDepth;
        }));
        engine.push_back(nanosPerSet(in, [](double rate, const kresl5::ParameterSet::Snapshot& p) {
            const double y = rate * 2.2675736961451248e-05 + 2.0;
            return kresl5::power(p.value[kKresl], y) + kresl5::power(p.value[kSquare], 3.0) +
                   kresl5::power(p.value[kBassis], 4.0);
        }));
        library.push_back(nanosPerSet(in, [](double rate, const kresl5::ParameterSet::Snapshot& p) {
            const double y = rate * 2.2675736961451248e-05 + 2.0;
            return std::pow(static_cast<double>(p.value[kKresl]), y) +
                   std::pow(static_cast<double>(p.value[kSquare]), 3.0) +
                   std::pow(static_cast<double>(p.value[kBassis]), 4.0);
        }));
    }
    const double now = median(setUp), own = median(engine), c = median(library);
    const double before = now - own + c;
    std::printf("ns per set-up, median of %d rounds of %d parameter sets at 3 rates:\n", rounds,
                kSets * 3);
    std::printf("  set-up now (engine's power)          %8.1f\n", now);
    std::printf("  its three powers, engine's function  %8.1f\n", own);
    std::printf("  the same three, C library's pow      %8.1f\n", c);
    std::printf("  set-up with the C library's pow      %8.1f\n", before);
    std::printf("  ratio now / before                   %8.3f\n", now / before);
    return 0;
}
