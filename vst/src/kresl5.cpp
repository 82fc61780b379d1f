#include "kresl5.h"

#include <cstdint>
#include <cstring>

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
    parameters_.reset();
    initState(state_); // draws the two generator seeds from rand, left first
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

void Kresl5::processReplacing(float** inputs, float** outputs, vst::VstInt32 sampleFrames) {
    if (sampleFrames <= 0 || !inputs[0] || !inputs[1] || !outputs[0] || !outputs[1]) return;
    const BlockValues& block = setUp_(getSampleRate(), parameters_.snapshot());
    const float* const in[2] = {inputs[0], inputs[1]};
    float* const out[2] = {outputs[0], outputs[1]};
    processFloatBlock(state_, block, in, out, sampleFrames);
}

void Kresl5::processDoubleReplacing(double** inputs, double** outputs,
                                    vst::VstInt32 sampleFrames) {
    if (sampleFrames <= 0 || !inputs[0] || !inputs[1] || !outputs[0] || !outputs[1]) return;
    const BlockValues& block = setUp_(getSampleRate(), parameters_.snapshot());
    const double* const in[2] = {inputs[0], inputs[1]};
    double* const out[2] = {outputs[0], outputs[1]};
    processDoubleBlock(state_, block, in, out, sampleFrames);
}

void Kresl5::setParameter(vst::VstInt32 index, float value) {
    if (ParameterSet::valid(index)) parameters_.set(index, value);
}

float Kresl5::getParameter(vst::VstInt32 index) {
    return ParameterSet::valid(index) ? parameters_.get(index) : 0.0f;
}

void Kresl5::setProgramName(const char* name) {
    if (!name) return;
    size_t i = 0;
    for (; i < vst::kVstMaxProgNameLen && name[i] != '\0'; ++i) programName_[i] = name[i];
    for (; i <= vst::kVstMaxProgNameLen; ++i) programName_[i] = '\0';
}

void Kresl5::getProgramName(char* name) {
    vst::copyText(name, programName_, vst::kVstMaxProgNameLen);
}

void Kresl5::getParameterLabel(vst::VstInt32 index, char* label) {
    if (ParameterSet::valid(index)) vst::copyText(label, "", vst::kVstMaxParamStrLen);
}

void Kresl5::getParameterDisplay(vst::VstInt32 index, char* text) {
    if (ParameterSet::valid(index))
        vst::float2string(parameters_.get(index), text, vst::kVstMaxParamStrLen);
}

void Kresl5::getParameterName(vst::VstInt32 index, char* text) {
    if (ParameterSet::valid(index))
        vst::copyText(text, kParameters[index].name, vst::kVstMaxParamStrLen);
}

// Chunk layout: the six values in parameter order, each an IEEE single in
// little-endian byte order, no header.
vst::VstInt32 Kresl5::getChunk(void** data, bool /*isPreset*/) {
    for (int32_t i = 0; i < kParameterCount; ++i) {
        const float value = parameters_.get(i);
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        for (int32_t b = 0; b < 4; ++b)
            chunk_[4 * i + b] = static_cast<unsigned char>(bits >> (8 * b));
    }
    *data = chunk_;
    return kChunkSize;
}

// Values are clamped into 0 to 1 as they are loaded. A chunk shorter than the
// six values (or none) is not read and leaves the parameters as they were.
vst::VstInt32 Kresl5::setChunk(const void* data, vst::VstInt32 byteSize, bool /*isPreset*/) {
    if (!data || byteSize < kChunkSize) return 0;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (int32_t i = 0; i < kParameterCount; ++i) {
        uint32_t bits = 0;
        for (int32_t b = 0; b < 4; ++b) bits |= static_cast<uint32_t>(bytes[4 * i + b]) << (8 * b);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        if (value < 0.0f) value = 0.0f;
        if (value > 1.0f) value = 1.0f;
        parameters_.set(i, value);
    }
    return 0;
}

bool Kresl5::getEffectName(char* name) {
    vst::copyText(name, "Kresl5", vst::kVstMaxEffectNameLen - 1);
    return true;
}

bool Kresl5::getVendorString(char* text) {
    vst::copyText(text, "oakenpress", vst::kVstMaxVendorStrLen - 1);
    return true;
}

bool Kresl5::getProductString(char* text) {
    vst::copyText(text, "oakenpress Kresl5", vst::kVstMaxProductStrLen - 1);
    return true;
}

vst::VstInt32 Kresl5::canDo(const char* text) { return capabilities_.contains(text) ? 1 : -1; }

namespace vst {
AudioEffect* createEffectInstance(audioMasterCallback host) {
    return createZeroFilled<Kresl5>(host);
}
} // namespace vst

} // namespace kresl5
