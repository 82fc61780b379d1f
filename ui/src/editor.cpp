// SPDX-License-Identifier: MIT
#include "kresl5/ui/editor.h"

#include "kresl5/ui/draw.h"

namespace kresl5::ui {

// Joins the parameter values, the sample history, the view model, the canvas and the platform
// window. Window events arrive through the WindowEvents methods and go on to the model, pointer
// positions being turned into design units first; tick brings values and new samples into the
// model. Both end in refresh, which paints only when the model's revision has moved or the caller
// forces it. The history is told it has a listener here and released in the destructor.
Editor::Editor(core::view::EditSink& sink, const ParameterSet& values, core::SampleHistory* history)
    : model_(sink), values_(values), history_(history), width_(scaledWidth(1.0)),
      height_(scaledHeight(1.0)) {
    for (int32_t i = 0; i < kParameterCount; ++i) model_.setValue(i, values_.get(i));
    if (history_) history_->listen(true);
    model_.showHistory(history_ != nullptr);
}

Editor::~Editor() {
    // The window goes while the rest of the editor is still whole, since closing it can still send
    // events such as focusLost here.
    window_.reset();
    if (history_) history_->listen(false);
}

void Editor::setScale(double scale) {
    // Written as a negated range so that NaN is refused as well; a refused scale leaves the size
    // as it was.
    if (!(scale >= 0.25 && scale <= 8.0)) return;
    setSize(scaledWidth(scale), scaledHeight(scale));
}

void Editor::setSize(uint32_t width, uint32_t height) {
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    if (window_) {
        window_->resize(width_, height_);
        refresh(true);
    }
}

bool Editor::attach(uintptr_t parent) {
    // A second attach fails and keeps the window already there.
    if (window_) return false;
    window_ = PlatformWindow::create(parent, width_, height_, *this);
    return window_ != nullptr;
}

void Editor::show(bool visible) {
    visible_ = visible;
    if (!window_) return;
    window_->show(visible);
    if (visible) refresh(true);
}

void Editor::onEvents() {
    if (window_) window_->dispatch();
    refresh(false);
}

void Editor::tick(double sampleRate) {
    model_.setSampleRate(sampleRate);
    for (int32_t i = 0; i < kParameterCount; ++i) model_.setValue(i, values_.get(i));
    // Copies samples only when the history's count has moved since the last read, which spares the
    // model needless changes and so needless repaints.
    if (history_ && history_->frames() != historyAt_) {
        float in[core::view::kHistoryFrames], out[core::view::kHistoryFrames];
        historyAt_ = history_->read(in, out, core::view::kHistoryFrames);
        model_.setHistory(in, out);
    }
    // Comes after the values are brought up to date, so input acts on current ones and a single
    // repaint shows both.
    if (window_) window_->dispatch();
    refresh(false);
}

bool Editor::tickItself(double sampleRate) {
    // Kept in a member because the timer's callback is handed nothing but the context pointer.
    ownRate_ = sampleRate;
    return window_ && window_->startTimer(
                          kTimerMs,
                          [](void* self) {
                              auto* e = static_cast<Editor*>(self);
                              e->tick(e->ownRate_);
                          },
                          this);
}

void Editor::refresh(bool force) {
    if (!window_ || !visible_ || (!force && drawn_ == model_.revision())) return;
    // Only on a real change of size, since resizing wipes every pixel.
    if (canvas_.width() != static_cast<int32_t>(width_) ||
        canvas_.height() != static_cast<int32_t>(height_))
        canvas_.resize(static_cast<int32_t>(width_), static_cast<int32_t>(height_));
    draw(model_, canvas_);
    window_->present(canvas_);
    drawn_ = model_.revision();
    ++frames_;
}

namespace {
Frame frameOf(uint32_t w, uint32_t h) {
    return frameFor(static_cast<int32_t>(w), static_cast<int32_t>(h));
}
} // namespace

void Editor::pointerDown(double x, double y, uint32_t modifiers, uint64_t timeMs) {
    // Uses the same mapping as the drawing, so a click lands on what is seen at any size; points
    // in the margins fall outside the design.
    const Frame f = frameOf(width_, height_);
    model_.pointerDown(f.toDesignX(x), f.toDesignY(y), modifiers, timeMs);
}
void Editor::pointerMove(double x, double y, uint32_t modifiers) {
    const Frame f = frameOf(width_, height_);
    model_.pointerMove(f.toDesignX(x), f.toDesignY(y), modifiers);
}
void Editor::pointerUp(double x, double y, uint32_t modifiers) {
    const Frame f = frameOf(width_, height_);
    model_.pointerUp(f.toDesignX(x), f.toDesignY(y), modifiers);
}
void Editor::wheel(double x, double y, double notches, uint32_t modifiers) {
    const Frame f = frameOf(width_, height_);
    model_.wheel(f.toDesignX(x), f.toDesignY(y), static_cast<float>(notches), modifiers);
}
void Editor::key(core::view::Key key, uint32_t modifiers, char character) {
    model_.key(key, modifiers, character);
}
void Editor::focusLost() { model_.focusLost(); }
// Forced, because the window can lose its pixels while the model's revision stands still.
void Editor::exposed() { refresh(true); }

} // namespace kresl5::ui
