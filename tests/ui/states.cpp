// SPDX-License-Identifier: MIT
#include "states.h"

#include <cmath>

#include "kresl5/core/instance.h"
#include "kresl5/core/presets.h"

namespace kresl5::ui::test {

namespace view = core::view;
namespace layout = core::view::layout;

// Builds the named view states the tests draw: an entry of the table pairs a name and a scale with
// a function that puts the given model into that state. Where an entry sets a sample picture, the
// samples come from a sine run through an engine set to the same values the controls show, so
// knobs and picture agree. The makers are plain functions or captureless lambdas, because State
// holds a bare function pointer. states() builds the table on its first call and returns that same
// table afterwards.
void engineHistory(const float (&values)[6], std::vector<float>& in, std::vector<float>& out) {
    core::StereoInstance engine(0x1234567u, 0x89abcdefu);
    for (int32_t i = 0; i < kParameterCount; ++i) engine.parameters().set(i, values[i]);
    constexpr int32_t kFrames = 2048;
    std::vector<float> l(kFrames), r(kFrames), ol(kFrames), orr(kFrames);
    for (int32_t n = 0; n < kFrames; ++n)
        l[n] = r[n] =
            static_cast<float>(0.5 * std::sin(2 * 3.141592653589793 * 1000.0 * n / 44100.0));
    const float* const ins[2] = {l.data(), r.data()};
    float* const outs[2] = {ol.data(), orr.data()};
    engine.process(ins, outs, kFrames);
    // Takes the tail, so the frames just after the engine starts are left out; this needs
    // kHistoryFrames to be at most kFrames. The left channel stands for both, as both get the same
    // input.
    in.assign(l.end() - view::kHistoryFrames, l.end());
    out.assign(ol.end() - view::kHistoryFrames, ol.end());
}

namespace {

constexpr float kStages[6] = {0.45f, 0.85f, 0.7f, 0.55f, 0.35f, 0.8f};

void withStages(view::ViewModel& m) {
    for (int32_t i = 0; i < kParameterCount; ++i) m.setValue(i, kStages[i]);
    std::vector<float> in, out;
    engineHistory(kStages, in, out);
    m.setHistory(in.data(), out.data());
}

void click(view::ViewModel& m, const view::Rect& r, uint64_t time = 1000) {
    m.pointerDown(r.x + r.w / 2, r.y + r.h / 2, 0, time);
    m.pointerUp(r.x + r.w / 2, r.y + r.h / 2, 0);
}

} // namespace

const std::vector<State>& states() {
    static const std::vector<State> all = {
        {"defaults", 1.0, [](view::ViewModel&) {}},
        {"stages", 1.0, withStages},
        {"preset", 1.0,
         [](view::ViewModel& m) {
             click(m, layout::presetName());
             // The item clicked and the index into kFactoryPresets below must stay the same
             // number, or the samples would belong to another preset than the one shown.
             click(m, layout::presetItem(4)); // Old Sampler
             std::vector<float> in, out;
             engineHistory(core::kFactoryPresets[4].values, in, out);
             m.setHistory(in.data(), out.data());
         }},
        {"preset-list", 1.0, [](view::ViewModel& m) { click(m, layout::presetName()); }},
        {"focus", 1.0,
         [](view::ViewModel& m) {
             withStages(m);
             // With nothing focused the first Tab lands on control 0, so four reach control 3.
             for (int i = 0; i < 4; ++i) m.key(view::Key::tab, 0); // Bright
         }},
        {"entry", 1.0,
         [](view::ViewModel& m) {
             withStages(m);
             m.key(view::Key::tab, 0);
             m.key(view::Key::tab, 0); // Trim
             // No Enter follows, so the entry is still open with this text in it when drawn.
             for (char c : std::string("+1.5 sm")) m.key(view::Key::character, 0, c);
         }},
        {"entry-whole", 1.0,
         [](view::ViewModel& m) {
             click(m, layout::valueBox(5)); // Output's text, ready to be replaced
         }},
        {"refused", 1.0,
         [](view::ViewModel& m) {
             m.key(view::Key::tab, 0);
             for (char c : std::string("loud")) m.key(view::Key::character, 0, c);
             // Enter on a text that is no value leaves the entry open and marked as refused.
             m.key(view::Key::enter, 0);
         }},
        {"defaults-1.5", 1.5, [](view::ViewModel&) {}},
        {"no-samples", 1.0, [](view::ViewModel& m) { m.showHistory(false); }},
        {"stages-1.5", 1.5, withStages},
        {"stages-2", 2.0, withStages},
        {"focus-2", 2.0,
         [](view::ViewModel& m) {
             withStages(m);
             m.key(view::Key::tab, 0);
         }},
    };
    return all;
}

} // namespace kresl5::ui::test
