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

#include <cstddef>
#include <cstdint>

#include "kresl5/engine.h"
#include "kresl5/parameters.h"

namespace kresl5::core {

// Parameter changes that take effect at a frame offset inside one block, in a
// fixed-capacity list. Offsets need not arrive in order; changes at the same
// offset apply in the order they were added. When the list is full, a further
// change still takes effect, together with the change of the latest offset in
// the list (the last value given for a parameter wins), so no value is lost.
class ParameterEvents {
public:
    static constexpr size_t kCapacity = 128;

    struct Event {
        int32_t offset;
        int32_t index;
        float value;
    };

    void clear() {
        count_ = 0;
        overflowPending_ = false;
        for (bool& set : overflowSet_) set = false;
    }
    // An event with an index outside 0 to 5 is ignored; the value is stored as
    // given (formats clamp what their hosts send before adding it).
    void add(int32_t offset, int32_t index, float value);

    size_t size() const { return count_; }
    const Event& operator[](size_t i) const { return events_[i]; }

private:
    friend class StereoInstance;
    Event events_[kCapacity];
    size_t count_ = 0;
    // Values that arrived when the list was full, applied with the last event.
    float overflowValue_[kParameterCount] = {};
    bool overflowSet_[kParameterCount] = {};
    bool overflowPending_ = false;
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

    // One block in slices at the offsets of the changes: the frames before the
    // first change with the values stored now, then each change applied to the
    // parameters and the frames up to the next one. Offsets are clamped into 0
    // to frames; changes at or after the end are applied after the last frame.
    // With 0 frames the changes are only applied.
    void process(const float* const in[2], float* const out[2], int32_t frames,
                 const ParameterEvents& events);
    void process(const double* const in[2], double* const out[2], int32_t frames,
                 const ParameterEvents& events);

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
                       const ParameterEvents& events);
    template <typename Sample>
    void processRange(const Sample* const in[2], Sample* const out[2], int32_t from, int32_t to);

    ParameterSet parameters_;
    EngineState state_; // directly after the parameters
    BlockSetUp setUp_;  // the per-block values, kept while nothing changes
    double sampleRate_ = 44100.0;
    Path path_ = fastestPath();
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
