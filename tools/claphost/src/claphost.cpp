// SPDX-License-Identifier: MIT
#include "kresl5/claphost.h"

#include <cstdio>
#include <cstring>

#include "kresl5/loader.h"
#include "kresl5/main_loop.h"

namespace kresl5::host {

// --- module ---

std::unique_ptr<ClapModule> ClapModule::open(const std::string& path, std::string& error) {
    // A half-built module is held in the unique_ptr from the start, so an early return hands it to
    // the destructor for cleanup. The destructor calls deinit only if entry_ is set, which is why
    // the steps below take care over that field.
    std::unique_ptr<ClapModule> module(new ClapModule);
    module->library_ = loader::Library::open(path, error);
    if (!module->library_) return nullptr;
    module->entry_ =
        static_cast<const clap_plugin_entry_t*>(module->library_->symbol("clap_entry"));
    // A library can load and still not be a CLAP plug-in, so the missing symbol gets its own
    // message naming the path.
    if (!module->entry_) {
        error = path + " exports no clap_entry";
        return nullptr;
    }
    if (!module->entry_->init || !module->entry_->init(path.c_str())) {
        // The entry never came up, so deinit must not be called on it. Clearing entry_ makes the
        // destructor skip that call when the module is dropped by the return below.
        module->entry_ = nullptr;
        error = path + ": the entry's init refused";
        return nullptr;
    }
    module->path_ = path;
    return module;
}

// The body runs before the members are destroyed, so library_ still holds the plug-in's code while
// deinit executes. Instances made from this module must be gone by then, since their code lives in
// the same library.
ClapModule::~ClapModule() {
    if (entry_ && entry_->deinit) entry_->deinit();
}

// Needs a module that open returned, because entry_ is used without a check. The result is null
// when the entry does not know the factory id, and ClapInstance::create tests for that.
const clap_plugin_factory_t* ClapModule::factory() const {
    return static_cast<const clap_plugin_factory_t*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
}

// --- events ---

EventList::EventList() {
    // The plug-in reaches the list through this raw pointer, so the object has to stay at its
    // address while input_ is in use. The captureless lambdas below find their data through ctx
    // alone.
    input_.ctx = this;
    input_.size = [](const clap_input_events_t* list) {
        return static_cast<const EventList*>(list->ctx)->size();
    };
    input_.get = [](const clap_input_events_t* list, uint32_t index) -> const clap_event_header_t* {
        const auto* self = static_cast<const EventList*>(list->ctx);
        if (index >= self->offsets_.size()) return nullptr;
        // offsets_ counts storage elements, not bytes, so it is added before the cast. The pointer
        // lasts only until the next add, which may reallocate storage_.
        return reinterpret_cast<const clap_event_header_t*>(self->storage_.data() +
                                                            self->offsets_[index]);
    };
}

// Copies an event of varying length into one shared buffer and remembers where it starts. Events
// come out in the order they were added; nothing sorts them by time, so callers add them in the
// time order CLAP expects.
void EventList::add(const clap_event_header_t& event) {
    // Rounds the byte size up to whole 8-byte words, so that each event begins on a word boundary.
    // An event of 20 bytes gives (20 + 7) / 8 = 3 words, and one of 16 bytes gives 2.
    const size_t words = (event.size + 7) / 8;
    offsets_.push_back(storage_.size());
    // At least one word is taken even for size 0, so the offset just pushed points at a real
    // element. The offset has to be recorded before this resize, while size() is still the start
    // of the new event.
    storage_.resize(storage_.size() + (words ? words : 1), 0);
    std::memcpy(storage_.data() + offsets_.back(), &event, event.size);
}

void EventList::paramValue(uint32_t time, clap_id id, double value) {
    clap_event_param_value_t e{};
    e.header = {sizeof e, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    e.param_id = id;
    // The value -1 is CLAP's wildcard for note, port, channel and key, so the change addresses the
    // parameter as a whole and not a single voice.
    e.note_id = -1;
    e.port_index = -1;
    e.channel = -1;
    e.key = -1;
    e.value = value;
    // add copies header.size bytes starting at the header, which is the first member, so the whole
    // structure is stored and not just its header.
    add(e.header);
}

// --- host record ---

HostRecord::HostRecord() : host{} {
    host.clap_version = CLAP_VERSION;
    host.host_data = this;
    host.name = "kresl5-claphost";
    host.vendor = "oakenpress";
    host.url = "";
    host.version = "1.0.0";
    host.get_extension = [](const clap_host_t* h, const char* id) -> const void* {
        auto* self = static_cast<HostRecord*>(h->host_data);
        // Counted before the id is looked at, so queries that end in a null answer are included.
        ++self->extensionQueries;
        if (id && std::strcmp(id, CLAP_EXT_LOG) == 0) return &self->log;
        if (id && std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &self->params;
        if (id && std::strcmp(id, CLAP_EXT_PRESET_LOAD) == 0) return &self->presetLoad;
        // The timer, descriptor and window extensions are offered only when gui is set. Their
        // callbacks dereference gui without a check, so this condition is what keeps them valid.
        if (self->gui && id && std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0)
            return &self->gui->timerSupport;
        if (self->gui && id && std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0)
            return &self->gui->fdSupport;
        if (self->gui && id && std::strcmp(id, CLAP_EXT_GUI) == 0) return &self->gui->gui;
        return nullptr;
    };
    log.log = [](const clap_host_t* h, clap_log_severity severity, const char* msg) {
        // A null message is stored as an empty string, because building a std::string from null is
        // undefined. The preset error callback below does the same.
        static_cast<HostRecord*>(h->host_data)->logged.push_back({severity, msg ? msg : ""});
    };
    params.rescan = [](const clap_host_t* h, uint32_t) {
        ++static_cast<HostRecord*>(h->host_data)->rescans;
    };
    params.clear = [](const clap_host_t*, clap_id, uint32_t) {};
    params.request_flush = [](const clap_host_t* h) {
        ++static_cast<HostRecord*>(h->host_data)->requests;
    };
    presetLoad.on_error = [](const clap_host_t* h, uint32_t, const char*, const char*, int32_t,
                             const char* message) {
        static_cast<HostRecord*>(h->host_data)->presetErrors.push_back(message ? message : "");
    };
    presetLoad.loaded = [](const clap_host_t* h, uint32_t, const char*, const char*) {
        ++static_cast<HostRecord*>(h->host_data)->presetsLoaded;
    };
    host.request_restart = [](const clap_host_t* h) {
        ++static_cast<HostRecord*>(h->host_data)->requests;
    };
    // Restart, process and callback requests share one function, and params.request_flush raises
    // the same counter. The total therefore does not tell which kind was asked for.
    host.request_process = host.request_restart;
    host.request_callback = host.request_restart;
}

// --- window support ---

namespace {

int64_t nowMs() { return loader::steadyMilliseconds(); }

// Valid only for a HostRecord with gui set, since the pointer is dereferenced unchecked.
GuiHost& guiOf(const clap_host_t* h) { return *static_cast<HostRecord*>(h->host_data)->gui; }

} // namespace

GuiHost::GuiHost() {
    timerSupport.register_timer = [](const clap_host_t* h, uint32_t period, clap_id* id) {
        GuiHost& g = guiOf(h);
        // A period of 0 would be due again at once on each pass of run, so it is refused along
        // with a null id pointer. No timer id is used up in either case.
        if (!id || period == 0) return false;
        *id = g.nextTimer++;
        // The first call falls one full period after registration, not immediately.
        g.timers.push_back({*id, period, nowMs() + period});
        return true;
    };
    timerSupport.unregister_timer = [](const clap_host_t* h, clap_id id) {
        GuiHost& g = guiOf(h);
        for (auto t = g.timers.begin(); t != g.timers.end(); ++t)
            if (t->id == id) {
                // erase invalidates the iterator, so the function returns straight away instead of
                // continuing the loop. An id that is not found answers false.
                g.timers.erase(t);
                return true;
            }
        return false;
    };
    fdSupport.register_fd = [](const clap_host_t* h, int fd, clap_posix_fd_flags_t) {
        // The requested flags are not kept; run reports a ready descriptor to the plug-in as
        // readable.
        guiOf(h).fds.push_back(fd);
        return true;
    };
    fdSupport.modify_fd = [](const clap_host_t*, int, clap_posix_fd_flags_t) { return true; };
    fdSupport.unregister_fd = [](const clap_host_t* h, int fd) {
        GuiHost& g = guiOf(h);
        for (auto f = g.fds.begin(); f != g.fds.end(); ++f)
            if (*f == fd) {
                g.fds.erase(f);
                return true;
            }
        return false;
    };
    gui.resize_hints_changed = [](const clap_host_t*) {};
    gui.request_resize = [](const clap_host_t* h, uint32_t, uint32_t) {
        // The request is counted and then declined, so the plug-in has to keep its present size.
        ++guiOf(h).resizeRequests;
        return false;
    };
    gui.request_show = [](const clap_host_t*) { return false; };
    gui.request_hide = [](const clap_host_t*) { return false; };
    gui.closed = [](const clap_host_t*, bool) {};
}

// Plays the host's event loop for a limited time, passing ready descriptors and due timers to the
// plug-in on the calling thread. Both extensions are optional: when one is null, its events are
// not delivered.
void GuiHost::run(const clap_plugin_t* plugin, int milliseconds) {
    const auto* timer = static_cast<const clap_plugin_timer_support_t*>(
        plugin->get_extension(plugin, CLAP_EXT_TIMER_SUPPORT));
    const auto* fd = static_cast<const clap_plugin_posix_fd_support_t*>(
        plugin->get_extension(plugin, CLAP_EXT_POSIX_FD_SUPPORT));
    const int64_t end = nowMs() + milliseconds;
    // The test comes at the end, so a call with 0 milliseconds still makes one pass.
    do {
        int64_t wait = end - nowMs();
        // Sleeps until the end of the run or the earliest timer, whichever is sooner. With 100 ms
        // left and timers due in 16 and 40 ms, the wait is 16.
        for (const Timer& t : timers) wait = t.due - nowMs() < wait ? t.due - nowMs() : wait;
        for (int ready : loader::waitForEvents(fds, wait))
            if (fd && fd->on_fd) {
                ++fdCalls;
                fd->on_fd(plugin, ready, CLAP_POSIX_FD_READ);
            }
        const int64_t now = nowMs();
        // Goes by index because on_timer may register or unregister timers, which would invalidate
        // iterators into the vector. The size is read afresh on each step for the same reason.
        for (size_t i = 0; i < timers.size(); ++i)
            if (timers[i].due <= now && timer && timer->on_timer) {
                // The next due time has to be set before the callback, since afterwards slot i may
                // hold another timer or none. It counts from now, so missed periods are not made
                // up: a 16 ms timer due at 100 and noticed at 150 fires once and is next due at
                // 166.
                timers[i].due = now + timers[i].period;
                ++timerCalls;
                timer->on_timer(plugin, timers[i].id); // may unregister
            }
    } while (nowMs() < end);
}

// --- instance ---

std::unique_ptr<ClapInstance> ClapInstance::create(const ClapModule& module, std::string& error,
                                                   bool withGui) {
    const clap_plugin_factory_t* factory = module.factory();
    if (!factory) {
        error = "the entry offers no plug-in factory";
        return nullptr;
    }
    // Only the factory's first plug-in is used, even if it offers several.
    const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, 0);
    if (!d || !d->id) {
        error = "the factory has no first descriptor";
        return nullptr;
    }
    std::unique_ptr<ClapInstance> instance(new ClapInstance);
    // The host record must exist before create_plugin receives its address, and it sits on the
    // heap so that the address holds for the life of the instance. gui is set before that call
    // too, so the plug-in can already find the window extensions during its init.
    instance->host_ = std::make_unique<HostRecord>();
    if (withGui) instance->host_->gui = std::make_unique<GuiHost>();
    instance->plugin_ = factory->create_plugin(factory, &instance->host_->host, d->id);
    if (!instance->plugin_) {
        error = std::string("the factory created no plug-in for ") + d->id;
        return nullptr;
    }
    if (!instance->plugin_->init(instance->plugin_)) {
        // CLAP wants a created plug-in destroyed even when its init fails. Clearing plugin_
        // afterwards keeps the destructor from destroying it a second time.
        instance->plugin_->destroy(instance->plugin_);
        instance->plugin_ = nullptr;
        error = "the plug-in's init refused";
        return nullptr;
    }
    return instance;
}

// Unwinds in the order CLAP requires: stop processing, deactivate, destroy. The flags skip steps
// that were never reached. host_ is still alive here, so the plug-in may call its host while being
// destroyed.
ClapInstance::~ClapInstance() {
    if (!plugin_) return;
    if (processing_) stopProcessing();
    if (active_) deactivate();
    plugin_->destroy(plugin_);
}

bool ClapInstance::activate(double sampleRate, uint32_t maxFrames) {
    // The range of block sizes runs from 1 to maxFrames, so later process calls must stay within
    // it. A refusal leaves active_ false, and the destructor then makes no deactivate call.
    active_ = plugin_->activate(plugin_, sampleRate, 1, maxFrames);
    return active_;
}

// Processing must have been stopped first; this does not do it for the caller.
void ClapInstance::deactivate() {
    plugin_->deactivate(plugin_);
    active_ = false;
}

bool ClapInstance::startProcessing() {
    // Calls for an activated plug-in. The answer is kept so that the destructor stops only what
    // really started.
    processing_ = plugin_->start_processing(plugin_);
    return processing_;
}

void ClapInstance::stopProcessing() {
    plugin_->stop_processing(plugin_);
    processing_ = false;
}

namespace {

const EventList& noEvents() {
    // Built on first use and shared by calls that pass no events. Being static, it keeps its
    // address, which its ctx pointer relies on.
    static const EventList empty;
    return empty;
}

// Answering false tells the plug-in that its event was not taken. The list pointer is never read,
// so the null ctx in kNoOutput does no harm.
bool pushNothing(const clap_output_events_t*, const clap_event_header_t*) { return false; }
const clap_output_events_t kNoOutput = {nullptr, pushNothing};

// The overloads let processBlock pick data32 or data64 from its sample type at compile time. The
// other pointer stays null from the buffer's zero initialisation.
void setData(clap_audio_buffer_t& b, float** d) { b.data32 = d; }
void setData(clap_audio_buffer_t& b, double** d) { b.data64 = d; }

} // namespace

// Both process overloads end here, so float and double blocks get the same treatment. It handles
// one stereo input port and one stereo output port, and the plug-in must be activated and
// processing.
template <typename Sample>
clap_process_status ClapInstance::processBlock(const Sample* const in[2], Sample* const out[2],
                                               uint32_t frames, const EventList* events,
                                               uint64_t* outMask) {
    // CLAP uses one buffer type with non-const sample pointers for both directions, hence the
    // cast. The plug-in is expected only to read the inputs.
    Sample* inData[2] = {const_cast<Sample*>(in[0]), const_cast<Sample*>(in[1])};
    Sample* outData[2] = {out[0], out[1]};
    clap_audio_buffer_t input{}, output{};
    setData(input, inData);
    setData(output, outData);
    input.channel_count = output.channel_count = 2;
    // The mask starts with all bits set, so a plug-in that leaves it alone is seen in outMask as
    // all ones. One that writes 0 to say that no channel is constant can be told apart from that.
    output.constant_mask = ~uint64_t{0};
    clap_process_t p{};
    // In CLAP, -1 means that no steady sample clock is available.
    p.steady_time = -1;
    p.frames_count = frames;
    p.audio_inputs = &input;
    p.audio_outputs = &output;
    p.audio_inputs_count = p.audio_outputs_count = 1;
    p.in_events = (events ? *events : noEvents()).input();
    p.out_events = &kNoOutput;
    const clap_process_status status = plugin_->process(plugin_, &p);
    if (outMask) *outMask = output.constant_mask;
    return status;
}

clap_process_status ClapInstance::process(const float* const in[2], float* const out[2],
                                          uint32_t frames, const EventList* events,
                                          uint64_t* outMask) {
    return processBlock(in, out, frames, events, outMask);
}

clap_process_status ClapInstance::process(const double* const in[2], double* const out[2],
                                          uint32_t frames, const EventList* events,
                                          uint64_t* outMask) {
    return processBlock(in, out, frames, events, outMask);
}

double ClapInstance::value(clap_id id) const {
    double v = -1.0;
    const clap_plugin_params_t* p = params();
    // A missing params extension and an unknown id both give -1.0, so callers should not read that
    // value as proof that the parameter exists.
    if (!p || !p->get_value(plugin_, id, &v)) return -1.0;
    return v;
}

std::string ClapInstance::text(clap_id id, double value, uint32_t capacity) const {
    // One byte is allocated even for capacity 0 so that data() is a valid pointer, yet the plug-in
    // is still told the true capacity. This lets a caller try out very small buffers.
    std::vector<char> buffer(capacity ? capacity : 1, '\0');
    const clap_plugin_params_t* p = params();
    if (!p || !p->value_to_text(plugin_, id, value, buffer.data(), capacity)) return "(refused)";
    // The length is bounded by the buffer, so text that the plug-in left without a terminator is
    // not read past its end.
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

void ClapInstance::flush(const EventList& events) {
    if (const clap_plugin_params_t* p = params()) p->flush(plugin_, events.input(), &kNoOutput);
}

// Flushes like flush, but keeps what the plug-in sends back, one line per event in order of
// arrival. Parameter 7 begun, set to 0.5 and ended gives "begin 7", "perform 7 0.5" and "end 7".
// The list is empty if there is no params extension.
std::vector<std::string> ClapInstance::flushEdits(const EventList* events) {
    std::vector<std::string> edits;
    clap_output_events_t out{
        &edits, [](const clap_output_events_t* list, const clap_event_header_t* e) {
            auto* to = static_cast<std::vector<std::string>*>(list->ctx);
            // Type numbers have meaning only within their event space, so events from other spaces
            // are refused before the type is looked at.
            if (!e || e->space_id != CLAP_CORE_EVENT_SPACE_ID) return false;
            char text[80];
            // The size is checked before the cast so that a truncated event is never read as a
            // full one; it falls through to the generic "event type" line.
            if (e->type == CLAP_EVENT_PARAM_VALUE && e->size >= sizeof(clap_event_param_value_t)) {
                const auto* v = reinterpret_cast<const clap_event_param_value_t*>(e);
                std::snprintf(text, sizeof text, "perform %u %.9g", v->param_id, v->value);
            } else if ((e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ||
                        e->type == CLAP_EVENT_PARAM_GESTURE_END) &&
                       e->size >= sizeof(clap_event_param_gesture_t)) {
                const auto* g = reinterpret_cast<const clap_event_param_gesture_t*>(e);
                std::snprintf(text, sizeof text, "%s %u",
                              e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ? "begin" : "end",
                              g->param_id);
            } else {
                std::snprintf(text, sizeof text, "event type %u", e->type);
            }
            to->push_back(text);
            return true;
        }};
    if (const clap_plugin_params_t* p = params())
        p->flush(plugin_, (events ? *events : noEvents()).input(), &out);
    return edits;
}

std::vector<unsigned char> ClapInstance::save() const {
    std::vector<unsigned char> bytes;
    clap_ostream_t stream{&bytes,
                          [](const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t {
                              auto* to = static_cast<std::vector<unsigned char>*>(s->ctx);
                              const auto* from = static_cast<const unsigned char*>(data);
                              to->insert(to->end(), from, from + size);
                              // The whole block is always accepted, so a plug-in never sees a
                              // short write here.
                              return static_cast<int64_t>(size);
                          }};
    const clap_plugin_state_t* s = state();
    // A failed save discards whatever was already written, so callers never receive a partial
    // state. An empty result can also mean a save that wrote nothing.
    if (!s || !s->save(plugin_, &stream)) return {};
    return bytes;
}

namespace {

// Read position and limits for one load. bytes is borrowed, so the vector must outlive the load
// call. at only grows and never passes the vector's size, which keeps the subtraction in
// readSource from wrapping.
struct Source {
    const std::vector<unsigned char>* bytes;
    size_t at;
    size_t chunk;
    int64_t failAfter;
};

int64_t readSource(const clap_istream_t* stream, void* buffer, uint64_t size) {
    auto* s = static_cast<Source*>(stream->ctx);
    // The test looks at bytes already delivered, so an error comes at the first read starting at
    // or after the limit. With 10 bytes, chunks of 4 and failAfter 6, two reads deliver 8 bytes
    // and the third returns -1. A negative failAfter never fails, and 0 fails the first read.
    if (s->failAfter >= 0 && static_cast<int64_t>(s->at) >= s->failAfter) return -1;
    uint64_t n = s->bytes->size() - s->at;
    if (n > size) n = size;
    // Capping each read at chunk makes the plug-in cope with short reads: it has to keep reading
    // until it gets 0, which marks the end of the stream.
    if (n > s->chunk) n = s->chunk;
    if (n) std::memcpy(buffer, s->bytes->data() + s->at, static_cast<size_t>(n));
    s->at += static_cast<size_t>(n);
    return static_cast<int64_t>(n);
}

} // namespace

bool ClapInstance::load(const std::vector<unsigned char>& bytes, size_t chunk,
                        int64_t failAfter) const {
    // A chunk of 0 becomes 1, because a read that returns 0 would look like the end of the data.
    Source source{&bytes, 0, chunk ? chunk : 1, failAfter};
    const clap_istream_t stream{&source, readSource};
    const clap_plugin_state_t* s = state();
    return s && s->load(plugin_, &stream);
}

} // namespace kresl5::host

namespace kresl5::host {

// --- preset indexing ---

namespace {

// Turns the optional C strings of the discovery interface into std::string, with null becoming
// empty.
std::string text(const char* s) { return s ? s : ""; }

// Serves as both the indexer and the metadata receiver that a provider calls, and writes what it
// hears into the caller's PresetIndex. Both records point back to this object, so it must stay in
// place and outlive the providers using it.
struct Indexer {
    PresetIndex* index;
    std::string location; // of the metadata being received
    clap_preset_discovery_indexer_t record{};
    clap_preset_discovery_metadata_receiver_t receiver{};

    static Indexer& of(const clap_preset_discovery_indexer_t* i) {
        return *static_cast<Indexer*>(i->indexer_data);
    }
    static Indexer& of(const clap_preset_discovery_metadata_receiver_t* r) {
        return *static_cast<Indexer*>(r->receiver_data);
    }
    // Metadata calls carry no preset handle, so they apply to the preset most recently begun.
    // Before the first begin_preset there is none, and the callers drop the data on null.
    static IndexedPreset* current(const clap_preset_discovery_metadata_receiver_t* r) {
        auto& presets = of(r).index->presets;
        return presets.empty() ? nullptr : &presets.back();
    }

    explicit Indexer(PresetIndex& i) : index(&i) {
        record.clap_version = CLAP_VERSION;
        record.name = "kresl5-claphost";
        record.vendor = "oakenpress";
        record.url = "";
        record.version = "1.0.0";
        record.indexer_data = this;
        record.declare_filetype = [](const clap_preset_discovery_indexer_t* i,
                                     const clap_preset_discovery_filetype_t* f) {
            if (!f) return false;
            of(i).index->fileTypes.push_back(text(f->name) + " (" + text(f->file_extension) + ")");
            return true;
        };
        record.declare_location = [](const clap_preset_discovery_indexer_t* i,
                                     const clap_preset_discovery_location_t* l) {
            if (!l) return false;
            of(i).index->locations.push_back({l->flags, text(l->name), l->kind, text(l->location)});
            return true;
        };
        record.declare_soundpack = [](const clap_preset_discovery_indexer_t*,
                                      const clap_preset_discovery_soundpack_t*) { return true; };
        record.get_extension = [](const clap_preset_discovery_indexer_t*,
                                  const char*) -> const void* { return nullptr; };

        receiver.receiver_data = this;
        receiver.on_error = [](const clap_preset_discovery_metadata_receiver_t* r, int32_t,
                               const char* message) {
            // The location prefix is more than decoration: indexPresets looks for it to learn
            // whether a failure has already been explained.
            of(r).index->errors.push_back(of(r).location + ": " + text(message));
        };
        receiver.begin_preset = [](const clap_preset_discovery_metadata_receiver_t* r,
                                   const char* name, const char* key) {
            IndexedPreset p;
            p.name = text(name);
            p.loadKey = text(key);
            p.location = of(r).location;
            of(r).index->presets.push_back(p);
            return true;
        };
        receiver.add_plugin_id = [](const clap_preset_discovery_metadata_receiver_t* r,
                                    const clap_universal_plugin_id_t* id) {
            // ABI and id are joined into one string, so "clap" and "some.id" are stored as
            // "clap:some.id".
            if (IndexedPreset* p = current(r); p && id)
                p->pluginIds.push_back(text(id->abi) + ":" + text(id->id));
        };
        receiver.set_soundpack_id = [](const clap_preset_discovery_metadata_receiver_t*,
                                       const char*) {};
        receiver.set_flags = [](const clap_preset_discovery_metadata_receiver_t* r,
                                uint32_t flags) {
            if (IndexedPreset* p = current(r)) p->flags = flags;
        };
        receiver.add_creator = [](const clap_preset_discovery_metadata_receiver_t*, const char*) {};
        receiver.set_description = [](const clap_preset_discovery_metadata_receiver_t* r,
                                      const char* d) {
            if (IndexedPreset* p = current(r)) p->description = text(d);
        };
        receiver.set_timestamps = [](const clap_preset_discovery_metadata_receiver_t*,
                                     clap_timestamp, clap_timestamp) {};
        receiver.add_feature = [](const clap_preset_discovery_metadata_receiver_t*, const char*) {};
        receiver.add_extra_info = [](const clap_preset_discovery_metadata_receiver_t*, const char*,
                                     const char*) {};
    }
};

} // namespace

// Runs each provider through create, init, get_metadata and destroy. False means that the factory
// or a provider was unusable, and index then keeps what was gathered up to that point. A preset
// that cannot be read only adds to index.errors, and the result can still be true.
bool indexPresets(const ClapModule& module, const std::vector<std::string>& files,
                  PresetIndex& index, std::string& error) {
    const auto* factory = static_cast<const clap_preset_discovery_factory_t*>(
        module.entry().get_factory(CLAP_PRESET_DISCOVERY_FACTORY_ID));
    if (!factory) {
        error = "the entry offers no preset-discovery factory";
        return false;
    }
    Indexer indexer(index);
    for (uint32_t i = 0; i < factory->count(factory); ++i) {
        const clap_preset_discovery_provider_descriptor_t* d = factory->get_descriptor(factory, i);
        if (!d || !d->id) {
            error = "provider " + std::to_string(i) + " has no descriptor";
            return false;
        }
        const clap_preset_discovery_provider_t* p =
            factory->create(factory, &indexer.record, d->id);
        if (!p) {
            error = std::string("provider ") + d->id + " cannot be made";
            return false;
        }
        // The answer is kept rather than acted on at once, so that destroy below runs for a
        // refused provider as well.
        const bool ready = p->init(p);
        if (ready) {
            // Loops over a copy, because a provider that declares another location during
            // get_metadata would grow index.locations and invalidate the iteration.
            for (const IndexedLocation& l : std::vector<IndexedLocation>(index.locations)) {
                if (l.kind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN) continue;
                // Presets inside the plug-in have no file path, so the name left from an earlier
                // file must not be attached to them. The null location passed below fits this
                // kind.
                indexer.location.clear();
                if (!p->get_metadata(p, l.kind, nullptr, &indexer.receiver))
                    index.errors.push_back("the presets inside the plug-in cannot be indexed");
            }
            for (const std::string& f : files) {
                indexer.location = f;
                if (!p->get_metadata(p, CLAP_PRESET_DISCOVERY_LOCATION_FILE, f.c_str(),
                                     &indexer.receiver) &&
                    (index.errors.empty() || index.errors.back().rfind(f + ": ", 0) != 0))
                    index.errors.push_back(f + ": get_metadata answered false without a reason");
            }
        }
        p->destroy(p);
        if (!ready) {
            error = std::string("provider ") + d->id + " refuses its init";
            return false;
        }
    }
    return true;
}

} // namespace kresl5::host
