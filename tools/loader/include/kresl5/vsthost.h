// SPDX-License-Identifier: MIT
// A small VST 2.4 host for the tools and the tests: loads a plug-in library by
// path, calls its entry with a host callback that can be told what to answer
// and counts every call, and drives the effect as hosts do.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vst_abi.h"

namespace kresl5::loader {
class Library;
}

namespace kresl5::host {

struct HostOptions {
    // The exported name to call. Empty: "VSTPluginMain", or "main" when the
    // library exports only that, as hosts do.
    std::string entryName;
    // What the host answers to audioMasterVersion; 0 makes a plug-in refuse.
    vst::VstIntPtr versionAnswer = vst::kVstVersion;
};

class Plugin {
public:
    // Loads the library and calls its entry. Null (with error set) when the
    // library or the entry cannot be found; otherwise a Plugin whose effect()
    // is null if the entry refused.
    static std::unique_ptr<Plugin> open(const std::string& path, std::string& error,
                                        const HostOptions& options = {});
    ~Plugin(); // closes the effect, then unloads the library
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    vst::AEffect* effect() const { return effect_; }
    bool ok() const { return effect_ != nullptr; }
    // The exported name whose entry was called.
    const std::string& entryName() const { return entryName_; }

    // Every call the plug-in made to the host callback, in total and per
    // callback opcode.
    int32_t hostCalls() const { return total_.load(); }
    int32_t hostCalls(vst::VstInt32 opcode) const;

    // The raw dispatcher; 0 when the entry refused or the effect is closed.
    vst::VstIntPtr dispatch(vst::VstInt32 opcode, vst::VstInt32 index = 0, vst::VstIntPtr value = 0,
                            void* ptr = nullptr, float opt = 0.0f);
    // effClose; the effect is gone afterwards. Returns the answer.
    vst::VstIntPtr close();

    void setSampleRate(float rate) { dispatch(vst::effSetSampleRate, 0, 0, nullptr, rate); }
    void setBlockSize(int32_t frames) { dispatch(vst::effSetBlockSize, 0, frames); }
    void setActive(bool on) { dispatch(vst::effMainsChanged, 0, on ? 1 : 0); }

    void setParameter(int32_t index, float value);
    float getParameter(int32_t index);
    // Text requests into a NUL-filled buffer of ample size.
    std::string parameterName(int32_t index) { return text(vst::effGetParamName, index); }
    std::string parameterLabel(int32_t index) { return text(vst::effGetParamLabel, index); }
    std::string parameterDisplay(int32_t index) { return text(vst::effGetParamDisplay, index); }
    std::string effectName() { return text(vst::effGetEffectName, 0); }
    std::string vendorString() { return text(vst::effGetVendorString, 0); }
    std::string productString() { return text(vst::effGetProductString, 0); }
    std::string programName() { return text(vst::effGetProgramName, 0); }
    void setProgramName(const std::string& name);
    vst::VstIntPtr canDo(const std::string& what);

    // The chunk's bytes as the plug-in hands them out (for a program or the
    // bank); the answer is stored in *answer when given.
    std::vector<uint8_t> getChunk(bool program = false, vst::VstIntPtr* answer = nullptr);
    vst::VstIntPtr setChunk(const void* data, vst::VstIntPtr size, bool program = false);
    vst::VstIntPtr setChunk(const std::vector<uint8_t>& bytes, bool program = false) {
        return setChunk(bytes.data(), static_cast<vst::VstIntPtr>(bytes.size()), program);
    }

    // Blocks through the record's process entries. Channel arrays as hosts
    // hand them over; inputs and outputs may be the same buffers.
    void processFloat(float** inputs, float** outputs, int32_t frames);
    void processDouble(double** inputs, double** outputs, int32_t frames);
    // Stereo convenience forms on caller buffers.
    void processFloat(const float* inL, const float* inR, float* outL, float* outR, int32_t frames);
    void processDouble(const double* inL, const double* inR, double* outL, double* outR,
                       int32_t frames);

private:
    Plugin() = default;
    std::string text(vst::VstInt32 opcode, int32_t index);
    static vst::VstIntPtr KRESL5_VSTCALL callback(vst::AEffect* effect, vst::VstInt32 opcode,
                                                  vst::VstInt32 index, vst::VstIntPtr value,
                                                  void* ptr, float opt);
    vst::VstIntPtr answer(vst::VstInt32 opcode);

    static constexpr size_t kCountedOpcodes = 64;
    std::unique_ptr<loader::Library> library_;
    std::string entryName_;
    vst::AEffect* effect_ = nullptr;
    vst::VstIntPtr versionAnswer_ = vst::kVstVersion;
    std::atomic<int32_t> total_{0};
    std::array<std::atomic<int32_t>, kCountedOpcodes> perOpcode_{};
    std::atomic<int32_t> otherOpcodes_{0};
};

} // namespace kresl5::host
