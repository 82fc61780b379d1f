#include "aukit/ComponentBase.h"

#include <new>

namespace aukit {

std::mutex ComponentInitLocker::sComponentOpenMutex;

ComponentDescription ComponentBase::GetComponentDescription() const {
    ComponentDescription description{};
    const OSErr result =
        GetComponentInfo(reinterpret_cast<Component>(instance_), &description, nullptr, nullptr, nullptr);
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

OSStatus ComponentBase::ComponentEntryDispatch(ComponentParameters* params, ComponentBase* This) {
    switch (params->what) {
    case kComponentCloseSelect:
        This->PreDestructor();
        delete This;
        return noErr;
    case kComponentVersionSelect: return static_cast<OSStatus>(This->Version());
    default: return badComponentSelector;
    }
}

} // namespace aukit
