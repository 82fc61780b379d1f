// SPDX-License-Identifier: MIT
// The effect layer: kernels, bypass, in-place processing and the render
// dispatch to the kernels.
#include "aukit/AUEffectBase.h"

#include <cmath>
#include <cstring>

namespace aukit {

namespace {

// Runs an effect as one kernel per channel between input bus 0 and output bus 0. Initialize checks
// the two formats and makes the kernels; Render pulls the input, decides where the output lives,
// then either copies it through for bypass or hands both lists to ProcessBufferLists, whole or in
// slices when parameter changes are scheduled. Each kernel gets a pointer to its own channel with
// the stride to the next sample. IsInputSilent holds the silence flag back for the latency and
// tail time, and the kernels decide what the output reports.
bool sameBuffers(const AudioBufferList& a, const AudioBufferList& b) {
    if (a.mNumberBuffers != b.mNumberBuffers) return false;
    for (UInt32 i = 0; i < a.mNumberBuffers; ++i)
        if (a.mBuffers[i].mData != b.mBuffers[i].mData) return false;
    return true;
}

// Carries Render's buffer lists and flags through the untyped userData of the scheduled-slice
// callback. It holds pointers into the Render call, so it must not be kept after that call
// returns.
struct SliceLists {
    AudioUnitRenderActionFlags* flags;
    const AudioBufferList* in;
    AudioBufferList* out;
};

} // namespace

Float64 AUKernelBase::GetSampleRate() const { return audioUnit_->GetSampleRate(); }

AudioUnitParameterValue AUKernelBase::GetParameter(AudioUnitParameterID id) const {
    return audioUnit_->GetParameter(id);
}

AUEffectBase::AUEffectBase(ComponentInstance instance, bool processesInPlace)
    : AUBase(instance, 1, 1), inPlace_(processesInPlace) {}

AUEffectBase::~AUEffectBase() { Cleanup(); }

// An unknown id gives 0 here, where AUElement::GetParameter would throw; the setter below still
// throws for one.
AudioUnitParameterValue AUEffectBase::GetParameter(AudioUnitParameterID id) {
    AUElement* globals = Globals();
    return globals->HasParameter(id) ? globals->Value(id) : 0.0f;
}

void AUEffectBase::SetParameter(AudioUnitParameterID id, AudioUnitParameterValue value) {
    Globals()->SetParameter(id, value);
}

// Reads the format of output bus 0, so it throws until CreateElements has made that element.
Float64 AUEffectBase::GetSampleRate() { return GetOutput(0)->GetStreamFormat().mSampleRate; }

OSStatus AUEffectBase::Initialize() {
    const AUIOElement* input = GetInput(0);
    const AUIOElement* output = GetOutput(0);
    const UInt32 channels = output->NumberOfChannels();
    // No channel-configuration table: the counts must match and not be 0.
    // The kernels take input and output with one stride, so both sides must
    // also be laid out alike (both interleaved or both one buffer a channel).
    if (input->NumberOfChannels() != channels || channels == 0 ||
        (channels > 1 && input->IsInterleaved() != output->IsInterleaved()))
        return kAudioUnitErr_FormatNotSupported;
    while (kernels_.size() > channels) kernels_.pop_back();
    // Room first, then each kernel owned from the moment it exists, so that
    // running out of memory here frees whatever was made.
    kernels_.reserve(channels);
    // Kernels still present are kept. Going from 2 to 6 channels keeps two and makes four; going
    // from 6 to 2 has popped four above and makes none.
    while (kernels_.size() < channels)
        kernels_.push_back(std::unique_ptr<AUKernelBase>(NewKernel()));
    // A null from NewKernel keeps its slot, so that the index in kernels_ still equals the channel
    // number.
    for (UInt32 i = 0; i < channels; ++i)
        if (kernels_[i]) kernels_[i]->SetChannelNum(i);
    resetSilentTimer_ = true;
    return noErr;
}

void AUEffectBase::Cleanup() { kernels_.clear(); }

OSStatus AUEffectBase::Reset(AudioUnitScope, AudioUnitElement) {
    for (auto& kernel : kernels_)
        if (kernel) kernel->Reset();
    // Makes the next silent slice work out the latency and tail time afresh.
    resetSilentTimer_ = true;
    // Needed here as well as in DoReset, because SetProperty calls Reset directly when bypass
    // ends.
    ClearLastRenderedSampleTime();
    return noErr;
}

OSStatus AUEffectBase::GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope,
                                       AudioUnitElement element, UInt32& outDataSize,
                                       Boolean& outWritable) {
    if (scope == kAudioUnitScope_Global &&
        (id == kAudioUnitProperty_BypassEffect || id == kAudioUnitProperty_InPlaceProcessing)) {
        outDataSize = sizeof(UInt32);
        outWritable = true;
        return noErr;
    }
    return AUBase::GetPropertyInfo(id, scope, element, outDataSize, outWritable);
}

