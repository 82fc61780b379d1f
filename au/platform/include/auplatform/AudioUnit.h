// SPDX-License-Identifier: MIT
// Linux stand-in for the Audio Unit types, selectors, properties, scopes,
// flags and statuses that the kit layer uses. Every number here is the
// platform's published value. On a Mac this folder is not built; the
// AudioUnit and AudioToolbox frameworks take its place.
#pragma once

#include "auplatform/CoreFoundation.h"
#include "auplatform/CoreServices.h"
#include "auplatform/MacTypes.h"

// These declarations are the vocabulary that a host and a unit share: handles, request numbers,
// property and status codes, and the records passed by pointer. A request can arrive as a numbered
// selector through a component entry, or through a method that AudioComponentPlugInInterface looks
// up for the same selector. Audio travels in an AudioBufferList stamped with an AudioTimeStamp,
// and parameter changes travel as AudioUnitParameterEvent records. Numbers and field order form a
// binary contract, so changing either breaks code built against the old values.
typedef ComponentInstance AudioUnit;
typedef ComponentInstance AudioComponentInstance;
// This and the other identifier aliases are plain UInt32, so the compiler accepts a scope where an
// element is due. Check argument order by hand.
typedef UInt32 AudioUnitPropertyID;
typedef UInt32 AudioUnitScope;
typedef UInt32 AudioUnitElement;
typedef UInt32 AudioUnitParameterID;
typedef Float32 AudioUnitParameterValue;
typedef UInt32 AudioUnitRenderActionFlags;
typedef UInt32 AudioUnitParameterUnit;
typedef UInt32 AudioUnitParameterOptions;
typedef UInt32 AUParameterEventType;
typedef UInt32 AudioFormatID;
typedef UInt32 AudioFormatFlags;

// Selectors of the Audio Unit requests.
enum : SInt16 {
    // The numbers have gaps at 8, 12 and 13, so a table indexed by selector needs empty entries
    // there.
    kAudioUnitInitializeSelect = 1,
    kAudioUnitUninitializeSelect = 2,
    kAudioUnitGetPropertyInfoSelect = 3,
    kAudioUnitGetPropertySelect = 4,
    kAudioUnitSetPropertySelect = 5,
    kAudioUnitGetParameterSelect = 6,
    kAudioUnitSetParameterSelect = 7,
    kAudioUnitResetSelect = 9,
    kAudioUnitAddPropertyListenerSelect = 10,
    kAudioUnitRemovePropertyListenerSelect = 11,
    kAudioUnitRenderSelect = 14,
    kAudioUnitAddRenderNotifySelect = 15,
    kAudioUnitRemoveRenderNotifySelect = 16,
    kAudioUnitScheduleParametersSelect = 17,
    // Matches proc and userData together, while selector 11 names the listener by proc alone.
    kAudioUnitRemovePropertyListenerWithUserDataSelect = 18,
};

enum : AudioUnitPropertyID {
    kAudioUnitProperty_ClassInfo = 0,
    // Its value is an AudioUnitConnection; the value of kAudioUnitProperty_SetRenderCallback is an
    // AURenderCallbackStruct. They are the two ways to feed an input.
    kAudioUnitProperty_MakeConnection = 1,
    kAudioUnitProperty_SampleRate = 2,
    kAudioUnitProperty_ParameterList = 3,
    kAudioUnitProperty_ParameterInfo = 4,
    kAudioUnitProperty_StreamFormat = 8,
    kAudioUnitProperty_ElementCount = 11,
    kAudioUnitProperty_Latency = 12,
    kAudioUnitProperty_SupportedNumChannels = 13,
    // The largest frame count one render call may ask for; DoRender answers a larger one with
    // kAudioUnitErr_TooManyFramesToProcess.
    kAudioUnitProperty_MaximumFramesPerSlice = 14,
    kAudioUnitProperty_ParameterValueStrings = 16,
    kAudioUnitProperty_TailTime = 20,
    kAudioUnitProperty_BypassEffect = 21,
    kAudioUnitProperty_LastRenderError = 22,
    kAudioUnitProperty_SetRenderCallback = 23,
    kAudioUnitProperty_InPlaceProcessing = 29,
};

