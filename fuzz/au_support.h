// SPDX-License-Identifier: MIT
// What the Audio Unit targets share: the component's registration as the
// component mechanism hands it over (the codes come from the bundle's
// registration data, through the build), and a unit opened through either
// way in (the shared host helpers, tests/support/au_unit.h).
#pragma once

#include <vector>

#include "Kresl5.h"
#include "au_unit.h"
#include "fuzz_support.h"

namespace fuzz {

using ausupport::fourCharCode;

constexpr ComponentDescription kRegistered = {fourCharCode(KRESL5_AU_type),
                                              fourCharCode(KRESL5_AU_subtype),
                                              fourCharCode(KRESL5_AU_manufacturer), 0, 0};

// One opened instance, driven through Kresl5Entry with request records made
// as the component mechanism makes them, or through the factory's plug-in
// interface record and the methods its Lookup gives.
class Unit : public ausupport::Unit {
public:
    explicit Unit(ausupport::Route route = ausupport::Route::Entry)
        : ausupport::Unit(kEntries, route, kRegistered) {
        FUZZ_CHECK(openStatus == noErr);
        FUZZ_CHECK(route != ausupport::Route::Entry || storage() != nullptr);
    }
    ~Unit() { FUZZ_CHECK(close() == noErr); }

    // The status of every Audio Unit request (positive selector) is added to
    // `log` when one is given.
    std::vector<OSStatus>* log = nullptr;
    template <class... Args>
    OSStatus call(SInt16 what, Args... args) {
        const OSStatus status = ausupport::Unit::call(what, args...);
        if (log != nullptr && what > 0) log->push_back(status);
        return status;
    }

private:
    static OSStatus entry(ComponentParameters* params, void* storage) {
        return Kresl5Entry(params, static_cast<Kresl5*>(storage));
    }
    static constexpr ausupport::Entries kEntries = {&entry, &Kresl5Factory};
};

} // namespace fuzz
