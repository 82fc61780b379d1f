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
// Yardsticks (all but the first) always run the float block.
struct Turns {
    std::vector<double> ns;     // per plug-in, median ns per frame
    std::vector<double> ratio;  // the first's cost over each plug-in's
};

Turns takeTurns(const std::vector<Plugin*>& plugins, Signal& s, int32_t block, bool useDouble, int reps) {
    std::vector<std::vector<double>> times(plugins.size());
    for (int r = 0; r < reps; ++r)
        for (size_t i = 0; i < plugins.size(); ++i)
            times[i].push_back(timeOnce(*plugins[i], s, block, i == 0 && useDouble));
    Turns t;
    for (size_t i = 0; i < plugins.size(); ++i) {
        t.ns.push_back(median(times[i]));
        std::vector<double> ratios;
        for (int r = 0; r < reps; ++r) ratios.push_back(times[0][r] / times[i][r]);
        t.ratio.push_back(median(ratios));
    }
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
            std::fprintf(stderr,
                         "usage: plugin_bench [--kresl5 PATH] [--yardstick PATH]... [--reps N]\n"
                         "       plugin_bench --count PATH SETTING FRAMES\n");
            return 2;
        }
    }
    if (yardsticks.empty())
        yardsticks = {"/usr/lib/vst/3BandEQ-vst.so", "/usr/lib/vst/MaBitcrush-vst.so"};

    std::vector<std::unique_ptr<Plugin>> loaded;
    loaded.push_back(load(kresl5));
    for (const std::string& y : yardsticks) loaded.push_back(load(y));
    std::vector<Plugin*> plugins;
    for (auto& p : loaded) {
        if (!p) return 1;
        plugins.push_back(p.get());
    }
    Signal signal(4096);

    std::printf("%s\nns per stereo frame, median of %d repetitions of %d frames, 44100 Hz;\n"
                "the plug-ins take turns in every repetition; ratios are medians of per-repetition ratios\n\n",
                kresl5.c_str(), reps, kFramesPerRep);
    std::printf("%-9s %-6s %5s %9s", "setting", "block", "size", "Kresl5");
    for (const std::string& y : yardsticks) {
        const std::string name = y.substr(y.rfind('/') + 1);
        std::printf(" %18s %8s", name.c_str(), "ratio");
    }
    std::printf("\n");
    for (const Config& c : kSettings) {
        configure(*plugins[0], c);
        for (bool useDouble : {false, true}) {
            std::vector<double> perFrame;
            for (int32_t block : kBlockSizes) {
                const Turns t = takeTurns(plugins, signal, block, useDouble, reps);
                std::printf("%-9s %-6s %5d %9.2f", c.name, useDouble ? "double" : "float", block, t.ns[0]);
                for (size_t y = 1; y < plugins.size(); ++y) std::printf(" %18.2f %8.2f", t.ns[y], t.ratio[y]);
                std::printf("\n");
                perFrame.push_back(t.ns[0]);
            }
            std::printf("%-9s %-6s 32-frame blocks cost %.2f times 4096-frame blocks per frame\n", c.name,
                        useDouble ? "double" : "float", perFrame.front() / perFrame.back());
        }
    }
    return 0;
}