enum : AudioUnitScope {
    // The kit uses these values as indexes into scopes_ and writes them into saved state, so
    // renumbering them would make old states load into the wrong scope.
    kAudioUnitScope_Global = 0,
    kAudioUnitScope_Input = 1,
    kAudioUnitScope_Output = 2,
    kAudioUnitScope_Group = 3,
    kAudioUnitScope_Part = 4,
};

enum : OSStatus {
    // The fixed OSStatus base lets these names be returned directly as a status and keeps the
    // negative values signed.
    kAudio_ParamError = -50,
    kAudioUnitErr_InvalidProperty = -10879,
    kAudioUnitErr_InvalidParameter = -10878,
    kAudioUnitErr_InvalidElement = -10877,
    kAudioUnitErr_NoConnection = -10876,
    kAudioUnitErr_FailedInitialization = -10875,
    kAudioUnitErr_TooManyFramesToProcess = -10874,
    kAudioUnitErr_FormatNotSupported = -10868,
    kAudioUnitErr_Uninitialized = -10867,
    kAudioUnitErr_InvalidScope = -10866,
    kAudioUnitErr_PropertyNotWritable = -10865,
    kAudioUnitErr_InvalidPropertyValue = -10851,
    kAudioUnitErr_Initialized = -10849,
};

enum : AudioUnitRenderActionFlags {
    // The flags are bits to be combined. For a request with flags 0, DoRender's callbacks see 4
    // before the render, 8 after it, and 8 + 256 = 264 after a failed one.
    kAudioUnitRenderAction_PreRender = 1u << 2,
    kAudioUnitRenderAction_PostRender = 1u << 3,
    kAudioUnitRenderAction_OutputIsSilence = 1u << 4,
    kAudioUnitRenderAction_PostRenderError = 1u << 8,
};

enum : AudioUnitParameterOptions {
    // Tells the receiver of the parameter info to release cfNameString when done with it; without
    // this bit the string is not the receiver's to release.
    kAudioUnitParameterFlag_CFNameRelease = 1u << 4,
    kAudioUnitParameterFlag_HasCFNameString = 1u << 27,
    kAudioUnitParameterFlag_IsReadable = 1u << 30,
    // The unsigned 1 matters here: a signed 1 shifted into bit 31 would not give the positive
    // value that the UInt32 base needs.
    kAudioUnitParameterFlag_IsWritable = 1u << 31,
};

enum : AudioUnitParameterUnit { kAudioUnitParameterUnit_Generic = 0 };

// The value says which member of eventValues is filled in. DoScheduleParameters refuses any other
// value.
enum : AUParameterEventType { kParameterEvent_Immediate = 1, kParameterEvent_Ramped = 2 };

// The first letter sits in the highest byte, so the number is the same on either byte order.
enum : AudioFormatID { kAudioFormatLinearPCM = 0x6C70636D }; // 'lpcm'

enum : AudioFormatFlags {
    kAudioFormatFlagIsFloat = 1u << 0,
    kAudioFormatFlagIsBigEndian = 1u << 1,
    // Read together with the float bit: when neither is set, linear PCM samples are unsigned
    // integers.
    kAudioFormatFlagIsSignedInteger = 1u << 2,
    kAudioFormatFlagIsPacked = 1u << 3,
    kAudioFormatFlagIsAlignedHigh = 1u << 4,
    // Each channel then has its own AudioBuffer, and the format's byte counts describe one
    // channel. Stereo 32-bit float takes 8 bytes a frame in one buffer when interleaved, but 4
    // bytes a frame in each of two buffers with this bit.
    kAudioFormatFlagIsNonInterleaved = 1u << 5,
    kAudioFormatFlagIsNonMixable = 1u << 6,
};

// For linear PCM a packet is one frame, so mFramesPerPacket is 1 and mBytesPerPacket equals
// mBytesPerFrame.
struct AudioStreamBasicDescription {
    Float64 mSampleRate;
    AudioFormatID mFormatID;
    AudioFormatFlags mFormatFlags;
    UInt32 mBytesPerPacket;
    UInt32 mFramesPerPacket;
    UInt32 mBytesPerFrame;
    UInt32 mChannelsPerFrame;
    UInt32 mBitsPerChannel;
    // Fills the record to 40 bytes, a multiple of the 8-byte alignment of Float64; set it to 0.
    UInt32 mReserved;
};

