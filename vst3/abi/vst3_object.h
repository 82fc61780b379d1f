// SPDX-License-Identifier: MIT
// Helpers for objects that hand out interfaces of vst3_abi.h: reference
// counting, one "facet" per interface (the interface head followed by a
// pointer back to its object) and the three FUnknown methods every facet's
// table starts with. Used by the plug-in and by the test host's own objects.
#pragma once

#include <atomic>
#include <new>

#include "vst3_abi.h"

namespace kresl5::vst3 {

// An interface head with the object that owns it. The head comes first, so a
// pointer to the head is a pointer to the facet.
template <typename Interface, typename Owner>
struct Facet {
    Interface head;
    Owner* owner;
};

template <typename Owner, typename Interface>
Owner* ownerOf(Interface* head) {
    return reinterpret_cast<Facet<Interface, Owner>*>(head)->owner;
}

// An object with a reference count: created with one reference, deleted when
// the last one goes.
class RefCounted {
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    uint32 addRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32 release() {
        const uint32 left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~RefCounted() = default;

private:
    std::atomic<uint32> refs_{1};
};

// Hands out an interface: stores it in *obj with one more reference. Owner
// must have addRef().
template <typename Owner, typename Interface>
tresult handOut(Owner* owner, Interface* head, void** obj) {
    owner->addRef();
    *obj = head;
    return kResultOk;
}

// The FUnknown methods of a facet, forwarded to its owner, which answers
// query(iid, obj) (obj not null) and counts references.
template <typename Owner, typename Interface>
tresult KRESL5_VST3_CALL facetQueryInterface(FUnknown* self, const char* iid, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!self) return kInvalidArgument;
    if (!iid) return kNoInterface;
    return ownerOf<Owner>(reinterpret_cast<Interface*>(self))->query(iid, obj);
}

template <typename Owner, typename Interface>
uint32 KRESL5_VST3_CALL facetAddRef(FUnknown* self) {
    return self ? ownerOf<Owner>(reinterpret_cast<Interface*>(self))->addRef() : 0;
}

template <typename Owner, typename Interface>
uint32 KRESL5_VST3_CALL facetRelease(FUnknown* self) {
    return self ? ownerOf<Owner>(reinterpret_cast<Interface*>(self))->release() : 0;
}

#define KRESL5_VST3_FACET_UNKNOWN(Owner, Interface)                                                \
    &::kresl5::vst3::facetQueryInterface<Owner, Interface>,                                        \
        &::kresl5::vst3::facetAddRef<Owner, Interface>,                                            \
        &::kresl5::vst3::facetRelease<Owner, Interface>

} // namespace kresl5::vst3