OSStatus AUEffectBase::GetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                   AudioUnitElement element, void* outData) {
    if (scope == kAudioUnitScope_Global &&
        (id == kAudioUnitProperty_BypassEffect || id == kAudioUnitProperty_InPlaceProcessing)) {
        const UInt32 value =
            id == kAudioUnitProperty_BypassEffect ? IsBypassEffect() : ProcessesInPlace();
        std::memcpy(outData, &value, sizeof value);
        return noErr;
    }
    return AUBase::GetProperty(id, scope, element, outData);
}

OSStatus AUEffectBase::SetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                   AudioUnitElement element, const void* inData,
                                   UInt32 inDataSize) {
    if (scope == kAudioUnitScope_Global &&
        (id == kAudioUnitProperty_BypassEffect || id == kAudioUnitProperty_InPlaceProcessing)) {
        if (inDataSize < sizeof(UInt32)) return kAudioUnitErr_InvalidPropertyValue;
        UInt32 value;
        std::memcpy(&value, inData, sizeof value);
        const bool on = value != 0;
        if (id == kAudioUnitProperty_InPlaceProcessing) {
            SetProcessesInPlace(on);
            return noErr;
        }
        // Setting the state it already has neither resets nor notifies. On the way out of bypass,
        // Reset comes before SetBypassEffect, while Render still takes the bypass path and leaves
        // the kernels alone.
        if (on != IsBypassEffect()) {
            // Leaving bypass restarts every kernel from its initial state.
            if (!on && IsInitialized()) Reset(kAudioUnitScope_Global, 0);
            SetBypassEffect(on);
            PropertyChanged(id, scope, element);
        }
        return noErr;
    }
    return AUBase::SetProperty(id, scope, element, inData, inDataSize);
}

bool AUEffectBase::IsInputSilent(AudioUnitRenderActionFlags flags, UInt32 frames) {
    bool silent = (flags & kAudioUnitRenderAction_OutputIsSilence) != 0;
    // The output stays sound for the latency and tail after the input
    // falls silent.
    if (silent) {
        // The timeout is worked out once, on the first silent slice after sound or a reset, then
        // counted down. With 0.25 s at 48000 Hz it starts at 12000 frames; slices of 4096 leave
        // 7904, 3808 and 0, each still reported as not silent, and the fourth is reported silent.
        // The conversion is clamped, since casting a Float64 outside the UInt32 range is
        // undefined; a NaN falls to 0.
        if (resetSilentTimer_) {
            const Float64 seconds = GetLatency() + GetTailTime();
            const Float64 timeout = GetSampleRate() * seconds;
            silentTimeout_ = timeout > 0.0 ? (timeout < 4294967295.0 ? static_cast<UInt32>(timeout)
                                                                     : 0xFFFFFFFFu)
                                           : 0u;
            resetSilentTimer_ = false;
        }
        if (silentTimeout_ > 0) {
            silentTimeout_ = silentTimeout_ > frames ? silentTimeout_ - frames : 0;
            silent = false;
        }
    } else {
        resetSilentTimer_ = true;
    }
    return silent;
}

