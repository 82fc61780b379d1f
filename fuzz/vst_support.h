// SPDX-License-Identifier: MIT
// The host side of the VST targets: one effect instance opened through the
// library's exported entry, the way a host opens it, and closed again.
#pragma once

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "vst_abi.h"

extern "C" kresl5::vst::AEffect* VSTPluginMain(kresl5::vst::audioMasterCallback host);

namespace fuzz {

namespace vst = kresl5::vst;

// Buffer sizes a host gives for requests that write text into its buffer:
// the interface's limits plus the terminating NUL where the limit counts
// characters, the whole size where it counts bytes.
constexpr size_t kParamTextBytes = vst::kVstMaxParamStrLen + 1;   // 9
constexpr size_t kProgramNameBytes = vst::kVstMaxProgNameLen + 1; // 25
constexpr size_t kEffectNameBytes = vst::kVstMaxEffectNameLen;    // 32
constexpr size_t kVendorBytes = vst::kVstMaxVendorStrLen;         // 64
constexpr size_t kProductBytes = vst::kVstMaxProductStrLen;       // 64

// Counts the effect's calls to the host. It may ask for the interface
// version, once, at the entry, and nothing else.
struct HostLog {
    static int& calls() {
        static int n = 0;
        return n;
    }
    static int& otherCalls() {
        static int n = 0;
        return n;
    }
    static vst::VstIntPtr callback(vst::AEffect*, vst::VstInt32 opcode, vst::VstInt32,
                                   vst::VstIntPtr, void*, float) {
        ++calls();
        if (opcode != vst::audioMasterVersion) ++otherCalls();
        return opcode == vst::audioMasterVersion ? vst::kVstVersion : 0;
    }
};

class Effect {
public:
    Effect() {
        HostLog::calls() = 0;
        HostLog::otherCalls() = 0;
        effect_ = VSTPluginMain(&HostLog::callback);
        FUZZ_CHECK(effect_ != nullptr);
        FUZZ_CHECK(HostLog::calls() == 1);
        FUZZ_CHECK(effect_->numParams == 6 && effect_->numPrograms == 0);
    }
    ~Effect() {
        if (effect_) close();
        // Apart from the version question at the entry, the effect never
        // calls the host.
        FUZZ_CHECK(HostLog::otherCalls() == 0);
    }
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    vst::AEffect* record() { return effect_; }
    bool open() const { return effect_ != nullptr; }

    vst::VstIntPtr dispatch(vst::VstInt32 opcode, vst::VstInt32 index = 0, vst::VstIntPtr value = 0,
                            void* ptr = nullptr, float opt = 0.0f) {
        return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
    }
    void setParameter(vst::VstInt32 index, float value) {
        effect_->setParameter(effect_, index, value);
    }
    float getParameter(vst::VstInt32 index) { return effect_->getParameter(effect_, index); }

    // After an effClose sent through dispatch(): the record is gone.
    void forget() { effect_ = nullptr; }

    // effClose: answers 1 and the record is gone.
    void close() {
        FUZZ_CHECK(dispatch(vst::effClose) == 1);
        effect_ = nullptr;
    }

    // The chunk the effect hands out, read whole: the pointer must stay valid
    // for the byte count answered.
    std::vector<uint8_t> chunk(bool program, const uint8_t** where = nullptr) {
        HostBuffer slot(sizeof(void*));
        void** out = reinterpret_cast<void**>(slot.data());
        *out = nullptr;
        const vst::VstIntPtr size = dispatch(vst::effGetChunk, program ? 1 : 0, 0, out);
        FUZZ_CHECK(size == 24);
        FUZZ_CHECK(*out != nullptr);
        const auto* p = static_cast<const uint8_t*>(*out);
        if (where) *where = p;
        return std::vector<uint8_t>(p, p + size);
    }

