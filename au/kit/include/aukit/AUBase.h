// SPDX-License-Identifier: MIT
// The Audio Unit layer: elements and scopes, parameter storage, stream
// formats, the property and parameter requests, scheduled parameter changes,
// saved state and the render request.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "aukit/ComponentBase.h"
#include "aukit/Platform.h"

namespace aukit {

// The default stream format: 44100 Hz, 2 channels, 32-bit float, one buffer
// per channel. The default largest render request, in frames.
constexpr Float64 kDefaultSampleRate = 44100.0;
constexpr UInt32 kDefaultChannels = 2;
constexpr UInt32 kDefaultMaxFramesPerSlice = 1156;
// The scopes that every unit has: global, input, output, group, part.
constexpr AudioUnitScope kNumScopes = 5;

AudioStreamBasicDescription CanonicalFormat(Float64 sampleRate, UInt32 channels, bool interleaved);

// An element of a scope. Elements that hold parameters keep them as indexed
// 32-bit floats, each read and written whole with relaxed atomics, because
// host threads write them while the render thread reads them.
class AUElement {
public:
    AUElement() = default;
    virtual ~AUElement() = default;
    AUElement(const AUElement&) = delete;
    AUElement& operator=(const AUElement&) = delete;

    // Makes the element hold exactly `count` parameters, identifiers 0 to
    // count - 1, all 0.0.
    void UseIndexedParameters(UInt32 count);
    UInt32 GetNumberOfParameters() const { return count_; }
    bool HasParameter(AudioUnitParameterID id) const { return id < count_; }

    // Checked access: throws kAudioUnitErr_InvalidParameter for an unknown id.
    AudioUnitParameterValue GetParameter(AudioUnitParameterID id) const;
    void SetParameter(AudioUnitParameterID id, AudioUnitParameterValue value);

    // Unchecked access for callers that have checked the id.
    AudioUnitParameterValue Value(AudioUnitParameterID id) const {
        return params_[id].load(std::memory_order_relaxed);
    }
    void Store(AudioUnitParameterID id, AudioUnitParameterValue value) {
        params_[id].store(value, std::memory_order_relaxed);
    }

private:
    std::unique_ptr<std::atomic<float>[]> params_;
    UInt32 count_ = 0;
};

// An input or output element: its stream format and its buffers.
class AUIOElement : public AUElement {
public:
    AUIOElement();

    const AudioStreamBasicDescription& GetStreamFormat() const { return format_; }
    void SetStreamFormat(const AudioStreamBasicDescription& format) { format_ = format; }

    bool IsInterleaved() const;
    UInt32 NumberOfChannels() const { return format_.mChannelsPerFrame; }
    // Buffers of the format: one for interleaved samples, else one per channel.
    UInt32 NumberOfBuffers() const;
    UInt32 ChannelsPerBuffer() const;
    // Bytes that one frame takes in each buffer.
    UInt32 BytesPerBufferFrame() const { return format_.mBytesPerFrame; }

    // Sizes the element's own sample memory for `maxFrames` frames.
    void AllocateBuffers(UInt32 maxFrames);
    void FreeBuffers();

    // Whether a caller's list has this format's buffer count and channels per
    // buffer, and (when frames is given) each buffer holds that many frames.
    bool ListHasShape(const AudioBufferList& list) const;
    bool ListHolds(const AudioBufferList& list, UInt32 frames) const;

    // Points the element's list at its own memory, sized for `frames`.
    AudioBufferList& PrepareBuffer(UInt32 frames);
    // Points the element's list at the caller's buffers (shape checked).
    AudioBufferList& SetBufferList(const AudioBufferList& from);
    AudioBufferList& GetBufferList() { return *list_; }
    bool UsesOwnBuffers() const { return ownBuffers_; }

private:
    AudioStreamBasicDescription format_;
    std::vector<Float32> storage_;
    std::unique_ptr<unsigned char[]> listMemory_;
    AudioBufferList* list_ = nullptr;
    UInt32 listCapacity_ = 0;
    UInt32 framesCapacity_ = 0;
    bool ownBuffers_ = false;
};

// An input element: where its audio comes from.
class AUInputElement : public AUIOElement {
public:
    void SetRenderCallback(const AURenderCallbackStruct& callback);
    const AURenderCallbackStruct& GetRenderCallback() const { return callback_; }
    void SetConnection(const AudioUnitConnection& connection);
    const AudioUnitConnection& GetConnection() const { return connection_; }
    bool HasSource() const {
        return callback_.inputProc != nullptr || connection_.sourceAudioUnit != nullptr;
    }

