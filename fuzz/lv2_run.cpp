// SPDX-License-Identifier: MIT
// The LV2 plug-in driven through lv2_descriptor with any host behaviour: any
// sample rate, control values of any bit pattern, audio of any bit pattern,
// calls of any length with ports connected, left out or shared.
//
// Input: a rate byte (values below 8 pick 1, 22050, 44100, 48000, 96000,
// 192000, 768000 Hz or a raw double from the next 8 bytes; others pick 48000
// Hz), then calls of 28 bytes or fewer until the input ends:
//   1 byte   bit 0: outputs on the inputs (in place); bits 1 to 4: audio
//            port left unconnected (in left, in right, out left, out right);
//            bit 5: control ports unconnected; bit 6: deactivate and
//            activate before the call
//   2 bytes  frames, taken modulo 2049
//   24 bytes six control values, as 32-bit float bit patterns
//   1 byte   the input signal: a sine's amplitude, or bit patterns from
//            this call's control bytes repeated (when bit 7 is set)
//
// Checked: buffers of exactly the call's length are never read or written
// past; a call of 0 frames or with an audio port missing writes nothing; any
// other call gives the core's instance's samples bit for bit, its controls
// clamped into 0 to 1 and a NaN taken as the default (the defaults for
// unconnected control ports).
#include <lv2/core/lv2.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "kresl5/core/instance.h"
#include "kresl5/core/parameters.h"
#include "ports.h"

extern "C" const LV2_Descriptor* lv2_descriptor(uint32_t index);

namespace {

using namespace kresl5;

double rateFrom(fuzz::Reader& in) {
    static const double kRates[] = {1.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 768000.0};
    const uint8_t pick = in.u8();
    if (pick < 7) return kRates[pick];
    if (pick == 7) return in.f64();
    return 48000.0;
}

bool acceptedRate(double rate) { return std::isfinite(rate) && rate > 0.0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Reader in(data, size);
    const double rate = rateFrom(in);
    const LV2_Descriptor* d = lv2_descriptor(0);
    FUZZ_CHECK(d != nullptr && lv2_descriptor(1) == nullptr);

    std::srand(static_cast<unsigned>(size));
    LV2_Handle h = d->instantiate(d, rate, "/nowhere/", nullptr);
    FUZZ_CHECK((h != nullptr) == acceptedRate(rate));
    if (!h) return 0;
    std::srand(static_cast<unsigned>(size));
    core::StereoInstance reference;
    reference.setSampleRate(rate);
    if (d->activate) d->activate(h);
    bool ran = false; // frames have run since the instance was made or last activated

    while (!in.empty()) {
        const uint8_t mode = in.u8();
        const uint32_t frames = in.u16() % 2049u;
        float controls[kParameterCount];
        for (float& c : controls) c = in.f32();
        const uint8_t source = in.u8();

        std::vector<float> input[2], output[2];
        for (int c = 0; c < 2; ++c) {
            input[c].resize(frames);
            output[c].assign(frames, 1234.5f);
            for (uint32_t i = 0; i < frames; ++i) {
                if (source & 0x80) {
                    input[c][i] = controls[(i + static_cast<uint32_t>(c)) % kParameterCount];
                } else {
                    input[c][i] = static_cast<float>(
                        (source / 127.0) * std::sin(0.013 * (static_cast<double>(i) + c)));
                }
            }
        }
        const std::vector<float> original[2] = {input[0], input[1]};
        const bool inPlace = mode & 1;
        float* outs[2] = {inPlace ? input[0].data() : output[0].data(),
                          inPlace ? input[1].data() : output[1].data()};
        const bool controlsConnected = !(mode & 0x20);
        for (uint32_t i = 0; i < kParameterCount; ++i)
            d->connect_port(h, i, controlsConnected ? &controls[i] : nullptr);
        void* ports[4] = {input[0].data(), input[1].data(), outs[0], outs[1]};
        bool complete = true;
        for (uint32_t p = 0; p < 4; ++p) {
            const bool missing = mode & (2u << p);
            complete = complete && !missing;
            d->connect_port(h, lv2::kFirstAudioPort + p, missing ? nullptr : ports[p]);
        }
        if ((mode & 0x40) && d->deactivate && d->activate) {
            // A fresh start with new seeds once the instance has run.
            const unsigned seed = mode;
            d->deactivate(h);
            std::srand(seed);
            d->activate(h);
            std::srand(seed);
            if (ran) reference.reseed();
            ran = false;
        }

        d->run(h, frames);

        if (frames == 0 || !complete) {
            for (int c = 0; c < 2; ++c) {
                for (uint32_t i = 0; i < frames; ++i) {
                    FUZZ_CHECK(std::memcmp(&input[c][i], &original[c][i], sizeof(float)) == 0);
                    FUZZ_CHECK(output[c][i] == 1234.5f);
                }
            }
            continue;
        }
        for (int32_t i = 0; i < kParameterCount; ++i) {
            reference.parameters().set(i, controlsConnected
                                              ? core::fromHost(i, controls[i])
                                              : core::kParameterTable[i].defaultValue);
        }
        std::vector<float> expected[2] = {std::vector<float>(frames), std::vector<float>(frames)};
        const float* const src[2] = {original[0].data(), original[1].data()};
        float* const dst[2] = {expected[0].data(), expected[1].data()};
        reference.process(src, dst, static_cast<int32_t>(frames));
        ran = true;
        for (int c = 0; c < 2; ++c)
            FUZZ_CHECK(std::memcmp(outs[c], expected[c].data(), frames * sizeof(float)) == 0);
    }
    if (d->deactivate) d->deactivate(h);
    d->cleanup(h);
    return 0;
}
