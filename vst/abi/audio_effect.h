// SPDX-License-Identifier: MIT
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

// The virtual operations say on which thread the host calls them (the
// threads of the requests in vst_abi.h: "main", "any", "audio") and whether an
// override may allocate. Only main-thread operations may allocate; "any" and
// "audio" ones run while blocks are processed and must neither allocate nor
// lock. No operation may let an exception out.
class AudioEffect {
public:
    AudioEffect(audioMasterCallback host, VstInt32 numPrograms, VstInt32 numParams);
    virtual ~AudioEffect();
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    // The record handed to the host.
    AEffect* getAeffect() { return &effect_; }

    // Every dispatcher request arrives here, on that request's thread; the
    // default answers the interface's conventions by calling the operations
    // below. An override allocates only for main-thread requests.
    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                 float opt);

    // Main; may allocate. close runs before the effect is deleted.
    virtual void open() {}
    virtual void close() {}

    // Programs: with no program list every index is ignored. setProgram and
    // setProgramName: main, may allocate; the getters: any, no allocation.
    virtual void setProgram(VstInt32 program);
    virtual VstInt32 getProgram() { return curProgram_; }
    virtual void setProgramName(const char* name) { (void)name; }
    virtual void getProgramName(char* name) { (void)name; }

    // Parameters, any thread, also during a block; no allocation, no lock.
    // Index checks are the effect's business.
    virtual void setParameter(VstInt32 index, float value) { (void)index, (void)value; }
    virtual float getParameter(VstInt32 index) { return (void)index, 0.0f; }
    virtual void getParameterLabel(VstInt32 index, char* label) { (void)index, (void)label; }
    virtual void getParameterDisplay(VstInt32 index, char* text) { (void)index, (void)text; }
    virtual void getParameterName(VstInt32 index, char* text) { (void)index, (void)text; }

    // Chunks, main; may allocate. The default has none.
    virtual VstInt32 getChunk(void** data, bool isPreset) { return (void)data, (void)isPreset, 0; }
    virtual VstInt32 setChunk(const void* data, VstInt32 byteSize, bool isPreset) {
        return (void)data, (void)byteSize, (void)isPreset, 0;
    }

    // Stream settings, main with processing stopped; may allocate. The stored
    // values may be read from the audio thread while a request thread stores
    // new ones. suspend and resume: main (effMainsChanged), may allocate.
    virtual void setSampleRate(float rate) { sampleRate_.store(rate, std::memory_order_relaxed); }
    virtual void setBlockSize(VstInt32 size) { blockSize_.store(size, std::memory_order_relaxed); }
    float getSampleRate() const { return sampleRate_.load(std::memory_order_relaxed); }
    VstInt32 getBlockSize() const { return blockSize_.load(std::memory_order_relaxed); }
    virtual void suspend() {}
    virtual void resume() {}

    // Processing, audio thread; no allocation, no lock, no system call. The
    // old accumulating entry does nothing.
    virtual void process(float** inputs, float** outputs, VstInt32 sampleFrames) {
        (void)inputs, (void)outputs, (void)sampleFrames;
    }
    virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) = 0;
    virtual void processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames) {
        (void)inputs, (void)outputs, (void)sampleFrames;
    }

protected:
    // Record set-up for the derived constructor.
    void setNumInputs(VstInt32 n) { effect_.numInputs = n; }
    void setNumOutputs(VstInt32 n) { effect_.numOutputs = n; }
    void setUniqueID(VstInt32 id) { effect_.uniqueID = id; }
    void setInitialDelay(VstInt32 delay) { effect_.initialDelay = delay; }
    void canProcessReplacing(bool state) { setFlag(effFlagsCanReplacing, state); }
    void canDoubleReplacing(bool state) { setFlag(effFlagsCanDoubleReplacing, state); }
    void programsAreChunks(bool state) { setFlag(effFlagsProgramChunks, state); }

    audioMasterCallback audioMaster_; // the host's callback
    AEffect effect_;
    VstInt32 numPrograms_;
    VstInt32 numParams_;
    VstInt32 curProgram_ = 0;

private:
    void setFlag(VstInt32 flag, bool state) {
        effect_.flags = state ? (effect_.flags | flag) : (effect_.flags & ~flag);
    }

    friend struct RecordEntries; // the record's entry functions

    std::atomic<float> sampleRate_{44100.0f};
    std::atomic<VstInt32> blockSize_{1024};
};

class AudioEffectX : public AudioEffect {
public:
    using AudioEffect::AudioEffect;

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                         float opt) override;

    // Switching on asks the effect whether it takes MIDI events and, only if it
    // does, tells the host. Main.
    void resume() override;

    // Identity and capabilities: any thread, no allocation.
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
