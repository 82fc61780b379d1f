// SPDX-License-Identifier: MIT
// Main-thread traffic while the audio thread processes, through the built
// Kresl5.clap: state loads and saves, value queries and texts on one thread,
// blocks with parameter events on another. Meant for ThreadSanitizer (the
// tsan preset), which must report nothing; elsewhere it checks that every
// stored value stays one the plug-in can hold.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

#include "joined_thread.h"
#include "kresl5/claphost.h"
#include "plugin_path.h"

using namespace kresl5::host;

TEST(ClapThreads, MainThreadCallsWhileTheAudioThreadProcesses) {
    std::string error;
    auto module = ClapModule::open(kresl5::test::clapPath(), error);
    ASSERT_TRUE(module) << error;
    auto instance = ClapInstance::create(*module, error);
    ASSERT_TRUE(instance) << error;
    ASSERT_TRUE(instance->activate(48000.0, 256));

    std::atomic<bool> done{false};
    // Runs its 400 blocks and ends by itself, also when a check here fails.
    kresl5::test::JoinedThread audio([&] {
        instance->startProcessing();
        std::vector<float> l(256, 0.25f), r(256, -0.25f);
        EventList events;
        for (int block = 0; block < 400; ++block) {
            events.clear();
            events.paramValue(static_cast<uint32_t>(block % 256), block % 6, (block % 11) / 10.0);
            const float* in[2] = {l.data(), r.data()};
            float* out[2] = {l.data(), r.data()};
            instance->process(in, out, 256, &events);
            for (size_t i = 0; i < l.size(); ++i) l[i] = std::isfinite(l[i]) ? l[i] * 0.5f : 0.0f;
        }
        instance->stopProcessing();
        done = true;
    });
    const std::vector<unsigned char> state = instance->save();
    int rounds = 0;
    while (!done || rounds < 10) {
        ASSERT_TRUE(instance->load(state, 7));
        for (clap_id i = 0; i < 6; ++i) {
            const double v = instance->value(i);
            EXPECT_TRUE(v >= 0.0 && v <= 1.0) << v;
            EXPECT_FALSE(instance->text(i, v).empty());
        }
        EXPECT_EQ(instance->save().size(), 24u);
        ++rounds;
    }
    audio.join();
}
