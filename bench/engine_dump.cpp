// SPDX-License-Identifier: MIT
// The engine's output bits in a few lines: a fixed set of cases (random
// settings and sample rates, signals with silence, tiny values, full scale and
// not-a-number, ragged block sizes, settings that change between blocks), run
// through every frame loop this build and processor have, the float and the
// double block, and through the one-channel chain. For each, one line with a
// hash of every output sample and every final state byte. Two builds give the
// same bits when they print the same lines (bench/identity.sh compares them).
//
//   engine_dump [CASES]
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "kresl5/engine.h"

namespace {

using namespace kresl5;

struct Hash {
    uint64_t h = 1469598103934665603ull;
    void add(const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
};

struct Case {
    double rate;
    std::vector<ParameterSet::Snapshot> settings; // one per block, in turn
    std::vector<int32_t> sizes;
    uint32_t seedL, seedR;
    std::vector<float> left, right;
};

float control(std::mt19937& rng) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    switch (rng() % 6) {
    case 0: return 0.0f;
    case 1: return 1.0f;
    default: return unit(rng);
    }
}

Case makeCase(std::mt19937& rng) {
    const double rates[] = {44100, 48000, 88200, 96000, 22050, 192000, 8000};
    Case c;
    c.rate = rates[rng() % std::size(rates)];
    const int settings = 1 + static_cast<int>(rng() % 3);
    for (int s = 0; s < settings; ++s) {
        ParameterSet::Snapshot p{};
        for (float& v : p.value) v = control(rng);
        c.settings.push_back(p);
    }
    const int32_t sizes[] = {1, 32, 64, 100, 512, 4096};
    for (int i = 0; i < 4; ++i) c.sizes.push_back(sizes[rng() % std::size(sizes)]);
    c.seedL = 16386u + rng() % 4294950000u;
    c.seedR = 16386u + rng() % 4294950000u;
    const size_t n = 3000 + rng() % 3000;
    std::normal_distribution<float> noise(0.0f, 0.3f);
    c.left.resize(n);
    c.right.resize(n);
    for (size_t at = 0; at < n;) {
        const size_t len = std::min<size_t>(n - at, 1 + rng() % 600);
        const unsigned kind = rng() % 6;
        const float f = 0.001f + 0.2f * static_cast<float>(rng() % 100) / 100.0f;
        for (size_t i = at; i < at + len; ++i) {
            float l, r;
            switch (kind) {
            case 0: l = r = 0.0f; break;
            case 1: l = 1e-30f, r = -1e-24f; break;
            case 2: l = 1.0f, r = -1.0f; break;
            case 3: l = noise(rng), r = noise(rng); break;
            case 4: l = (i % 97 == 0) ? NAN : 0.5f, r = 0.1f; break;
            default:
                l = 0.9f * std::sin(f * static_cast<float>(i));
                r = 0.7f * std::cos(1.3f * f * static_cast<float>(i));
            }
            c.left[i] = l;
            c.right[i] = r;
        }
        at += len;
    }
    return c;
}

template <typename Sample>
void runStereo(const Case& c, Path path, Hash& h) {
    EngineState state;
    initState(state, c.seedL, c.seedR);
    const std::vector<Sample> inL(c.left.begin(), c.left.end()),
        inR(c.right.begin(), c.right.end());
    std::vector<Sample> outL(inL.size()), outR(inR.size());
    size_t at = 0;
    for (size_t b = 0; at < inL.size(); ++b) {
        const BlockValues block = makeBlockValues(c.rate, c.settings[b % c.settings.size()]);
        const int32_t n =
            static_cast<int32_t>(std::min<size_t>(c.sizes[b % c.sizes.size()], inL.size() - at));
        const Sample* in[2] = {inL.data() + at, inR.data() + at};
        Sample* out[2] = {outL.data() + at, outR.data() + at};
        if constexpr (sizeof(Sample) == sizeof(float))
            processFloatBlock(state, block, in, out, n, path);
        else
            processDoubleBlock(state, block, in, out, n, path);
        at += static_cast<size_t>(n);
    }
    h.add(outL.data(), outL.size() * sizeof(Sample));
    h.add(outR.data(), outR.size() * sizeof(Sample));
    h.add(&state, sizeof state);
}

void runChannel(const Case& c, Hash& h) {
    ChannelState state;
    initChannel(state, c.seedL);
    std::vector<float> io(c.left);
    size_t at = 0;
    for (size_t b = 0; at < io.size(); ++b) {
        const BlockValues block = makeBlockValues(c.rate, c.settings[b % c.settings.size()]);
        const uint32_t n =
            static_cast<uint32_t>(std::min<size_t>(c.sizes[b % c.sizes.size()], io.size() - at));
        processChannel(state, block, io.data() + at, io.data() + at, n, 1);
        at += n;
    }
    h.add(io.data(), io.size() * sizeof(float));
    h.add(&state, sizeof state);
}

} // namespace

int main(int argc, char** argv) {
    const int cases = argc > 1 ? std::atoi(argv[1]) : 400;
    std::mt19937 rng(20261225);
    std::vector<Case> all;
    for (int i = 0; i < cases; ++i) all.push_back(makeCase(rng));
    // Every frame loop by its number; a number this build does not know is
    // not available.
    for (int p = 0; p < 8; ++p) {
        const Path path = static_cast<Path>(p);
        if (!pathAvailable(path)) continue;
        Hash f, d;
        for (const Case& c : all) {
            runStereo<float>(c, path, f);
            runStereo<double>(c, path, d);
        }
        std::printf("loop %d float %016" PRIx64 "\nloop %d double %016" PRIx64 "\n", p, f.h, p,
                    d.h);
    }
    Hash ch;
    for (const Case& c : all) runChannel(c, ch);
    std::printf("one channel %016" PRIx64 "\n", ch.h);
    return 0;
}
