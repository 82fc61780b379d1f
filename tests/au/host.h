// SPDX-License-Identifier: MIT
// A small host for the Audio Unit module: loads the built library, finds its
// two exported symbols (the entry, and the factory that the registration
// names) and opens units through either (au_unit.h); buffer lists, an input
// source and a test signal.
#pragma once

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "au_unit.h"

namespace host {

using ausupport::immediateEvent;
using ausupport::rampedEvent;
using ausupport::Route;

inline OSType fourCC(const std::string& s) { return ausupport::fourCharCode(s.c_str()); }

// The registration of the component, as the bundle's registration data gives it.
inline std::string registrationValue(const std::string& key) {
    std::ifstream file(KRESL5_AU_PLIST);
    std::stringstream text;
    text << file.rdbuf();
    const std::string s = text.str();
    std::smatch m;
    const std::regex re("<key>" + key + "</key>\\s*<(string|integer)>([^<]*)</");
    if (!std::regex_search(s, m, re))
        throw std::runtime_error("no " + key + " in the registration");
    return m[2];
}

inline ComponentDescription registeredDescription() {
    ComponentDescription d{};
    d.componentType = fourCC(registrationValue("type"));
    d.componentSubType = fourCC(registrationValue("subtype"));
    d.componentManufacturer = fourCC(registrationValue("manufacturer"));
    return d;
}

struct Module {
    void* handle = nullptr;
    ComponentEntryFunction entry = nullptr;
    AudioComponentFactoryFunction factory = nullptr;
    Module() {
        handle = dlopen(KRESL5_AU_MODULE, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) throw std::runtime_error(dlerror());
        entry = reinterpret_cast<ComponentEntryFunction>(dlsym(handle, "Kresl5Entry"));
        factory = reinterpret_cast<AudioComponentFactoryFunction>(
            dlsym(handle, registrationValue("factoryFunction").c_str()));
    }
    ausupport::Entries entries() const { return {entry, factory}; }
    // Kept loaded for the whole test run, as hosts keep components loaded.
    static Module& get() {
        static Module module;
        return module;
    }
};

// The loaded module's unit, through the entry unless the factory is asked for.
class Unit : public ausupport::Unit {
public:
    explicit Unit(Route route = Route::Entry)
        : ausupport::Unit(Module::get().entries(), route, registeredDescription()) {}

    Float32 parameter(AudioUnitParameterID id) {
        Float32 v = -99.0f;
        if (getParameter(id, v) != noErr) throw std::runtime_error("parameter get failed");
        return v;
    }
    static AudioStreamBasicDescription format(UInt32 channels, bool interleaved, Float64 rate) {
        return ausupport::streamFormat(channels, interleaved, rate);
    }
};

// A buffer list that owns its record and, optionally, its samples.
class Buffers {
public:
    Buffers(UInt32 channels, bool interleaved, UInt32 frames, bool withMemory = true)
        : channels_(channels), interleaved_(interleaved), frames_(frames) {
        const UInt32 n = interleaved ? 1 : channels;
        record_.resize(sizeof(AudioBufferList) + n * sizeof(AudioBuffer));
        list()->mNumberBuffers = n;
        samples_.assign(size_t(channels) * frames, 0.0f);
        for (UInt32 i = 0; i < n; ++i) {
            AudioBuffer& b = list()->mBuffers[i];
            b.mNumberChannels = interleaved ? channels : 1;
            b.mDataByteSize = withMemory ? frames * 4 * b.mNumberChannels : 0;
            b.mData =
                withMemory ? samples_.data() + size_t(i) * frames * b.mNumberChannels : nullptr;
        }
    }
    AudioBufferList* list() { return reinterpret_cast<AudioBufferList*>(record_.data()); }
    // Sample of channel c at frame f, through whatever the list points at now.
    float& at(UInt32 c, UInt32 f) {
        AudioBuffer& b = interleaved_ ? list()->mBuffers[0] : list()->mBuffers[c];
        float* p = static_cast<float*>(b.mData);
        return interleaved_ ? p[size_t(f) * channels_ + c] : p[f];
    }
    std::vector<float> channel(UInt32 c) {
        std::vector<float> v(frames_);
        for (UInt32 f = 0; f < frames_; ++f) v[f] = at(c, f);
        return v;
    }
    UInt32 channels() const { return channels_; }
    bool interleaved() const { return interleaved_; }

private:
    UInt32 channels_;
    bool interleaved_;
    UInt32 frames_;
    std::vector<unsigned char> record_;
    std::vector<float> samples_;
};

// The unit's input: per-channel signals, served by a render callback. In
// place mode points the unit's input at `shared` (the host's output buffers,
// already holding the input), so input and output are the same memory.
struct Source {
    std::vector<std::vector<float>> signal; // [channel][frame]
    UInt32 position = 0;
    bool interleaved = false;
    Buffers* shared = nullptr;
    bool silent = false;

    static OSStatus callback(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*,
                             UInt32, UInt32 frames, AudioBufferList* io) {
        auto* self = static_cast<Source*>(refCon);
        const auto channels = UInt32(self->signal.size());
        if (self->shared != nullptr) {
            for (UInt32 c = 0; c < channels; ++c)
                for (UInt32 f = 0; f < frames; ++f)
                    self->shared->at(c, f) = self->signal[c][self->position + f];
            for (UInt32 i = 0; i < io->mNumberBuffers; ++i)
                io->mBuffers[i] = self->shared->list()->mBuffers[i];
        } else {
            for (UInt32 c = 0; c < channels; ++c) {
                for (UInt32 f = 0; f < frames; ++f) {
                    const float v = self->signal[c][self->position + f];
                    if (self->interleaved)
                        static_cast<float*>(io->mBuffers[0].mData)[size_t(f) * channels + c] = v;
                    else
                        static_cast<float*>(io->mBuffers[c].mData)[f] = v;
                }
            }
        }
        if (self->silent) *flags |= kAudioUnitRenderAction_OutputIsSilence;
        self->position += frames;
        return noErr;
    }

    OSStatus attach(Unit& unit) {
        AURenderCallbackStruct cb{&Source::callback, this};
        return unit.setProperty(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, cb);
    }
};

// A test signal with tiny and zero samples among ordinary ones, so that the
// substitution, the tracker and the averagers all have work.
inline std::vector<float> testSignal(UInt32 channel, UInt32 frames) {
    std::vector<float> v(frames);
    uint32_t s = 0x9E3779B9u ^ (channel * 0x85EBCA6Bu);
    for (UInt32 i = 0; i < frames; ++i) {
        s = s * 1664525u + 1013904223u;
        const float noise = float(int32_t(s >> 8) - (1 << 23)) / float(1 << 23);
        float x = 0.5f * std::sin(0.013f * float(i) * float(channel + 1)) + 0.25f * noise;
        if (i % 97 == 5) x = 0.0f;
        if (i % 89 == 7) x = 1.0e-30f;
        v[i] = x;
    }
    return v;
}

} // namespace host
