// SPDX-License-Identifier: MIT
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

// The host's callback, handed to the entry function; the effect calls it on
// the thread of the request it is answering.
using audioMasterCallback = VstIntPtr(KRESL5_VSTCALL*)(AEffect* effect, VstInt32 opcode,
                                                       VstInt32 index, VstIntPtr value, void* ptr,
                                                       float opt);
// The record's entries, called by the host. The dispatcher: the requests
// below, each with its own thread. The process entries: the audio thread, one
// block of sampleFrames frames from inputs[channel] to outputs[channel] (the
// host's arrays, numInputs and numOutputs of them; input and output channels
// may share memory); nothing returned. setParameter and getParameter: any
// thread, also while a block is processed; index 0 to numParams - 1, values
// 0 to 1.
using AEffectDispatcherProc = VstIntPtr(KRESL5_VSTCALL*)(AEffect* effect, VstInt32 opcode,
                                                         VstInt32 index, VstIntPtr value, void* ptr,
                                                         float opt);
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

constexpr VstInt32 kEffectMagic = fourCharCode('V', 's', 't', 'P');    // 0x56737450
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

// Requests from the host to the effect (dispatcher opcodes): the arguments a
// request uses (index, value, ptr, opt; the rest are 0), what it writes, what
// it returns and the thread it comes on. Threads: "main" is the host's main
// thread, with no block being processed for the requests marked "stopped"
// (between effMainsChanged 0 and 1, or before the first resume); "any" is any
// host thread, also while the audio thread processes; "audio" is the thread
// that calls the process entries. Text buffers belong to the host; sizes are
// the kVst... limits below plus the NUL. Every request not listed, and every
// listed one the effect does not take over, returns 0.
enum : VstInt32 {
    effOpen = 0,           // main, first request after the entry; -> 0
    effClose = 1,          // main, stopped; the effect is deleted after it; -> 1
    effSetProgram = 2,     // main; value: program number (ignored outside 0..numPrograms-1); -> 0
    effGetProgram = 3,     // any; -> the current program number
    effSetProgramName = 4, // main; ptr: NUL-terminated name, read only during the call; -> 0
    effGetProgramName = 5, // any; ptr out: the name, kVstMaxProgNameLen + 1 bytes; -> 0
    effGetParamLabel = 6,  // any; index; ptr out: unit label, kVstMaxParamStrLen + 1 bytes; -> 0
    effGetParamDisplay =
        7,                 // any; index; ptr out: value as text, kVstMaxParamStrLen + 1 bytes; -> 0
    effGetParamName = 8,   // any; index; ptr out: name, kVstMaxParamStrLen + 1 bytes; -> 0
    effSetSampleRate = 10, // main, stopped; opt: frames per second; -> 0
    effSetBlockSize = 11,  // main, stopped; value: largest frame count of a block; -> 0
    effMainsChanged = 12,  // main; value: 0 suspend (processing stops), 1 resume; -> 0
    effEditGetRect = 13,   // main (the editor requests, 13 to 19 and 59 to 61): no editor; -> 0
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    effIdentify = 22, // any; -> kEffectIdentify
    // main; index: 1 one program, 0 the bank; ptr: a void* that receives the
    // address of the effect's chunk, valid until the next effGetChunk or
    // effClose; -> the chunk's byte count (0: no chunk, nothing written)
    effGetChunk = 23,
    // main; index as effGetChunk; value: byte count; ptr: the host's bytes,
    // read only during the call and never past value; -> 1 taken, 0 not
    effSetChunk = 24,
    effProcessEvents = 25,    // audio, before a block; ptr: the host's event list; -> 0
    effCanBeAutomated = 26,   // any; index; -> 1 yes, 0 no
    effString2Parameter = 27, // any; index; ptr: NUL-terminated text; -> 1 when taken
    effGetProgramNameIndexed =
        29, // any; index: program; ptr out as effGetProgramName; -> 1 when written
    effGetInputProperties =
        33, // main; index: input; ptr out: the host's pin record; -> 1 when written
    effGetOutputProperties = 34, // main; as effGetInputProperties for an output
    effGetPlugCategory = 35,     // any; -> a kPlugCateg... value
    effSetSpeakerArrangement =
        42,            // main, stopped; value, ptr: input and output arrangements; -> 1 taken
    effSetBypass = 44, // main; value: 1 on, 0 off; -> 1 when the effect bypasses itself
    effGetEffectName =
        45, // any; ptr out: kVstMaxEffectNameLen bytes with the NUL; -> 1 when written
    effGetVendorString =
        47, // any; ptr out: kVstMaxVendorStrLen bytes with the NUL; -> 1 when written
    effGetProductString =
        48, // any; ptr out: kVstMaxProductStrLen bytes with the NUL; -> 1 when written
    effGetVendorVersion = 49, // any; -> the vendor's version number
    effVendorSpecific = 50,   // any; all four arguments the vendor's; -> 0
    effCanDo = 51,       // any; ptr: NUL-terminated capability text; -> 1 can, -1 cannot, 0 unknown
    effGetTailSize = 52, // any; -> tail in frames (0: not known, 1: none)
    effGetParameterProperties = 56, // any; index; ptr out: the host's record; -> 1 when written
    effGetVstVersion = 58,          // any; -> kVstVersion
    effEditKeyDown = 59,
    effEditKeyUp = 60,
    effSetEditKnobMode = 61,
    effGetMidiProgramName = 62,    // the MIDI program requests, 62 to 66: any; -> 0 (none)
    effGetCurrentMidiProgram = 63, // -> -1 (none)
    effGetMidiProgramCategory = 64,
    effHasMidiProgramsChanged = 65,
    effGetMidiKeyName = 66,
    effBeginSetProgram = 67, // main, around effSetProgram; -> 0
    effEndSetProgram = 68,
    effGetSpeakerArrangement =
        69, // main; value, ptr out: addresses of the arrangements; -> 1 when written
    effShellGetNextPlugin = 70,      // main; shells only; -> 0
    effStartProcess = 71,            // main or audio, before the first block of a run; -> 0
    effStopProcess = 72,             // main or audio, after the last block of a run; -> 0
    effSetTotalSampleToProcess = 73, // audio, before an offline block; value: frames; -> value
    effSetPanLaw = 74,               // main; value: law; opt: gain; -> 0
    effBeginLoadBank = 75, // main, before effSetChunk of a bank; ptr: the host's patch record; -> 0
    effBeginLoadProgram = 76,    // main, before effSetChunk of a program; as effBeginLoadBank
    effSetProcessPrecision = 77, // main, stopped; value: 0 float, 1 double blocks to follow; -> 0
    effGetNumMidiInputChannels = 78,  // any; -> 0 (no MIDI)
    effGetNumMidiOutputChannels = 79, // any; -> 0 (no MIDI)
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
