// SPDX-License-Identifier: MIT
// The factory of a component class for the audio component mechanism: the
// function that a bundle's registration names (factoryFunction) returns one
// plug-in interface record per instance. The record opens and closes the
// instance, and its Lookup hands out, for every selector that AUBase serves,
// a method with the platform's signature for it. Each method calls the same
// AUBase request function that a component request record reaches through
// ComponentEntryPoint, under the same exception rules, so both ways in give
// the same answers.
#pragma once

#include <new>
#include <type_traits>

#include "aukit/AUBase.h"
#include "aukit/ComponentEntryPoint.h"

namespace aukit {

template <class Class>
class AudioComponentPlugIn {
public:
    // Any thread. Allocates the record; null when memory runs out.
    static AudioComponentPlugInInterface* Factory(const AudioComponentDescription*) {
        Instance* instance =
            new (std::nothrow) Instance{{&Open, &Close, &Lookup, nullptr}, nullptr};
        return instance != nullptr ? &instance->plugIn : nullptr;
    }

private:
    // The record the host holds; `self` points at its first member.
    struct Instance {
        AudioComponentPlugInInterface plugIn;
        Class* object;
    };
    static Instance* InstanceOf(void* self) { return static_cast<Instance*>(self); }

    // The open request: the same creation under the open mutex as the
    // component entry's; a second open of one record is refused.
    static OSStatus Open(void* self, AudioComponentInstance component) {
        Instance* instance = InstanceOf(self);
        if (instance == nullptr || instance->object != nullptr) return kAudio_ParamError;
        return ComponentEntryPoint<Class>::Open(reinterpret_cast<ComponentInstance>(component),
                                                [instance](Class* This) {
                                                    This->SetOpenedByFactory();
                                                    instance->object = This;
                                                });
    }

    // Destroys the instance, if it was opened, and the record.
    static OSStatus Close(void* self) {
        Instance* instance = InstanceOf(self);
        if (instance == nullptr) return kAudio_ParamError;
        OSStatus result = noErr;
        if (instance->object != nullptr)
            result = GuardedRequest([instance] { return ComponentBase::Close(instance->object); });
        delete instance;
        return result;
    }

    template <auto Function>
    struct Method;
    template <class... Args, OSStatus (AUBase::*Function)(Args...)>
    struct Method<Function> {
        static OSStatus Call(void* self, Args... args) {
            Instance* instance = InstanceOf(self);
            if (instance == nullptr || instance->object == nullptr) return kAudio_ParamError;
            AUBase* unit = instance->object;
            return GuardedRequest([&] { return (unit->*Function)(args...); });
        }
    };

    // Null for a selector that is not served.
    static AudioComponentMethod Lookup(SInt16 selector) {
        switch (selector) {
#define AUKIT_METHOD(selector, function, method)                                                   \
    case selector:                                                                                 \
        static_assert(std::is_same<decltype(&Method<&AUBase::function>::Call), method>::value,     \
                      #method " is the signature of the method for " #selector);                   \
        return reinterpret_cast<AudioComponentMethod>(&Method<&AUBase::function>::Call);
            AUKIT_AUDIO_UNIT_REQUESTS(AUKIT_METHOD)
#undef AUKIT_METHOD
        default: return nullptr;
        }
    }
};

} // namespace aukit
