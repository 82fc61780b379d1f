// SPDX-License-Identifier: MIT
// The view model driven as a user drives the window: pointer and key events
// give the host's edits (begin, values, end) in order, and values the host
// sets move the controls without an edit.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kresl5/core/parameters.h"
#include "kresl5/core/presets.h"
#include "kresl5/core/value_text.h"
#include "states.h"

namespace kresl5::core::view {
namespace {

using Edits = std::vector<std::string>;

// Drives a view model with the events of a table of cases and compares the edits it reports, as
// text, with the list a case expects. B, E and P write one edit in the same form as the Recorder,
// and gesture joins them into a whole begin, perform, end. The comparison covers the complete
// list, so a missing, extra or misplaced edit fails the case. A separate test checks that the
// model's revision changes when the visible content does.
std::string B(int32_t i) { return "begin " + std::to_string(i); }
std::string E(int32_t i) { return "end " + std::to_string(i); }
// The value passes through fromHost first, so the text holds what the core makes of it and not the
// double written in the case. Nine digits are enough to tell any two floats apart.
std::string P(int32_t i, double v) {
    char text[64];
    std::snprintf(text, sizeof text, "perform %d %.9g", static_cast<int>(i),
                  static_cast<double>(fromHost(i, v)));
    return text;
}
Edits gesture(int32_t i, double v) { return {B(i), P(i, v), E(i)}; }

float cx(int32_t i) { return layout::knobX(i); }
const float cy = layout::knobY();

void type(ViewModel& m, const std::string& text) {
    for (char c : text) m.key(Key::character, 0, c);
}

// The expected value comes from textValue, so the typing cases check the way from keys to edit,
// not the parsing itself.
double typed(int32_t i, const char* text) {
    double v = -1;
    EXPECT_TRUE(textValue(i, text, 64, 44100.0, v));
    return v;
}

// expected is a function so that it runs inside the test: typed() uses EXPECT_TRUE, and the table
// is built before any test is running.
struct Case {
    const char* name;
    std::function<void(ViewModel&)> events;
    std::function<Edits()> expected;
};

// Expects a gesture for every parameter in index order, also for those whose value the preset
// leaves as it was.
Edits presetEdits(int32_t p) {
    Edits e;
    for (int32_t i = 0; i < kParameterCount; ++i)
        for (const std::string& s : gesture(i, kFactoryPresets[p].values[i])) e.push_back(s);
    return e;
}

const std::vector<Case> kCases = {
    {"drag up, in steps",
     [](ViewModel& m) {
         // A pixel is 1/200 of the range, and up is more: 25 pixels make 0.125, 50 make 0.25.
         m.pointerDown(cx(2), cy, 0, 0);
         m.pointerMove(cx(2), cy - 25, 0);
         m.pointerMove(cx(2), cy - 50, 0);
         m.pointerUp(cx(2), cy - 50, 0);
     },
     [] {
         return Edits{B(2), P(2, 0.125), P(2, 0.25), E(2)};
     }},
    {"drag right",
     [](ViewModel& m) {
         m.pointerDown(cx(4), cy, 0, 0);
         m.pointerMove(cx(4) + 20, cy, 0);
         m.pointerUp(cx(4) + 20, cy, 0);
     },
     [] { return gesture(4, 0.1); }},
    {"drag down past the end stops at 0",
     [](ViewModel& m) {
         m.setValue(0, 0.5);
         // 500 pixels down from 0.5 would be -2.0, so the value stops at 0. The second move finds
         // it there already and adds no perform.
         m.pointerDown(cx(0), cy, 0, 0);
         m.pointerMove(cx(0), cy + 500, 0);
         m.pointerMove(cx(0), cy + 600, 0);
         m.pointerUp(cx(0), cy + 600, 0);
     },
     [] { return gesture(0, 0.0); }},
    {"a press without a move edits nothing",
     [](ViewModel& m) {
         // The begin has to wait for the first change of value, or a plain click would reach the
         // host as an empty gesture.
         m.pointerDown(cx(1), cy, 0, 0);
         m.pointerUp(cx(1), cy, 0);
     },
     [] { return Edits{}; }},
    {"fine drag with Shift",
     [](ViewModel& m) {
         // Shift makes the drag ten times finer: 100 pixels give 100 / 2000 = 0.05.
         m.pointerDown(cx(2), cy, kShift, 0);
         m.pointerMove(cx(2), cy - 100, kShift);
         m.pointerUp(cx(2), cy - 100, kShift);
     },
     [] { return gesture(2, 0.05); }},
    {"Shift pressed during a drag goes on from where it is",
     [](ViewModel& m) {
         m.pointerDown(cx(2), cy, 0, 0);
         m.pointerMove(cx(2), cy - 50, 0);
         // Same position, now with Shift: the value stays at 0.25 and the fine rate counts from
         // here. The next 100 pixels add 0.05. Applying the fine rate to all 150 pixels since the
         // press would make the value drop to 0.075.
         m.pointerMove(cx(2), cy - 50, kShift);
         m.pointerMove(cx(2), cy - 150, kShift);
         m.pointerUp(cx(2), cy - 150, kShift);
     },
     [] {
         return Edits{B(2), P(2, 0.25), P(2, 0.25f + 0.05), E(2)};
     }},
    {"wheel, a gesture per event",
     [](ViewModel& m) {
         // A notch is 0.01, or 0.001 with Shift: two notches give 0.02, then one back gives 0.019.
         m.wheel(cx(4), cy, 2, 0);
         m.wheel(cx(4), cy, -1, kShift);
         m.wheel(300, 100, 1, 0); // over the picture: nothing
     },
     [] {
         Edits e = gesture(4, 0.02);
         for (const std::string& s : gesture(4, 0.02f - 0.001)) e.push_back(s);
         return e;
     }},
    {"double click sets the default",
     [](ViewModel& m) {
         m.setValue(0, 0.5);
         m.pointerDown(cx(0), cy, 0, 1000);
         m.pointerUp(cx(0), cy, 0);
         // 300 ms after the first press counts as a double click, so this press takes the value
         // from 0.5 to the default 1.0.
         m.pointerDown(cx(0), cy, 0, 1300);
         m.pointerUp(cx(0), cy, 0);
     },
     [] { return gesture(0, 1.0); }},
    {"two slow clicks are not a double click",
     [](ViewModel& m) {
         m.setValue(0, 0.5);
         m.pointerDown(cx(0), cy, 0, 1000);
         m.pointerUp(cx(0), cy, 0);
         // One millisecond past the limit, so this is a new first click.
         m.pointerDown(cx(0), cy, 0, 1000 + kDoubleClickMs + 1);
         m.pointerUp(cx(0), cy, 0);
     },
     [] { return Edits{}; }},
    {"arrows, with Shift finer",
     [](ViewModel& m) {
         m.setValue(3, 0.5);
         // The click changes no value but gives control 3 the focus, which the arrow keys need.
         m.pointerDown(cx(3), cy, 0, 0);
         m.pointerUp(cx(3), cy, 0);
         m.key(Key::up, 0);
         m.key(Key::left, kShift);
     },
     [] {
         Edits e = gesture(3, 0.51);
         for (const std::string& s : gesture(3, 0.51f - 0.001)) e.push_back(s);
         return e;
     }},
    {"Page keys, Home and End, Delete to the default",
     [](ViewModel& m) {
         // With nothing focused, Shift+Tab goes backwards to the last control, 5, whose default is
         // 1.
         m.key(Key::tab, kShift); // Output
         m.key(Key::pageDown, 0);
         m.key(Key::home, 0);
         m.key(Key::end, 0);
         m.key(Key::pageUp, 0); // at 1 already: nothing
         m.key(Key::pageDown, 0);
         m.key(Key::del, 0);
     },
     [] {
         Edits e;
         // Five gestures for six keys after the Tab: Page Up at 1 changes nothing and so reports
         // nothing. A page is 0.1, hence 0.9.
         for (double v : {0.9, 0.0, 1.0, 0.9, 1.0})
             for (const std::string& s : gesture(5, v)) e.push_back(s);
         return e;
     }},
    {"typed value in the control's terms",
     [](ViewModel& m) {
         m.key(Key::tab, kShift); // Output
         // The first character opens the entry by itself; no Enter is needed before it.
         type(m, "-6.02 dB");
         m.key(Key::enter, 0);
     },
     [] { return gesture(5, typed(5, "-6.02 dB")); }},
    {"Enter opens the text to be replaced; Backspace edits",
     [](ViewModel& m) {
         m.key(Key::tab, 0);
         m.key(Key::tab, 0); // Trim
         m.key(Key::enter, 0);
         // The first character replaces the whole old text. Backspace then takes off the X, which
         // leaves "+2.5 smp" for Enter to apply.
         type(m, "+2.5 smpX");
         m.key(Key::backspace, 0);
         m.key(Key::enter, 0);
     },
     [] { return gesture(1, typed(1, "+2.5 smp")); }},
    {"a click on the text opens it for typing",
     [](ViewModel& m) {
         const Rect box = layout::valueBox(2);
         m.pointerDown(box.x + 5, box.y + 5, 0, 0);
         type(m, "0.5");
         m.key(Key::enter, 0);
     },
     [] { return gesture(2, 0.5); }},
    {"a refused text edits nothing; Escape gives up",
     [](ViewModel& m) {
         m.key(Key::tab, 0);
         type(m, "loud");
         m.key(Key::enter, 0);
         // A refused entry stays open, so Escape is still needed to leave it.
         EXPECT_TRUE(m.entryRefused());
         m.key(Key::escape, 0);
         EXPECT_FALSE(m.entering());
     },
     [] { return Edits{}; }},
    {"next preset from the defaults",
     [](ViewModel& m) {
         const Rect r = layout::presetNext();
         // The press alone steps the preset. The defaults count as preset 0, so next gives 1 and,
         // in the case below, previous gives the last one.
         m.pointerDown(r.x + 5, r.y + 5, 0, 0);
     },
     [] { return presetEdits(1); }},
    {"previous preset wraps round",
     [](ViewModel& m) {
         const Rect r = layout::presetPrevious();
         m.pointerDown(r.x + 5, r.y + 5, 0, 0);
     },
     [] { return presetEdits(static_cast<int32_t>(kFactoryPresetCount) - 1); }},
    {"a preset from the list",
     [](ViewModel& m) {
         const Rect r = layout::presetName(), item = layout::presetItem(6);
         m.pointerDown(r.x + 5, r.y + 5, 0, 0);
         EXPECT_TRUE(m.presetListOpen());
         m.pointerDown(item.x + 5, item.y + 5, 0, 0);
         EXPECT_FALSE(m.presetListOpen());
         EXPECT_EQ(m.preset(), 6);
     },
     [] { return presetEdits(6); }},
    {"a click beside the open list only closes it",
     [](ViewModel& m) {
         const Rect r = layout::presetName();
         m.pointerDown(r.x + 5, r.y + 5, 0, 0);
         m.pointerDown(cx(0), cy, 0, 0);
         EXPECT_FALSE(m.presetListOpen());
     },
     [] { return Edits{}; }},
    {"host values move the controls and edit nothing",
     [](ViewModel& m) {
         m.setValue(2, 0.75);
         // An index beyond the controls must be ignored, not stored.
         m.setValue(9, 0.75); // not a control
         EXPECT_EQ(m.value(2), 0.75f);
         EXPECT_EQ(m.text(2), valueText(2, 0.75, 44100.0));
         m.setValue(3, 2.0); // clamped as the core stores it
         EXPECT_EQ(m.value(3), 1.0f);
     },
     [] { return Edits{}; }},
};

class Interaction : public ::testing::TestWithParam<Case> {};

TEST_P(Interaction, GivesTheHostsEdits) {
    ui::test::Recorder sink;
    ViewModel model(sink);
    GetParam().events(model);
    EXPECT_EQ(sink.edits, GetParam().expected());
}

INSTANTIATE_TEST_SUITE_P(View, Interaction, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name;
                             // Test names may hold letters and digits here, so the rest is
                             // dropped; the index keeps them unique. "drag right", second in the
                             // table, becomes dragright1.
                             for (const char* c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name + std::to_string(info.index);
                         });

// What is drawn moves with the model: the revision changes with every visible
// change and with nothing else.
TEST(View, RevisionFollowsWhatIsDrawn) {
    ui::test::Recorder sink;
    ViewModel m(sink);
    uint64_t r = m.revision();
    // Setting the value it already has and moving the pointer without a press change nothing
    // visible.
    m.setValue(0, kDefaultValues[0]);
    m.pointerMove(10, 10, 0);
    EXPECT_EQ(m.revision(), r);
    m.setValue(0, 0.5);
    EXPECT_NE(m.revision(), r);
    r = m.revision();
    float in[kHistoryFrames] = {}, out[kHistoryFrames] = {};
    // An all-zero history equals the one a new model starts with, so the revision stays; below,
    // one changed sample is enough to move it.
    m.setHistory(in, out);
    EXPECT_EQ(m.revision(), r);
    in[7] = 0.5f;
    m.setHistory(in, out);
    EXPECT_NE(m.revision(), r);
    r = m.revision();
    // The rate alone changes the drawing, because it enters into the value texts.
    m.setSampleRate(96000);
    EXPECT_NE(m.revision(), r);
    EXPECT_EQ(m.text(0), valueText(0, 0.5, 96000.0));
}

} // namespace
} // namespace kresl5::core::view
