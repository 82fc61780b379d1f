// SPDX-License-Identifier: MIT
// The CoreFoundation stand-in: see CoreFoundation.h.
#include "auplatform/CoreFoundation.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

using auplatform::ObjectHead;
using auplatform::StringObject;

// Reference-counted strings, numbers, data blocks, dictionaries and arrays, each a heap record
// that begins with an ObjectHead. A Create call hands back an object with a count of one, which
// the caller gives up through CFRelease; containers take a reference of their own to what they
// hold and drop it when they are destroyed. The accessors check the tag first, so null or an
// object of another type gives zero, null or false instead of a misread. Only the reference count
// is atomic: the contents of a dictionary have no lock, so threads that share one while it changes
// must coordinate themselves.
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks{0};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks{0};
const CFArrayCallBacks kCFTypeArrayCallBacks{0};

// The head must stay the first member here and in the other object types, because headOf and
// destroy convert between the object's address and its head without any offset.
struct NumberObjectTag {
    ObjectHead head{auplatform::kTagNumber, false};
    CFNumberType type;
    // CFNumberCreate zeroes both value fields and fills the one that type selects, so type must be
    // consulted before either is read.
    int64_t integer; // for the integer types
    double real;     // for the float types
};

struct DataObjectTag {
    ObjectHead head{auplatform::kTagData, false};
    std::vector<uint8_t> bytes;
};

struct DictionaryObjectTag {
    ObjectHead head{auplatform::kTagDictionary, false};
    // Pairs stay in insertion order and are searched linearly with CFEqual. No two keys are equal,
    // and the dictionary owns one reference to every key and value.
    std::vector<std::pair<CFTypeRef, CFTypeRef>> entries;
};

struct ArrayObjectTag {
    ObjectHead head{auplatform::kTagArray, false};
    std::vector<CFTypeRef> values;
};

namespace {

// The public reference types are const, yet the count has to change through them, hence the
// const_cast. CFSTR objects really are const, so callers test the constant flag before they write
// to the head.
ObjectHead* headOf(CFTypeRef object) {
    return const_cast<ObjectHead*>(static_cast<const ObjectHead*>(object));
}

bool isA(CFTypeRef object, uint32_t tag) { return object != nullptr && headOf(object)->tag == tag; }

// Runs once the last reference is gone. The records have no virtual destructor, so the tag picks
// the type to delete; a new object type needs its own case here or it falls to the default and is
// not freed.
void destroy(ObjectHead* head) {
    switch (head->tag) {
    case auplatform::kTagString: {
        auto* s = reinterpret_cast<StringObject*>(head);
        // Only created strings get here, since CFRelease turns constants away, so both the text
        // copy and the record came from new.
        delete[] s->owned;
        delete s;
        break;
    }
    case auplatform::kTagNumber: delete reinterpret_cast<NumberObjectTag*>(head); break;
    case auplatform::kTagData: delete reinterpret_cast<DataObjectTag*>(head); break;
    case auplatform::kTagDictionary: {
        auto* d = reinterpret_cast<DictionaryObjectTag*>(head);
        // The vector holds bare pointers, so deleting the record would not release the contents.
        // Each release may in turn destroy a nested container, which makes this recursive.
        for (auto& e : d->entries) {
            CFRelease(e.first);
            CFRelease(e.second);
        }
        delete d;
        break;
    }
    case auplatform::kTagArray: {
        auto* a = reinterpret_cast<ArrayObjectTag*>(head);
        for (CFTypeRef v : a->values) CFRelease(v);
        delete a;
        break;
    }
    default: break;
    }
}

} // namespace

CFTypeRef CFRetain(CFTypeRef object) {
    if (object != nullptr && !headOf(object)->constant)
        headOf(object)->refs.fetch_add(1, std::memory_order_relaxed);
    return object;
}

