// SPDX-License-Identifier: MIT
// The Kresl5 effect as a VST 3 plug-in: a processing component (the engine,
// its buses and its saved state) and a separate edit controller (the six
// parameters as hosts show them), both made by the module's factory.
#pragma once

#include <memory>

#include "kresl5/core/instance.h"
#include "kresl5/core/parameters.h"
#include "kresl5/core/sample_history.h"
#include "kresl5/core/text.h"
#include "kresl5/version.h"
#include "vst3_message.h"
#include "vst3_object.h"

namespace kresl5::vst3plugin {

using namespace kresl5::vst3;

// The class identifiers. They are what hosts store in their projects to find
// the classes again: chosen once, never to change.
inline constexpr Tuid kComponentCid = makeTuid(0xE87044A4, 0xBC9D48DA, 0xBA1DE22A, 0xFBE19BD2);
inline constexpr Tuid kControllerCid = makeTuid(0x4CAC0D8E, 0x3E2B40F2, 0xAD83E8A7, 0x9B472383);

inline constexpr const char* kVendor = "oakenpress";
inline constexpr const char* kVersion = KRESL5_VERSION_TEXT;

// The saved state, as both classes read it from a host's stream: the core's
// 24 bytes. Fewer bytes change nothing and answer false.
bool readState(IBStream* stream, ParameterSet& parameters);
bool writeState(IBStream* stream, const ParameterSet& parameters);

// The other side of a connection that the host made between the component
// and the controller, with one reference kept until the host disconnects or
// the object is terminated. The one message across it goes from the
// controller to the component: a value the host set through the controller
// (kValueMessage), so that a save holds it even when no block has run since.
class PeerLink {
public:
    tresult connect(IConnectionPoint* other);
    tresult disconnect(IConnectionPoint* other);
    void drop();
    bool connected() const { return peer_ != nullptr; }
    // Sends the message to the peer; kResultFalse when not connected.
    tresult send(IMessage* message);

private:
    IConnectionPoint* peer_ = nullptr;
};

// The value message: its id, and the parameter's id (integer) and stored
// value (float) as attributes.
inline constexpr const char* kValueMessage = "kresl5.value";
inline constexpr const char* kValueMessageId = "id";
inline constexpr const char* kValueMessageValue = "value";

class Component final : public RefCounted {
public:
    // A new component with one reference, as its IComponent head; null when
    // there is no memory. Draws the two generator seeds from rand.
    static IComponent* create();
    tresult query(const char* iid, void** obj);

    // The interface methods, reached through the facets' tables, each with its
    // thread, what it allocates and its refusal (vst3_abi.h has the general
    // contract). Every one answers kInvalidArgument (or 0) for a this that is
    // not one of the component's facets.
    // main; nothing allocated; kResultOk
    static tresult KRESL5_VST3_CALL initialize(IComponent* self, FUnknown* context);
    // main; drops the peer; kResultOk
    static tresult KRESL5_VST3_CALL terminate(IComponent* self);
    // main; kInvalidArgument for a null buffer
    static tresult KRESL5_VST3_CALL getControllerClassId(IComponent* self, char* classId);
    // main; kResultOk for every mode
    static tresult KRESL5_VST3_CALL setIoMode(IComponent* self, IoMode mode);
    // main; 1 audio bus each way, 0 otherwise
    static int32 KRESL5_VST3_CALL getBusCount(IComponent* self, MediaType type, BusDirection dir);
    // main; kInvalidArgument for any bus but audio 0 or a null record
    static tresult KRESL5_VST3_CALL getBusInfo(IComponent* self, MediaType type, BusDirection dir,
                                               int32 index, BusInfo* bus);
    // main; kNotImplemented
    static tresult KRESL5_VST3_CALL getRoutingInfo(IComponent* self, RoutingInfo* in,
                                                   RoutingInfo* out);
    // main; kInvalidArgument for any bus but audio 0
    static tresult KRESL5_VST3_CALL activateBus(IComponent* self, MediaType type, BusDirection dir,
                                                int32 index, TBool state);
    // main; nothing allocated; kResultOk; activating after blocks have run starts afresh
    static tresult KRESL5_VST3_CALL setActive(IComponent* self, TBool state);
    // main; nothing allocated; kResultFalse for fewer than the state's bytes (no change)
    static tresult KRESL5_VST3_CALL setState(IComponent* self, IBStream* state);
    // main; nothing allocated; kResultFalse when the stream takes fewer bytes
    static tresult KRESL5_VST3_CALL getState(IComponent* self, IBStream* state);