void AUEffectBase::ProcessBufferLists(AudioUnitRenderActionFlags& flags, const AudioBufferList& in,
                                      AudioBufferList& out, UInt32 frames, UInt32 offset) {
    // The flag has to be read before the next line sets it. From there it describes the output: it
    // starts as silent, and one kernel that reports sound is enough to clear it for the whole
    // output.
    const bool silentInput = IsInputSilent(flags, frames);
    flags |= kAudioUnitRenderAction_OutputIsSilence;
    const UInt32 kernels = NumberOfKernels();
    if (in.mNumberBuffers == 1) {
        // One buffer: the channels interleaved (or a single channel).
        const UInt32 stride = in.mBuffers[0].mNumberChannels;
        // offset counts frames, so it is multiplied by the stride. For interleaved stereo at
        // offset 64 the slice begins at sample 128, and channel 1 then starts at 129 and steps by
        // 2.
        const auto* source = static_cast<const Float32*>(in.mBuffers[0].mData) +
                             static_cast<size_t>(offset) * stride;
        auto* dest =
            static_cast<Float32*>(out.mBuffers[0].mData) + static_cast<size_t>(offset) * stride;
        for (UInt32 channel = 0; channel < kernels && channel < stride; ++channel) {
            AUKernelBase* kernel = kernels_[channel].get();
            if (kernel == nullptr) continue;
            bool silence = silentInput;
            kernel->Process(source + channel, dest + channel, frames, stride, silence);
            if (!silence) flags &= ~kAudioUnitRenderAction_OutputIsSilence;
        }
    } else {
        for (UInt32 channel = 0; channel < kernels && channel < in.mNumberBuffers; ++channel) {
            AUKernelBase* kernel = kernels_[channel].get();
            if (kernel == nullptr) continue;
            bool silence = silentInput;
            kernel->Process(static_cast<const Float32*>(in.mBuffers[channel].mData) + offset,
                            static_cast<Float32*>(out.mBuffers[channel].mData) + offset, frames, 1,
                            silence);
            if (!silence) flags &= ~kAudioUnitRenderAction_OutputIsSilence;
        }
    }
    if ((flags & kAudioUnitRenderAction_OutputIsSilence) && !ProcessesInPlace()) {
        // The slice is declared silent, so its samples are zeroed to agree with the flag. Clearing
        // starts at offset, as earlier slices in the same buffers may hold sound.
        for (UInt32 i = 0; i < out.mNumberBuffers; ++i) {
            const size_t perFrame = out.mBuffers[i].mNumberChannels;
            std::memset(static_cast<Float32*>(out.mBuffers[i].mData) + offset * perFrame, 0,
                        frames * perFrame * sizeof(Float32));
        }
    }
}

OSStatus AUEffectBase::Render(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& timeStamp,
                              UInt32 frames) {
    AUInputElement* input = GetInput(0);
    AUIOElement* output = GetOutput(0);
    if (!input->HasSource()) return kAudioUnitErr_NoConnection;
    // The source may set the silence flag here, which IsInputSilent later reads.
    const OSStatus result = input->PullInput(flags, timeStamp, 0, frames);
    if (result != noErr) return result;
    const AudioBufferList& in = input->GetBufferList();
    // Processing in place: when the caller brought no buffers, the output is
    // the input's memory.
    if (ProcessesInPlace() && output->UsesOwnBuffers()) output->SetBufferList(in);
    AudioBufferList& out = output->GetBufferList();

    if (IsBypassEffect()) {
        // The input passes unchanged; the silence mark is left as it came.
        if (!sameBuffers(in, out)) {
            // Initialize made the channel counts and layouts match, so buffer i exists on both
            // sides with the same frame size. memmove allows the two regions to overlap.
            for (UInt32 i = 0; i < out.mNumberBuffers; ++i)
                std::memmove(out.mBuffers[i].mData, in.mBuffers[i].mData,
                             static_cast<size_t>(frames) * output->BytesPerBufferFrame());
        }
        return noErr;
    }
    if (HasScheduledParameters()) {
        SliceLists lists{&flags, &in, &out};
        return ProcessForScheduledParams(frames, &lists);
    }
    ProcessBufferLists(flags, in, out, frames, 0);
    return noErr;
}

OSStatus AUEffectBase::ProcessScheduledSlice(void* userData, UInt32 startFrame, UInt32 sliceFrames,
                                             UInt32) {
    auto* lists = static_cast<SliceLists*>(userData);
    ProcessBufferLists(*lists->flags, *lists->in, *lists->out, sliceFrames, startFrame);
    return noErr;
}

} // namespace aukit
