// SPDX-License-Identifier: MIT
// Side-by-side cost of Kresl5 and two simple effects, all loaded as VST 2.4
// plug-ins through the test host, in one run: nanoseconds per stereo frame
// (median of several repetitions) and Kresl5's cost as a ratio to each.
//
//   plugin_bench [--kresl5 PATH] [--baseline PATH] [--yardstick PATH]... [--reps N]
//     (--baseline: an earlier build of Kresl5, measured with the same settings)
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

using kresl5::bench::kSettings;
using kresl5::host::HostOptions;
using kresl5::host::Plugin;
using Config = kresl5::bench::Setting;

const int32_t kBlockSizes[] = {32, 512, 4096};

// The loader finds the entry under either name the library exports.
std::unique_ptr<Plugin> load(const std::string& path) {
    std::string error;
    auto plugin = Plugin::open(path, error, HostOptions{});
    if (plugin && plugin->ok()) {
        plugin->dispatch(0); // effOpen
        plugin->setSampleRate(44100.0f);
        plugin->setBlockSize(4096);
        plugin->setActive(true);
        return plugin;
    }
    std::fprintf(stderr, "plugin_bench: cannot load %s: %s\n", path.c_str(), error.c_str());
    return nullptr;
}

struct Signal {
    std::vector<float> inL, inR, outL, outR;
    std::vector<double> dInL, dInR, dOutL, dOutR;
    explicit Signal(size_t n)
        : inL(n), inR(n), outL(n), outR(n), dInL(n), dInR(n), dOutL(n), dOutR(n) {
        for (size_t i = 0; i < n; ++i) {
            inL[i] = static_cast<float>(0.5 * std::sin(0.0123 * static_cast<double>(i)) +
                                        0.1 * std::sin(0.37 * static_cast<double>(i)));
            inR[i] = static_cast<float>(0.4 * std::cos(0.0071 * static_cast<double>(i)));
            dInL[i] = inL[i];
            dInR[i] = inR[i];
        }
    }
};

constexpr int32_t kFramesPerRep = 1 << 18;

// Time per frame of one repetition of kFramesPerRep frames.
double timeOnce(Plugin& p, Signal& s, int32_t block, bool useDouble) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int32_t done = 0; done < kFramesPerRep; done += block) {
        if (useDouble)
            p.processDouble(s.dInL.data(), s.dInR.data(), s.dOutL.data(), s.dOutR.data(), block);
        else
            p.processFloat(s.inL.data(), s.inR.data(), s.outL.data(), s.outR.data(), block);
    }
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / kFramesPerRep;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The plug-ins take turns within every repetition, so that a busy machine
// slows all of them alike; the ratios are medians of each repetition's ratio.
// The first `measured` plug-ins (Kresl5 and an earlier build of it) run the
// block kind asked for; yardsticks always run the float block.
struct Turns {
    std::vector<std::vector<double>> times; // per plug-in, per repetition
    double ns(size_t i) const { return median(times[i]); }
    // The cost of plug-in a over plug-in b.
    double ratio(size_t a, size_t b) const {
        std::vector<double> r;
        for (size_t k = 0; k < times[a].size(); ++k) r.push_back(times[a][k] / times[b][k]);
        return median(r);
    }
};

Turns takeTurns(const std::vector<Plugin*>& plugins, size_t measured, Signal& s, int32_t block,
                bool useDouble, int reps) {
    Turns t;
    t.times.resize(plugins.size());
    for (int r = 0; r < reps; ++r)
        for (size_t i = 0; i < plugins.size(); ++i)
            t.times[i].push_back(timeOnce(*plugins[i], s, block, i < measured && useDouble));
    return t;
}

void configure(Plugin& p, const Config& c) {
    for (int i = 0; i < 6; ++i) p.setParameter(i, c.value[i]);
}

const Config* findConfig(const char* name) {
    for (const Config& c : kSettings)
        if (std::strcmp(c.name, name) == 0) return &c;
    return nullptr;
}

std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

} // namespace

