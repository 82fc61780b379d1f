// SPDX-License-Identifier: MIT
// Parameter traffic from two host threads while the audio thread processes
// blocks: one thread stores values (one at a time, whole chunks, and the
// sample rate), the other reads them back and asks for their display texts.
// Each value is one relaxed-atomic 32-bit float, so this is free of data
// races (checked under ThreadSanitizer by scripts/ci/25-tsan.sh).
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "stress_support.h"

namespace kresl5::stress {
namespace {

TEST(VstThreads, ParameterWritesAndReadsFromTwoThreadsWhileBlocksRun) {
    auto p = openSeeded(31);
    ASSERT_TRUE(p && p->ok());
    p->setActive(true);
    const std::vector<float> values = fuzzValues();
    std::atomic<bool> done{false};
    std::atomic<long> writes{0}, reads{0}, overruns{0};

    std::thread writer([&] {
        size_t k = 0;
        while (!done.load(std::memory_order_relaxed)) {
            const float v = values[k % values.size()];
            p->setParameter(static_cast<int32_t>(k % 6), v);
            if (k % 16 == 0) {
                float chunk[6];
                for (int i = 0; i < 6; ++i) chunk[i] = values[(k + size_t(i)) % values.size()];
                p->setChunk(chunk, sizeof chunk);
                (void)p->getChunk();
            }
            if (k % 64 == 0) p->setSampleRate(static_cast<float>(kRates[(k / 64) % kRateCount]));
            ++k;
            writes.fetch_add(1, std::memory_order_relaxed);
        }
    });
    std::thread reader([&] {
        size_t k = 0;
        unsigned char text[32];
        while (!done.load(std::memory_order_relaxed)) {
            const auto i = static_cast<int32_t>(k % 6);
            (void)p->getParameter(i);
            std::memset(text, 0xAA, sizeof text);
            p->dispatch(vst::effGetParamDisplay, i, 0, text);
            for (size_t b = 9; b < sizeof text; ++b)
                if (text[b] != 0xAA) overruns.fetch_add(1, std::memory_order_relaxed);
            if (std::memchr(text, 0, 9) == nullptr)
                overruns.fetch_add(1, std::memory_order_relaxed);
            ++k;
            reads.fetch_add(1, std::memory_order_relaxed);
        }
    });

    // The audio thread: float and double blocks of changing sizes, until both
    // other threads have done a fair amount of work (at most ten seconds).
    std::vector<float> fl(2048), fr(2048);
    std::vector<double> dl(2048), dr(2048);
    for (size_t f = 0; f < fl.size(); ++f) {
        fl[f] = static_cast<float>(signal(f, 0));
        fr[f] = static_cast<float>(signal(f, 1));
        dl[f] = signal(f, 0);
        dr[f] = signal(f, 1);
    }
    const auto start = std::chrono::steady_clock::now();
    long blocks = 0;
    while (blocks < 400 || writes.load() < 2000 || reads.load() < 2000) {
        const auto n = static_cast<int32_t>(1 + (blocks * 37) % 2048);
        if (blocks % 2)
            p->processFloat(fl.data(), fr.data(), fl.data(), fr.data(), n);
        else
            p->processDouble(dl.data(), dr.data(), dl.data(), dr.data(), n);
        ++blocks;
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(10)) break;
    }
    done = true;
    writer.join();
    reader.join();
    EXPECT_GE(blocks, 400);
    EXPECT_GT(writes.load(), 0);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(overruns.load(), 0) << "display texts beyond 8 characters and a NUL";
    // The instance still answers as before.
    p->setParameter(0, 0.25f);
    EXPECT_EQ(p->getParameter(0), 0.25f);
    EXPECT_EQ(p->close(), 1);
}

} // namespace
} // namespace kresl5::stress
