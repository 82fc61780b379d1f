// SPDX-License-Identifier: MIT
// The project's own declarations of the VST 3 binary interface: the types,
// results, identifiers, records, constants and method tables that the plug-in
// and the test host use. Only what this plug-in needs is declared.
//
// Every interface is a pointer to a table of function pointers whose first
// argument is the interface pointer itself. The tables are spelled out as
// plain structs, so their layout never depends on how a compiler lays out
// virtual functions: an object embeds one "head" (a pointer to a table) per
// interface it hands out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(_WIN32)
#define KRESL5_VST3_CALL __stdcall
#else
#define KRESL5_VST3_CALL
#endif

namespace kresl5::vst3 {

using int8 = int8_t;
using uint8 = uint8_t;
using int16 = int16_t;
using uint16 = uint16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;
using TBool = uint8_t;
using char8 = char;
using char16 = char16_t;
using TChar = char16;
using String128 = char16[128];
using ParamValue = double;
using SampleRate = double;
using ParamID = uint32_t;
using TSamples = int64_t;
using SpeakerArrangement = uint64_t;
using MediaType = int32_t;
using BusDirection = int32_t;
using BusType = int32_t;
using IoMode = int32_t;
using UnitID = int32_t;
using FIDString = const char*;
using Sample32 = float;
using Sample64 = double;
using tresult = int32_t;
using AttrID = const char*;

// Results.
#if defined(_WIN32)
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = kResultOk;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kNoInterface = static_cast<tresult>(0x80004002u);
inline constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057u);
inline constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001u);
inline constexpr tresult kInternalError = static_cast<tresult>(0x80004005u);
inline constexpr tresult kNotInitialized = static_cast<tresult>(0x8000FFFFu);
inline constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000Eu);
#else
inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = kResultOk;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;
#endif

// A 16-byte identifier. Interfaces receive it as a pointer to its bytes.
struct Tuid {
    uint8_t bytes[16];
};
using TUID = char[16];

