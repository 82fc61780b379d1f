// SPDX-License-Identifier: MIT
// The host side of the component mechanism on Linux: how a caller of an
// entry builds a request record. The layout is the 64-bit platform's:
//
//   flags (1 byte), paramSize (1 byte), what (2 bytes), 4 bytes padding,
//   then `long` slots: slot 0 the component instance, slots 1.. the request's
//   arguments in their declared order. Each argument is stored at the start of
//   its own zeroed slot (a 32-bit value in the first 4 bytes, a float as its
//   bits, a pointer whole). paramSize is the byte count of the argument slots
//   after slot 0.
//
// Example, a parameter get:
//   Float32 v;
//   ComponentRequest r(kAudioUnitGetParameterSelect, instance);
//   r.arg(AudioUnitParameterID{3}).arg(AudioUnitScope{0}).arg(AudioUnitElement{0}).arg(&v);
//   OSStatus s = entry(r.record(), instance->storage);
#pragma once

#include <cstring>
#include <type_traits>

#include "auplatform/CoreServices.h"

class ComponentRequest {
public:
    static constexpr unsigned kMaxArguments = 15;

    ComponentRequest(SInt16 what, ComponentInstance instance) {
        std::memset(bytes_, 0, sizeof bytes_);
        record()->what = what;
        store(0, instance);
    }

    // Appends the next argument; arguments beyond kMaxArguments are dropped.
    template <class T>
    ComponentRequest& arg(T value) {
        static_assert(std::is_trivially_copyable<T>::value && sizeof(T) <= sizeof(long),
                      "an argument fills at most one slot");
        if (count_ < kMaxArguments) {
            store(1 + count_, value);
            ++count_;
            record()->paramSize = static_cast<UInt8>(count_ * sizeof(long));
        }
        return *this;
    }

    ComponentParameters* record() { return reinterpret_cast<ComponentParameters*>(bytes_); }

private:
    template <class T>
    void store(unsigned slot, T value) {
        std::memcpy(bytes_ + kSlotsAt + slot * sizeof(long), &value, sizeof(T));
    }

    static constexpr size_t kSlotsAt = offsetof(ComponentParameters, params);
    alignas(
        ComponentParameters) unsigned char bytes_[kSlotsAt + (1 + kMaxArguments) * sizeof(long)];
    unsigned count_ = 0;
};
