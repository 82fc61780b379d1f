// The entry of a component class.
#pragma once

#include <mutex>
#include <new>

#include "aukit/AUBase.h"
#include "aukit/ComponentBase.h"

namespace aukit {

// The entry of a component class: opens instances and routes every other
// request. No exception leaves it: std::bad_alloc answers memFullErr, a
// thrown OSStatus or OSErr its value, anything else -1.
template <class Class>
class ComponentEntryPoint {
public:
    static OSStatus Dispatch(ComponentParameters* params, Class* obj) {
        if (params == nullptr) return paramErr;
        try {
            if (params->what == kComponentOpenSelect) {
                std::lock_guard<std::mutex> lock(ComponentInitLocker::sComponentOpenMutex);
                const ComponentInstance instance = RequestSlot<ComponentInstance>(params, 0);
                if (instance == nullptr) return paramErr;
                Class* This = new Class(instance);
                try {
                    This->PostConstructor();
                } catch (...) {
                    delete This;
                    throw;
                }
                SetComponentInstanceStorage(instance, reinterpret_cast<Handle>(This));
                return noErr;
            }
            return AUBase::ComponentEntryDispatch(params, obj);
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
};

} // namespace aukit
