// SPDX-License-Identifier: MIT
#include "kresl5/core/view.h"

#include "kresl5/core/parameters.h"
#include "kresl5/core/presets.h"
#include "kresl5/core/value_text.h"

namespace kresl5::core::view {

namespace layout {

// A header row (the name, the preset chooser), the picture, then the six
// controls in columns of 112 units.
constexpr float kMargin = 24.0f;
// Six columns of 112 take 672 units, so with a 24-unit margin on both sides the controls span 720.
constexpr float kColumn = 112.0f;

Rect title() { return {kMargin, 8.0f, 240.0f, 40.0f}; }
Rect presetPrevious() { return {436.0f, 12.0f, 28.0f, 28.0f}; }
Rect presetName() { return {468.0f, 12.0f, 196.0f, 28.0f}; }
Rect presetNext() { return {668.0f, 12.0f, 28.0f, 28.0f}; }
// Items start 4 units below the name box, which ends at 12 + 28 = 40, and follow each other
// without gaps: item 2 covers y from 92 to 116, over the picture.
Rect presetItem(int32_t index) {
    return {468.0f, 44.0f + 24.0f * static_cast<float>(index), 196.0f, 24.0f};
}
Rect scope() { return {kMargin, 56.0f, kDesignWidth - 2 * kMargin, 144.0f}; }
// The centre of a column: 24 + 56 = 80 for index 0, then 112 further for each index, so 640 for
// index 5.
float knobX(int32_t index) { return kMargin + kColumn / 2 + kColumn * static_cast<float>(index); }
float knobY() { return 272.0f; }
float knobRadius() { return 28.0f; }
Rect knob(int32_t index) { return {knobX(index) - 40.0f, knobY() - 40.0f, 80.0f, 80.0f}; }
// Ends at y = 232, exactly where the knob's square begins, so the two form one unbroken target for
// knobAt().
Rect name(int32_t index) { return {knobX(index) - kColumn / 2, 208.0f, kColumn, 24.0f}; }
Rect valueBox(int32_t index) { return {knobX(index) - 52.0f, 316.0f, 104.0f, 26.0f}; }

} // namespace layout

namespace {

double clamp01(double v) { return v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v; }

constexpr size_t kEntryLength = 32;

// Printable ASCII, 0x20 to 0x7e. Bytes above that range fail whether char is signed or unsigned.
bool printable(char c) { return c >= 0x20 && c < 0x7f; }

} // namespace

ViewModel::ViewModel(EditSink& sink, double sampleRate) : sink_(sink), sampleRate_(sampleRate) {
    for (int32_t i = 0; i < kParameterCount; ++i) {
        values_[i] = kDefaultValues[i];
        texts_[i] = valueText(i, values_[i], sampleRate_);
    }
}

// Keeps texts_ in step with values_. An equal value returns early, so touch() marks real changes
// only.
void ViewModel::store(int32_t index, float value) {
    if (value == values_[index]) return;
    values_[index] = value;
    texts_[index] = valueText(index, value, sampleRate_);
    touch();
}

// The path for values coming from the host: nothing goes to sink_, so a host's own change is not
// sent back to it as an edit.
void ViewModel::setValue(int32_t index, double value) {
    if (validParameter(index)) store(index, fromHost(index, value));
}

void ViewModel::setSampleRate(double rate) {
    // Written as a negation so that a NaN rate is turned away along with zero and negative ones.
    if (!(rate > 0.0) || rate == sampleRate_) return;
    sampleRate_ = rate;
    for (int32_t i = 0; i < kParameterCount; ++i) texts_[i] = valueText(i, values_[i], sampleRate_);
    touch();
}

// Both arrays must hold kHistoryFrames values. The copy runs to the end even after a difference is
// found; only the comparing stops.
void ViewModel::setHistory(const float* in, const float* out) {
    bool same = true;
    for (uint32_t i = 0; i < kHistoryFrames; ++i) {
        same = same && historyIn_[i] == in[i] && historyOut_[i] == out[i];
        historyIn_[i] = in[i];
        historyOut_[i] = out[i];
    }
    if (!same) touch();
}

// Finds the preset by exact comparison of all values, so one altered control gives -1. If two
// presets held equal values, the first would be reported.
int32_t ViewModel::preset() const {
    for (size_t p = 0; p < kFactoryPresetCount; ++p) {
        bool all = true;
        for (int32_t i = 0; i < kParameterCount; ++i)
            all = all && kFactoryPresets[p].values[i] == values_[i];
        if (all) return static_cast<int32_t>(p);
    }
    return -1;
}

// Must run between beginEdit() and endEdit() for the same index, which its callers provide. The
// view and the sink get the same converted value.
void ViewModel::perform(int32_t index, double value) {
    const float stored = fromHost(index, clamp01(value));
    store(index, stored);
    sink_.performEdit(index, stored);
}

void ViewModel::change(int32_t index, double value) {
    // Compared after clamping and conversion, so a step past the end of the range from a control
    // already at that end opens no empty gesture.
    if (fromHost(index, clamp01(value)) == values_[index]) return;
    sink_.beginEdit(index);
    perform(index, value);
    sink_.endEdit(index);
}

// A preset is taken whole: each of the six values as a gesture of its own,
// so that a host records every one of them.
void ViewModel::choosePreset(int32_t index) {
    const auto count = static_cast<int32_t>(kFactoryPresetCount);
    // The remainder of a negative number is negative in C++, hence the added count. With a count
    // of 5, -1 becomes 4 and 5 becomes 0.
    index = (index % count + count) % count;
    for (int32_t i = 0; i < kParameterCount; ++i) {
        sink_.beginEdit(i);
        perform(i, kFactoryPresets[index].values[i]);
        sink_.endEdit(i);
    }
    touch();
}

int32_t ViewModel::knobAt(float x, float y) const {
    for (int32_t i = 0; i < kParameterCount; ++i)
        if (layout::knob(i).contains(x, y) || layout::name(i).contains(x, y)) return i;
    return -1;
}

// With whole set, the entry starts as the control's current text, which the first typed character
// replaces; otherwise it starts as the character just typed. focus_ must be a valid index, since
// texts_ is read with it.
void ViewModel::openEntry(bool whole, char first) {
    entering_ = true;
    entryWhole_ = whole;
    entryRefused_ = false;
    entry_ = whole ? texts_[focus_] : std::string(1, first);
    touch();
}

void ViewModel::closeEntry() {
    if (!entering_) return;
    entering_ = false;
    entryRefused_ = false;
    entry_.clear();
    touch();
}

void ViewModel::commitEntry() {
    double v;
    if (!textValue(focus_, entry_.c_str(), entry_.size(), sampleRate_, v)) {
        entryRefused_ = true;
        entryWhole_ = true; // the next key starts again
        touch();
        return;
    }
    // closeEntry() leaves focus_ alone, so it still names the control to change. A refused text
    // never gets this far and stays open for correction.
    closeEntry();
    change(focus_, v);
}

void ViewModel::pointerDown(float x, float y, uint32_t modifiers, uint64_t timeMs) {
    // An open list takes the whole press: it closes wherever the press lands, and controls lying
    // under it do not react.
    if (presetListOpen_) {
        presetListOpen_ = false;
        touch();
        for (int32_t p = 0; p < static_cast<int32_t>(kFactoryPresetCount); ++p)
            if (layout::presetItem(p).contains(x, y)) choosePreset(p);
        return;
    }
    const int32_t knob = knobAt(x, y);
    int32_t box = -1;
    for (int32_t i = 0; i < kParameterCount; ++i)
        if (layout::valueBox(i).contains(x, y)) box = i;
    // A press outside the box being edited discards the typed text without committing it.
    if (entering_ && box != focus_) closeEntry();

    const int32_t current = preset();
    if (layout::presetPrevious().contains(x, y)) {
        choosePreset(current < 0 ? 0 : current - 1);
    } else if (layout::presetNext().contains(x, y)) {
        // With no matching preset, current is -1 and this chooses 0, as the previous arrow does.
        // After the last preset choosePreset() wraps to the first.
        choosePreset(current + 1);
    } else if (layout::presetName().contains(x, y)) {
        presetListOpen_ = true;
        touch();
    } else if (box >= 0) {
        if (!entering_) {
            focus_ = box;
            openEntry(true, 0);
        }
    } else if (knob >= 0) {
        // The double-press branch below can return without a touch() when the value is already the
        // default, so a moved focus is reported here.
        if (focus_ != knob) touch();
        focus_ = knob;
        if (lastPress_ == knob && timeMs - lastPressMs_ <= kDoubleClickMs) {
            // Forgotten so that a third quick press starts a drag instead of another reset.
            lastPress_ = -1;
            change(knob, kDefaultValues[knob]);
            return;
        }
        lastPress_ = knob;
        lastPressMs_ = timeMs;
        // The drag starts with no gesture open; pointerMove() opens one at the first real change,
        // so a plain click sends no edit.
        drag_ = {knob, false, x, y, values_[knob], (modifiers & kShift) != 0};
        touch();
        return;
    } else if (focus_ >= 0) {
        focus_ = -1;
        touch();
    }
    lastPress_ = -1;
}

void ViewModel::pointerMove(float x, float y, uint32_t modifiers) {
    if (drag_.index < 0) return;
    const int32_t i = drag_.index;
    const bool fine = (modifiers & kShift) != 0;
    if (fine != drag_.fine) { // measure afresh from here
        drag_.x = x;
        drag_.y = y;
        // Without a new starting point, the distance already covered would be rescaled by the
        // other span and the value would jump.
        drag_.from = values_[i];
        drag_.fine = fine;
    }
    const float span = fine ? kDragSpan * kFineFactor : kDragSpan;
    // Right and up both raise the value, as y grows downwards: 10 right and 10 up count as 20
    // units. Measuring from the start of the drag keeps conversion rounding from adding up over
    // many moves.
    const double v = clamp01(drag_.from + ((x - drag_.x) - (y - drag_.y)) / span);
    if (fromHost(i, v) == values_[i]) return;
    if (!drag_.begun) {
        sink_.beginEdit(i);
        drag_.begun = true;
    }
    perform(i, v);
}

void ViewModel::pointerUp(float, float, uint32_t) {
    if (drag_.index < 0) return;
    if (drag_.begun) sink_.endEdit(drag_.index);
    drag_ = Drag{};
    touch();
}

void ViewModel::wheel(float x, float y, float notches, uint32_t modifiers) {
    // change() opens a gesture of its own, which must not fall inside the one a drag may hold
    // open.
    if (drag_.index >= 0 || presetListOpen_) return;
    const int32_t i = knobAt(x, y);
    if (i < 0) return;
    const double step = (modifiers & kShift) ? kFineStep : kStep;
    change(i, values_[i] + step * notches);
}

void ViewModel::key(Key key, uint32_t modifiers, char character) {
    const bool shift = (modifiers & kShift) != 0;
    if (presetListOpen_) {
        if (key == Key::escape) {
            presetListOpen_ = false;
            touch();
        }
        return;
    }
    if (key == Key::tab) {
        closeEntry();
        // With no focus (-1), Tab goes to 0 and Shift+Tab to 5; from 5, Tab returns to 0.
        focus_ = shift ? (focus_ <= 0 ? kParameterCount - 1 : focus_ - 1)
                       : (focus_ + 1) % kParameterCount;
        touch();
        return;
    }
    if (focus_ < 0 || drag_.index >= 0) return;
    const int32_t i = focus_;
    if (entering_) {
        switch (key) {
        case Key::character:
            if (!printable(character)) return;
            if (entryWhole_) entry_.clear();
            entryWhole_ = false;
            entryRefused_ = false;
            if (entry_.size() < kEntryLength) entry_ += character;
            break;
        case Key::backspace:
        case Key::del:
            // Delete empties the text, as does Backspace while the text still counts as whole;
            // otherwise Backspace removes one character. The entry stays open even when empty.
            if (entryWhole_ || key == Key::del)
                entry_.clear();
            else if (!entry_.empty())
                entry_.pop_back();
            entryWhole_ = false;
            entryRefused_ = false;
            break;
        case Key::enter: commitEntry(); return;
        case Key::escape: closeEntry(); return;
        default: return;
        }
        touch();
        return;
    }
    const double step = shift ? kFineStep : kStep;
    switch (key) {
    case Key::left:
    case Key::down: change(i, values_[i] - step); break;
    case Key::right:
    case Key::up: change(i, values_[i] + step); break;
    case Key::pageDown: change(i, values_[i] - kPageStep); break;
    case Key::pageUp: change(i, values_[i] + kPageStep); break;
    case Key::home: change(i, 0.0); break;
    case Key::end: change(i, 1.0); break;
    case Key::backspace:
    case Key::del: change(i, kDefaultValues[i]); break;
    case Key::enter: openEntry(true, 0); break;
    case Key::escape:
        focus_ = -1;
        touch();
        break;
    case Key::character:
        // A space does not open an entry, though it is accepted inside one.
        if (printable(character) && character != ' ') openEntry(false, character);
        break;
    default: break;
    }
}

// Typed text is dropped, not committed; the control keeps its focus_.
void ViewModel::focusLost() { closeEntry(); }

} // namespace kresl5::core::view
