// SPDX-License-Identifier: MIT
#include "kresl5/core/presets.h"

#include <cctype>

namespace kresl5::core {

namespace {

// Letters and digits only, lower case: "Warm-Dust" and "warm dust" meet.
bool sameLetters(const char* a, const char* b) {
    auto next = [](const char*& p) {
        while (*p && !std::isalnum(static_cast<unsigned char>(*p))) ++p;
        return *p ? std::tolower(static_cast<unsigned char>(*p++)) : 0;
    };
    for (;;) {
        const int x = next(a);
        const int y = next(b);
        if (x != y) return false;
        // Both texts ended together. Punctuation alone ends at once, so it matches only a key
        // without letters or digits.
        if (x == 0) return true;
    }
}

} // namespace

const FactoryPreset* findFactoryPreset(const char* text) {
    if (!text || !*text) return nullptr;
    for (const FactoryPreset& p : kFactoryPresets)
        if (sameLetters(p.key, text)) return &p;
    return nullptr;
}

} // namespace kresl5::core
