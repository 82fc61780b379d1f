// SPDX-License-Identifier: MIT
#include "kresl5/vst3host.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "kresl5/loader.h"

namespace kresl5::vst3host {

// The 64-bit Windows case must come first, because _WIN32 is defined there too and the second test
// would otherwise claim it.
const char* bundleArch() {
#if defined(_WIN32) && defined(_WIN64)
    return "x86_64-win";
#elif defined(_WIN32)
    return "x86-win";
#elif defined(__x86_64__)
    return "x86_64-linux";
#elif defined(__aarch64__)
    return "aarch64-linux";
#else
    return "unknown-linux";
#endif
}

// Builds the library path from the bundle's own folder name: on x86-64 Linux "/p/Kresl5.vst3/"
// becomes "/p/Kresl5.vst3/Contents/x86_64-linux/Kresl5.so". A path that stat cannot find is
// returned unchanged, which leaves it to Library::open in Module::open to report the error.
std::string libraryInBundle(const std::string& bundle) {
    struct stat info {};
    if (stat(bundle.c_str(), &info) != 0 || !(info.st_mode & S_IFDIR)) return bundle;
    // Trailing separators go first, or the part after the last one would be an empty name. The
    // size test keeps a bare "/" from being emptied.
    std::string folder = bundle;
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    const size_t slash = folder.find_last_of("/\\");
    std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
    // The suffix is cut only from a longer name, so a folder called just ".vst3" keeps its name.
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".vst3") == 0)
        name.resize(name.size() - 5);
#if defined(_WIN32)
    const char* extension = ".vst3";
#else
    const char* extension = ".so";
#endif
    return folder + "/Contents/" + bundleArch() + "/" + name + extension;
}

// Stops at the first zero or at capacity, whichever comes first, so a buffer without a terminator
// is not read past its end. Each unit from 0x80 up becomes one '?', which means a character stored
// as a surrogate pair shows as two.
std::string narrow(const char16* text, size_t capacity) {
    std::string s;
    for (size_t i = 0; i < capacity && text[i] != 0; ++i)
        s += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
    return s;
}

// Gives 32 upper-case hex digits, two per byte, in memory order. The buffer holds two digits and
// the terminator.
std::string tuidText(const char* cid) {
    std::string s;
    char hex[3];
    for (int i = 0; i < 16; ++i) {
        // Going through uint8_t stops sign extension: where char is signed, the byte 0xAB would
        // otherwise widen to FFFFFFAB, and the three-character buffer would keep only "FF".
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(static_cast<uint8_t>(cid[i])));
        s += hex;
    }
    return s;
}

// ---- MemoryStream

const IBStream::Vtbl MemoryStream::kTable = {
    KRESL5_VST3_FACET_UNKNOWN(MemoryStream, IBStream),
    &MemoryStream::read,
    &MemoryStream::write,
    &MemoryStream::seek,
    &MemoryStream::tell,
};

// The facet pairs the function table with a pointer back to this object, and the static functions
// below use it to get from an IBStream to the stream's bytes and position.
MemoryStream::MemoryStream(std::vector<uint8_t> bytes, int32 chunk)
    : facet_{{&kTable}, this}, bytes_(std::move(bytes)), chunk_(chunk) {}

// Answers for the base interface and IBStream with the same pointer, since there is one facet. The
// other query methods here follow the same pattern for their own interface.
tresult MemoryStream::query(const char* iid, void** obj) {
    if (sameTuid(iid, kFUnknownIid) || sameTuid(iid, kIBStreamIid))
        return handOut(this, stream(), obj);
    return kNoInterface;
}

// Copies from the current position and advances by what was copied. Reaching the end is not an
// error: the result is kResultOk with done at 0. With 10 bytes and a chunk of 4, repeated requests
// for 10 yield 4, 4, 2 and then 0, so a caller must go by done and not by the result.
tresult MemoryStream::read(IBStream* self, void* buffer, int32 n, int32* done) {
    MemoryStream& s = *ownerOf<MemoryStream>(self);
    // Cleared before the checks, so a rejected call also reports zero bytes.
    if (done) *done = 0;
    if (!buffer || n < 0) return kInvalidArgument;
    // A seek may leave the position beyond the end. The inner min holds the subtraction at zero in
    // that case, where it would otherwise wrap to a huge unsigned count.
    size_t count =
        std::min(static_cast<size_t>(n), s.bytes_.size() - std::min(s.position_, s.bytes_.size()));
    if (s.chunk_ > 0) count = std::min(count, static_cast<size_t>(s.chunk_));
    if (count > 0) std::memcpy(buffer, s.bytes_.data() + s.position_, count);
    s.position_ += count;
    if (done) *done = static_cast<int32>(count);
    return kResultOk;
}

