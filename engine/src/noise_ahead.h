// SPDX-License-Identifier: MIT
// The noise generators stepped ahead: the states of many frames at once,
// bit for bit those of the frame-by-frame stepping (xorshift, stepRight).
//
// The xorshift step is linear over GF(2): a state is a vector of 32 bits and
// one step is a fixed 32x32 bit matrix, so k steps are its k-th power, and a
// run of k consecutive states advances by k from k lanes at once. The left
// generator's states are exactly such a run (its orbit). The right generator
// takes one or two steps a frame depending on the data, so its states are not
// a fixed power of the matrix; but each lies on its own orbit, the plain
// sequence from the state at the start. So the right orbit is produced the
// same way, and a short serial walk finds which orbit position each frame
// reaches: for a group of frames, the cross-channel test of each frame is made
// against every position the frame can have reached in one go, and the walk is
// then a bit test and an add per frame.
//
// The serial stepping stays the definition and serves short blocks; the test
// compares both over millions of states.
#pragma once

#include <cstdint>

#include "kresl5/engine.h"

namespace kresl5::ahead {

// A 32x32 bit matrix over GF(2); column j is the image of the state 1 << j.
struct BitMatrix {
    uint32_t column[32];
};

constexpr uint32_t apply(const BitMatrix& m, uint32_t s) {
    uint32_t r = 0;
    for (int j = 0; j < 32; ++j)
        if ((s >> j) & 1u) r ^= m.column[j];
    return r;
}

// a after b.
constexpr BitMatrix product(const BitMatrix& a, const BitMatrix& b) {
    BitMatrix m{};
    for (int j = 0; j < 32; ++j) m.column[j] = apply(a, b.column[j]);
    return m;
}

// k xorshift steps.
constexpr BitMatrix steps(int k) {
    BitMatrix one{};
    for (int j = 0; j < 32; ++j) one.column[j] = xorshift(1u << j);
    BitMatrix m{};
    for (int j = 0; j < 32; ++j) m.column[j] = 1u << j;
    for (; k > 0; --k) m = product(one, m);
    return m;
}

// The matrix applied by lookups: the image of each nibble of the state.
struct NibbleTable {
    uint32_t image[8][16];
};

constexpr NibbleTable nibbles(const BitMatrix& m) {
    NibbleTable t{};
    for (int b = 0; b < 8; ++b)
        for (uint32_t v = 0; v < 16; ++v) t.image[b][v] = apply(m, v << (4 * b));
    return t;
}

inline uint32_t apply(const NibbleTable& t, uint32_t s) {
    uint32_t r = 0;
    for (int b = 0; b < 8; ++b) r ^= t.image[b][(s >> (4 * b)) & 15u];
    return r;
}

// The most frames one call of stepAhead produces.
constexpr int32_t kMaxFrames = 256;
// Orbit entries a call needs: the right generator takes at most two steps a
// frame, and the walk's last group tests up to 16 positions past its start.
constexpr int32_t kOrbitLength = 2 * kMaxFrames + 32;

// The walk's group: the frames whose cross-channel tests are made against
// positions counted from the group's start position.
constexpr int32_t kGroup = 8;

// The right generator's states from its orbit (rights[p]: p steps from its
// state at the start) and the left generator's states after each frame
// (lefts), stored in states as stepAhead gives them; returns the right's orbit
// position after the n frames. nearMask(left, at) gives in bit k whether left
// lies within a quarter of the range of at[k] either way (the cross-channel
// test), for k below kGroup. Within a group from position p0, frame i has
// reached p0 + i + q with q from 0 to i; bit k of its mask is the test against
// position p0 + i + 1 + k, so the test for the state after its first step is
// bit q. rights holds 2 n + kGroup entries.
template <typename NearMask>
KRESL5_ALWAYS_INLINE int32_t walkRight(const uint32_t* lefts, const uint32_t* rights,
                                       uint32_t* states, int32_t n, NearMask nearMask) {
    int32_t pos = 0;
    for (int32_t t0 = 0; t0 < n; t0 += kGroup) {
        const int32_t g = n - t0 < kGroup ? n - t0 : kGroup;
        uint32_t masks[kGroup];
        for (int32_t i = 0; i < g; ++i) masks[i] = nearMask(lefts[t0 + i], rights + pos + i + 1);
        uint32_t q = 0;
        for (int32_t i = 0; i < g; ++i) {
            q += (masks[i] >> q) & 1u;
            states[2 * (t0 + i)] = lefts[t0 + i];
            states[2 * (t0 + i) + 1] = rights[pos + i + 1 + static_cast<int32_t>(q)];
        }
        pos += g + static_cast<int32_t>(q);
    }
    return pos;
}

// How the orbits are produced.
enum class Orbits {
    lookup, // nibble tables, portable
    gfni,   // the GFNI affine instruction on 8x8 blocks (x86-64, where present)
};

// Whether the processor can produce orbits this way.
bool available(Orbits way);

// The generator states after each of the next n frames (0 < n <= kMaxFrames):
// states[2 * j] and states[2 * j + 1] the left and right state after frame j;
// left and right advanced by the n frames. With the fastest way available, or
// with the given one (for tests).
void stepAhead(uint32_t& left, uint32_t& right, uint32_t* states, int32_t n);
void stepAhead(uint32_t& left, uint32_t& right, uint32_t* states, int32_t n, Orbits way);

// The first n states after s: out[j] = j + 1 xorshift steps from s; n at
// most kOrbitLength.
void orbit(uint32_t s, uint32_t* out, int32_t n, Orbits way);

#if defined(KRESL5_GFNI_PATH)
namespace gfni {
// Compiled with GFNI and AVX2 enabled; callers check available(Orbits::gfni).
bool available();
void orbit(uint32_t s, uint32_t* out, int32_t n);
void stepAhead(uint32_t& left, uint32_t& right, uint32_t* states, int32_t n);
} // namespace gfni
#endif

} // namespace kresl5::ahead
