#include "kresl5/core/instance.h"

namespace kresl5::core {

void ParameterEvents::add(int32_t offset, int32_t index, float value) {
    if (!ParameterSet::valid(index)) return;
    if (count_ < kCapacity) {
        events_[count_++] = Event{offset, index, value};
        return;
    }
    overflowValue_[index] = value;
    overflowSet_[index] = true;
    overflowPending_ = true;
}

StereoInstance::StereoInstance() : state_{} { initState(state_); }

StereoInstance::StereoInstance(uint32_t noiseL, uint32_t noiseR) : state_{} {
    initState(state_, noiseL, noiseR);
}

void StereoInstance::reseed() { initState(state_); }

void StereoInstance::reseed(uint32_t noiseL, uint32_t noiseR) { initState(state_, noiseL, noiseR); }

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
    const BlockValues& block = setUp_(sampleRate_, parameters_.snapshot());
    const Sample* const sliceIn[2] = {in[0] + from, in[1] + from};
    Sample* const sliceOut[2] = {out[0] + from, out[1] + from};
    processBlock(state_, block, sliceIn, sliceOut, to - from, path_);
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
                                   const ParameterEvents& events) {
    if (frames < 0) frames = 0;
    const bool audio = frames > 0 && usable(in[0], in[1], out[0], out[1]);
    // The events in order of offset, stable for equal offsets: an insertion
    // sort of their positions, on the stack.
    uint16_t order[ParameterEvents::kCapacity];
    const size_t count = events.count_;
    auto offsetOf = [&](size_t i) {
        const int32_t o = events.events_[i].offset;
        return o < 0 ? 0 : (o > frames ? frames : o);
    };
    for (size_t i = 0; i < count; ++i) {
        size_t j = i;
        const int32_t o = offsetOf(i);
        while (j > 0 && offsetOf(order[j - 1]) > o) {
            order[j] = order[j - 1];
            --j;
        }
        order[j] = static_cast<uint16_t>(i);
    }
    int32_t done = 0;
    for (size_t k = 0; k < count; ++k) {
        const ParameterEvents::Event& e = events.events_[order[k]];
        const int32_t at = offsetOf(order[k]);
        if (audio) processRange(in, out, done, at);
        done = at;
        parameters_.set(e.index, e.value);
        if (k + 1 == count && events.overflowPending_) {
            for (int32_t p = 0; p < kParameterCount; ++p)
                if (events.overflowSet_[p]) parameters_.set(p, events.overflowValue_[p]);
        }
    }
    if (audio) processRange(in, out, done, frames);
}

void StereoInstance::process(const float* const in[2], float* const out[2], int32_t frames,
                             const ParameterEvents& events) {
    processSliced(in, out, frames, events);
}

void StereoInstance::process(const double* const in[2], double* const out[2], int32_t frames,
                             const ParameterEvents& events) {
    processSliced(in, out, frames, events);
}

void ChannelInstance::reset() { initChannel(state_); }

void ChannelInstance::reset(uint32_t noise) { initChannel(state_, noise); }

void ChannelInstance::process(double sampleRate, const ParameterSet::Snapshot& params,
                              const float* in, float* out, uint32_t frames, uint32_t stride) {
    if (frames == 0 || !in || !out) return;
    processChannel(state_, setUp_(sampleRate, params), in, out, frames, stride);
}

} // namespace kresl5::core
