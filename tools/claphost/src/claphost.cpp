#include "kresl5/claphost.h"

#include <cstring>

#include "kresl5/loader.h"

namespace kresl5::host {

// --- module ---

std::unique_ptr<ClapModule> ClapModule::open(const std::string& path, std::string& error) {
    std::unique_ptr<ClapModule> module(new ClapModule);
    module->library_ = loader::Library::open(path, error);
    if (!module->library_) return nullptr;
    module->entry_ =
        static_cast<const clap_plugin_entry_t*>(module->library_->symbol("clap_entry"));
    if (!module->entry_) {
        error = path + " exports no clap_entry";
        return nullptr;
    }
    if (!module->entry_->init || !module->entry_->init(path.c_str())) {
        module->entry_ = nullptr;
        error = path + ": the entry's init refused";
        return nullptr;
    }
    module->path_ = path;
    return module;
}

ClapModule::~ClapModule() {
    if (entry_ && entry_->deinit) entry_->deinit();
}

const clap_plugin_factory_t* ClapModule::factory() const {
    return static_cast<const clap_plugin_factory_t*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
}

// --- events ---

EventList::EventList() {
    input_.ctx = this;
    input_.size = [](const clap_input_events_t* list) {
        return static_cast<const EventList*>(list->ctx)->size();
    };
    input_.get = [](const clap_input_events_t* list, uint32_t index) -> const clap_event_header_t* {
        const auto* self = static_cast<const EventList*>(list->ctx);
        if (index >= self->offsets_.size()) return nullptr;
        return reinterpret_cast<const clap_event_header_t*>(self->storage_.data() +
                                                            self->offsets_[index]);
    };
}

void EventList::add(const clap_event_header_t& event) {
    const size_t words = (event.size + 7) / 8;
    offsets_.push_back(storage_.size());
    storage_.resize(storage_.size() + (words ? words : 1), 0);
    std::memcpy(storage_.data() + offsets_.back(), &event, event.size);
}

void EventList::paramValue(uint32_t time, clap_id id, double value) {
    clap_event_param_value_t e{};
    e.header = {sizeof e, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    e.param_id = id;
    e.note_id = -1;
    e.port_index = -1;
    e.channel = -1;
    e.key = -1;
    e.value = value;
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
        ++self->extensionQueries;
        return id && std::strcmp(id, CLAP_EXT_LOG) == 0 ? &self->log : nullptr;
    };
    log.log = [](const clap_host_t* h, clap_log_severity severity, const char* msg) {
        static_cast<HostRecord*>(h->host_data)->logged.push_back({severity, msg ? msg : ""});
    };
    host.request_restart = [](const clap_host_t* h) {
        ++static_cast<HostRecord*>(h->host_data)->requests;
    };
    host.request_process = host.request_restart;
    host.request_callback = host.request_restart;
}

// --- instance ---

std::unique_ptr<ClapInstance> ClapInstance::create(const ClapModule& module, std::string& error) {
    const clap_plugin_factory_t* factory = module.factory();
    if (!factory) {
        error = "the entry offers no plug-in factory";
        return nullptr;
    }
    const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, 0);
    if (!d || !d->id) {
        error = "the factory has no first descriptor";
        return nullptr;
    }
    std::unique_ptr<ClapInstance> instance(new ClapInstance);
    instance->host_ = std::make_unique<HostRecord>();
    instance->plugin_ = factory->create_plugin(factory, &instance->host_->host, d->id);
    if (!instance->plugin_) {
        error = std::string("the factory created no plug-in for ") + d->id;
        return nullptr;
    }
    if (!instance->plugin_->init(instance->plugin_)) {
        instance->plugin_->destroy(instance->plugin_);
        instance->plugin_ = nullptr;
        error = "the plug-in's init refused";
        return nullptr;
    }
    return instance;
}

ClapInstance::~ClapInstance() {
    if (!plugin_) return;
    if (processing_) stopProcessing();
    if (active_) deactivate();
    plugin_->destroy(plugin_);
}

