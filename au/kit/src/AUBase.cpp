// SPDX-License-Identifier: MIT
// The Audio Unit layer: construction, scopes and elements, initialisation,
// reset and the parameter requests.
#include "aukit/AUBase.h"

namespace aukit {

namespace {

// Holds the default behaviour of an audio unit: its five scopes, the elements in them, and the
// switch between uninitialised and initialised. The constructor gives just the global scope an
// element; CreateElements fills the other scopes from the stored counts, and must run before an
// input or output is looked up. Apart from FindOutput, lookups that miss end in fail, which throws
// the OSStatus, so callers meet errors both as return values and as exceptions. DoInitialize,
// DoCleanup and DoReset wrap the overridable Initialize, Cleanup and Reset with the buffer, flag
// and timestamp work around them.
[[noreturn]] void fail(OSStatus status) { throw status; }

} // namespace

AUBase::AUBase(ComponentInstance instance, UInt32 numInputs, UInt32 numOutputs, UInt32 numGroups,
               UInt32 numParts)
    : ComponentBase(instance), numInputs_(numInputs), numOutputs_(numOutputs),
      numGroups_(numGroups), numParts_(numParts), presetName_(CFSTR("Untitled")) {
    // Pairs with the CFRelease in the destructor, so the object owns a reference of its own; code
    // that replaces presetName_ must release the old value and retain the new one.
    CFRetain(presetName_);
    scopes_[kAudioUnitScope_Global].Initialize(kAudioUnitScope_Global, 1, false);
    scopes_[kAudioUnitScope_Input].Initialize(kAudioUnitScope_Input, 0, true);
    scopes_[kAudioUnitScope_Output].Initialize(kAudioUnitScope_Output, 0, true);
    scopes_[kAudioUnitScope_Group].Initialize(kAudioUnitScope_Group, 0, false);
    scopes_[kAudioUnitScope_Part].Initialize(kAudioUnitScope_Part, 0, false);
}

AUBase::~AUBase() { CFRelease(presetName_); }

void AUBase::CreateElements() {
    // A second call must not rebuild the scopes: Initialize swaps in fresh elements, which would
    // drop the formats, connections and parameter values already set. The flag is set last, so a
    // call that threw part-way can be repeated.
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

AUIOElement* AUBase::FindOutput(UInt32 bus) const {
    return scopes_[kAudioUnitScope_Output].GetIOElement(bus);
}

const AudioStreamBasicDescription& AUBase::GetStreamFormat(AudioUnitScope scope,
                                                           AudioUnitElement element) {
    // Global, group and part elements carry no stream format, so those scopes are refused before
    // the element lookup.
    if (scope != kAudioUnitScope_Input && scope != kAudioUnitScope_Output)
        fail(kAudioUnitErr_InvalidScope);
    AUIOElement* e = GetScope(scope).GetIOElement(element);
    if (e == nullptr) fail(kAudioUnitErr_InvalidElement);
    return e->GetStreamFormat();
}

// ---- lifecycle ----

OSStatus AUBase::DoInitialize() {
    if (IsInitialized()) return noErr;
    const OSStatus result = Initialize();
    if (result != noErr) return result;
    // Initialize has already succeeded here, so a failed allocation has to be undone with Cleanup
    // before the exception goes on; initialized_ is still false, and DoCleanup would return
    // without doing anything.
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
        for (UInt32 i = 0; i < scopes_[s].GetNumberOfElements(); ++i)
            scopes_[s].GetIOElement(i)->FreeBuffers();
    initialized_.store(false, std::memory_order_seq_cst);
}

void AUBase::AllocateIOBuffers() {
    for (AudioUnitScope s : {kAudioUnitScope_Input, kAudioUnitScope_Output})
        for (UInt32 i = 0; i < scopes_[s].GetNumberOfElements(); ++i)
            scopes_[s].GetIOElement(i)->AllocateBuffers(maxFramesPerSlice_);
}

OSStatus AUBase::Reset(AudioUnitScope, AudioUnitElement) { return noErr; }

OSStatus AUBase::DoReset(AudioUnitScope scope, AudioUnitElement element) {
    // Cleared before the hook runs, so an override of Reset need not do it for this path.
    ClearLastRenderedSampleTime();
    return Reset(scope, element);
}

// ---- parameters ----

OSStatus AUBase::GetParameter(AudioUnitParameterID id, AudioUnitScope scope,
                              AudioUnitElement element, AudioUnitParameterValue& outValue) {
    outValue = GetElement(scope, element)->GetParameter(id);
    return noErr;
}

OSStatus AUBase::SetParameter(AudioUnitParameterID id, AudioUnitScope scope,
                              AudioUnitElement element, AudioUnitParameterValue value, UInt32) {
    GetElement(scope, element)->SetParameter(id, value);
    return noErr;
}

OSStatus AUBase::GetParameterInfo(AudioUnitScope, AudioUnitParameterID, AudioUnitParameterInfo&) {
    return kAudioUnitErr_InvalidParameter;
}

OSStatus AUBase::GetParameterValueStrings(AudioUnitScope, AudioUnitParameterID, CFArrayRef*) {
    return kAudioUnitErr_InvalidProperty;
}

} // namespace aukit
