// SPDX-License-Identifier: MIT
// The Audio Unit class-info restore: kAudioUnitProperty_ClassInfo set through
// Kresl5Entry with a property list of any shape built from the input.
//
// Input: a flags byte, then the value tree.
//   flags bit 0: initialise the unit first (two channels, kernels present)
//   flags bit 1: start from the unit's own saved state and change it, rather
//                than from an empty dictionary
//   flags bits 2-4: 0 makes the top value something other than a dictionary
// A dictionary is a count byte (modulo 12) and that many entries; each key
// is one of "version", "type", "subtype", "manufacturer", "data", "name",
// "element-name", "part" (key byte below 0xC0) or a random text. A value
// starts with a kind byte (modulo 10): 32-bit, 64-bit, 32-bit float or
// 64-bit float number, raw data (any bytes), a data block of sections
// (scope, element, count and entries, with counts that may not match what
// follows), a string, a dictionary, the component's own value for the key
// (its registered codes, version 0), or an array.
//
// Checked: the status is one of those the restore may answer; a refused
// state changes no value and not the preset name; an accepted one takes the
// name it carries ("Untitled" without one), and what the unit saves then
// restores into a fresh unit to the same values; the unit saves a 60-byte
// data block whatever happened; no object leaks or is freed twice (leak
// checking is on).
#include <string>
#include <vector>

#include "Kresl5.h"
#include "auplatform/AudioUnit.h"
#include "auplatform/ComponentRequest.h"
#include "au_support.h"
#include "fuzz_support.h"

