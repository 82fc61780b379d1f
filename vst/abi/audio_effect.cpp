// SPDX-License-Identifier: MIT
#include "audio_effect.h"

namespace kresl5::vst {

// The functions the record hands to the host. Each recovers the effect from the
// record, checks the record is one of ours and still carries its object, and
// forwards. None of them throws; a record that is not ours is answered as an
// unknown request would be (0, 0.0 or nothing).
struct RecordEntries {
    static AudioEffect* effectOf(AEffect* e) {
        if (!e || e->magic != kEffectMagic || !e->object) return nullptr;
        auto* fx = static_cast<AudioEffect*>(e->object);
        return fx->getAeffect() == e ? fx : nullptr;
    }

    // Any request thread (effClose: the thread that closes the instance, after
    // processing has stopped). Answers the request; effClose destroys the
    // effect after it has been dispatched, and the record is gone with it.
    static VstIntPtr KRESL5_VSTCALL dispatch(AEffect* e, VstInt32 opcode, VstInt32 index,
                                             VstIntPtr value, void* ptr, float opt) noexcept {
        AudioEffect* fx = effectOf(e);
        if (!fx) return 0;
        const VstIntPtr answer = fx->dispatcher(opcode, index, value, ptr, opt);
        if (opcode == effClose) {
            delete fx;
            return 1;
        }
        return answer;
    }

    // Audio thread. Replaces sampleFrames samples of every output channel;
    // input and output channels may share buffers. Null channel arrays are
    // treated as an empty block.
    static void KRESL5_VSTCALL processReplacing(AEffect* e, float** inputs, float** outputs,
                                                VstInt32 sampleFrames) noexcept {
        AudioEffect* fx = effectOf(e);
        if (fx && inputs && outputs) fx->processReplacing(inputs, outputs, sampleFrames);
    }

    // Audio thread. The same contract with 64-bit samples.
    static void KRESL5_VSTCALL processDoubleReplacing(AEffect* e, double** inputs, double** outputs,
                                                      VstInt32 sampleFrames) noexcept {
        AudioEffect* fx = effectOf(e);
        if (fx && inputs && outputs) fx->processDoubleReplacing(inputs, outputs, sampleFrames);
    }

    // Audio thread, the old accumulating entry (adds into the outputs).
    static void KRESL5_VSTCALL process(AEffect* e, float** inputs, float** outputs,
                                       VstInt32 sampleFrames) noexcept {
        AudioEffect* fx = effectOf(e);
        if (fx && inputs && outputs) fx->process(inputs, outputs, sampleFrames);
    }

    // Any thread, also while a block runs: stores one parameter value.
    static void KRESL5_VSTCALL setParameter(AEffect* e, VstInt32 index, float value) noexcept {
        if (AudioEffect* fx = effectOf(e)) fx->setParameter(index, value);
    }

    // Any thread: reads one parameter value.
    static float KRESL5_VSTCALL getParameter(AEffect* e, VstInt32 index) noexcept {
        AudioEffect* fx = effectOf(e);
        return fx ? fx->getParameter(index) : 0.0f;
    }
};

AudioEffect::AudioEffect(audioMasterCallback host, VstInt32 programs, VstInt32 params)
    : audioMaster_(host), numPrograms_(programs), numParams_(params) {
    std::memset(&effect_, 0, sizeof effect_);
    effect_.magic = kEffectMagic;
    effect_.dispatcher = &RecordEntries::dispatch;
    effect_.process = &RecordEntries::process;
    effect_.setParameter = &RecordEntries::setParameter;
    effect_.getParameter = &RecordEntries::getParameter;
    effect_.numPrograms = programs;
    effect_.numParams = params;
    effect_.numInputs = 1;
    effect_.numOutputs = 2;
    effect_.flags = effFlagsCanReplacing;
    effect_.ioRatio = 1.0f;
    effect_.object = this;
    effect_.uniqueID = fourCharCode('N', 'o', 'E', 'f');
    effect_.version = 1;
    effect_.processReplacing = &RecordEntries::processReplacing;
    effect_.processDoubleReplacing = &RecordEntries::processDoubleReplacing;
}

AudioEffect::~AudioEffect() = default;

void AudioEffect::setProgram(VstInt32 program) {
    if (program >= 0 && program < numPrograms_) curProgram_ = program;
}

namespace {
// A host's count (bytes, frames) narrowed without wrapping: anything beyond
// the 32-bit range counts as the largest 32-bit value, a negative one as 0.
VstInt32 nonNegativeInt32(VstIntPtr value) {
    if (value < 0) return 0;
    if (static_cast<uintptr_t>(value) > 0x7FFFFFFFu) return 0x7FFFFFFF;
    return static_cast<VstInt32>(value);
}
} // namespace

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                  float opt) {
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effOpen: open(); return 0;
    case effClose: close(); return 1;
    case effSetProgram:
        if (value >= 0 && value < numPrograms_) setProgram(static_cast<VstInt32>(value));
        return 0;
    case effGetProgram: return getProgram();
    case effSetProgramName:
        if (text) setProgramName(text);
        return 0;
    case effGetProgramName:
        if (text) getProgramName(text);
        return 0;
    case effGetParamLabel:
        if (text) getParameterLabel(index, text);
        return 0;
    case effGetParamDisplay:
        if (text) getParameterDisplay(index, text);
        return 0;
    case effGetParamName:
        if (text) getParameterName(index, text);
        return 0;
    case effSetSampleRate: setSampleRate(opt); return 0;
    case effSetBlockSize: setBlockSize(nonNegativeInt32(value)); return 0;
    case effMainsChanged:
        if (value)
            resume();
        else
            suspend();
        return 0;
    case effEditGetRect:
    case effEditOpen:
    case effEditClose:
    case effEditIdle: return 0; // no editor
    case effIdentify: return kEffectIdentify;
    case effGetChunk:
        // ptr is where the host wants the chunk's address.
        return ptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
    case effSetChunk: return setChunk(ptr, nonNegativeInt32(value), index != 0);
    default: return 0;
    }
}

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                   float opt) {
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effCanBeAutomated: return canParameterBeAutomated(index) ? 1 : 0;
    case effGetPlugCategory: return getPlugCategory();
    case effGetEffectName: return text && getEffectName(text) ? 1 : 0;
    case effGetVendorString: return text && getVendorString(text) ? 1 : 0;
    case effGetProductString: return text && getProductString(text) ? 1 : 0;
    case effGetVendorVersion: return getVendorVersion();
    case effCanDo: return canDo(text);
    case effGetTailSize: return getGetTailSize();
    case effGetVstVersion: return getVstVersion();
    case effGetCurrentMidiProgram: return getCurrentMidiProgram();
    case effSetTotalSampleToProcess: return value;
    case effEditKeyDown:
    case effEditKeyUp:
    case effSetEditKnobMode: return 0; // no editor
    default: return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

void AudioEffectX::resume() {
    if (canDo("receiveVstMidiEvent") == 1 && audioMaster_)
        audioMaster_(&effect_, audioMasterWantMidi, 0, 1, nullptr, 0.0f);
}

} // namespace kresl5::vst
