// SPDX-License-Identifier: MIT
// The six values the engine works on: their order, their defaults and the
// stored values that host threads write while the audio thread reads. How
// hosts see them (names, symbols, ranges, display) is the plug-in core's
// parameter table.
#pragma once

#include <atomic>
#include <cstdint>

namespace kresl5 {

enum ParameterIndex : int32_t {
    kKresl = 0,
    kTrim = 1,
    kSquare = 2,
    kBright = 3,
    kBassis = 4,
    kOutput = 5,
    kParameterCount = 6
};

// Normalised, in index order: every stage that could change the signal is off.
inline constexpr float kDefaultValues[kParameterCount] = {1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f};

// One whole 32-bit float per parameter, read and written with relaxed atomics:
// hosts store values from any thread while a block runs, and the engine takes a
// snapshot once per block. Nothing here clamps: values are stored as given.
class ParameterSet {
public:
    ParameterSet() { reset(); }
    ParameterSet(const ParameterSet&) = delete;
    ParameterSet& operator=(const ParameterSet&) = delete;

    void reset() {
        for (int32_t i = 0; i < kParameterCount; ++i) set(i, kDefaultValues[i]);
    }
    static constexpr bool valid(int32_t index) { return index >= 0 && index < kParameterCount; }

    // Caller guarantees a valid index.
    float get(int32_t index) const { return values_[index].load(std::memory_order_relaxed); }
    void set(int32_t index, float value) { values_[index].store(value, std::memory_order_relaxed); }

    // The values as one block sees them.
    struct Snapshot {
        float value[kParameterCount];
    };
    Snapshot snapshot() const {
        Snapshot s{};
        for (int32_t i = 0; i < kParameterCount; ++i) s.value[i] = get(i);
        return s;
    }

private:
    std::atomic<float> values_[kParameterCount];
};

static_assert(sizeof(std::atomic<float>) == 4, "a parameter is one 32-bit float");
static_assert(std::atomic<float>::is_always_lock_free, "parameter access must not lock");

} // namespace kresl5
