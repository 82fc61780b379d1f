// SPDX-License-Identifier: MIT
// The component-mechanism stand-in: see CoreServices.h.
#include "auplatform/CoreServices.h"

// Reads and writes the storage pointer and the description directly in the caller's instance
// record; no state is kept elsewhere.
void SetComponentInstanceStorage(ComponentInstance instance, Handle storage) {
    if (instance != nullptr) instance->storage = static_cast<void*>(storage);
}

Handle GetComponentInstanceStorage(ComponentInstance instance) {
    return instance != nullptr ? static_cast<Handle>(instance->storage) : nullptr;
}

// The three handles are ignored and nothing is written through them.
OSErr GetComponentInfo(Component component, ComponentDescription* description, Handle, Handle,
                       Handle) {
    if (component == nullptr || description == nullptr) return paramErr;
    *description = component->description;
    return noErr;
}