    // Fills the element's buffer list with `frames` frames from its source
    // and checks what the source handed back.
    OSStatus PullInput(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& timeStamp,
                       AudioUnitElement element, UInt32 frames);

private:
    AURenderCallbackStruct callback_{nullptr, nullptr};
    AudioUnitConnection connection_{nullptr, 0, 0};
};

class AUScope {
public:
    void Initialize(AudioUnitScope scope, UInt32 count, bool io);
    UInt32 GetNumberOfElements() const { return static_cast<UInt32>(elements_.size()); }
    AUElement* GetElement(UInt32 index) const {
        return index < elements_.size() ? elements_[index].get() : nullptr;
    }
    AUIOElement* GetIOElement(UInt32 index) const;

private:
    AudioUnitScope scope_ = 0;
    std::vector<std::unique_ptr<AUElement>> elements_;
};

// Every Audio Unit request that the kit answers: its selector, the AUBase
// function that answers it and the platform's method type for it.
#define AUKIT_AUDIO_UNIT_REQUESTS(X)                                                               \
    X(kAudioUnitInitializeSelect, DoInitialize, AudioUnitInitializeProc)                           \
    X(kAudioUnitUninitializeSelect, DoUninitialize, AudioUnitUninitializeProc)                     \
    X(kAudioUnitGetPropertyInfoSelect, DoGetPropertyInfo, AudioUnitGetPropertyInfoProc)            \
    X(kAudioUnitGetPropertySelect, DoGetProperty, AudioUnitGetPropertyProc)                        \
    X(kAudioUnitSetPropertySelect, DoSetProperty, AudioUnitSetPropertyProc)                        \
    X(kAudioUnitGetParameterSelect, DoGetParameter, AudioUnitGetParameterProc)                     \
    X(kAudioUnitSetParameterSelect, DoSetParameter, AudioUnitSetParameterProc)                     \
    X(kAudioUnitResetSelect, DoReset, AudioUnitResetProc)                                          \
    X(kAudioUnitAddPropertyListenerSelect, DoAddPropertyListener,                                  \
      AudioUnitAddPropertyListenerProc)                                                            \
    X(kAudioUnitRemovePropertyListenerSelect, DoRemovePropertyListener,                            \
      AudioUnitRemovePropertyListenerProc)                                                         \
    X(kAudioUnitRemovePropertyListenerWithUserDataSelect, DoRemovePropertyListenerWithUserData,    \
      AudioUnitRemovePropertyListenerWithUserDataProc)                                             \
    X(kAudioUnitRenderSelect, DoRender, AudioUnitRenderProc)                                       \
    X(kAudioUnitAddRenderNotifySelect, DoAddRenderNotify, AudioUnitAddRenderNotifyProc)            \
    X(kAudioUnitRemoveRenderNotifySelect, DoRemoveRenderNotify, AudioUnitRemoveRenderNotifyProc)   \
    X(kAudioUnitScheduleParametersSelect, DoScheduleParameters, AudioUnitScheduleParametersProc)

class AUBase : public ComponentBase {
public:
    AUBase(ComponentInstance instance, UInt32 numInputs, UInt32 numOutputs, UInt32 numGroups = 0,
           UInt32 numParts = 0);
    ~AUBase() override;

    void PostConstructor() override { CreateElements(); }
    void PreDestructor() override { DoCleanup(); }

    // Creates the input, output, group and part elements once.
    void CreateElements();

    // Operations that a unit overrides. Threads: "request" is whichever host
    // thread makes the request, never while a render call runs on the unit
    // when the operation changes what render reads (the host's duty); "any" is
    // any thread, also during a render call; "render" is the render thread.
    // Request operations may allocate, and may throw an OSStatus or
    // std::bad_alloc, which the entry or the method answers as a status. "Any"
    // and "render" ones allocate nothing and lock nothing; render ones throw
    // nothing either.

