// SPDX-License-Identifier: MIT
// Parameter traffic from two host threads while the render thread renders:
// one thread sets values through the parameter request and restores saved
// states, the other reads the values back. Every value is one relaxed-atomic
// 32-bit float in the unit's global element, read by each kernel once per
// call (checked under ThreadSanitizer by scripts/ci/25-tsan.sh).
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "host.h"
#include "stress_support.h"

namespace kresl5::stress {
namespace {

// Prepares a two-channel unit fed from a long precomputed signal, then renders blocks of changing
// size on the test's own thread while a writer and a reader thread call into the same unit. The
// three share the unit, the done flag and the counters. Both workers loop until done is set, and
// the saved state must outlive the writer, so it is released after the joins.
TEST(AuThreads, ParameterWritesAndReadsFromTwoThreadsWhileRendering) {
    ::host::Unit unit;
    ASSERT_EQ(unit.openStatus, noErr);
    ASSERT_EQ(unit.setFormats(2, false, 48000.0), noErr);
    ::host::Source source;
    const size_t total = 1u << 20;
    for (int c = 0; c < 2; ++c) {
        std::vector<float> v(total);
        for (size_t f = 0; f < total; ++f) v[f] = static_cast<float>(signal(f, c));
        source.signal.push_back(std::move(v));
    }
    ASSERT_EQ(source.attach(unit), noErr);
    ASSERT_EQ(unit.initialize(), noErr);
    CFPropertyListRef saved = nullptr;
    UInt32 size = sizeof saved;
    ASSERT_EQ(
        unit.getPropertyRaw(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &saved, size),
        noErr);

    const std::vector<float> values = fuzzValues();
    std::atomic<bool> done{false};
    // Failures are counted while the threads run and checked after the joins. An ASSERT in between
    // would return with joinable std::thread objects, whose destructors end the program.
    std::atomic<long> writes{0}, reads{0}, failures{0};
    std::thread writer([&] {
        size_t k = 0;
        while (!done.load(std::memory_order_relaxed)) {
            // The 199 fuzz values and six parameters share no common factor, so 1194 writes in a
            // row give every value to every parameter; the loop's target of 2000 covers all pairs.
            if (unit.setParameter(static_cast<AudioUnitParameterID>(k % 6),
                                  values[k % values.size()]) != noErr)
                failures.fetch_add(1, std::memory_order_relaxed);
            if (k % 100 == 0) {
                CFPropertyListRef state = saved;
                if (unit.setProperty(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                     state) != noErr)
                    failures.fetch_add(1, std::memory_order_relaxed);
            }
            ++k;
            writes.fetch_add(1, std::memory_order_relaxed);
        }
    });
    std::thread reader([&] {
        size_t k = 0;
        while (!done.load(std::memory_order_relaxed)) {
            Float32 v = 0.0f;
            if (unit.getParameter(static_cast<AudioUnitParameterID>(k % 6), v) != noErr)
                failures.fetch_add(1, std::memory_order_relaxed);
            ++k;
            reads.fetch_add(1, std::memory_order_relaxed);
        }
    });

    const auto start = std::chrono::steady_clock::now();
    long calls = 0;
    while (calls < 400 || writes.load() < 2000 || reads.load() < 2000) {
        // Sizes run from 1 to 1156: call 0 gives 1, call 1 gives 38, call 32 wraps to 29. As 37
        // and 1156 share no factor, no size repeats within 1156 calls.
        const auto n = static_cast<UInt32>(1 + (calls * 37) % 1156);
        if (source.position + n > total) source.position = 0;
        ::host::Buffers buffers(2, false, n);
        if (unit.render(n, buffers.list()) != noErr)
            failures.fetch_add(1, std::memory_order_relaxed);
        ++calls;
        // Bounds the wait for the workers' 2000 calls on a slow machine; the checks below then
        // need only one from each.
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(10)) break;
    }
    done = true;
    writer.join();
    reader.join();
    CFRelease(saved);
    EXPECT_GE(calls, 400);
    EXPECT_GT(writes.load(), 0);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
} // namespace kresl5::stress