struct AudioBuffer {
    // Counts the channels interleaved in this one buffer, not those of the whole stream.
    UInt32 mNumberChannels;
    UInt32 mDataByteSize;
    // May be null in a render request: DoRender looks at the first buffer's pointer to decide
    // whether the caller brought memory.
    void* mData;
};

// mBuffers holds mNumberBuffers entries; the record is allocated to fit them.
struct AudioBufferList {
    UInt32 mNumberBuffers;
    // Declared with one entry but used with more, so sizeof covers a single buffer and a plain
    // struct copy loses the rest. With 8-byte pointers, n buffers need 8 + 16 * n bytes: 40 for
    // two.
    AudioBuffer mBuffers[1];
};

struct SMPTETime {
    SInt16 mSubframes;
    // The number of subframes in a frame, so mSubframes over this value is the fraction of a
    // frame.
    SInt16 mSubframeDivisor;
    UInt32 mCounter;
    UInt32 mType;
    UInt32 mFlags;
    SInt16 mHours;
    SInt16 mMinutes;
    SInt16 mSeconds;
    SInt16 mFrames;
};

struct AudioTimeStamp {
    Float64 mSampleTime;
    UInt64 mHostTime;
    Float64 mRateScalar;
    UInt64 mWordClockTime;
    SMPTETime mSMPTETime;
    // Says which of the fields above hold a valid time; test the matching bit before relying on
    // one.
    UInt32 mFlags;
    UInt32 mReserved;
};

enum : UInt32 { kAudioTimeStampSampleTimeValid = 1u << 0 };

struct AudioUnitParameterInfo {
    // The size includes the closing zero, which leaves 51 bytes for text.
    char name[52];
    CFStringRef unitName;
    UInt32 clumpID;
    // Meaningful only when kAudioUnitParameterFlag_HasCFNameString is set in flags.
    CFStringRef cfNameString;
    AudioUnitParameterUnit unit;
    AudioUnitParameterValue minValue;
    AudioUnitParameterValue maxValue;
    AudioUnitParameterValue defaultValue;
    AudioUnitParameterOptions flags;
};

struct AudioUnitParameterEvent {
    AudioUnitScope scope;
    AudioUnitElement element;
    AudioUnitParameterID parameter;
    AUParameterEventType eventType;
    // The members overlap, so eventType must be read first: immediate.value lies on the same bytes
    // as ramp.durationInFrames.
    union {
        struct {
            // Signed, so a ramp can begin before the current buffer: start -32 with duration 128
            // ends at frame 96.
            SInt32 startBufferOffset;
            UInt32 durationInFrames;
            AudioUnitParameterValue startValue;
            AudioUnitParameterValue endValue;
        } ramp;
        struct {
            UInt32 bufferOffset;
            AudioUnitParameterValue value;
        } immediate;
    } eventValues;
};

// One signature serves two uses: supplying input audio and being told of a render. In the second,
// the action flags tell the call before the render from the one after.
typedef OSStatus (*AURenderCallback)(void* inRefCon, AudioUnitRenderActionFlags* ioActionFlags,
                                     const AudioTimeStamp* inTimeStamp, UInt32 inBusNumber,
                                     UInt32 inNumberFrames, AudioBufferList* ioData);

struct AURenderCallbackStruct {
    AURenderCallback inputProc;
    void* inputProcRefCon;
};

// The receiving unit is the one the property is set on, so the record names only its input number.
struct AudioUnitConnection {
    AudioUnit sourceAudioUnit;
    UInt32 sourceOutputNumber;
    UInt32 destInputNumber;
};

// The listener is told which property changed but not its new value, so it has to fetch that
// itself.
typedef void (*AudioUnitPropertyListenerProc)(void* inRefCon, AudioUnit inUnit,
                                              AudioUnitPropertyID inID, AudioUnitScope inScope,
                                              AudioUnitElement inElement);

// Pulls audio from another unit's output: on Linux a render request through
// that unit's entry, made as the component mechanism makes it.
OSStatus AudioUnitRender(AudioUnit inUnit, AudioUnitRenderActionFlags* ioActionFlags,
                         const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber,
                         UInt32 inNumberFrames, AudioBufferList* ioData);

