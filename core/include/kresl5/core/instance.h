// SPDX-License-Identifier: MIT
// One effect instance as a plug-in format holds it: the stereo instance (its
// parameters, engine state and block set-up) and the one-channel instance of
// a per-channel kernel. A format's layer translates its host's calls into
// these and nothing else.
//
// Threads: the parameters may be stored from any thread at any time. Every
// other operation of one instance belongs to one thread at a time (the audio
// thread while processing); the process operations allocate nothing, lock
// nothing, make no system call and never throw.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "kresl5/engine.h"
#include "kresl5/parameters.h"

namespace kresl5::core {

// One parameter change at a frame offset inside a block: the value is the
// stored value (hosts' values have passed fromHost).
struct ParameterChange {
    int32_t offset;
    int32_t index;
    float value;
};

// One block's parameter changes as a host hands them over, taken one at a time
// in time order: next gives the following change and answers true, or answers
// false when there is none left. Nothing is gathered into a list, so any
// number of changes keeps its timing. An offset below the one before takes
// effect where the block has got to. Called on the audio thread: next must not
// allocate, lock or throw.
class ChangeSource {
public:
    virtual bool next(ParameterChange& change) = 0;

protected:
    ~ChangeSource() = default;
};

// The changes of an array already in time order.
class ChangeArray final : public ChangeSource {
public:
    ChangeArray(const ParameterChange* changes, size_t count) : changes_(changes), count_(count) {}
    bool next(ParameterChange& change) override {
        if (at_ >= count_) return false;
        change = changes_[at_++];
        return true;
    }

private:
    const ParameterChange* changes_;
    size_t count_;
    size_t at_ = 0;
};

// Queues of points, one queue per parameter, each in time order, read where
// they lie (the host's own lists): how many queues, each one's parameter index
// (anything outside 0 to 5 is skipped), its number of points and each point's
// offset and value as the host sent it (false: the point is skipped).
class ParameterQueues {
public:
    virtual int32_t queueCount() = 0;
    virtual int64_t parameterOf(int32_t queue) = 0;
    virtual int32_t pointCount(int32_t queue) = 0;
    virtual bool point(int32_t queue, int32_t index, int32_t& offset, double& value) = 0;

protected:
    ~ParameterQueues() = default;
};

// The points of every queue merged into time order by one cursor per queue:
// the earliest point next, and of points at one offset, those of the earlier
// queue first, each queue's own in its order. Values pass fromHost. Holds
// cursors for kMaxQueues queues of known parameters (more than a host sends:
// it sends one queue per parameter); further queues are skipped.
class QueueMerge final : public ChangeSource {
public:
    static constexpr int32_t kMaxQueues = 64;

    explicit QueueMerge(ParameterQueues& queues);
    bool next(ParameterChange& change) override;

private:
    struct Cursor {
        int32_t queue;
        int32_t index; // parameter
        int32_t at;    // the next point to read
        int32_t count;
        bool ready; // offset and value hold the point at
        int32_t offset;
        double value;
    };
    // Reads the cursor's next readable point; false when none is left.
    bool advance(Cursor& c);

    ParameterQueues& queues_;
    Cursor cursors_[kMaxQueues];
    int32_t count_ = 0;
};

// Where an instance stands in its host's lifecycle, for formats whose hosts
// must activate an instance before it processes and may start and stop
// processing while it is active. Each step answers false, and changes
// nothing, when the host takes it out of order. Steps come on the host's main
// thread and the audio thread alike: the state is one atomic, read and
// written whole.
class Lifecycle {
public:
    bool activate();        // false when already active
    bool deactivate();      // false when not active; ends processing too
    bool startProcessing(); // false when not active or already processing
    bool stopProcessing();  // false when not processing

