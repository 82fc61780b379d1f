// SPDX-License-Identifier: MIT
// The processing component: one stereo main input and output, the engine in
// float and double blocks with the host's parameter changes applied at their
// frame offsets, and the saved state.
#include <cmath>

#include "kresl5_vst3.h"

namespace kresl5::vst3plugin {

namespace {

const IComponent::Vtbl kComponentTable = {
    KRESL5_VST3_FACET_UNKNOWN(Component, IComponent),
    &Component::initialize,
    &Component::terminate,
    &Component::getControllerClassId,
    &Component::setIoMode,
    &Component::getBusCount,
    &Component::getBusInfo,
    &Component::getRoutingInfo,
    &Component::activateBus,
    &Component::setActive,
    &Component::setState,
    &Component::getState,
};

const IAudioProcessor::Vtbl kProcessorTable = {
    KRESL5_VST3_FACET_UNKNOWN(Component, IAudioProcessor),
    &Component::setBusArrangements,
    &Component::getBusArrangement,
    &Component::canProcessSampleSize,
    &Component::getLatencySamples,
    &Component::setupProcessing,
    &Component::setProcessing,
    &Component::process,
    &Component::getTailSamples,
};

const IProcessContextRequirements::Vtbl kContextRequirementsTable = {
    KRESL5_VST3_FACET_UNKNOWN(Component, IProcessContextRequirements),
    &Component::getProcessContextRequirements,
};

const IConnectionPoint::Vtbl kComponentConnectionTable = {
    KRESL5_VST3_FACET_UNKNOWN(Component, IConnectionPoint),
    &Component::connect,
    &Component::disconnect,
    &Component::notify,
};

// The component behind an interface pointer, or null for a pointer that is
// none of this component's facets: no method goes past its this until then.
template <typename Interface>
Component* find(Interface* head, const typename Interface::Vtbl* table) {
    return head && head->vtbl == table ? ownerOf<Component>(head) : nullptr;
}
Component* find(IComponent* head) { return find(head, &kComponentTable); }
Component* find(IAudioProcessor* head) { return find(head, &kProcessorTable); }
Component* find(IConnectionPoint* head) { return find(head, &kComponentConnectionTable); }

bool mainAudioBus(MediaType type, BusDirection dir, int32 index) {
    return type == kAudio && (dir == kInput || dir == vst3::kOutput) && index == 0;
}

// The left and right channel pointers of a bus, or nulls when it has no two
// channels.
template <typename Sample>
void channelsOf(const AudioBusBuffers* bus, Sample* (&channels)[2]) {
    channels[0] = channels[1] = nullptr;
    if (!bus || bus->numChannels < 2) return;
    Sample** list;
    if constexpr (sizeof(Sample) == sizeof(double))
        list = bus->channelBuffers64;
    else
        list = bus->channelBuffers32;
    if (!list) return;
    channels[0] = list[0];
    channels[1] = list[1];
}

// The host's changes of one block where they lie: one queue per parameter.
class HostQueues final : public core::ParameterQueues {
public:
    explicit HostQueues(IParameterChanges* changes) : changes_(changes) {}
    int32_t queueCount() override {
        return changes_ ? changes_->vtbl->getParameterCount(changes_) : 0;
    }
    int64_t parameterOf(int32_t q) override {
        IParamValueQueue* queue = queueAt(q);
        return queue ? int64_t{queue->vtbl->getParameterId(queue)} : -1;
    }
    int32_t pointCount(int32_t q) override {
        IParamValueQueue* queue = queueAt(q);
        return queue ? queue->vtbl->getPointCount(queue) : 0;
    }
    bool point(int32_t q, int32_t index, int32_t& offset, double& value) override {
        IParamValueQueue* queue = queueAt(q);
        return queue && queue->vtbl->getPoint(queue, index, &offset, &value) == kResultOk;
    }

private:
    IParamValueQueue* queueAt(int32_t q) { return changes_->vtbl->getParameterData(changes_, q); }
    IParameterChanges* changes_;
};

// The changes of a block passed on as they come, noting which parameters they
// touch (one bit each).
class NotedChanges final : public core::ChangeSource {
public:
    explicit NotedChanges(core::ChangeSource& changes) : changes_(changes) {}
    bool next(core::ParameterChange& change) override {
        if (!changes_.next(change)) return false;
        if (core::validParameter(change.index)) touched_ |= 1u << change.index;
        return true;
    }
    uint32_t touched() const { return touched_; }

private:
    core::ChangeSource& changes_;
    uint32_t touched_ = 0;
};

// The history, when there is one, takes the left input before the block (an
// in-place block overwrites it) and the left output after.
template <typename Sample>
void processBlock(core::StereoInstance& core, const ProcessData& data, core::ChangeSource& changes,
                  core::SampleHistory* history) {
    Sample* in[2];
    Sample* out[2];
    channelsOf(data.numInputs > 0 ? data.inputs : nullptr, in);
    channelsOf(data.numOutputs > 0 ? data.outputs : nullptr, out);
    const Sample* const input[2] = {in[0], in[1]};
    const bool pictured = history && in[0] && in[1] && out[0] && out[1];
    if (pictured) history->writeInput(input[0], data.numSamples);
    core.process(input, out, data.numSamples, changes);
    if (pictured) history->writeOutput(out[0], data.numSamples);
}

std::shared_ptr<core::SampleHistory> makeHistory() {
    try {
        return std::make_shared<core::SampleHistory>();
    } catch (...) {
        return nullptr; // no memory: no picture
    }
}

} // namespace

Component::Component()
    : component_{{&kComponentTable}, this}, processor_{{&kProcessorTable}, this},
      contextRequirements_{{&kContextRequirementsTable}, this},
      connection_{{&kComponentConnectionTable}, this}, history_(makeHistory()) {}

Component::~Component() { peer_.drop(); }

IComponent* Component::create() {
    Component* c = new (std::nothrow) Component;
    return c ? &c->component_.head : nullptr;
}

tresult Component::query(const char* iid, void** obj) {
    if (sameTuid(iid, kFUnknownIid) || sameTuid(iid, kIPluginBaseIid) ||
        sameTuid(iid, kIComponentIid))
        return handOut(this, &component_.head, obj);
    if (sameTuid(iid, kIAudioProcessorIid)) return handOut(this, &processor_.head, obj);
    if (sameTuid(iid, kIProcessContextRequirementsIid))
        return handOut(this, &contextRequirements_.head, obj);
    if (sameTuid(iid, kIConnectionPointIid)) return handOut(this, &connection_.head, obj);
    return kNoInterface;
}

tresult Component::initialize(IComponent*, FUnknown*) { return kResultOk; }

tresult Component::terminate(IComponent* head) {
    Component* c = find(head);
    if (!c) return kInvalidArgument;
    c->peer_.drop();
    return kResultOk;
}

tresult Component::getControllerClassId(IComponent*, char* classId) {
    if (!classId) return kInvalidArgument;
    std::memcpy(classId, kControllerCid.bytes, sizeof kControllerCid.bytes);
    return kResultOk;
}

tresult Component::setIoMode(IComponent*, IoMode) { return kResultOk; }

int32 Component::getBusCount(IComponent*, MediaType type, BusDirection dir) {
    return type == kAudio && (dir == kInput || dir == vst3::kOutput) ? 1 : 0;
}

tresult Component::getBusInfo(IComponent*, MediaType type, BusDirection dir, int32 index,
                              BusInfo* bus) {
    if (!bus) return kInvalidArgument;
    if (!mainAudioBus(type, dir, index)) return kInvalidArgument;
    bus->mediaType = kAudio;
    bus->direction = dir;
    bus->channelCount = 2;
    core::copyText(bus->name, dir == kInput ? "Stereo In" : "Stereo Out", 128 - 1);
    bus->busType = kMain;
    bus->flags = kDefaultActive;
    return kResultOk;
}

tresult Component::getRoutingInfo(IComponent*, RoutingInfo*, RoutingInfo*) {
    return kNotImplemented;
}

tresult Component::activateBus(IComponent*, MediaType type, BusDirection dir, int32 index, TBool) {
    return mainAudioBus(type, dir, index) ? kResultOk : kInvalidArgument;
}

// Activating after the component has processed starts it from a fresh state,
// with two new seeds from rand (left first): a host's way back from a state
// gone bad. The first activation keeps the seeds drawn when it was made.
// Deactivating ends processing too. Either step taken twice is harmless.
tresult Component::setActive(IComponent* head, TBool state) {
    Component* c = find(head);
    if (!c) return kInvalidArgument;
    if (!state) {
        c->lifecycle_.deactivate();
        return kResultOk;
    }
    if (c->lifecycle_.activate()) c->core_.renew();
    return kResultOk;
}

// A loaded state supersedes every value the controller reported before.
tresult Component::setState(IComponent* head, IBStream* state) {
    Component* c = find(head);
    if (!c) return kInvalidArgument;
    if (!readState(state, c->core_.parameters())) return kResultFalse;
    c->editedMask_.store(0, std::memory_order_release);
    return kResultOk;
}

void Component::savedValues(ParameterSet& values) const {
    const uint32_t edited = editedMask_.load(std::memory_order_acquire);
    for (int32_t i = 0; i < kParameterCount; ++i)
        values.set(i, edited & (1u << i) ? edited_.get(i) : core_.parameters().get(i));
}

tresult Component::getState(IComponent* head, IBStream* state) {
    Component* c = find(head);
    if (!c) return kInvalidArgument;
    ParameterSet values;
    c->savedValues(values);
    return writeState(state, values) ? kResultOk : kResultFalse;
}

// Stereo in, stereo out, and nothing else: any other request answers false
// and the buses stay stereo.
tresult Component::setBusArrangements(IAudioProcessor*, SpeakerArrangement* inputs, int32 numIns,
                                      SpeakerArrangement* outputs, int32 numOuts) {
    if (numIns == 1 && numOuts == 1 && inputs && outputs && inputs[0] == kStereo &&
        outputs[0] == kStereo)
        return kResultTrue;
    return kResultFalse;
}

tresult Component::getBusArrangement(IAudioProcessor*, BusDirection dir, int32 index,
                                     SpeakerArrangement* arr) {
    if (!arr || !mainAudioBus(kAudio, dir, index)) return kInvalidArgument;
    *arr = kStereo;
    return kResultOk;
}

tresult Component::canProcessSampleSize(IAudioProcessor*, int32 size) {
    return size == kSample32 || size == kSample64 ? kResultTrue : kResultFalse;
}

uint32 Component::getLatencySamples(IAudioProcessor*) { return 0; }

tresult Component::setupProcessing(IAudioProcessor* head, ProcessSetup* setup) {
    if (!setup || !(setup->sampleRate > 0.0) || !std::isfinite(setup->sampleRate))
        return kInvalidArgument;
    if (setup->symbolicSampleSize != kSample32 && setup->symbolicSampleSize != kSample64)
        return kInvalidArgument;
    Component* c = find(head);
    if (!c) return kInvalidArgument;
    c->core_.setSampleRate(setup->sampleRate);
    return kResultOk;
}

// Processing starts only while the component is active; stopping twice is
// harmless.
tresult Component::setProcessing(IAudioProcessor* head, TBool state) {
    Component* c = find(head);
    if (!c) return kInvalidArgument;
    if (!state) {
        c->lifecycle_.stopProcessing();
        return kResultOk;
    }
    if (!c->lifecycle_.active()) return kResultFalse;
    c->lifecycle_.startProcessing();
    return kResultOk;
}

// The audio thread. The parameter changes apply at their offsets (0 frames:
// only the changes); the block runs in the sample size the host gives it.
tresult Component::process(IAudioProcessor* head, ProcessData* data) {
    Component* found = find(head);
    if (!found || !data) return kInvalidArgument;
    // Blocks come only between setProcessing(true) and setProcessing(false),
    // inside setActive(true) and setActive(false).
    if (!found->lifecycle_.processing()) return kNotInitialized;
    if (data->symbolicSampleSize != kSample32 && data->symbolicSampleSize != kSample64)
        return kInvalidArgument;
    Component& c = *found;
    HostQueues queues(data->inputParameterChanges);
    core::QueueMerge merged(queues);
    NotedChanges changes(merged);
    if (data->symbolicSampleSize == kSample64)
        processBlock<double>(c.core_, *data, changes, c.history_.get());
    else
        processBlock<float>(c.core_, *data, changes, c.history_.get());
    // What the blocks applied is newer than what the controller reported.
    if (const uint32_t touched = changes.touched())
        c.editedMask_.fetch_and(~touched, std::memory_order_acq_rel);
    if (data->numOutputs > 0 && data->outputs) data->outputs[0].silenceFlags = 0;
    return kResultOk;
}

uint32 Component::getTailSamples(IAudioProcessor*) { return 0; }

// The block needs nothing of the host's transport or tempo.
uint32 Component::getProcessContextRequirements(IProcessContextRequirements*) { return 0; }

tresult Component::connect(IConnectionPoint* head, IConnectionPoint* other) {
    Component* c = find(head);
    return c ? c->peer_.connect(other) : kInvalidArgument;
}

tresult Component::disconnect(IConnectionPoint* head, IConnectionPoint* other) {
    Component* c = find(head);
    return c ? c->peer_.disconnect(other) : kInvalidArgument;
}

// A value the host set through the controller: kept for the next save until a
// block or a state load brings a newer one. The blocks themselves go on
// taking their values only from the host's changes, at their offsets.
tresult Component::notify(IConnectionPoint* head, IMessage* message) {
    Component* c = find(head);
    if (!c || !message) return kInvalidArgument;
    const char* id = message->vtbl->getMessageID(message);
    IAttributeList* attributes = message->vtbl->getAttributes(message);
    if (!id || std::strncmp(id, kValueMessage, Message::kIdSize) != 0 || !attributes)
        return kResultFalse;
    int64 index = -1;
    double value = 0.0;
    if (attributes->vtbl->getInt(attributes, kValueMessageId, &index) != kResultOk ||
        attributes->vtbl->getFloat(attributes, kValueMessageValue, &value) != kResultOk ||
        !core::validParameter(index))
        return kResultFalse;
    const auto i = static_cast<int32_t>(index);
    c->edited_.set(i, core::fromHost(i, value));
    c->editedMask_.fetch_or(1u << i, std::memory_order_acq_rel);
    return kResultOk;
}

std::shared_ptr<core::SampleHistory> Component::historyOf(IConnectionPoint* point) {
    Component* c = find(point);
    return c ? c->history_ : nullptr;
}

} // namespace kresl5::vst3plugin