    // Request (initialise, after the formats are set); may allocate.
    virtual OSStatus Initialize() { return noErr; }
    // Request (uninitialise, close); frees what Initialize made.
    virtual void Cleanup() {}
    // Request (reset, after initialising, bypass switched off); no allocation.
    virtual OSStatus Reset(AudioUnitScope scope, AudioUnitElement element);
    // Request; may allocate. Called only for properties the kit does not answer.
    virtual OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope,
                                     AudioUnitElement element, UInt32& outDataSize,
                                     Boolean& outWritable);
    virtual OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                 AudioUnitElement element, void* outData);
    virtual OSStatus SetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                 AudioUnitElement element, const void* inData, UInt32 inDataSize);
    // Request; no allocation (names are constant strings).
    virtual OSStatus GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id,
                                      AudioUnitParameterInfo& outInfo);
    // Request; may allocate the array it hands out (the caller releases it).
    virtual OSStatus GetParameterValueStrings(AudioUnitScope scope, AudioUnitParameterID id,
                                              CFArrayRef* outStrings);
    // Any; no allocation. A parameter, scope or element that does not exist
    // throws its status (kAudioUnitErr_InvalidParameter and its kin).
    virtual OSStatus GetParameter(AudioUnitParameterID id, AudioUnitScope scope,
                                  AudioUnitElement element, AudioUnitParameterValue& outValue);
    virtual OSStatus SetParameter(AudioUnitParameterID id, AudioUnitScope scope,
                                  AudioUnitElement element, AudioUnitParameterValue value,
                                  UInt32 bufferOffsetInFrames);
    // Any; no allocation.
    virtual Float64 GetLatency() { return 0.0; }
    virtual Float64 GetTailTime() { return 0.0; }
    virtual bool SupportsTail() { return false; }
    // Request; allocate the saved dictionary / what a restore needs.
    virtual OSStatus SaveState(CFPropertyListRef* outData);
    virtual OSStatus RestoreState(CFPropertyListRef plist);
    // Request; no allocation (ChangeStreamFormat may, the unit being
    // uninitialised).
    virtual bool ValidFormat(AudioUnitScope scope, AudioUnitElement element,
                             const AudioStreamBasicDescription& format);
    virtual bool StreamFormatWritable(AudioUnitScope scope, AudioUnitElement element);
    virtual OSStatus ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                        const AudioStreamBasicDescription& oldFormat,
                                        const AudioStreamBasicDescription& newFormat);
    // Render: `frames` frames into the output element's buffer list.
    virtual OSStatus Render(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& timeStamp,
                            UInt32 frames) = 0;
    // Render: one slice of a render call divided at scheduled parameter changes.
    virtual OSStatus ProcessScheduledSlice(void* userData, UInt32 startFrame, UInt32 sliceFrames,
                                           UInt32 totalFrames);

    // Throws kAudioUnitErr_InvalidScope / kAudioUnitErr_InvalidElement.
    AUScope& GetScope(AudioUnitScope scope);
    AUElement* GetElement(AudioUnitScope scope, AudioUnitElement element);
    AUElement* Globals() { return scopes_[kAudioUnitScope_Global].GetElement(0); }
    AUInputElement* GetInput(AudioUnitElement element);
    AUIOElement* GetOutput(AudioUnitElement element);
    const AudioStreamBasicDescription& GetStreamFormat(AudioUnitScope scope,
                                                       AudioUnitElement element);

    bool IsInitialized() const { return initialized_.load(std::memory_order_acquire); }
    UInt32 GetMaxFramesPerSlice() const { return maxFramesPerSlice_; }
    bool HasScheduledParameters() const { return eventCount_ > 0; }
    // Divides the current render call at its scheduled changes, brings the
    // parameters up to date at each slice's start and calls
    // ProcessScheduledSlice once per slice.
    OSStatus ProcessForScheduledParams(UInt32 frames, void* userData);
    void PropertyChanged(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element);
    CFStringRef GetPresetName() const { return presetName_; }
    SInt32 GetPresetNumber() const { return presetNumber_; }

    // The Audio Unit requests, one function each, with the arguments of the
    // platform's method for the selector. Both ways in end here: a component
    // request record (ComponentEntryDispatch) and a method that the plug-in
    // interface's Lookup hands out (AudioComponentPlugIn.h). Statuses come
    // back; a failure deeper down may also be thrown as an OSStatus, which the
    // entry or the method turns into its status.
    OSStatus DoInitialize();
    OSStatus DoUninitialize();
    OSStatus DoGetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope,
                               AudioUnitElement element, UInt32* outDataSize, Boolean* outWritable);
    OSStatus DoGetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                           void* outData, UInt32* ioDataSize);
    OSStatus DoSetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                           const void* inData, UInt32 inDataSize);
    OSStatus DoGetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                            AudioUnitParameterValue* outValue);
    OSStatus DoSetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                            AudioUnitParameterValue value, UInt32 bufferOffsetInFrames);
    OSStatus DoReset(AudioUnitScope scope, AudioUnitElement element);
    OSStatus DoAddPropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                                   void* userData);
    OSStatus DoRemovePropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc);
    OSStatus DoRemovePropertyListenerWithUserData(AudioUnitPropertyID id,
                                                  AudioUnitPropertyListenerProc proc,
                                                  void* userData);
    OSStatus DoRender(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                      UInt32 bus, UInt32 frames, AudioBufferList* ioData);
    OSStatus DoAddRenderNotify(AURenderCallback proc, void* userData);
    OSStatus DoRemoveRenderNotify(AURenderCallback proc, void* userData);
    OSStatus DoScheduleParameters(const AudioUnitParameterEvent* events, UInt32 count);

    // A component request record: the can-do request and every request of the
    // list below, its arguments read from the record's slots in the order of
    // the method's arguments; the component requests go to ComponentBase.
    static OSStatus ComponentEntryDispatch(ComponentParameters* params, AUBase* This);
    // The Audio Unit selectors that this layer answers.
    static bool CanDoSelector(SInt16 selector);

