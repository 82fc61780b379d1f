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

constexpr int32_t kGroup = 16;

// Bit k: whether left lies within a quarter of the range of orbit[k] either
// way, the cross-channel test of stepRight, for k from 0 to 15.
inline uint32_t nearMask(uint32_t left, const uint32_t* orbit) {
    const uint32_t shifted = left + 0x3fffffffu;
#if defined(__SSE2__)
    // shifted - o below 2^31 - 1 unsigned, as a signed comparison.
    const __m128i l = _mm_set1_epi32(static_cast<int32_t>(shifted ^ 0x80000000u));
    const __m128i all = _mm_set1_epi32(-1);
    uint32_t bits = 0;
    for (int q = 0; q < 4; ++q) {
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
    uint32_t lefts[kOrbitLength];
    // rights[p]: p steps from the right state at the start.
    uint32_t rights[kOrbitLength + 1];
    orbit(left, lefts, n, way);
    rights[0] = right;
    // The last group's tests reach 2 n + 15 positions past the start.
    orbit(right, rights + 1, 2 * n + kGroup - 1, way);
    // pos: the right's orbit position after the frames so far. Within a group
    // from position p0, frame i has reached p0 + i + q with q from 0 to i;
    // bit k of its mask is the test against position p0 + i + 1 + k, so the
    // test for the state after its first step is bit q.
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
    left = lefts[n - 1];
    right = rights[pos];
}

void stepAhead(uint32_t& left, uint32_t& right, uint32_t* states, int32_t n) {
    stepAhead(left, right, states, n, gfniAvailable() ? Orbits::gfni : Orbits::lookup);
}

} // namespace kresl5::ahead
