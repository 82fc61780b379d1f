// The WebAssembly module of the web page: one stereo core instance per
// handle, with planar sample buffers of its own in the module's memory, and
// the control table and display texts of the core, so that the page shows
// what every plug-in shows.
//
// Threads: a browser runs each module instance on one thread (the audio
// worklet's, or the page's for an offline render), so nothing here is shared.
// Everything but create, destroy and the value words is real-time safe:
// nothing allocates, locks, calls out of the module or throws.

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "kresl5/core/instance.h"
#include "kresl5/core/parameters.h"
#include "kresl5/core/presets.h"
#include "kresl5/core/value_text.h"

#define KRESL5_EXPORT extern "C" __attribute__((used, visibility("default")))

namespace {

using namespace kresl5;

// The most frames one call processes: 32 render quanta, or one slice of an
// offline render.
constexpr int32_t kMaxFrames = 4096;
// Room for a change of every control at every frame of a call.
constexpr size_t kMaxChanges = static_cast<size_t>(kParameterCount) * kMaxFrames;

struct WebInstance {
    WebInstance(double sampleRate, uint32_t noiseL, uint32_t noiseR) : instance(noiseL, noiseR) {
        instance.setSampleRate(sampleRate);
    }
    core::StereoInstance instance;
    core::ParameterChange changes[kMaxChanges] = {};
    size_t changeCount = 0;
    float input[2][kMaxFrames] = {};
    float output[2][kMaxFrames] = {};
};

// A generator state of 0 would stay 0 for ever; the engine's seeding never
// gives one, and neither does this.
uint32_t usableSeed(uint32_t seed) { return seed == 0 ? 1 : seed; }

char gText[64];

const char* keep(const std::string& text) {
    const size_t n = text.size() < sizeof gText - 1 ? text.size() : sizeof gText - 1;
    std::memcpy(gText, text.data(), n);
    gText[n] = '\0';
    return gText;
}

} // namespace

// ---- set-up (not on the audio path) ----

// A new instance at the given sample rate (rates of 0 or less, or not a
// number, are taken as 44100), its generators at the given states. Null when
// the module's memory is full.
KRESL5_EXPORT WebInstance* kresl5_create(double sampleRate, uint32_t noiseL, uint32_t noiseR) {
    if (!(sampleRate > 0.0)) sampleRate = 44100.0;
    return new (std::nothrow) WebInstance(sampleRate, usableSeed(noiseL), usableSeed(noiseR));
}

KRESL5_EXPORT void kresl5_destroy(WebInstance* w) { delete w; }

KRESL5_EXPORT int32_t kresl5_max_frames() { return kMaxFrames; }

// Where the page writes a channel's input and reads its output (channel 0 is
// left, anything else right).
KRESL5_EXPORT float* kresl5_input(WebInstance* w, int32_t channel) {
    return w->input[channel == 0 ? 0 : 1];
}
KRESL5_EXPORT float* kresl5_output(WebInstance* w, int32_t channel) {
    return w->output[channel == 0 ? 0 : 1];
}

// The engine state at its initial values, the generators at the given states.
KRESL5_EXPORT void kresl5_reseed(WebInstance* w, uint32_t noiseL, uint32_t noiseR) {
    w->instance.reseed(usableSeed(noiseL), usableSeed(noiseR));
    w->changeCount = 0;
}

// ---- audio path ----

// Stores a control value now, clamped to its range (a NaN becomes the
// default); an index outside 0 to 5 is ignored.
KRESL5_EXPORT void kresl5_set(WebInstance* w, int32_t index, double value) {
    core::setFromHost(w->instance.parameters(), index, value);
}

KRESL5_EXPORT float kresl5_get(WebInstance* w, int32_t index) {
    return core::validParameter(index) ? w->instance.parameters().get(index) : 0.0f;
}

// A control change at a frame offset inside the next processed block, clamped
// as by kresl5_set. Changes come in time order (an offset below the one
// before takes effect where the block has got to); false, and the change
// left out, for an invalid index or when the block's list is full (it holds
// a change of every control at every frame).
KRESL5_EXPORT bool kresl5_change(WebInstance* w, int32_t offset, int32_t index, double value) {
    if (!core::validParameter(index) || w->changeCount == kMaxChanges) return false;
    w->changes[w->changeCount++] =
        core::ParameterChange{offset, index, core::fromHost(index, value)};
    return true;
}

