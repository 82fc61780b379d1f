// SPDX-License-Identifier: MIT
// The settings both benchmarks measure: the defaults, each control moved off
// its default on its own, and all of them moved.
#pragma once

#include "kresl5/parameters.h"

namespace kresl5::bench {

struct Setting {
    const char* name;
    float value[kParameterCount]; // Kresl, Trim, Square, Bright, Bassis, Output
};

// Each control alone is moved to a value that switches its stage on. "Square"
// alone switches nothing on: it only shapes the ramps of an active reducer.
inline constexpr Setting kSettings[] = {
    {"defaults", {1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f}},
    {"Kresl", {0.5f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f}},
    {"Trim", {1.0f, 0.5f, 0.0f, 1.0f, 0.0f, 1.0f}},
    {"Square", {1.0f, 1.0f, 0.5f, 1.0f, 0.0f, 1.0f}},
    {"Bright", {1.0f, 1.0f, 0.0f, 0.5f, 0.0f, 1.0f}},
    {"Bassis", {1.0f, 1.0f, 0.0f, 1.0f, 0.5f, 1.0f}},
    {"Output", {1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.5f}},
    {"all", {0.5f, 0.875f, 0.625f, 0.5f, 0.5f, 0.75f}},
};

} // namespace kresl5::bench
