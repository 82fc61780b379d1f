// SPDX-License-Identifier: MIT
// The noise generators stepped ahead (noise_ahead.h): the orbits by nibble
// tables or by the GFNI unit, and the walk that places the right generator on
// its orbit.
#include "noise_ahead.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kresl5::ahead {

namespace {

// The orbit advances in eight interleaved runs, each by eight steps a lookup.
constexpr int kRuns = 8;
constexpr NibbleTable kJump = nibbles(steps(kRuns));

void orbitByLookup(uint32_t s, uint32_t* out, int32_t n) {
    int32_t j = 0;
    for (; j < n && j < kRuns; ++j) out[j] = s = xorshift(s);
    for (; j < n; ++j) out[j] = apply(kJump, out[j - kRuns]);
}

bool gfniAvailable() {
#if defined(KRESL5_GFNI_PATH)
    static const bool available = gfni::available();
    return available;
#else
    return false;
#endif
}

// Found when the library is loaded, so that the audio thread does not meet
// the static's first use.
[[maybe_unused]] const bool kFoundAtLoad = gfniAvailable();

// The cross-channel tests of walkRight in SSE2 or plain code.
inline uint32_t nearMask(uint32_t left, const uint32_t* orbit) {
    const uint32_t shifted = left + 0x3fffffffu;
#if defined(__SSE2__)
    // shifted - o below 2^31 - 1 unsigned, as a signed comparison.
    const __m128i l = _mm_set1_epi32(static_cast<int32_t>(shifted ^ 0x80000000u));
    const __m128i all = _mm_set1_epi32(-1);
    uint32_t bits = 0;
    for (int q = 0; q < kGroup / 4; ++q) {
        const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(orbit + 4 * q));
        const __m128i d = _mm_sub_epi32(l, o); // (shifted - o) ^ 2^31
        const __m128i near = _mm_cmpgt_epi32(all, d);
        bits |= static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(near))) << (4 * q);
    }
    return bits;
#else
    uint32_t bits = 0;
    for (int k = 0; k < kGroup; ++k)
        bits |= static_cast<uint32_t>(shifted - orbit[k] < 0x7fffffffu) << k;
    return bits;
#endif
}

} // namespace

bool available(Orbits way) { return way == Orbits::lookup || gfniAvailable(); }

void orbit(uint32_t s, uint32_t* out, int32_t n, Orbits way) {
#if defined(KRESL5_GFNI_PATH)
    if (way == Orbits::gfni && gfniAvailable()) return gfni::orbit(s, out, n);
#endif
    (void)way;
    orbitByLookup(s, out, n);
}

void stepAhead(uint32_t& left, uint32_t& right, uint32_t* states, int32_t n, Orbits way) {
#if defined(KRESL5_GFNI_PATH)
    if (way == Orbits::gfni && gfniAvailable()) return gfni::stepAhead(left, right, states, n);
#endif
    (void)way;
    uint32_t lefts[kOrbitLength];
    uint32_t rights[kOrbitLength + 1];
    orbitByLookup(left, lefts, n);
    rights[0] = right;
    orbitByLookup(right, rights + 1, 2 * n + kGroup - 1);
    const int32_t pos = walkRight(lefts, rights, states, n, nearMask);
    left = lefts[n - 1];
    right = rights[pos];
}

void stepAhead(uint32_t& left, uint32_t& right, uint32_t* states, int32_t n) {
    stepAhead(left, right, states, n, gfniAvailable() ? Orbits::gfni : Orbits::lookup);
}

} // namespace kresl5::ahead
