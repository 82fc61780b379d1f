// SPDX-License-Identifier: MIT
// What every host of the Audio Unit module in the tests and the fuzz targets
// shares: the stream-format and scheduled-event builders, and a unit opened
// and driven the way a host does, through either of the module's two ways
// in (the component entry with request records, or the factory's plug-in
// interface record and the methods its Lookup gives).
#pragma once

#include <cstdint>

#include "auplatform/AudioUnit.h"
#include "auplatform/ComponentRequest.h"

namespace ausupport {

constexpr OSType fourCharCode(const char* s) {
    return (OSType(uint8_t(s[0])) << 24) | (OSType(uint8_t(s[1])) << 16) |
           (OSType(uint8_t(s[2])) << 8) | OSType(uint8_t(s[3]));
}

// A packed 32-bit float format: one buffer per channel, or one interleaved.
inline AudioStreamBasicDescription streamFormat(UInt32 channels, bool interleaved, Float64 rate) {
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

// Scheduled parameter changes of the global scope, as a host makes them.
inline AudioUnitParameterEvent immediateEvent(AudioUnitParameterID id, UInt32 offset, float value) {
    AudioUnitParameterEvent e{};
    e.scope = kAudioUnitScope_Global;
    e.parameter = id;
    e.eventType = kParameterEvent_Immediate;
    e.eventValues.immediate.bufferOffset = offset;
    e.eventValues.immediate.value = value;
    return e;
}

inline AudioUnitParameterEvent rampedEvent(AudioUnitParameterID id, SInt32 start, UInt32 duration,
                                           float from, float to) {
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

// The module's two exported symbols.
struct Entries {
    ComponentEntryFunction entry;
    AudioComponentFactoryFunction factory;
};

enum class Route { Entry, Factory };

inline const char* routeName(Route route) { return route == Route::Entry ? "entry" : "factory"; }

// One instance, opened on construction (see openStatus) and closed on
// destruction. Requests are made with call(selector, arguments...), the
// arguments in the types of the selector's method: through the entry they
// fill a request record, through the factory they are the method's
// arguments. The factory route has no can-do or version request; those
// answer badComponentSelector there, as does a selector Lookup does not serve.
class Unit {
public:
    Unit(const Entries& entries, Route route, const ComponentDescription& registered)
        : route_(route), record_{registered, entries.entry, nullptr, nullptr} {
        if (route == Route::Factory) {
            AudioComponentDescription wanted{registered.componentType, registered.componentSubType,
                                             registered.componentManufacturer, 0, 0};
            record_.entry = nullptr;
            record_.plugIn = entries.factory != nullptr ? entries.factory(&wanted) : nullptr;
            if (record_.plugIn == nullptr) {
                openStatus = memFullErr;
                return;
            }
        }
        openStatus = call(kComponentOpenSelect);
    }
    ~Unit() {
        if (open_ || record_.plugIn != nullptr) close();
    }
    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;

    template <class... Args>
    OSStatus call(SInt16 what, Args... args) {
        if (route_ == Route::Entry) {
            ComponentRequest request(what, &record_);
            (request.arg(args), ...);
            const OSStatus status = record_.entry(request.record(), record_.storage);
            if (what == kComponentOpenSelect && status == noErr) open_ = true;
            return status;
        }
        AudioComponentPlugInInterface* p = record_.plugIn;
        if (p == nullptr) return kAudio_ParamError;
        if constexpr (sizeof...(Args) == 0) {
            if (what == kComponentOpenSelect) {
                const OSStatus status = p->Open(p, &record_);
                if (status == noErr) open_ = true;
                return status;
            }
            if (what == kComponentCloseSelect) return p->Close(p);
        }
        const AudioComponentMethod method = p->Lookup(what);
        if (method == nullptr) return badComponentSelector;
        return reinterpret_cast<OSStatus (*)(void*, Args...)>(method)(p, args...);
    }

    // Closes the instance; through the factory the plug-in record goes too.
    OSStatus close() {
        const OSStatus status = call(kComponentCloseSelect);
        record_.storage = nullptr;
        record_.plugIn = nullptr;
        open_ = false;
        return status;
    }

    Route route() const { return route_; }
    // What a connection or a render call of another unit names.
    AudioUnit instance() { return &record_; }
    // The object the entry stored (entry route only).
    void* storage() const { return record_.storage; }

    OSStatus initialize() { return call(kAudioUnitInitializeSelect); }
    OSStatus uninitialize() { return call(kAudioUnitUninitializeSelect); }
    OSStatus reset(AudioUnitScope scope = kAudioUnitScope_Global, AudioUnitElement element = 0) {
        return call(kAudioUnitResetSelect, scope, element);
    }
    OSStatus getParameter(AudioUnitParameterID id, Float32& value,
                          AudioUnitScope scope = kAudioUnitScope_Global,
                          AudioUnitElement element = 0) {
        return call(kAudioUnitGetParameterSelect, id, scope, element, &value);
    }
    OSStatus setParameter(AudioUnitParameterID id, Float32 value,
                          AudioUnitScope scope = kAudioUnitScope_Global,
                          AudioUnitElement element = 0) {
        return call(kAudioUnitSetParameterSelect, id, scope, element, value, UInt32{0});
    }
    OSStatus propertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                          UInt32& size, Boolean& writable) {
        return call(kAudioUnitGetPropertyInfoSelect, id, scope, element, &size, &writable);
    }
    OSStatus getPropertyRaw(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                            void* data, UInt32& size) {
        return call(kAudioUnitGetPropertySelect, id, scope, element, data, &size);
    }
    template <class T>
    OSStatus getProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         T& value) {
        UInt32 size = sizeof(T);
        return getPropertyRaw(id, scope, element, &value, size);
    }
    OSStatus setPropertyRaw(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                            const void* data, UInt32 size) {
        return call(kAudioUnitSetPropertySelect, id, scope, element, data, size);
    }
    template <class T>
    OSStatus setProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         const T& value) {
        return setPropertyRaw(id, scope, element, &value, UInt32(sizeof(T)));
    }
    OSStatus setFormat(AudioUnitScope scope, UInt32 channels, bool interleaved,
                       Float64 rate = 44100.0) {
        return setProperty(kAudioUnitProperty_StreamFormat, scope, 0,
                           streamFormat(channels, interleaved, rate));
    }
    OSStatus setFormats(UInt32 channels, bool interleaved, Float64 rate = 44100.0) {
        const OSStatus s = setFormat(kAudioUnitScope_Input, channels, interleaved, rate);
        return s != noErr ? s : setFormat(kAudioUnitScope_Output, channels, interleaved, rate);
    }
    OSStatus scheduleParameters(const AudioUnitParameterEvent* events, UInt32 count) {
        return call(kAudioUnitScheduleParametersSelect, events, count);
    }
    // Renders bus 0; the time stamp carries the running sample time.
    OSStatus render(UInt32 frames, AudioBufferList* list,
                    AudioUnitRenderActionFlags* flags = nullptr) {
        AudioUnitRenderActionFlags own = 0;
        AudioTimeStamp ts{};
        ts.mSampleTime = sampleTime;
        ts.mFlags = kAudioTimeStampSampleTimeValid;
        sampleTime += frames;
        return call(kAudioUnitRenderSelect, flags ? flags : &own,
                    static_cast<const AudioTimeStamp*>(&ts), UInt32{0}, frames, list);
    }

    OSStatus openStatus = noErr;
    Float64 sampleTime = 0.0;

private:
    Route route_;
    ComponentInstanceRecord record_;
    bool open_ = false;
};

} // namespace ausupport
