// SPDX-License-Identifier: MIT
// Saved state: the class-info dictionary written from a fresh instance, and
// restoring it, with every refusal. A saved state comes from outside, so
// broken ones are refused without reading past their bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host.h"

using host::Unit;

namespace {

// Owns one Core Foundation reference and releases it at the end of the scope, so a reference is
// freed even when an ASSERT leaves the test early. Wrap only what a Create or Copy call or save()
// returned; a value from getKey() is borrowed, and releasing it would take away the dictionary's
// own reference. Copying is deleted because two owners would release the same object twice.
struct Ref {
    CFTypeRef p;
    explicit Ref(CFTypeRef r = nullptr) : p(r) {}
    ~Ref() { CFRelease(p); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
};

// Reads the class info as a host would and hands the reference to the caller, who wraps it in a
// Ref. The checks are EXPECT rather than ASSERT because an ASSERT can only return from a function
// with no result.
CFDictionaryRef save(Unit& u) {
    CFPropertyListRef state = nullptr;
    UInt32 size = sizeof state;
    EXPECT_EQ(
        u.getPropertyRaw(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, size),
        noErr);
    EXPECT_EQ(size, sizeof state);
    return static_cast<CFDictionaryRef>(state);
}

OSStatus restore(Unit& u, CFTypeRef state) {
    CFPropertyListRef p = state;
    return u.setProperty(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, p);
}

// Looks a key up and reads it as a 32-bit integer. A missing key fails the expectation and yields
// -12345, so the caller's comparison fails as well instead of reading an uninitialised value.
SInt32 number(CFDictionaryRef d, const char* key) {
    Ref k(CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8));
    SInt32 v = -12345;
    auto n = static_cast<CFNumberRef>(CFDictionaryGetValue(d, k.p));
    EXPECT_TRUE(n != nullptr && CFGetTypeID(n) == CFNumberGetTypeID()) << key;
    if (n) CFNumberGetValue(n, kCFNumberSInt32Type, &v);
    return v;
}

std::string text(CFTypeRef s) {
    char buf[64] = {};
    if (s == nullptr ||
        !CFStringGetCString(static_cast<CFStringRef>(s), buf, sizeof buf, kCFStringEncodingUTF8))
        return "<none>";
    return buf;
}

// The key string is created anew and released on return, so these helpers rely on a dictionary
// that retains its contents and compares keys by content rather than by address.
void setKey(CFMutableDictionaryRef d, const char* key, CFTypeRef value) {
    Ref k(CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8));
    CFDictionarySetValue(d, k.p, value);
}
void setNumber(CFMutableDictionaryRef d, const char* key, SInt32 v) {
    Ref n(CFNumberCreate(nullptr, kCFNumberSInt32Type, &v));
    setKey(d, key, n.p);
}
void removeKey(CFMutableDictionaryRef d, const char* key) {
    Ref k(CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8));
    CFDictionaryRemoveValue(d, k.p);
}
// The result is borrowed: it is valid only while the dictionary still holds it, and it is null
// when the key is absent.
CFTypeRef getKey(CFDictionaryRef d, const char* key) {
    Ref k(CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8));
    return CFDictionaryGetValue(d, k.p);
}

std::vector<uint8_t> bytesOf(CFDataRef data) {
    const uint8_t* p = CFDataGetBytePtr(data);
    return std::vector<uint8_t>(p, p + CFDataGetLength(data));
}

// Appends the most significant byte first, with shifts of 24, 16, 8 and 0: 6 becomes 00 00 00 06.
// The counter is signed so that it can drop below zero and end the loop.
void big32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}
// Copies the bit pattern without converting the number: 1.0f gives 3F800000.
uint32_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}
// One "data" section: scope, element, then (identifier, value) entries.
std::vector<uint8_t> section(uint32_t scope, uint32_t element,
                             const std::vector<std::pair<uint32_t, float>>& entries,
                             int countAdjust = 0) {
    std::vector<uint8_t> out;
    big32(out, scope);
    big32(out, element);
    // countAdjust lets the header claim a different number of entries than follow. The sum is
    // unsigned, so one entry with 0x7FFFFFFF added is written as 80000000.
    big32(out, uint32_t(entries.size()) + uint32_t(countAdjust));
    for (auto& e : entries) {
        big32(out, e.first);
        big32(out, bits(e.second));
    }
    return out;
}

