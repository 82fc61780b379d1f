// SPDX-License-Identifier: MIT
// The Audio Unit layer: the request functions that both ways in share, the
// reading of a component request record into them, and the can-do answer.
#include <utility>

#include "aukit/AUBase.h"

namespace aukit {

// Turns requests into calls on the unit. A request is either a direct call to one of the Do
// functions or a ComponentParameters record, whose slots ComponentEntryDispatch unpacks into the
// same function's arguments. The Do functions check the caller's pointers and buffer size where
// there are some, then hand over to the Dispatch property functions or the parameter hooks. One
// macro list, AUKIT_AUDIO_UNIT_REQUESTS, produces both the dispatch cases and the can-do answer,
// so the two cannot drift apart.
OSStatus AUBase::DoUninitialize() {
    DoCleanup();
    return noErr;
}

OSStatus AUBase::DoGetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope,
                                   AudioUnitElement element, UInt32* outDataSize,
                                   Boolean* outWritable) {
    UInt32 size = 0;
    Boolean writable = false;
    const OSStatus result = DispatchGetPropertyInfo(id, scope, element, size, writable);
    // Both outputs are optional, and they are written on failure too: unless the callee set them
    // first, the caller then reads size 0 and not writable.
    if (outDataSize != nullptr) *outDataSize = size;
    if (outWritable != nullptr) *outWritable = writable;
    return result;
}

OSStatus AUBase::DoGetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                               AudioUnitElement element, void* outData, UInt32* ioDataSize) {
    if (ioDataSize == nullptr) return kAudio_ParamError;
    UInt32 size = 0;
    Boolean writable = false;
    OSStatus result = DispatchGetPropertyInfo(id, scope, element, size, writable);
    if (result != noErr) return result;
    // A null buffer is a size query: the caller learns how much to allocate and no value is
    // fetched.
    if (outData == nullptr) {
        *ioDataSize = size;
        return noErr;
    }
    // Never write past the caller's buffer.
    if (*ioDataSize < size) return kAudio_ParamError;
    // outData is known to hold size bytes here, which DispatchGetProperty relies on as it gets no
    // length. For a Float64 property a caller offering 4 bytes was refused above, while one
    // offering 16 gets 8 bytes written and *ioDataSize set to 8.
    result = DispatchGetProperty(id, scope, element, outData);
    if (result == noErr) *ioDataSize = size;
    return result;
}

OSStatus AUBase::DoSetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                               AudioUnitElement element, const void* inData, UInt32 inDataSize) {
    if (inData == nullptr) return kAudio_ParamError;
    return DispatchSetProperty(id, scope, element, inData, inDataSize);
}

OSStatus AUBase::DoGetParameter(AudioUnitParameterID id, AudioUnitScope scope,
                                AudioUnitElement element, AudioUnitParameterValue* outValue) {
    if (outValue == nullptr) return kAudio_ParamError;
    // A local keeps the caller's value untouched when the request fails.
    AudioUnitParameterValue value = 0.0f;
    const OSStatus result = GetParameter(id, scope, element, value);
    if (result == noErr) *outValue = value;
    return result;
}

OSStatus AUBase::DoSetParameter(AudioUnitParameterID id, AudioUnitScope scope,
                                AudioUnitElement element, AudioUnitParameterValue value,
                                UInt32 bufferOffsetInFrames) {
    return SetParameter(id, scope, element, value, bufferOffsetInFrames);
}

bool AUBase::CanDoSelector(SInt16 selector) {
    switch (selector) {
#define AUKIT_CAN_DO(selector, function, method) case selector:
        AUKIT_AUDIO_UNIT_REQUESTS(AUKIT_CAN_DO)
#undef AUKIT_CAN_DO
        return true;
    default: return false;
    }
}

namespace {

// Args and Index expand in step, so slot 0 is read as the first parameter's type, slot 1 as the
// second's, and so on.
template <class... Args, size_t... Index>
OSStatus callWithSlots(const ComponentParameters* params, AUBase* unit,
                       OSStatus (AUBase::*function)(Args...), std::index_sequence<Index...>) {
    (void)params; // unread by the requests without arguments
    return (unit->*function)(RequestArg<Args>(params, Index)...);
}

// Reads the function's arguments from the record's slots, in order, once the
// record is known to carry that many.
template <class... Args>
OSStatus callWithRecord(const ComponentParameters* params, AUBase* unit,
                        OSStatus (AUBase::*function)(Args...)) {
    if (!RequestHasArgs(params, sizeof...(Args))) return kAudio_ParamError;
    return callWithSlots(params, unit, function, std::index_sequence_for<Args...>{});
}

} // namespace

OSStatus AUBase::ComponentEntryDispatch(ComponentParameters* params, AUBase* This) {
    if (params == nullptr || This == nullptr) return kAudio_ParamError;
    switch (params->what) {
    case kComponentCanDoSelect: {
        if (!RequestHasArgs(params, 1)) return kAudio_ParamError;
        const SInt16 selector = RequestArg<SInt16>(params, 0);
        // This answer is a yes or no, 1 or 0, in the return value and not an error code.
        return (CanDoComponentSelector(selector) || CanDoSelector(selector)) ? 1 : 0;
    }
#define AUKIT_FROM_RECORD(selector, function, method)                                              \
    case selector: return callWithRecord(params, This, &AUBase::function);
        AUKIT_AUDIO_UNIT_REQUESTS(AUKIT_FROM_RECORD)
#undef AUKIT_FROM_RECORD
    default: return ComponentBase::ComponentEntryDispatch(params, This);
    }
}

} // namespace aukit
