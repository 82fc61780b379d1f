// SPDX-License-Identifier: MIT
// The Audio Unit module under a run of host requests with host-supplied
// records of any content: property data of any size, property reads into
// buffers of any size, parameter requests with any identifier, scope and
// element, scheduled parameter events, initialise, reset and render calls
// with buffer lists of any shape.
//
// Input: a run of requests, each a kind byte (modulo 10) and its fields:
//   0 set a property: id, scope, element, then its data (size byte and bytes,
//     or a stream format built from a few fields)
//   1 get a property: id, scope, element, buffer size (or the size the
//     property's information answers), or a null data pointer
//   2 property information, with or without the two out pointers
//   3 set a parameter, 4 get a parameter: id, scope, element, value
//   5 initialise, uninitialise or reset (scope, element)
//   6 render: bus, frames, time stamp, buffer list shape and sizes
//   7 schedule parameter events: count and raw event records
//   8 add or remove a property listener or a render notification
//   9 component requests: can-do with any selector, version
// Identifiers, scopes and elements are a byte (small values) or, from 0xF0
// up, a raw 32-bit value.
//
// Property data that holds pointers (class info, connection, render
// callback) is never made from raw bytes: class info has its own target, a
// connection is handed with no source unit, and the render callback is the
// target's own. Every record and buffer is allocated to exactly the size the
// request states, so AddressSanitizer reports any byte read or written past
// it. Checked besides memory errors: a property read never reports more bytes
// than the host's buffer holds, and the run gives the same statuses through
// Kresl5Entry's request records as through the methods of the factory's
// plug-in interface record (each input runs through both).
#include <vector>

#include "Kresl5.h"
#include "auplatform/AudioUnit.h"
#include "auplatform/ComponentRequest.h"
#include "au_support.h"
#include "fuzz_support.h"