void CFRelease(CFTypeRef object) {
    if (object == nullptr || headOf(object)->constant) return;
    // fetch_sub gives the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes writes by threads that released earlier visible before the
    // object is torn down.
    if (headOf(object)->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy(headOf(object));
}

CFTypeID CFGetTypeID(CFTypeRef object) { return object != nullptr ? headOf(object)->tag : 0; }

CFIndex CFGetRetainCount(CFTypeRef object) {
    if (object == nullptr) return 0;
    // A constant has no meaningful count, so it reports the largest 32-bit signed value.
    return headOf(object)->constant ? 0x7fffffff
                                    : headOf(object)->refs.load(std::memory_order_relaxed);
}

// Strings and data compare by content and numbers by value. Dictionaries and arrays are equal only
// when they are the same object, so two arrays with the same elements differ, also as dictionary
// keys.
Boolean CFEqual(CFTypeRef a, CFTypeRef b) {
    if (a == b) return true;
    if (a == nullptr || b == nullptr || CFGetTypeID(a) != CFGetTypeID(b)) return false;
    if (isA(a, auplatform::kTagString)) {
        auto* x = static_cast<const StringObject*>(a);
        auto* y = static_cast<const StringObject*>(b);
        return x->length == y->length &&
               std::memcmp(x->text, y->text, static_cast<size_t>(x->length)) == 0;
    }
    if (isA(a, auplatform::kTagData)) {
        return static_cast<const DataObjectTag*>(a)->bytes ==
               static_cast<const DataObjectTag*>(b)->bytes;
    }
    if (isA(a, auplatform::kTagNumber)) {
        // Numbers are equal by value, whatever type they were made with.
        auto* x = static_cast<const NumberObjectTag*>(a);
        auto* y = static_cast<const NumberObjectTag*>(b);
        const auto real = [](const NumberObjectTag* n) {
            return n->type == kCFNumberFloat32Type || n->type == kCFNumberFloat64Type;
        };
        // Two integers are compared as int64, because large values could lose digits as doubles.
        // Otherwise both sides become doubles: integer 3 equals Float32 3.0, but Float32 0.1
        // differs from Float64 0.1 because it was rounded before it was widened.
        if (!real(x) && !real(y)) return x->integer == y->integer;
        const double u = real(x) ? x->real : static_cast<double>(x->integer);
        const double v = real(y) ? y->real : static_cast<double>(y->integer);
        return u == v;
    }
    return false;
}

CFTypeID CFStringGetTypeID() { return auplatform::kTagString; }

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* text, CFStringEncoding encoding) {
    if (text == nullptr || encoding != kCFStringEncodingUTF8) return nullptr;
    const size_t n = std::strlen(text);
    char* copy = new (std::nothrow) char[n + 1];
    if (copy == nullptr) return nullptr;
    // Copying n + 1 bytes takes the terminator along.
    std::memcpy(copy, text, n + 1);
    auto* s = new (std::nothrow) StringObject(copy, static_cast<CFIndex>(n));
    if (s == nullptr) {
        delete[] copy;
        return nullptr;
    }
    // The StringObject constructor marks its object as constant. Clearing the flag turns counting
    // on, starting from the one reference the constructor set; without this the string would never
    // be freed.
    s->head.constant = 0;
    s->owned = copy;
    return s;
}

Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize,
                           CFStringEncoding encoding) {
    if (!isA(string, auplatform::kTagString) || buffer == nullptr ||
        encoding != kCFStringEncodingUTF8)
        return false;
    // The terminator needs one byte beyond the length: a 3-byte text is refused at bufferSize 3
    // and fits at 4. Zero and negative sizes are refused too.
    if (bufferSize <= string->length) return false;
    std::memcpy(buffer, string->text, static_cast<size_t>(string->length));
    buffer[string->length] = '\0';
    return true;
}

CFIndex CFStringGetLength(CFStringRef string) {
    return isA(string, auplatform::kTagString) ? string->length : 0;
}

CFTypeID CFNumberGetTypeID() { return auplatform::kTagNumber; }

