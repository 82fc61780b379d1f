// SPDX-License-Identifier: MIT
// The Kresl5 effect as a VST 2.4 plug-in: its identity, its six parameters,
// its state chunk and program name, and the hand-over of audio blocks to the
// engine. Everything about the record and the request numbers lives in the
// base classes.
#pragma once

#include <cstddef>

#include "audio_effect.h"
#include "kresl5/core/instance.h"
#include "kresl5/core/parameters.h"
#include "kresl5/core/text.h"

namespace kresl5 {

// The fixed capability texts the effect answers "yes" to. Holds pointers to
// constant texts only, so it never allocates.
class CapabilitySet {
public:
    static constexpr size_t kCapacity = 4;
    void insert(const char* text) {
        if (count_ < kCapacity) texts_[count_++] = text;
    }
    // Exact, case-significant match of a host text against the set. The
    // host's text is read no further than one byte past the longest entry, so
    // an unterminated text is never overrun beyond that.
    bool contains(const char* text) const;

private:
    const char* texts_[kCapacity];
    size_t count_ = 0;
};

class Kresl5 final : public vst::AudioEffectX {
public:
    static constexpr vst::VstInt32 kUniqueId = vst::fourCharCode('k', 's', 'l', '5');
    static constexpr vst::VstInt32 kVendorVersion = 1000;
    static constexpr vst::VstInt32 kChunkSize = static_cast<vst::VstInt32>(core::kStateSize);

    explicit Kresl5(vst::audioMasterCallback host);
    ~Kresl5() override;

    void processReplacing(float** inputs, float** outputs, vst::VstInt32 sampleFrames) override;
    void processDoubleReplacing(double** inputs, double** outputs,
                                vst::VstInt32 sampleFrames) override;

    void setParameter(vst::VstInt32 index, float value) override;
    float getParameter(vst::VstInt32 index) override;
    void setProgramName(const char* name) override;
    void getProgramName(char* name) override;
    void getParameterLabel(vst::VstInt32 index, char* label) override;
    void getParameterDisplay(vst::VstInt32 index, char* text) override;
    void getParameterName(vst::VstInt32 index, char* text) override;
    vst::VstInt32 getChunk(void** data, bool isPreset) override;
    vst::VstInt32 setChunk(const void* data, vst::VstInt32 byteSize, bool isPreset) override;

    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    vst::VstInt32 getVendorVersion() override { return kVendorVersion; }
    vst::VstInt32 canDo(const char* text) override;
    vst::VstInt32 getPlugCategory() override { return vst::kPlugCategEffect; }

private:
    char programName_[vst::kVstMaxProgNameLen + 1];
    CapabilitySet capabilities_;
    template <typename Sample>
    void processBlock(Sample** inputs, Sample** outputs, vst::VstInt32 sampleFrames);

    core::StereoInstance core_; // parameters, engine state and block set-up
    // The last chunk handed to the host; valid until its next chunk request.
    unsigned char chunk_[core::kStateSize];
};

} // namespace kresl5
