// SPDX-License-Identifier: MIT
// The web page's module (web/src/module.cpp, built here natively) through its
// exported entry points, with handles of every kind: live ones, destroyed
// ones, 0, made-up ones and live ones with another generation or slot. A
// call with a handle that is not live must answer its refusal, be counted
// and change nothing; a witness instance processed between the calls must
// give what its twin gives after them, untouched.
//
// Input: a run of calls, each one byte choosing the entry point, then its
// arguments from the bytes that follow (a handle is one byte choosing its
// kind, then what that kind needs).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"

extern "C" {
uint32_t kresl5_create(double sampleRate, uint32_t noiseL, uint32_t noiseR);
bool kresl5_destroy(uint32_t handle);
uint32_t kresl5_refused();
int32_t kresl5_max_frames();
float* kresl5_input(uint32_t handle, int32_t channel);
float* kresl5_output(uint32_t handle, int32_t channel);
bool kresl5_reseed(uint32_t handle, uint32_t noiseL, uint32_t noiseR);
bool kresl5_set(uint32_t handle, int32_t index, double value);
float kresl5_get(uint32_t handle, int32_t index);
bool kresl5_change(uint32_t handle, int32_t offset, int32_t index, double value);
int32_t kresl5_process(uint32_t handle, int32_t frames);
bool kresl5_set_path(uint32_t handle, int32_t path);
int32_t kresl5_instance_path(uint32_t handle);
}

namespace {

constexpr int kMaxCalls = 200;
constexpr size_t kMaxLive = 6;
constexpr int32_t kWitnessFrames = 64;

// Handles destroyed by earlier inputs stay dead: the module must refuse them
// whatever has been created since.
std::vector<uint32_t> gDead;

bool contains(const std::vector<uint32_t>& list, uint32_t h) {
    for (uint32_t x : list)
        if (x == h) return true;
    return false;
}

// Fills the input of a live instance and processes one block.
void runBlock(uint32_t h, int block, std::vector<float>& out) {
    float* in[2] = {kresl5_input(h, 0), kresl5_input(h, 1)};
    FUZZ_CHECK(in[0] && in[1]);
    for (int32_t i = 0; i < kWitnessFrames; ++i) {
        in[0][i] = static_cast<float>(std::sin((block * kWitnessFrames + i) * 0.05) * 0.5);
        in[1][i] = -in[0][i];
    }
    FUZZ_CHECK(kresl5_process(h, kWitnessFrames) == kWitnessFrames);
    for (int c = 0; c < 2; ++c) {
        const float* o = kresl5_output(h, c);
        out.insert(out.end(), o, o + kWitnessFrames);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Reader r(data, size);
    const uint32_t witness = kresl5_create(44100.0, 7, 8);
    const uint32_t twin = kresl5_create(44100.0, 7, 8);
    FUZZ_CHECK(witness != 0 && twin != 0 && witness != twin);
    FUZZ_CHECK(kresl5_set(witness, 0, 0.4) && kresl5_set(twin, 0, 0.4));
    std::vector<uint32_t> live;
    std::vector<float> witnessOut, twinOut;
    int blocks = 0;

    for (int call = 0; call < kMaxCalls && !r.empty(); ++call) {
        const uint8_t op = r.u8() % 11;
        if (op == 0) {
            if (live.size() < kMaxLive) {
                const double rates[] = {44100.0, 48000.0, 8000.0, 0.0, -1.0, NAN, 1e9};
                const uint32_t h = kresl5_create(rates[r.u8() % 7], r.u32(), r.u32());
                if (h != 0) {
                    FUZZ_CHECK(!contains(live, h) && h != witness && h != twin &&
                               !contains(gDead, h));
                    live.push_back(h);
                }
            }
            continue;
        }
        // The handle: a live one, a dead one, 0, a made-up one, or a live one
        // with its generation or its slot changed.
        uint32_t h = 0;
        const uint8_t kind = r.u8() % 5;
        if (kind == 0 && !live.empty()) h = live[r.u8() % live.size()];
        if (kind == 1 && !gDead.empty()) h = gDead[r.u16() % gDead.size()];
        if (kind == 3) h = r.u32();
        if (kind == 4)
            h = (live.empty() ? witness : live[r.u8() % live.size()]) ^ (1u << (r.u8() % 32));
        if (h == witness || h == twin) continue; // those two are the check
        const bool isLive = contains(live, h);
        const uint32_t refusedBefore = kresl5_refused();

        switch (op) {
        case 1: {
            FUZZ_CHECK(kresl5_destroy(h) == isLive);
            if (isLive) {
                for (size_t i = 0; i < live.size(); ++i)
                    if (live[i] == h) live.erase(live.begin() + static_cast<long>(i));
                if (gDead.size() < 4096) gDead.push_back(h);
            }
            break;
        }
        case 2: {
            const int32_t frames = static_cast<int32_t>(r.u16()) - 1000;
            const int32_t done = kresl5_process(h, frames);
            const int32_t expected =
                frames < 0 ? 0 : (frames > kresl5_max_frames() ? kresl5_max_frames() : frames);
            FUZZ_CHECK(done == (isLive ? expected : -1));
            break;
        }
        case 3: {
            const int32_t index = static_cast<int8_t>(r.u8());
            const bool stored = kresl5_set(h, index, r.f64());
            FUZZ_CHECK(stored == (isLive && index >= 0 && index < 6));
            break;
        }
        case 4: {
            const float v = kresl5_get(h, static_cast<int8_t>(r.u8()));
            FUZZ_CHECK(isLive ? (v >= 0.0f && v <= 1.0f) : std::isnan(v));
            break;
        }
        case 5: {
            const int32_t offset = r.i32();
            const int32_t index = static_cast<int8_t>(r.u8());
            const bool taken = kresl5_change(h, offset, index, r.f64());
            if (!isLive) FUZZ_CHECK(!taken);
            break;
        }
        case 6: FUZZ_CHECK(kresl5_reseed(h, r.u32(), r.u32()) == isLive); break;
        case 7:
        case 8: {
            const int32_t channel = r.i32();
            float* p = op == 7 ? kresl5_input(h, channel) : kresl5_output(h, channel);
            FUZZ_CHECK((p != nullptr) == isLive);
            // The whole buffer is the instance's to write.
            if (p) std::memset(p, r.u8(), sizeof(float) * static_cast<size_t>(kresl5_max_frames()));
            break;
        }
        case 9: {
            const int32_t path = static_cast<int8_t>(r.u8());
            const bool changed = kresl5_set_path(h, path);
            if (!isLive) FUZZ_CHECK(!changed);
            break;
        }
        default: FUZZ_CHECK((kresl5_instance_path(h) >= 0) == isLive); break;
        }
        FUZZ_CHECK(kresl5_refused() - refusedBefore == (isLive ? 0u : 1u));
        if (blocks < 16) runBlock(witness, blocks++, witnessOut);
    }

    for (int b = 0; b < blocks; ++b) runBlock(twin, b, twinOut);
    FUZZ_CHECK(witnessOut.size() == twinOut.size());
    FUZZ_CHECK(witnessOut.empty() || std::memcmp(witnessOut.data(), twinOut.data(),
                                                 witnessOut.size() * sizeof(float)) == 0);
    for (uint32_t h : live) FUZZ_CHECK(kresl5_destroy(h));
    for (uint32_t h : {witness, twin}) {
        FUZZ_CHECK(kresl5_destroy(h));
        if (gDead.size() < 4096) gDead.push_back(h);
    }
    return 0;
}