// Reads exactly as many bytes as the type calls for, through memcpy, so value need not be aligned.
// An unsupported type gives null.
CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType type, const void* value) {
    if (value == nullptr) return nullptr;
    auto* n = new (std::nothrow) NumberObjectTag;
    if (n == nullptr) return nullptr;
    n->type = type;
    n->integer = 0;
    n->real = 0.0;
    switch (type) {
    case kCFNumberSInt32Type: {
        int32_t v;
        std::memcpy(&v, value, sizeof v);
        n->integer = v;
        break;
    }
    case kCFNumberSInt64Type: {
        int64_t v;
        std::memcpy(&v, value, sizeof v);
        n->integer = v;
        break;
    }
    case kCFNumberFloat32Type: {
        float v;
        std::memcpy(&v, value, sizeof v);
        n->real = v;
        break;
    }
    case kCFNumberFloat64Type: {
        double v;
        std::memcpy(&v, value, sizeof v);
        n->real = v;
        break;
    }
    default: delete n; return nullptr;
    }
    return n;
}

CFNumberType CFNumberGetType(CFNumberRef number) {
    // Zero is none of the supported number types, so it marks an object that is not a number.
    return isA(number, auplatform::kTagNumber) ? number->type : 0;
}

// The converted result is stored even when the answer is false, so a caller that wants to keep a
// default must convert into a temporary. Only a null value, an object that is not a number or an
// unknown type leaves the target untouched.
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* value) {
    if (!isA(number, auplatform::kTagNumber) || value == nullptr) return false;
    const bool isReal =
        number->type == kCFNumberFloat32Type || number->type == kCFNumberFloat64Type;
    switch (type) {
    case kCFNumberSInt32Type:
    case kCFNumberSInt64Type: {
        int64_t v = number->integer;
        bool exact = true;
        if (isReal) {
            const double r = number->real;
            // The bounds lie just inside the int64 range of about 9.22e18, so the cast below
            // cannot overflow. A stored 2.5 fails the trunc test: 0 is written and false returned.
            exact = std::isfinite(r) && r == std::trunc(r) && r >= -9.2e18 && r <= 9.2e18;
            v = exact ? static_cast<int64_t>(r) : 0;
        }
        if (type == kCFNumberSInt32Type) {
            const auto narrow = static_cast<int32_t>(v);
            // Detects lost high bits: 4294967297 narrows to 1, which no longer equals v, so the
            // answer is false.
            exact = exact && narrow == v;
            std::memcpy(value, &narrow, sizeof narrow);
        } else {
            std::memcpy(value, &v, sizeof v);
        }
        return exact;
    }
    case kCFNumberFloat32Type: {
        const double r = isReal ? number->real : static_cast<double>(number->integer);
        const auto f = static_cast<float>(r);
        std::memcpy(value, &f, sizeof f);
        // 0.5 survives the trip through float and gives true, 0.1 as a double does not. NaN never
        // equals itself, so it is accepted separately.
        return static_cast<double>(f) == r || std::isnan(r);
    }
    case kCFNumberFloat64Type: {
        const double r = isReal ? number->real : static_cast<double>(number->integer);
        std::memcpy(value, &r, sizeof r);
        return true;
    }
    default: return false;
    }
}

CFTypeID CFDataGetTypeID() { return auplatform::kTagData; }

CFDataRef CFDataCreate(CFAllocatorRef, const uint8_t* bytes, CFIndex length) {
    if (length < 0 || (length > 0 && bytes == nullptr)) return nullptr;
    auto* d = new (std::nothrow) DataObjectTag;
    if (d == nullptr) return nullptr;
    // Allocating the vector's storage can throw; the catch turns that into the null that callers
    // test for.
    try {
        d->bytes.assign(bytes, bytes + length);
    } catch (...) {
        delete d;
        return nullptr;
    }
    return d;
}

CFIndex CFDataGetLength(CFDataRef data) {
    return isA(data, auplatform::kTagData) ? static_cast<CFIndex>(data->bytes.size()) : 0;
}

