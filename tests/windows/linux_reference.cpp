// SPDX-License-Identifier: MIT
// Writes the reference output of the Linux plug-in for the Windows tests:
// every case of reference_cases.h through the built Kresl5.so, loaded and
// driven as a host does, with its noise generators seeded as a Windows
// plug-in seeds them in a fresh thread (see windows_rand.c).
// Usage: kresl5_linux_reference OUTPUT_FILE
#include <cstdio>
#include <string>

#include "kresl5/vsthost.h"
#include "reference_cases.h"

// Runs each audio case through its own newly opened plug-in and gathers seeds and sample bytes in
// memory, then writes them as one file. For each case, main restarts the rand sequence, opens the
// plug-in and hands it to runPlugin, which reads the seeds before it applies the case's settings.
// The restart has to come before the open, because the effect draws its seeds when it is created.
extern "C" void kresl5_restart_windows_rand(void);

using namespace kresl5;

namespace {

template <typename Sample>
wintest::ReferenceCase runPlugin(host::Plugin& plugin, const wintest::AudioCase& c) {
    wintest::ReferenceCase out;
    double silence[2] = {0.0, 0.0}, first[2];
    // This frame runs at the default settings and advances the plug-in's state, so whatever is
    // compared with this output must process the same frame first.
    plugin.processDouble(&silence[0], &silence[1], &first[0], &first[1], 1);
    out.seedL = wintest::seedFromSilentFrame(first[0]);
    out.seedR = wintest::seedFromSilentFrame(first[1]);
    plugin.setSampleRate(c.sampleRate);
    for (int32_t i = 0; i < kParameterCount; ++i) plugin.setParameter(i, c.params[i]);
    const std::vector<Sample> samples = wintest::runCase<Sample>(
        [&](const Sample* inL, const Sample* inR, Sample* outL, Sample* outR, int32_t n) {
            if constexpr (sizeof(Sample) == sizeof(double))
                plugin.processDouble(inL, inR, outL, outR, n);
            else
                plugin.processFloat(inL, inR, outL, outR, n);
        });
    // For a float case this is 2 x 12000 x 4 = 96000 bytes, the exact size readReference expects.
    out.bytes = wintest::bytesOf(samples);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FILE\n", argv[0]);
        return 2;
    }
    std::vector<wintest::ReferenceCase> cases;
    for (const wintest::AudioCase& c : wintest::kAudioCases) {
        kresl5_restart_windows_rand();
        std::string error;
        auto plugin = host::Plugin::open(KRESL5_PLUGIN_PATH, error);
        if (!plugin || !plugin->ok()) {
            std::fprintf(stderr, "cannot open the plug-in: %s\n", error.c_str());
            return 1;
        }
        cases.push_back(c.doubleBlock ? runPlugin<double>(*plugin, c)
                                      : runPlugin<float>(*plugin, c));
        // Draws of 41 and 18467 give seeds 4294967255 and 4294948829; any others end the run.
        if (cases.back().seedL != wintest::kFreshSeedL ||
            cases.back().seedR != wintest::kFreshSeedR) {
            std::fprintf(stderr,
                         "the plug-in drew seeds %u and %u, not those of the Windows "
                         "generator: its rand was not replaced\n",
                         cases.back().seedL, cases.back().seedR);
            return 1;
        }
    }
    // Reached only when every case has passed, so an earlier failure leaves an existing output
    // file untouched.
    if (!wintest::writeReference(argv[1], cases)) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("wrote %zu cases of %d frames to %s\n", cases.size(), wintest::kCaseFrames,
                argv[1]);
    return 0;
}
