// SPDX-License-Identifier: MIT
#include "aukit/ComponentBase.h"

#include <new>

namespace aukit {

// Identifies a component instance, answers which basic selectors it supports, and carries out the
// close and version requests. The description comes from the audio component calls for an instance
// opened by a factory on a Mac, and from GetComponentInfo otherwise. A failed lookup is thrown as
// an OSStatus, so callers need a handler for it.
std::mutex ComponentInitLocker::sComponentOpenMutex;

ComponentDescription ComponentBase::GetComponentDescription() const {
#if defined(__APPLE__)
    if (openedByFactory_) {
        AudioComponentDescription found{};
        const OSStatus result = AudioComponentGetDescription(
            AudioComponentInstanceGetComponent(reinterpret_cast<AudioComponentInstance>(instance_)),
            &found);
        if (result != noErr) throw result;
        // Only the three codes are copied; the other fields stay zero.
        ComponentDescription description{};
        description.componentType = found.componentType;
        description.componentSubType = found.componentSubType;
        description.componentManufacturer = found.componentManufacturer;
        return description;
    }
#endif
    // On Linux the stand-in's instance record carries the registration for
    // both ways in.
    ComponentDescription description{};
    const OSErr result = GetComponentInfo(reinterpret_cast<Component>(instance_), &description,
                                          nullptr, nullptr, nullptr);
    if (result != noErr) throw static_cast<OSStatus>(result);
    return description;
}

bool ComponentBase::CanDoComponentSelector(SInt16 selector) {
    switch (selector) {
    case kComponentOpenSelect:
    case kComponentCloseSelect:
    case kComponentCanDoSelect:
    case kComponentVersionSelect: return true;
    default: return false;
    }
}

OSStatus ComponentBase::Close(ComponentBase* This) {
    // Runs while the derived object is still whole, because virtual calls made from a base
    // destructor no longer reach derived overrides. This must not be used after Close.
    This->PreDestructor();
    delete This;
    return noErr;
}

OSStatus ComponentBase::ComponentEntryDispatch(ComponentParameters* params, ComponentBase* This) {
    switch (params->what) {
    case kComponentCloseSelect: return Close(This);
    // The version number travels back in the status result, so a nonzero value here is not an
    // error.
    case kComponentVersionSelect: return static_cast<OSStatus>(This->Version());
    default: return badComponentSelector;
    }
}

} // namespace aukit