// Overwrites from the current position and grows the buffer as needed. A positive chunk limits
// each call, so with a chunk of 4 a write of 10 stores 4 and reports 4; the caller has to offer
// the rest again.
tresult MemoryStream::write(IBStream* self, void* buffer, int32 n, int32* done) {
    MemoryStream& s = *ownerOf<MemoryStream>(self);
    if (done) *done = 0;
    if (!buffer || n < 0) return kInvalidArgument;
    size_t count = static_cast<size_t>(n);
    if (s.chunk_ > 0) count = std::min(count, static_cast<size_t>(s.chunk_));
    // Growth happens before the copy and fills new bytes with zero, so a gap left by seeking past
    // the end reads back as zeros.
    if (s.bytes_.size() < s.position_ + count) s.bytes_.resize(s.position_ + count);
    if (count > 0) std::memcpy(s.bytes_.data() + s.position_, buffer, count);
    s.position_ += count;
    if (done) *done = static_cast<int32>(count);
    return kResultOk;
}

// Moves the position relative to the start, the current position or the end: with 10 bytes,
// kIBSeekEnd and -4 lead to 6. A target past the end is accepted and does not change the size. An
// unknown mode gets a base of -1 and is refused by the same test as a negative target, with the
// position left as it was.
tresult MemoryStream::seek(IBStream* self, int64 pos, int32 mode, int64* result) {
    MemoryStream& s = *ownerOf<MemoryStream>(self);
    int64 base = mode == kIBSeekSet   ? 0
                 : mode == kIBSeekCur ? static_cast<int64>(s.position_)
                 : mode == kIBSeekEnd ? static_cast<int64>(s.bytes_.size())
                                      : -1;
    if (base < 0 || base + pos < 0) return kInvalidArgument;
    s.position_ = static_cast<size_t>(base + pos);
    if (result) *result = static_cast<int64>(s.position_);
    return kResultOk;
}

tresult MemoryStream::tell(IBStream* self, int64* pos) {
    if (!pos) return kInvalidArgument;
    *pos = static_cast<int64>(ownerOf<MemoryStream>(self)->position_);
    return kResultOk;
}

// ---- ParameterChanges

struct ParameterChanges::Queue : HostCounted {
    explicit Queue(ParamID p) : facet{{&kQueueTable}, this}, id(p) {}
    tresult query(const char* iid, void** obj) {
        if (sameTuid(iid, kFUnknownIid) || sameTuid(iid, kIParamValueQueueIid))
            return handOut(this, &facet.head, obj);
        return kNoInterface;
    }
    static Queue& of(IParamValueQueue* q) { return *ownerOf<Queue>(q); }
    static ParamID KRESL5_VST3_CALL getId(IParamValueQueue* q) { return of(q).id; }
    static int32 KRESL5_VST3_CALL getCount(IParamValueQueue* q) {
        return static_cast<int32>(of(q).points.size());
    }
    static tresult KRESL5_VST3_CALL getPoint(IParamValueQueue* q, int32 index, int32* offset,
                                             ParamValue* value) {
        Queue& s = of(q);
        // An index outside the points or a missing output pointer is refused before either output
        // is written.
        if (index < 0 || static_cast<size_t>(index) >= s.points.size() || !offset || !value)
            return kInvalidArgument;
        *offset = s.points[static_cast<size_t>(index)].first;
        *value = s.points[static_cast<size_t>(index)].second;
        return kResultOk;
    }
    static tresult KRESL5_VST3_CALL addPoint(IParamValueQueue* q, int32 offset, ParamValue value,
                                             int32* index) {
        Queue& s = of(q);
        // The size before the append is the index the new point will have: 0 for the first, 1 for
        // the second.
        if (index) *index = static_cast<int32>(s.points.size());
        s.points.emplace_back(offset, value);
        return kResultOk;
    }
    static const IParamValueQueue::Vtbl kQueueTable;