// The plug-in interface of the audio component mechanism: a bundle names a
// factory in its registration; the factory gives a record through which the
// host opens and closes one instance and looks up the method for each
// selector. `self` is the record the factory returned.
struct AudioComponentDescription {
    OSType componentType;
    OSType componentSubType;
    OSType componentManufacturer;
    UInt32 componentFlags;
    UInt32 componentFlagsMask;
};

// Cast the pointer to the selector's own type below before calling. Through the ellipsis a Float32
// would be promoted to double and no longer match what AudioUnitSetParameterProc expects.
typedef OSStatus (*AudioComponentMethod)(void* self, ...);

// Since self is the address of this record, a factory can make it the first member of a larger
// object and cast self back to reach its instance data.
struct AudioComponentPlugInInterface {
    OSStatus (*Open)(void* self, AudioComponentInstance mInstance);
    OSStatus (*Close)(void* self);
    // Takes no self, so the choice of method can depend on the selector but not on the instance.
    AudioComponentMethod (*Lookup)(SInt16 selector);
    void* reserved;
};

typedef AudioComponentPlugInInterface* (*AudioComponentFactoryFunction)(
    const AudioComponentDescription* inDesc);

// The method that Lookup returns for each Audio Unit selector.
typedef OSStatus (*AudioUnitInitializeProc)(void* self);
typedef OSStatus (*AudioUnitUninitializeProc)(void* self);
typedef OSStatus (*AudioUnitGetPropertyInfoProc)(void* self, AudioUnitPropertyID prop,
                                                 AudioUnitScope scope, AudioUnitElement elem,
                                                 UInt32* outDataSize, Boolean* outWritable);
// ioDataSize works both ways: the caller passes the room in outData, and the method returns the
// size written.
typedef OSStatus (*AudioUnitGetPropertyProc)(void* self, AudioUnitPropertyID inID,
                                             AudioUnitScope inScope, AudioUnitElement inElement,
                                             void* outData, UInt32* ioDataSize);
typedef OSStatus (*AudioUnitSetPropertyProc)(void* self, AudioUnitPropertyID inID,
                                             AudioUnitScope inScope, AudioUnitElement inElement,
                                             const void* inData, UInt32 inDataSize);
typedef OSStatus (*AudioUnitAddPropertyListenerProc)(void* self, AudioUnitPropertyID prop,
                                                     AudioUnitPropertyListenerProc proc,
                                                     void* userData);
typedef OSStatus (*AudioUnitRemovePropertyListenerProc)(void* self, AudioUnitPropertyID prop,
                                                        AudioUnitPropertyListenerProc proc);
typedef OSStatus (*AudioUnitRemovePropertyListenerWithUserDataProc)(
    void* self, AudioUnitPropertyID prop, AudioUnitPropertyListenerProc proc, void* userData);
typedef OSStatus (*AudioUnitAddRenderNotifyProc)(void* self, AURenderCallback proc, void* userData);
// Needs the same userData as the registration, since one proc may be registered several times with
// different data.
typedef OSStatus (*AudioUnitRemoveRenderNotifyProc)(void* self, AURenderCallback proc,
                                                    void* userData);
typedef OSStatus (*AudioUnitScheduleParametersProc)(void* self,
                                                    const AudioUnitParameterEvent* events,
                                                    UInt32 numEvents);
typedef OSStatus (*AudioUnitResetProc)(void* self, AudioUnitScope inScope,
                                       AudioUnitElement inElement);
typedef OSStatus (*AudioUnitGetParameterProc)(void* inComponentStorage, AudioUnitParameterID inID,
                                              AudioUnitScope inScope, AudioUnitElement inElement,
                                              AudioUnitParameterValue* outValue);
// The offset counts frames from the start of the buffer, not seconds or bytes.
typedef OSStatus (*AudioUnitSetParameterProc)(void* inComponentStorage, AudioUnitParameterID inID,
                                              AudioUnitScope inScope, AudioUnitElement inElement,
                                              AudioUnitParameterValue inValue,
                                              UInt32 inBufferOffsetInFrames);
// ioActionFlags is a pointer so that the unit can hand flags back, such as
// kAudioUnitRenderAction_OutputIsSilence.
typedef OSStatus (*AudioUnitRenderProc)(void* inComponentStorage,
                                        AudioUnitRenderActionFlags* ioActionFlags,
                                        const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber,
                                        UInt32 inNumberFrames, AudioBufferList* ioData);
