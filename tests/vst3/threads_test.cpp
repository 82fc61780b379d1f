// SPDX-License-Identifier: MIT
// A host's threads at once, as VST 3 hosts use them: the audio thread runs
// blocks with parameter changes while another thread loads and saves the
// state on both sides and a third sets, reads and shows the controller's
// values. Every value is one relaxed-atomic 32-bit float, so this is free of
// data races (checked under ThreadSanitizer by scripts/ci/25-tsan.sh).
#include <atomic>
#include <vector>

#include "fixture.h"
#include "joined_thread.h"

namespace kresl5::vst3test {
namespace {

TEST(Vst3Threads, StateAndControllerTrafficWhileBlocksRun) {
    auto l = load();
    ASSERT_TRUE(l);
    Effect& e = *l.effect;
    ASSERT_TRUE(e.start(44100.0, kSample32));
    std::atomic<bool> done{false};
    std::atomic<long> saves{0}, shows{0};
    const auto stop = [&] { done = true; };

    kresl5::test::JoinedThread stateThread(
        [&] {
            for (long k = 0; !done.load(std::memory_order_relaxed); ++k) {
                const float v = static_cast<float>(k % 13) / 12.0f;
                const float values[6] = {v, 1.0f - v, v * 0.5f, 0.25f, v, 0.75f};
                e.loadState(stateOf(values));
                bool ok = false;
                (void)e.state(&ok);
                if (ok) saves.fetch_add(1, std::memory_order_relaxed);
            }
        },
        stop);
    kresl5::test::JoinedThread controllerThread(
        [&] {
            IEditController* c = e.controller();
            for (long k = 0; !done.load(std::memory_order_relaxed); ++k) {
                const auto id = static_cast<ParamID>(k % 6);
                c->vtbl->setParamNormalized(c, id, static_cast<double>(k % 7) / 6.0);
                if (!e.parameterText(id, c->vtbl->getParamNormalized(c, id)).empty())
                    shows.fetch_add(1, std::memory_order_relaxed);
            }
        },
        stop);

    std::vector<float> in(256, 0.3f), out[2] = {std::vector<float>(256), std::vector<float>(256)};
    const float* i2[2] = {in.data(), in.data()};
    float* o2[2] = {out[0].data(), out[1].data()};
    ParameterChanges changes;
    for (int32 b = 0; b < 3000 || saves.load() < 50 || shows.load() < 50; ++b) {
        changes.clear();
        changes.add(static_cast<ParamID>(b % 6), b % 256, (b % 9) / 8.0);
        ASSERT_EQ(e.process(i2, o2, 256, &changes), kResultOk);
    }
    done = true;
    stateThread.join();
    controllerThread.join();
    EXPECT_GE(saves.load(), 50);
    EXPECT_GE(shows.load(), 50);
}

} // namespace
} // namespace kresl5::vst3test
