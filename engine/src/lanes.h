// SPDX-License-Identifier: MIT
// Lane types for the stages: a plain double, or a vector of 2, 4 or 8 doubles
// in the compiler's vector extension, which becomes SSE2 or AVX registers on
// x86, NEON on arm64 and 128-bit SIMD in WebAssembly. Every operation here
// acts lane by lane and rounds as its scalar counterpart, so a stage written
// once over a lane type gives in each lane the bits of the scalar stage.
//
// Everything is always inlined: the AVX unit compiles these templates for its
// own instruction set, and no copy of them may be left for the linker to share
// with code that runs on other processors.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "kresl5/engine.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__aarch64__)
#include <arm_neon.h>
#endif

#if defined(__GNUC__) || defined(__clang__)
#define KRESL5_INLINE inline __attribute__((always_inline))
#define KRESL5_LAMBDA_INLINE __attribute__((always_inline))
#else
#define KRESL5_INLINE inline
#define KRESL5_LAMBDA_INLINE
#endif

// Targets whose vector unit holds two doubles, where the packed loop is the
// fast one.
#if defined(__SSE2__) || defined(__aarch64__) || defined(__wasm_simd128__)
#define KRESL5_PACKED_LOOP 1
#else
#define KRESL5_PACKED_LOOP 0
#endif

namespace kresl5::lanes {

// The vector types of N doubles with their companions of the same lane count:
// 64-bit masks and integers, and 32-bit floats and integers.
template <int N>
struct Vector;
#define KRESL5_VECTOR_TYPES(n)                                                                     \
    template <>                                                                                    \
    struct Vector<n> {                                                                             \
        typedef double D __attribute__((vector_size(8 * (n))));                                    \
        typedef int64_t M __attribute__((vector_size(8 * (n))));                                   \
        typedef uint64_t Q __attribute__((vector_size(8 * (n))));                                  \
        typedef float F __attribute__((vector_size(4 * (n))));                                     \
        typedef uint32_t U __attribute__((vector_size(4 * (n))));                                  \
        typedef int32_t I __attribute__((vector_size(4 * (n))));                                   \
    };
KRESL5_VECTOR_TYPES(2)
KRESL5_VECTOR_TYPES(4)
KRESL5_VECTOR_TYPES(8)
#undef KRESL5_VECTOR_TYPES

template <int N>
using Doubles = typename Vector<N>::D;

// The number of lanes of a lane type.
template <typename V>
constexpr int kWidth = static_cast<int>(sizeof(V) / sizeof(double));

// The types that go with a lane type: for a double a bool mask and plain
// integers, for a vector the vector types of the same lane count.
template <typename V, int N = kWidth<V>>
struct Traits {
    using Mask = typename Vector<N>::M;
    using Bits = typename Vector<N>::Q;
    using Floats = typename Vector<N>::F;
    using States = typename Vector<N>::U;
    using Ints = typename Vector<N>::I;
};
template <>
struct Traits<double, 1> {
    using Mask = bool;
    using Bits = uint64_t;
    using Floats = float;
    using States = uint32_t;
    using Ints = int32_t;
};
template <typename V>
using MaskOf = typename Traits<V>::Mask;
template <typename V>
using StatesOf = typename Traits<V>::States;

template <typename V>
constexpr bool kScalar = std::is_same_v<V, double>;

// The same bits as another type of the same size.
template <typename T, typename S>
KRESL5_INLINE T as(S v) {
    static_assert(sizeof(T) == sizeof(S), "same width");
    T t;
    std::memcpy(&t, &v, sizeof t);
    return t;
}

// d in every lane.
template <typename V>
KRESL5_INLINE V splat(double d) {
    if constexpr (kScalar<V>) {
        return d;
    } else {
        V v = {};
        for (int i = 0; i < kWidth<V>; ++i) v[i] = d;
        return v;
    }
}

// a where the mask is set, b elsewhere.
template <typename V>
KRESL5_INLINE V select(MaskOf<V> m, V a, V b) {
    if constexpr (kScalar<V>) {
        return m ? a : b;
    } else {
        return m ? a : b;
    }
}

// Whether any lane of the mask is set.
template <typename M>
KRESL5_INLINE bool any(M m) {
    if constexpr (std::is_same_v<M, bool>) {
        return m;
    } else {
#if defined(__SSE2__)
        if constexpr (sizeof(M) == 16) return _mm_movemask_pd(as<__m128d>(m)) != 0;
#endif
        int64_t r = 0;
        for (int i = 0; i < static_cast<int>(sizeof(M) / 8); ++i) r |= m[i];
        return r != 0;
    }
}

// The first lane.
template <typename V>
KRESL5_INLINE double first(V v) {
    if constexpr (kScalar<V>)
        return v;
    else
        return v[0];
}

// |x|: the sign bit cleared, as fabs does.
template <typename V>
KRESL5_INLINE V magnitude(V x) {
    if constexpr (kScalar<V>) {
        return std::fabs(x);
    } else {
        using Q = typename Traits<V>::Bits;
        return as<V>(as<Q>(x) & static_cast<uint64_t>(0x7fffffffffffffffull));
    }
}

// The integer part of each lane (a value from 1 to below 2^31).
template <typename V>
KRESL5_INLINE V integerPart(V x) {
    if constexpr (kScalar<V>)
        return static_cast<double>(static_cast<int32_t>(x));
    else
        return __builtin_convertvector(__builtin_convertvector(x, typename Traits<V>::Ints), V);
}

// Generator states less 2^31 as doubles (exact): the states as signed
// values, converted, since not every target converts unsigned lanes. Adding
// 2^31 gives the states as doubles, adding 1 the dither's factor (the state
// minus 2147483647), both exact. From states in memory (as many as the lane
// type has lanes) or from the states of a pair of generators.
template <typename V>
KRESL5_INLINE V centredAt(const uint32_t* at) {
    if constexpr (kScalar<V>) {
        return static_cast<double>(*at) - 2147483648.0;
    } else {
#if defined(__SSE2__)
        // (Compilers convert a vector of two lanes one lane at a time.)
        if constexpr (kWidth<V> == 2) {
            const __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
            return as<V>(_mm_cvtepi32_pd(_mm_xor_si128(s, _mm_set1_epi32(INT32_MIN))));
        }
#endif
#if defined(__aarch64__)
        if constexpr (kWidth<V> == 2) {
            const uint32x2_t s = veor_u32(vld1_u32(at), vdup_n_u32(0x80000000u));
            return as<V>(vcvtq_f64_s64(vmovl_s32(vreinterpret_s32_u32(s))));
        }
#endif
        using I = typename Traits<V>::Ints;
        StatesOf<V> s;
        std::memcpy(&s, at, sizeof s);
        return __builtin_convertvector(as<I>(s ^ 0x80000000u), V);
    }
}
template <typename V>
KRESL5_INLINE V centredPair(uint32_t left, uint32_t right) {
    static_assert(kWidth<V> == 2, "a pair");
#if defined(__SSE2__)
    const __m128i s = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int32_t>(left)),
                                         _mm_cvtsi32_si128(static_cast<int32_t>(right)));
    return as<V>(_mm_cvtepi32_pd(_mm_xor_si128(s, _mm_set1_epi32(INT32_MIN))));
