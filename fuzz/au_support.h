// What the Audio Unit targets share: the component's registration as the
// component mechanism hands it over (the codes come from the bundle's
// registration data, through the build).
#pragma once

#include "auplatform/CoreServices.h"

namespace fuzz {

constexpr OSType fourCharCode(const char (&s)[5]) {
    return (OSType(uint8_t(s[0])) << 24) | (OSType(uint8_t(s[1])) << 16) | (OSType(uint8_t(s[2])) << 8) |
           OSType(uint8_t(s[3]));
}

constexpr ComponentDescription kRegistered = {fourCharCode(KRESL5_AU_type), fourCharCode(KRESL5_AU_subtype),
                                              fourCharCode(KRESL5_AU_manufacturer), 0, 0};

} // namespace fuzz
