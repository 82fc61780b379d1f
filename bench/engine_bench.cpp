// SPDX-License-Identifier: MIT
// Time per stereo frame of the float and the double block operation, with the
// default setting, with one control moved off its default at a time, and with
// all of them moved, at two block sizes, for each frame loop the processor can
// run (portable: channel by channel; packed: both channels side by side; avx:
// the packed loop in the AVX encoding).
// The "per_frame" column is the time per stereo frame.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kresl5/core/instance.h"
#include "noise_ahead.h"
#include "settings.h"
#include "stages.h"

namespace {

using namespace kresl5;
using kresl5::bench::kSettings;
using kresl5::bench::Setting;

// A music-like input: two sines and a little noise, different per channel.
template <typename Sample>
std::vector<Sample> signal(size_t frames, double phase) {
    std::vector<Sample> s(frames);
    uint32_t noise = 0x9E3779B9u;
    for (size_t i = 0; i < frames; ++i) {
        noise = xorshift(noise);
        const double t = static_cast<double>(i);
        s[i] = static_cast<Sample>(0.4 * std::sin(0.013 * t + phase) + 0.2 * std::sin(0.31 * t) +
                                   0.05 * (static_cast<double>(noise) / 4294967296.0 - 0.5));
    }
    return s;
}

template <typename Sample>
void engineBlock(benchmark::State& bench, const Setting& setting, Path path) {
    const int32_t frames = static_cast<int32_t>(bench.range(0));
    const std::vector<Sample> inL = signal<Sample>(static_cast<size_t>(frames), 0.0);
    const std::vector<Sample> inR = signal<Sample>(static_cast<size_t>(frames), 1.0);
    std::vector<Sample> outL(inL.size()), outR(inR.size());
    const Sample* const in[2] = {inL.data(), inR.data()};
    Sample* const out[2] = {outL.data(), outR.data()};

    core::StereoInstance instance(4294967295u, 4294934529u);
    instance.setSampleRate(44100.0);
    instance.setPath(path);
    for (int i = 0; i < kParameterCount; ++i) instance.parameters().set(i, setting.value[i]);

    for (auto _ : bench) {
        // Each block goes through the plug-in core, as in every plug-in.
        instance.process(in, out, frames);
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
        benchmark::ClobberMemory();
    }
    bench.SetItemsProcessed(bench.iterations() * frames);
    bench.counters["per_frame"] = benchmark::Counter(static_cast<double>(frames),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

// The generators alone, frame after frame: the left one's step, the right
// one's step and its decided second step, as every frame loop takes them. A
// serial chain that no loop can shorten, so the floor of a frame's time.
void generatorsAlone(benchmark::State& bench) {
    const int32_t frames = static_cast<int32_t>(bench.range(0));
    uint32_t left = 4294967295u, right = 4294934529u;
    for (auto _ : bench) {
        for (int32_t i = 0; i < frames; ++i) {
            left = xorshift(left);
            right = stage::stepRight(left, right);
        }
        benchmark::DoNotOptimize(left);
        benchmark::DoNotOptimize(right);
    }
    bench.SetItemsProcessed(bench.iterations() * frames);
    bench.counters["per_frame"] = benchmark::Counter(static_cast<double>(frames),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(generatorsAlone)->Name("generators/alone")->Arg(4096);

// The generators stepped ahead, in calls of the argument's frames each, the
// states stored as the packed loop takes them: beside generators/alone this
// gives the block length from which stepping ahead gains.
void generatorsAhead(benchmark::State& bench, ahead::Orbits way) {
    const int32_t n = static_cast<int32_t>(bench.range(0));
    uint32_t left = 4294967295u, right = 4294934529u;
    uint32_t states[2 * ahead::kMaxFrames];
    for (auto _ : bench) {
        ahead::stepAhead(left, right, states, n, way);
        benchmark::DoNotOptimize(states);
        benchmark::ClobberMemory();
    }
    bench.SetItemsProcessed(bench.iterations() * n);
    bench.counters["per_frame"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(generatorsAhead, lookup, ahead::Orbits::lookup)
    ->Name("generators/ahead/lookup")
    ->Arg(16)
    ->Arg(32)
    ->Arg(64)
    ->Arg(128)
    ->Arg(256);
const int aheadGfni = [] {
    if (ahead::available(ahead::Orbits::gfni))
        benchmark::RegisterBenchmark(
            "generators/ahead/gfni",
            [](benchmark::State& b) { generatorsAhead(b, ahead::Orbits::gfni); })
            ->Arg(16)
            ->Arg(32)
            ->Arg(64)
            ->Arg(128)
            ->Arg(256);
    return 0;
}();

const int registered = [] {
    const std::pair<Path, const char*> paths[] = {
        {Path::portable, "portable"}, {Path::packed, "packed"}, {Path::avx, "avx"}};
    for (const auto& [path, pathName] : paths) {
        if (!pathAvailable(path)) continue;
        const std::string tail = std::string("/") + pathName;
        for (const Setting& s : kSettings) {
            const Path p = path;
            benchmark::RegisterBenchmark(
                (std::string("float/") + s.name + tail).c_str(),
                [&s, p](benchmark::State& b) { engineBlock<float>(b, s, p); })
                ->Arg(32)
                ->Arg(64)
                ->Arg(512)
                ->Arg(4096);
            benchmark::RegisterBenchmark(
                (std::string("double/") + s.name + tail).c_str(),
                [&s, p](benchmark::State& b) { engineBlock<double>(b, s, p); })
                ->Arg(64)
                ->Arg(4096);
        }
    }
    return 0;
}();

} // namespace

BENCHMARK_MAIN();