// Runs the first `frames` frames of the input buffers (at most kMaxFrames)
// into the output buffers, the pending changes applied at their offsets, and
// clears the changes.
KRESL5_EXPORT void kresl5_process(WebInstance* w, int32_t frames) {
    if (frames > kMaxFrames) frames = kMaxFrames;
    if (frames < 0) frames = 0;
    const float* const in[2] = {w->input[0], w->input[1]};
    float* const out[2] = {w->output[0], w->output[1]};
    if (w->changeCount == 0) {
        w->instance.process(in, out, frames);
    } else {
        core::ChangeArray changes(w->changes, w->changeCount);
        w->instance.process(in, out, frames, changes);
        w->changeCount = 0;
    }
}

// ---- the control table ----

KRESL5_EXPORT int32_t kresl5_parameter_count() { return kParameterCount; }

// Name ("Kresl") and symbol ("kresl") of a control; empty for an invalid index.
KRESL5_EXPORT const char* kresl5_parameter_name(int32_t index) {
    return core::validParameter(index) ? core::kParameterTable[index].name : "";
}
KRESL5_EXPORT const char* kresl5_parameter_symbol(int32_t index) {
    return core::validParameter(index) ? core::kParameterTable[index].symbol : "";
}
KRESL5_EXPORT float kresl5_parameter_min(int32_t index) {
    return core::validParameter(index) ? core::kParameterTable[index].minValue : 0.0f;
}
KRESL5_EXPORT float kresl5_parameter_max(int32_t index) {
    return core::validParameter(index) ? core::kParameterTable[index].maxValue : 0.0f;
}
KRESL5_EXPORT float kresl5_parameter_default(int32_t index) {
    return core::validParameter(index) ? core::kParameterTable[index].defaultValue : 0.0f;
}

// The text the plug-ins show for a value stored at a control (the value is
// first made a stored value, as kresl5_set does). Valid until the next call.
KRESL5_EXPORT const char* kresl5_display(int32_t index, double value) {
    const float stored =
        core::validParameter(index) ? core::fromHost(index, value) : static_cast<float>(value);
    core::displayText(stored, gText, core::kDisplayLength);
    return gText;
}

// The same value in a musician's words at a sample rate ("8 smp, 5513 Hz"),
// as the formats whose hosts take the plug-in's own texts show it. Allocates:
// not for the audio path. Valid until the next call.
KRESL5_EXPORT const char* kresl5_value_text(int32_t index, double value, double sampleRate) {
    return keep(core::valueText(index, value, sampleRate));
}

// ---- the factory presets ----

KRESL5_EXPORT int32_t kresl5_preset_count() {
    return static_cast<int32_t>(core::kFactoryPresetCount);
}

namespace {
const core::FactoryPreset* preset(int32_t p) {
    return p >= 0 && static_cast<size_t>(p) < core::kFactoryPresetCount ? &core::kFactoryPresets[p]
                                                                        : nullptr;
}
} // namespace

KRESL5_EXPORT const char* kresl5_preset_name(int32_t p) { return preset(p) ? preset(p)->name : ""; }
KRESL5_EXPORT const char* kresl5_preset_description(int32_t p) {
    return preset(p) ? preset(p)->description : "";
}
KRESL5_EXPORT float kresl5_preset_value(int32_t p, int32_t index) {
    return preset(p) && core::validParameter(index) ? preset(p)->values[index] : 0.0f;
}

// Which frame loop the engine runs here: 0 channel by channel, 1 both
// channels in 128-bit SIMD (the fastest, the default).
KRESL5_EXPORT int32_t kresl5_path() { return static_cast<int32_t>(fastestPath()); }

// Runs an instance on another frame loop, for tests and benchmarks (all give
// the same bits); false, and no change, for one this build does not have.
KRESL5_EXPORT bool kresl5_set_path(WebInstance* w, int32_t path) {
    if (path < 0 || path > static_cast<int32_t>(Path::avx)) return false;
    return w->instance.setPath(static_cast<Path>(path));
}

KRESL5_EXPORT int32_t kresl5_instance_path(WebInstance* w) {
    return static_cast<int32_t>(w->instance.path());
}
