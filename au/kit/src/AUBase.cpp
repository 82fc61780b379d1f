// The Audio Unit layer: request dispatch, properties, parameters, scheduled
// parameter changes and the render request.
#include "aukit/AUBase.h"

#include <cmath>
#include <cstring>
#include <new>

namespace aukit {

namespace {

template <class T>
T readAs(const void* data) {
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

template <class T>
void writeAs(void* data, const T& value) {
    std::memcpy(data, &value, sizeof value);
}

bool sameFormat(const AudioStreamBasicDescription& a, const AudioStreamBasicDescription& b) {
    return a.mSampleRate == b.mSampleRate && a.mFormatID == b.mFormatID && a.mFormatFlags == b.mFormatFlags &&
           a.mBytesPerPacket == b.mBytesPerPacket && a.mFramesPerPacket == b.mFramesPerPacket &&
           a.mBytesPerFrame == b.mBytesPerFrame && a.mChannelsPerFrame == b.mChannelsPerFrame &&
           a.mBitsPerChannel == b.mBitsPerChannel;
}

// The stream format record without its last (reserved) field is accepted.
constexpr UInt32 kShortestStreamFormat = offsetof(AudioStreamBasicDescription, mReserved);

[[noreturn]] void fail(OSStatus status) { throw status; }

} // namespace

AUBase::AUBase(ComponentInstance instance, UInt32 numInputs, UInt32 numOutputs, UInt32 numGroups,
               UInt32 numParts)
    : ComponentBase(instance), numInputs_(numInputs), numOutputs_(numOutputs), numGroups_(numGroups),
      numParts_(numParts), presetName_(CFSTR("Untitled")) {
    CFRetain(presetName_);
    scopes_[kAudioUnitScope_Global].Initialize(kAudioUnitScope_Global, 1, false);
    scopes_[kAudioUnitScope_Input].Initialize(kAudioUnitScope_Input, 0, true);
    scopes_[kAudioUnitScope_Output].Initialize(kAudioUnitScope_Output, 0, true);
    scopes_[kAudioUnitScope_Group].Initialize(kAudioUnitScope_Group, 0, false);
    scopes_[kAudioUnitScope_Part].Initialize(kAudioUnitScope_Part, 0, false);
}

AUBase::~AUBase() { CFRelease(presetName_); }

void AUBase::CreateElements() {
    if (elementsCreated_) return;
    scopes_[kAudioUnitScope_Input].Initialize(kAudioUnitScope_Input, numInputs_, true);
    scopes_[kAudioUnitScope_Output].Initialize(kAudioUnitScope_Output, numOutputs_, true);
    scopes_[kAudioUnitScope_Group].Initialize(kAudioUnitScope_Group, numGroups_, false);
    scopes_[kAudioUnitScope_Part].Initialize(kAudioUnitScope_Part, numParts_, false);
    elementsCreated_ = true;
}

AUScope& AUBase::GetScope(AudioUnitScope scope) {
    if (scope >= kNumScopes) fail(kAudioUnitErr_InvalidScope);
    return scopes_[scope];
}

AUElement* AUBase::GetElement(AudioUnitScope scope, AudioUnitElement element) {
    AUElement* e = GetScope(scope).GetElement(element);
    if (e == nullptr) fail(kAudioUnitErr_InvalidElement);
    return e;
}

AUInputElement* AUBase::GetInput(AudioUnitElement element) {
    AUIOElement* e = scopes_[kAudioUnitScope_Input].GetIOElement(element);
    if (e == nullptr) fail(kAudioUnitErr_InvalidElement);
    return static_cast<AUInputElement*>(e);
}

AUIOElement* AUBase::GetOutput(AudioUnitElement element) {
    AUIOElement* e = scopes_[kAudioUnitScope_Output].GetIOElement(element);
    if (e == nullptr) fail(kAudioUnitErr_InvalidElement);
    return e;
}

AUIOElement* AUBase::FindOutput(UInt32 bus) const { return scopes_[kAudioUnitScope_Output].GetIOElement(bus); }

const AudioStreamBasicDescription& AUBase::GetStreamFormat(AudioUnitScope scope, AudioUnitElement element) {
    if (scope != kAudioUnitScope_Input && scope != kAudioUnitScope_Output) fail(kAudioUnitErr_InvalidScope);
    AUIOElement* e = GetScope(scope).GetIOElement(element);
    if (e == nullptr) fail(kAudioUnitErr_InvalidElement);
    return e->GetStreamFormat();
}

// ---- lifecycle ----

OSStatus AUBase::DoInitialize() {
    if (IsInitialized()) return noErr;
    const OSStatus result = Initialize();
    if (result != noErr) return result;
    try {
        AllocateIOBuffers();
    } catch (...) {
        Cleanup();
        throw;
    }
    initialized_.store(true, std::memory_order_seq_cst);
    return noErr;
}

void AUBase::DoCleanup() {
    if (!IsInitialized()) return;
    Cleanup();
    for (AudioUnitScope s : {kAudioUnitScope_Input, kAudioUnitScope_Output})
        for (UInt32 i = 0; i < scopes_[s].GetNumberOfElements(); ++i) scopes_[s].GetIOElement(i)->FreeBuffers();
    initialized_.store(false, std::memory_order_seq_cst);
}

void AUBase::AllocateIOBuffers() {
    for (AudioUnitScope s : {kAudioUnitScope_Input, kAudioUnitScope_Output})
        for (UInt32 i = 0; i < scopes_[s].GetNumberOfElements(); ++i)
            scopes_[s].GetIOElement(i)->AllocateBuffers(maxFramesPerSlice_);
}

OSStatus AUBase::Reset(AudioUnitScope, AudioUnitElement) { return noErr; }

OSStatus AUBase::DoReset(AudioUnitScope scope, AudioUnitElement element) {
    ClearLastRenderedSampleTime();
    return Reset(scope, element);
}

// ---- parameters ----

OSStatus AUBase::GetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                              AudioUnitParameterValue& outValue) {
    outValue = GetElement(scope, element)->GetParameter(id);
    return noErr;
}

OSStatus AUBase::SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                              AudioUnitParameterValue value, UInt32) {
    GetElement(scope, element)->SetParameter(id, value);
    return noErr;
}

