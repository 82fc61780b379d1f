// SPDX-License-Identifier: MIT
// Linux stand-in for the few CoreFoundation types and functions that the kit
// layer and the effect use: reference-counted strings, numbers, data blocks,
// dictionaries and arrays. On a Mac this folder is not built; the real
// framework takes its place under the same names.
//
// Objects are plain records with a type tag and a reference count. Everything
// that inspects or frees an object works from the tag alone, so a host that
// carries its own copy of these functions (the tests do) exchanges objects with
// the module freely, as two users of the one framework would.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "auplatform/MacTypes.h"

typedef long CFIndex;
typedef unsigned long CFTypeID;
typedef uint32_t CFStringEncoding;
typedef const void* CFTypeRef;
typedef const void* CFAllocatorRef;
typedef const void* CFPropertyListRef;

namespace auplatform {

// The type tags; CFGetTypeID answers them.
enum : uint32_t {
    kTagString = 7,
    kTagNumber = 22,
    kTagData = 20,
    kTagDictionary = 18,
    kTagArray = 19,
};

// The head of every object. A constant object (the CFSTR strings) is never
// counted and never freed.
struct ObjectHead {
    uint32_t tag;
    uint32_t constant;
    std::atomic<int32_t> refs;
    constexpr ObjectHead(uint32_t t, bool isConstant)
        : tag(t), constant(isConstant ? 1u : 0u), refs(1) {}
};

struct StringObject {
    ObjectHead head;
    const char* text; // zero-terminated UTF-8
    CFIndex length;   // bytes, without the terminator
    char* owned;      // the heap copy of a created string, null for a constant
    constexpr StringObject(const char* t, CFIndex n)
        : head(kTagString, true), text(t), length(n), owned(nullptr) {}
};

constexpr CFIndex constantLength(const char* s) {
    CFIndex n = 0;
    while (s[n] != '\0') ++n;
    return n;
}

} // namespace auplatform

typedef const struct auplatform::StringObject* CFStringRef;
typedef const struct NumberObjectTag* CFNumberRef;
typedef const struct DataObjectTag* CFDataRef;
typedef const struct DictionaryObjectTag* CFDictionaryRef;
typedef struct DictionaryObjectTag* CFMutableDictionaryRef;
typedef const struct ArrayObjectTag* CFArrayRef;

// A constant string: one statically initialised object per use, never
// created or released at run time.
#define CFSTR(literal)                                                                             \
    ([]() -> CFStringRef {                                                                         \
        static const ::auplatform::StringObject constantString(                                    \
            literal, ::auplatform::constantLength(literal));                                       \
        return &constantString;                                                                    \
    }())

constexpr CFStringEncoding kCFStringEncodingUTF8 = 0x08000100;
constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;

// Number types (the platform's numbering); the stand-in stores the four below.
typedef CFIndex CFNumberType;
constexpr CFNumberType kCFNumberSInt32Type = 3;
constexpr CFNumberType kCFNumberSInt64Type = 4;
constexpr CFNumberType kCFNumberFloat32Type = 5;
constexpr CFNumberType kCFNumberFloat64Type = 6;

// Dictionary callbacks: the stand-in always retains keys and values and
// compares keys with CFEqual; these records exist so calls read as on the
// platform.
struct CFDictionaryKeyCallBacks {
    int unused;
};
struct CFDictionaryValueCallBacks {
    int unused;
};
struct CFArrayCallBacks {
    int unused;
};
extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;
extern const CFArrayCallBacks kCFTypeArrayCallBacks;

CFTypeRef CFRetain(CFTypeRef object);
void CFRelease(CFTypeRef object);
CFTypeID CFGetTypeID(CFTypeRef object);
CFIndex CFGetRetainCount(CFTypeRef object);
Boolean CFEqual(CFTypeRef a, CFTypeRef b);

CFTypeID CFStringGetTypeID();
CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* text,
                                      CFStringEncoding encoding);
// Copies the text and a terminator into buffer; false (buffer untouched) when
// it does not fit in bufferSize bytes or the encoding is not UTF-8.
Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize,
                           CFStringEncoding encoding);
CFIndex CFStringGetLength(CFStringRef string);

CFTypeID CFNumberGetTypeID();
CFNumberRef CFNumberCreate(CFAllocatorRef alloc, CFNumberType type, const void* value);
// Converts to the asked type; false when the conversion is not exact.
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* value);
CFNumberType CFNumberGetType(CFNumberRef number);

CFTypeID CFDataGetTypeID();
CFDataRef CFDataCreate(CFAllocatorRef alloc, const uint8_t* bytes, CFIndex length);
CFIndex CFDataGetLength(CFDataRef data);
const uint8_t* CFDataGetBytePtr(CFDataRef data);

CFTypeID CFDictionaryGetTypeID();
CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef alloc, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks);
CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef alloc, CFIndex capacity,
                                                     CFDictionaryRef source);
void CFDictionarySetValue(CFMutableDictionaryRef dict, const void* key, const void* value);
void CFDictionaryRemoveValue(CFMutableDictionaryRef dict, const void* key);
const void* CFDictionaryGetValue(CFDictionaryRef dict, const void* key);
CFIndex CFDictionaryGetCount(CFDictionaryRef dict);

CFTypeID CFArrayGetTypeID();
CFArrayRef CFArrayCreate(CFAllocatorRef alloc, const void** values, CFIndex count,
                         const CFArrayCallBacks* callBacks);
CFIndex CFArrayGetCount(CFArrayRef array);
const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index);
