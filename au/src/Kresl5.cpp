// SPDX-License-Identifier: MIT
#include "Kresl5.h"

#include "aukit/AudioComponentPlugIn.h"
#include "aukit/ComponentEntryPoint.h"

namespace {

// An audio effect with a fixed set of indexed parameters, published to hosts through a component
// entry and a factory. The constructor sets up the parameters with their defaults, and
// GetParameterInfo describes them from this name list and kParameterTable. Audio passes through
// the kernels that NewKernel makes: each Process call reads the current parameters and hands them
// with the samples to the kernel's channel. A parameter id indexes both the names and the table,
// so their orders must agree.
const CFStringRef kNames[kresl5::kParameterCount] = {kParameterAName, kParameterBName,
                                                     kParameterCName, kParameterDName,
                                                     kParameterEName, kParameterFName};

} // namespace

// The elements are created and the global one is given its parameter slots before the defaults are
// written into them. The qualified SetParameter call bypasses virtual dispatch.
Kresl5::Kresl5(ComponentInstance component) : AUEffectBase(component, true) {
    CreateElements();
    Globals()->UseIndexedParameters(kresl5::kParameterCount);
    for (AudioUnitParameterID id = 0;
         id < static_cast<AudioUnitParameterID>(kresl5::kParameterCount); ++id)
        AUEffectBase::SetParameter(id, kresl5::core::kParameterTable[id].defaultValue);
}

Kresl5::~Kresl5() = default;

OSStatus Kresl5::Initialize() {
    const OSStatus result = AUEffectBase::Initialize();
    // A failed base initialisation is returned as it is, without a reset.
    if (result == noErr) Reset(kAudioUnitScope_Global, 0);
    return result;
}

OSStatus Kresl5::GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope,
                                 AudioUnitElement element, UInt32& outDataSize,
                                 Boolean& outWritable) {
    return AUEffectBase::GetPropertyInfo(id, scope, element, outDataSize, outWritable);
}

OSStatus Kresl5::GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             void* outData) {
    return AUEffectBase::GetProperty(id, scope, element, outData);
}

OSStatus Kresl5::GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id,
                                  AudioUnitParameterInfo& outInfo) {
    // Set before the checks, so flags is overwritten even when the call is refused.
    outInfo.flags = kAudioUnitParameterFlag_IsWritable | kAudioUnitParameterFlag_IsReadable;
    if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidParameter;
    // The id is unsigned, so this one comparison covers every index outside the table.
    if (id >= static_cast<AudioUnitParameterID>(kresl5::kParameterCount))
        return kAudioUnitErr_InvalidParameter;
    outInfo.cfNameString = kNames[id];
    outInfo.flags |= kAudioUnitParameterFlag_HasCFNameString;
    // A name too long for the buffer leaves it unchanged; cfNameString carries the full name
    // either way.
    CFStringGetCString(kNames[id], outInfo.name, sizeof(outInfo.name), kCFStringEncodingUTF8);
    outInfo.unit = kAudioUnitParameterUnit_Generic;
    const kresl5::core::ParameterDescription& d = kresl5::core::kParameterTable[id];
    outInfo.minValue = d.minValue;
    outInfo.maxValue = d.maxValue;
    outInfo.defaultValue = d.defaultValue;
    return noErr;
}

OSStatus Kresl5::GetParameterValueStrings(AudioUnitScope, AudioUnitParameterID, CFArrayRef*) {
    return kAudioUnitErr_InvalidProperty;
}

// Latency and tail are a number of samples (none) at the output rate.
Float64 Kresl5::GetLatency() { return 0.0 * (1.0 / GetSampleRate()); }

Float64 Kresl5::GetTailTime() { return 0.0 * (1.0 / GetSampleRate()); }

// Nothing here keeps or deletes the kernel, so it belongs to whoever receives it.
aukit::AUKernelBase* Kresl5::NewKernel() { return new Kresl5Kernel(this); }

Kresl5::Kresl5Kernel::~Kresl5Kernel() = default;

void Kresl5::Kresl5Kernel::Reset() { channel.reset(); }

void Kresl5::Kresl5Kernel::Process(const Float32* source, Float32* dest, UInt32 frames,
                                   UInt32 stride, bool&) {
    // The snapshot is taken once per call, so all frames of a call use the same values and a
    // change is heard from the next call on. The unnamed bool is left as the caller set it.
    kresl5::ParameterSet::Snapshot params{};
    for (int32_t i = 0; i < kresl5::kParameterCount; ++i)
        params.value[i] = GetParameter(static_cast<AudioUnitParameterID>(i));
    channel.process(GetSampleRate(), params, source, dest, frames, stride);
}

// C linkage keeps the symbol name unmangled, and default visibility exports it even when the build
// hides symbols.
extern "C" __attribute__((visibility("default"))) OSStatus Kresl5Entry(ComponentParameters* params,
                                                                       Kresl5* obj) {
    return aukit::ComponentEntryPoint<Kresl5>::Dispatch(params, obj);
}

extern "C" __attribute__((visibility("default"))) AudioComponentPlugInInterface*
Kresl5Factory(const AudioComponentDescription* inDesc) {
    return aukit::AudioComponentPlugIn<Kresl5>::Factory(inDesc);
}