void setData(CFMutableDictionaryRef d, const std::vector<uint8_t>& bytes) {
    Ref data(CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size())));
    setKey(d, "data", data.p);
}

std::vector<float> values(Unit& u) {
    std::vector<float> v;
    for (AudioUnitParameterID id = 0; id < 6; ++id) v.push_back(u.parameter(id));
    return v;
}

// Six different values, none of them 0 or 1 like the values of a fresh instance, so a parameter
// that was reset, overwritten or swapped shows up in a comparison.
const float kMarked[6] = {0.11f, 0.22f, 0.33f, 0.44f, 0.55f, 0.66f};

void mark(Unit& u) {
    for (AudioUnitParameterID id = 0; id < 6; ++id)
        ASSERT_EQ(u.setParameter(id, kMarked[id]), noErr);
}

} // namespace

TEST(AuState, FreshInstanceSavesTheDocumentedDictionary) {
    Unit u;
    Ref state(save(u));
    auto d = static_cast<CFDictionaryRef>(state.p);
    ASSERT_EQ(CFGetTypeID(d), CFDictionaryGetTypeID());
    // The six keys are the ones checked below: version, type, subtype, manufacturer, name and
    // data. An extra key would fail here.
    EXPECT_EQ(CFDictionaryGetCount(d), 6);
    EXPECT_EQ(number(d, "version"), 0);
    EXPECT_EQ(uint32_t(number(d, "type")), host::fourCC("aufx"));
    EXPECT_EQ(uint32_t(number(d, "subtype")), host::fourCC("ksl5"));
    EXPECT_EQ(uint32_t(number(d, "manufacturer")),
              host::fourCC(host::registrationValue("manufacturer")));
    EXPECT_EQ(text(getKey(d, "name")), "Untitled");
    auto data = static_cast<CFDataRef>(getKey(d, "data"));
    ASSERT_TRUE(data != nullptr && CFGetTypeID(data) == CFDataGetTypeID());
    // The first row is the header: scope 0, element 0, six entries. Each further row is an
    // identifier and the bits of its value, so 00000001 3F800000 sets parameter 1 to 1.0. That
    // makes 12 + 6 * 8 = 60 bytes, or 120 digits.
    static const char kHex[] = "000000000000000000000006"
                               "000000003F800000"
                               "000000013F800000"
                               "0000000200000000"
                               "000000033F800000"
                               "0000000400000000"
                               "000000053F800000";
    std::string hex;
    char two[3];
    for (uint8_t b : bytesOf(data)) {
        std::snprintf(two, sizeof two, "%02X", b);
        hex += two;
    }
    EXPECT_EQ(hex, kHex);
    EXPECT_EQ(hex.size(), 120u);
}

// Only a is marked, so b can get these values from nowhere but the dictionary. Exact comparison of
// floats is right here because the data holds their bit patterns.
TEST(AuState, RestoreReproducesTheValuesInAnotherInstance) {
    Unit a, b;
    mark(a);
    ASSERT_EQ(a.setParameter(5, 2.0f), noErr); // outside the shown range, kept as it is
    Ref state(save(a));
    ASSERT_EQ(restore(b, state.p), noErr);
    std::vector<float> want(kMarked, kMarked + 6);
    want[5] = 2.0f;
    EXPECT_EQ(values(b), want);
}

