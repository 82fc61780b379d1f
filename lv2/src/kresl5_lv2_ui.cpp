// SPDX-License-Identifier: MIT
// The LV2 UI: the project's own window (ui/) as an X11 UI embedded in the
// host's window (ui:parent), run from the host's idle calls (ui:idleInterface)
// and talking to the plug-in only through its six control ports: a drag
// writes the port (with ui:touch around it when the host offers it), and
// port_event moves the controls. No samples reach the UI: that would take an
// atom port the plug-in does not have, so the window shows a note in their
// place.
#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include <cstring>
#include <memory>
#include <new>

#include "kresl5/core/parameters.h"
#include "kresl5/ui/editor.h"
#include "ports.h"

namespace kresl5::lv2 {
namespace {

constexpr char kUiUri[] = "urn:oakenpress:kresl5#ui";
// The texts at the rate the plug-in's scale points use.
constexpr double kTextSampleRate = 44100.0;

struct Ui final : core::view::EditSink {
    Ui(LV2UI_Write_Function w, LV2UI_Controller c, const LV2UI_Touch* t)
        : write(w), controller(c), touch(t), editor(*this, values, nullptr) {}

    void beginEdit(int32_t index) override {
        if (touch && touch->touch) touch->touch(touch->handle, static_cast<uint32_t>(index), true);
    }
    void performEdit(int32_t index, double value) override {
        const float v = static_cast<float>(value);
        values.set(index, v);
        write(controller, static_cast<uint32_t>(index), sizeof v, 0, &v);
    }
    void endEdit(int32_t index) override {
        if (touch && touch->touch) touch->touch(touch->handle, static_cast<uint32_t>(index), false);
    }

    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Touch* touch;
    ParameterSet values;
    ui::Editor editor;
};

const void* feature(const LV2_Feature* const* features, const char* uri) {
    for (const LV2_Feature* const* f = features; f && *f; ++f)
        if ((*f)->URI && std::strcmp((*f)->URI, uri) == 0) return (*f)->data;
    return nullptr;
}

// UI thread; allocates; null without a parent window or a write function.
LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*,
                         LV2UI_Write_Function write, LV2UI_Controller controller,
                         LV2UI_Widget* widget, const LV2_Feature* const* features) {
    const void* parent = feature(features, LV2_UI__parent);
    if (!pluginUri || std::strcmp(pluginUri, kPluginUri) != 0 || !write || !widget || !parent)
        return nullptr;
    const auto* touch = static_cast<const LV2UI_Touch*>(feature(features, LV2_UI__touch));
    std::unique_ptr<Ui> ui(new (std::nothrow) Ui(write, controller, touch));
    if (!ui || !ui->editor.attach(reinterpret_cast<uintptr_t>(parent))) return nullptr;
    ui->editor.show(true);
    if (const auto* resize = static_cast<const LV2UI_Resize*>(feature(features, LV2_UI__resize));
        resize && resize->ui_resize)
        resize->ui_resize(resize->handle, static_cast<int>(ui->editor.width()),
                          static_cast<int>(ui->editor.height()));
    *widget = reinterpret_cast<LV2UI_Widget>(ui->editor.handle());
    return ui.release();
}

void cleanup(LV2UI_Handle handle) { delete static_cast<Ui*>(handle); }

// UI thread; a control port's new value (format 0, one float).
void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format,
               const void* buffer) {
    Ui& ui = *static_cast<Ui*>(handle);
    if (port >= kParameterCount || format != 0 || size != sizeof(float) || !buffer) return;
    float v;
    std::memcpy(&v, buffer, sizeof v);
    ui.values.set(static_cast<int32_t>(port), core::fromHost(static_cast<int32_t>(port), v));
}

int idle(LV2UI_Handle handle) {
    Ui& ui = *static_cast<Ui*>(handle);
    ui.editor.onEvents();
    ui.editor.tick(kTextSampleRate);
    return 0;
}

// The host resizes the UI's window.
int resizeUi(LV2UI_Feature_Handle handle, int width, int height) {
    if (width <= 0 || height <= 0) return 1;
    static_cast<Ui*>(handle)->editor.setSize(static_cast<uint32_t>(width),
                                             static_cast<uint32_t>(height));
    return 0;
}

const LV2UI_Idle_Interface kIdle = {idle};
const LV2UI_Resize kResize = {nullptr, resizeUi};

const void* extensionData(const char* uri) {
    if (uri && std::strcmp(uri, LV2_UI__idleInterface) == 0) return &kIdle;
    if (uri && std::strcmp(uri, LV2_UI__resize) == 0) return &kResize;
    return nullptr;
}

const LV2UI_Descriptor kDescriptor = {kUiUri, instantiate, cleanup, portEvent, extensionData};

} // namespace
} // namespace kresl5::lv2

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
    return index == 0 ? &kresl5::lv2::kDescriptor : nullptr;
}