    bool active() const { return state_.load(std::memory_order_acquire) != kInactive; }
    bool processing() const { return state_.load(std::memory_order_acquire) == kProcessing; }

private:
    enum State : uint8_t { kInactive, kActive, kProcessing };
    bool step(State from, State to) {
        uint8_t expected = from;
        return state_.compare_exchange_strong(expected, to, std::memory_order_acq_rel);
    }
    std::atomic<uint8_t> state_{kInactive};
};

class StereoInstance {
public:
    // Parameters at their defaults, the engine state at its initial values and
    // the two generators seeded from the C library's rand, left first.
    StereoInstance();
    // The same with the given generator states (for tests and tools).
    StereoInstance(uint32_t noiseL, uint32_t noiseR);
    StereoInstance(const StereoInstance&) = delete;
    StereoInstance& operator=(const StereoInstance&) = delete;

    // The engine state at its initial values again, seeded from rand, left
    // first (for formats whose hosts ask for a reset).
    void reseed();
    void reseed(uint32_t noiseL, uint32_t noiseR);
    // A fresh start, for formats whose hosts expect one when they activate an
    // instance again: when any frame has run since the state was last set to
    // its initial values, reseed(); otherwise the state is fresh already and
    // nothing is drawn.
    void renew() {
        if (used_) reseed();
    }

    ParameterSet& parameters() { return parameters_; }
    const ParameterSet& parameters() const { return parameters_; }

    // Set outside processing, by the thread that owns the instance.
    void setSampleRate(double rate) { sampleRate_ = rate; }
    double sampleRate() const { return sampleRate_; }

    // One block: the parameters read once at its start. in[0]/out[0] are left,
    // [1] right; input and output may be the same buffers. A frame count of 0
    // or less processes nothing. Null channel pointers process nothing.
    void process(const float* const in[2], float* const out[2], int32_t frames);
    void process(const double* const in[2], double* const out[2], int32_t frames);

    // One block in slices at the offsets of the changes, taken from the
    // source as they come: the frames before the first change with the values
    // stored now, then each change applied to the parameters and the frames up
    // to the next one. An offset is clamped into the frames not yet processed
    // and the end of the block; changes at or after the end are applied after
    // the last frame. With 0 frames, or without usable buffers, the changes
    // are only applied. No limit on the number of changes; nothing allocated.
    void process(const float* const in[2], float* const out[2], int32_t frames,
                 ChangeSource& changes);
    void process(const double* const in[2], double* const out[2], int32_t frames,
                 ChangeSource& changes);

    // For tests and tools that compare states.
    const EngineState& engineState() const { return state_; }

    // The frame loop, chosen at creation by what the processor has; every
    // path gives the same bits. Tests and benchmarks may force one: false,
    // and no change, when it is not available.
    Path path() const { return path_; }
    bool setPath(Path path) {
        if (!pathAvailable(path)) return false;
        path_ = path;
        return true;
    }

private:
    template <typename Sample>
    void processSliced(const Sample* const in[2], Sample* const out[2], int32_t frames,
                       ChangeSource& changes);
    template <typename Sample>
    void processRange(const Sample* const in[2], Sample* const out[2], int32_t from, int32_t to);

    ParameterSet parameters_;
    EngineState state_; // directly after the parameters
    BlockSetUp setUp_;  // the per-block values, kept while nothing changes
    double sampleRate_ = 44100.0;
    Path path_ = fastestPath();
    bool used_ = false; // a frame has run since the state was initialised
};

// One channel for a host that runs a kernel per channel: the channel's share
// of the engine state and its block set-up. The parameters live with the host
// object; each call hands them over.
class ChannelInstance {
public:
    // All zero until the first reset: creating a kernel draws nothing from
    // rand, its host's reset does.
    ChannelInstance() = default;
    // Initial values with the generator from rand / given.
    void reset();
    void reset(uint32_t noise);

    // The chain over frames samples at the given stride (in samples, the same
    // for input and output; in and out may coincide). Real-time safe.
    void process(double sampleRate, const ParameterSet::Snapshot& params, const float* in,
                 float* out, uint32_t frames, uint32_t stride);

    const ChannelState& channelState() const { return state_; }

private:
    ChannelState state_{};
    BlockSetUp setUp_;
};

} // namespace kresl5::core
