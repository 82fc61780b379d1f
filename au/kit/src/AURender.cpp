// SPDX-License-Identifier: MIT
// The Audio Unit layer: the render request, render notifications and
// parameter changes scheduled inside a render call.
#include "aukit/AUBase.h"
#include "kresl5/core/slices.h"

namespace aukit {

// Parameter events become points, each a frame offset with one value, kept in points_ with their
// count in eventCount_ until the render call they belong to is over. This method checks and stores
// a batch; ProcessForScheduledParams sorts the points, stores their values and has the frames
// between them processed through ProcessScheduledSlice. DoRender checks the request, settles which
// buffers the output uses, and runs Render between the pre-render and post-render callbacks held
// in renderNotify_. It empties the point list after Render, so points have to be scheduled anew
// for each call.
OSStatus AUBase::DoScheduleParameters(const AudioUnitParameterEvent* events, UInt32 count) {
    if (count == 0) return noErr;
    if (events == nullptr) return kAudio_ParamError;
    UInt32 needed = 0;
    // The first pass only checks and counts, so one bad event rejects the batch with points_
    // untouched. The second pass can then use each element without testing it again.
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
        // Tested after each event, so the count cannot run far past the free places or wrap. With
        // 3 places free, two ramps of nonzero length need 4 and the whole batch is refused.
        if (needed > kMaxParameterPoints - eventCount_) return memFullErr;
    }
    for (UInt32 i = 0; i < count; ++i) {
        const AudioUnitParameterEvent& e = events[i];
        AUElement* element = scopes_[e.scope].GetElement(e.element);
        if (e.eventType == kParameterEvent_Immediate) {
            points_[eventCount_++] = {static_cast<SInt64>(e.eventValues.immediate.bufferOffset),
                                      element, e.parameter, e.eventValues.immediate.value};
        } else {
            const SInt64 start = e.eventValues.ramp.startBufferOffset;
            const UInt32 duration = e.eventValues.ramp.durationInFrames;
            if (duration > 0) {
                // A ramp is kept as two steps with nothing in between: start 64 and duration 128
                // give the start value at 64 and the end value at 192.
                points_[eventCount_++] = {start, element, e.parameter,
                                          e.eventValues.ramp.startValue};
                points_[eventCount_++] = {start + duration, element, e.parameter,
                                          e.eventValues.ramp.endValue};
            } else {
                // With no length the start value would be replaced at the same offset, so only the
                // end value takes a place.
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
        // The strict comparison keeps equal offsets in order: 64, 0, 64 becomes 0, then the first
        // 64, then the second.
        while (j > 0 && points_[j - 1].offset > p.offset) {
            points_[j] = points_[j - 1];
            --j;
        }
        points_[j] = p;
    }
    // The slices between the changes, as every format's changes are cut;
    // changes at or past the end of the call hold from the next call on.
    OSStatus result = noErr;
    UInt32 next = 0;
    kresl5::core::sliceBlock<ParameterPoint>(
        frames,
        [&](ParameterPoint& p) {
            if (next >= n) return false;
            p = points_[next++];
            return true;
        },
        [](const ParameterPoint& p) { p.element->Store(p.id, p.value); },
        [&](int64_t from, int64_t to) {
            // The slice is passed as a start and a length, with the full frame count beside them:
            // from 64 to 192 of 512 arrives as 64, 128, 512.
            result = ProcessScheduledSlice(userData, static_cast<UInt32>(from),
                                           static_cast<UInt32>(to - from), frames);
            return result == noErr;
        });
    // Cleared after a failed slice too, so no point is applied twice.
    eventCount_ = 0;
    return result;
}

// Reports success without touching the audio, which lets the slicing go on to the next change.
OSStatus AUBase::ProcessScheduledSlice(void*, UInt32, UInt32, UInt32) { return noErr; }

// ---- render ----

OSStatus AUBase::DoAddRenderNotify(AURenderCallback proc, void* userData) {
    // A null proc marks a free slot, so it cannot be registered.
    if (proc == nullptr) return kAudio_ParamError;
    for (RenderNotify& slot : renderNotify_) {
        if (slot.proc.load(std::memory_order_acquire) == nullptr) {
            // userData goes in before the release store of proc; a render thread that acquires the
            // new proc then also sees its userData.
            slot.userData.store(userData, std::memory_order_relaxed);
            slot.proc.store(proc, std::memory_order_release);
            return noErr;
        }
    }
    return memFullErr;
}

// Both proc and userData must match. A pair registered twice is removed from both slots, and a
// pair that is not found still gives noErr.
OSStatus AUBase::DoRemoveRenderNotify(AURenderCallback proc, void* userData) {
    for (RenderNotify& slot : renderNotify_) {
        if (slot.proc.load(std::memory_order_acquire) == proc &&
            slot.userData.load(std::memory_order_relaxed) == userData)
            slot.proc.store(nullptr, std::memory_order_release);
    }
    return noErr;
}

void AUBase::NotifyRender(AudioUnitRenderActionFlags flags, const AudioTimeStamp* timeStamp,
                          UInt32 bus, UInt32 frames, AudioBufferList* ioData) {
    for (RenderNotify& slot : renderNotify_) {
        const AURenderCallback proc = slot.proc.load(std::memory_order_acquire);
        if (proc == nullptr) continue;
        // Each callback gets its own copy of the flags, so what it writes reaches neither the next
        // callback nor the caller.
        AudioUnitRenderActionFlags f = flags;
        proc(slot.userData.load(std::memory_order_relaxed), &f, timeStamp, bus, frames, ioData);
    }
}

// ---- render ----

OSStatus AUBase::DoRender(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                          UInt32 bus, UInt32 frames, AudioBufferList* ioData) {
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
    // A refused request also drops its scheduled points; otherwise they would be applied in a
    // later call at offsets meant for this one.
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

    // The buffers are settled before this call, and the PreRender bit goes only to the callbacks,
    // not into the caller's flags.
    NotifyRender(*flags | kAudioUnitRenderAction_PreRender, timeStamp, bus, frames, ioData);
    result = Render(*flags, *timeStamp, frames);
    eventCount_ = 0;
    lastRenderedSampleTime_ = timeStamp->mSampleTime;

    AudioBufferList& rendered = output->GetBufferList();
    const UInt32 bytes = frames * output->BytesPerBufferFrame();
    for (UInt32 i = 0; i < ioData->mNumberBuffers; ++i) {
        AudioBuffer& b = ioData->mBuffers[i];
        // A caller without buffers gets pointers to the unit's own memory, not a copy.
        if (!callerBuffers) b.mData = rendered.mBuffers[i].mData;
        b.mDataByteSize = bytes;
    }
    // *flags is read again after Render, so bits set there by then reach the post-render
    // callbacks.
    AudioUnitRenderActionFlags post = *flags | kAudioUnitRenderAction_PostRender;
    if (result != noErr) post |= kAudioUnitRenderAction_PostRenderError;
    NotifyRender(post, timeStamp, bus, frames, ioData);
    // Stored only on failure, so a later good render does not wipe an earlier error.
    if (result != noErr) lastRenderError_.store(result, std::memory_order_relaxed);
    return result;
}

} // namespace aukit
