// SPDX-License-Identifier: MIT
// The window's costs: drawing one frame at scale 1 and 2 (the picture with
// every stage on and a history of samples, which is what a playing host
// shows), and the timer's tick when nothing has changed, which is all an
// open window does while the sound and the controls stand still. With an X
// display (run it under xvfb-run) the tick is measured with a real window
// open too.
//   build/bench/bench/window_bench
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include <xcb/xcb.h>

#include "kresl5/core/instance.h"
#include "kresl5/core/view.h"
#include "kresl5/ui/draw.h"
#include "kresl5/ui/editor.h"

namespace {

using namespace kresl5;

struct NoEdits final : core::view::EditSink {
    void beginEdit(int32_t) override {}
    void performEdit(int32_t, double) override {}
    void endEdit(int32_t) override {}
};

constexpr float kStages[6] = {0.45f, 0.85f, 0.7f, 0.55f, 0.35f, 0.8f};

void playingModel(core::view::ViewModel& m) {
    core::StereoInstance engine(1u, 2u);
    for (int32_t i = 0; i < kParameterCount; ++i) {
        engine.parameters().set(i, kStages[i]);
        m.setValue(i, kStages[i]);
    }
    std::vector<float> l(2048), r(2048), ol(2048), orr(2048);
    for (size_t n = 0; n < l.size(); ++n)
        l[n] = r[n] = static_cast<float>(0.5 * std::sin(0.1425 * static_cast<double>(n)));
    const float* const in[2] = {l.data(), r.data()};
    float* const out[2] = {ol.data(), orr.data()};
    engine.process(in, out, 2048);
    m.setHistory(l.data() + 2048 - core::view::kHistoryFrames,
                 ol.data() + 2048 - core::view::kHistoryFrames);
}

void drawFrame(benchmark::State& state) {
    const double scale = static_cast<double>(state.range(0)) / 2.0;
    NoEdits sink;
    core::view::ViewModel model(sink);
    playingModel(model);
    ui::Canvas canvas(static_cast<int32_t>(ui::scaledWidth(scale)),
                      static_cast<int32_t>(ui::scaledHeight(scale)));
    for (auto _ : state) {
        ui::draw(model, canvas);
        benchmark::DoNotOptimize(canvas.pixels());
    }
    state.SetLabel("scale " + std::to_string(scale).substr(0, 3));
}
BENCHMARK(drawFrame)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

// The tick of an editor whose values and history stand still.
void idleTick(benchmark::State& state) {
    NoEdits sink;
    ParameterSet values;
    core::SampleHistory history;
    ui::Editor editor(sink, values, &history);
    xcb_connection_t* c = nullptr;
    if (state.range(0) == 1) {
        if (!std::getenv("DISPLAY")) {
            state.SkipWithError("no DISPLAY: run under xvfb-run for the open window");
            return;
        }
        c = xcb_connect(nullptr, nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        if (!editor.attach(root)) {
            state.SkipWithError("the window did not open");
            xcb_disconnect(c);
            return;
        }
        editor.show(true);
    }
    editor.tick(44100.0);
    const uint64_t drawn = editor.frames();
    for (auto _ : state) editor.tick(44100.0);
    state.counters["frames_drawn"] = static_cast<double>(editor.frames() - drawn);
    state.SetLabel(state.range(0) ? "window open" : "no window");
    if (c) xcb_disconnect(c);
}
BENCHMARK(idleTick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
