// What the Audio Unit targets share: the component's registration as the
// component mechanism hands it over (the codes come from the bundle's
// registration data, through the build), and a unit opened through
// Kresl5Entry (the shared host helpers, tests/support/au_unit.h).
#pragma once

#include "Kresl5.h"
#include "au_unit.h"
#include "fuzz_support.h"

namespace fuzz {

using ausupport::fourCharCode;

constexpr ComponentDescription kRegistered = {fourCharCode(KRESL5_AU_type), fourCharCode(KRESL5_AU_subtype),
                                              fourCharCode(KRESL5_AU_manufacturer), 0, 0};

// One opened instance, driven through Kresl5Entry with request records made
// as the component mechanism makes them.
class Unit : public ausupport::Unit {
public:
    Unit() : ausupport::Unit(kEntries, ausupport::Route::Entry, kRegistered) {
        FUZZ_CHECK(openStatus == noErr);
        FUZZ_CHECK(storage() != nullptr);
    }
    ~Unit() { FUZZ_CHECK(close() == noErr); }

private:
    static OSStatus entry(ComponentParameters* params, void* storage) {
        return Kresl5Entry(params, static_cast<Kresl5*>(storage));
    }
    static constexpr ausupport::Entries kEntries = {&entry, &Kresl5Factory};
};

} // namespace fuzz
