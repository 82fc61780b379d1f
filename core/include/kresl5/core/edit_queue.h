// SPDX-License-Identifier: MIT
// The window's edits on their way to a host that takes them from the audio
// thread (a CLAP host reads them from process or flush): a fixed ring with one
// writer, the window's thread, and one reader at a time. Neither side waits,
// allocates or calls the system; when the ring is full, an edit is dropped
// (the value itself is stored already, only its report is lost).
#pragma once

#include <atomic>
#include <cstdint>

namespace kresl5::core {

struct QueuedEdit {
    enum Kind : uint8_t { begin, perform, end } kind;
    int32_t index;
    double value;
};

class EditQueue {
public:
    static constexpr uint32_t kSize = 256; // a power of two

    bool push(const QueuedEdit& edit) {
        const uint32_t head = head_.load(std::memory_order_relaxed);
        if (head - tail_.load(std::memory_order_acquire) >= kSize) return false;
        ring_[head & (kSize - 1)] = edit;
        head_.store(head + 1, std::memory_order_release);
        return true;
    }
    bool pop(QueuedEdit& edit) {
        const uint32_t tail = tail_.load(std::memory_order_relaxed);
        if (tail == head_.load(std::memory_order_acquire)) return false;
        edit = ring_[tail & (kSize - 1)];
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

private:
    QueuedEdit ring_[kSize] = {};
    std::atomic<uint32_t> head_{0};
    std::atomic<uint32_t> tail_{0};
};

} // namespace kresl5::core
