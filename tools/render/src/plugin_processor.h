// SPDX-License-Identifier: MIT
// Rendering through a built VST 2.4 plug-in library instead of the built-in
// engine: the plug-in is loaded with the plug-in loader and driven with
// the same blocks.
#pragma once

#include <memory>
#include <string>

#include "kresl5/render.h"

namespace kresl5::host {
class Plugin;
}

namespace kresl5::render {

class PluginProcessor final : public BlockProcessor {
public:
    // Loads the plug-in, sets the sample rate, the largest block and the six
    // controls, and switches it on. Throws std::runtime_error with a one-line
    // message when the library cannot be loaded or is not a stereo effect with
    // the six controls (and, with `needDouble`, the double block).
    PluginProcessor(const std::string& path, double sampleRate,
                    const ParameterSet::Snapshot& params, int32_t blockFrames, bool needDouble);
    ~PluginProcessor() override;

    void processFloat(const float* const in[2], float* const out[2], int32_t frames) override;
    void processDouble(const double* const in[2], double* const out[2], int32_t frames) override;

private:
    std::unique_ptr<host::Plugin> plugin_;
};

} // namespace kresl5::render