    Facet<IParamValueQueue, Queue> facet;
    ParamID id;
    std::vector<std::pair<int32, double>> points;
};

// The entries are matched to the table's members by position, so their order must stay that of the
// interface; a plug-in calls through these slots. The same holds for the other tables.
const IParamValueQueue::Vtbl ParameterChanges::Queue::kQueueTable = {
    KRESL5_VST3_FACET_UNKNOWN(ParameterChanges::Queue, IParamValueQueue),
    &Queue::getId,
    &Queue::getCount,
    &Queue::getPoint,
    &Queue::addPoint,
};

const IParameterChanges::Vtbl ParameterChanges::kTable = {
    KRESL5_VST3_FACET_UNKNOWN(ParameterChanges, IParameterChanges),
    &ParameterChanges::count,
    &ParameterChanges::data,
    &ParameterChanges::addData,
};

ParameterChanges::ParameterChanges() : facet_{{&kTable}, this} {}
ParameterChanges::~ParameterChanges() = default;

tresult ParameterChanges::query(const char* iid, void** obj) {
    if (sameTuid(iid, kFUnknownIid) || sameTuid(iid, kIParameterChangesIid))
        return handOut(this, changes(), obj);
    return kNoInterface;
}

// Finds the queue of id by a linear search or appends a new one, so a parameter has one queue
// however often it is added. Queues sit behind unique_ptr because plug-ins hold pointers to their
// facets, and each facet points back at its queue: the vector may reallocate as it grows, but the
// queues themselves stay where they are.
ParameterChanges::Queue* ParameterChanges::queueFor(ParamID id, int32* index) {
    for (size_t i = 0; i < queues_.size(); ++i)
        if (queues_[i]->id == id) {
            if (index) *index = static_cast<int32>(i);
            return queues_[i].get();
        }
    queues_.push_back(std::make_unique<Queue>(id));
    if (index) *index = static_cast<int32>(queues_.size() - 1);
    return queues_.back().get();
}

void ParameterChanges::add(ParamID id, int32 offset, double value) {
    queueFor(id, nullptr)->points.emplace_back(offset, value);
}

// Destroys the queues whatever their reference counts, so queue pointers handed out by data or
// addData end here. unreferenced tells beforehand whether some are still held.
void ParameterChanges::clear() { queues_.clear(); }

bool ParameterChanges::unreferenced() const {
    // The qualified name is needed because the static count of this class, which returns the
    // number of queues, hides the inherited reference count. A count of 1 is the host's own
    // reference.
    if (HostCounted::count() != 1) return false;
    for (const auto& q : queues_)
        if (q->count() != 1) return false;
    return true;
}

int32 ParameterChanges::count(IParameterChanges* self) {
    return static_cast<int32>(ownerOf<ParameterChanges>(self)->queues_.size());
}

// Lends the queue without raising its count; an index out of range gives null.
IParamValueQueue* ParameterChanges::data(IParameterChanges* self, int32 index) {
    ParameterChanges& c = *ownerOf<ParameterChanges>(self);
    if (index < 0 || static_cast<size_t>(index) >= c.queues_.size()) return nullptr;
    return &c.queues_[static_cast<size_t>(index)]->facet.head;
}

// The plug-in's way to queueFor: for an id already present it returns the existing queue and its
// index, not a second queue.
IParamValueQueue* ParameterChanges::addData(IParameterChanges* self, const ParamID* id,
                                            int32* index) {
    if (!id) return nullptr;
    return &ownerOf<ParameterChanges>(self)->queueFor(*id, index)->facet.head;
}

// ---- Module