protected:
    void ClearLastRenderedSampleTime() { lastRenderedSampleTime_ = -1.0; }

private:
    void DoCleanup();
    OSStatus DispatchGetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope,
                                     AudioUnitElement element, UInt32& outDataSize,
                                     Boolean& outWritable);
    OSStatus DispatchGetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                 AudioUnitElement element, void* outData);
    OSStatus DispatchSetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                 AudioUnitElement element, const void* inData, UInt32 inDataSize);
    OSStatus RemovePropertyListeners(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                                     void* userData, bool matchUserData);
    void NotifyRender(AudioUnitRenderActionFlags flags, const AudioTimeStamp* timeStamp, UInt32 bus,
                      UInt32 frames, AudioBufferList* ioData);
    void AllocateIOBuffers();
    AUIOElement* FindOutput(UInt32 bus) const;
    OSStatus ReadSavedData(CFDataRef data);

    AUScope scopes_[kNumScopes];
    UInt32 numInputs_, numOutputs_, numGroups_, numParts_;
    bool elementsCreated_ = false;
    std::atomic<bool> initialized_{false};
    UInt32 maxFramesPerSlice_ = kDefaultMaxFramesPerSlice;
    Float64 lastRenderedSampleTime_ = -1.0;
    // Written by the render thread, read and cleared by host threads.
    std::atomic<OSStatus> lastRenderError_{noErr};
    CFStringRef presetName_;
    SInt32 presetNumber_ = -1;

    // Parameter changes scheduled for the next render call, as points: a
    // parameter takes `value` from frame `offset` on. A ramp is two points,
    // its start value at its start and its end value at its end: these
    // parameters do not ramp. Fixed capacity, so scheduling never allocates.
    struct ParameterPoint {
        SInt64 offset;
        AUElement* element;
        AudioUnitParameterID id;
        AudioUnitParameterValue value;
    };
    static constexpr UInt32 kMaxParameterPoints = 512;
    ParameterPoint points_[kMaxParameterPoints];
    UInt32 eventCount_ = 0;

    struct PropertyListener {
        AudioUnitPropertyID id;
        AudioUnitPropertyListenerProc proc;
        void* userData;
    };
    std::vector<PropertyListener> propertyListeners_;

    // Render notifications, read by the render thread: fixed slots, each
    // filled and emptied whole.
    struct RenderNotify {
        std::atomic<void*> userData{nullptr};
        std::atomic<AURenderCallback> proc{nullptr};
    };
    static constexpr UInt32 kMaxRenderNotify = 16;
    RenderNotify renderNotify_[kMaxRenderNotify];
};

} // namespace aukit
