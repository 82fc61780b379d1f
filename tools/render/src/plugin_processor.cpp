// SPDX-License-Identifier: MIT
#include "plugin_processor.h"

#include <stdexcept>

#include "kresl5/vsthost.h"

namespace kresl5::render {

// Wraps one loaded plug-in as a block processor: the constructor opens it and turns it down with
// an exception if its channels, parameters or block formats do not fit, before it changes any
// setting. After that, each process call hands its channel pointers straight to the plug-in. The
// calls check nothing themselves, so a block must not exceed the blockFrames given at
// construction.
PluginProcessor::PluginProcessor(const std::string& path, double sampleRate,
                                 const ParameterSet::Snapshot& params, int32_t blockFrames,
                                 bool needDouble) {
    std::string error;
    plugin_ = host::Plugin::open(path, error);
    if (!plugin_) throw std::runtime_error(error);
    const vst::AEffect* e = plugin_->effect();
    if (!e) throw std::runtime_error(path + ": the plug-in created no effect");
    if (e->numInputs != 2 || e->numOutputs != 2) {
        throw std::runtime_error(path + ": not a stereo effect (" + std::to_string(e->numInputs) +
                                 " inputs, " + std::to_string(e->numOutputs) + " outputs)");
    }
    // More parameters than kParameterCount are accepted, but only the first kParameterCount are
    // ever set here.
    if (e->numParams < kParameterCount) {
        throw std::runtime_error(path + ": the plug-in has " + std::to_string(e->numParams) +
                                 " parameters, not the six of the effect");
    }
    if (!(e->flags & vst::effFlagsCanReplacing)) {
        throw std::runtime_error(path + ": the plug-in cannot process 32-bit float blocks");
    }
    // Checked only on request, so an object built with needDouble false gives no assurance that
    // processDouble is supported.
    if (needDouble && !(e->flags & vst::effFlagsCanDoubleReplacing)) {
        throw std::runtime_error(path + ": the plug-in cannot process 64-bit double blocks");
    }
    plugin_->setSampleRate(static_cast<float>(sampleRate));
    plugin_->setBlockSize(blockFrames);
    // Rate, block size and parameters all go in before setActive(true), so that the plug-in is
    // switched on with its final settings.
    for (int32_t i = 0; i < kParameterCount; ++i) plugin_->setParameter(i, params.value[i]);
    plugin_->setActive(true);
}

PluginProcessor::~PluginProcessor() {
    // A constructor that throws never leads here: plugin_ alone then releases the plug-in, which
    // was not switched on.
    if (plugin_ && plugin_->ok()) plugin_->setActive(false);
}

void PluginProcessor::processFloat(const float* const in[2], float* const out[2], int32_t frames) {
    plugin_->processFloat(in[0], in[1], out[0], out[1], frames);
}

void PluginProcessor::processDouble(const double* const in[2], double* const out[2],
                                    int32_t frames) {
    plugin_->processDouble(in[0], in[1], out[0], out[1], frames);
}

} // namespace kresl5::render