std::unique_ptr<Module> Module::open(const std::string& bundleOrLibrary, std::string& error) {
    // From here on an early return destroys m, and ~Module undoes just the steps that were
    // completed, as entered_ and factory_ record them.
    std::unique_ptr<Module> m(new Module);
    const std::string path = libraryInBundle(bundleOrLibrary);
    m->library_ = loader::Library::open(path, error);
    if (!m->library_) return nullptr;
#if defined(_WIN32)
    auto entry = reinterpret_cast<InitDllProc>(m->library_->symbol("InitDll"));
    // InitDll is optional: a library without it goes on, and one whose InitDll returns false is
    // rejected. On the other systems a missing ModuleEntry is an error.
    if (entry && !entry()) {
        error = "InitDll failed";
        return nullptr;
    }
#else
    auto entry = reinterpret_cast<ModuleEntryProc>(m->library_->symbol("ModuleEntry"));
    if (!entry) {
        error = path + " does not export ModuleEntry";
        return nullptr;
    }
    if (!entry(nullptr)) {
        error = "ModuleEntry failed";
        return nullptr;
    }
#endif
    // Set after the entry has succeeded, so that the exit function is not called for a module
    // whose entry failed.
    m->entered_ = true;
    auto getFactory = reinterpret_cast<GetFactoryProc>(m->library_->symbol("GetPluginFactory"));
    if (!getFactory) {
        error = path + " does not export GetPluginFactory";
        return nullptr;
    }
    // This reference belongs to the host until it is released, either below or in ~Module.
    IPluginFactory3* f = getFactory();
    if (!f) {
        error = "GetPluginFactory gave no factory";
        return nullptr;
    }
    // The richest factory interface the module answers.
    void* obj = nullptr;
    // Version 3 is tried before 2, and the first answer ends the search; if neither is answered,
    // factoryVersion_ keeps its initial 1. The pointer has the type IPluginFactory3 in all three
    // cases, so callers must check factoryVersion before using functions of the later interfaces.
    for (const auto& [iid, version] :
         {std::pair{kIPluginFactory3Iid, 3}, std::pair{kIPluginFactory2Iid, 2}})
        if (queryInterface(f, iid, &obj) == kResultOk && obj) {
            m->factoryVersion_ = version;
            // The query gave a reference of its own, so the first one is dropped before f is
            // replaced; the module ends up holding exactly one.
            vst3::release(f);
            f = static_cast<IPluginFactory3*>(obj);
            break;
        }
    m->factory_ = f;
    return m;
}

// The factory is released before the exit function runs, while the module is still initialised.
// library_ is a member and is destroyed after this body, so the library is still open for both
// calls.
Module::~Module() {
    if (factory_) vst3::release(factory_);
    if (entered_ && library_) {
#if defined(_WIN32)
        if (auto exit = reinterpret_cast<ExitDllProc>(library_->symbol("ExitDll"))) exit();
#else
        if (auto exit = reinterpret_cast<ModuleExitProc>(library_->symbol("ModuleExit"))) exit();
#endif
    }
}

bool Module::hasSymbol(const char* name) const { return library_ && library_->symbol(name); }

// ---- Effect

