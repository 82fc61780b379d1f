// SPDX-License-Identifier: MIT
// The window's view model and its drawing under any sequence of what a user
// and a host can send it: pointer events anywhere (NaN and infinities too),
// wheel notches, keys and typed characters, host values and sample rates of
// any bits, sample histories of any floats, and canvases of any small size.
// Every gesture the host receives is whole (begin, values of that control,
// end), every value is a stored value from 0 to 1, and drawing never reaches
// past the canvas.
//
// Input: a stream of events, one selector byte each and its operands.
#include <cmath>
#include <cstdint>

#include "fuzz_support.h"
#include "kresl5/core/view.h"
#include "kresl5/ui/draw.h"

namespace view = kresl5::core::view;

namespace {

struct Checker final : view::EditSink {
    int32_t open = -1;
    void beginEdit(int32_t i) override {
        FUZZ_CHECK(open < 0);
        FUZZ_CHECK(i >= 0 && i < kresl5::kParameterCount);
        open = i;
    }
    void performEdit(int32_t i, double v) override {
        FUZZ_CHECK(i == open);
        FUZZ_CHECK(v >= 0.0 && v <= 1.0);
    }
    void endEdit(int32_t i) override {
        FUZZ_CHECK(i == open);
        open = -1;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Reader in(data, size);
    Checker sink;
    view::ViewModel model(sink);
    kresl5::ui::Canvas canvas(static_cast<int32_t>(in.u8()) * 3, static_cast<int32_t>(in.u8()));
    uint64_t time = 0;
    while (!in.empty()) {
        const uint8_t op = in.u8();
        time += in.u8();
        switch (op % 11) {
        case 0: model.pointerDown(in.f32(), in.f32(), in.u8(), time); break;
        case 1: model.pointerMove(in.f32(), in.f32(), in.u8()); break;
        case 2: model.pointerUp(in.f32(), in.f32(), in.u8()); break;
        case 3: model.wheel(in.f32(), in.f32(), in.f32(), in.u8()); break;
        case 4: {
            const uint8_t k = in.u8();
            model.key(static_cast<view::Key>(k % 14), in.u8(), static_cast<char>(in.u8()));
            break;
        }
        case 5: model.setValue(in.i32() % 8, in.f64()); break;
        case 6: model.setSampleRate(in.f64()); break;
        case 7: {
            float a[view::kHistoryFrames], b[view::kHistoryFrames];
            const float x = in.f32(), y = in.f32();
            for (uint32_t i = 0; i < view::kHistoryFrames; ++i) {
                a[i] = x * static_cast<float>(i % 7);
                b[i] = y / static_cast<float>(1 + i % 5);
            }
            model.setHistory(a, b);
            break;
        }
        case 8: model.focusLost(); break;
        case 9: model.showHistory(in.u8() & 1); break;
        default: kresl5::ui::draw(model, canvas); break;
        }
        // A pointer that is up again ends any drag.
        if (model.dragging() < 0) FUZZ_CHECK(sink.open < 0);
        for (int32_t i = 0; i < kresl5::kParameterCount; ++i)
            FUZZ_CHECK(model.value(i) >= 0.0f && model.value(i) <= 1.0f);
    }
    model.pointerUp(0, 0, 0);
    FUZZ_CHECK(sink.open < 0);
    kresl5::ui::draw(model, canvas);
    return 0;
}
