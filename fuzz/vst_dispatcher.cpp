// SPDX-License-Identifier: MIT
// The whole VST record under a run of host calls: dispatcher requests with
// any request number, index, value and option, the parameter set and get
// entries and the process entries, on one instance opened through
// VSTPluginMain and closed with effClose.
//
// Input: a run of calls, each starting with a kind byte:
//   0-3 dispatcher request: opcode (byte: opcode % 80, or 0xF0 and above: a
//       raw 32-bit opcode follows), index (byte: -1..6, or 0xF0 and above: a
//       raw 32-bit index), value (byte picks 0, small, -1 or a raw 64-bit
//       value), option (raw float bits), pointer (byte: 0 null, else a
//       buffer whose size and bytes follow where the request reads the
//       host's bytes; a buffer of the promised size where it writes text)
//   4   set a parameter (index, raw float bits)
//   5   get a parameter (index)
//   6   process a float block, 7 process a double block (frames, layout and
//       samples follow)
//
// Buffers are allocated to exactly their size, so AddressSanitizer reports
// any byte read or written past them. Besides memory errors the run checks
// what the host sees: every answer the interface fixes, the text limits, that
// a request that does not write leaves the host's buffer exactly as it was,
// and that the parameters and program name follow what the host set.
#include <string>

#include "vst_support.h"