TEST(AuState, RefusedDictionariesChangeNothing) {
    using Edit = std::function<void(CFMutableDictionaryRef)>;
    // Well-formed data whose 0.5 differs from every marked value, so even one entry applied before
    // a refusal would be noticed.
    const std::vector<uint8_t> good =
        section(0, 0, {{0, 0.5f}, {1, 0.5f}, {2, 0.5f}, {3, 0.5f}, {4, 0.5f}, {5, 0.5f}});
    const struct {
        const char* what;
        Edit edit;
    } cases[] = {
        {"has part", [](CFMutableDictionaryRef d) { setNumber(d, "part", 0); }},
        {"no version", [](CFMutableDictionaryRef d) { removeKey(d, "version"); }},
        {"version 1", [](CFMutableDictionaryRef d) { setNumber(d, "version", 1); }},
        {"version as text", [](CFMutableDictionaryRef d) { setKey(d, "version", CFSTR("0")); }},
        {"version not whole",
         [](CFMutableDictionaryRef d) {
             // Cut down to an integer, 0.5 would become 0, the accepted version; the refusal shows
             // that the fraction is not silently dropped.
             double v = 0.5;
             Ref n(CFNumberCreate(nullptr, kCFNumberFloat64Type, &v));
             setKey(d, "version", n.p);
         }},
        {"no subtype", [](CFMutableDictionaryRef d) { removeKey(d, "subtype"); }},
        {"other subtype",
         [](CFMutableDictionaryRef d) { setNumber(d, "subtype", SInt32(host::fourCC("ksl6"))); }},
        {"no manufacturer", [](CFMutableDictionaryRef d) { removeKey(d, "manufacturer"); }},
        {"other manufacturer", [](CFMutableDictionaryRef d) { setNumber(d, "manufacturer", 1); }},
        {"data as text", [](CFMutableDictionaryRef d) { setKey(d, "data", CFSTR("data")); }},
        {"name as number", [](CFMutableDictionaryRef d) { setNumber(d, "name", 3); }},
        {"data cut inside an entry",
         [&](CFMutableDictionaryRef d) {
             // Leaves 57 of 60 bytes: the header, five whole entries and 5 bytes of the sixth.
             setData(d, std::vector<uint8_t>(good.begin(), good.end() - 3));
         }},
        {"data cut inside the header",
         [&](CFMutableDictionaryRef d) {
             // One byte short of the 12-byte header, so the count itself is incomplete.
             setData(d, std::vector<uint8_t>(good.begin(), good.begin() + 11));
         }},
        {"count larger than the entries",
         [](CFMutableDictionaryRef d) {
             // The header claims three entries, which need 36 bytes, while the block has 28.
             setData(d, section(0, 0, {{0, 0.5f}, {1, 0.5f}}, +1));
         }},
        {"count far larger than the block",
         [](CFMutableDictionaryRef d) {
             // The count becomes 0x80000000. Multiplied by 8 in 32 bits it wraps to 0, so a length
             // check done that way would accept the block.
             setData(d, section(0, 0, {{0, 0.5f}}, 0x7FFFFFFF));
         }},
        {"bytes after the last section",
         [&](CFMutableDictionaryRef d) {
             // Works on a copy because the other cases share good. The single extra byte is too
             // short to be another section header.
             auto bytes = good;
             bytes.push_back(0);
             setData(d, bytes);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Unit source, target;
        Ref saved(save(source));
        Ref copy(CFDictionaryCreateMutableCopy(nullptr, 0, static_cast<CFDictionaryRef>(saved.p)));
        // Apart from the edit, the dictionary is acceptable and carries new data and a new name.
        // The edit therefore has to come last: it is the only reason for a refusal, and it may
        // replace the data or name set here.
        setData(const_cast<CFMutableDictionaryRef>(static_cast<CFDictionaryRef>(copy.p)), good);
        setKey(const_cast<CFMutableDictionaryRef>(static_cast<CFDictionaryRef>(copy.p)), "name",
               CFSTR("Kept out"));
        c.edit(const_cast<CFMutableDictionaryRef>(static_cast<CFDictionaryRef>(copy.p)));
        mark(target);
        EXPECT_EQ(restore(target, copy.p), kAudioUnitErr_InvalidPropertyValue);
        EXPECT_EQ(values(target), std::vector<float>(kMarked, kMarked + 6));
        // Saving again shows the name, which values() does not cover: it must still be that of a
        // fresh instance, not "Kept out".
        Ref after(save(target));
        EXPECT_EQ(text(getKey(static_cast<CFDictionaryRef>(after.p), "name")), "Untitled");
    }
}

TEST(AuState, NotADictionaryIsRefused) {
    Unit u;
    EXPECT_EQ(restore(u, CFSTR("state")), kAudioUnitErr_InvalidPropertyValue);
    EXPECT_EQ(restore(u, nullptr), kAudioUnitErr_InvalidPropertyValue);
    // A 4-byte integer stands where the property carries a pointer to a dictionary.
    UInt32 tiny = 0;
    EXPECT_EQ(u.setProperty(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, tiny),
              kAudioUnitErr_InvalidPropertyValue);
}

// Unlike the malformed blocks above, these are structurally whole but name something that may not
// exist. Entries before the fault stay applied and nothing after it is: in the first case
// parameters 0 and 1 change, identifier 6 is refused, and parameter 3 keeps 0.44. A missing
// element stops the walk in the same way but still reports noErr.
TEST(AuState, DataIsAppliedUpToItsFirstFault) {
    const struct {
        const char* what;
        std::vector<std::vector<uint8_t>> sections;
        OSStatus status;
        std::vector<float> after;
    } cases[] = {
        {"identifier 6 in the third entry",
         {section(0, 0, {{0, 0.9f}, {1, 0.8f}, {6, 0.7f}, {3, 0.6f}})},
         kAudioUnitErr_InvalidParameter,
         {0.9f, 0.8f, 0.33f, 0.44f, 0.55f, 0.66f}},
        {"scope 5 in the second section",
         {section(0, 0, {{2, 0.9f}}), section(5, 0, {{3, 0.8f}})},
         kAudioUnitErr_InvalidScope,
         {0.11f, 0.22f, 0.9f, 0.44f, 0.55f, 0.66f}},
        {"an element that does not exist ends the walk",
         {section(0, 0, {{4, 0.9f}}), section(0, 1, {{5, 0.8f}}), section(0, 0, {{0, 0.7f}})},
         noErr,
         {0.11f, 0.22f, 0.33f, 0.44f, 0.9f, 0.66f}},
        {"a parameter of the input element",
         {section(1, 0, {{0, 0.9f}})},
         kAudioUnitErr_InvalidParameter,
         {0.11f, 0.22f, 0.33f, 0.44f, 0.55f, 0.66f}},
        {"empty data", {}, noErr, {0.11f, 0.22f, 0.33f, 0.44f, 0.55f, 0.66f}},
        {"no clamping",
         {section(0, 0, {{5, 2.0f}, {0, -1.0f}})},
         noErr,
         {-1.0f, 0.22f, 0.33f, 0.44f, 0.55f, 2.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Unit u;
        mark(u);
        Ref saved(save(u));
        auto d = CFDictionaryCreateMutableCopy(nullptr, 0, static_cast<CFDictionaryRef>(saved.p));
        Ref copy(d);
        std::vector<uint8_t> bytes;
        // Sections are joined with nothing between them; a case without sections gives a data
        // value of zero length.
        for (auto& s : c.sections) bytes.insert(bytes.end(), s.begin(), s.end());
        setData(d, bytes);
        EXPECT_EQ(restore(u, d), c.status);
        EXPECT_EQ(values(u), c.after);
    }
}

TEST(AuState, NameAndTypeOnRestore) {
    Unit u;
    Ref saved(save(u));
    auto d = CFDictionaryCreateMutableCopy(nullptr, 0, static_cast<CFDictionaryRef>(saved.p));
    // Ref keeps only an untyped constant reference, so d stays as the mutable handle while copy
    // does the releasing.
    Ref copy(d);
    setNumber(d, "type", SInt32(host::fourCC("aumf"))); // the type is not compared
    setKey(d, "name", CFSTR("Warm"));
    ASSERT_EQ(restore(u, d), noErr);
    Ref named(save(u));
    EXPECT_EQ(text(getKey(static_cast<CFDictionaryRef>(named.p), "name")), "Warm");
    // The unit is called "Warm" at this point, so the result shows that a dictionary without a
    // name is accepted and resets the name instead of leaving the old one.
    removeKey(d, "name");
    ASSERT_EQ(restore(u, d), noErr);
    Ref untitled(save(u));
    EXPECT_EQ(text(getKey(static_cast<CFDictionaryRef>(untitled.p), "name")), "Untitled");
}
