// Side-by-side cost of Kresl5 and two simple effects, all loaded as VST 2.4
// plug-ins through the test host, in one run: nanoseconds per stereo frame
// (median of several repetitions) and Kresl5's cost as a ratio to each.
//
//   plugin_bench [--kresl5 PATH] [--yardstick PATH]... [--reps N]
//   plugin_bench --count PATH CONFIG FRAMES   (one fixed run, for callgrind)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kresl5/vsthost.h"
#include "settings.h"

namespace {

using kresl5::host::HostOptions;
using kresl5::host::Plugin;
using kresl5::bench::kSettings;
using Config = kresl5::bench::Setting;

const int32_t kBlockSizes[] = {32, 512, 4096};

std::unique_ptr<Plugin> load(const std::string& path) {
    std::string error;
    for (const char* entry : {"VSTPluginMain", "main"}) {
        HostOptions options;
        options.entryName = entry;
        auto plugin = Plugin::open(path, error, options);
        if (plugin && plugin->ok()) {
            plugin->dispatch(0); // effOpen
            plugin->setSampleRate(44100.0f);
            plugin->setBlockSize(4096);
            plugin->setActive(true);
            return plugin;
        }
    }
    std::fprintf(stderr, "plugin_bench: cannot load %s: %s\n", path.c_str(), error.c_str());
    return nullptr;
}

struct Signal {
    std::vector<float> inL, inR, outL, outR;
    std::vector<double> dInL, dInR, dOutL, dOutR;
    explicit Signal(size_t n) : inL(n), inR(n), outL(n), outR(n), dInL(n), dInR(n), dOutL(n), dOutR(n) {
        for (size_t i = 0; i < n; ++i) {
            inL[i] = static_cast<float>(0.5 * std::sin(0.0123 * static_cast<double>(i)) +
                                        0.1 * std::sin(0.37 * static_cast<double>(i)));
            inR[i] = static_cast<float>(0.4 * std::cos(0.0071 * static_cast<double>(i)));
            dInL[i] = inL[i];
            dInR[i] = inR[i];
        }
    }
};

constexpr int32_t kFramesPerRep = 1 << 19;

// Median over repetitions of the time per frame of kFramesPerRep frames.
double nsPerFrame(Plugin& p, Signal& s, int32_t block, bool useDouble, int reps) {
    std::vector<double> times;
    for (int r = 0; r < reps; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int32_t done = 0; done < kFramesPerRep; done += block) {
            if (useDouble)
                p.processDouble(s.dInL.data(), s.dInR.data(), s.dOutL.data(), s.dOutR.data(), block);
            else
                p.processFloat(s.inL.data(), s.inR.data(), s.outL.data(), s.outR.data(), block);
        }
        const auto t1 = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / kFramesPerRep);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void configure(Plugin& p, const Config& c) {
    for (int i = 0; i < 6; ++i) p.setParameter(i, c.value[i]);
}

const Config* findConfig(const char* name) {
    for (const Config& c : kSettings)
        if (std::strcmp(c.name, name) == 0) return &c;
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    std::string kresl5 = KRESL5_PLUGIN_PATH;
    std::vector<std::string> yardsticks;
    int reps = 9;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--kresl5" && i + 1 < argc) {
            kresl5 = argv[++i];
        } else if (a == "--yardstick" && i + 1 < argc) {
            yardsticks.push_back(argv[++i]);
        } else if (a == "--reps" && i + 1 < argc) {
            reps = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--count" && i + 3 < argc) {
            // One fixed float run for an instruction count.
            auto p = load(argv[i + 1]);
            const Config* c = findConfig(argv[i + 2]);
            if (!p || !c) return 2;
            configure(*p, *c);
            const int32_t frames = std::atoi(argv[i + 3]);
            Signal s(512);
            for (int32_t done = 0; done < frames; done += 512)
                p->processFloat(s.inL.data(), s.inR.data(), s.outL.data(), s.outR.data(), 512);
            return 0;
        } else {
            std::fprintf(stderr, "usage: plugin_bench [--kresl5 PATH] [--yardstick PATH]... [--reps N]\n");
            return 2;
        }
    }
    if (yardsticks.empty())
        yardsticks = {"/usr/lib/vst/3BandEQ-vst.so", "/usr/lib/vst/MaBitcrush-vst.so"};

    auto ours = load(kresl5);
    if (!ours) return 1;
    std::vector<std::unique_ptr<Plugin>> others;
    for (const std::string& y : yardsticks) {
        others.push_back(load(y));
        if (!others.back()) return 1;
    }
    Signal signal(4096);

    std::printf("ns per stereo frame, median of %d repetitions of %d frames, 44100 Hz\n", reps, kFramesPerRep);
    std::vector<std::vector<double>> yard(others.size());
    for (size_t y = 0; y < others.size(); ++y)
        for (int32_t block : kBlockSizes) {
            yard[y].push_back(nsPerFrame(*others[y], signal, block, false, reps));
            std::printf("%-32s float  block %5d  %8.2f\n", yardsticks[y].c_str(), block, yard[y].back());
        }
    std::printf("\n%-10s %-6s %6s %9s", "Kresl5", "block", "size", "ns/frame");
    for (const std::string& y : yardsticks) std::printf("  x %-22s", y.substr(y.rfind('/') + 1).c_str());
    std::printf("\n");
    for (const Config& c : kSettings) {
        configure(*ours, c);
        for (bool useDouble : {false, true}) {
            std::vector<double> row;
            for (size_t b = 0; b < std::size(kBlockSizes); ++b) {
                const double ns = nsPerFrame(*ours, signal, kBlockSizes[b], useDouble, reps);
                std::printf("%-10s %-6s %6d %9.2f", c.name, useDouble ? "double" : "float", kBlockSizes[b], ns);
                for (size_t y = 0; y < others.size(); ++y) std::printf("  %24.2f", ns / yard[y][b]);
                std::printf("\n");
                row.push_back(ns);
            }
            std::printf("%-10s %-6s   32/4096 per-frame ratio %.2f\n", c.name, useDouble ? "double" : "float",
                        row.front() / row.back());
        }
    }
    return 0;
}