namespace {

// The context handed to initialize of the component and of a separate controller. It gives the
// host's name and, if allowed, makes messages; its reference count is what hostObjectsReleased
// looks at.
struct HostApplication : HostCounted {
    HostApplication() : facet{{&kTable}, this} {}
    tresult query(const char* iid, void** obj) {
        if (sameTuid(iid, kFUnknownIid) || sameTuid(iid, kIHostApplicationIid))
            return handOut(this, &facet.head, obj);
        return kNoInterface;
    }
    static tresult KRESL5_VST3_CALL getName(IHostApplication*, char16* name) {
        if (!name) return kInvalidArgument;
        const char text[] = "kresl5-vst3host"; // a String128, NUL-filled
        // The text takes 16 elements with its terminator, and the rest up to 128 are set to zero.
        for (size_t i = 0; i < 128; ++i) name[i] = i < sizeof text ? text[i] : 0;
        return kResultOk;
    }
    // Messages (with their attribute lists), when the host makes them.
    static tresult KRESL5_VST3_CALL createInstance(IHostApplication* self, char* cid, char* iid,
                                                   void** obj) {
        if (!obj) return kInvalidArgument;
        *obj = nullptr;
        HostApplication& a = *ownerOf<HostApplication>(self);
        // Both the class and the interface must be IMessage. With makesMessages off, a plug-in
        // gets the answer of a host that offers no messages at all.
        if (!a.makesMessages || !sameTuid(cid, kIMessageIid) || !sameTuid(iid, kIMessageIid))
            return kNoInterface;
        IMessage* m = Message::create();
        if (!m) return kOutOfMemory;
        // Counted after creation has succeeded, so failed requests do not show in messagesMade.
        // Relaxed order is enough, since the number guards no other data.
        a.made.fetch_add(1, std::memory_order_relaxed);
        *obj = m;
        return kResultOk;
    }
    static const IHostApplication::Vtbl kTable;
    Facet<IHostApplication, HostApplication> facet;
    bool makesMessages = true;
    std::atomic<int> made{0};
};

const IHostApplication::Vtbl HostApplication::kTable = {
    KRESL5_VST3_FACET_UNKNOWN(HostApplication, IHostApplication),
    &HostApplication::getName,
    &HostApplication::createInstance,
};

// Records what the controller reports during an edit, in the order of the calls, for Effect::edits
// to hand out. Nothing is passed on to the component.
struct ComponentHandler : HostCounted {
    ComponentHandler() : facet{{&kTable}, this} {}
    tresult query(const char* iid, void** obj) {
        if (sameTuid(iid, kFUnknownIid) || sameTuid(iid, kIComponentHandlerIid))
            return handOut(this, &facet.head, obj);
        return kNoInterface;
    }
    // Each edit kept as "begin ID", "perform ID VALUE" (%.9g), "end ID".
    static tresult KRESL5_VST3_CALL begin(IComponentHandler* self, ParamID id) {
        ownerOf<ComponentHandler>(self)->edits.push_back("begin " + std::to_string(id));
        return kResultOk;
    }
    static tresult KRESL5_VST3_CALL perform(IComponentHandler* self, ParamID id, ParamValue v) {
        // Large enough for the longest line: 8 characters of "perform ", 10 digits of a 32-bit ID,
        // a space and at most 16 characters of %.9g make 35, plus the terminator.
        char text[64];
        std::snprintf(text, sizeof text, "perform %u %.9g", id, v);
        ownerOf<ComponentHandler>(self)->edits.push_back(text);
        return kResultOk;
    }
    static tresult KRESL5_VST3_CALL end(IComponentHandler* self, ParamID id) {
        ownerOf<ComponentHandler>(self)->edits.push_back("end " + std::to_string(id));
        return kResultOk;
    }
    // Accepts a restart request without recording or acting on it.
    static tresult KRESL5_VST3_CALL restart(IComponentHandler*, int32) { return kResultOk; }
    static const IComponentHandler::Vtbl kTable;
    Facet<IComponentHandler, ComponentHandler> facet;
    std::vector<std::string> edits;
};

const IComponentHandler::Vtbl ComponentHandler::kTable = {
    KRESL5_VST3_FACET_UNKNOWN(ComponentHandler, IComponentHandler),
    &ComponentHandler::begin,
    &ComponentHandler::perform,
    &ComponentHandler::end,
    &ComponentHandler::restart,
};

// Asks an object for another interface and returns null if the object is null or does not answer
// kResultOk. A pointer returned here carries a reference that the caller must give back, which
// ~Effect does with releaseAndClear.
template <typename Interface>
Interface* queryOf(FUnknown* from, const Tuid& iid) {
    void* obj = nullptr;
    if (!from || from->vtbl->queryInterface(from, reinterpret_cast<const char*>(iid.bytes), &obj) !=
                     kResultOk)
        return nullptr;
    return static_cast<Interface*>(obj);
}

// Takes the pointer by reference so that it is null afterwards; a null pointer is left alone,
// which lets ~Effect run on an effect that was only partly made.
template <typename Interface>
void releaseAndClear(Interface*& i) {
    if (i) asUnknown(i)->vtbl->release(asUnknown(i));
    i = nullptr;
}

} // namespace

// Held by pointer in Effect, so the header needs no definition of these types and the objects keep
// their address while the plug-in refers to them.
struct Effect::HostObjects {
    HostApplication application;
    ComponentHandler handler;
};