int main(int argc, char** argv) {
    std::string kresl5 = KRESL5_PLUGIN_PATH;
    std::string baseline;
    std::vector<std::string> yardsticks;
    int reps = 9;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--kresl5" && i + 1 < argc) {
            kresl5 = argv[++i];
        } else if (a == "--baseline" && i + 1 < argc) {
            baseline = argv[++i];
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
            std::fprintf(
                stderr,
                "usage: plugin_bench [--kresl5 PATH] [--baseline PATH] [--yardstick PATH]... "
                "[--reps N]\n"
                "       plugin_bench --count PATH SETTING FRAMES\n");
            return 2;
        }
    }
    if (yardsticks.empty())
        yardsticks = {"/usr/lib/vst/3BandEQ-vst.so", "/usr/lib/vst/MaBitcrush-vst.so"};

    // Kresl5, then the earlier build of it when given, then the yardsticks.
    std::vector<std::string> paths = {kresl5};
    if (!baseline.empty()) paths.push_back(baseline);
    const size_t measured = paths.size();
    paths.insert(paths.end(), yardsticks.begin(), yardsticks.end());
    std::vector<std::unique_ptr<Plugin>> loaded;
    std::vector<Plugin*> plugins;
    for (const std::string& path : paths) {
        loaded.push_back(load(path));
        if (!loaded.back()) return 1;
        plugins.push_back(loaded.back().get());
    }
    Signal signal(4096);

    std::printf("%s\n", kresl5.c_str());
    if (!baseline.empty()) std::printf("baseline (\"before\"): %s\n", baseline.c_str());
    std::printf("ns per stereo frame, median of %d repetitions of %d frames, 44100 Hz;\n"
                "the plug-ins take turns in every repetition; ratios are medians of per-repetition "
                "ratios\n\n",
                reps, kFramesPerRep);
    std::printf("%-9s %-6s %5s %9s", "setting", "block", "size", "Kresl5");
    if (!baseline.empty()) std::printf(" %9s %8s", "before", "ratio");
    for (size_t y = measured; y < paths.size(); ++y) {
        std::printf(" %18s %8s", baseName(paths[y]).c_str(), "ratio");
        if (!baseline.empty()) std::printf(" %8s", "before");
    }
    std::printf("\n");

    // The figures the summary repeats: float, 512-frame blocks, and the cost
    // of 32-frame blocks over 4096-frame ones, per setting.
    struct Summary {
        const char* setting;
        std::vector<double> ratioNow, ratioBefore; // per yardstick
        double smallOverLarge, smallOverLargeBefore;
    };
    std::vector<Summary> summary;
    for (const Config& c : kSettings) {
        for (size_t m = 0; m < measured; ++m) configure(*plugins[m], c);
        for (bool useDouble : {false, true}) {
            std::vector<double> perFrame, perFrameBefore;
            Summary line{c.name, {}, {}, 0.0, 0.0};
            for (int32_t block : kBlockSizes) {
                const Turns t = takeTurns(plugins, measured, signal, block, useDouble, reps);
                std::printf("%-9s %-6s %5d %9.2f", c.name, useDouble ? "double" : "float", block,
                            t.ns(0));
                if (!baseline.empty()) std::printf(" %9.2f %8.2f", t.ns(1), t.ratio(0, 1));
                for (size_t y = measured; y < plugins.size(); ++y) {
                    std::printf(" %18.2f %8.2f", t.ns(y), t.ratio(0, y));
                    if (!baseline.empty()) std::printf(" %8.2f", t.ratio(1, y));
                    if (!useDouble && block == 512) {
                        line.ratioNow.push_back(t.ratio(0, y));
                        if (!baseline.empty()) line.ratioBefore.push_back(t.ratio(1, y));
                    }
                }
                std::printf("\n");
                perFrame.push_back(t.ns(0));
                if (!baseline.empty()) perFrameBefore.push_back(t.ns(1));
            }
            std::printf("%-9s %-6s 32-frame blocks cost %.2f times 4096-frame blocks per frame",
                        c.name, useDouble ? "double" : "float", perFrame.front() / perFrame.back());
            if (!baseline.empty())
                std::printf(" (before: %.2f)", perFrameBefore.front() / perFrameBefore.back());
            std::printf("\n");
            if (!useDouble) {
                line.smallOverLarge = perFrame.front() / perFrame.back();
                line.smallOverLargeBefore =
                    baseline.empty() ? 0.0 : perFrameBefore.front() / perFrameBefore.back();
                summary.push_back(line);
            }
        }
    }

    std::printf("\nsummary, float block: cost ratio at 512-frame blocks to each yardstick%s;\n"
                "32-frame over 4096-frame blocks per frame\n",
                baseline.empty() ? "" : ", before and now");
    std::printf("%-9s", "setting");
    for (size_t y = measured; y < paths.size(); ++y) {
        const std::string name = baseName(paths[y]);
        if (!baseline.empty()) std::printf(" %24s", (name + " before").c_str());
        std::printf(" %24s", (name + (baseline.empty() ? "" : " now")).c_str());
    }
    if (!baseline.empty()) std::printf(" %12s", "32/4096 bef.");
    std::printf(" %12s\n", "32/4096");
    for (const Summary& line : summary) {
        std::printf("%-9s", line.setting);
        for (size_t y = 0; y < line.ratioNow.size(); ++y) {
            if (!baseline.empty()) std::printf(" %24.2f", line.ratioBefore[y]);
            std::printf(" %24.2f", line.ratioNow[y]);
        }
        if (!baseline.empty()) std::printf(" %12.2f", line.smallOverLargeBefore);
        std::printf(" %12.2f\n", line.smallOverLarge);
    }
    return 0;
}
