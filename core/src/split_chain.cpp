// SPDX-License-Identifier: MIT
#include "kresl5/core/split_chain.h"

namespace kresl5::core {

// Audio goes through either in one call, with process handing the block to instance_, or in three
// steps that pass it along in a Handoff. The steps must run front, middle, back for a given block:
// middle reads what front wrote, and back reads middle's values plus the states that were handed
// to front. They share values_ and the path of instance_, but each step advances its own engine
// state.
HandoffBuffer::HandoffBuffer(size_t frames)
    : frames_(frames), values_((Handoff::kFrontValues + Handoff::kMiddleValues) * frames),
      states_(Handoff::kStates * frames) {}

SplitChain::SplitChain(double sampleRate, const ParameterSet::Snapshot& params) {
    setUp(sampleRate, params);
}

// The noise arguments have to be in instance_ before setUp runs, because setUp copies its engine
// state for the three steps.
SplitChain::SplitChain(double sampleRate, const ParameterSet::Snapshot& params, uint32_t noiseL,
                       uint32_t noiseR)
    : instance_(noiseL, noiseR) {
    setUp(sampleRate, params);
}

void SplitChain::setUp(double sampleRate, const ParameterSet::Snapshot& params) {
    instance_.setSampleRate(sampleRate);
    for (int32_t i = 0; i < kParameterCount; ++i) instance_.parameters().set(i, params.value[i]);
    // The values every block gets, from the stored parameters.
    values_ = makeBlockValues(sampleRate, instance_.parameters().snapshot());
    // Copied last, so all three steps start from the state instance_ has once rate and parameters
    // are set. The copies are separate from instance_, so a block sent through process does not
    // move the steps on.
    frontState_ = middleState_ = backState_ = instance_.engineState();
}

bool SplitChain::gainsFromParts() const {
    return values_.brightOn() || values_.bassisOn() || values_.reducerOn();
}

void SplitChain::process(const float* const in[2], float* const out[2], int32_t frames) {
    instance_.process(in, out, frames);
}

void SplitChain::process(const double* const in[2], double* const out[2], int32_t frames) {
    instance_.process(in, out, frames);
}

void SplitChain::front(const float* const in[2], const Handoff& to, int32_t frames) {
    processFront(frontState_, values_, in, to.front, to.states, frames, instance_.path());
}

void SplitChain::front(const double* const in[2], const Handoff& to, int32_t frames) {
    processFront(frontState_, values_, in, to.front, to.states, frames, instance_.path());
}

void SplitChain::middle(const Handoff& at, int32_t frames) {
    processMiddle(middleState_, values_, at.front, at.middle, frames, instance_.path());
}

void SplitChain::back(const Handoff& from, float* const out[2], int32_t frames) {
    processBack(backState_, values_, from.middle, from.states, out, frames, instance_.path());
}

void SplitChain::back(const Handoff& from, double* const out[2], int32_t frames) {
    processBack(backState_, values_, from.middle, from.states, out, frames, instance_.path());
}

} // namespace kresl5::core
