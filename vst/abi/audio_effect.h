// The effect side of the VST 2.4 interface as a small pair of base classes:
// AudioEffect owns the record the host talks to, turns numbered requests into
// virtual calls and gives the interface's default answer to every request a
// derived effect does not take over; AudioEffectX adds the requests of the 2.x
// revisions. A derived effect only overrides operations; it never touches the
// record's mechanics.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>

#include "vst_abi.h"

namespace kresl5::vst {

// Copies at most maxChars characters of src into dst and NUL-fills the rest, so
// exactly maxChars + 1 bytes (positions 0 to maxChars) are written, the last
// always NUL. src is a NUL-terminated text owned by the effect.
void copyText(char* dst, const char* src, size_t maxChars);

// Number to text as the effect's parameter displays show it: at most maxLen
// characters (maxLen from 1 to 15) written to text, NUL-padded up to and
// including text[maxLen]. The integer part, a point that is always present,
// then fraction digits cut (never rounded) to fill maxLen characters. Magnitudes
// beyond maxLen integer digits (one fewer when negative) show "Huge!"; a value
// that is not a number shows "NaN". Values whose integer digits leave no room
// for the point show as a cut mantissa with a decimal exponent ("1.2345e7").
void float2string(float value, char* text, VstInt32 maxLen);

class AudioEffect {
public:
    AudioEffect(audioMasterCallback host, VstInt32 numPrograms, VstInt32 numParams);
    virtual ~AudioEffect();
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    // The record handed to the host.
    AEffect* getAeffect() { return &cEffect; }

    // Every dispatcher request arrives here; the default answers the
    // interface's conventions by calling the operations below.
    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                 float opt);

    virtual void open() {}
    virtual void close() {}

    // Programs: with no program list every index is ignored.
    virtual void setProgram(VstInt32 program);
    virtual VstInt32 getProgram() { return curProgram; }
    virtual void setProgramName(const char* name) { (void)name; }
    virtual void getProgramName(char* name) { (void)name; }

    // Parameters. Index checks are the effect's business.
    virtual void setParameter(VstInt32 index, float value) { (void)index, (void)value; }
    virtual float getParameter(VstInt32 index) { return (void)index, 0.0f; }
    virtual void getParameterLabel(VstInt32 index, char* label) { (void)index, (void)label; }
    virtual void getParameterDisplay(VstInt32 index, char* text) { (void)index, (void)text; }
    virtual void getParameterName(VstInt32 index, char* text) { (void)index, (void)text; }

    // Chunks: the default has none.
    virtual VstInt32 getChunk(void** data, bool isPreset) { return (void)data, (void)isPreset, 0; }
    virtual VstInt32 setChunk(const void* data, VstInt32 byteSize, bool isPreset) {
        return (void)data, (void)byteSize, (void)isPreset, 0;
    }

    // Stream settings. The stored values may be read from the audio thread
    // while a request thread stores new ones.
    virtual void setSampleRate(float rate) { sampleRate.store(rate, std::memory_order_relaxed); }
    virtual void setBlockSize(VstInt32 size) { blockSize.store(size, std::memory_order_relaxed); }
    float getSampleRate() const { return sampleRate.load(std::memory_order_relaxed); }
    VstInt32 getBlockSize() const { return blockSize.load(std::memory_order_relaxed); }
    virtual void suspend() {}
    virtual void resume() {}

    // Processing. The old accumulating entry does nothing.
    virtual void process(float** inputs, float** outputs, VstInt32 sampleFrames) {
        (void)inputs, (void)outputs, (void)sampleFrames;
    }
    virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) = 0;
    virtual void processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames) {
        (void)inputs, (void)outputs, (void)sampleFrames;
    }

protected:
    // Record set-up for the derived constructor.
    void setNumInputs(VstInt32 n) { cEffect.numInputs = n; }
    void setNumOutputs(VstInt32 n) { cEffect.numOutputs = n; }
    void setUniqueID(VstInt32 id) { cEffect.uniqueID = id; }
    void setInitialDelay(VstInt32 delay) { cEffect.initialDelay = delay; }
    void canProcessReplacing(bool state) { setFlag(effFlagsCanReplacing, state); }
    void canDoubleReplacing(bool state) { setFlag(effFlagsCanDoubleReplacing, state); }
    void programsAreChunks(bool state) { setFlag(effFlagsProgramChunks, state); }

    audioMasterCallback audioMaster; // the host's callback
    AEffect cEffect;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 curProgram = 0;

private:
    void setFlag(VstInt32 flag, bool state) {
        cEffect.flags = state ? (cEffect.flags | flag) : (cEffect.flags & ~flag);
    }

    friend struct RecordEntries; // the record's entry functions

    std::atomic<float> sampleRate{44100.0f};
    std::atomic<VstInt32> blockSize{1024};
};

class AudioEffectX : public AudioEffect {
public:
    using AudioEffect::AudioEffect;

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                         float opt) override;

    // Switching on asks the effect whether it takes MIDI events and, only if it
    // does, tells the host.
    void resume() override;

    virtual bool canParameterBeAutomated(VstInt32 index) { return (void)index, true; }
    virtual bool getEffectName(char* name) { return (void)name, false; }
    virtual bool getVendorString(char* text) { return (void)text, false; }
    virtual bool getProductString(char* text) { return (void)text, false; }
    virtual VstInt32 getVendorVersion() { return 0; }
    // 1: can do, -1: cannot, 0: does not know.
    virtual VstInt32 canDo(const char* text) { return (void)text, 0; }
    virtual VstInt32 getPlugCategory() { return kPlugCategUnknown; }
    virtual VstInt32 getGetTailSize() { return 0; }
    virtual VstInt32 getVstVersion() { return kVstVersion; }
    virtual VstInt32 getCurrentMidiProgram() { return -1; }
};

// Supplied by the plug-in: creates one effect for the given host callback, or
// gives null when it cannot.
AudioEffect* createEffectInstance(audioMasterCallback host);

// Storage for one T, filled with zero bytes before T's constructor runs, so
// every member the constructor leaves alone starts at zero. Null when no
// storage can be had. The object is released with delete.
template <typename T>
AudioEffect* createZeroFilled(audioMasterCallback host) {
    void* storage = ::operator new(sizeof(T), std::nothrow);
    if (!storage) return nullptr;
    std::memset(storage, 0, sizeof(T));
    return new (storage) T(host);
}

} // namespace kresl5::vst