    // The program name as the host reads it, into a buffer of the promised size.
    std::vector<uint8_t> programName() {
        HostBuffer name(kProgramNameBytes, 0xA5);
        FUZZ_CHECK(dispatch(vst::effGetProgramName, 0, 0, name.data()) == 0);
        FUZZ_CHECK(name.data()[vst::kVstMaxProgNameLen] == 0);
        return name.snapshot();
    }

private:
    vst::AEffect* effect_ = nullptr;
};

// A little-endian float from a chunk.
inline float chunkValue(const std::vector<uint8_t>& chunk, size_t i) {
    uint32_t bits = 0;
    for (size_t b = 0; b < 4; ++b) bits |= static_cast<uint32_t>(chunk[4 * i + b]) << (8 * b);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The value a chunk entry is stored as: clamped into 0 to 1, everything
// else (a NaN included) as read.
inline float clampedFromChunk(float v) {
    if (v < 0.0f) return 0.0f;
    if (v > 1.0f) return 1.0f;
    return v;
}

// Checks a parameter display text against the stored value: at most 8
// characters and a NUL within the 9 bytes the host gave, and the digits the
// display rules give. Values in 0 to 1 (and anything whose integer digits
// fit beside the point) show the sign, floor(|v|), a point and fraction
// digits cut to fill 8 characters; values past the limits show "Huge!"; a
// NaN shows "NaN"; integer parts too long for the point show a cut mantissa
// with a decimal exponent.
inline void checkDisplay(float stored, const uint8_t* buffer) {
    const char* text = reinterpret_cast<const char*>(buffer);
    const size_t n = boundedLength(text, kParamTextBytes);
    FUZZ_CHECK(n <= vst::kVstMaxParamStrLen);
    const std::string shown(text, n);
    const double v = static_cast<double>(stored);
    if (std::isnan(v)) {
        FUZZ_CHECK(shown == "NaN");
        return;
    }
    const bool negative = v < 0.0;
    if (negative ? -v > 9999999.0 : v > 99999999.0) {
        FUZZ_CHECK(shown == "Huge!");
        return;
    }
    const double a = std::fabs(v);
    const double whole = std::floor(a);
    const size_t sign = negative ? 1 : 0;
    FUZZ_CHECK(negative == (n > 0 && shown[0] == '-'));
    const std::string wholeDigits = std::to_string(static_cast<uint64_t>(whole));
    const std::string body = shown.substr(sign);
    if (sign + wholeDigits.size() + 1 <= vst::kVstMaxParamStrLen) {
        FUZZ_CHECK(n == vst::kVstMaxParamStrLen);
        FUZZ_CHECK(body.compare(0, wholeDigits.size(), wholeDigits) == 0);
        FUZZ_CHECK(body[wholeDigits.size()] == '.');
        const std::string fraction = body.substr(wholeDigits.size() + 1);
        uint64_t f = 0, scale = 1;
        for (char c : fraction) {
            FUZZ_CHECK(c >= '0' && c <= '9');
            f = f * 10 + static_cast<uint64_t>(c - '0');
            scale *= 10;
        }
        // fmod(a, 1) has at most 24 significant bits and scale at most 10^6,
        // so the product is exact in a double: the cut digits are its floor.
        FUZZ_CHECK(static_cast<double>(f) ==
                   std::floor(std::fmod(a, 1.0) * static_cast<double>(scale)));
        return;
    }
    // The exponent form: d.ddd...eN, cut, never rounded up.
    const size_t e = body.find('e');
    FUZZ_CHECK(e != std::string::npos && e >= 2 && body[1] == '.');
    for (size_t i = 0; i < body.size(); ++i)
        if (i != 1 && i != e) FUZZ_CHECK(body[i] >= '0' && body[i] <= '9');
    const int exponent = std::atoi(body.c_str() + e + 1);
    FUZZ_CHECK(exponent == static_cast<int>(wholeDigits.size()) - 1);
    const size_t mantissaDigits = e - 2;
    FUZZ_CHECK(body.compare(0, 1, wholeDigits, 0, 1) == 0);
    FUZZ_CHECK(body.compare(2, mantissaDigits, wholeDigits, 1, mantissaDigits) == 0);
}

} // namespace fuzz