// The identifier of the four words l1..l4 in this platform's byte order:
// COM order on Windows (l1 and the two halves of l2 little-endian, l3 and l4
// big-endian), all four words big-endian elsewhere.
constexpr Tuid makeTuid(uint32_t l1, uint32_t l2, uint32_t l3, uint32_t l4) {
    Tuid t{};
    auto big = [&t](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) t.bytes[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
#if defined(_WIN32)
    for (int i = 0; i < 4; ++i) t.bytes[i] = static_cast<uint8_t>(l1 >> (8 * i));
    t.bytes[4] = static_cast<uint8_t>(l2 >> 16);
    t.bytes[5] = static_cast<uint8_t>(l2 >> 24);
    t.bytes[6] = static_cast<uint8_t>(l2);
    t.bytes[7] = static_cast<uint8_t>(l2 >> 8);
#else
    big(0, l1);
    big(4, l2);
#endif
    big(8, l3);
    big(12, l4);
    return t;
}

inline bool sameTuid(const void* a, const Tuid& b) {
    return a && std::memcmp(a, b.bytes, sizeof b.bytes) == 0;
}

// Interface identifiers.
inline constexpr Tuid kFUnknownIid = makeTuid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
inline constexpr Tuid kIPluginBaseIid = makeTuid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
inline constexpr Tuid kIPluginFactoryIid = makeTuid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
inline constexpr Tuid kIPluginFactory2Iid =
    makeTuid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
inline constexpr Tuid kIPluginFactory3Iid =
    makeTuid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
inline constexpr Tuid kIComponentIid = makeTuid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
inline constexpr Tuid kIAudioProcessorIid =
    makeTuid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
inline constexpr Tuid kIProcessContextRequirementsIid =
    makeTuid(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);
inline constexpr Tuid kIEditControllerIid =
    makeTuid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
inline constexpr Tuid kIBStreamIid = makeTuid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
inline constexpr Tuid kIParameterChangesIid =
    makeTuid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
inline constexpr Tuid kIParamValueQueueIid =
    makeTuid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
inline constexpr Tuid kIConnectionPointIid =
    makeTuid(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
inline constexpr Tuid kIMessageIid = makeTuid(0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613);
inline constexpr Tuid kIAttributeListIid = makeTuid(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4);
inline constexpr Tuid kIComponentHandlerIid =
    makeTuid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
inline constexpr Tuid kIHostApplicationIid =
    makeTuid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
inline constexpr Tuid kIEventListIid = makeTuid(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);
inline constexpr Tuid kIPlugViewIid = makeTuid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
inline constexpr Tuid kIPlugFrameIid = makeTuid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
inline constexpr Tuid kIPlugViewContentScaleSupportIid =
    makeTuid(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);
inline constexpr Tuid kLinuxIRunLoopIid = makeTuid(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
inline constexpr Tuid kLinuxIEventHandlerIid =
    makeTuid(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);
inline constexpr Tuid kLinuxITimerHandlerIid =
    makeTuid(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);

// Constants.
inline constexpr MediaType kAudio = 0;
inline constexpr MediaType kEvent = 1;
inline constexpr BusDirection kInput = 0;
inline constexpr BusDirection kOutput = 1;
inline constexpr BusType kMain = 0;
inline constexpr BusType kAux = 1;
inline constexpr uint32 kDefaultActive = 1u << 0;
inline constexpr IoMode kSimple = 0;
inline constexpr IoMode kAdvanced = 1;
inline constexpr IoMode kOfflineProcessing = 2;
inline constexpr int32 kRealtime = 0;
inline constexpr int32 kPrefetch = 1;
inline constexpr int32 kOffline = 2;
inline constexpr int32 kSample32 = 0;
inline constexpr int32 kSample64 = 1;
inline constexpr int32 kCanAutomate = 1 << 0;
inline constexpr int32 kIsReadOnly = 1 << 1;
inline constexpr int32 kIsList = 1 << 3;
inline constexpr int32 kIsHidden = 1 << 4;
inline constexpr int32 kIsBypass = 1 << 16;
inline constexpr int32 kFactoryClassesDiscardable = 1 << 0;
inline constexpr int32 kFactoryUnicode = 1 << 4;
inline constexpr int32 kManyInstances = 0x7FFFFFFF;
inline constexpr uint32 kDistributable = 1u << 0;
inline constexpr uint32 kSimpleModeSupported = 1u << 1;
inline constexpr int32 kIBSeekSet = 0;
inline constexpr int32 kIBSeekCur = 1;
inline constexpr int32 kIBSeekEnd = 2;
inline constexpr int32 kParamValuesChanged = 1 << 2;
inline constexpr SpeakerArrangement kStereo = 0x3;
inline constexpr UnitID kRootUnitId = 0;
inline constexpr const char* kVstAudioEffectClass = "Audio Module Class";
inline constexpr const char* kVstComponentControllerClass = "Component Controller Class";
inline constexpr const char* kPlugTypeFxDistortion = "Fx|Distortion";

// Records, natural alignment.
struct PFactoryInfo {
    char8 vendor[64];
    char8 url[256];
    char8 email[128];
    int32 flags;
};

struct PClassInfo {
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
};

struct PClassInfo2 {
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char8 vendor[64];
    char8 version[64];
    char8 sdkVersion[64];
};

struct PClassInfoW {
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char16 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char16 vendor[64];
    char16 version[64];
    char16 sdkVersion[64];
};

struct BusInfo {
    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    String128 name;
    BusType busType;
    uint32 flags;
};

struct RoutingInfo {
    MediaType mediaType;
    int32 busIndex;
    int32 channel;
};

struct ParameterInfo {
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    int32 stepCount;
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
};

struct ProcessSetup {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 maxSamplesPerBlock;
    SampleRate sampleRate;
};

struct AudioBusBuffers {
    int32 numChannels;
    uint64 silenceFlags;
    union {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};

struct IParameterChanges;
struct IEventList;
struct ProcessContext; // passed through, never read

struct ProcessData {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 numSamples;
    int32 numInputs;
    int32 numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

static_assert(sizeof(PFactoryInfo) == 452, "PFactoryInfo layout");
static_assert(sizeof(PClassInfo) == 116, "PClassInfo layout");
static_assert(sizeof(PClassInfo2) == 440, "PClassInfo2 layout");
static_assert(offsetof(PClassInfoW, name) == 52 && sizeof(PClassInfoW) == 696,
              "PClassInfoW layout");
static_assert(sizeof(BusInfo) == 276, "BusInfo layout");
static_assert(offsetof(ParameterInfo, defaultNormalizedValue) == 776 &&
                  sizeof(ParameterInfo) == 792,
              "ParameterInfo layout");
static_assert(offsetof(ProcessSetup, sampleRate) == 16, "ProcessSetup layout");
static_assert(offsetof(AudioBusBuffers, channelBuffers32) == 16, "AudioBusBuffers layout");

// Method tables. Each interface struct is the head an object hands out.
// Every table starts with the three FUnknown methods, declared alike in all
// of them (taking the head as an FUnknown), so that they may be called on any
// interface as an FUnknown.
//
// Each method below carries one line: the thread it is called on ("main" is
// the host's main thread, "audio" its processing thread, "any" either, also
// while a block runs), whether the implementation may allocate, and what it
// answers when it refuses. Every interface starts with the FUnknown methods:
// queryInterface (any; no allocation; kNoInterface and *obj null for an
// interface it does not have, kInvalidArgument for a null obj), addRef and
// release (any, also audio; no allocation, apart from release deleting the
// object at the last reference; the new count). initialize and terminate, the
// plug-in base methods, are main-thread only.
struct FUnknown;
#define KRESL5_VST3_UNKNOWN_METHODS(Self)                                                          \
    tresult(KRESL5_VST3_CALL* queryInterface)(FUnknown * self, const char* iid, void** obj);       \
    uint32(KRESL5_VST3_CALL* addRef)(FUnknown * self);                                             \
    uint32(KRESL5_VST3_CALL* release)(FUnknown * self)

#define KRESL5_VST3_PLUGIN_BASE_METHODS(Self)                                                      \
    tresult(KRESL5_VST3_CALL* initialize)(Self * self, struct FUnknown * context);                 \
    tresult(KRESL5_VST3_CALL* terminate)(Self * self)

struct FUnknown {
    struct Vtbl {
        KRESL5_VST3_UNKNOWN_METHODS(FUnknown);
    };
    const Vtbl* vtbl;
};

struct IBStream {
    struct Vtbl {
        KRESL5_VST3_UNKNOWN_METHODS(IBStream);
        // any thread the host reads state on; may not allocate on our side; kResultOk with
        // *numBytesRead from 0 to numBytes, or an error code
        tresult(KRESL5_VST3_CALL* read)(IBStream* self, void* buffer, int32 numBytes,
                                        int32* numBytesRead);
        // as read; kResultOk with *numBytesWritten from 0 to numBytes, or an error code
        tresult(KRESL5_VST3_CALL* write)(IBStream* self, void* buffer, int32 numBytes,
                                         int32* numBytesWritten);
        // as read; kResultOk and the new position in *result, or an error code
        tresult(KRESL5_VST3_CALL* seek)(IBStream* self, int64 pos, int32 mode, int64* result);
        // as read; kResultOk and the position in *pos, or an error code
        tresult(KRESL5_VST3_CALL* tell)(IBStream* self, int64* pos);
    };
    const Vtbl* vtbl;
};

struct IPluginFactory3 {
    struct Vtbl {
        KRESL5_VST3_UNKNOWN_METHODS(IPluginFactory3);
        // main; no allocation; kInvalidArgument for a null record
        tresult(KRESL5_VST3_CALL* getFactoryInfo)(IPluginFactory3* self, PFactoryInfo* info);
        // any; no allocation; the number of classes
        int32(KRESL5_VST3_CALL* countClasses)(IPluginFactory3* self);
        // main; no allocation; kInvalidArgument for an index out of range or a null record
        tresult(KRESL5_VST3_CALL* getClassInfo)(IPluginFactory3* self, int32 index,
                                                PClassInfo* info);
        // main; allocates the new object; kNoInterface (and *obj null) for an unknown class or
        // interface, kOutOfMemory
        tresult(KRESL5_VST3_CALL* createInstance)(IPluginFactory3* self, FIDString cid,
                                                  FIDString iid, void** obj);
        // IPluginFactory2
        // main; as getClassInfo
        tresult(KRESL5_VST3_CALL* getClassInfo2)(IPluginFactory3* self, int32 index,
                                                 PClassInfo2* info);
        // IPluginFactory3
        // main; as getClassInfo
        tresult(KRESL5_VST3_CALL* getClassInfoUnicode)(IPluginFactory3* self, int32 index,
                                                       PClassInfoW* info);
        // main; no allocation; kResultOk (the context may be null)
        tresult(KRESL5_VST3_CALL* setHostContext)(IPluginFactory3* self, FUnknown* context);
    };
    const Vtbl* vtbl;
};
// The first three interfaces of the factory are prefixes of the third one.
using IPluginFactory = IPluginFactory3;

struct IComponent {
    struct Vtbl {
        KRESL5_VST3_UNKNOWN_METHODS(IComponent);
        KRESL5_VST3_PLUGIN_BASE_METHODS(IComponent);
        // main; no allocation; kInvalidArgument for a null buffer (16 bytes)
        tresult(KRESL5_VST3_CALL* getControllerClassId)(IComponent* self, char* classId);
        // main, inactive; no allocation; kResultOk or kResultFalse
        tresult(KRESL5_VST3_CALL* setIoMode)(IComponent* self, IoMode mode);
        // main; no allocation; the count, 0 for a media type or direction without buses
        int32(KRESL5_VST3_CALL* getBusCount)(IComponent* self, MediaType type, BusDirection dir);
        // main; no allocation; kInvalidArgument for a bus that does not exist or a null record
        tresult(KRESL5_VST3_CALL* getBusInfo)(IComponent* self, MediaType type, BusDirection dir,
                                              int32 index, BusInfo* bus);
        // main; no allocation; kNotImplemented when the plug-in has no routing
        tresult(KRESL5_VST3_CALL* getRoutingInfo)(IComponent* self, RoutingInfo* inInfo,
                                                  RoutingInfo* outInfo);
        // main, inactive; no allocation; kInvalidArgument for a bus that does not exist
        tresult(KRESL5_VST3_CALL* activateBus)(IComponent* self, MediaType type, BusDirection dir,
                                               int32 index, TBool state);
        // main, not processing; may allocate when activating; kResultOk, kResultFalse when refused
        tresult(KRESL5_VST3_CALL* setActive)(IComponent* self, TBool state);
        // main (or a loader thread), not while processing; no allocation; kResultFalse for a stream
        // that holds no whole state
        tresult(KRESL5_VST3_CALL* setState)(IComponent* self, IBStream* state);
        // main (or a saver thread); no allocation; kResultFalse when the stream takes fewer bytes
        // than the state
        tresult(KRESL5_VST3_CALL* getState)(IComponent* self, IBStream* state);
    };
    const Vtbl* vtbl;
};

struct IAudioProcessor {
    struct Vtbl {
        KRESL5_VST3_UNKNOWN_METHODS(IAudioProcessor);
        // main, inactive; no allocation; kResultTrue when taken, kResultFalse when not (the buses
        // stay as they were)
        tresult(KRESL5_VST3_CALL* setBusArrangements)(IAudioProcessor* self,
                                                      SpeakerArrangement* inputs, int32 numIns,
                                                      SpeakerArrangement* outputs, int32 numOuts);
        // main; no allocation; kInvalidArgument for a bus that does not exist or a null out pointer
        tresult(KRESL5_VST3_CALL* getBusArrangement)(IAudioProcessor* self, BusDirection dir,
                                                     int32 index, SpeakerArrangement* arr);
        // main; no allocation; kResultTrue or kResultFalse
        tresult(KRESL5_VST3_CALL* canProcessSampleSize)(IAudioProcessor* self,
                                                        int32 symbolicSampleSize);
        // main; no allocation; the latency in frames
        uint32(KRESL5_VST3_CALL* getLatencySamples)(IAudioProcessor* self);
        // main, inactive; may allocate; kInvalidArgument for a setup the plug-in cannot run
        tresult(KRESL5_VST3_CALL* setupProcessing)(IAudioProcessor* self, ProcessSetup* setup);
        // audio or main, active; no allocation, no lock; kResultFalse when refused (inactive)
        tresult(KRESL5_VST3_CALL* setProcessing)(IAudioProcessor* self, TBool state);
        // audio, active and processing; no allocation, no lock, no system call; kNotInitialized
        // outside setProcessing(true), kInvalidArgument for bad data
        tresult(KRESL5_VST3_CALL* process)(IAudioProcessor* self, ProcessData* data);
        // main or audio; no allocation; the tail in frames
        uint32(KRESL5_VST3_CALL* getTailSamples)(IAudioProcessor* self);
    };
    const Vtbl* vtbl;
};

struct IProcessContextRequirements {
    struct Vtbl {
        KRESL5_VST3_UNKNOWN_METHODS(IProcessContextRequirements);
        // main, before activation; no allocation; the flags of what process needs
        uint32(KRESL5_VST3_CALL* getProcessContextRequirements)(IProcessContextRequirements* self);
    };
    const Vtbl* vtbl;
};

struct IComponentHandler;
struct IPlugView;

struct IEditController {
    struct Vtbl {
        KRESL5_VST3_UNKNOWN_METHODS(IEditController);
        KRESL5_VST3_PLUGIN_BASE_METHODS(IEditController);
        // main; no allocation; kResultFalse for a stream that holds no whole state
        tresult(KRESL5_VST3_CALL* setComponentState)(IEditController* self, IBStream* state);
        // main; no allocation; kInvalidArgument for a null stream
        tresult(KRESL5_VST3_CALL* setState)(IEditController* self, IBStream* state);
        // main; no allocation; kInvalidArgument for a null stream
        tresult(KRESL5_VST3_CALL* getState)(IEditController* self, IBStream* state);
        // main; no allocation; the count
        int32(KRESL5_VST3_CALL* getParameterCount)(IEditController* self);
        // main; no allocation; kInvalidArgument for an index out of range or a null record
        tresult(KRESL5_VST3_CALL* getParameterInfo)(IEditController* self, int32 paramIndex,
                                                    ParameterInfo* info);
        // main; allocates; kInvalidArgument for an unknown id or a null String128
        tresult(KRESL5_VST3_CALL* getParamStringByValue)(IEditController* self, ParamID id,
                                                         ParamValue valueNormalized,
                                                         char16* string);
        // main; allocates; kInvalidArgument for an unknown id, kResultFalse for a text that is
        // not a value
        tresult(KRESL5_VST3_CALL* getParamValueByString)(IEditController* self, ParamID id,
                                                         TChar* string,
                                                         ParamValue* valueNormalized);
        // any; no allocation; 0 for an unknown id
        ParamValue(KRESL5_VST3_CALL* normalizedParamToPlain)(IEditController* self, ParamID id,
                                                             ParamValue valueNormalized);
        // any; no allocation; 0 for an unknown id
        ParamValue(KRESL5_VST3_CALL* plainParamToNormalized)(IEditController* self, ParamID id,
                                                             ParamValue plainValue);
        // any; no allocation; 0 for an unknown id
        ParamValue(KRESL5_VST3_CALL* getParamNormalized)(IEditController* self, ParamID id);
        // main; no allocation; kInvalidArgument for an unknown id
        tresult(KRESL5_VST3_CALL* setParamNormalized)(IEditController* self, ParamID id,
                                                      ParamValue value);
        // main; no allocation (takes a reference); kResultOk
        tresult(KRESL5_VST3_CALL* setComponentHandler)(IEditController* self,
                                                       IComponentHandler* handler);
        // main; may allocate the view; null when there is none
        IPlugView*(KRESL5_VST3_CALL* createView)(IEditController* self, FIDString name);
    };
    const Vtbl* vtbl;
};

struct IParamValueQueue {
    struct Vtbl {
        KRESL5_VST3_UNKNOWN_METHODS(IParamValueQueue);
        // audio, inside process; host side; the id
        ParamID(KRESL5_VST3_CALL* getParameterId)(IParamValueQueue* self);
        // audio, inside process; host side; the count
        int32(KRESL5_VST3_CALL* getPointCount)(IParamValueQueue* self);
        // audio, inside process; host side, no allocation; kResultFalse for an index out of range
        tresult(KRESL5_VST3_CALL* getPoint)(IParamValueQueue* self, int32 index,
                                            int32* sampleOffset, ParamValue* value);
        // audio, inside process; the plug-in's output queues only; kResultFalse when full
        tresult(KRESL5_VST3_CALL* addPoint)(IParamValueQueue* self, int32 sampleOffset,
                                            ParamValue value, int32* index);
    };
    const Vtbl* vtbl;
};

struct IParameterChanges {
    struct Vtbl {
        KRESL5_VST3_UNKNOWN_METHODS(IParameterChanges);
        // audio, inside process; host side; the number of queues
        int32(KRESL5_VST3_CALL* getParameterCount)(IParameterChanges* self);
        // audio, inside process; host side; null for an index out of range
        IParamValueQueue*(KRESL5_VST3_CALL* getParameterData)(IParameterChanges* self, int32 index);
        // audio, inside process; the plug-in's output changes only; null when full
        IParamValueQueue*(KRESL5_VST3_CALL* addParameterData)(IParameterChanges* self,
                                                              const ParamID* id, int32* index);
    };
    const Vtbl* vtbl;
};

// Named values of a message; an id is a short NUL-ended text.
struct IAttributeList {
    struct Vtbl {
        KRESL5_VST3_UNKNOWN_METHODS(IAttributeList);
        // any; kResultFalse when the list holds no more
        tresult(KRESL5_VST3_CALL* setInt)(IAttributeList* self, AttrID id, int64 value);
        // any; kResultFalse when there is no integer of that id
        tresult(KRESL5_VST3_CALL* getInt)(IAttributeList* self, AttrID id, int64* value);
        // any; kResultFalse when the list holds no more
        tresult(KRESL5_VST3_CALL* setFloat)(IAttributeList* self, AttrID id, double value);
        // any; kResultFalse when there is no float of that id
        tresult(KRESL5_VST3_CALL* getFloat)(IAttributeList* self, AttrID id, double* value);
        tresult(KRESL5_VST3_CALL* setString)(IAttributeList* self, AttrID id, const TChar* string);
        tresult(KRESL5_VST3_CALL* getString)(IAttributeList* self, AttrID id, TChar* string,
                                             uint32 sizeInBytes);
        tresult(KRESL5_VST3_CALL* setBinary)(IAttributeList* self, AttrID id, const void* data,
                                             uint32 sizeInBytes);
        tresult(KRESL5_VST3_CALL* getBinary)(IAttributeList* self, AttrID id, const void** data,
                                             uint32* sizeInBytes);
    };
    const Vtbl* vtbl;
};

// What one side of a connection sends the other: an id and its attributes.
// Made by the host (IHostApplication::createInstance) or by the sender.
struct IMessage {
    struct Vtbl {
        KRESL5_VST3_UNKNOWN_METHODS(IMessage);
        // any; the id, or null when none is set
        FIDString(KRESL5_VST3_CALL* getMessageID)(IMessage* self);
        // any; the text is copied
        void(KRESL5_VST3_CALL* setMessageID)(IMessage* self, FIDString id);
        // any; the message's own list, no reference added
        IAttributeList*(KRESL5_VST3_CALL* getAttributes)(IMessage* self);
    };
    const Vtbl* vtbl;
};

struct IConnectionPoint {
    struct Vtbl {
        KRESL5_VST3_UNKNOWN_METHODS(IConnectionPoint);
        // main; takes a reference; kInvalidArgument for null, kResultFalse when connected already
        tresult(KRESL5_VST3_CALL* connect)(IConnectionPoint* self, IConnectionPoint* other);
        // main; drops the reference; kInvalidArgument for another than the connected peer
        tresult(KRESL5_VST3_CALL* disconnect)(IConnectionPoint* self, IConnectionPoint* other);
        // main; no allocation; kInvalidArgument for a null message
        tresult(KRESL5_VST3_CALL* notify)(IConnectionPoint* self, IMessage* message);
    };
    const Vtbl* vtbl;
};

struct IComponentHandler {
    struct Vtbl {
        KRESL5_VST3_UNKNOWN_METHODS(IComponentHandler);
        // main, host side; kResultOk or an error code
        tresult(KRESL5_VST3_CALL* beginEdit)(IComponentHandler* self, ParamID id);
        // main, host side; kResultOk or an error code
        tresult(KRESL5_VST3_CALL* performEdit)(IComponentHandler* self, ParamID id,
                                               ParamValue valueNormalized);
        // main, host side; kResultOk or an error code
        tresult(KRESL5_VST3_CALL* endEdit)(IComponentHandler* self, ParamID id);
        // main, host side; kResultOk or an error code
        tresult(KRESL5_VST3_CALL* restartComponent)(IComponentHandler* self, int32 flags);
    };
    const Vtbl* vtbl;
};

struct IHostApplication {
    struct Vtbl {
        KRESL5_VST3_UNKNOWN_METHODS(IHostApplication);
        // main, host side; kResultOk with the name in the String128
        tresult(KRESL5_VST3_CALL* getName)(IHostApplication* self, char16* name);
        // main, host side; kNotImplemented or kNoInterface when it makes none
        tresult(KRESL5_VST3_CALL* createInstance)(IHostApplication* self, char* cid, char* iid,
                                                  void** obj);
    };
    const Vtbl* vtbl;
};

// --- editor views ---
inline constexpr char kEditorViewType[] = "editor";
inline constexpr char kPlatformTypeHWND[] = "HWND";
inline constexpr char kPlatformTypeX11EmbedWindowID[] = "X11EmbedWindowID";

struct ViewRect {
    int32 left, top, right, bottom;
};

struct IPlugFrame;

struct IPlugView {
    struct Vtbl {
        KRESL5_VST3_UNKNOWN_METHODS(IPlugView);
        // main; kResultTrue for a platform type the view can be attached to, else kResultFalse
        tresult(KRESL5_VST3_CALL* isPlatformTypeSupported)(IPlugView* self, FIDString type);
        // main; allocates the window; kResultFalse when it cannot be made
        tresult(KRESL5_VST3_CALL* attached)(IPlugView* self, void* parent, FIDString type);
        // main; frees the window; kResultFalse when not attached
        tresult(KRESL5_VST3_CALL* removed)(IPlugView* self);
        // main; kResultFalse: the view takes the wheel from its own window
        tresult(KRESL5_VST3_CALL* onWheel)(IPlugView* self, float distance);
        // main; kResultFalse: the view takes keys from its own window
        tresult(KRESL5_VST3_CALL* onKeyDown)(IPlugView* self, char16 key, int16 keyCode,
                                             int16 modifiers);
        // main; kResultFalse
        tresult(KRESL5_VST3_CALL* onKeyUp)(IPlugView* self, char16 key, int16 keyCode,
                                           int16 modifiers);
        // main; kInvalidArgument for a null rectangle
        tresult(KRESL5_VST3_CALL* getSize)(IPlugView* self, ViewRect* size);
        // main; the host has given the view this size
        tresult(KRESL5_VST3_CALL* onSize)(IPlugView* self, ViewRect* newSize);
        // main
        tresult(KRESL5_VST3_CALL* onFocus)(IPlugView* self, TBool state);
        // main; takes a reference to the frame (null drops it)
        tresult(KRESL5_VST3_CALL* setFrame)(IPlugView* self, IPlugFrame* frame);
        // main; kResultTrue when the host may resize the view
        tresult(KRESL5_VST3_CALL* canResize)(IPlugView* self);
        // main; the nearest size the view takes, written back
        tresult(KRESL5_VST3_CALL* checkSizeConstraint)(IPlugView* self, ViewRect* rect);
    };
    const Vtbl* vtbl;
};

struct IPlugFrame {
    struct Vtbl {
        KRESL5_VST3_UNKNOWN_METHODS(IPlugFrame);
        // main, host side; the host resizes the view's parent and calls onSize
        tresult(KRESL5_VST3_CALL* resizeView)(IPlugFrame* self, IPlugView* view, ViewRect* newSize);
    };
    const Vtbl* vtbl;
};

struct IPlugViewContentScaleSupport {
    struct Vtbl {
        KRESL5_VST3_UNKNOWN_METHODS(IPlugViewContentScaleSupport);
        // main; kResultOk when the view takes the scale
        tresult(KRESL5_VST3_CALL* setContentScaleFactor)(IPlugViewContentScaleSupport* self,
                                                         float factor);
    };
    const Vtbl* vtbl;
};

// Linux: the host's main loop, which the frame answers for.
struct Linux_IEventHandler {
    struct Vtbl {
        KRESL5_VST3_UNKNOWN_METHODS(Linux_IEventHandler);
        // main; a registered descriptor is readable
        void(KRESL5_VST3_CALL* onFDIsSet)(Linux_IEventHandler* self, int fd);
    };
    const Vtbl* vtbl;
};

struct Linux_ITimerHandler {
    struct Vtbl {
        KRESL5_VST3_UNKNOWN_METHODS(Linux_ITimerHandler);
        // main; a registered timer is due
        void(KRESL5_VST3_CALL* onTimer)(Linux_ITimerHandler* self);
    };
    const Vtbl* vtbl;
};

struct Linux_IRunLoop {
    struct Vtbl {
        KRESL5_VST3_UNKNOWN_METHODS(Linux_IRunLoop);
        // main, host side; takes a reference to the handler
        tresult(KRESL5_VST3_CALL* registerEventHandler)(Linux_IRunLoop* self,
                                                        Linux_IEventHandler* handler, int fd);
        // main, host side; drops it
        tresult(KRESL5_VST3_CALL* unregisterEventHandler)(Linux_IRunLoop* self,
                                                          Linux_IEventHandler* handler);
        // main, host side; takes a reference to the handler
        tresult(KRESL5_VST3_CALL* registerTimer)(Linux_IRunLoop* self, Linux_ITimerHandler* handler,
                                                 uint64 milliseconds);
        // main, host side; drops it
        tresult(KRESL5_VST3_CALL* unregisterTimer)(Linux_IRunLoop* self,
                                                   Linux_ITimerHandler* handler);
    };
    const Vtbl* vtbl;
};

#undef KRESL5_VST3_UNKNOWN_METHODS
#undef KRESL5_VST3_PLUGIN_BASE_METHODS

// Any interface head is also an FUnknown: its table starts with the three
// FUnknown methods.
template <typename Interface>
FUnknown* asUnknown(Interface* i) {
    return reinterpret_cast<FUnknown*>(i);
}

template <typename Interface>
uint32 addRef(Interface* i) {
    return asUnknown(i)->vtbl->addRef(asUnknown(i));
}

template <typename Interface>
uint32 release(Interface* i) {
    return asUnknown(i)->vtbl->release(asUnknown(i));
}

template <typename Interface>
tresult queryInterface(Interface* i, const Tuid& iid, void** obj) {
    return asUnknown(i)->vtbl->queryInterface(asUnknown(i),
                                              reinterpret_cast<const char*>(iid.bytes), obj);
}

// The exported entry points. They take no arguments (apart from the Linux
// entry's handle), so they are called alike in every convention.
using GetFactoryProc = IPluginFactory* (*)();
using ModuleEntryProc = bool (*)(void* libraryHandle);
using ModuleExitProc = bool (*)();
using InitDllProc = bool (*)();
using ExitDllProc = bool (*)();

} // namespace kresl5::vst3
