// SPDX-License-Identifier: MIT
// The component layer: the base of every component object, the reading of
// request records, and the entry dispatch that opens instances.
#pragma once

#include <cstring>
#include <mutex>

#include "aukit/Platform.h"

namespace aukit {

// Argument `index` (0 = the first argument after the component instance) of
// a request record; see ComponentRequest.h for the layout.
template <class T>
T RequestSlot(const ComponentParameters* params, unsigned slot) {
    T value;
    std::memcpy(&value,
                reinterpret_cast<const unsigned char*>(params->params) + slot * sizeof(long),
                sizeof(T));
    return value;
}
template <class T>
T RequestArg(const ComponentParameters* params, unsigned index) {
    return RequestSlot<T>(params, index + 1);
}

// Whether the record carries at least `count` arguments. On Linux the record's
// size field is the project's own (argument slots, in bytes) and is checked;
// on a Mac the system builds the record and its size is taken as it comes.
inline bool RequestHasArgs(const ComponentParameters* params, unsigned count) {
#if defined(__APPLE__)
    (void)params;
    (void)count;
    return true;
#else
    return params->paramSize >= count * sizeof(long);
#endif
}

class ComponentBase {
public:
    explicit ComponentBase(ComponentInstance instance) : instance_(instance) {}
    virtual ~ComponentBase() = default;
    ComponentBase(const ComponentBase&) = delete;
    ComponentBase& operator=(const ComponentBase&) = delete;

    // Runs right after construction, inside the open request, under the open
    // mutex; the host's opening thread. May allocate (and throw).
    virtual void PostConstructor() {}
    // Runs on close, before the object is deleted; the host's closing thread,
    // with no render running. May free, must not throw.
    virtual void PreDestructor() {}
    // The component's version, 0xMMMMmmbb. Any thread; no allocation.
    virtual UInt32 Version() { return 0; }

    ComponentInstance GetComponentInstance() const { return instance_; }
    // The component's type, subtype and manufacturer from its registration.
    ComponentDescription GetComponentDescription() const;
    // Set by the factory's open: the instance is an audio component instance,
    // whose registration is read through the audio component calls.
    void SetOpenedByFactory() { openedByFactory_ = true; }

    // Close, can-do and version requests; badComponentSelector for the rest.
    static OSStatus ComponentEntryDispatch(ComponentParameters* params, ComponentBase* This);
    // The component selectors that this layer answers.
    static bool CanDoComponentSelector(SInt16 selector);
    // The close request of either way in: PreDestructor, then the object is
    // deleted.
    static OSStatus Close(ComponentBase* This);

private:
    ComponentInstance instance_;
    bool openedByFactory_ = false;
};

// The process-wide mutex held while an instance is created.
struct ComponentInitLocker {
    static std::mutex sComponentOpenMutex;
};

} // namespace aukit
