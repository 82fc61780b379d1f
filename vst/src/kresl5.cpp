// SPDX-License-Identifier: MIT
#include "kresl5.h"

#include <cstdint>

namespace kresl5 {

bool CapabilitySet::contains(const char* text) const {
    if (!text) return false;
    for (size_t i = 0; i < count_; ++i) {
        const char* known = texts_[i];
        size_t j = 0;
        // Stops at the first differing byte, at the latest at known's NUL.
        while (known[j] != '\0' && text[j] == known[j]) ++j;
        if (known[j] == '\0' && text[j] == '\0') return true;
    }
    return false;
}

Kresl5::Kresl5(vst::audioMasterCallback host) : AudioEffectX(host, 0, kParameterCount) {
    // core_ has drawn the two generator seeds from rand, left first.
    capabilities_.insert("plugAsChannelInsert");
    capabilities_.insert("plugAsSend");
    capabilities_.insert("x2in2out");
    setNumInputs(2);
    setNumOutputs(2);
    setUniqueID(kUniqueId);
    canProcessReplacing(true);
    canDoubleReplacing(true);
    programsAreChunks(true);
    setProgramName("Default");
}

Kresl5::~Kresl5() = default;

// Both sample widths: the host's channel arrays in, one block of the core.
template <typename Sample>
void Kresl5::processBlock(Sample** inputs, Sample** outputs, vst::VstInt32 sampleFrames) {
    if (sampleFrames <= 0 || !inputs || !outputs) return;
    const Sample* const in[2] = {inputs[0], inputs[1]};
    Sample* const out[2] = {outputs[0], outputs[1]};
    core_.setSampleRate(getSampleRate());
    core_.process(in, out, sampleFrames);
}

void Kresl5::processReplacing(float** inputs, float** outputs, vst::VstInt32 sampleFrames) {
    processBlock(inputs, outputs, sampleFrames);
}

void Kresl5::processDoubleReplacing(double** inputs, double** outputs, vst::VstInt32 sampleFrames) {
    processBlock(inputs, outputs, sampleFrames);
}

void Kresl5::setParameter(vst::VstInt32 index, float value) {
    if (ParameterSet::valid(index)) core_.parameters().set(index, value);
}

float Kresl5::getParameter(vst::VstInt32 index) {
    return ParameterSet::valid(index) ? core_.parameters().get(index) : 0.0f;
}

void Kresl5::setProgramName(const char* name) {
    if (!name) return;
    size_t i = 0;
    for (; i < vst::kVstMaxProgNameLen && name[i] != '\0'; ++i) programName_[i] = name[i];
    for (; i <= vst::kVstMaxProgNameLen; ++i) programName_[i] = '\0';
}

void Kresl5::getProgramName(char* name) {
    core::copyText(name, programName_, vst::kVstMaxProgNameLen);
}

void Kresl5::getParameterLabel(vst::VstInt32 index, char* label) {
    if (ParameterSet::valid(index))
        core::copyText(label, core::kParameterTable[index].label, vst::kVstMaxParamStrLen);
}

void Kresl5::getParameterDisplay(vst::VstInt32 index, char* text) {
    if (ParameterSet::valid(index))
        core::displayText(core_.parameters().get(index), text, vst::kVstMaxParamStrLen);
}

void Kresl5::getParameterName(vst::VstInt32 index, char* text) {
    if (ParameterSet::valid(index))
        core::copyText(text, core::kParameterTable[index].name, vst::kVstMaxParamStrLen);
}

// The chunk is the core's saved state: six little-endian singles, no header.
vst::VstInt32 Kresl5::getChunk(void** data, bool /*isPreset*/) {
    core::writeState(core_.parameters(), chunk_);
    *data = chunk_;
    return kChunkSize;
}

// Values are clamped into 0 to 1 as they are loaded (a NaN is kept as read).
// A chunk shorter than the six values (or none) is not read and leaves the
// parameters as they were.
vst::VstInt32 Kresl5::setChunk(const void* data, vst::VstInt32 byteSize, bool /*isPreset*/) {
    if (byteSize > 0) core::readState(core_.parameters(), data, static_cast<size_t>(byteSize));
    return 0;
}

bool Kresl5::getEffectName(char* name) {
    core::copyText(name, "Kresl5", vst::kVstMaxEffectNameLen - 1);
    return true;
}

bool Kresl5::getVendorString(char* text) {
    core::copyText(text, "oakenpress", vst::kVstMaxVendorStrLen - 1);
    return true;
}

bool Kresl5::getProductString(char* text) {
    core::copyText(text, "oakenpress Kresl5", vst::kVstMaxProductStrLen - 1);
    return true;
}

vst::VstInt32 Kresl5::canDo(const char* text) { return capabilities_.contains(text) ? 1 : -1; }

namespace vst {
AudioEffect* createEffectInstance(audioMasterCallback host) {
    return createZeroFilled<Kresl5>(host);
}
} // namespace vst

} // namespace kresl5
