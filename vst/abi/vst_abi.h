// The binary interface between a VST 2.4 host and an effect library, as far as
// this effect uses it: the record the host talks to, the request numbers, the
// flags and the function types. Written for this project from the interface's
// published conventions; the record's layout is checked below for 32-bit and
// 64-bit pointers alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Every function crossing the interface uses the C calling convention; on
// 32-bit Windows that must be spelled out as cdecl.
#if defined(_WIN32) && !defined(_WIN64)
#if defined(__GNUC__)
#define KRESL5_VSTCALL __attribute__((cdecl))
#else
#define KRESL5_VSTCALL __cdecl
#endif
#else
#define KRESL5_VSTCALL
#endif

namespace kresl5::vst {

using VstInt32 = int32_t;
using VstIntPtr = intptr_t; // pointer-sized integer: 32 or 64 bits

struct AEffect;

// The host's callback, handed to the entry function.
using audioMasterCallback = VstIntPtr(KRESL5_VSTCALL*)(AEffect* effect, VstInt32 opcode,
                                                        VstInt32 index, VstIntPtr value, void* ptr,
                                                        float opt);
// The record's entries, called by the host.
using AEffectDispatcherProc = VstIntPtr(KRESL5_VSTCALL*)(AEffect* effect, VstInt32 opcode,
                                                          VstInt32 index, VstIntPtr value,
                                                          void* ptr, float opt);
using AEffectProcessProc = void(KRESL5_VSTCALL*)(AEffect* effect, float** inputs, float** outputs,
                                                 VstInt32 sampleFrames);
using AEffectProcessDoubleProc = void(KRESL5_VSTCALL*)(AEffect* effect, double** inputs,
                                                       double** outputs, VstInt32 sampleFrames);
using AEffectSetParameterProc = void(KRESL5_VSTCALL*)(AEffect* effect, VstInt32 index,
                                                      float parameter);
using AEffectGetParameterProc = float(KRESL5_VSTCALL*)(AEffect* effect, VstInt32 index);

// Four-character codes as the interface stores them: first character in the
// most significant byte.
constexpr VstInt32 fourCharCode(char a, char b, char c, char d) {
    return static_cast<VstInt32>((static_cast<uint32_t>(static_cast<unsigned char>(a)) << 24) |
                                 (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 16) |
                                 (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 8) |
                                 static_cast<uint32_t>(static_cast<unsigned char>(d)));
}

constexpr VstInt32 kEffectMagic = fourCharCode('V', 's', 't', 'P'); // 0x56737450
constexpr VstInt32 kEffectIdentify = fourCharCode('N', 'v', 'E', 'f'); // 0x4E764566
constexpr VstInt32 kVstVersion = 2400;

// The record a host reads and calls through. Field order and widths are the
// interface's; pointer-sized fields follow the build's pointer width.
struct AEffect {
    VstInt32 magic;
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process; // the old accumulating process entry
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    VstInt32 flags;
    VstIntPtr resvd1;
    VstIntPtr resvd2;
    VstInt32 initialDelay;
    VstInt32 realQualities;
    VstInt32 offQualities;
    float ioRatio;
    void* object; // the effect's own object
    void* user;   // free for the host
    VstInt32 uniqueID;
    VstInt32 version;
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;
    char future[56];
};

// The same record with every pointer replaced by an integer of the given
// width: lets the layout of both widths be checked on any build.
template <typename Word>
struct AEffectLayout {
    VstInt32 magic;
    Word dispatcher;
    Word process;
    Word setParameter;
    Word getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    VstInt32 flags;
    Word resvd1;
    Word resvd2;
    VstInt32 initialDelay;
    VstInt32 realQualities;
    VstInt32 offQualities;
    float ioRatio;
    Word object;
    Word user;
    VstInt32 uniqueID;
    VstInt32 version;
    Word processReplacing;
    Word processDoubleReplacing;
    char future[56];
};

namespace layout_check {
// 32-bit pointers (a 32-bit integer aligns like a 32-bit pointer).
using L32 = AEffectLayout<uint32_t>;
static_assert(sizeof(L32) == 144, "32-bit record size");
static_assert(offsetof(L32, dispatcher) == 4 && offsetof(L32, process) == 8 &&
              offsetof(L32, setParameter) == 12 && offsetof(L32, getParameter) == 16);
static_assert(offsetof(L32, numPrograms) == 20 && offsetof(L32, numParams) == 24 &&
              offsetof(L32, numInputs) == 28 && offsetof(L32, numOutputs) == 32 &&
              offsetof(L32, flags) == 36);
static_assert(offsetof(L32, resvd1) == 40 && offsetof(L32, resvd2) == 44 &&
              offsetof(L32, initialDelay) == 48 && offsetof(L32, realQualities) == 52 &&
              offsetof(L32, offQualities) == 56 && offsetof(L32, ioRatio) == 60);
static_assert(offsetof(L32, object) == 64 && offsetof(L32, user) == 68 &&
              offsetof(L32, uniqueID) == 72 && offsetof(L32, version) == 76);
static_assert(offsetof(L32, processReplacing) == 80 &&
              offsetof(L32, processDoubleReplacing) == 84 && offsetof(L32, future) == 88);

// 64-bit pointers: padding after magic and after flags.
struct alignas(8) Word64 {
    uint64_t v;
};
using L64 = AEffectLayout<Word64>;
static_assert(sizeof(L64) == 192, "64-bit record size");
static_assert(offsetof(L64, dispatcher) == 8 && offsetof(L64, process) == 16 &&
              offsetof(L64, setParameter) == 24 && offsetof(L64, getParameter) == 32);
static_assert(offsetof(L64, numPrograms) == 40 && offsetof(L64, numParams) == 44 &&
              offsetof(L64, numInputs) == 48 && offsetof(L64, numOutputs) == 52 &&
              offsetof(L64, flags) == 56);
static_assert(offsetof(L64, resvd1) == 64 && offsetof(L64, resvd2) == 72 &&
              offsetof(L64, initialDelay) == 80 && offsetof(L64, realQualities) == 84 &&
              offsetof(L64, offQualities) == 88 && offsetof(L64, ioRatio) == 92);
static_assert(offsetof(L64, object) == 96 && offsetof(L64, user) == 104 &&
              offsetof(L64, uniqueID) == 112 && offsetof(L64, version) == 116);
static_assert(offsetof(L64, processReplacing) == 120 &&
              offsetof(L64, processDoubleReplacing) == 128 && offsetof(L64, future) == 136);

// The real record matches the layout of this build's pointer width.
static_assert(sizeof(void*) == 4 || sizeof(void*) == 8, "32-bit or 64-bit pointers");
using Native = std::conditional_t<sizeof(void*) == 8, L64, L32>;
static_assert(sizeof(AEffect) == sizeof(Native));
static_assert(offsetof(AEffect, dispatcher) == offsetof(Native, dispatcher) &&
              offsetof(AEffect, process) == offsetof(Native, process) &&
              offsetof(AEffect, setParameter) == offsetof(Native, setParameter) &&
              offsetof(AEffect, getParameter) == offsetof(Native, getParameter) &&
              offsetof(AEffect, numPrograms) == offsetof(Native, numPrograms) &&
              offsetof(AEffect, flags) == offsetof(Native, flags) &&
              offsetof(AEffect, resvd1) == offsetof(Native, resvd1) &&
              offsetof(AEffect, initialDelay) == offsetof(Native, initialDelay) &&
              offsetof(AEffect, ioRatio) == offsetof(Native, ioRatio) &&
              offsetof(AEffect, object) == offsetof(Native, object) &&
              offsetof(AEffect, user) == offsetof(Native, user) &&
              offsetof(AEffect, uniqueID) == offsetof(Native, uniqueID) &&
              offsetof(AEffect, version) == offsetof(Native, version) &&
              offsetof(AEffect, processReplacing) == offsetof(Native, processReplacing) &&
              offsetof(AEffect, processDoubleReplacing) ==
                  offsetof(Native, processDoubleReplacing) &&
              offsetof(AEffect, future) == offsetof(Native, future));
static_assert(sizeof(VstIntPtr) == sizeof(void*));
} // namespace layout_check

// Record flags.
enum : VstInt32 {
    effFlagsHasEditor = 1 << 0,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsCanDoubleReplacing = 1 << 12,
};

// Requests from the host to the effect (dispatcher opcodes).
enum : VstInt32 {
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    effIdentify = 22,
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetProgramNameIndexed = 29,
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effSetSpeakerArrangement = 42,
    effSetBypass = 44,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51,
    effGetTailSize = 52,
    effGetParameterProperties = 56,
    effGetVstVersion = 58,
    effEditKeyDown = 59,
    effEditKeyUp = 60,
    effSetEditKnobMode = 61,
    effGetMidiProgramName = 62,
    effGetCurrentMidiProgram = 63,
    effGetMidiProgramCategory = 64,
    effHasMidiProgramsChanged = 65,
    effGetMidiKeyName = 66,
    effBeginSetProgram = 67,
    effEndSetProgram = 68,
    effGetSpeakerArrangement = 69,
    effShellGetNextPlugin = 70,
    effStartProcess = 71,
    effStopProcess = 72,
    effSetTotalSampleToProcess = 73,
    effSetPanLaw = 74,
    effBeginLoadBank = 75,
    effBeginLoadProgram = 76,
    effSetProcessPrecision = 77,
    effGetNumMidiInputChannels = 78,
    effGetNumMidiOutputChannels = 79,
};

// Requests from the effect to the host (callback opcodes).
enum : VstInt32 {
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterWantMidi = 6,
};

// Plug-in categories answered to effGetPlugCategory.
enum : VstInt32 {
    kPlugCategUnknown = 0,
    kPlugCategEffect = 1,
};

// Text buffer sizes in characters, not counting the terminating NUL, for the
// requests whose buffer the host sizes by the interface's convention.
constexpr int32_t kVstMaxProgNameLen = 24;
constexpr int32_t kVstMaxParamStrLen = 8;
// The effect-name and vendor/product buffers are whole sizes: 32 and 64 bytes
// including the NUL.
constexpr int32_t kVstMaxEffectNameLen = 32;
constexpr int32_t kVstMaxVendorStrLen = 64;
constexpr int32_t kVstMaxProductStrLen = 64;

} // namespace kresl5::vst
