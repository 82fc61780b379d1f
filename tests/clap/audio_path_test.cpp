// SPDX-License-Identifier: MIT
// The audio-thread calls of the built Kresl5.clap allocate nothing, take no
// lock and call no system-call wrapper: process with float and double buffers
// and parameter events inside the blocks, flush while active, reset. Counted
// by the stand-ins for the run-time functions (tests/stress/interpose.cpp)
// that this program exports; everything the calls need is set up before.
#include <gtest/gtest.h>

#include <vector>

#include "audio_path.h"
#include "kresl5/claphost.h"
#include "plugin_path.h"

using namespace kresl5::host;
namespace path = kresl5::stress::audio_path;

TEST(ClapAudioPath, ProcessFlushAndResetAllocateLockAndCallNothing) {
    std::string error;
    auto module = ClapModule::open(kresl5::test::clapPath(), error);
    ASSERT_TRUE(module) << error;
    auto instance = ClapInstance::create(*module, error);
    ASSERT_TRUE(instance) << error;
    ASSERT_TRUE(instance->activate(48000.0, 1024));
    ASSERT_TRUE(instance->startProcessing());

    std::vector<float> f(2 * 1024, 0.25f);
    std::vector<double> d(2 * 1024, -0.25);
    const float* fin[2] = {f.data(), f.data() + 1024};
    float* fout[2] = {f.data(), f.data() + 1024};
    const double* din[2] = {d.data(), d.data() + 1024};
    double* dout[2] = {d.data(), d.data() + 1024};
    EventList events, full;
    events.paramValue(0, 0, 0.4);
    events.paramValue(300, 2, 0.6);
    events.paramValue(1023, 4, 2.0);
    for (uint32_t i = 0; i < 300; ++i)
        full.paramValue(i, i % 6, (i % 10) / 10.0); // past the list's capacity

    path::begin();
    for (int block = 0; block < 20; ++block) {
        instance->process(fin, fout, 1024, &events);
        instance->process(din, dout, 1024, &events);
    }
    instance->process(fin, fout, 1024, &full);
    instance->process(din, dout, 0, &events);
    instance->flush(events);
    instance->reset();
    instance->process(din, dout, 512, &full);
    const path::Counts counts = path::end();
    EXPECT_EQ(counts.total(), 0) << counts.describe();
}
