// SPDX-License-Identifier: MIT
// The effect layer: one input and one output element with equal channel
// counts, one kernel per channel, bypass and in-place processing.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "aukit/AUBase.h"

namespace aukit {

class AUEffectBase;

// The processor of one channel. The effect creates it, numbers it by channel,
// resets it before its first Process and deletes it.
class AUKernelBase {
public:
    explicit AUKernelBase(AUEffectBase* audioUnit) : audioUnit_(audioUnit) {}
    virtual ~AUKernelBase() = default;
    AUKernelBase(const AUKernelBase&) = delete;
    AUKernelBase& operator=(const AUKernelBase&) = delete;

    // The thread of the unit's reset request (also of initialise and of the
    // bypass switch); no allocation.
    virtual void Reset() {}
    // Render thread; no allocation, no lock, no system call, no exception.
    // Processes `frames` frames from source to dest, both `stride` samples
    // from one frame to the next; they may be the same memory. ioSilence
    // arrives true when the input is silent.
    virtual void Process(const Float32* source, Float32* dest, UInt32 frames, UInt32 stride,
                         bool& ioSilence) = 0;

    // The owning effect's output sample rate and a parameter of its global
    // element (0.0 for an unknown identifier).
    Float64 GetSampleRate() const;
    AudioUnitParameterValue GetParameter(AudioUnitParameterID id) const;

    void SetChannelNum(UInt32 channel) { channelNum_ = channel; }
    UInt32 GetChannelNum() const { return channelNum_; }

protected:
    AUEffectBase* const audioUnit_;
    UInt32 channelNum_ = 0;
};

class AUEffectBase : public AUBase {
public:
    AUEffectBase(ComponentInstance instance, bool processesInPlace = true);
    ~AUEffectBase() override;

    // Accepts equal, non-zero input and output channel counts in the same
    // layout, then keeps exactly one kernel per channel.
    OSStatus Initialize() override;
    void Cleanup() override;
    // Resets every kernel, in channel order.
    OSStatus Reset(AudioUnitScope scope, AudioUnitElement element) override;
    OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             UInt32& outDataSize, Boolean& outWritable) override;
    OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         void* outData) override;
    OSStatus SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         const void* inData, UInt32 inDataSize) override;
    OSStatus Render(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& timeStamp,
                    UInt32 frames) override;
    OSStatus ProcessScheduledSlice(void* userData, UInt32 startFrame, UInt32 sliceFrames,
                                   UInt32 totalFrames) override;

    // The kernel factory, on the initialise request's thread; allocates (a
    // throw fails the initialise). Null leaves a channel without a kernel.
    virtual AUKernelBase* NewKernel() { return nullptr; }

    // Runs every kernel over `frames` frames starting `offset` frames into
    // both lists.
    void ProcessBufferLists(AudioUnitRenderActionFlags& flags, const AudioBufferList& in,
                            AudioBufferList& out, UInt32 frames, UInt32 offset);

    // Global parameters, for the kernels: unchecked beyond the id's range.
    AudioUnitParameterValue GetParameter(AudioUnitParameterID id);
    using AUBase::GetParameter;
    void SetParameter(AudioUnitParameterID id, AudioUnitParameterValue value);
    using AUBase::SetParameter;

    Float64 GetSampleRate();
    bool ProcessesInPlace() const { return inPlace_.load(std::memory_order_relaxed); }
    void SetProcessesInPlace(bool on) { inPlace_.store(on, std::memory_order_relaxed); }
    bool IsBypassEffect() const { return bypass_.load(std::memory_order_relaxed); }
    void SetBypassEffect(bool on) { bypass_.store(on, std::memory_order_relaxed); }
    UInt32 NumberOfKernels() const { return static_cast<UInt32>(kernels_.size()); }

private:
    bool IsInputSilent(AudioUnitRenderActionFlags flags, UInt32 frames);

    std::vector<std::unique_ptr<AUKernelBase>> kernels_;
    std::atomic<bool> inPlace_;
    std::atomic<bool> bypass_{false};
    // Frames still to report as sound after the input fell silent (latency
    // and tail).
    UInt32 silentTimeout_ = 0;
    bool resetSilentTimer_ = true;
};

} // namespace aukit
