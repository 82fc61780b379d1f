// SPDX-License-Identifier: MIT
// The LV2 plug-in: one stereo instance of the core per LV2 instance, six
// control input ports (indexes 0 to 5, in parameter order) and four audio
// ports. The control values are read once at the start of each run.
#include <lv2/core/lv2.h>

#include <cmath>
#include <cstdint>
#include <new>

#include "kresl5/core/instance.h"
#include "kresl5/core/parameters.h"
#include "ports.h"

namespace kresl5::lv2 {
namespace {

struct Plugin {
    // The generators are seeded from rand here, left first; every activation
    // after the instance has run starts it afresh (activate, below).
    core::StereoInstance core;
    const float* controls[kParameterCount] = {};
    const float* in[2] = {};
    float* out[2] = {};
};

// Instantiation class; allocates the instance; null for a rate that is not a
// positive number, or no memory.
LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const*) {
    if (!std::isfinite(rate) || rate <= 0.0) return nullptr;
    Plugin* plugin = new (std::nothrow) Plugin;
    if (plugin) plugin->core.setSampleRate(rate);
    return plugin;
}

// Audio class (any time, also between runs); no allocation; a port number
// that does not exist is ignored.
void connectPort(LV2_Handle handle, uint32_t port, void* data) {
    Plugin& p = *static_cast<Plugin*>(handle);
    if (port < kFirstAudioPort) {
        p.controls[port] = static_cast<const float*>(data);
        return;
    }
    switch (port) {
    case kInputLeft: p.in[0] = static_cast<const float*>(data); break;
    case kInputRight: p.in[1] = static_cast<const float*>(data); break;
    case kOutputLeft: p.out[0] = static_cast<float*>(data); break;
    case kOutputRight: p.out[1] = static_cast<float*>(data); break;
    default: break; // no such port
    }
}

// Audio class; no allocation, no lock, no system call; a call of 0 frames or
// with an audio port missing writes nothing.
void run(LV2_Handle handle, uint32_t frames) {
    Plugin& p = *static_cast<Plugin*>(handle);
    if (frames == 0) return;
    ParameterSet& parameters = p.core.parameters();
    for (int32_t i = 0; i < kParameterCount; ++i) {
        // A control port left unconnected keeps its default.
        const float* port = p.controls[i];
        parameters.set(i, port ? core::fromHost(i, *port) : core::kParameterTable[i].defaultValue);
    }
    // Every audio port must be there; without one the call does nothing.
    if (!p.in[0] || !p.in[1] || !p.out[0] || !p.out[1]) return;
    // The core counts frames in a signed 32-bit integer; a longer call runs
    // in parts with the same values, which gives the same samples.
    constexpr uint32_t kMaxPart = 1u << 30;
    for (uint32_t done = 0; done < frames;) {
        const uint32_t n = frames - done < kMaxPart ? frames - done : kMaxPart;
        const float* const in[2] = {p.in[0] + done, p.in[1] + done};
        float* const out[2] = {p.out[0] + done, p.out[1] + done};
        p.core.process(in, out, static_cast<int32_t>(n));
        done += n;
    }
}

// Instantiation class; no allocation. The host's way back to a sound
// instance: every state that the history left behind is gone, the generators
// seeded anew from rand, left first. An instance that has not run since it
// was made or last activated is fresh already and draws nothing, so the first
// activation keeps the seeds drawn when it was made.
void activate(LV2_Handle handle) { static_cast<Plugin*>(handle)->core.renew(); }

// Instantiation class, deactivated; frees the instance.
void cleanup(LV2_Handle handle) { delete static_cast<Plugin*>(handle); }

// Discovery class; no allocation; null: no extension data.
const void* extensionData(const char*) { return nullptr; }

const LV2_Descriptor kDescriptor = {
    kPluginUri, instantiate,   connectPort, activate, run, nullptr /* deactivate: nothing to do */,
    cleanup,    extensionData,
};

} // namespace
} // namespace kresl5::lv2

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index == 0 ? &kresl5::lv2::kDescriptor : nullptr;
}
