// SPDX-License-Identifier: MIT
#include "view.h"

#include <cstring>
#include <memory>
#include <new>

#include "kresl5_vst3.h"

#if defined(KRESL5_HAS_EDITOR) && (defined(__linux__) || defined(_WIN32))
#include "kresl5/ui/draw.h"
#include "kresl5/ui/editor.h"
// Set when the build has the editor and targets Linux or Windows; otherwise the stub at the end of
// the file takes the place of the whole view.
#define KRESL5_VST3_VIEW 1
#endif

namespace kresl5::vst3plugin {

#if defined(KRESL5_VST3_VIEW)

namespace {

// The texts at the rate the controller's own texts use.
constexpr double kTextSampleRate = 44100.0;

// Linux: an X11 window id, events and timer from the frame's run loop.
// Windows: an HWND, messages from the host's loop, a timer of the window's own.
#if defined(_WIN32)
constexpr const char* kPlatformType = kPlatformTypeHWND;
constexpr bool kUsesRunLoop = false;
#else
constexpr const char* kPlatformType = kPlatformTypeX11EmbedWindowID;
// Where this is true, attached refuses to open without a frame, since the run loop is asked of the
// frame; where false, the editor drives its own ticks.
constexpr bool kUsesRunLoop = true;
#endif

// One object behind four interface heads. Each Facet pairs a head with a pointer back to its
// owner, so a call arriving on any head finds the same view, and all of them share one reference
// count. A window exists exactly while editor_ is set: attached fills it, detach empties it, and
// the size, the frame and the scale flag outlive it, so a view can be attached again.
class PlugView final : public RefCounted {
public:
    explicit PlugView(Controller& c);
    tresult query(const char* iid, void** obj);

    // main; kResultTrue for X11EmbedWindowID (Linux) or HWND (Windows)
    static tresult KRESL5_VST3_CALL isPlatformTypeSupported(IPlugView* self, FIDString type);
    // main; the window made inside parent; kResultFalse without the frame's run loop (Linux)
    static tresult KRESL5_VST3_CALL attached(IPlugView* self, void* parent, FIDString type);
    // main; every handler unregistered before it returns
    static tresult KRESL5_VST3_CALL removed(IPlugView* self);
    // Wheel and keys are reported as not handled, which leaves them to the host.
    static tresult KRESL5_VST3_CALL onWheel(IPlugView*, float) { return kResultFalse; }
    static tresult KRESL5_VST3_CALL onKey(IPlugView*, char16, int16, int16) { return kResultFalse; }
    static tresult KRESL5_VST3_CALL getSize(IPlugView* self, ViewRect* size);
    static tresult KRESL5_VST3_CALL onSize(IPlugView* self, ViewRect* size);
    static tresult KRESL5_VST3_CALL onFocus(IPlugView*, TBool) { return kResultOk; }
    static tresult KRESL5_VST3_CALL setFrame(IPlugView* self, IPlugFrame* frame);
    static tresult KRESL5_VST3_CALL canResize(IPlugView*) { return kResultTrue; }
    static tresult KRESL5_VST3_CALL checkSizeConstraint(IPlugView* self, ViewRect* rect);
    static tresult KRESL5_VST3_CALL setContentScaleFactor(IPlugViewContentScaleSupport* self,
                                                          float factor);
    static void KRESL5_VST3_CALL onFDIsSet(Linux_IEventHandler* self, int fd);
    static void KRESL5_VST3_CALL onTimer(Linux_ITimerHandler* self);

private:
    // Private, because the life of a view ends through its reference count and not by a direct
    // delete.
    ~PlugView() override;
    void detach();