bool ClapInstance::activate(double sampleRate, uint32_t maxFrames) {
    active_ = plugin_->activate(plugin_, sampleRate, 1, maxFrames);
    return active_;
}

void ClapInstance::deactivate() {
    plugin_->deactivate(plugin_);
    active_ = false;
}

bool ClapInstance::startProcessing() {
    processing_ = plugin_->start_processing(plugin_);
    return processing_;
}

void ClapInstance::stopProcessing() {
    plugin_->stop_processing(plugin_);
    processing_ = false;
}

namespace {

const EventList& noEvents() {
    static const EventList empty;
    return empty;
}

bool pushNothing(const clap_output_events_t*, const clap_event_header_t*) { return false; }
const clap_output_events_t kNoOutput = {nullptr, pushNothing};

void setData(clap_audio_buffer_t& b, float** d) { b.data32 = d; }
void setData(clap_audio_buffer_t& b, double** d) { b.data64 = d; }

} // namespace

template <typename Sample>
clap_process_status ClapInstance::processBlock(const Sample* const in[2], Sample* const out[2],
                                               uint32_t frames, const EventList* events,
                                               uint64_t* outMask) {
    Sample* inData[2] = {const_cast<Sample*>(in[0]), const_cast<Sample*>(in[1])};
    Sample* outData[2] = {out[0], out[1]};
    clap_audio_buffer_t input{}, output{};
    setData(input, inData);
    setData(output, outData);
    input.channel_count = output.channel_count = 2;
    output.constant_mask = ~uint64_t{0};
    clap_process_t p{};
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
    if (!p || !p->get_value(plugin_, id, &v)) return -1.0;
    return v;
}

std::string ClapInstance::text(clap_id id, double value, uint32_t capacity) const {
    std::vector<char> buffer(capacity ? capacity : 1, '\0');
    const clap_plugin_params_t* p = params();
    if (!p || !p->value_to_text(plugin_, id, value, buffer.data(), capacity)) return "(refused)";
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

void ClapInstance::flush(const EventList& events) {
    if (const clap_plugin_params_t* p = params()) p->flush(plugin_, events.input(), &kNoOutput);
}

std::vector<unsigned char> ClapInstance::save() const {
    std::vector<unsigned char> bytes;
    clap_ostream_t stream{&bytes,
                          [](const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t {
                              auto* to = static_cast<std::vector<unsigned char>*>(s->ctx);
                              const auto* from = static_cast<const unsigned char*>(data);
                              to->insert(to->end(), from, from + size);
                              return static_cast<int64_t>(size);
                          }};
    const clap_plugin_state_t* s = state();
    if (!s || !s->save(plugin_, &stream)) return {};
    return bytes;
}

namespace {

struct Source {
    const std::vector<unsigned char>* bytes;
    size_t at;
    size_t chunk;
    int64_t failAfter;
};

int64_t readSource(const clap_istream_t* stream, void* buffer, uint64_t size) {
    auto* s = static_cast<Source*>(stream->ctx);
    if (s->failAfter >= 0 && static_cast<int64_t>(s->at) >= s->failAfter) return -1;
    uint64_t n = s->bytes->size() - s->at;
    if (n > size) n = size;
    if (n > s->chunk) n = s->chunk;
    if (n) std::memcpy(buffer, s->bytes->data() + s->at, static_cast<size_t>(n));
    s->at += static_cast<size_t>(n);
    return static_cast<int64_t>(n);
}

} // namespace

bool ClapInstance::load(const std::vector<unsigned char>& bytes, size_t chunk,
                        int64_t failAfter) const {
    Source source{&bytes, 0, chunk ? chunk : 1, failAfter};
    const clap_istream_t stream{&source, readSource};
    const clap_plugin_state_t* s = state();
    return s && s->load(plugin_, &stream);
}

} // namespace kresl5::host