// The pointer goes into the object's own storage and is good only while the data object is alive.
const uint8_t* CFDataGetBytePtr(CFDataRef data) {
    return isA(data, auplatform::kTagData) ? data->bytes.data() : nullptr;
}

CFTypeID CFDictionaryGetTypeID() { return auplatform::kTagDictionary; }

// Capacity and callbacks are ignored; the dictionary starts empty and grows as needed.
CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex,
                                                 const CFDictionaryKeyCallBacks*,
                                                 const CFDictionaryValueCallBacks*) {
    return new (std::nothrow) DictionaryObjectTag;
}

CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef, CFIndex,
                                                     CFDictionaryRef source) {
    if (!isA(source, auplatform::kTagDictionary)) return nullptr;
    auto* d = new (std::nothrow) DictionaryObjectTag;
    if (d == nullptr) return nullptr;
    // The copy is shallow: both dictionaries share the same key and value objects, each holding
    // its own references.
    for (const auto& e : source->entries) CFDictionarySetValue(d, e.first, e.second);
    return d;
}

void CFDictionarySetValue(CFMutableDictionaryRef dict, const void* key, const void* value) {
    if (!isA(dict, auplatform::kTagDictionary) || key == nullptr || value == nullptr) return;
    // The new value is retained before the old one is released. If both are the same object and
    // the dictionary holds its only reference, the opposite order would destroy it and then store
    // a dangling pointer.
    CFRetain(value);
    for (auto& e : dict->entries) {
        if (CFEqual(e.first, key)) {
            CFRelease(e.second);
            // The key already stored stays in place, so the caller's equal key is not retained on
            // this path.
            e.second = value;
            return;
        }
    }
    CFRetain(key);
    dict->entries.emplace_back(key, value);
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef dict, const void* key) {
    if (!isA(dict, auplatform::kTagDictionary)) return;
    for (auto it = dict->entries.begin(); it != dict->entries.end(); ++it) {
        if (CFEqual(it->first, key)) {
            CFRelease(it->first);
            CFRelease(it->second);
            dict->entries.erase(it);
            // Erasing invalidates the iterator, so the loop must end here; keys are unique, so
            // nothing is left to find.
            return;
        }
    }
}

// The result is borrowed: it holds until the entry is replaced or removed or the dictionary is
// destroyed, unless the caller retains it.
const void* CFDictionaryGetValue(CFDictionaryRef dict, const void* key) {
    if (!isA(dict, auplatform::kTagDictionary)) return nullptr;
    for (const auto& e : dict->entries)
        if (CFEqual(e.first, key)) return e.second;
    return nullptr;
}

CFIndex CFDictionaryGetCount(CFDictionaryRef dict) {
    return isA(dict, auplatform::kTagDictionary) ? static_cast<CFIndex>(dict->entries.size()) : 0;
}

CFTypeID CFArrayGetTypeID() { return auplatform::kTagArray; }

CFArrayRef CFArrayCreate(CFAllocatorRef, const void** values, CFIndex count,
                         const CFArrayCallBacks*) {
    if (count < 0 || (count > 0 && values == nullptr)) return nullptr;
    auto* a = new (std::nothrow) ArrayObjectTag;
    if (a == nullptr) return nullptr;
    for (CFIndex i = 0; i < count; ++i) {
        // Null elements are allowed, since CFRetain and CFRelease both ignore null.
        CFRetain(values[i]);
        a->values.push_back(values[i]);
    }
    return a;
}

CFIndex CFArrayGetCount(CFArrayRef array) {
    return isA(array, auplatform::kTagArray) ? static_cast<CFIndex>(array->values.size()) : 0;
}

// Returns a borrowed reference. Null can mean a bad index or a stored null element;
// CFArrayGetCount tells them apart.
const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index) {
    if (!isA(array, auplatform::kTagArray) || index < 0 ||
        index >= static_cast<CFIndex>(array->values.size()))
        return nullptr;
    return array->values[static_cast<size_t>(index)];
}
