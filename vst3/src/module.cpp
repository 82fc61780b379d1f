// SPDX-License-Identifier: MIT
// The module: its factory with the two classes, its exported entry points,
// and what the component and the controller share (the saved state on a
// host's stream, the link to the connected peer).
#include "kresl5_vst3.h"

#if defined(_WIN32)
// Windows builds name their exports in a module definition file.
#define KRESL5_VST3_EXPORT
#else
#define KRESL5_VST3_EXPORT __attribute__((visibility("default")))
#endif

namespace kresl5::vst3plugin {

// A stored value is always a normalised value: a NaN becomes the default.
bool readState(IBStream* stream, ParameterSet& parameters) {
    if (!stream) return false;
    return core::readStateFrom(
        parameters,
        [&](void* bytes, size_t wanted) -> int64 {
            int32 got = 0;
            if (stream->vtbl->read(stream, bytes, static_cast<int32>(wanted), &got) != kResultOk)
                return -1;
            return got;
        },
        core::NanRule::useDefault);
}

bool writeState(IBStream* stream, const ParameterSet& parameters) {
    if (!stream) return false;
    return core::writeStateTo(parameters, [&](const void* bytes, size_t size) -> int64 {
        int32 put = 0;
        // The interface's write takes a pointer to writable bytes; it only reads them.
        if (stream->vtbl->write(stream, const_cast<void*>(bytes), static_cast<int32>(size), &put) !=
            kResultOk)
            return -1;
        return put;
    });
}

tresult PeerLink::connect(IConnectionPoint* other) {
    if (!other) return kInvalidArgument;
    if (peer_) return kResultFalse;
    vst3::addRef(other);
    peer_ = other;
    return kResultOk;
}

tresult PeerLink::disconnect(IConnectionPoint* other) {
    if (!other || other != peer_) return kInvalidArgument;
    drop();
    return kResultOk;
}

tresult PeerLink::send(IMessage* message) {
    return peer_ ? peer_->vtbl->notify(peer_, message) : kResultFalse;
}

void PeerLink::drop() {
    if (!peer_) return;
    IConnectionPoint* p = peer_;
    peer_ = nullptr;
    vst3::release(p);
}

namespace {

struct ClassEntry {
    const Tuid* cid;
    const char* category;
    const char* name;
    uint32 flags;
    const char* subCategories;
};

const ClassEntry kClasses[] = {
    {&kComponentCid, kVstAudioEffectClass, "Kresl5", kDistributable, kPlugTypeFxDistortion},
    {&kControllerCid, kVstComponentControllerClass, "Kresl5 Controller", 0, ""},
};
constexpr int32 kClassCount = sizeof kClasses / sizeof kClasses[0];
// The interfaces' version: hosts and validators read the number, and check
// what 3.7 added (IProcessContextRequirements) only for 3.7 or later.
constexpr const char* kSdkVersion = "VST 3.7.14";

const ClassEntry* classAt(int32 index) {
    return index >= 0 && index < kClassCount ? &kClasses[index] : nullptr;
}

// The factory is one static object; its reference count is kept for the
// host's sake, but it is never deleted.
struct Factory {
    IPluginFactory3 head;
    std::atomic<uint32> refs;
};

Factory& factoryOf(FUnknown* head) { return *reinterpret_cast<Factory*>(head); }

tresult KRESL5_VST3_CALL factoryQuery(FUnknown* self, const char* iid, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (sameTuid(iid, kFUnknownIid) || sameTuid(iid, kIPluginFactoryIid) ||
        sameTuid(iid, kIPluginFactory2Iid) || sameTuid(iid, kIPluginFactory3Iid)) {
        factoryOf(self).refs.fetch_add(1, std::memory_order_relaxed);
        *obj = self;
        return kResultOk;
    }
    return kNoInterface;
}

uint32 KRESL5_VST3_CALL factoryAddRef(FUnknown* self) {
    return factoryOf(self).refs.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32 KRESL5_VST3_CALL factoryRelease(FUnknown* self) {
    std::atomic<uint32>& refs = factoryOf(self).refs;
    uint32 now = refs.load(std::memory_order_relaxed);
    while (now > 0 && !refs.compare_exchange_weak(now, now - 1, std::memory_order_relaxed)) {}
    return now > 0 ? now - 1 : 0;
}

tresult KRESL5_VST3_CALL getFactoryInfo(IPluginFactory3*, PFactoryInfo* info) {
    if (!info) return kInvalidArgument;
    core::copyText(info->vendor, kVendor, sizeof info->vendor - 1);
    core::copyText(info->url, "", sizeof info->url - 1);
    core::copyText(info->email, "", sizeof info->email - 1);
    info->flags = kFactoryUnicode;
    return kResultOk;
}

int32 KRESL5_VST3_CALL countClasses(IPluginFactory3*) { return kClassCount; }

template <typename Info>
void fillCommon(const ClassEntry& c, Info& info) {
    std::memcpy(info.cid, c.cid->bytes, sizeof c.cid->bytes);
    info.cardinality = kManyInstances;
    core::copyText(info.category, c.category, sizeof info.category - 1);
}

tresult KRESL5_VST3_CALL getClassInfo(IPluginFactory3*, int32 index, PClassInfo* info) {
    const ClassEntry* c = classAt(index);
    if (!info || !c) return kInvalidArgument;
    fillCommon(*c, *info);
    core::copyText(info->name, c->name, sizeof info->name - 1);
    return kResultOk;
}

tresult KRESL5_VST3_CALL getClassInfo2(IPluginFactory3*, int32 index, PClassInfo2* info) {
    const ClassEntry* c = classAt(index);
    if (!info || !c) return kInvalidArgument;
    fillCommon(*c, *info);
    core::copyText(info->name, c->name, sizeof info->name - 1);
    info->classFlags = c->flags;
    core::copyText(info->subCategories, c->subCategories, sizeof info->subCategories - 1);
    core::copyText(info->vendor, kVendor, sizeof info->vendor - 1);
    core::copyText(info->version, kVersion, sizeof info->version - 1);
    core::copyText(info->sdkVersion, kSdkVersion, sizeof info->sdkVersion - 1);
    return kResultOk;
}

tresult KRESL5_VST3_CALL getClassInfoUnicode(IPluginFactory3*, int32 index, PClassInfoW* info) {
    const ClassEntry* c = classAt(index);
    if (!info || !c) return kInvalidArgument;
    fillCommon(*c, *info);
    core::copyText(info->name, c->name, 64 - 1);
    info->classFlags = c->flags;
    core::copyText(info->subCategories, c->subCategories, sizeof info->subCategories - 1);
    core::copyText(info->vendor, kVendor, 64 - 1);
    core::copyText(info->version, kVersion, 64 - 1);
    core::copyText(info->sdkVersion, kSdkVersion, 64 - 1);
    return kResultOk;
}

tresult KRESL5_VST3_CALL setHostContext(IPluginFactory3*, FUnknown*) { return kResultOk; }

// Makes a new object of the class cid and hands out its interface iid.
template <typename Head>
tresult handOutNew(Head* head, const char* iid, void** obj) {
    if (!head) return kOutOfMemory;
    FUnknown* unknown = asUnknown(head);
    const tresult r = unknown->vtbl->queryInterface(unknown, iid, obj);
    vst3::release(unknown); // the creation's own reference
    return r;
}

tresult KRESL5_VST3_CALL createInstance(IPluginFactory3*, FIDString cid, FIDString iid,
                                        void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !iid) return kInvalidArgument;
    if (sameTuid(cid, kComponentCid)) return handOutNew(Component::create(), iid, obj);
    if (sameTuid(cid, kControllerCid)) return handOutNew(Controller::create(), iid, obj);
    return kNoInterface;
}

const IPluginFactory3::Vtbl kFactoryTable = {
    &factoryQuery, &factoryAddRef,  &factoryRelease, &getFactoryInfo,      &countClasses,
    &getClassInfo, &createInstance, &getClassInfo2,  &getClassInfoUnicode, &setHostContext,
};

Factory gFactory = {{&kFactoryTable}, {0}};

} // namespace
} // namespace kresl5::vst3plugin

using kresl5::vst3plugin::gFactory;

// Any thread the host loads plug-ins on: the module's one factory, with one
// more reference for the caller.
extern "C" KRESL5_VST3_EXPORT kresl5::vst3::IPluginFactory* GetPluginFactory() {
    gFactory.refs.fetch_add(1, std::memory_order_relaxed);
    return &gFactory.head;
}

// Called once after loading and once before unloading. The module holds
// nothing that needs setting up or tearing down.
#if defined(_WIN32)
extern "C" bool InitDll() { return true; }
extern "C" bool ExitDll() { return true; }
#else
extern "C" KRESL5_VST3_EXPORT bool ModuleEntry(void*) { return true; }
extern "C" KRESL5_VST3_EXPORT bool ModuleExit() { return true; }
#endif