namespace {

using fuzz::HostBuffer;
using fuzz::kRegistered;
using fuzz::Reader;

// The properties worth aiming at; other numbers come in raw.
constexpr AudioUnitPropertyID kProperties[] = {
    kAudioUnitProperty_ClassInfo,
    kAudioUnitProperty_MakeConnection,
    kAudioUnitProperty_SampleRate,
    kAudioUnitProperty_ParameterList,
    kAudioUnitProperty_ParameterInfo,
    kAudioUnitProperty_StreamFormat,
    kAudioUnitProperty_ElementCount,
    kAudioUnitProperty_Latency,
    kAudioUnitProperty_SupportedNumChannels,
    kAudioUnitProperty_MaximumFramesPerSlice,
    kAudioUnitProperty_ParameterValueStrings,
    kAudioUnitProperty_TailTime,
    kAudioUnitProperty_BypassEffect,
    kAudioUnitProperty_LastRenderError,
    kAudioUnitProperty_SetRenderCallback,
    kAudioUnitProperty_InPlaceProcessing,
};

uint32_t pick(Reader& in, uint32_t small) {
    const uint8_t b = in.u8();
    return b < 0xF0 ? b % small : in.u32();
}

AudioUnitPropertyID pickProperty(Reader& in) {
    const uint8_t b = in.u8();
    if (b < 0xF0) return kProperties[b % (sizeof kProperties / sizeof kProperties[0])];
    return in.u32();
}

int& listenerCalls() {
    static int n = 0;
    return n;
}

void listener(void*, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
    ++listenerCalls();
}

OSStatus notify(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32,
                AudioBufferList*) {
    return noErr;
}

// The unit's input: fills whatever buffers the unit hands over, within the
// sizes it states, with one value; or answers an error.
struct Source {
    float value = 0.25f;
    OSStatus answer = noErr;
    bool silent = false;
    static OSStatus callback(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*,
                             UInt32, UInt32, AudioBufferList* io) {
        auto* self = static_cast<Source*>(refCon);
        for (UInt32 i = 0; i < io->mNumberBuffers; ++i) {
            AudioBuffer& b = io->mBuffers[i];
            if (b.mData == nullptr) continue;
            auto* p = static_cast<float*>(b.mData);
            for (UInt32 k = 0; k < b.mDataByteSize / sizeof(float); ++k) p[k] = self->value;
        }
        if (self->silent) *flags |= kAudioUnitRenderAction_OutputIsSilence;
        return self->answer;
    }
};

using fuzz::Unit;

void setProperty(Unit& unit, Source& source, Reader& in) {
    const AudioUnitPropertyID id = pickProperty(in);
    const AudioUnitScope scope = pick(in, 6);
    const AudioUnitElement element = pick(in, 3);
    std::vector<uint8_t> bytes;
    if (id == kAudioUnitProperty_ClassInfo) return; // the au_class_info target
    if (id == kAudioUnitProperty_SetRenderCallback) {
        AURenderCallbackStruct cb{(in.u8() & 1) ? &Source::callback : nullptr, &source};
        bytes.resize(sizeof cb);
        std::memcpy(bytes.data(), &cb, sizeof cb);
        bytes.resize(in.u8() % 4 == 0 ? in.u8() % sizeof cb : sizeof cb);
    } else if (id == kAudioUnitProperty_MakeConnection) {
        AudioUnitConnection c{nullptr, in.u32(), in.u32()};
        bytes.resize(sizeof c);
        std::memcpy(bytes.data(), &c, sizeof c);
        bytes.resize(in.u8() % 4 == 0 ? in.u8() % sizeof c : sizeof c);
    } else if (id == kAudioUnitProperty_StreamFormat && (in.u8() & 1)) {
        // A format near what hosts send: float samples, a channel count,
        // interleaved or not, some rate.
        const uint8_t shape = in.u8();
        const UInt32 channels = shape % 4;
        const bool interleaved = shape & 4;
        const AudioStreamBasicDescription f = ausupport::streamFormat(
            channels, interleaved, (shape & 8) ? in.f64() : 44100.0 * (1 + (shape >> 4)));
        bytes.resize(sizeof f);
        std::memcpy(bytes.data(), &f, sizeof f);
    } else {
        bytes = in.bytes(in.u8() % 64);
    }
    // The unit sizes its buffers from the maximum frame count and the channel
    // count. A host that asks for billions of either gets memFullErr where an
    // allocation fails, but the sanitizer's allocator reports such an
    // allocation as a crash instead of failing it, so those two stay within
    // what a host could ask for in earnest.
    if (id == kAudioUnitProperty_MaximumFramesPerSlice && bytes.size() >= 4) {
        UInt32 frames;
        std::memcpy(&frames, bytes.data(), 4);
        frames %= 8193;
        std::memcpy(bytes.data(), &frames, 4);
    }
    constexpr size_t kChannelsAt = offsetof(AudioStreamBasicDescription, mChannelsPerFrame);
    if (id == kAudioUnitProperty_StreamFormat && bytes.size() >= kChannelsAt + 4) {
        UInt32 channels;
        std::memcpy(&channels, bytes.data() + kChannelsAt, 4);
        channels %= 9;
        std::memcpy(bytes.data() + kChannelsAt, &channels, 4);
    }
    HostBuffer data(bytes);
    const OSStatus s = unit.call(kAudioUnitSetPropertySelect, id, scope, element,
                                 static_cast<const void*>(data.data()), UInt32(bytes.size()));
    FUZZ_CHECK(s <= 0);
    // Property data is read, never written.
    FUZZ_CHECK(data.snapshot() == bytes);
}

void getProperty(Unit& unit, Reader& in) {
    const AudioUnitPropertyID id = pickProperty(in);
    const AudioUnitScope scope = pick(in, 6);
    const AudioUnitElement element = pick(in, 3);
    const uint8_t mode = in.u8();
    UInt32 size = 0;
    if (mode % 4 == 0) {
        Boolean writable = false;
        if (unit.call(kAudioUnitGetPropertyInfoSelect, id, scope, element, &size, &writable) !=
            noErr)
            size = 0;
    } else {
        size = in.u8() % 80;
    }
    HostBuffer data(size, in.u8());
    const UInt32 given = size;
    void* out = (mode & 4) ? nullptr : data.data();
    const OSStatus s = unit.call(kAudioUnitGetPropertySelect, id, scope, element, out, &size);
    FUZZ_CHECK(s <= 0);
    if (s != noErr || out == nullptr) return;
    FUZZ_CHECK(size <= given);
    // Values the host owns afterwards.
    if (id == kAudioUnitProperty_ClassInfo || id == kAudioUnitProperty_ParameterValueStrings) {
        CFTypeRef owned = nullptr;
        std::memcpy(&owned, data.data(), sizeof owned);
        CFRelease(owned);
    }
}

void propertyInfo(Unit& unit, Reader& in) {
    const AudioUnitPropertyID id = pickProperty(in);
    const AudioUnitScope scope = pick(in, 6);
    const AudioUnitElement element = pick(in, 3);
    const uint8_t mode = in.u8();
    HostBuffer size(sizeof(UInt32)), writable(sizeof(Boolean));
    const OSStatus s =
        unit.call(kAudioUnitGetPropertyInfoSelect, id, scope, element,
                  (mode & 1) ? reinterpret_cast<UInt32*>(size.data()) : nullptr,
                  (mode & 2) ? reinterpret_cast<Boolean*>(writable.data()) : nullptr);
    FUZZ_CHECK(s <= 0);
}

void render(Unit& unit, Reader& in) {
    const UInt32 bus = pick(in, 2);
    const UInt32 frames = in.u8() < 0xF0 ? in.u16() % 1200 : in.u32();
    HostBuffer stamp(sizeof(AudioTimeStamp));
    {
        const std::vector<uint8_t> raw = in.bytes(sizeof(AudioTimeStamp));
        if (!raw.empty()) std::memcpy(stamp.data(), raw.data(), raw.size());
    }
    HostBuffer flags(sizeof(AudioUnitRenderActionFlags));
    const uint8_t shape = in.u8();
    const UInt32 buffers = shape % 4;
    HostBuffer list(offsetof(AudioBufferList, mBuffers) + buffers * sizeof(AudioBuffer));
    auto* l = reinterpret_cast<AudioBufferList*>(list.data());
    l->mNumberBuffers = buffers;
    std::vector<HostBuffer*> memory;
    for (UInt32 i = 0; i < buffers; ++i) {
        AudioBuffer& b = l->mBuffers[i];
        b.mNumberChannels = in.u8() % 4;
        const uint8_t sizeMode = in.u8();
        UInt64 bytes = UInt64(frames) * 4 * b.mNumberChannels;
        if (sizeMode % 4 == 1) bytes = in.u16();
        if (sizeMode % 4 == 2) bytes = bytes > 4 ? bytes - 4 : 0;
        if (bytes > 65536) bytes = 65536;
        b.mDataByteSize = UInt32(bytes);
        if (shape & 0x40) {
            b.mData = nullptr;
        } else {
            memory.push_back(new HostBuffer(b.mDataByteSize));
            b.mData = memory.back()->data();
        }
    }
    const OSStatus s = unit.call(
        kAudioUnitRenderSelect, reinterpret_cast<AudioUnitRenderActionFlags*>(flags.data()),
        static_cast<const AudioTimeStamp*>(static_cast<void*>(stamp.data())), bus, frames, l);
    FUZZ_CHECK(s <= 0);
    for (HostBuffer* m : memory) delete m;
}

void scheduleParameters(Unit& unit, Reader& in) {
    const UInt32 count = in.u8() % 6;
    HostBuffer events(count * sizeof(AudioUnitParameterEvent));
    const std::vector<uint8_t> raw = in.bytes(events.size());
    if (!raw.empty()) std::memcpy(events.data(), raw.data(), raw.size());
    // Mostly aimed at the six global parameters, with sensible kinds.
    auto* e = reinterpret_cast<AudioUnitParameterEvent*>(events.data());
    for (UInt32 i = 0; i < count; ++i) {
        if (e[i].scope & 0x100) continue; // left raw
        e[i].scope = kAudioUnitScope_Global;
        e[i].element = 0;
        e[i].parameter %= 7;
        e[i].eventType = (e[i].eventType & 1) ? kParameterEvent_Immediate : kParameterEvent_Ramped;
    }
    const OSStatus s =
        unit.call(kAudioUnitScheduleParametersSelect,
                  static_cast<const AudioUnitParameterEvent*>(count ? e : nullptr), count);
    FUZZ_CHECK(s <= 0);
}

// The whole run of requests on one unit opened through `route`; the statuses
// of its Audio Unit requests.
std::vector<OSStatus> run(const uint8_t* data, size_t size, ausupport::Route route) {
    std::vector<OSStatus> statuses;
    Reader in(data, size);
    Source source;
    Unit unit(route);
    unit.log = &statuses;
    for (int calls = 0; calls < 48 && !in.empty(); ++calls) {
        switch (in.u8() % 10) {
        case 0: setProperty(unit, source, in); break;
        case 1: getProperty(unit, in); break;
        case 2: propertyInfo(unit, in); break;
        case 3: {
            const AudioUnitParameterID id = pick(in, 8);
            const AudioUnitScope scope = pick(in, 6);
            const AudioUnitElement element = pick(in, 3);
            FUZZ_CHECK(unit.call(kAudioUnitSetParameterSelect, id, scope, element, in.f32(),
                                 in.u32()) <= 0);
            break;
        }
        case 4: {
            const AudioUnitParameterID id = pick(in, 8);
            const AudioUnitScope scope = pick(in, 6);
            const AudioUnitElement element = pick(in, 3);
            HostBuffer value(sizeof(Float32));
            const bool null = in.u8() % 8 == 0;
            FUZZ_CHECK(unit.call(kAudioUnitGetParameterSelect, id, scope, element,
                                 null ? nullptr : reinterpret_cast<Float32*>(value.data())) <= 0);
            break;
        }
        case 5: {
            const uint8_t which = in.u8() % 3;
            const AudioUnitScope scope = pick(in, 6);
            const AudioUnitElement element = pick(in, 3);
            if (which == 0) FUZZ_CHECK(unit.call(kAudioUnitInitializeSelect) <= 0);
            if (which == 1) FUZZ_CHECK(unit.call(kAudioUnitUninitializeSelect) <= 0);
            if (which == 2) FUZZ_CHECK(unit.call(kAudioUnitResetSelect, scope, element) <= 0);
            break;
        }
        case 6:
            source.value = in.f32();
            source.answer = (in.u8() % 8 == 0) ? -1 : noErr;
            source.silent = in.u8() % 4 == 0;
            render(unit, in);
            break;
        case 7: scheduleParameters(unit, in); break;
        case 8: {
            const uint8_t which = in.u8() % 5;
            const AudioUnitPropertyID id = pickProperty(in);
            AudioUnitPropertyListenerProc proc = &listener;
            if (which == 0)
                FUZZ_CHECK(
                    unit.call(kAudioUnitAddPropertyListenerSelect, id, proc, (void*)nullptr) <= 0);
            if (which == 1)
                FUZZ_CHECK(unit.call(kAudioUnitRemovePropertyListenerSelect, id, proc) <= 0);
            if (which == 2)
                FUZZ_CHECK(unit.call(kAudioUnitRemovePropertyListenerWithUserDataSelect, id, proc,
                                     (void*)nullptr) <= 0);
            AURenderCallback n = &notify;
            if (which == 3)
                FUZZ_CHECK(unit.call(kAudioUnitAddRenderNotifySelect, n, (void*)&source) <= 0);
            if (which == 4)
                FUZZ_CHECK(unit.call(kAudioUnitRemoveRenderNotifySelect, n, (void*)&source) <= 0);
            break;
        }
        default: {
            const SInt16 selector =
                static_cast<SInt16>(in.u8() < 0xF0 ? SInt16(in.u8() % 24) - 4 : SInt16(in.u16()));
            const OSStatus s = unit.call(kComponentCanDoSelect, selector);
            const OSStatus version = unit.call(kComponentVersionSelect);
            if (route == ausupport::Route::Entry) {
                FUZZ_CHECK(s == 0 || s == 1);
                FUZZ_CHECK(version == 0x00010000);
            } else {
                // The factory's record has neither request.
                FUZZ_CHECK(s == badComponentSelector && version == badComponentSelector);
            }
            break;
        }
        }
    }
    return statuses;
}

} // namespace

// Each input runs once through the entry and once through the factory; both
// ways in must answer every request alike.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<OSStatus> entry = run(data, size, ausupport::Route::Entry);
    const std::vector<OSStatus> factory = run(data, size, ausupport::Route::Factory);
    FUZZ_CHECK(entry == factory);
    return 0;
}