    // main; kResultTrue for stereo to stereo only, else kResultFalse
    static tresult KRESL5_VST3_CALL setBusArrangements(IAudioProcessor* self,
                                                       SpeakerArrangement* inputs, int32 numIns,
                                                       SpeakerArrangement* outputs, int32 numOuts);
    // main; kInvalidArgument for any bus but audio 0 or a null pointer
    static tresult KRESL5_VST3_CALL getBusArrangement(IAudioProcessor* self, BusDirection dir,
                                                      int32 index, SpeakerArrangement* arr);
    // main; kResultTrue for 32 and 64 bits
    static tresult KRESL5_VST3_CALL canProcessSampleSize(IAudioProcessor* self, int32 size);
    // main; 0
    static uint32 KRESL5_VST3_CALL getLatencySamples(IAudioProcessor* self);
    // main, inactive; nothing allocated; kInvalidArgument for a rate or size it cannot run
    static tresult KRESL5_VST3_CALL setupProcessing(IAudioProcessor* self, ProcessSetup* setup);
    // audio or main; no allocation, no lock; kResultFalse when not active
    static tresult KRESL5_VST3_CALL setProcessing(IAudioProcessor* self, TBool state);
    // audio; no allocation, no lock, no system call; kNotInitialized unless active and processing
    static tresult KRESL5_VST3_CALL process(IAudioProcessor* self, ProcessData* data);
    // any; 0
    static uint32 KRESL5_VST3_CALL getTailSamples(IAudioProcessor* self);

    // main; 0: no transport or tempo needed
    static uint32 KRESL5_VST3_CALL getProcessContextRequirements(IProcessContextRequirements* self);

    // main; one reference kept; kResultFalse when connected already
    static tresult KRESL5_VST3_CALL connect(IConnectionPoint* self, IConnectionPoint* other);
    // main; kInvalidArgument for another than the peer
    static tresult KRESL5_VST3_CALL disconnect(IConnectionPoint* self, IConnectionPoint* other);
    // main; no allocation; kResultOk, the value learnt from a value message
    // for the next save; kResultFalse for a message it does not know
    static tresult KRESL5_VST3_CALL notify(IConnectionPoint* self, IMessage* message);

    // Main thread: the sample history of the component behind a connection
    // point, when the point is this module's own component in this process
    // (a host that connects through proxies gives none).
    static std::shared_ptr<core::SampleHistory> historyOf(IConnectionPoint* point);

private:
    Component();
    // The values a save writes: those the blocks have applied, except where
    // the host has set a value through the controller since.
    void savedValues(ParameterSet& values) const;
    ~Component() override;

    Facet<IComponent, Component> component_;
    Facet<IAudioProcessor, Component> processor_;
    Facet<IProcessContextRequirements, Component> contextRequirements_;
    Facet<IConnectionPoint, Component> connection_;

    core::StereoInstance core_; // parameters, engine state and block set-up
    core::Lifecycle lifecycle_;
    PeerLink peer_;
    // Values the controller reported (notify, main thread) and, one bit per
    // parameter, which of them no block or state load has superseded since
    // (cleared by process on the audio thread and by setState).
    ParameterSet edited_;
    std::atomic<uint32_t> editedMask_{0};
    // The last samples for the editor's picture; the audio thread only writes
    // it (while a window listens). Shared with the controller and its view.
    std::shared_ptr<core::SampleHistory> history_;
};

class Controller final : public RefCounted {
public:
    // A new controller with one reference, as its IEditController head.
    static IEditController* create();
    tresult query(const char* iid, void** obj);

