// SPDX-License-Identifier: MIT
// The LV2 library's run call allocates nothing, takes no lock and calls no
// system-call wrapper, whatever the controls hold and however the ports are
// connected. The library is opened with dlopen and driven through the
// descriptor it exports; the counting stand-ins for the run-time functions
// are those of the stress tests (tests/stress/interpose.cpp).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <lv2/core/lv2.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "audio_path.h"
#include "ports.h"

namespace kresl5::lv2 {
namespace {

namespace path = stress::audio_path;

TEST(Lv2AudioPath, RunAllocatesLocksAndCallsNothing) {
    void* library = dlopen(KRESL5_LV2_BUNDLE "/Kresl5.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"));
    ASSERT_NE(entry, nullptr);
    const LV2_Descriptor* d = entry(0);
    ASSERT_NE(d, nullptr);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float settings[][kParameterCount] = {{1, 1, 0, 1, 0, 1},
                                               {0.35f, 0.8f, 0.4f, 0.6f, 0.3f, 0.9f},
                                               {0, 0, 1, 0, 1, 0},
                                               {nan, -3, 9, nan, 2, -1}};
    for (double rate : {1.0, 44100.0, 768000.0}) {
        LV2_Handle h = d->instantiate(d, rate, KRESL5_LV2_BUNDLE "/", nullptr);
        ASSERT_NE(h, nullptr);
        float controls[kParameterCount];
        for (uint32_t i = 0; i < kParameterCount; ++i) d->connect_port(h, i, &controls[i]);
        std::vector<float> in[2], out[2];
        for (int c = 0; c < 2; ++c) {
            in[c].resize(4096);
            out[c].resize(4096);
            for (size_t i = 0; i < in[c].size(); ++i)
                in[c][i] = static_cast<float>(0.7 * std::sin(0.01 * static_cast<double>(i) + c));
        }
        for (const auto& s : settings) {
            std::copy(s, s + kParameterCount, controls);
            for (uint32_t frames : {0u, 1u, 64u, 511u, 4096u}) {
                const bool inPlace = frames % 2 == 1;
                d->connect_port(h, kInputLeft, in[0].data());
                d->connect_port(h, kInputRight, in[1].data());
                d->connect_port(h, kOutputLeft, inPlace ? in[0].data() : out[0].data());
                d->connect_port(h, kOutputRight, inPlace ? in[1].data() : out[1].data());
                if (frames == 64) d->connect_port(h, kOutputRight, nullptr);
                path::begin();
                d->run(h, frames);
                const path::Counts c = path::end();
                ASSERT_EQ(c.total(), 0) << frames << " frames at " << rate << " Hz"
                                        << (inPlace ? " in place" : "") << ": " << c.describe();
            }
        }
        d->cleanup(h);
    }
    dlclose(library);
}

} // namespace
} // namespace kresl5::lv2
