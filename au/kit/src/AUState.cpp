// SPDX-License-Identifier: MIT
// Saved state: the class-info dictionary and its "data" block.
//
// The "data" block is a run of sections, one per element that holds
// parameters, every number big-endian:
//   scope (4 bytes), element (4), parameter count n (4),
//   then n entries of parameter identifier (4) and value (4, float bits).
// A saved state comes from outside: its shape is checked whole before any
// value is set, and nothing is read beyond its bytes.
#include <cstring>
#include <new>
#include <vector>

#include "aukit/AUBase.h"

namespace aukit {

namespace {

constexpr SInt32 kSavedStateVersion = 0;

void putBig32(std::vector<UInt8>& out, UInt32 v) {
    out.push_back(static_cast<UInt8>(v >> 24));
    out.push_back(static_cast<UInt8>(v >> 16));
    out.push_back(static_cast<UInt8>(v >> 8));
    out.push_back(static_cast<UInt8>(v));
}

UInt32 getBig32(const UInt8* p) {
    return (static_cast<UInt32>(p[0]) << 24) | (static_cast<UInt32>(p[1]) << 16) |
           (static_cast<UInt32>(p[2]) << 8) | static_cast<UInt32>(p[3]);
}

// Releases a created object on every path.
struct Owned {
    CFTypeRef ref;
    explicit Owned(CFTypeRef r) : ref(r) {
        if (ref == nullptr) throw std::bad_alloc();
    }
    ~Owned() { CFRelease(ref); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
};

void addNumber(CFMutableDictionaryRef dict, CFStringRef key, SInt32 value) {
    Owned number(CFNumberCreate(nullptr, kCFNumberSInt32Type, &value));
    CFDictionarySetValue(dict, key, number.ref);
}

// The value under `key` as a signed 32-bit number: false when absent, not a
// number or not a whole 32-bit value.
bool readNumber(CFDictionaryRef dict, CFStringRef key, SInt32& value) {
    CFTypeRef v = CFDictionaryGetValue(dict, key);
    if (v == nullptr || CFGetTypeID(v) != CFNumberGetTypeID()) return false;
    return CFNumberGetValue(static_cast<CFNumberRef>(v), kCFNumberSInt32Type, &value);
}

// Whether the block is whole sections, each with all the entries it claims.
bool wellFormed(const UInt8* p, size_t length) {
    size_t at = 0;
    while (at < length) {
        if (length - at < 12) return false;
        const UInt64 entries = getBig32(p + at + 8);
        at += 12;
        if (entries * 8 > length - at) return false;
        at += static_cast<size_t>(entries * 8);
    }
    return true;
}

} // namespace

OSStatus AUBase::SaveState(CFPropertyListRef* outData) {
    const ComponentDescription description = GetComponentDescription();
    CFMutableDictionaryRef dict = CFDictionaryCreateMutable(
        nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    Owned holder(dict);
    addNumber(dict, CFSTR("version"), kSavedStateVersion);
    addNumber(dict, CFSTR("type"), static_cast<SInt32>(description.componentType));
    addNumber(dict, CFSTR("subtype"), static_cast<SInt32>(description.componentSubType));
    addNumber(dict, CFSTR("manufacturer"), static_cast<SInt32>(description.componentManufacturer));

    std::vector<UInt8> bytes;
    for (AudioUnitScope s = 0; s < kNumScopes; ++s) {
        for (UInt32 e = 0; e < scopes_[s].GetNumberOfElements(); ++e) {
            const AUElement* element = scopes_[s].GetElement(e);
            const UInt32 n = element->GetNumberOfParameters();
            if (n == 0) continue;
            putBig32(bytes, s);
            putBig32(bytes, e);
            putBig32(bytes, n);
            for (UInt32 id = 0; id < n; ++id) {
                const Float32 value = element->Value(id);
                UInt32 bits;
                std::memcpy(&bits, &value, sizeof bits);
                putBig32(bytes, id);
                putBig32(bytes, bits);
            }
        }
    }
    Owned data(CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size())));
    CFDictionarySetValue(dict, CFSTR("data"), data.ref);
    CFDictionarySetValue(dict, CFSTR("name"), presetName_);
    CFRetain(dict);
    *outData = dict;
    return noErr;
}

OSStatus AUBase::RestoreState(CFPropertyListRef plist) {
    if (plist == nullptr || CFGetTypeID(plist) != CFDictionaryGetTypeID())
        return kAudioUnitErr_InvalidPropertyValue;
    const auto dict = static_cast<CFDictionaryRef>(plist);
    const ComponentDescription description = GetComponentDescription();

    // Everything that can be checked is checked before anything is set.
    if (CFDictionaryGetValue(dict, CFSTR("part")) != nullptr)
        return kAudioUnitErr_InvalidPropertyValue;
    SInt32 version = 0, subtype = 0, manufacturer = 0;
    if (!readNumber(dict, CFSTR("version"), version) || version != kSavedStateVersion)
        return kAudioUnitErr_InvalidPropertyValue;
    if (!readNumber(dict, CFSTR("subtype"), subtype) ||
        static_cast<UInt32>(subtype) != description.componentSubType)
        return kAudioUnitErr_InvalidPropertyValue;
    if (!readNumber(dict, CFSTR("manufacturer"), manufacturer) ||
        static_cast<UInt32>(manufacturer) != description.componentManufacturer)
        return kAudioUnitErr_InvalidPropertyValue;
    CFTypeRef data = CFDictionaryGetValue(dict, CFSTR("data"));
    if (data != nullptr) {
        if (CFGetTypeID(data) != CFDataGetTypeID()) return kAudioUnitErr_InvalidPropertyValue;
        const CFIndex length = CFDataGetLength(static_cast<CFDataRef>(data));
        if (length < 0 || !wellFormed(CFDataGetBytePtr(static_cast<CFDataRef>(data)),
                                      static_cast<size_t>(length)))
            return kAudioUnitErr_InvalidPropertyValue;
    }
    CFTypeRef name = CFDictionaryGetValue(dict, CFSTR("name"));
    if (name != nullptr && CFGetTypeID(name) != CFStringGetTypeID())
        return kAudioUnitErr_InvalidPropertyValue;

    if (data != nullptr) {
        const OSStatus result = ReadSavedData(static_cast<CFDataRef>(data));
        if (result != noErr) return result;
    }
    CFStringRef newName = name != nullptr ? static_cast<CFStringRef>(name) : CFSTR("Untitled");
    CFRetain(newName);
    CFRelease(presetName_);
    presetName_ = newName;
    presetNumber_ = -1;
    return noErr;
}

// Sets the values of a well-formed block, section by section. A scope
// number past the unit's scopes fails with kAudioUnitErr_InvalidScope and an
// unknown parameter with kAudioUnitErr_InvalidParameter, values set before
// staying set; a section for an element that does not exist ends the walk.
OSStatus AUBase::ReadSavedData(CFDataRef data) {
    const UInt8* p = CFDataGetBytePtr(data);
    const size_t length = static_cast<size_t>(CFDataGetLength(data));
    size_t at = 0;
    while (at < length) {
        const UInt32 scope = getBig32(p + at);
        const UInt32 index = getBig32(p + at + 4);
        const UInt32 entries = getBig32(p + at + 8);
        at += 12;
        if (scope >= kNumScopes) return kAudioUnitErr_InvalidScope;
        AUElement* element = scopes_[scope].GetElement(index);
        if (element == nullptr) break;
        for (UInt32 i = 0; i < entries; ++i, at += 8) {
            const UInt32 id = getBig32(p + at);
            const UInt32 bits = getBig32(p + at + 4);
            if (!element->HasParameter(id)) return kAudioUnitErr_InvalidParameter;
            Float32 value;
            std::memcpy(&value, &bits, sizeof value);
            element->Store(id, value);
        }
    }
    return noErr;
}

} // namespace aukit