    // The interface methods, as the component's; nothing here allocates.
    // main; keeps the host's application interface, if it has one; kResultOk
    static tresult KRESL5_VST3_CALL initialize(IEditController* self, FUnknown* context);
    // main; drops the host's interfaces and the peer; kResultOk
    static tresult KRESL5_VST3_CALL terminate(IEditController* self);
    // main; kResultFalse for fewer than the state's bytes (no change)
    static tresult KRESL5_VST3_CALL setComponentState(IEditController* self, IBStream* state);
    // main; nothing kept; kInvalidArgument for a null stream
    static tresult KRESL5_VST3_CALL setState(IEditController* self, IBStream* state);
    // main; nothing written; kInvalidArgument for a null stream
    static tresult KRESL5_VST3_CALL getState(IEditController* self, IBStream* state);
    // main; 6
    static int32 KRESL5_VST3_CALL getParameterCount(IEditController* self);
    // main; kInvalidArgument for an index outside 0 to 5 or a null record
    static tresult KRESL5_VST3_CALL getParameterInfo(IEditController* self, int32 index,
                                                     vst3::ParameterInfo* info);
    // main; kInvalidArgument for an unknown id or a null String128
    static tresult KRESL5_VST3_CALL getParamStringByValue(IEditController* self, ParamID id,
                                                          ParamValue value, char16* string);
    // main; kResultFalse for a text that is not one number
    static tresult KRESL5_VST3_CALL getParamValueByString(IEditController* self, ParamID id,
                                                          TChar* string, ParamValue* value);
    // any; 0 for an unknown id
    static ParamValue KRESL5_VST3_CALL normalizedParamToPlain(IEditController* self, ParamID id,
                                                              ParamValue value);
    // any; 0 for an unknown id
    static ParamValue KRESL5_VST3_CALL plainParamToNormalized(IEditController* self, ParamID id,
                                                              ParamValue value);
    // any; 0 for an unknown id
    static ParamValue KRESL5_VST3_CALL getParamNormalized(IEditController* self, ParamID id);
    // main; the stored value also sent to the connected component (a message
    // made by the host, else by the plug-in); kInvalidArgument for an unknown id
    static tresult KRESL5_VST3_CALL setParamNormalized(IEditController* self, ParamID id,
                                                       ParamValue value);
    // main; one reference kept; kResultOk
    static tresult KRESL5_VST3_CALL setComponentHandler(IEditController* self,
                                                        IComponentHandler* handler);
    // main; allocates; the "editor" view where the platform has a window, else null
    static IPlugView* KRESL5_VST3_CALL createView(IEditController* self, FIDString name);

    // main; one reference kept; kResultFalse when connected already
    static tresult KRESL5_VST3_CALL connect(IConnectionPoint* self, IConnectionPoint* other);
    // main; kInvalidArgument for another than the peer
    static tresult KRESL5_VST3_CALL disconnect(IConnectionPoint* self, IConnectionPoint* other);
    // main; kResultOk
    static tresult KRESL5_VST3_CALL notify(IConnectionPoint* self, IMessage* message);

    // For the editor view (view.h), main thread: the stored values and the
    // host's handler (null before setComponentHandler).
    ParameterSet& values() { return values_; }
    IComponentHandler* handler() const { return handler_; }
    // The connected component's sample history, or null.
    const std::shared_ptr<core::SampleHistory>& history() const { return history_; }

private:
    Controller();
    ~Controller() override;
    void dropReferences();
    void tellComponent(ParamID id, float value);

    Facet<IEditController, Controller> controller_;
    Facet<IConnectionPoint, Controller> connection_;

    ParameterSet values_; // normalised values, which are the stored values
    IComponentHandler* handler_ = nullptr;
    IHostApplication* application_ = nullptr; // the host's, for messages
    PeerLink peer_;
    std::shared_ptr<core::SampleHistory> history_;
};

} // namespace kresl5::vst3plugin
