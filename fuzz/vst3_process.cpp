// SPDX-License-Identifier: MIT
// process with any block: any frame count (buffers of exactly that length),
// either sample size (or an unknown one), buses with any channel count or
// none, and parameter changes with any ids, offsets, values and point counts
// (also more points than the change list holds).
//
// Input: frames (2 bytes, up to 4095), sample size (1 byte), bus layout (1
// byte), queue count (1 byte), then per queue: id (4 bytes), point count (1
// byte) and per point an offset (4 bytes) and a value (8 bytes); the rest are
// the input samples, as 32-bit floats.
//
// Checked: the call answers ok (invalid argument for an unknown sample
// size), reads and writes nothing past the host's buffers, and every stored
// value afterwards is a normalised value; the changes of a valid parameter
// are all taken, so its stored value is one of the values the host sent (or
// what it was before).
#include <cstring>
#include <vector>

#include "vst3_support.h"

using namespace fuzz::vst3;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Reader in(data, size);
    const int32_t frames = in.u16() % 4096;
    const uint8_t sizeByte = in.u8();
    const int32_t sampleSize = sizeByte % 3; // 2: not a sample size
    const uint8_t layout = in.u8();
    const int32 channels = layout & 3; // 0 to 3 channels per bus
    const bool noBuses = layout & 4;
    const bool nullLists = layout & 8;
    const bool sameBuffers = layout & 16;

    ParameterChanges changes;
    std::vector<std::vector<float>> sent(6);
    const int queues = in.u8() % 8;
    for (int q = 0; q < queues; ++q) {
        const uint32_t id = in.u32() % 9;
        const int points = in.u8();
        for (int p = 0; p < points && !in.empty(); ++p) {
            const int32_t offset = in.i32();
            const double value = in.f64();
            changes.add(id, offset, value);
            if (id < 6) sent[id].push_back(normalised(static_cast<int32_t>(id), value));
        }
    }

    auto effect = makeEffect();
    FUZZ_CHECK(
        effect->start(44100.0 + 100.0 * (sizeByte >> 2), sampleSize == 1 ? kSample64 : kSample32));
    const std::vector<uint8_t> before = effect->state();

    const size_t n = static_cast<size_t>(frames);
    std::vector<std::vector<float>> in32(static_cast<size_t>(channels), std::vector<float>(n));
    std::vector<std::vector<double>> in64(static_cast<size_t>(channels), std::vector<double>(n));
    for (size_t ch = 0; ch < in32.size(); ++ch)
        for (size_t i = 0; i < n; ++i) in64[ch][i] = in32[ch][i] = in.f32();
    std::vector<std::vector<float>> out32 = in32;
    std::vector<std::vector<double>> out64 = in64;
    std::vector<float*> inList32, outList32;
    std::vector<double*> inList64, outList64;
    for (size_t ch = 0; ch < in32.size(); ++ch) {
        inList32.push_back(in32[ch].data());
        inList64.push_back(in64[ch].data());
        outList32.push_back(sameBuffers ? in32[ch].data() : out32[ch].data());
        outList64.push_back(sameBuffers ? in64[ch].data() : out64[ch].data());
    }
    AudioBusBuffers inBus{}, outBus{};
    inBus.numChannels = outBus.numChannels = channels;
    if (sampleSize == 1) {
        inBus.channelBuffers64 = nullLists ? nullptr : inList64.data();
        outBus.channelBuffers64 = nullLists ? nullptr : outList64.data();
    } else {
        inBus.channelBuffers32 = nullLists ? nullptr : inList32.data();
        outBus.channelBuffers32 = nullLists ? nullptr : outList32.data();
    }
    ProcessData d{};
    d.symbolicSampleSize = sampleSize;
    d.numSamples = frames;
    d.numInputs = d.numOutputs = noBuses ? 0 : 1;
    d.inputs = noBuses ? nullptr : &inBus;
    d.outputs = noBuses ? nullptr : &outBus;
    d.inputParameterChanges = changes.changes();
    IAudioProcessor* p = effect->processor();
    const tresult r = p->vtbl->process(p, &d);
    FUZZ_CHECK(r == (sampleSize == 2 ? kInvalidArgument : kResultOk));
    FUZZ_CHECK(changes.unreferenced());

    const std::vector<uint8_t> after = effect->state();
    for (int32_t i = 0; i < 6; ++i) {
        float held, was;
        std::memcpy(&held, after.data() + 4 * i, 4);
        std::memcpy(&was, before.data() + 4 * i, 4);
        FUZZ_CHECK(inRange(held));
        if (r != kResultOk || sent[i].empty()) {
            FUZZ_CHECK(fuzz::bitsOf(held) == fuzz::bitsOf(was));
        } else {
            bool found = false;
            for (float v : sent[i]) found = found || fuzz::bitsOf(v) == fuzz::bitsOf(held);
            FUZZ_CHECK(found);
        }
    }
    return 0;
}
