// SPDX-License-Identifier: MIT
// The edit controller: the six parameters with their titles, defaults,
// display texts and typed-in values, and the component's saved state shown as
// parameter values.
#include <string>

#include <cstring>

#include "kresl5/core/value_text.h"
#include "kresl5_vst3.h"
#include "view.h"

namespace kresl5::vst3plugin {

namespace {

const IEditController::Vtbl kControllerTable = {
    KRESL5_VST3_FACET_UNKNOWN(Controller, IEditController),
    &Controller::initialize,
    &Controller::terminate,
    &Controller::setComponentState,
    &Controller::setState,
    &Controller::getState,
    &Controller::getParameterCount,
    &Controller::getParameterInfo,
    &Controller::getParamStringByValue,
    &Controller::getParamValueByString,
    &Controller::normalizedParamToPlain,
    &Controller::plainParamToNormalized,
    &Controller::getParamNormalized,
    &Controller::setParamNormalized,
    &Controller::setComponentHandler,
    &Controller::createView,
};

const IConnectionPoint::Vtbl kControllerConnectionTable = {
    KRESL5_VST3_FACET_UNKNOWN(Controller, IConnectionPoint),
    &Controller::connect,
    &Controller::disconnect,
    &Controller::notify,
};

// The controller behind an interface pointer, or null for a pointer that is
// none of this controller's facets.
Controller* find(IEditController* head) {
    return head && head->vtbl == &kControllerTable ? ownerOf<Controller>(head) : nullptr;
}
Controller* find(IConnectionPoint* head) {
    return head && head->vtbl == &kControllerConnectionTable ? ownerOf<Controller>(head) : nullptr;
}

constexpr size_t kStringUnits = 128; // a String128
constexpr double kTextSampleRate = 44100.0;

// A parameter's plain value is its normalised value: every range is 0 to 1.
// A normalised value is clamped to that range and rounded to a 32-bit float,
// as the component stores it.
ParamValue normalised(ParamID id, ParamValue value) {
    return core::fromHost(static_cast<int32>(id), value);
}

} // namespace

Controller::Controller()
    : controller_{{&kControllerTable}, this}, connection_{{&kControllerConnectionTable}, this} {}

Controller::~Controller() { dropReferences(); }

void Controller::dropReferences() {
    peer_.drop();
    history_.reset();
    if (application_) {
        IHostApplication* a = application_;
        application_ = nullptr;
        vst3::release(a);
    }
    if (handler_) {
        IComponentHandler* h = handler_;
        handler_ = nullptr;
        vst3::release(h);
    }
}

IEditController* Controller::create() {
    Controller* c = new (std::nothrow) Controller;
    return c ? &c->controller_.head : nullptr;
}

tresult Controller::query(const char* iid, void** obj) {
    if (sameTuid(iid, kFUnknownIid) || sameTuid(iid, kIPluginBaseIid) ||
        sameTuid(iid, kIEditControllerIid))
        return handOut(this, &controller_.head, obj);
    if (sameTuid(iid, kIConnectionPointIid)) return handOut(this, &connection_.head, obj);
    return kNoInterface;
}

tresult Controller::initialize(IEditController* head, FUnknown* context) {
    Controller* c = find(head);
    if (!c) return kInvalidArgument;
    if (context && !c->application_) {
        void* obj = nullptr;
        if (context->vtbl->queryInterface(context,
                                          reinterpret_cast<const char*>(kIHostApplicationIid.bytes),
                                          &obj) == kResultOk &&
            obj)
            c->application_ = static_cast<IHostApplication*>(obj);
    }
    return kResultOk;
}

tresult Controller::terminate(IEditController* head) {
    Controller* c = find(head);
    if (!c) return kInvalidArgument;
    c->dropReferences();
    return kResultOk;
}

tresult Controller::setComponentState(IEditController* head, IBStream* state) {
    Controller* c = find(head);
    if (!c) return kInvalidArgument;
    return readState(state, c->values_) ? kResultOk : kResultFalse;
}

// The controller keeps nothing of its own beyond the component's state.
tresult Controller::setState(IEditController*, IBStream* state) {
    return state ? kResultOk : kInvalidArgument;
}

tresult Controller::getState(IEditController*, IBStream* state) {
    return state ? kResultOk : kInvalidArgument;
}

int32 Controller::getParameterCount(IEditController*) { return kParameterCount; }

tresult Controller::getParameterInfo(IEditController*, int32 index, vst3::ParameterInfo* info) {
    if (!info || !core::validParameter(index)) return kInvalidArgument;
    const core::ParameterDescription& p = core::kParameterTable[index];
    info->id = static_cast<ParamID>(index);
    core::copyText(info->title, p.name, kStringUnits - 1);
    core::copyText(info->shortTitle, p.shortName, kStringUnits - 1);
    core::copyText(info->units, p.label, kStringUnits - 1);
    info->stepCount = 0;
    info->defaultNormalizedValue = p.defaultValue;
    info->unitId = kRootUnitId;
    info->flags = kCanAutomate;
    return kResultOk;
}

// The value in the control's own terms (hold lengths, ramp share, decibels)
// at 44100 Hz: the controller does not learn the rate the processor runs at.
tresult Controller::getParamStringByValue(IEditController*, ParamID id, ParamValue value,
                                          char16* string) {
    if (!string || !core::validParameter(id)) return kInvalidArgument;
    const std::string text =
        core::valueText(static_cast<int32_t>(id), normalised(id, value), kTextSampleRate);
    core::copyText(string, text.c_str(), kStringUnits - 1);
    return kResultOk;
}

// What getParamStringByValue writes, or a plain number, in plain ASCII ended
// within one String128; out of range it is clamped.
tresult Controller::getParamValueByString(IEditController*, ParamID id, TChar* string,
                                          ParamValue* value) {
    if (!string || !value || !core::validParameter(id)) return kInvalidArgument;
    char text[kStringUnits];
    size_t n = 0;
    for (; n < kStringUnits && string[n] != 0; ++n) {
        if (string[n] > 0x7F) return kResultFalse;
        text[n] = static_cast<char>(string[n]);
    }
    if (n == kStringUnits) return kResultFalse;
    double number = 0.0;
    if (!core::textValue(static_cast<int32_t>(id), text, n, kTextSampleRate, number))
        return kResultFalse;
    *value = normalised(id, number);
    return kResultOk;
}

// Every range is 0 to 1, so plain and normalised values are the same numbers:
// both conversions give back exactly what they are given. Clamping and rounding
// happen where a value is stored.
ParamValue Controller::normalizedParamToPlain(IEditController*, ParamID id, ParamValue value) {
    return core::validParameter(id) ? value : 0.0;
}

ParamValue Controller::plainParamToNormalized(IEditController*, ParamID id, ParamValue value) {
    return core::validParameter(id) ? value : 0.0;
}

ParamValue Controller::getParamNormalized(IEditController* head, ParamID id) {
    Controller* c = find(head);
    return c && core::validParameter(id) ? c->values_.get(static_cast<int32>(id)) : 0.0;
}

tresult Controller::setParamNormalized(IEditController* head, ParamID id, ParamValue value) {
    Controller* c = find(head);
    if (!c || !core::setFromHost(c->values_, id, value)) return kInvalidArgument;
    c->tellComponent(id, c->values_.get(static_cast<int32>(id)));
    return kResultOk;
}

// A host sets a value here and hands it to the component in its next block;
// when it saves before any block has run, the component has the value from
// this message. Hosts that keep the two sides apart pass on only messages
// they made themselves, so the host's message comes first.
void Controller::tellComponent(ParamID id, float value) {
    if (!peer_.connected()) return;
    IMessage* message = nullptr;
    if (application_) {
        void* obj = nullptr;
        char iid[16];
        std::memcpy(iid, kIMessageIid.bytes, sizeof iid);
        if (application_->vtbl->createInstance(application_, iid, iid, &obj) == kResultOk && obj)
            message = static_cast<IMessage*>(obj);
    }
    if (!message) message = Message::create();
    if (!message) return;
    message->vtbl->setMessageID(message, kValueMessage);
    IAttributeList* attributes = message->vtbl->getAttributes(message);
    if (attributes &&
        attributes->vtbl->setInt(attributes, kValueMessageId, static_cast<int64>(id)) ==
            kResultOk &&
        attributes->vtbl->setFloat(attributes, kValueMessageValue, value) == kResultOk)
        peer_.send(message);
    vst3::release(message);
}

tresult Controller::setComponentHandler(IEditController* head, IComponentHandler* handler) {
    Controller* found = find(head);
    if (!found) return kInvalidArgument;
    Controller& c = *found;
    if (handler == c.handler_) return kResultOk;
    if (handler) vst3::addRef(handler);
    IComponentHandler* old = c.handler_;
    c.handler_ = handler;
    if (old) vst3::release(old);
    return kResultOk;
}

// The window of its own, where the platform has one (view.cpp).
IPlugView* Controller::createView(IEditController* head, FIDString name) {
    Controller* c = find(head);
    if (!c || !name || std::strcmp(name, kEditorViewType) != 0) return nullptr;
    return createEditorView(*c);
}

// A component of this module in this process shares its sample history with
// the editor.
tresult Controller::connect(IConnectionPoint* head, IConnectionPoint* other) {
    Controller* c = find(head);
    if (!c) return kInvalidArgument;
    const tresult r = c->peer_.connect(other);
    if (r == kResultOk) c->history_ = Component::historyOf(other);
    return r;
}

tresult Controller::disconnect(IConnectionPoint* head, IConnectionPoint* other) {
    Controller* c = find(head);
    if (!c) return kInvalidArgument;
    const tresult r = c->peer_.disconnect(other);
    if (r == kResultOk) c->history_.reset();
    return r;
}

tresult Controller::notify(IConnectionPoint*, IMessage* message) {
    return message ? kResultOk : kInvalidArgument;
}

} // namespace kresl5::vst3plugin