namespace {

using namespace fuzz;
using vst::VstInt32;
using vst::VstIntPtr;

constexpr const char* kNames[6] = {"Kresl", "Trim", "Square", "Bright", "Bassis", "Output"};
constexpr const char* kCapabilities[3] = {"plugAsChannelInsert", "plugAsSend", "x2in2out"};
// canDo reads a host text no further than one byte past its longest
// capability text, so a text at least that long needs no terminator.
constexpr size_t kCanDoReadBound = 20;

struct Model {
    uint32_t params[6];
    std::string programName = "Default";
    // The chunk last handed to the host: it stays valid and unchanged until
    // the next chunk request.
    const uint8_t* chunk = nullptr;
    std::vector<uint8_t> chunkBytes;
    Model() {
        const float defaults[6] = {1, 1, 0, 1, 0, 1};
        for (int i = 0; i < 6; ++i) params[i] = bitsOf(defaults[i]);
    }
};

bool validIndex(VstInt32 index) { return index >= 0 && index < 6; }

VstInt32 pickOpcode(Reader& in) {
    const uint8_t b = in.u8();
    return b < 0xF0 ? static_cast<VstInt32>(b % 80) : in.i32();
}

VstInt32 pickIndex(Reader& in) {
    const uint8_t b = in.u8();
    return b < 0xF0 ? static_cast<VstInt32>(b % 8) - 1 : in.i32();
}

VstIntPtr pickValue(Reader& in) {
    const uint8_t b = in.u8();
    switch (b % 4) {
    case 0: return 0;
    case 1: return b >> 2;
    case 2: return -1;
    default: return static_cast<VstIntPtr>(in.u64());
    }
}

// Text a host hands over: the bytes as they come when there are at least
// `bound` of them (the effect reads no further), else with a terminator.
std::vector<uint8_t> hostText(Reader& in, size_t bound) {
    std::vector<uint8_t> text = in.bytes(in.u8());
    if (text.size() < bound) text.push_back(0);
    return text;
}

// The answer the interface fixes for a request that hands the effect no
// text to write, or -2 where the answer depends on more than the request.
VstIntPtr expectedAnswer(VstInt32 opcode, VstIntPtr value) {
    switch (opcode) {
    case vst::effClose: return 1;
    case vst::effIdentify: return vst::kEffectIdentify;
    case vst::effCanBeAutomated: return 1;
    case vst::effGetPlugCategory: return vst::kPlugCategEffect;
    case vst::effGetVendorVersion: return 1000;
    case vst::effGetVstVersion: return vst::kVstVersion;
    case vst::effGetCurrentMidiProgram: return -1;
    case vst::effSetTotalSampleToProcess: return value;
    case vst::effGetChunk:
    case vst::effGetEffectName:
    case vst::effGetVendorString:
    case vst::effGetProductString:
    case vst::effCanDo: return -2;
    default: return 0; // effGetProgram included: no programs
    }
}

void checkParameters(Effect& effect, const Model& model) {
    for (VstInt32 i = 0; i < 6; ++i) FUZZ_CHECK(bitsOf(effect.getParameter(i)) == model.params[i]);
}

void checkChunk(Effect& effect, Model& model, bool program) {
    model.chunkBytes = effect.chunk(program, &model.chunk);
    for (size_t i = 0; i < 6; ++i)
        FUZZ_CHECK(bitsOf(chunkValue(model.chunkBytes, i)) == model.params[i]);
}

void checkProgramName(Effect& effect, const Model& model) {
    const std::vector<uint8_t> name = effect.programName();
    FUZZ_CHECK(std::string(reinterpret_cast<const char*>(name.data())) == model.programName);
}

// A request whose pointer is a text buffer the effect fills.
void textRequest(Effect& effect, Model& model, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                 float opt, bool withBuffer, uint8_t fill) {
    size_t size = 0;
    switch (opcode) {
    case vst::effGetParamLabel:
    case vst::effGetParamDisplay:
    case vst::effGetParamName: size = kParamTextBytes; break;
    case vst::effGetProgramName:
    case vst::effGetProgramNameIndexed: size = kProgramNameBytes; break;
    case vst::effGetEffectName: size = kEffectNameBytes; break;
    case vst::effGetVendorString: size = kVendorBytes; break;
    default: size = kProductBytes; break;
    }
    HostBuffer buffer(size, fill);
    const std::vector<uint8_t> before = buffer.snapshot();
    const VstIntPtr answer =
        effect.dispatch(opcode, index, value, withBuffer ? buffer.data() : nullptr, opt);
    const char* text = buffer.text();
    const size_t length = boundedLength(text, size);
    switch (opcode) {
    case vst::effGetParamLabel:
    case vst::effGetParamDisplay:
    case vst::effGetParamName:
        FUZZ_CHECK(answer == 0);
        if (!withBuffer || !validIndex(index)) {
            FUZZ_CHECK(buffer.snapshot() == before);
        } else if (opcode == vst::effGetParamName) {
            FUZZ_CHECK(std::string(text, length) == kNames[index]);
            for (size_t i = length; i < size; ++i) FUZZ_CHECK(text[i] == 0);
        } else if (opcode == vst::effGetParamLabel) {
            for (size_t i = 0; i < size; ++i) FUZZ_CHECK(text[i] == 0);
        } else {
            float stored;
            std::memcpy(&stored, &model.params[index], sizeof stored);
            checkDisplay(stored, buffer.data());
        }
        break;
    case vst::effGetProgramName:
        FUZZ_CHECK(answer == 0);
        if (withBuffer) FUZZ_CHECK(length < size && std::string(text, length) == model.programName);
        break;
    case vst::effGetProgramNameIndexed:
        // No program list: answered 0, nothing written.
        FUZZ_CHECK(answer == 0);
        FUZZ_CHECK(buffer.snapshot() == before);
        break;
    default: // effect name, vendor and product: a terminated, non-empty text
        if (withBuffer) {
            FUZZ_CHECK(answer == 1);
            FUZZ_CHECK(length > 0 && length < size);
            if (opcode == vst::effGetEffectName) FUZZ_CHECK(std::string(text, length) == "Kresl5");
        } else {
            FUZZ_CHECK(answer == 0);
        }
        break;
    }
}

void request(Effect& effect, Model& model, Reader& in) {
    const VstInt32 opcode = pickOpcode(in);
    const VstInt32 index = pickIndex(in);
    const VstIntPtr value = pickValue(in);
    const float opt = in.f32();
    const bool withBuffer = in.u8() % 4 != 0;
    if (opcode == vst::effGetChunk || opcode == vst::effSetChunk) model.chunk = nullptr;

    switch (opcode) {
    case vst::effGetParamLabel:
    case vst::effGetParamDisplay:
    case vst::effGetParamName:
    case vst::effGetProgramName:
    case vst::effGetProgramNameIndexed:
    case vst::effGetEffectName:
    case vst::effGetVendorString:
    case vst::effGetProductString:
        textRequest(effect, model, opcode, index, value, opt, withBuffer, in.u8());
        return;
    case vst::effGetChunk:
        if (withBuffer) {
            checkChunk(effect, model, index != 0);
        } else {
            FUZZ_CHECK(effect.dispatch(opcode, index, value, nullptr, opt) == 0);
        }
        return;
    case vst::effSetChunk: {
        if (!withBuffer) {
            FUZZ_CHECK(effect.dispatch(opcode, index, value, nullptr, opt) == 0);
            return;
        }
        const std::vector<uint8_t> bytes = in.bytes(in.u8() % 64);
        HostBuffer chunk(bytes);
        FUZZ_CHECK(effect.dispatch(opcode, index, static_cast<VstIntPtr>(bytes.size()),
                                   chunk.data(), opt) == 0);
        if (bytes.size() >= 24)
            for (size_t i = 0; i < 6; ++i)
                model.params[i] = bitsOf(clampedFromChunk(chunkValue(bytes, i)));
        return;
    }
    case vst::effSetProgramName: {
        if (!withBuffer) {
            FUZZ_CHECK(effect.dispatch(opcode, index, value, nullptr, opt) == 0);
            return;
        }
        const std::vector<uint8_t> text = hostText(in, vst::kVstMaxProgNameLen);
        HostBuffer name(text);
        FUZZ_CHECK(effect.dispatch(opcode, index, value, name.data(), opt) == 0);
        model.programName.assign(
            reinterpret_cast<const char*>(text.data()),
            boundedLength(reinterpret_cast<const char*>(text.data()), vst::kVstMaxProgNameLen));
        return;
    }
    case vst::effCanDo: {
        if (!withBuffer) {
            FUZZ_CHECK(effect.dispatch(opcode, index, value, nullptr, opt) == -1);
            return;
        }
        const std::vector<uint8_t> text = hostText(in, kCanDoReadBound);
        HostBuffer host(text);
        const VstIntPtr answer = effect.dispatch(opcode, index, value, host.data(), opt);
        const std::string asked(
            reinterpret_cast<const char*>(text.data()),
            boundedLength(reinterpret_cast<const char*>(text.data()), text.size()));
        bool known = false;
        for (const char* c : kCapabilities)
            known = known || (asked == c && asked.size() < text.size());
        FUZZ_CHECK(answer == (known ? 1 : -1));
        FUZZ_CHECK(host.snapshot() == text);
        return;
    }
    default: break;
    }

    // Every other request: the host's bytes, if any, must come back as they
    // went in.
    std::vector<uint8_t> bytes;
    if (withBuffer) bytes = in.bytes(in.u8());
    HostBuffer buffer(bytes);
    const VstIntPtr answer =
        effect.dispatch(opcode, index, value, withBuffer ? buffer.data() : nullptr, opt);
    const VstIntPtr expected = expectedAnswer(opcode, value);
    if (expected != -2) FUZZ_CHECK(answer == expected);
    if (opcode == vst::effClose) {
        effect.forget(); // the record is gone with the instance
        return;
    }
    FUZZ_CHECK(buffer.snapshot() == bytes);
}

template <typename Sample>
void process(Effect& effect, Reader& in) {
    const uint8_t layout = in.u8();
    int32_t frames = in.u8() % 65;
    if (layout & 8) frames = -frames;
    const size_t count = frames > 0 ? static_cast<size_t>(frames) : 0;

    // Samples: up to 16 raw ones from the input, repeated over the block.
    const std::vector<uint8_t> raw = in.bytes(16 * sizeof(Sample));
    HostBuffer channels[4] = {
        HostBuffer(count * sizeof(Sample)), HostBuffer(count * sizeof(Sample)),
        HostBuffer(count * sizeof(Sample)), HostBuffer(count * sizeof(Sample))};
    const size_t rawSamples = raw.size() / sizeof(Sample);
    for (auto& channel : channels) {
        for (size_t f = 0; f < count; ++f) {
            Sample s = 0;
            if (rawSamples)
                std::memcpy(&s, raw.data() + (f % rawSamples) * sizeof(Sample), sizeof s);
            std::memcpy(channel.data() + f * sizeof(Sample), &s, sizeof s);
        }
    }
    auto samples = [&](int i) { return reinterpret_cast<Sample*>(channels[i].data()); };
    const bool inPlace = layout & 1;
    HostBuffer inputs(2 * sizeof(Sample*)), outputs(2 * sizeof(Sample*));
    Sample** in2 = reinterpret_cast<Sample**>(inputs.data());
    Sample** out2 = reinterpret_cast<Sample**>(outputs.data());
    in2[0] = samples(0);
    in2[1] = samples(1);
    out2[0] = inPlace ? samples(0) : samples(2);
    out2[1] = inPlace ? samples(1) : samples(3);
    if (layout & 2) in2[(layout >> 4) & 1] = nullptr;
    if (layout & 4) out2[(layout >> 5) & 1] = nullptr;

    vst::AEffect* record = effect.record();
    if constexpr (sizeof(Sample) == sizeof(float)) {
        if (layout & 64)
            record->process(record, in2, out2, frames);
        else
            record->processReplacing(record, in2, out2, frames);
    } else {
        record->processDoubleReplacing(record, in2, out2, frames);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in(data, size);
    Effect effect;
    Model model;
    for (int calls = 0; calls < 64 && !in.empty() && effect.open(); ++calls) {
        const uint8_t kind = in.u8() % 8;
        if (kind < 4) {
            request(effect, model, in);
            if (!effect.open()) break;
        } else if (kind == 4) {
            const VstInt32 index = pickIndex(in);
            const float value = in.f32();
            effect.setParameter(index, value);
            if (validIndex(index)) model.params[index] = bitsOf(value);
        } else if (kind == 5) {
            const VstInt32 index = pickIndex(in);
            const float value = effect.getParameter(index);
            FUZZ_CHECK(bitsOf(value) == (validIndex(index) ? model.params[index] : bitsOf(0.0f)));
        } else if (kind == 6) {
            process<float>(effect, in);
        } else {
            process<double>(effect, in);
        }
        checkParameters(effect, model);
        if (effect.open() && model.chunk != nullptr)
            FUZZ_CHECK(std::memcmp(model.chunk, model.chunkBytes.data(), model.chunkBytes.size()) ==
                       0);
    }
    if (effect.open()) {
        checkChunk(effect, model, true);
        checkProgramName(effect, model);
    }
    return 0;
}
