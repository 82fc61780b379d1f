// SPDX-License-Identifier: MIT
// The WebAssembly module of the web page: one stereo core instance per
// handle, with planar sample buffers of its own in the module's memory, and
// the control table and display texts of the core, so that the page shows
// what every plug-in shows.
//
// Handles: a handle names a slot of a fixed table and the slot's generation,
// so that every entry point can tell a live instance from a handle that was
// never given, one that was destroyed, or one whose slot has since been
// given to a new instance. Such a call does nothing, answers its refusal
// (false, a null pointer, -1 or NaN, as each entry says) and is counted in
// kresl5_refused. A handle is never 0.
//
// Threads: a browser runs each module instance on one thread (the audio
// worklet's, or the page's for an offline render), so nothing here is shared.
// Everything but create, destroy and the value words is real-time safe:
// nothing allocates, locks, calls out of the module or throws.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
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

// What aligned_alloc takes: a whole number of the alignment.
constexpr size_t kInstanceBytes =
    (sizeof(WebInstance) + alignof(WebInstance) - 1) / alignof(WebInstance) * alignof(WebInstance);

// More slots than the module's memory has room for instances (each takes
// about 360 KB of its 4 MiB), so that create fails for want of memory first.
constexpr uint32_t kSlotBits = 5;
constexpr uint32_t kSlots = 1u << kSlotBits;
// A handle is (generation << kSlotBits) | slot. Generations run from 1, so
// that no handle is 0, and wrap after 2^27 - 1 instances in one slot.
constexpr uint32_t kGenerationLimit = 1u << (32 - kSlotBits);

struct Slot {
    WebInstance* instance = nullptr;
    uint32_t generation = 1;
};
Slot gSlots[kSlots];
uint32_t gRefused = 0;

// The live instance a handle names, or null (the call counted as refused).
WebInstance* live(uint32_t handle) {
    Slot& slot = gSlots[handle & (kSlots - 1)];
    if (handle == 0 || slot.instance == nullptr || slot.generation != handle >> kSlotBits) {
        ++gRefused;
        return nullptr;
    }
    return slot.instance;
}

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
// number, are taken as 44100), its generators at the given states; its
// handle, or 0 when the module's memory (or its table of slots) is full.
KRESL5_EXPORT uint32_t kresl5_create(double sampleRate, uint32_t noiseL, uint32_t noiseR) {
    if (!(sampleRate > 0.0)) sampleRate = 44100.0;
    for (uint32_t s = 0; s < kSlots; ++s) {
        Slot& slot = gSlots[s];
        if (slot.instance) continue;
        // The C allocator, which answers null when the memory is full; the
        // library's operator new would stop the module instead.
        void* memory = std::aligned_alloc(alignof(WebInstance), kInstanceBytes);
        if (!memory) return 0;
        slot.instance =
            new (memory) WebInstance(sampleRate, usableSeed(noiseL), usableSeed(noiseR));
        return (slot.generation << kSlotBits) | s;
    }
    return 0;
}

// False for a handle that is not live. The handle is dead from here on, also
// once its slot holds a new instance.
KRESL5_EXPORT bool kresl5_destroy(uint32_t handle) {
    WebInstance* w = live(handle);
    if (!w) return false;
    Slot& slot = gSlots[handle & (kSlots - 1)];
    w->~WebInstance();
    std::free(w);
    slot.instance = nullptr;
    slot.generation = slot.generation + 1 == kGenerationLimit ? 1 : slot.generation + 1;
    return true;
}

// How many calls were refused for a handle that was not live.
KRESL5_EXPORT uint32_t kresl5_refused() { return gRefused; }

KRESL5_EXPORT int32_t kresl5_max_frames() { return kMaxFrames; }

// Where the page writes a channel's input and reads its output (channel 0 is
// left, anything else right); null for a handle that is not live.
KRESL5_EXPORT float* kresl5_input(uint32_t handle, int32_t channel) {
    WebInstance* w = live(handle);
    return w ? w->input[channel == 0 ? 0 : 1] : nullptr;
}
KRESL5_EXPORT float* kresl5_output(uint32_t handle, int32_t channel) {
    WebInstance* w = live(handle);
    return w ? w->output[channel == 0 ? 0 : 1] : nullptr;
}

// The engine state at its initial values, the generators at the given states;
// false for a handle that is not live.
KRESL5_EXPORT bool kresl5_reseed(uint32_t handle, uint32_t noiseL, uint32_t noiseR) {
    WebInstance* w = live(handle);
    if (!w) return false;
    w->instance.reseed(usableSeed(noiseL), usableSeed(noiseR));
    w->changeCount = 0;
    return true;
}

// ---- audio path ----

// Stores a control value now, clamped to its range (a NaN becomes the
// default); false, and nothing stored, for an index outside 0 to 5 or a
// handle that is not live.
KRESL5_EXPORT bool kresl5_set(uint32_t handle, int32_t index, double value) {
    WebInstance* w = live(handle);
    return w && core::setFromHost(w->instance.parameters(), index, value);
}

// The stored value; 0 for an index outside 0 to 5, NaN for a handle that is
// not live.
KRESL5_EXPORT float kresl5_get(uint32_t handle, int32_t index) {
    WebInstance* w = live(handle);
    if (!w) return std::numeric_limits<float>::quiet_NaN();
    return core::validParameter(index) ? w->instance.parameters().get(index) : 0.0f;
}

// A control change at a frame offset inside the next processed block, clamped
// as by kresl5_set. Changes come in time order (an offset below the one
// before takes effect where the block has got to); false, and the change
// left out, for an invalid index, a handle that is not live, or when the
// block's list is full (it holds a change of every control at every frame).
KRESL5_EXPORT bool kresl5_change(uint32_t handle, int32_t offset, int32_t index, double value) {
    WebInstance* w = live(handle);
    if (!w || !core::validParameter(index) || w->changeCount == kMaxChanges) return false;
    w->changes[w->changeCount++] =
        core::ParameterChange{offset, index, core::fromHost(index, value)};
    return true;
}

// Runs the first `frames` frames of the input buffers (at most kMaxFrames)
// into the output buffers, the pending changes applied at their offsets, and
// clears the changes. Answers the frames processed, or -1 for a handle that
// is not live.
KRESL5_EXPORT int32_t kresl5_process(uint32_t handle, int32_t frames) {
    WebInstance* w = live(handle);
    if (!w) return -1;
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
    return frames;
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
// the same bits); false, and no change, for one this build does not have or a
// handle that is not live.
KRESL5_EXPORT bool kresl5_set_path(uint32_t handle, int32_t path) {
    WebInstance* w = live(handle);
    if (!w || path < 0 || path > static_cast<int32_t>(Path::avx)) return false;
    return w->instance.setPath(static_cast<Path>(path));
}

// The frame loop an instance runs; -1 for a handle that is not live.
KRESL5_EXPORT int32_t kresl5_instance_path(uint32_t handle) {
    WebInstance* w = live(handle);
    return w ? static_cast<int32_t>(w->instance.path()) : -1;
}
