// SPDX-License-Identifier: MIT
// The engine's power function: base^exponent for a float base, correctly
// rounded to double (round to nearest, ties to even) on every processor and
// system, so that the block set-up does not depend on any C library: C
// libraries round differently from each other, the correctly rounded value
// is the one that every platform can share.
//
// The special cases (zeros, one, negative bases, infinities, NaN) give the
// answers of the C standard's pow with the bits glibc gives on x86-64, on
// every target: a negative base with an exponent that is not an integer gives
// the NaN 0xfff8000000000000; a NaN argument comes back as it was (the base's
// when both are NaN), a negative NaN base without its sign for an odd whole
// exponent.
//
// Real-time safe: no allocation, no lock, no system call, no exception; only
// IEEE basic operations on doubles and integer arithmetic.
#pragma once

namespace kresl5 {

double power(float base, double exponent);

} // namespace kresl5
