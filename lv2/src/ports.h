// SPDX-License-Identifier: MIT
// The plug-in's URI and port indexes, shared by the library and its tests.
#pragma once

#include <cstdint>

#include "kresl5/parameters.h"

namespace kresl5::lv2 {

inline constexpr const char* kPluginUri = "urn:oakenpress:kresl5";

// Control ports 0 to 5 are the parameters in their own order.
enum Port : uint32_t {
    kFirstAudioPort = kParameterCount,
    kInputLeft = kFirstAudioPort,
    kInputRight,
    kOutputLeft,
    kOutputRight,
    kPortCount
};

} // namespace kresl5::lv2