// Builds the effect in the order the interfaces depend on: component, processor, controller,
// connection, handler, state. Each pointer is stored in e as soon as it is obtained, so an early
// return lets ~Effect release whatever exists by then. The host objects come first because
// initialize already receives the application as its context.
std::unique_ptr<Effect> Effect::create(IPluginFactory3* f, std::string& error, bool hostMessages) {
    if (!f) {
        error = "no factory";
        return nullptr;
    }
    std::unique_ptr<Effect> e(new Effect);
    e->host_ = std::make_unique<HostObjects>();
    e->host_->application.makesMessages = hostMessages;
    FUnknown* context = asUnknown(&e->host_->application.facet.head);

    const int32 classes = f->vtbl->countClasses(f);
    PClassInfo info{};
    // The search stops at the first class of the audio effect category; index equals classes when
    // there is none. The comparison is bounded by the field's size, so a category that fills it
    // without a terminator is not read beyond it.
    int32 index = 0;
    for (; index < classes; ++index)
        if (f->vtbl->getClassInfo(f, index, &info) == kResultOk &&
            std::strncmp(info.category, kVstAudioEffectClass, sizeof info.category) == 0)
            break;
    if (index == classes) {
        error = "the factory has no audio effect class";
        return nullptr;
    }
    void* obj = nullptr;
    if (f->vtbl->createInstance(f, info.cid, reinterpret_cast<const char*>(kIComponentIid.bytes),
                                &obj) != kResultOk ||
        !obj) {
        error = "the component could not be made";
        return nullptr;
    }
    e->component_ = static_cast<IComponent*>(obj);
    if (e->component_->vtbl->initialize(e->component_, context) != kResultOk) {
        error = "the component did not initialise";
        return nullptr;
    }
    e->processor_ = queryOf<IAudioProcessor>(asUnknown(e->component_), kIAudioProcessorIid);
    if (!e->processor_) {
        error = "the component has no audio processor";
        return nullptr;
    }
    // The controller: the component itself, or the class it names.
    e->controller_ = queryOf<IEditController>(asUnknown(e->component_), kIEditControllerIid);
    // A component that is its own controller has already been initialised and needs no connection
    // to itself, so both steps are skipped. singleObject_ later keeps ~Effect from terminating the
    // same object twice.
    if (e->controller_) {
        e->singleObject_ = true;
    } else {
        TUID cid{};
        if (e->component_->vtbl->getControllerClassId(e->component_, cid) != kResultOk ||
            f->vtbl->createInstance(f, cid,
                                    reinterpret_cast<const char*>(kIEditControllerIid.bytes),
                                    &obj) != kResultOk ||
            !obj) {
            error = "the controller could not be made";
            return nullptr;
        }
        e->controller_ = static_cast<IEditController*>(obj);
        if (e->controller_->vtbl->initialize(e->controller_, context) != kResultOk) {
            error = "the controller did not initialise";
            return nullptr;
        }
        e->componentPoint_ =
            queryOf<IConnectionPoint>(asUnknown(e->component_), kIConnectionPointIid);
        e->controllerPoint_ =
            queryOf<IConnectionPoint>(asUnknown(e->controller_), kIConnectionPointIid);
        // Connection points are optional: if either side lacks one, the effect is still made and
        // connected() reports false. Messages must be able to go both ways, so each side is told
        // of the other.
        if (e->componentPoint_ && e->controllerPoint_) {
            e->connected_ = e->componentPoint_->vtbl->connect(e->componentPoint_,
                                                              e->controllerPoint_) == kResultOk &&
                            e->controllerPoint_->vtbl->connect(e->controllerPoint_,
                                                               e->componentPoint_) == kResultOk;
        }
    }
    // The handler is set for both kinds of controller, and before the state is passed on.
    e->controller_->vtbl->setComponentHandler(e->controller_, &e->host_->handler.facet.head);
    MemoryStream stream;
    if (e->component_->vtbl->getState(e->component_, stream.stream()) == kResultOk) {
        // getState leaves the position after the bytes it wrote; without the rewind the controller
        // would read from the end and get nothing.
        stream.stream()->vtbl->seek(stream.stream(), 0, kIBSeekSet, nullptr);
        e->controller_->vtbl->setComponentState(e->controller_, stream.stream());
    }
    return e;
}

std::vector<std::string>& Effect::edits() { return host_->handler.edits; }

// Undoes create in reverse: stop, disconnect, release the points, detach the handler, then end the
// controller before the component. host_ is a member and outlives this body, so the application
// and the handler still exist while terminate runs.
Effect::~Effect() {
    if (started_) stop();
    if (connected_) {
        componentPoint_->vtbl->disconnect(componentPoint_, controllerPoint_);
        controllerPoint_->vtbl->disconnect(controllerPoint_, componentPoint_);
    }
    releaseAndClear(componentPoint_);
    releaseAndClear(controllerPoint_);
    if (controller_) {
        controller_->vtbl->setComponentHandler(controller_, nullptr);
        // In the single-object case the terminate call on the component below serves for both
        // roles.
        if (!singleObject_) controller_->vtbl->terminate(controller_);
    }
    releaseAndClear(controller_);
    releaseAndClear(processor_);
    if (component_) component_->vtbl->terminate(component_);
    releaseAndClear(component_);
}