    // Edits through the controller's handler, the controller's value stored.
    struct Sink final : core::view::EditSink {
        explicit Sink(Controller& c) : controller(c) {}
        void beginEdit(int32_t index) override {
            if (IComponentHandler* h = controller.handler())
                h->vtbl->beginEdit(h, static_cast<ParamID>(index));
        }
        // The value is stored before the host hears of it, so a host that reads the controller
        // back during the call finds the new value. It is stored even when no handler is set. The
        // handler is asked for at each call and not kept, so a replaced one is picked up.
        void performEdit(int32_t index, double value) override {
            controller.values().set(index, static_cast<float>(value));
            if (IComponentHandler* h = controller.handler())
                h->vtbl->performEdit(h, static_cast<ParamID>(index), value);
        }
        void endEdit(int32_t index) override {
            if (IComponentHandler* h = controller.handler())
                h->vtbl->endEdit(h, static_cast<ParamID>(index));
        }
        Controller& controller;
    };

    Facet<IPlugView, PlugView> view_;
    Facet<IPlugViewContentScaleSupport, PlugView> scale_;
    Facet<Linux_IEventHandler, PlugView> events_;
    Facet<Linux_ITimerHandler, PlugView> timer_;
    Controller& controller_;
    Sink sink_;
    std::unique_ptr<ui::Editor> editor_; // while attached
    // Shared ownership, because the editor gets only the raw pointer: the history must last at
    // least as long as the window.
    std::shared_ptr<core::SampleHistory> history_;
    IPlugFrame* frame_ = nullptr;
    // Holds the reference that queryInterface gave; detach releases it.
    Linux_IRunLoop* runLoop_ = nullptr;
    // Which registrations succeeded, so that detach undoes those and no others.
    bool fdRegistered_ = false, timerRegistered_ = false;
    bool scaled_ = false; // the host has set the content scale
    // Kept with or without a window: a size set before attached is the size the window opens at.
    uint32_t width_, height_;
};

// The entries stand in the interface's binary order, so they must not be moved. onKey fills two
// neighbouring slots, key down and key up.
const IPlugView::Vtbl kViewTable = {
    KRESL5_VST3_FACET_UNKNOWN(PlugView, IPlugView),
    &PlugView::isPlatformTypeSupported,
    &PlugView::attached,
    &PlugView::removed,
    &PlugView::onWheel,
    &PlugView::onKey,
    &PlugView::onKey,
    &PlugView::getSize,
    &PlugView::onSize,
    &PlugView::onFocus,
    &PlugView::setFrame,
    &PlugView::canResize,
    &PlugView::checkSizeConstraint,
};
const IPlugViewContentScaleSupport::Vtbl kScaleTable = {
    KRESL5_VST3_FACET_UNKNOWN(PlugView, IPlugViewContentScaleSupport),
    &PlugView::setContentScaleFactor,
};
const Linux_IEventHandler::Vtbl kEventTable = {
    KRESL5_VST3_FACET_UNKNOWN(PlugView, Linux_IEventHandler),
    &PlugView::onFDIsSet,
};
const Linux_ITimerHandler::Vtbl kTimerTable = {
    KRESL5_VST3_FACET_UNKNOWN(PlugView, Linux_ITimerHandler),
    &PlugView::onTimer,
};

// The table's address serves as a type check: a head that carries another table gives null and is
// not cast to a PlugView.
PlugView* find(IPlugView* head) {
    return head && head->vtbl == &kViewTable ? ownerOf<PlugView>(head) : nullptr;
}
PlugView* find(IPlugViewContentScaleSupport* head) {
    return head && head->vtbl == &kScaleTable ? ownerOf<PlugView>(head) : nullptr;
}

PlugView::PlugView(Controller& c)
    : view_{{&kViewTable}, this}, scale_{{&kScaleTable}, this}, events_{{&kEventTable}, this},
      timer_{{&kTimerTable}, this}, controller_(c), sink_(c), width_(ui::scaledWidth(1.0)),
      height_(ui::scaledHeight(1.0)) {
    controller_.addRef();
}

// The window goes first, as the editor refers to the sink and to the controller's values; the
// controller's reference is given up last.
PlugView::~PlugView() {
    detach();
    if (frame_) vst3::release(frame_);
    controller_.release();
}

tresult PlugView::query(const char* iid, void** obj) {
    // FUnknown is answered with the same head as IPlugView whichever head was asked, so a host
    // that compares FUnknown pointers sees one object.
    if (sameTuid(iid, kFUnknownIid) || sameTuid(iid, kIPlugViewIid))
        return handOut(this, &view_.head, obj);
    if (sameTuid(iid, kIPlugViewContentScaleSupportIid)) return handOut(this, &scale_.head, obj);
    if (sameTuid(iid, kLinuxIEventHandlerIid)) return handOut(this, &events_.head, obj);
    if (sameTuid(iid, kLinuxITimerHandlerIid)) return handOut(this, &timer_.head, obj);
    return kNoInterface;
}

tresult PlugView::isPlatformTypeSupported(IPlugView*, FIDString type) {
    return type && std::strcmp(type, kPlatformType) == 0 ? kResultTrue : kResultFalse;
}

// Refuses a second window while one is open. The run loop is stored before the editor is made, so
// any later failure can go through detach, which gives back whatever was taken so far.
tresult PlugView::attached(IPlugView* head, void* parent, FIDString type) {
    PlugView* v = find(head);
    if (!v || !parent || isPlatformTypeSupported(head, type) != kResultTrue || v->editor_ ||
        (kUsesRunLoop && !v->frame_))
        return kResultFalse;
    if (kUsesRunLoop) {
        void* loop = nullptr;
        if (asUnknown(v->frame_)->vtbl->queryInterface(
                asUnknown(v->frame_), reinterpret_cast<const char*>(kLinuxIRunLoopIid.bytes),
                &loop) != kResultOk ||
            !loop)
            return kResultFalse;
        v->runLoop_ = static_cast<Linux_IRunLoop*>(loop);
    }
    v->history_ = v->controller_.history(); // kept while the window is open
    v->editor_.reset(new (std::nothrow)
                         ui::Editor(v->sink_, v->controller_.values(), v->history_.get()));
    // The comma runs setSize before attach, so the window is made at the stored size; neither runs
    // when the allocation gave null.
    if (!v->editor_ || (v->editor_->setSize(v->width_, v->height_),
                        !v->editor_->attach(reinterpret_cast<uintptr_t>(parent)))) {
        v->detach();
        return kResultFalse;
    }
    if (v->runLoop_) {
        v->fdRegistered_ = v->runLoop_->vtbl->registerEventHandler(v->runLoop_, &v->events_.head,
                                                                   v->editor_->fd()) == kResultOk;
        v->timerRegistered_ = v->runLoop_->vtbl->registerTimer(v->runLoop_, &v->timer_.head,
                                                               ui::Editor::kTimerMs) == kResultOk;
    } else {
        v->editor_->tickItself(kTextSampleRate);
    }
    // A host that set no content scale gets the size at its window's DPI.
    if (const double dpi = v->editor_->platformScale(); !v->scaled_ && dpi != 1.0) {
        ViewRect rect{0, 0, static_cast<int32>(ui::scaledWidth(dpi)),
                      static_cast<int32>(ui::scaledHeight(dpi))};
        // When the frame accepts, the new size comes back through the host's own onSize call;
        // without a frame, or on refusal, it is applied here directly.
        if (!v->frame_ ||
            v->frame_->vtbl->resizeView(v->frame_, &v->view_.head, &rect) != kResultOk)
            onSize(&v->view_.head, &rect);
    }
    v->editor_->show(true);
    return kResultOk;
}

// Safe to repeat: after a failed attach, removed or the destructor, whatever is already gone is
// skipped. Handlers are unregistered while the editor still exists, because its connection's
// descriptor is what the run loop watches; the history goes after the editor that points to it.
void PlugView::detach() {
    if (runLoop_) {
        if (fdRegistered_) runLoop_->vtbl->unregisterEventHandler(runLoop_, &events_.head);
        if (timerRegistered_) runLoop_->vtbl->unregisterTimer(runLoop_, &timer_.head);
        fdRegistered_ = timerRegistered_ = false;
        vst3::release(runLoop_);
        runLoop_ = nullptr;
    }
    editor_.reset(); // the window and its connection
    history_.reset();
}

tresult PlugView::removed(IPlugView* head) {
    PlugView* v = find(head);
    if (!v || !v->editor_) return kResultFalse;
    v->detach();
    return kResultOk;
}

tresult PlugView::getSize(IPlugView* head, ViewRect* size) {
    PlugView* v = find(head);
    if (!v || !size) return kInvalidArgument;
    *size = {0, 0, static_cast<int32>(v->width_), static_cast<int32>(v->height_)};
    return kResultOk;
}

// Only the extent counts, not the position: {10, 20, 410, 320} is stored as 400 by 300. An empty
// or inverted rectangle is refused and the old size stays.
tresult PlugView::onSize(IPlugView* head, ViewRect* size) {
    PlugView* v = find(head);
    if (!v || !size || size->right <= size->left || size->bottom <= size->top)
        return kInvalidArgument;
    v->width_ = static_cast<uint32_t>(size->right - size->left);
    v->height_ = static_cast<uint32_t>(size->bottom - size->top);
    if (v->editor_) v->editor_->setSize(v->width_, v->height_);
    return kResultOk;
}

tresult PlugView::setFrame(IPlugView* head, IPlugFrame* frame) {
    PlugView* v = find(head);
    if (!v) return kInvalidArgument;
    // The new frame is referenced before the old one is released, so passing the same frame again
    // cannot drop its last reference in between. Null just lets go of the old one.
    if (frame) vst3::addRef(frame);
    if (v->frame_) vst3::release(v->frame_);
    v->frame_ = frame;
    return kResultOk;
}

tresult PlugView::checkSizeConstraint(IPlugView* head, ViewRect* rect) {
    if (!find(head) || !rect) return kInvalidArgument;
    // An inverted side counts as 0 and does not wrap round as unsigned: {100, 50, 90, 400} enters
    // fitSize as 0 by 350. The top left corner stays put, and the fitted size moves only right and
    // bottom.
    uint32_t w = rect->right > rect->left ? static_cast<uint32_t>(rect->right - rect->left) : 0;
    uint32_t h = rect->bottom > rect->top ? static_cast<uint32_t>(rect->bottom - rect->top) : 0;
    ui::fitSize(w, h);
    rect->right = rect->left + static_cast<int32>(w);
    rect->bottom = rect->top + static_cast<int32>(h);
    return kResultTrue;
}

// The design's size times the factor, asked of the frame.
tresult PlugView::setContentScaleFactor(IPlugViewContentScaleSupport* head, float factor) {
    PlugView* v = find(head);
    // Written as a negated range so that a NaN, which fails both comparisons, is refused too.
    if (!v || !(factor >= 0.25f && factor <= 8.0f)) return kResultFalse;
    // Set even before a window exists, so that attached then leaves the host's scale alone and
    // does not apply the DPI.
    v->scaled_ = true;
    ViewRect rect{0, 0, static_cast<int32>(ui::scaledWidth(factor)),
                  static_cast<int32>(ui::scaledHeight(factor))};
    if (v->frame_ && v->frame_->vtbl->resizeView(v->frame_, &v->view_.head, &rect) == kResultOk)
        return kResultOk;
    return onSize(&v->view_.head, &rect);
}

void PlugView::onFDIsSet(Linux_IEventHandler* head, int) {
    // No table check here: the run loop passes back the head that attached registered.
    PlugView* v = ownerOf<PlugView>(head);
    if (v->editor_) v->editor_->onEvents();
}

void PlugView::onTimer(Linux_ITimerHandler* head) {
    PlugView* v = ownerOf<PlugView>(head);
    if (v->editor_) v->editor_->tick(kTextSampleRate);
}

} // namespace

IPlugView* createEditorView(Controller& controller) {
    auto* v = new (std::nothrow) PlugView(controller);
    if (!v) return nullptr;
    void* obj = nullptr;
    // The view always knows this id, so obj is set and the release below leaves one reference.
    v->query(reinterpret_cast<const char*>(kIPlugViewIid.bytes), &obj);
    v->release(); // the reference query handed out is the host's
    return static_cast<IPlugView*>(obj);
}

#else

IPlugView* createEditorView(Controller&) { return nullptr; }

#endif

} // namespace kresl5::vst3plugin