OSStatus AUBase::GetParameterInfo(AudioUnitScope, AudioUnitParameterID, AudioUnitParameterInfo&) {
    return kAudioUnitErr_InvalidParameter;
}

OSStatus AUBase::GetParameterValueStrings(AudioUnitScope, AudioUnitParameterID, CFArrayRef*) {
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::DoScheduleParameters(const AudioUnitParameterEvent* events, UInt32 count) {
    if (count == 0) return noErr;
    if (events == nullptr) return kAudio_ParamError;
    UInt32 needed = 0;
    for (UInt32 i = 0; i < count; ++i) {
        const AudioUnitParameterEvent& e = events[i];
        if (e.scope >= kNumScopes) return kAudioUnitErr_InvalidScope;
        AUElement* element = scopes_[e.scope].GetElement(e.element);
        if (element == nullptr) return kAudioUnitErr_InvalidElement;
        if (!element->HasParameter(e.parameter)) return kAudioUnitErr_InvalidParameter;
        if (e.eventType == kParameterEvent_Immediate)
            needed += 1;
        else if (e.eventType == kParameterEvent_Ramped)
            needed += e.eventValues.ramp.durationInFrames > 0 ? 2 : 1;
        else
            return kAudio_ParamError;
        if (needed > kMaxParameterPoints - eventCount_) return memFullErr;
    }
    for (UInt32 i = 0; i < count; ++i) {
        const AudioUnitParameterEvent& e = events[i];
        AUElement* element = scopes_[e.scope].GetElement(e.element);
        if (e.eventType == kParameterEvent_Immediate) {
            points_[eventCount_++] = {static_cast<SInt64>(e.eventValues.immediate.bufferOffset), element,
                                      e.parameter, e.eventValues.immediate.value};
        } else {
            const SInt64 start = e.eventValues.ramp.startBufferOffset;
            const UInt32 duration = e.eventValues.ramp.durationInFrames;
            if (duration > 0) {
                points_[eventCount_++] = {start, element, e.parameter, e.eventValues.ramp.startValue};
                points_[eventCount_++] = {start + duration, element, e.parameter, e.eventValues.ramp.endValue};
            } else {
                points_[eventCount_++] = {start, element, e.parameter, e.eventValues.ramp.endValue};
            }
        }
    }
    return noErr;
}

OSStatus AUBase::ProcessForScheduledParams(UInt32 frames, void* userData) {
    // Stable insertion sort by offset: changes at one offset apply in the
    // order they were scheduled. Allocates nothing.
    const UInt32 n = eventCount_;
    for (UInt32 i = 1; i < n; ++i) {
        const ParameterPoint p = points_[i];
        UInt32 j = i;
        while (j > 0 && points_[j - 1].offset > p.offset) {
            points_[j] = points_[j - 1];
            --j;
        }
        points_[j] = p;
    }
    OSStatus result = noErr;
    UInt32 next = 0;
    UInt32 start = 0;
    while (start < frames) {
        while (next < n && points_[next].offset <= static_cast<SInt64>(start)) {
            points_[next].element->Store(points_[next].id, points_[next].value);
            ++next;
        }
        UInt32 end = frames;
        if (next < n && points_[next].offset < static_cast<SInt64>(frames))
            end = static_cast<UInt32>(points_[next].offset);
        result = ProcessScheduledSlice(userData, start, end - start, frames);
        if (result != noErr) break;
        start = end;
    }
    // Changes at or past the end of the call hold from the next call on.
    for (; next < n; ++next) points_[next].element->Store(points_[next].id, points_[next].value);
    eventCount_ = 0;
    return result;
}

OSStatus AUBase::ProcessScheduledSlice(void*, UInt32, UInt32, UInt32) { return noErr; }

// ---- stream formats ----

bool AUBase::ValidFormat(AudioUnitScope, AudioUnitElement, const AudioStreamBasicDescription& f) {
    if (!(f.mSampleRate > 0.0) || !std::isfinite(f.mSampleRate)) return false;
    if (f.mFormatID != kAudioFormatLinearPCM) return false;
    if ((f.mFormatFlags & kAudioFormatFlagIsFloat) == 0 || (f.mFormatFlags & kAudioFormatFlagIsSignedInteger))
        return false;
    const bool bigEndian = (f.mFormatFlags & kAudioFormatFlagIsBigEndian) != 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    if (!bigEndian) return false;
#else
    if (bigEndian) return false;
#endif
    if (f.mBitsPerChannel != 32 || f.mFramesPerPacket != 1 || f.mChannelsPerFrame == 0) return false;
    const bool interleaved = (f.mFormatFlags & kAudioFormatFlagIsNonInterleaved) == 0;
    const UInt64 bytes = static_cast<UInt64>(sizeof(Float32)) * (interleaved ? f.mChannelsPerFrame : 1u);
    return f.mBytesPerFrame == bytes && f.mBytesPerPacket == bytes;
}

bool AUBase::StreamFormatWritable(AudioUnitScope, AudioUnitElement) { return !IsInitialized(); }

OSStatus AUBase::ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                    const AudioStreamBasicDescription&,
                                    const AudioStreamBasicDescription& newFormat) {
    GetScope(scope).GetIOElement(element)->SetStreamFormat(newFormat);
    return noErr;
}