namespace {

using fuzz::kRegistered;
using fuzz::Reader;

// The unit with what this target reads and writes of its state.
class Unit : public fuzz::Unit {
public:
    uint32_t parameterBits(AudioUnitParameterID id) {
        Float32 v = 0;
        FUZZ_CHECK(call(kAudioUnitGetParameterSelect, id, AudioUnitScope{kAudioUnitScope_Global},
                        AudioUnitElement{0}, &v) == noErr);
        return fuzz::bitsOf(v);
    }
    std::vector<uint32_t> parameters() {
        std::vector<uint32_t> v;
        for (AudioUnitParameterID id = 0; id < 6; ++id) v.push_back(parameterBits(id));
        return v;
    }
    OSStatus restore(CFTypeRef state) {
        CFPropertyListRef p = state;
        return call(kAudioUnitSetPropertySelect, AudioUnitPropertyID{kAudioUnitProperty_ClassInfo},
                    AudioUnitScope{kAudioUnitScope_Global}, AudioUnitElement{0},
                    static_cast<const void*>(&p), UInt32(sizeof p));
    }
    // The saved state; the caller releases it.
    CFDictionaryRef save() {
        CFPropertyListRef state = nullptr;
        UInt32 size = sizeof state;
        FUZZ_CHECK(call(kAudioUnitGetPropertySelect,
                        AudioUnitPropertyID{kAudioUnitProperty_ClassInfo},
                        AudioUnitScope{kAudioUnitScope_Global}, AudioUnitElement{0},
                        static_cast<void*>(&state), &size) == noErr);
        FUZZ_CHECK(state != nullptr && CFGetTypeID(state) == CFDictionaryGetTypeID());
        return static_cast<CFDictionaryRef>(state);
    }
};

struct Ref {
    CFTypeRef p;
    explicit Ref(CFTypeRef r) : p(r) {}
    ~Ref() { CFRelease(p); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
};

CFStringRef makeString(const std::string& s) {
    return CFStringCreateWithCString(nullptr, s.c_str(), kCFStringEncodingUTF8);
}

CFTypeRef valueOf(CFDictionaryRef d, const char* key) {
    Ref k(makeString(key));
    return CFDictionaryGetValue(d, k.p);
}

std::string stringOf(CFTypeRef s) {
    FUZZ_CHECK(s != nullptr && CFGetTypeID(s) == CFStringGetTypeID());
    const CFIndex n = CFStringGetLength(static_cast<CFStringRef>(s));
    std::vector<char> buffer(static_cast<size_t>(n) + 1);
    FUZZ_CHECK(CFStringGetCString(static_cast<CFStringRef>(s), buffer.data(), n + 1,
                                  kCFStringEncodingUTF8));
    return std::string(buffer.data(), static_cast<size_t>(n));
}

// What the unit saves: version 0, a 60-byte data block; the preset name.
std::string checkSaved(CFDictionaryRef saved) {
    SInt32 version = -1;
    const CFTypeRef v = valueOf(saved, "version");
    FUZZ_CHECK(v != nullptr && CFGetTypeID(v) == CFNumberGetTypeID());
    FUZZ_CHECK(CFNumberGetValue(static_cast<CFNumberRef>(v), kCFNumberSInt32Type, &version) &&
               version == 0);
    const CFTypeRef data = valueOf(saved, "data");
    FUZZ_CHECK(data != nullptr && CFGetTypeID(data) == CFDataGetTypeID());
    FUZZ_CHECK(CFDataGetLength(static_cast<CFDataRef>(data)) == 60);
    return stringOf(valueOf(saved, "name"));
}

const char* const kKeys[8] = {"version", "type", "subtype",      "manufacturer",
                              "data",    "name", "element-name", "part"};

void big32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

// A byte below 0xF0 picks a small number (modulo `small`), above it a raw
// 32-bit one follows.
uint32_t pick(Reader& in, uint32_t small) {
    const uint8_t b = in.u8();
    return b < 0xF0 ? b % small : in.u32();
}

// Sections of scope, element, count and entries; a count may claim more
// entries than follow, and stray bytes may trail.
std::vector<uint8_t> dataBlock(Reader& in) {
    std::vector<uint8_t> out;
    const int sections = in.u8() % 4;
    for (int s = 0; s < sections; ++s) {
        big32(out, pick(in, 6));
        big32(out, pick(in, 3));
        const uint32_t count = pick(in, 8);
        big32(out, count);
        const uint32_t written = in.u8() < 0xF0 ? count : in.u8() % 8;
        for (uint32_t i = 0; i < written && i < 16; ++i) {
            big32(out, pick(in, 8));
            big32(out, in.u32());
        }
    }
    const std::vector<uint8_t> tail = in.bytes(in.u8() % 4 == 0 ? in.u8() % 12 : 0);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

CFTypeRef buildValue(Reader& in, const std::string& key, int depth);

CFMutableDictionaryRef buildDictionary(Reader& in, CFMutableDictionaryRef dict, int depth) {
    const int count = in.u8() % 12;
    for (int i = 0; i < count; ++i) {
        const uint8_t k = in.u8();
        std::string key;
        if (k < 0xC0) {
            key = kKeys[k % 8];
        } else {
            const std::vector<uint8_t> bytes = in.bytes(in.u8() % 16);
            key.assign(bytes.begin(), bytes.end());
            key = key.c_str(); // a C text ends at its first NUL
        }
        Ref keyRef(makeString(key));
        Ref value(buildValue(in, key, depth + 1));
        if (in.u8() % 8 == 0)
            CFDictionaryRemoveValue(dict, keyRef.p);
        else
            CFDictionarySetValue(dict, keyRef.p, value.p);
    }
    return dict;
}

CFTypeRef buildValue(Reader& in, const std::string& key, int depth) {
    switch (in.u8() % 10) {
    case 0: {
        const SInt32 v = in.i32();
        return CFNumberCreate(nullptr, kCFNumberSInt32Type, &v);
    }
    case 1: {
        const int64_t v = static_cast<int64_t>(in.u64());
        return CFNumberCreate(nullptr, kCFNumberSInt64Type, &v);
    }
    case 2: {
        const float v = in.f32();
        return CFNumberCreate(nullptr, kCFNumberFloat32Type, &v);
    }
    case 3: {
        const double v = in.f64();
        return CFNumberCreate(nullptr, kCFNumberFloat64Type, &v);
    }
    case 4: {
        const std::vector<uint8_t> bytes = in.bytes(in.u16() % 1024);
        return CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
    }
    case 5: {
        const std::vector<uint8_t> bytes = dataBlock(in);
        return CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
    }
    case 6: {
        const std::vector<uint8_t> bytes = in.bytes(in.u8() % 32);
        return makeString(std::string(bytes.begin(), bytes.end()).c_str());
    }
    case 7:
        if (depth < 3)
            return buildDictionary(in,
                                   CFDictionaryCreateMutable(nullptr, 0,
                                                             &kCFTypeDictionaryKeyCallBacks,
                                                             &kCFTypeDictionaryValueCallBacks),
                                   depth);
        return makeString("deep");
    case 8: {
        // The component's own value for the key.
        SInt32 v = 0;
        if (key == "type") v = static_cast<SInt32>(kRegistered.componentType);
        if (key == "subtype") v = static_cast<SInt32>(kRegistered.componentSubType);
        if (key == "manufacturer") v = static_cast<SInt32>(kRegistered.componentManufacturer);
        if (key == "name" || key == "element-name") return makeString("Preset");
        return CFNumberCreate(nullptr, kCFNumberSInt32Type, &v);
    }
    default: {
        std::vector<CFTypeRef> values;
        const int n = depth < 3 ? in.u8() % 4 : 0;
        for (int i = 0; i < n; ++i) values.push_back(buildValue(in, key, depth + 1));
        CFArrayRef array = CFArrayCreate(
            nullptr, values.data(), static_cast<CFIndex>(values.size()), &kCFTypeArrayCallBacks);
        for (CFTypeRef v : values) CFRelease(v);
        return array;
    }
    }
}

// What setting a well-formed "data" block must do to the global values, read
// from the block alone: sections in order; a scope of 5 or more fails with
// kAudioUnitErr_InvalidScope; a section for an element the unit does not
// have (global, input and output have element 0 only; group and part none)
// ends the walk; an identifier the element does not hold (the global
// element holds 0 to 5, the others none) fails with
// kAudioUnitErr_InvalidParameter; values set before a failure stay set.
struct Walk {
    OSStatus status = noErr;
    std::vector<uint32_t> values;
};

uint32_t readBig32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// False when the block is not whole sections, each with every entry it
// claims; otherwise the walk's outcome, starting from `values`.
bool walkBlock(CFDataRef data, const std::vector<uint32_t>& values, Walk& walk) {
    const uint8_t* p = CFDataGetBytePtr(data);
    const size_t n = static_cast<size_t>(CFDataGetLength(data));
    for (size_t at = 0; at < n;) {
        if (n - at < 12 || uint64_t(readBig32(p + at + 8)) * 8 > n - at - 12) return false;
        at += 12 + size_t(readBig32(p + at + 8)) * 8;
    }
    walk.values = values;
    for (size_t at = 0; at < n && walk.status == noErr;) {
        const uint32_t scope = readBig32(p + at), element = readBig32(p + at + 4),
                       count = readBig32(p + at + 8);
        at += 12;
        if (scope >= 5) {
            walk.status = kAudioUnitErr_InvalidScope;
            break;
        }
        if (element != 0 || scope >= kAudioUnitScope_Group) break;
        for (uint32_t i = 0; i < count; ++i, at += 8) {
            const uint32_t id = readBig32(p + at);
            if (scope != kAudioUnitScope_Global || id >= 6) {
                walk.status = kAudioUnitErr_InvalidParameter;
                break;
            }
            walk.values[id] = readBig32(p + at + 4);
        }
    }
    return true;
}

bool allowedStatus(OSStatus s) {
    return s == noErr || s == kAudioUnitErr_InvalidPropertyValue ||
           s == kAudioUnitErr_InvalidParameter || s == kAudioUnitErr_InvalidScope;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in(data, size);
    const uint8_t flags = in.u8();

    Unit unit;
    if (flags & 1) FUZZ_CHECK(unit.call(kAudioUnitInitializeSelect) == noErr);

    CFTypeRef state = nullptr;
    if (((flags >> 2) & 7) == 0) {
        state = buildValue(in, "", 0);
    } else if (flags & 2) {
        Ref own(unit.save());
        state = buildDictionary(
            in, CFDictionaryCreateMutableCopy(nullptr, 0, static_cast<CFDictionaryRef>(own.p)), 0);
    } else {
        state =
            buildDictionary(in,
                            CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                      &kCFTypeDictionaryValueCallBacks),
                            0);
    }
    Ref stateRef(state);

    const std::vector<uint32_t> before = unit.parameters();
    std::string nameBefore;
    {
        Ref saved(unit.save());
        nameBefore = checkSaved(static_cast<CFDictionaryRef>(saved.p));
    }

    const OSStatus status = unit.restore(state);
    FUZZ_CHECK(allowedStatus(status));

    Ref saved(unit.save());
    const std::string nameAfter = checkSaved(static_cast<CFDictionaryRef>(saved.p));
    if (status == kAudioUnitErr_InvalidPropertyValue) {
        FUZZ_CHECK(unit.parameters() == before);
        FUZZ_CHECK(nameAfter == nameBefore);
    }
    // Past the checks of the dictionary itself, the "data" block decides the
    // status and the values.
    if (status == noErr || status == kAudioUnitErr_InvalidParameter ||
        status == kAudioUnitErr_InvalidScope) {
        const CFTypeRef block = valueOf(static_cast<CFDictionaryRef>(state), "data");
        Walk walk;
        walk.values = before;
        if (block != nullptr) {
            FUZZ_CHECK(CFGetTypeID(block) == CFDataGetTypeID());
            FUZZ_CHECK(walkBlock(static_cast<CFDataRef>(block), before, walk));
        }
        FUZZ_CHECK(walk.status == status);
        FUZZ_CHECK(unit.parameters() == walk.values);
    }
    if (status == noErr) {
        const CFTypeRef name = valueOf(static_cast<CFDictionaryRef>(state), "name");
        FUZZ_CHECK(nameAfter == (name != nullptr ? stringOf(name) : std::string("Untitled")));
        Unit other;
        FUZZ_CHECK(other.restore(saved.p) == noErr);
        FUZZ_CHECK(other.parameters() == unit.parameters());
    }
    return 0;
}
