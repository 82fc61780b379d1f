// SPDX-License-Identifier: MIT
// The entry of a component class.
#pragma once

#include <mutex>
#include <new>

#include "aukit/AUBase.h"
#include "aukit/ComponentBase.h"

namespace aukit {

// Runs one request so that no exception leaves it: std::bad_alloc answers
// memFullErr, a thrown OSStatus or OSErr its value, anything else -1.
template <class Request>
OSStatus GuardedRequest(Request&& request) noexcept {
    try {
        return request();
    } catch (const std::bad_alloc&) {
        return memFullErr;
    } catch (OSStatus status) {
        return status;
    } catch (OSErr status) {
        return static_cast<OSStatus>(status);
    } catch (...) {
        return -1;
    }
}

// The entry of a component class: opens instances and routes every other
// request, each under GuardedRequest.
template <class Class>
class ComponentEntryPoint {
public:
    static OSStatus Dispatch(ComponentParameters* params, Class* obj) {
        if (params == nullptr) return paramErr;
        if (params->what == kComponentOpenSelect) {
            const ComponentInstance instance = RequestSlot<ComponentInstance>(params, 0);
            return Open(instance, [instance](Class* This) {
                SetComponentInstanceStorage(instance, reinterpret_cast<Handle>(This));
            });
        }
        return GuardedRequest([&] { return AUBase::ComponentEntryDispatch(params, obj); });
    }

    // Creates an instance on `instance` and hands it to `keep`, all under the
    // process-wide open mutex. When construction fails the object is freed and
    // `keep` is not called.
    template <class Keep>
    static OSStatus Open(ComponentInstance instance, Keep&& keep) {
        return GuardedRequest([&]() -> OSStatus {
            std::lock_guard<std::mutex> lock(ComponentInitLocker::sComponentOpenMutex);
            if (instance == nullptr) return paramErr;
            Class* This = new Class(instance);
            try {
                This->PostConstructor();
            } catch (...) {
                delete This;
                throw;
            }
            keep(This);
            return noErr;
        });
    }
};

} // namespace aukit
