// SPDX-License-Identifier: MIT
// The window's state, apart from any platform and any drawing: the six values
// with their texts, the factory presets, the pointer and keyboard state, and
// the last samples of the input and the output. Platform layers feed it
// pointer and key events in design units (the window at 720 x 360, scaled to
// the size it has); every edit a user makes reaches the host as a gesture
// (begin, one or more values, end) through an EditSink. Values the host sets
// (automation, undo, presets of its own) come in through setValue and start
// no edit.
//
// Threads: one, the window's (a host's main thread). Not for the audio
// thread: it formats texts.
#pragma once

#include <cstdint>
#include <string>

#include "kresl5/parameters.h"

namespace kresl5::core::view {

inline constexpr float kDesignWidth = 720.0f;
inline constexpr float kDesignHeight = 360.0f;

struct Rect {
    float x, y, w, h;
    bool contains(float px, float py) const {
        return px >= x && px < x + w && py >= y && py < y + h;
    }
};

// Where everything is, in design units.
namespace layout {
Rect title();
Rect presetPrevious();
Rect presetName();
Rect presetNext();
Rect presetItem(int32_t index); // a row of the open preset list
Rect scope();
float knobX(int32_t index); // the knob's centre
float knobY();
float knobRadius();
Rect knob(int32_t index); // what a pointer grabs
Rect name(int32_t index);
Rect valueBox(int32_t index); // the text, and where a value is typed
} // namespace layout

// How values move: a drag across kDragSpan design units (up or right) covers
// the whole range, ten times as many with Shift; a wheel notch or an arrow key
// moves kStep (kFineStep with Shift), a Page key kPageStep.
inline constexpr float kDragSpan = 200.0f;
inline constexpr float kFineFactor = 10.0f;
inline constexpr double kStep = 0.01;
inline constexpr double kFineStep = 0.001;
inline constexpr double kPageStep = 0.1;
// Two presses on one control within this time are a double click.
inline constexpr uint64_t kDoubleClickMs = 400;

enum Modifier : uint32_t { kShift = 1u << 0, kControl = 1u << 1 };

enum class Key {
    left,
    right,
    up,
    down,
    pageUp,
    pageDown,
    home,
    end,
    tab,
    enter,
    escape,
    backspace,
    del,
    character, // a printable character, given with the key
};

// Where edits go: a host's parameter gesture. Values are normalised 0 to 1.
class EditSink {
public:
    virtual void beginEdit(int32_t index) = 0;
    virtual void performEdit(int32_t index, double value) = 0;
    virtual void endEdit(int32_t index) = 0;

protected:
    ~EditSink() = default;
};

// The frames the picture shows, the oldest first.
inline constexpr uint32_t kHistoryFrames = 336;

class ViewModel {
public:
    explicit ViewModel(EditSink& sink, double sampleRate = 44100.0);

    // --- from the host ---
    // A stored value (clamped and rounded as the core stores it); no edit.
    void setValue(int32_t index, double value);
    // The rate that the texts are given at.
    void setSampleRate(double rate);
    // The newest samples, the oldest first (kHistoryFrames each).
    void setHistory(const float* in, const float* out);
    // Whether the format hands samples to the window at all (the picture is
    // replaced by a note when it does not).
    void showHistory(bool shown) {
        if (shown != historyShown_) touch();
        historyShown_ = shown;
    }

    // --- from the platform, in design units; time in milliseconds ---
    void pointerDown(float x, float y, uint32_t modifiers, uint64_t timeMs);
    void pointerMove(float x, float y, uint32_t modifiers);
    void pointerUp(float x, float y, uint32_t modifiers);
    // Notches: positive away from the user (up).
    void wheel(float x, float y, float notches, uint32_t modifiers);
    void key(Key key, uint32_t modifiers, char character = 0);
    // The window lost the keyboard: a text entry is given up.
    void focusLost();

    // --- what the drawing reads ---
    float value(int32_t index) const { return values_[index]; }
    const std::string& text(int32_t index) const { return texts_[index]; }
    int32_t focus() const { return focus_; } // -1: no control has the keyboard
    int32_t dragging() const { return drag_.index; }
    bool entering() const { return entering_; } // typing a value into focus()
    const std::string& entry() const { return entry_; }
    bool entryWhole() const { return entryWhole_; } // the next key replaces the entry
    bool entryRefused() const { return entryRefused_; }
    bool presetListOpen() const { return presetListOpen_; }
    // The factory preset that the values are, or -1.
    int32_t preset() const;
    bool historyShown() const { return historyShown_; }
    const float* historyIn() const { return historyIn_; }
    const float* historyOut() const { return historyOut_; }
    // Changes whenever anything drawn changes, so that a window redraws only
    // then.
    uint64_t revision() const { return revision_; }

private:
    void change(int32_t index, double value); // one whole gesture
    void perform(int32_t index, double value);
    void choosePreset(int32_t index);
    void openEntry(bool whole, char first);
    void commitEntry();
    void closeEntry();
    int32_t knobAt(float x, float y) const;
    void store(int32_t index, float value);
    void touch() { ++revision_; }

    EditSink& sink_;
    double sampleRate_;
    float values_[kParameterCount];
    std::string texts_[kParameterCount];
    int32_t focus_ = -1;
    bool entering_ = false;
    bool entryWhole_ = false;
    bool entryRefused_ = false;
    std::string entry_;
    bool presetListOpen_ = false;
    struct Drag {
        int32_t index = -1;
        bool begun = false; // beginEdit sent: the value has moved
        float x = 0, y = 0; // where the drag measures from
        float from = 0;     // the value there
        bool fine = false;
    } drag_;
    int32_t lastPress_ = -1;
    uint64_t lastPressMs_ = 0;
    bool historyShown_ = true;
    float historyIn_[kHistoryFrames] = {};
    float historyOut_[kHistoryFrames] = {};
    uint64_t revision_ = 1;
};

} // namespace kresl5::core::view
