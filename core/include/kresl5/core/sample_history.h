// SPDX-License-Identifier: MIT
// The last few thousand input and output samples of one channel, for the
// window's picture of what the effect does. The audio thread writes, the
// window's thread reads; neither waits for the other.
//
// Two rings of relaxed atomic floats and one frame count: the input is
// written before a block is processed (an in-place block overwrites it) and
// the output after, which publishes the block. A frame the writer overtakes
// while a reader copies it is simply newer, which a picture can live with.
// Writing costs nothing while no window listens.
#pragma once

#include <atomic>
#include <cstdint>

namespace kresl5::core {

class SampleHistory {
public:
    static constexpr uint32_t kFrames = 4096; // a power of two

    SampleHistory() {
        for (uint32_t i = 0; i < kFrames; ++i) {
            in_[i].store(0.0f, std::memory_order_relaxed);
            out_[i].store(0.0f, std::memory_order_relaxed);
        }
    }
    SampleHistory(const SampleHistory&) = delete;
    SampleHistory& operator=(const SampleHistory&) = delete;

    // Any thread: whether the audio thread keeps the rings filled.
    void listen(bool on) { listening_.store(on, std::memory_order_relaxed); }
    bool listening() const { return listening_.load(std::memory_order_relaxed); }

    // Audio thread, once per block: the input before it is processed, then the
    // output, which makes the block's frames readable. Real-time safe; null
    // or empty blocks write nothing.
    template <typename Sample>
    void writeInput(const Sample* samples, int32_t frames) {
        write(in_, samples, frames);
    }
    template <typename Sample>
    void writeOutput(const Sample* samples, int32_t frames) {
        if (write(out_, samples, frames))
            count_.store(count_.load(std::memory_order_relaxed) + kept(frames),
                         std::memory_order_release);
    }

    // Any thread: the frames written since the start.
    uint64_t frames() const { return count_.load(std::memory_order_acquire); }

    // Reader: the last count frames (at most kFrames) into in and out, the
    // oldest first; frames never written read as 0. Answers frames().
    uint64_t read(float* in, float* out, uint32_t count) const {
        if (count > kFrames) count = kFrames;
        const uint64_t end = frames();
        for (uint32_t i = 0; i < count; ++i) {
            const bool written = end >= count - i;
            const uint64_t at = (end - count + i) & (kFrames - 1);
            in[i] = written ? in_[at].load(std::memory_order_relaxed) : 0.0f;
            out[i] = written ? out_[at].load(std::memory_order_relaxed) : 0.0f;
        }
        return end;
    }

private:
    // Only the last kFrames of a long block can stay.
    static uint64_t kept(int32_t frames) {
        return frames > static_cast<int32_t>(kFrames) ? kFrames : static_cast<uint64_t>(frames);
    }
    template <typename Sample>
    bool write(std::atomic<float>* ring, const Sample* samples, int32_t frames) {
        if (!samples || frames <= 0 || !listening()) return false;
        uint64_t at = count_.load(std::memory_order_relaxed);
        for (int32_t i = frames - static_cast<int32_t>(kept(frames)); i < frames; ++i, ++at)
            ring[at & (kFrames - 1)].store(static_cast<float>(samples[i]),
                                           std::memory_order_relaxed);
        return true;
    }

    std::atomic<float> in_[kFrames];
    std::atomic<float> out_[kFrames];
    std::atomic<uint64_t> count_{0};
    std::atomic<bool> listening_{false};
};

} // namespace kresl5::core
