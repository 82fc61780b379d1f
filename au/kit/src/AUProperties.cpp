// SPDX-License-Identifier: MIT
// The Audio Unit layer: stream formats, the property requests and the
// property listeners.
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "aukit/AUBase.h"

namespace aukit {

namespace {

// Answers the property requests of a unit and tells listeners about changes. A read goes first
// through DispatchGetPropertyInfo, which checks scope and element and gives the size, and then
// through DispatchGetProperty, which copies the value out; DispatchSetProperty does its own
// checks. Ids that the three switches do not handle go on to GetPropertyInfo, GetProperty and
// SetProperty, where a subclass such as AUEffectBase adds its own. Values cross the untyped
// pointers by memcpy. A successful change calls PropertyChanged, which runs the matching listeners
// before the request returns.
template <class T>
T readAs(const void* data) {
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

// Copies bytes instead of casting the pointer, because the caller's buffer need not be aligned for
// T. T has to be trivially copyable.
template <class T>
void writeAs(void* data, const T& value) {
    std::memcpy(data, &value, sizeof value);
}

bool sameFormat(const AudioStreamBasicDescription& a, const AudioStreamBasicDescription& b) {
    return a.mSampleRate == b.mSampleRate && a.mFormatID == b.mFormatID &&
           a.mFormatFlags == b.mFormatFlags && a.mBytesPerPacket == b.mBytesPerPacket &&
           a.mFramesPerPacket == b.mFramesPerPacket && a.mBytesPerFrame == b.mBytesPerFrame &&
           a.mChannelsPerFrame == b.mChannelsPerFrame && a.mBitsPerChannel == b.mBitsPerChannel;
}

// The stream format record without its last (reserved) field is accepted.
constexpr UInt32 kShortestStreamFormat = offsetof(AudioStreamBasicDescription, mReserved);

} // namespace

// ---- stream formats ----

bool AUBase::ValidFormat(AudioUnitScope, AudioUnitElement, const AudioStreamBasicDescription& f) {
    // Written as a negated comparison so that NaN fails as well as 0 and negative rates; isfinite
    // then stops infinity, which would pass the first test.
    if (!(f.mSampleRate > 0.0) || !std::isfinite(f.mSampleRate)) return false;
    if (f.mFormatID != kAudioFormatLinearPCM) return false;
    if ((f.mFormatFlags & kAudioFormatFlagIsFloat) == 0 ||
        (f.mFormatFlags & kAudioFormatFlagIsSignedInteger))
        return false;
    // Samples must be in the byte order of the machine, since the render code reads them as
    // Float32 directly.
    const bool bigEndian = (f.mFormatFlags & kAudioFormatFlagIsBigEndian) != 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    if (!bigEndian) return false;
#else
    if (bigEndian) return false;
#endif
    if (f.mBitsPerChannel != 32 || f.mFramesPerPacket != 1 || f.mChannelsPerFrame == 0)
        return false;
    const bool interleaved = (f.mFormatFlags & kAudioFormatFlagIsNonInterleaved) == 0;
    // The product is taken in 64 bits. With 0x40000000 interleaved channels it is 0x100000000; in
    // 32 bits that would wrap to 0 and match a record whose byte counts are 0. For ordinary stereo
    // it is 8 interleaved and 4 otherwise.
    const UInt64 bytes =
        static_cast<UInt64>(sizeof(Float32)) * (interleaved ? f.mChannelsPerFrame : 1u);
    return f.mBytesPerFrame == bytes && f.mBytesPerPacket == bytes;
}

// Buffers are sized from the format when the unit is initialised, so by default a format may
// change only while it is not.
bool AUBase::StreamFormatWritable(AudioUnitScope, AudioUnitElement) { return !IsInitialized(); }

OSStatus AUBase::ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                    const AudioStreamBasicDescription&,
                                    const AudioStreamBasicDescription& newFormat) {
    // The element is known to exist: DispatchSetProperty has already looked it up through
    // GetStreamFormat, which throws when it is missing.
    GetScope(scope).GetIOElement(element)->SetStreamFormat(newFormat);
    return noErr;
}

// ---- properties ----

OSStatus AUBase::GetPropertyInfo(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, UInt32&,
                                 Boolean&) {
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::GetProperty(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, void*) {
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::SetProperty(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, const void*,
                             UInt32) {
    return kAudioUnitErr_InvalidProperty;
}

// Must be answered before DispatchGetProperty: it does scope checks that the read leaves out, and
// DoGetProperty compares its size with the caller's buffer. The sizes given here therefore have to
// match what DispatchGetProperty writes, case by case.
OSStatus AUBase::DispatchGetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope,
                                         AudioUnitElement element, UInt32& outDataSize,
                                         Boolean& outWritable) {
    const bool global = scope == kAudioUnitScope_Global;
    switch (id) {
    case kAudioUnitProperty_ClassInfo:
        if (!global) return kAudioUnitErr_InvalidScope;
        outDataSize = sizeof(CFPropertyListRef);
        outWritable = true;
        return noErr;
    case kAudioUnitProperty_MakeConnection:
        if (scope != kAudioUnitScope_Input) return kAudioUnitErr_InvalidScope;
        GetInput(element);
        outDataSize = sizeof(AudioUnitConnection);
        outWritable = true;
        return noErr;
    case kAudioUnitProperty_SetRenderCallback:
        if (scope != kAudioUnitScope_Input) return kAudioUnitErr_InvalidScope;
        GetInput(element);
        outDataSize = sizeof(AURenderCallbackStruct);
        outWritable = true;
        return noErr;
    case kAudioUnitProperty_SampleRate:
    case kAudioUnitProperty_StreamFormat:
        // Rejects scopes other than input and output, and missing elements, by throwing; the
        // result is not needed.
        GetStreamFormat(scope, element);
        outDataSize = id == kAudioUnitProperty_SampleRate ? sizeof(Float64)
                                                          : sizeof(AudioStreamBasicDescription);
        outWritable = true;
        return noErr;
    case kAudioUnitProperty_ParameterList: {
        // A missing element counts as one without parameters and gives size 0, while an unknown
        // scope still throws.
        const AUElement* e = GetScope(scope).GetElement(element);
        outDataSize = static_cast<UInt32>(sizeof(AudioUnitParameterID)) *
                      (e ? e->GetNumberOfParameters() : 0u);
        outWritable = false;
        return noErr;
    }
    case kAudioUnitProperty_ParameterInfo:
        // Checks the scope number alone; element carries the parameter id for this property and is
        // judged by GetParameterInfo when the value is read.
        GetScope(scope);
        outDataSize = sizeof(AudioUnitParameterInfo);
        outWritable = false;
        return noErr;
    case kAudioUnitProperty_ElementCount:
        GetScope(scope);
        outDataSize = sizeof(UInt32);
        outWritable = false;
        return noErr;
    case kAudioUnitProperty_Latency:
        if (!global) return kAudioUnitErr_InvalidScope;
        outDataSize = sizeof(Float64);
        outWritable = false;
        return noErr;
    case kAudioUnitProperty_TailTime:
        if (!SupportsTail()) break;
        if (!global) return kAudioUnitErr_InvalidScope;
        outDataSize = sizeof(Float64);
        outWritable = false;
        return noErr;
    case kAudioUnitProperty_SupportedNumChannels:
        // No channel-configuration table: any equal input and output count.
        return kAudioUnitErr_InvalidProperty;
    case kAudioUnitProperty_MaximumFramesPerSlice:
        if (!global) return kAudioUnitErr_InvalidScope;
        outDataSize = sizeof(UInt32);
        outWritable = true;
        return noErr;
    case kAudioUnitProperty_LastRenderError:
        if (!global) return kAudioUnitErr_InvalidScope;
        outDataSize = sizeof(OSStatus);
        outWritable = false;
        return noErr;
    case kAudioUnitProperty_ParameterValueStrings: {
        // The null array pointer asks only whether strings exist for the parameter whose id is in
        // element, so an override must accept null.
        const OSStatus result = GetParameterValueStrings(scope, element, nullptr);
        if (result != noErr) return result;
        outDataSize = sizeof(CFArrayRef);
        outWritable = false;
        return noErr;
    }
    default: break;
    }
    return GetPropertyInfo(id, scope, element, outDataSize, outWritable);
}

OSStatus AUBase::DispatchGetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                     AudioUnitElement element, void* outData) {
    switch (id) {
    case kAudioUnitProperty_ClassInfo: {
        CFPropertyListRef state = nullptr;
        const OSStatus result = SaveState(&state);
        if (result == noErr) writeAs(outData, state);
        return result;
    }
    case kAudioUnitProperty_MakeConnection:
        writeAs(outData, GetInput(element)->GetConnection());
        return noErr;
    case kAudioUnitProperty_SetRenderCallback:
        writeAs(outData, GetInput(element)->GetRenderCallback());
        return noErr;
    case kAudioUnitProperty_SampleRate:
        writeAs(outData, GetStreamFormat(scope, element).mSampleRate);
        return noErr;
    case kAudioUnitProperty_StreamFormat:
        writeAs(outData, GetStreamFormat(scope, element));
        return noErr;
    case kAudioUnitProperty_ParameterList: {
        const AUElement* e = GetScope(scope).GetElement(element);
        const UInt32 n = e ? e->GetNumberOfParameters() : 0u;
        // Parameter ids are the indexes 0 to n - 1, as set up by UseIndexedParameters. Three
        // parameters write 0, 1 and 2 at byte offsets 0, 4 and 8, within the 12 bytes that the
        // size request gave.
        for (UInt32 i = 0; i < n; ++i)
            writeAs(static_cast<unsigned char*>(outData) + i * sizeof(AudioUnitParameterID),
                    AudioUnitParameterID{i});
        return noErr;
    }
    case kAudioUnitProperty_ParameterInfo: {
        // The host's record: fields that GetParameterInfo does not write keep
        // what the host put there.
        AudioUnitParameterInfo info;
        std::memcpy(&info, outData, sizeof info);
        const OSStatus result = GetParameterInfo(scope, element, info);
        std::memcpy(outData, &info, sizeof info);
        return result;
    }
    case kAudioUnitProperty_ElementCount:
        writeAs(outData, GetScope(scope).GetNumberOfElements());
        return noErr;
    case kAudioUnitProperty_Latency: writeAs(outData, GetLatency()); return noErr;
    case kAudioUnitProperty_TailTime:
        if (!SupportsTail()) break;
        writeAs(outData, GetTailTime());
        return noErr;
    case kAudioUnitProperty_MaximumFramesPerSlice:
        writeAs(outData, maxFramesPerSlice_);
        return noErr;
    case kAudioUnitProperty_LastRenderError:
        // Reading clears the error: the value is taken and replaced by noErr in one atomic step,
        // so an error stored by another thread at the same moment is not lost; the next read
        // returns it.
        writeAs(outData, lastRenderError_.exchange(noErr, std::memory_order_relaxed));
        return noErr;
    case kAudioUnitProperty_ParameterValueStrings: {
        CFArrayRef strings = nullptr;
        const OSStatus result = GetParameterValueStrings(scope, element, &strings);
        if (result == noErr) writeAs(outData, strings);
        return result;
    }
    default: break;
    }
    return GetProperty(id, scope, element, outData);
}

OSStatus AUBase::DispatchSetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                     AudioUnitElement element, const void* inData,
                                     UInt32 inDataSize) {
    const bool global = scope == kAudioUnitScope_Global;
    switch (id) {
    case kAudioUnitProperty_ClassInfo: {
        if (!global) return kAudioUnitErr_InvalidScope;
        if (inDataSize < sizeof(CFPropertyListRef)) return kAudioUnitErr_InvalidPropertyValue;
        const OSStatus result = RestoreState(readAs<CFPropertyListRef>(inData));
        if (result == noErr) PropertyChanged(id, scope, element);
        return result;
    }
    case kAudioUnitProperty_MakeConnection: {
        if (scope != kAudioUnitScope_Input) return kAudioUnitErr_InvalidScope;
        AUInputElement* input = GetInput(element);
        if (inDataSize < sizeof(AudioUnitConnection)) return kAudioUnitErr_InvalidPropertyValue;
        // A connection with a null source unit disconnects the input: SetConnection also clears
        // the callback, so the next pull returns kAudioUnitErr_NoConnection.
        input->SetConnection(readAs<AudioUnitConnection>(inData));
        PropertyChanged(id, scope, element);
        return noErr;
    }
    case kAudioUnitProperty_SetRenderCallback: {
        if (scope != kAudioUnitScope_Input) return kAudioUnitErr_InvalidScope;
        AUInputElement* input = GetInput(element);
        if (inDataSize < sizeof(AURenderCallbackStruct)) return kAudioUnitErr_InvalidPropertyValue;
        input->SetRenderCallback(readAs<AURenderCallbackStruct>(inData));
        PropertyChanged(id, scope, element);
        return noErr;
    }
    case kAudioUnitProperty_SampleRate:
    case kAudioUnitProperty_StreamFormat: {
        // A copy and not a reference, because ChangeStreamFormat overwrites the element's format
        // and is given the old one as well.
        const AudioStreamBasicDescription current = GetStreamFormat(scope, element);
        AudioStreamBasicDescription wanted = current;
        // A rate change is handled as a format change with one field different, so it goes through
        // the same checks and is announced as kAudioUnitProperty_StreamFormat.
        if (id == kAudioUnitProperty_SampleRate) {
            if (inDataSize < sizeof(Float64)) return kAudioUnitErr_InvalidPropertyValue;
            wanted.mSampleRate = readAs<Float64>(inData);
        } else {
            // The fields up to mReserved take 36 bytes and the full record 40. A 36-byte value is
            // accepted and mReserved stays 0; a value longer than the record is cut to 40.
            if (inDataSize < kShortestStreamFormat) return kAudioUnitErr_InvalidPropertyValue;
            wanted = AudioStreamBasicDescription{};
            std::memcpy(&wanted, inData, inDataSize < sizeof wanted ? inDataSize : sizeof wanted);
        }
        if (!ValidFormat(scope, element, wanted)) return kAudioUnitErr_FormatNotSupported;
        // Comes before the writable test, so that a host may repeat the current format on an
        // initialised unit and get noErr. Nothing changed, so no listener is told.
        if (sameFormat(current, wanted)) return noErr;
        if (!StreamFormatWritable(scope, element)) return kAudioUnitErr_PropertyNotWritable;
        const OSStatus result = ChangeStreamFormat(scope, element, current, wanted);
        if (result == noErr) PropertyChanged(kAudioUnitProperty_StreamFormat, scope, element);
        return result;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice: {
        if (!global) return kAudioUnitErr_InvalidScope;
        if (inDataSize < sizeof(UInt32)) return kAudioUnitErr_InvalidPropertyValue;
        const UInt32 frames = readAs<UInt32>(inData);
        if (frames == 0) return kAudioUnitErr_InvalidPropertyValue;
        if (frames == maxFramesPerSlice_) return noErr;
        // The old limit is kept for the rollback: AllocateIOBuffers reads maxFramesPerSlice_, and
        // when it throws part-way some elements may already have the new size. Allocating again
        // with the old limit sets them back before the exception goes on. An uninitialised unit
        // just stores the number, and DoInitialize allocates later.
        const UInt32 before = maxFramesPerSlice_;
        maxFramesPerSlice_ = frames;
        if (IsInitialized()) {
            try {
                AllocateIOBuffers();
            } catch (...) {
                maxFramesPerSlice_ = before;
                AllocateIOBuffers();
                throw;
            }
        }
        PropertyChanged(id, scope, element);
        return noErr;
    }
    case kAudioUnitProperty_ParameterList:
    case kAudioUnitProperty_ParameterInfo:
    case kAudioUnitProperty_ElementCount:
    case kAudioUnitProperty_Latency:
    case kAudioUnitProperty_LastRenderError: return kAudioUnitErr_PropertyNotWritable;
    case kAudioUnitProperty_TailTime:
        if (SupportsTail()) return kAudioUnitErr_PropertyNotWritable;
        break;
    case kAudioUnitProperty_SupportedNumChannels:
    case kAudioUnitProperty_ParameterValueStrings: return kAudioUnitErr_InvalidProperty;
    default: break;
    }
    return SetProperty(id, scope, element, inData, inDataSize);
}

// ---- listeners and notifications ----

void AUBase::PropertyChanged(AudioUnitPropertyID id, AudioUnitScope scope,
                             AudioUnitElement element) {
    // Listeners are called from a copy, since one of them may add or remove listeners and so
    // invalidate the iteration. One removed during the round is therefore still called in that
    // round.
    const std::vector<PropertyListener> listeners = propertyListeners_;
    for (const PropertyListener& l : listeners)
        if (l.id == id) l.proc(l.userData, GetComponentInstance(), id, scope, element);
}

OSStatus AUBase::DoAddPropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                                       void* userData) {
    if (proc == nullptr) return kAudio_ParamError;
    // Duplicates are kept: the same entry added twice for an id is called twice per change, and
    // one removal takes out both.
    propertyListeners_.push_back({id, proc, userData});
    return noErr;
}

OSStatus AUBase::DoRemovePropertyListener(AudioUnitPropertyID id,
                                          AudioUnitPropertyListenerProc proc) {
    return RemovePropertyListeners(id, proc, nullptr, false);
}

OSStatus AUBase::DoRemovePropertyListenerWithUserData(AudioUnitPropertyID id,
                                                      AudioUnitPropertyListenerProc proc,
                                                      void* userData) {
    return RemovePropertyListeners(id, proc, userData, true);
}

OSStatus AUBase::RemovePropertyListeners(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                                         void* userData, bool matchUserData) {
    // erase returns the position after the removed entry, so the iterator is advanced only when
    // nothing was erased. Finding no match is still noErr.
    for (auto it = propertyListeners_.begin(); it != propertyListeners_.end();) {
        if (it->id == id && it->proc == proc && (!matchUserData || it->userData == userData))
            it = propertyListeners_.erase(it);
        else
            ++it;
    }
    return noErr;
}

} // namespace aukit
