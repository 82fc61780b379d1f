// SPDX-License-Identifier: MIT
// The factory presets as .aupreset files, as an Audio Unit host meets them:
// each file's property list is the class-info dictionary, and restoring it
// through the class-info property sets the table's values and names the
// present preset.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "host.h"
#include "kresl5/core/presets.h"

using host::Unit;

namespace {

// Rebuilds each preset file's property list as a CF dictionary, sets it as class info on a fresh
// unit and compares the unit's parameters and preset name with the table. The text passes from
// slurp through dictionaryOf, which uses unbase64 for the data entry; presetName goes the other
// way and reads the class info back. A file that cannot be opened gives an empty string, which the
// test's search for the plist tag catches. The caller owns the dictionary it gets from
// dictionaryOf and must release it.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each character adds 6 bits, and a byte is taken whenever 8 or more are waiting. For "TWFu", T
// (19) and W (22) make 1238 in 12 bits; shifting right by 4 gives 77, the first byte, and leaves 4
// bits for the next.
std::vector<uint8_t> unbase64(const std::string& text) {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        const size_t at = alphabet.find(c);
        if (at == std::string::npos) continue; // blanks and padding
        acc = acc << 6 | static_cast<uint32_t>(at);
        // The shift count is bits after the 8 are taken off. At most 12 bits are ever waiting, so
        // older ones may fall off the top of acc.
        if ((bits += 6) >= 8) out.push_back(static_cast<uint8_t>(acc >> (bits -= 8)));
    }
    return out;
}

// The file's one flat dictionary made a CF dictionary, key by key as the
// property list gives them: integers, strings and data.
CFMutableDictionaryRef dictionaryOf(const std::string& plist, size_t& keys) {
    CFMutableDictionaryRef d = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                         &kCFTypeDictionaryValueCallBacks);
    // The \2 makes the closing tag match the opening one. Only a key followed directly by one of
    // these three kinds is picked up.
    const std::regex entry("<key>([^<]*)</key>\\s*<(integer|string|data)>([^<]*)</\\2>");
    keys = 0;
    for (std::sregex_iterator it(plist.begin(), plist.end(), entry), end; it != end; ++it) {
        const std::string kind = (*it)[2], value = (*it)[3];
        CFTypeRef v = nullptr;
        if (kind == "integer") {
            // Read as 64 bits and then narrowed, so a number above 2147483647 does not make the
            // conversion throw.
            const SInt32 n = static_cast<SInt32>(std::stoll(value));
            v = CFNumberCreate(nullptr, kCFNumberSInt32Type, &n);
        } else if (kind == "string") {
            v = CFStringCreateWithCString(nullptr, value.c_str(), kCFStringEncodingUTF8);
        } else {
            const std::vector<uint8_t> bytes = unbase64(value);
            v = CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
        }
        CFStringRef k =
            CFStringCreateWithCString(nullptr, (*it)[1].str().c_str(), kCFStringEncodingUTF8);
        CFDictionarySetValue(d, k, v);
        // The dictionary's callbacks retain key and value, so these releases give up only the
        // references made here.
        CFRelease(k);
        CFRelease(v);
        // Counts matches, not distinct keys, so a key given twice would raise the total.
        ++keys;
    }
    return d;
}

// Returns a bracketed placeholder when the state or the name is missing, so a failed comparison
// shows which step went wrong.
std::string presetName(Unit& u) {
    CFPropertyListRef state = nullptr;
    UInt32 size = sizeof state;
    if (u.getPropertyRaw(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, size) !=
        noErr)
        return "<no state>";
    CFStringRef key = CFStringCreateWithCString(nullptr, "name", kCFStringEncodingUTF8);
    char name[64] = {};
    const auto value =
        static_cast<CFStringRef>(CFDictionaryGetValue(static_cast<CFDictionaryRef>(state), key));
    if (!value || !CFStringGetCString(value, name, sizeof name, kCFStringEncodingUTF8))
        std::strcpy(name, "<none>");
    // The name was borrowed from state and is already copied into the buffer, so state can go now.
    CFRelease(key);
    CFRelease(state);
    return name;
}

TEST(AuFactoryPresets, EachFileRestoresTheTablesValuesAndName) {
    for (const kresl5::core::FactoryPreset& p : kresl5::core::kFactoryPresets) {
        SCOPED_TRACE(p.name);
        const std::string plist =
            slurp(std::string(KRESL5_AU_PRESETS) + "/" + p.name + ".aupreset");
        ASSERT_NE(plist.find("<plist version=\"1.0\">"), std::string::npos);
        size_t keys = 0;
        CFMutableDictionaryRef d = dictionaryOf(plist, keys);
        EXPECT_EQ(keys, 6u); // version, type, subtype, manufacturer, name, data
        Unit u;
        CFPropertyListRef state = d;
        EXPECT_EQ(u.setProperty(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, state),
                  noErr);
        // Released before the checks, so the values read below have to come from the unit itself.
        CFRelease(d);
        for (AudioUnitParameterID id = 0; id < 6; ++id) EXPECT_EQ(u.parameter(id), p.values[id]);
        EXPECT_EQ(presetName(u), p.name);
    }
}

} // namespace