// ---- properties ----

OSStatus AUBase::GetPropertyInfo(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, UInt32&, Boolean&) {
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::GetProperty(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, void*) {
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::SetProperty(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, const void*, UInt32) {
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::DispatchGetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                         UInt32& outDataSize, Boolean& outWritable) {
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
        GetStreamFormat(scope, element);
        outDataSize = id == kAudioUnitProperty_SampleRate ? sizeof(Float64) : sizeof(AudioStreamBasicDescription);
        outWritable = true;
        return noErr;
    case kAudioUnitProperty_ParameterList: {
        const AUElement* e = GetScope(scope).GetElement(element);
        outDataSize = static_cast<UInt32>(sizeof(AudioUnitParameterID)) * (e ? e->GetNumberOfParameters() : 0u);
        outWritable = false;
        return noErr;
    }
    case kAudioUnitProperty_ParameterInfo:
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

OSStatus AUBase::DispatchGetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     void* outData) {
    switch (id) {
    case kAudioUnitProperty_ClassInfo: {
        CFPropertyListRef state = nullptr;
        const OSStatus result = SaveState(&state);
        if (result == noErr) writeAs(outData, state);
        return result;
    }
    case kAudioUnitProperty_MakeConnection: writeAs(outData, GetInput(element)->GetConnection()); return noErr;
    case kAudioUnitProperty_SetRenderCallback: writeAs(outData, GetInput(element)->GetRenderCallback()); return noErr;
    case kAudioUnitProperty_SampleRate: writeAs(outData, GetStreamFormat(scope, element).mSampleRate); return noErr;
    case kAudioUnitProperty_StreamFormat: writeAs(outData, GetStreamFormat(scope, element)); return noErr;
    case kAudioUnitProperty_ParameterList: {
        const AUElement* e = GetScope(scope).GetElement(element);
        const UInt32 n = e ? e->GetNumberOfParameters() : 0u;
        for (UInt32 i = 0; i < n; ++i)
            writeAs(static_cast<unsigned char*>(outData) + i * sizeof(AudioUnitParameterID), AudioUnitParameterID{i});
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
    case kAudioUnitProperty_ElementCount: writeAs(outData, GetScope(scope).GetNumberOfElements()); return noErr;
    case kAudioUnitProperty_Latency: writeAs(outData, GetLatency()); return noErr;
    case kAudioUnitProperty_TailTime:
        if (!SupportsTail()) break;
        writeAs(outData, GetTailTime());
        return noErr;
    case kAudioUnitProperty_MaximumFramesPerSlice: writeAs(outData, maxFramesPerSlice_); return noErr;
    case kAudioUnitProperty_LastRenderError:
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

OSStatus AUBase::DispatchSetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     const void* inData, UInt32 inDataSize) {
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
        const AudioStreamBasicDescription current = GetStreamFormat(scope, element);
        AudioStreamBasicDescription wanted = current;
        if (id == kAudioUnitProperty_SampleRate) {
            if (inDataSize < sizeof(Float64)) return kAudioUnitErr_InvalidPropertyValue;
            wanted.mSampleRate = readAs<Float64>(inData);
        } else {
            if (inDataSize < kShortestStreamFormat) return kAudioUnitErr_InvalidPropertyValue;
            wanted = AudioStreamBasicDescription{};
            std::memcpy(&wanted, inData, inDataSize < sizeof wanted ? inDataSize : sizeof wanted);
        }
        if (!ValidFormat(scope, element, wanted)) return kAudioUnitErr_FormatNotSupported;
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
    case kAudioUnitProperty_LastRenderError:
        return kAudioUnitErr_PropertyNotWritable;
    case kAudioUnitProperty_TailTime:
        if (SupportsTail()) return kAudioUnitErr_PropertyNotWritable;
        break;
    case kAudioUnitProperty_SupportedNumChannels:
    case kAudioUnitProperty_ParameterValueStrings:
        return kAudioUnitErr_InvalidProperty;
    default: break;
    }
    return SetProperty(id, scope, element, inData, inDataSize);
}

// ---- listeners and notifications ----

void AUBase::PropertyChanged(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element) {
    const std::vector<PropertyListener> listeners = propertyListeners_;
    for (const PropertyListener& l : listeners)
        if (l.id == id) l.proc(l.userData, GetComponentInstance(), id, scope, element);
}

OSStatus AUBase::AddPropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* userData) {
    if (proc == nullptr) return kAudio_ParamError;
    propertyListeners_.push_back({id, proc, userData});
    return noErr;
}

OSStatus AUBase::RemovePropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                                        void* userData, bool matchUserData) {
    for (auto it = propertyListeners_.begin(); it != propertyListeners_.end();) {
        if (it->id == id && it->proc == proc && (!matchUserData || it->userData == userData))
            it = propertyListeners_.erase(it);
        else
            ++it;
    }
    return noErr;
}

OSStatus AUBase::AddRenderNotify(AURenderCallback proc, void* userData) {
    if (proc == nullptr) return kAudio_ParamError;
    for (RenderNotify& slot : renderNotify_) {
        if (slot.proc.load(std::memory_order_acquire) == nullptr) {
            slot.userData.store(userData, std::memory_order_relaxed);
            slot.proc.store(proc, std::memory_order_release);
            return noErr;
        }
    }
    return memFullErr;
}

OSStatus AUBase::RemoveRenderNotify(AURenderCallback proc, void* userData) {
    for (RenderNotify& slot : renderNotify_) {
        if (slot.proc.load(std::memory_order_acquire) == proc &&
            slot.userData.load(std::memory_order_relaxed) == userData)
            slot.proc.store(nullptr, std::memory_order_release);
    }
    return noErr;
}

void AUBase::NotifyRender(AudioUnitRenderActionFlags flags, const AudioTimeStamp* timeStamp, UInt32 bus,
                          UInt32 frames, AudioBufferList* ioData) {
    for (RenderNotify& slot : renderNotify_) {
        const AURenderCallback proc = slot.proc.load(std::memory_order_acquire);
        if (proc == nullptr) continue;
        AudioUnitRenderActionFlags f = flags;
        proc(slot.userData.load(std::memory_order_relaxed), &f, timeStamp, bus, frames, ioData);
    }
}

// ---- render ----

OSStatus AUBase::DoRender(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp, UInt32 bus,
                          UInt32 frames, AudioBufferList* ioData) {
    if (flags == nullptr || timeStamp == nullptr || ioData == nullptr) return kAudio_ParamError;
    OSStatus result = noErr;
    AUIOElement* output = FindOutput(bus);
    if (!IsInitialized())
        result = kAudioUnitErr_Uninitialized;
    else if (output == nullptr)
        result = kAudioUnitErr_InvalidElement;
    else if (frames > maxFramesPerSlice_)
        result = kAudioUnitErr_TooManyFramesToProcess;
    else if (!output->ListHasShape(*ioData))
        result = kAudio_ParamError;
    if (result != noErr) {
        eventCount_ = 0;
        lastRenderError_.store(result, std::memory_order_relaxed);
        return result;
    }
    // The caller either hands over buffers for every channel, each large
    // enough, or none at all (then it gets the unit's own).
    const bool callerBuffers = ioData->mBuffers[0].mData != nullptr;
    if (callerBuffers) {
        if (!output->ListHolds(*ioData, frames)) {
            eventCount_ = 0;
            lastRenderError_.store(kAudio_ParamError, std::memory_order_relaxed);
            return kAudio_ParamError;
        }
        output->SetBufferList(*ioData);
    } else {
        output->PrepareBuffer(frames);
    }

    NotifyRender(*flags | kAudioUnitRenderAction_PreRender, timeStamp, bus, frames, ioData);
    result = Render(*flags, *timeStamp, frames);
    eventCount_ = 0;
    lastRenderedSampleTime_ = timeStamp->mSampleTime;

    AudioBufferList& rendered = output->GetBufferList();
    const UInt32 bytes = frames * output->BytesPerBufferFrame();
    for (UInt32 i = 0; i < ioData->mNumberBuffers; ++i) {
        AudioBuffer& b = ioData->mBuffers[i];
        if (!callerBuffers) b.mData = rendered.mBuffers[i].mData;
        b.mDataByteSize = bytes;
    }
    AudioUnitRenderActionFlags post = *flags | kAudioUnitRenderAction_PostRender;
    if (result != noErr) post |= kAudioUnitRenderAction_PostRenderError;
    NotifyRender(post, timeStamp, bus, frames, ioData);
    if (result != noErr) lastRenderError_.store(result, std::memory_order_relaxed);
    return result;
}

// ---- dispatch ----

bool AUBase::CanDoSelector(SInt16 selector) {
    switch (selector) {
    case kAudioUnitInitializeSelect:
    case kAudioUnitUninitializeSelect:
    case kAudioUnitGetPropertyInfoSelect:
    case kAudioUnitGetPropertySelect:
    case kAudioUnitSetPropertySelect:
    case kAudioUnitGetParameterSelect:
    case kAudioUnitSetParameterSelect:
    case kAudioUnitResetSelect:
    case kAudioUnitAddPropertyListenerSelect:
    case kAudioUnitRemovePropertyListenerSelect:
    case kAudioUnitRenderSelect:
    case kAudioUnitAddRenderNotifySelect:
    case kAudioUnitRemoveRenderNotifySelect:
    case kAudioUnitScheduleParametersSelect:
    case kAudioUnitRemovePropertyListenerWithUserDataSelect: return true;
    default: return false;
    }
}

// The argument counts of the requests, after the component instance.
static unsigned argumentCount(SInt16 selector) {
    switch (selector) {
    case kComponentCanDoSelect: return 1;
    case kAudioUnitGetPropertyInfoSelect:
    case kAudioUnitGetPropertySelect:
    case kAudioUnitSetPropertySelect:
    case kAudioUnitSetParameterSelect:
    case kAudioUnitRenderSelect: return 5;
    case kAudioUnitGetParameterSelect: return 4;
    case kAudioUnitAddPropertyListenerSelect:
    case kAudioUnitRemovePropertyListenerWithUserDataSelect: return 3;
    case kAudioUnitResetSelect:
    case kAudioUnitRemovePropertyListenerSelect:
    case kAudioUnitAddRenderNotifySelect:
    case kAudioUnitRemoveRenderNotifySelect:
    case kAudioUnitScheduleParametersSelect: return 2;
    default: return 0;
    }
}

OSStatus AUBase::ComponentEntryDispatch(ComponentParameters* params, AUBase* This) {
    if (params == nullptr || This == nullptr) return kAudio_ParamError;
    const SInt16 what = params->what;
    if (!RequestHasArgs(params, argumentCount(what))) return kAudio_ParamError;
    switch (what) {
    case kComponentCanDoSelect: {
        const SInt16 selector = RequestArg<SInt16>(params, 0);
        return (CanDoComponentSelector(selector) || CanDoSelector(selector)) ? 1 : 0;
    }
    case kAudioUnitInitializeSelect: return This->DoInitialize();
    case kAudioUnitUninitializeSelect: This->DoCleanup(); return noErr;
    case kAudioUnitGetPropertyInfoSelect: {
        UInt32 size = 0;
        Boolean writable = false;
        const OSStatus result = This->DispatchGetPropertyInfo(
            RequestArg<AudioUnitPropertyID>(params, 0), RequestArg<AudioUnitScope>(params, 1),
            RequestArg<AudioUnitElement>(params, 2), size, writable);
        if (UInt32* outSize = RequestArg<UInt32*>(params, 3)) *outSize = size;
        if (Boolean* outWritable = RequestArg<Boolean*>(params, 4)) *outWritable = writable;
        return result;
    }
    case kAudioUnitGetPropertySelect: {
        const auto id = RequestArg<AudioUnitPropertyID>(params, 0);
        const auto scope = RequestArg<AudioUnitScope>(params, 1);
        const auto element = RequestArg<AudioUnitElement>(params, 2);
        void* outData = RequestArg<void*>(params, 3);
        UInt32* ioSize = RequestArg<UInt32*>(params, 4);
        if (ioSize == nullptr) return kAudio_ParamError;
        UInt32 size = 0;
        Boolean writable = false;
        OSStatus result = This->DispatchGetPropertyInfo(id, scope, element, size, writable);
        if (result != noErr) return result;
        if (outData == nullptr) {
            *ioSize = size;
            return noErr;
        }
        // Never write past the caller's buffer.
        if (*ioSize < size) return kAudio_ParamError;
        result = This->DispatchGetProperty(id, scope, element, outData);
        if (result == noErr) *ioSize = size;
        return result;
    }
    case kAudioUnitSetPropertySelect: {
        const void* inData = RequestArg<const void*>(params, 3);
        if (inData == nullptr) return kAudio_ParamError;
        return This->DispatchSetProperty(RequestArg<AudioUnitPropertyID>(params, 0),
                                         RequestArg<AudioUnitScope>(params, 1),
                                         RequestArg<AudioUnitElement>(params, 2), inData,
                                         RequestArg<UInt32>(params, 4));
    }
    case kAudioUnitGetParameterSelect: {
        AudioUnitParameterValue* out = RequestArg<AudioUnitParameterValue*>(params, 3);
        if (out == nullptr) return kAudio_ParamError;
        AudioUnitParameterValue value = 0.0f;
        const OSStatus result =
            This->GetParameter(RequestArg<AudioUnitParameterID>(params, 0), RequestArg<AudioUnitScope>(params, 1),
                               RequestArg<AudioUnitElement>(params, 2), value);
        if (result == noErr) *out = value;
        return result;
    }
    case kAudioUnitSetParameterSelect:
        return This->SetParameter(RequestArg<AudioUnitParameterID>(params, 0),
                                  RequestArg<AudioUnitScope>(params, 1), RequestArg<AudioUnitElement>(params, 2),
                                  RequestArg<AudioUnitParameterValue>(params, 3), RequestArg<UInt32>(params, 4));
    case kAudioUnitResetSelect:
        return This->DoReset(RequestArg<AudioUnitScope>(params, 0), RequestArg<AudioUnitElement>(params, 1));
    case kAudioUnitAddPropertyListenerSelect:
        return This->AddPropertyListener(RequestArg<AudioUnitPropertyID>(params, 0),
                                         RequestArg<AudioUnitPropertyListenerProc>(params, 1),
                                         RequestArg<void*>(params, 2));
    case kAudioUnitRemovePropertyListenerSelect:
        return This->RemovePropertyListener(RequestArg<AudioUnitPropertyID>(params, 0),
                                            RequestArg<AudioUnitPropertyListenerProc>(params, 1), nullptr, false);
    case kAudioUnitRemovePropertyListenerWithUserDataSelect:
        return This->RemovePropertyListener(RequestArg<AudioUnitPropertyID>(params, 0),
                                            RequestArg<AudioUnitPropertyListenerProc>(params, 1),
                                            RequestArg<void*>(params, 2), true);
    case kAudioUnitRenderSelect:
        return This->DoRender(RequestArg<AudioUnitRenderActionFlags*>(params, 0),
                              RequestArg<const AudioTimeStamp*>(params, 1), RequestArg<UInt32>(params, 2),
                              RequestArg<UInt32>(params, 3), RequestArg<AudioBufferList*>(params, 4));
    case kAudioUnitAddRenderNotifySelect:
        return This->AddRenderNotify(RequestArg<AURenderCallback>(params, 0), RequestArg<void*>(params, 1));
    case kAudioUnitRemoveRenderNotifySelect:
        return This->RemoveRenderNotify(RequestArg<AURenderCallback>(params, 0), RequestArg<void*>(params, 1));
    case kAudioUnitScheduleParametersSelect:
        return This->DoScheduleParameters(RequestArg<const AudioUnitParameterEvent*>(params, 0),
                                          RequestArg<UInt32>(params, 1));
    default: return ComponentBase::ComponentEntryDispatch(params, This);
    }
}

} // namespace aukit
