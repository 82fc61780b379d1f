// SPDX-License-Identifier: MIT
#include <cmath>
#include <cstring>

#include "kresl5/core/parameters.h"

namespace kresl5::core {

void writeState(const ParameterSet& parameters, unsigned char (&bytes)[kStateSize]) {
    for (int32_t i = 0; i < kParameterCount; ++i) {
        const float value = parameters.get(i);
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        for (int32_t b = 0; b < 4; ++b)
            bytes[4 * i + b] = static_cast<unsigned char>(bits >> (8 * b));
    }
}

bool readState(ParameterSet& parameters, const void* data, size_t size, NanRule nan) {
    if (!data || size < kStateSize) return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (int32_t i = 0; i < kParameterCount; ++i) {
        uint32_t bits = 0;
        for (int32_t b = 0; b < 4; ++b) bits |= static_cast<uint32_t>(bytes[4 * i + b]) << (8 * b);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        // A NaN is kept as read under the VST 2.4 rule; otherwise the value
        // takes the intake that every host value takes.
        parameters.set(i, nan == NanRule::keep && std::isnan(value) ? value : fromHost(i, value));
    }
    return true;
}

} // namespace kresl5::core
