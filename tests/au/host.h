// A small host for the Audio Unit module: loads the built library, finds its
// one entry and makes request records the way the component mechanism does
// (auplatform/ComponentRequest.h).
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

#include "auplatform/AudioUnit.h"
#include "auplatform/ComponentRequest.h"

namespace host {

inline OSType fourCC(const std::string& s) {
    return (OSType(uint8_t(s[0])) << 24) | (OSType(uint8_t(s[1])) << 16) | (OSType(uint8_t(s[2])) << 8) |
           OSType(uint8_t(s[3]));
}

// The registration of the component, as the bundle's registration data gives it.
inline std::string registrationValue(const std::string& key) {
    std::ifstream file(KRESL5_AU_PLIST);
    std::stringstream text;
    text << file.rdbuf();
    const std::string s = text.str();
    std::smatch m;
    const std::regex re("<key>" + key + "</key>\\s*<(string|integer)>([^<]*)</");
    if (!std::regex_search(s, m, re)) throw std::runtime_error("no " + key + " in the registration");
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
    Module() {
        handle = dlopen(KRESL5_AU_MODULE, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) throw std::runtime_error(dlerror());
        entry = reinterpret_cast<ComponentEntryFunction>(dlsym(handle, "Kresl5Entry"));
    }
    // Kept loaded for the whole test run, as hosts keep components loaded.
    static Module& get() {
        static Module module;
        return module;
    }
};

class Unit {
public:
    Unit() : record_{registeredDescription(), Module::get().entry, nullptr} {
        openStatus = call(kComponentOpenSelect);
    }
    ~Unit() {
        if (record_.storage != nullptr) close();
    }
    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;

    template <class... Args>
    OSStatus call(SInt16 what, Args... args) {
        ComponentRequest request(what, &record_);
        (request.arg(args), ...);
        return record_.entry(request.record(), record_.storage);
    }
    OSStatus close() {
        const OSStatus s = call(kComponentCloseSelect);
        record_.storage = nullptr;
        return s;
    }
    ComponentInstance instance() { return &record_; }
    void* storage() const { return record_.storage; }

    OSStatus initialize() { return call(kAudioUnitInitializeSelect); }
    OSStatus uninitialize() { return call(kAudioUnitUninitializeSelect); }
    OSStatus reset(AudioUnitScope scope = kAudioUnitScope_Global, AudioUnitElement element = 0) {
        return call(kAudioUnitResetSelect, scope, element);
    }
    OSStatus getParameter(AudioUnitParameterID id, Float32& value, AudioUnitScope scope = kAudioUnitScope_Global,
                          AudioUnitElement element = 0) {
        return call(kAudioUnitGetParameterSelect, id, scope, element, &value);
    }
    Float32 parameter(AudioUnitParameterID id) {
        Float32 v = -99.0f;
        if (getParameter(id, v) != noErr) throw std::runtime_error("parameter get failed");
        return v;
    }
    OSStatus setParameter(AudioUnitParameterID id, Float32 value, AudioUnitScope scope = kAudioUnitScope_Global,
                          AudioUnitElement element = 0) {
        return call(kAudioUnitSetParameterSelect, id, scope, element, value, UInt32{0});
    }
    OSStatus propertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, UInt32& size,
                          Boolean& writable) {
        return call(kAudioUnitGetPropertyInfoSelect, id, scope, element, &size, &writable);
    }
    OSStatus getPropertyRaw(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data,
                            UInt32& size) {
        return call(kAudioUnitGetPropertySelect, id, scope, element, data, &size);
    }
    template <class T>
    OSStatus getProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, T& value) {
        UInt32 size = sizeof(T);
        return getPropertyRaw(id, scope, element, &value, size);
    }
    template <class T>
    OSStatus setProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const T& value) {
        return call(kAudioUnitSetPropertySelect, id, scope, element, static_cast<const void*>(&value),
                    UInt32(sizeof(T)));
    }
    OSStatus setFormat(AudioUnitScope scope, UInt32 channels, bool interleaved, Float64 rate = 44100.0) {
        return setProperty(kAudioUnitProperty_StreamFormat, scope, 0, format(channels, interleaved, rate));
    }
    OSStatus setFormats(UInt32 channels, bool interleaved, Float64 rate = 44100.0) {
        const OSStatus s = setFormat(kAudioUnitScope_Input, channels, interleaved, rate);
        return s != noErr ? s : setFormat(kAudioUnitScope_Output, channels, interleaved, rate);
    }
    OSStatus render(UInt32 frames, AudioBufferList* list, AudioUnitRenderActionFlags* flags = nullptr) {
        AudioUnitRenderActionFlags own = 0;
        AudioTimeStamp ts{};
        ts.mSampleTime = sampleTime;
        ts.mFlags = kAudioTimeStampSampleTimeValid;
        sampleTime += frames;
        return call(kAudioUnitRenderSelect, flags ? flags : &own, static_cast<const AudioTimeStamp*>(&ts),
                    UInt32{0}, frames, list);
    }

    static AudioStreamBasicDescription format(UInt32 channels, bool interleaved, Float64 rate) {
        AudioStreamBasicDescription f{};
        f.mSampleRate = rate;
        f.mFormatID = kAudioFormatLinearPCM;
        f.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked |
                         (interleaved ? 0u : UInt32(kAudioFormatFlagIsNonInterleaved));
        f.mBytesPerFrame = f.mBytesPerPacket = 4 * (interleaved ? channels : 1);
        f.mFramesPerPacket = 1;
        f.mChannelsPerFrame = channels;
        f.mBitsPerChannel = 32;
        return f;
    }

    OSStatus openStatus;
    Float64 sampleTime = 0.0;

private:
    ComponentInstanceRecord record_;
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
            b.mData = withMemory ? samples_.data() + size_t(i) * frames * b.mNumberChannels : nullptr;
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

    static OSStatus callback(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*, UInt32,
                             UInt32 frames, AudioBufferList* io) {
        auto* self = static_cast<Source*>(refCon);
        const auto channels = UInt32(self->signal.size());
        if (self->shared != nullptr) {
            for (UInt32 c = 0; c < channels; ++c)
                for (UInt32 f = 0; f < frames; ++f) self->shared->at(c, f) = self->signal[c][self->position + f];
            for (UInt32 i = 0; i < io->mNumberBuffers; ++i) io->mBuffers[i] = self->shared->list()->mBuffers[i];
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
// Scheduled parameter changes as a host makes them.
inline AudioUnitParameterEvent immediateEvent(AudioUnitParameterID id, UInt32 offset, float value) {
    AudioUnitParameterEvent e{};
    e.scope = kAudioUnitScope_Global;
    e.parameter = id;
    e.eventType = kParameterEvent_Immediate;
    e.eventValues.immediate.bufferOffset = offset;
    e.eventValues.immediate.value = value;
    return e;
}

inline AudioUnitParameterEvent rampedEvent(AudioUnitParameterID id, SInt32 start, UInt32 duration, float from,
                                           float to) {
    AudioUnitParameterEvent e{};
    e.scope = kAudioUnitScope_Global;
    e.parameter = id;
    e.eventType = kParameterEvent_Ramped;
    e.eventValues.ramp.startBufferOffset = start;
    e.eventValues.ramp.durationInFrames = duration;
    e.eventValues.ramp.startValue = from;
    e.eventValues.ramp.endValue = to;
    return e;
}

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
