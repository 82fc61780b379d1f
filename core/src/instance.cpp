// SPDX-License-Identifier: MIT
#include "kresl5/core/instance.h"

#include "kresl5/core/parameters.h"
#include "kresl5/core/slices.h"

namespace kresl5::core {

// Merges the host's per-parameter queues into one stream of changes and runs the audio engine over
// a block cut at those changes. The merge keeps one pending point per queue; each pull returns the
// earliest and refills from the queue it came from, so the stream is in order as long as each
// queue is. The stereo path stores changes in its parameter set and processes the ranges between
// them, with settings worked out from the current snapshot and engine state carried from range to
// range. The channel path takes its parameters from the caller instead.
QueueMerge::QueueMerge(ParameterQueues& queues) : queues_(queues) {
    const int32_t n = queues.queueCount();
    for (int32_t q = 0; q < n && count_ < kMaxQueues; ++q) {
        const int64_t id = queues.parameterOf(q);
        if (!validParameter(id)) continue;
        Cursor& c = cursors_[count_];
        c = Cursor{q, static_cast<int32_t>(id), 0, queues.pointCount(q), false, 0, 0.0};
        // A slot counts only once it holds a point. When the queue yields none, count_ stays and
        // the next queue overwrites the same slot.
        if (advance(c)) ++count_;
    }
}

// A failed read still moves the position on, so an unreadable point is skipped, not retried. The
// cursor ends with ready false once its points run out.
bool QueueMerge::advance(Cursor& c) {
    c.ready = false;
    while (!c.ready && c.at < c.count) c.ready = queues_.point(c.queue, c.at++, c.offset, c.value);
    return c.ready;
}

bool QueueMerge::next(ParameterChange& change) {
    Cursor* first = nullptr;
    for (int32_t i = 0; i < count_; ++i) {
        Cursor& c = cursors_[i];
        // The strict comparison leaves ties to the earlier cursor: with offsets 5, 3 and 3 the
        // second one is picked.
        if (c.ready && (!first || c.offset < first->offset)) first = &c;
    }
    if (!first) return false;
    change = ParameterChange{first->offset, first->index, fromHost(first->index, first->value)};
    // Comes after the change is copied out, because advancing overwrites the cursor's offset and
    // value.
    advance(*first);
    return true;
}

StereoInstance::StereoInstance() : state_{} { initState(state_); }

StereoInstance::StereoInstance(uint32_t noiseL, uint32_t noiseR) : state_{} {
    initState(state_, noiseL, noiseR);
}

bool Lifecycle::activate() { return step(kInactive, kActive); }

// The step from processing is tried only when the one from active fails, so deactivating works
// from either state.
bool Lifecycle::deactivate() { return step(kActive, kInactive) || step(kProcessing, kInactive); }

bool Lifecycle::startProcessing() { return step(kActive, kProcessing); }

bool Lifecycle::stopProcessing() { return step(kProcessing, kActive); }

void StereoInstance::reseed() {
    initState(state_);
    used_ = false;
}

void StereoInstance::reseed(uint32_t noiseL, uint32_t noiseR) {
    initState(state_, noiseL, noiseR);
    used_ = false;
}

namespace {

bool usable(const void* const a, const void* const b, const void* const c, const void* const d) {
    return a && b && c && d;
}

void processBlock(EngineState& state, const BlockValues& block, const float* const in[2],
                  float* const out[2], int32_t frames, Path path) {
    processFloatBlock(state, block, in, out, frames, path);
}

void processBlock(EngineState& state, const BlockValues& block, const double* const in[2],
                  double* const out[2], int32_t frames, Path path) {
    processDoubleBlock(state, block, in, out, frames, path);
}

} // namespace

template <typename Sample>
void StereoInstance::processRange(const Sample* const in[2], Sample* const out[2], int32_t from,
                                  int32_t to) {
    if (to <= from) return;
    // Taken for each range, not once per block, because processSliced may have set parameters
    // since the last range.
    const BlockValues& block = setUp_(sampleRate_, parameters_.snapshot());
    // Shifted so that the engine counts from 0: a range from 64 to 128 is handed over as 64
    // frames.
    const Sample* const sliceIn[2] = {in[0] + from, in[1] + from};
    Sample* const sliceOut[2] = {out[0] + from, out[1] + from};
    processBlock(state_, block, sliceIn, sliceOut, to - from, path_);
    used_ = true;
}

void StereoInstance::process(const float* const in[2], float* const out[2], int32_t frames) {
    if (frames <= 0 || !usable(in[0], in[1], out[0], out[1])) return;
    processRange(in, out, 0, frames);
}

void StereoInstance::process(const double* const in[2], double* const out[2], int32_t frames) {
    if (frames <= 0 || !usable(in[0], in[1], out[0], out[1])) return;
    processRange(in, out, 0, frames);
}

template <typename Sample>
void StereoInstance::processSliced(const Sample* const in[2], Sample* const out[2], int32_t frames,
                                   ChangeSource& changes) {
    // Without audio the length below becomes 0 instead of the method returning early, so
    // sliceBlock still receives the source of changes.
    const bool audio = frames > 0 && usable(in[0], in[1], out[0], out[1]);
    // A change of no parameter is passed over: it neither cuts the block nor
    // moves where later changes may take effect.
    auto next = [&](ParameterChange& c) {
        while (changes.next(c))
            if (ParameterSet::valid(c.index)) return true;
        return false;
    };
    sliceBlock<ParameterChange>(
        audio ? frames : 0, next,
        [&](const ParameterChange& c) { parameters_.set(c.index, c.value); },
        [&](int64_t from, int64_t to) {
            processRange(in, out, static_cast<int32_t>(from), static_cast<int32_t>(to));
            return true;
        });
}

void StereoInstance::process(const float* const in[2], float* const out[2], int32_t frames,
                             ChangeSource& changes) {
    processSliced(in, out, frames, changes);
}

void StereoInstance::process(const double* const in[2], double* const out[2], int32_t frames,
                             ChangeSource& changes) {
    processSliced(in, out, frames, changes);
}

void ChannelInstance::reset() { initChannel(state_); }

void ChannelInstance::reset(uint32_t noise) { initChannel(state_, noise); }

void ChannelInstance::process(double sampleRate, const ParameterSet::Snapshot& params,
                              const float* in, float* out, uint32_t frames, uint32_t stride) {
    if (frames == 0 || !in || !out) return;
    processChannel(state_, setUp_(sampleRate, params), in, out, frames, stride);
}

} // namespace kresl5::core
