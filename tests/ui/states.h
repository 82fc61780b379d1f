// SPDX-License-Identifier: MIT
// The window's states that the image tests, the embedding tests and the
// README's screenshot draw: each made the way a user makes it, through the
// view model's own events, with a real picture of samples from the engine.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kresl5/core/view.h"

namespace kresl5::ui::test {

// An edit as a host receives it: "begin 0", "perform 0 0.5", "end 0".
struct Recorder final : core::view::EditSink {
    std::vector<std::string> edits;
    void beginEdit(int32_t i) override { edits.push_back("begin " + std::to_string(i)); }
    void performEdit(int32_t i, double v) override {
        char text[64];
        std::snprintf(text, sizeof text, "perform %d %.9g", static_cast<int>(i), v);
        edits.push_back(text);
    }
    void endEdit(int32_t i) override { edits.push_back("end " + std::to_string(i)); }
};

// The last kHistoryFrames of a 1 kHz sine at half scale, 44100 Hz, before and
// after the engine at the given values (fixed generator seeds).
void engineHistory(const float (&values)[6], std::vector<float>& in, std::vector<float>& out);

struct State {
    const char* name;
    double scale;
    void (*make)(core::view::ViewModel& model);
};
// defaults, stages, preset, preset-list, focus, entry, refused, and stages
// and defaults at 1.5 and 2.
const std::vector<State>& states();

} // namespace kresl5::ui::test
