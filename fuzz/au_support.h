// What the Audio Unit targets share: the component's registration as the
// component mechanism hands it over (the codes come from the bundle's
// registration data, through the build).
#pragma once

#include "Kresl5.h"
#include "auplatform/ComponentRequest.h"
#include "auplatform/CoreServices.h"
#include "fuzz_support.h"

namespace fuzz {

constexpr OSType fourCharCode(const char (&s)[5]) {
    return (OSType(uint8_t(s[0])) << 24) | (OSType(uint8_t(s[1])) << 16) | (OSType(uint8_t(s[2])) << 8) |
           OSType(uint8_t(s[3]));
}

constexpr ComponentDescription kRegistered = {fourCharCode(KRESL5_AU_type), fourCharCode(KRESL5_AU_subtype),
                                              fourCharCode(KRESL5_AU_manufacturer), 0, 0};

// One opened instance, driven through Kresl5Entry with request records made
// as the component mechanism makes them.
class Unit {
public:
    Unit() : record_{kRegistered, nullptr, nullptr} {
        FUZZ_CHECK(call(kComponentOpenSelect) == noErr);
        FUZZ_CHECK(record_.storage != nullptr);
    }
    ~Unit() { FUZZ_CHECK(call(kComponentCloseSelect) == noErr); }
    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;

    template <class... Args>
    OSStatus call(SInt16 what, Args... args) {
        ComponentRequest request(what, &record_);
        (request.arg(args), ...);
        return Kresl5Entry(request.record(), static_cast<Kresl5*>(record_.storage));
    }
    AudioUnit instance() { return &record_; }

private:
    ComponentInstanceRecord record_;
};

} // namespace fuzz
