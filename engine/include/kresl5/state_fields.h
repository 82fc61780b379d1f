// SPDX-License-Identifier: MIT
// The fields of the engine state, listed once. The stereo record, the
// one-channel share, the copies between them and the packed form of the SSE2
// loop are all expanded from these lists, so a new field is one new entry.
//
// A group lists one channel's fields as F(type, name, initial value). An
// averager field is a pair: element [0] for the pass before the rate reducer,
// [1] for the pass after it.
#pragma once

#include <cstdint>

namespace kresl5 {
using PassPair = double[2];
} // namespace kresl5

// clang-format off
#define KRESL5_BRIGHT_FIELDS(F)                                                                \
    F(PassPair, brightSum, 0.0) F(PassPair, brightNew, 0.0) F(PassPair, brightMid, 0.0)        \
    F(PassPair, brightOld, 0.0)
#define KRESL5_BASSIS_FIELDS(F)                                                                \
    F(PassPair, bassisSum, 0.0) F(PassPair, bassisNew, 0.0) F(PassPair, bassisMid, 0.0)        \
    F(PassPair, bassisOld, 0.0)
// The cycle phases depend only on per-block values: the stereo record keeps
// one pair for both channels, the one-channel share its own.
#define KRESL5_BRIGHT_PHASE_FIELDS(F) F(PassPair, brightPhase, 0.0)
#define KRESL5_BASSIS_PHASE_FIELDS(F) F(PassPair, bassisPhase, 0.0)
#define KRESL5_HOLD_FIELDS(F)                                                                  \
    F(double, holdPhase, 0.0) F(double, heldPrev, 0.0) F(double, heldCur, 0.0)                 \
    F(double, holdStep, 1.0)
#define KRESL5_TRACKER_FIELDS(F) F(double, lastIn, 0.0) F(double, span, 1.0)
// The generator's initial 0 is replaced by its seed.
#define KRESL5_SMALL_FIELDS(F) F(bool, rising, false) F(uint32_t, noise, 0u)

// The order of the stereo record. SIDE(group, L or R): the group's fields of
// one channel, with the suffix. SHARED(group): fields held once for both.
// EACH(group): every field of the group for the left, then for the right,
// before the group's next field.
#define KRESL5_STEREO_LAYOUT(SIDE, SHARED, EACH)                                               \
    SIDE(KRESL5_BRIGHT_FIELDS, L)                                                              \
    SIDE(KRESL5_BASSIS_FIELDS, L)                                                              \
    SIDE(KRESL5_BRIGHT_FIELDS, R)                                                              \
    SHARED(KRESL5_BRIGHT_PHASE_FIELDS)                                                         \
    SIDE(KRESL5_BASSIS_FIELDS, R)                                                              \
    SHARED(KRESL5_BASSIS_PHASE_FIELDS)                                                         \
    SIDE(KRESL5_HOLD_FIELDS, L)                                                                \
    SIDE(KRESL5_HOLD_FIELDS, R)                                                                \
    SIDE(KRESL5_TRACKER_FIELDS, L)                                                             \
    SIDE(KRESL5_TRACKER_FIELDS, R)                                                             \
    EACH(KRESL5_SMALL_FIELDS)

// The order of the one-channel share: every group once, without suffix.
#define KRESL5_CHANNEL_LAYOUT(GROUP)                                                           \
    GROUP(KRESL5_BRIGHT_FIELDS)                                                                \
    GROUP(KRESL5_BRIGHT_PHASE_FIELDS)                                                          \
    GROUP(KRESL5_BASSIS_FIELDS)                                                                \
    GROUP(KRESL5_BASSIS_PHASE_FIELDS)                                                          \
    GROUP(KRESL5_HOLD_FIELDS)                                                                  \
    GROUP(KRESL5_TRACKER_FIELDS)                                                               \
    GROUP(KRESL5_SMALL_FIELDS)

// For expansions that handle both sides of a side group at once, at its
// left entry: KRESL5_AT_LEFT_##side(code) keeps the code only there.
#define KRESL5_AT_LEFT_L(...) __VA_ARGS__
#define KRESL5_AT_LEFT_R(...)
// clang-format on