#elif defined(__aarch64__)
    const uint32x2_t s =
        veor_u32(vset_lane_u32(right, vdup_n_u32(left), 1), vdup_n_u32(0x80000000u));
    return as<V>(vcvtq_f64_s64(vmovl_s32(vreinterpret_s32_u32(s))));
#else
    const uint32_t s[2] = {left, right};
    return centredAt<V>(s);
#endif
}

// Each lane rounded to the nearest float.
template <typename V>
KRESL5_INLINE typename Traits<V>::Floats narrow(V x) {
    if constexpr (kScalar<V>) {
        return static_cast<float>(x);
    } else {
#if defined(__SSE2__)
        // (Compilers widen a vector of two lanes to four for the conversion.)
        if constexpr (kWidth<V> == 2) {
            const __m128 f = _mm_cvtpd_ps(as<__m128d>(x));
            typename Traits<V>::Floats r;
            std::memcpy(&r, &f, sizeof r);
            return r;
        }
#endif
        return __builtin_convertvector(x, typename Traits<V>::Floats);
    }
}

// For a vector whose lanes all round to normal floats, the power of two
// 2^(b + offset - 1023) of each lane, b the float's biased exponent field;
// false, and no powers, when a lane rounds to a float that is zero,
// subnormal, infinite or NaN.
template <typename V>
KRESL5_INLINE bool normalFloatPowers(V x, uint32_t offset, V& powers) {
#if defined(__SSE2__)
    if constexpr (kWidth<V> == 2) {
        const __m128i bits = _mm_castps_si128(_mm_cvtpd_ps(as<__m128d>(x)));
        const __m128i biased = _mm_and_si128(_mm_srli_epi32(bits, 23), _mm_set1_epi32(0xff));
        // (b + 1) & 0xfe is 0 for b = 0 and b = 0xff alone.
        const __m128i odd = _mm_cmpeq_epi32(
            _mm_and_si128(_mm_add_epi32(biased, _mm_set1_epi32(1)), _mm_set1_epi32(0xfe)),
            _mm_setzero_si128());
        if (_mm_movemask_epi8(odd) & 0xff) return false;
        const __m128i field =
            _mm_unpacklo_epi32(_mm_add_epi32(biased, _mm_set1_epi32(static_cast<int32_t>(offset))),
                               _mm_setzero_si128());
        powers = as<V>(_mm_slli_epi64(field, 52));
        return true;
    }
#endif
    using T = Traits<V>;
    const auto bits = as<typename T::States>(narrow(x));
    const auto biased = (bits >> 23) & 0xffu;
    const auto odd = (biased - 1u) >= 0xfeu; // 0 or 0xff
    int32_t anyOdd = 0;
    for (int i = 0; i < kWidth<V>; ++i) anyOdd |= odd[i];
    if (anyOdd) return false;
    powers = as<V>(__builtin_convertvector(biased + offset, typename T::Bits) << 52);
    return true;
}

} // namespace kresl5::lanes