// The setup must reach the processor before the component is made active. A refusal of either step
// returns false and leaves started_ unset, so ~Effect does not call stop. The result of
// setProcessing does not affect the outcome.
bool Effect::start(double sampleRate, int32 sampleSize, int32 maxBlock) {
    ProcessSetup setup{kRealtime, sampleSize, maxBlock, sampleRate};
    if (processor_->vtbl->setupProcessing(processor_, &setup) != kResultOk) return false;
    if (component_->vtbl->setActive(component_, 1) != kResultOk) return false;
    processor_->vtbl->setProcessing(processor_, 1);
    sampleSize_ = sampleSize;
    started_ = true;
    return true;
}

// Takes the steps of start in reverse: processing goes off while the component is still active.
void Effect::stop() {
    processor_->vtbl->setProcessing(processor_, 0);
    component_->vtbl->setActive(component_, 0);
    started_ = false;
}

// Shared by both process overloads: wraps the channel pointers in one stereo bus each way and
// passes them on without copying audio, so equal in and out pointers process in place. The sample
// type decides the format given to the plug-in, so callers should use the overload that matches
// the size passed to start.
template <typename Sample>
tresult Effect::processSamples(const Sample* const in[2], Sample* const out[2], int32 frames,
                               ParameterChanges* changes) {
    // The bus structure takes non-const pointers, so const is cast away for the inputs. These
    // arrays live on the stack and are valid only for the duration of the call.
    Sample* inList[2] = {const_cast<Sample*>(in[0]), const_cast<Sample*>(in[1])};
    Sample* outList[2] = {out[0], out[1]};
    AudioBusBuffers inBus{}, outBus{};
    inBus.numChannels = outBus.numChannels = 2;
    if constexpr (sizeof(Sample) == sizeof(double)) {
        inBus.channelBuffers64 = inList;
        outBus.channelBuffers64 = outList;
    } else {
        inBus.channelBuffers32 = inList;
        outBus.channelBuffers32 = outList;
    }
    // Zero-initialised, so whatever is not set below, such as output parameter changes, reaches
    // the plug-in as null or zero.
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = sizeof(Sample) == sizeof(double) ? kSample64 : kSample32;
    data.numSamples = frames;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.inputParameterChanges = changes ? changes->changes() : nullptr;
    data.processContext = processContext_;
    return processor_->vtbl->process(processor_, &data);
}

tresult Effect::process(const float* const in[2], float* const out[2], int32 frames,
                        ParameterChanges* changes) {
    return processSamples(in, out, frames, changes);
}

tresult Effect::process(const double* const in[2], double* const out[2], int32 frames,
                        ParameterChanges* changes) {
    return processSamples(in, out, frames, changes);
}

// Returns whatever bytes were written even when getState fails, so an empty or partial result can
// be told from a good one only through ok.
std::vector<uint8_t> Effect::state(bool* ok) {
    MemoryStream stream;
    const bool good = component_->vtbl->getState(component_, stream.stream()) == kResultOk;
    if (ok) *ok = good;
    return stream.bytes();
}

std::pair<tresult, tresult> Effect::loadState(const std::vector<uint8_t>& bytes, int32 chunk) {
    // Two streams, because reading moves the position: a shared one would reach the controller
    // already used up. A positive chunk makes both deliver short reads, which tests that the
    // plug-in loops until it has everything. The braces below evaluate left to right, so the
    // component gets its state first.
    MemoryStream forComponent(bytes, chunk), forController(bytes, chunk);
    return {component_->vtbl->setState(component_, forComponent.stream()),
            controller_->vtbl->setComponentState(controller_, forController.stream())};
}

// An empty string can mean that the controller refused the value or that its text is empty; the
// two are not told apart.
std::string Effect::parameterText(ParamID id, double normalised) {
    String128 text{};
    if (controller_->vtbl->getParamStringByValue(controller_, id, normalised, text) != kResultOk)
        return "";
    return narrow(text, 128);
}

int Effect::messagesMade() const { return host_->application.made.load(std::memory_order_relaxed); }

// Covers the application and the handler, each back to the host's single reference. Streams and
// parameter changes keep counts of their own.
bool Effect::hostObjectsReleased() const {
    return host_->application.count() == 1 && host_->handler.count() == 1;
}

} // namespace kresl5::vst3host
