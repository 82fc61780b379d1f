// SPDX-License-Identifier: MIT
// The VST 3 bundle's editor view as a host meets it: createView("editor"),
// the host's frame with its Linux run loop, the view attached to an X11
// window of the host's own on an Xvfb server; screenshots compared with the
// drawing, and XTEST drags and keys that reach the host's component handler
// as begin, perform, end, in the order the CLAP window reports them.
#include <gtest/gtest.h>

#include "host_window.h"
#include "kresl5/ui/draw.h"
#include "kresl5/vst3host.h"
#include "states.h"
#include "user.h"
#include "xvfb.h"

namespace kresl5::ui {
namespace {

using namespace kresl5::vst3;
using namespace kresl5::vst3host;

// Plays the host for the plug-in's editor view: SetUp starts an X server, loads the bundle,
// creates the effect and opens a host window, and open() attaches a view to that window. Tests
// then send input or host calls, run the frame's loop through pump(), and compare screenshots,
// edits or registrations with what a model of their own gives. close() undoes open(), and a test
// may call it early to look at what is left. Where the X server can't start, the tests of this
// fixture are skipped.
class Vst3Window : public ::testing::Test {
protected:
    void SetUp() override {
        std::string problem;
        if (!server.start(problem)) GTEST_SKIP() << problem;
        module = Module::open(KRESL5_VST3_BUNDLE_PATH, problem);
        ASSERT_TRUE(module) << problem;
        effect = Effect::create(module->factory(), problem);
        ASSERT_TRUE(effect) << problem;
        ASSERT_TRUE(hostWindow.open(720, 360, problem)) << problem;
        frame.resizeContext = this;
        // The callback captures nothing and gets the fixture through resizeContext. It records the
        // new size as well as resizing the window, because expectShown draws at width by height.
        frame.resizeParent = [](void* self, uint32_t w, uint32_t h) {
            auto* t = static_cast<Vst3Window*>(self);
            t->hostWindow.resize(w, h);
            t->width = w;
            t->height = h;
        };
    }
    void TearDown() override { close(); }

    void open() {
        IEditController* c = effect->controller();
        view = c->vtbl->createView(c, kEditorViewType);
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->vtbl->isPlatformTypeSupported(view, kPlatformTypeX11EmbedWindowID),
                  kResultTrue);
        EXPECT_EQ(view->vtbl->isPlatformTypeSupported(view, kPlatformTypeHWND), kResultFalse);
        // The frame has to be set before attaching, since the view takes its run loop from it;
        // without one, attached() refuses.
        ASSERT_EQ(view->vtbl->setFrame(view, frame.frame()), kResultOk);
        ViewRect r{};
        ASSERT_EQ(view->vtbl->getSize(view, &r), kResultOk);
        width = static_cast<uint32_t>(r.right - r.left);
        height = static_cast<uint32_t>(r.bottom - r.top);
        // The host window takes the view's size before the view goes in, as a host would do it.
        hostWindow.resize(width, height);
        ASSERT_EQ(view->vtbl->attached(view, reinterpret_cast<void*>(hostWindow.id()),
                                       kPlatformTypeX11EmbedWindowID),
                  kResultOk);
    }
    void close() {
        // TearDown calls this again after a test has closed the view, and also after a skipped or
        // failed SetUp, when there is no view.
        if (!view) return;
        // removed() comes while the frame is still set, because the view has to unregister its
        // handler and timer there. The release comes last, as it gives up the reference that the
        // two calls above need.
        view->vtbl->removed(view);
        view->vtbl->setFrame(view, nullptr);
        vst3::release(view);
        view = nullptr;
    }
    test::Pump pump() {
        return [this](int ms) { frame.run(ms); };
    }
    void expectShown(const core::view::ViewModel& model, const std::string& name) {
        EXPECT_EQ(test::expectShown(hostWindow, pump(), model, width, height,
                                    std::string(KRESL5_IMAGE_DIR) + "/vst3-" + name + ".png"),
                  "");
    }

    // Members are destroyed from the bottom up: the effect goes before the module whose code it
    // runs, and the window before the server it lives on.
    test::Xvfb server;
    test::HostWindow hostWindow;
    std::unique_ptr<Module> module;
    std::unique_ptr<Effect> effect;
    ViewFrame frame;
    IPlugView* view = nullptr;
    uint32_t width = 0, height = 0;
};

TEST(Vst3View, OnlyTheEditorIsMade) {
    std::string problem;
    auto module = Module::open(KRESL5_VST3_BUNDLE_PATH, problem);
    ASSERT_TRUE(module) << problem;
    auto effect = Effect::create(module->factory(), problem);
    ASSERT_TRUE(effect) << problem;
    IEditController* c = effect->controller();
    EXPECT_EQ(c->vtbl->createView(c, "other"), nullptr);
    EXPECT_EQ(c->vtbl->createView(c, nullptr), nullptr);
    IPlugView* v = c->vtbl->createView(c, kEditorViewType);
    ASSERT_NE(v, nullptr);
    // Without a frame that has a run loop, the view does not attach.
    EXPECT_EQ(
        v->vtbl->attached(v, reinterpret_cast<void*>(uintptr_t{1}), kPlatformTypeX11EmbedWindowID),
        kResultFalse);
    // A view that was not attached has nothing to remove and says so.
    EXPECT_EQ(v->vtbl->removed(v), kResultFalse);
    vst3::release(v);
}

TEST_F(Vst3Window, ShowsTheDrawingAndUnregistersBeforeRemovedReturns) {
    open();
    EXPECT_EQ(width, 720u);
    // Attaching registers one event handler and one timer with the host's loop; both must be gone
    // as soon as close() returns, with no further turn of the loop.
    EXPECT_EQ(frame.handlers.size(), 1u);
    EXPECT_EQ(frame.timers.size(), 1u);
    test::Recorder sink;
    core::view::ViewModel model(sink);
    expectShown(model, "window");
    close();
    EXPECT_TRUE(frame.handlers.empty());
    EXPECT_TRUE(frame.timers.empty());
    EXPECT_EQ(frame.count(), 1u); // every reference to the frame dropped
}

TEST_F(Vst3Window, PointerAndKeysReachTheComponentHandler) {
    open();
    test::Recorder sink;
    core::view::ViewModel model(sink);
    test::dragSquare(hostWindow, pump(), model);
    // The model's edits are held against a fixed list before the host's are held against the
    // model's, so the same mistake in both can't pass.
    EXPECT_EQ(sink.edits, test::squareDragEdits());
    EXPECT_EQ(effect->edits(), sink.edits);
    IEditController* c = effect->controller();
    // 0.25 is exact in binary, so an exact comparison works.
    EXPECT_EQ(c->vtbl->getParamNormalized(c, 2), 0.25);
    // Both lists are emptied so the next comparison covers just the keys and the wheel. The keys
    // act on Square, which the drag has left focused in the window and in the model.
    effect->edits().clear();
    sink.edits.clear();
    test::pressKeys(hostWindow, pump(), model);
    test::wheelBassis(hostWindow, pump(), model);
    EXPECT_EQ(effect->edits(), sink.edits);
    // A value the host sets (automation, undo) moves the control.
    c->vtbl->setParamNormalized(c, 3, 0.5);
    model.setValue(3, 0.5);
    expectShown(model, "edited");
}

TEST_F(Vst3Window, ContentScaleResizesThroughTheFrame) {
    open();
    auto* scale = static_cast<IPlugViewContentScaleSupport*>(nullptr);
    ASSERT_EQ(asUnknown(view)->vtbl->queryInterface(
                  asUnknown(view),
                  reinterpret_cast<const char*>(kIPlugViewContentScaleSupportIid.bytes),
                  reinterpret_cast<void**>(&scale)),
              kResultOk);
    EXPECT_EQ(scale->vtbl->setContentScaleFactor(scale, 2.0f), kResultOk);
    // queryInterface handed out a reference of its own, which is given back here.
    vst3::release(scale);
    // One request for a new size must have come through the frame; its callback set width and
    // height to twice 720 by 360.
    ASSERT_EQ(frame.resizes.size(), 1u);
    EXPECT_EQ(width, 1440u);
    EXPECT_EQ(height, 720u);
    test::Recorder sink;
    core::view::ViewModel model(sink);
    expectShown(model, "scale-2");
    // The view keeps its 2:1 shape inside the size offered: a height of 300 allows a width of 600,
    // so 1000 is cut down.
    ViewRect r{0, 0, 1000, 300};
    EXPECT_EQ(view->vtbl->checkSizeConstraint(view, &r), kResultTrue);
    EXPECT_EQ(r.right, 600);
    EXPECT_EQ(r.bottom, 300);
}

TEST_F(Vst3Window, SurvivesTheHostsWindowGoingFirst) {
    open();
    frame.run(60);
    hostWindow.destroy();
    // Runs the loop once more so the view meets the loss of its window while still attached;
    // close() must then work all the same.
    frame.run(60);
    close();
    EXPECT_TRUE(frame.handlers.empty());
}

// Audio runs on its own thread while the window is open: the component only
// writes the history it shares with the controller's view, which shows it.
TEST_F(Vst3Window, ThreadsAudioRunsWhileTheWindowIsOpen) {
    // The block size matches the 256 frames that soundShownWhilePlaying hands over at a time.
    ASSERT_TRUE(effect->start(44100.0, kSample32, 256));
    open();
    EXPECT_TRUE(test::soundShownWhilePlaying(
        hostWindow, pump(),
        [&](const float* const in[2], float* const out[2], int frames) {
            effect->process(in, out, frames);
        },
        400, std::string(KRESL5_IMAGE_DIR) + "/vst3-audio.png"));
    // The audio thread has been joined by now, so nothing calls process while the view closes and
    // the effect stops.
    close();
    effect->stop();
}

TEST_F(Vst3Window, OpensAndClosesAThousandTimes) {
    // Taken after SetUp, so the descriptors of the server connection, the module and the host
    // window count on both sides.
    const int before = test::openDescriptors();
    for (int i = 0; i < 1000; ++i) {
        open();
        // The loop runs in every hundredth round; in the others the view closes before its handler
        // or timer has had a turn.
        if (i % 100 == 0) frame.run(1);
        close();
    }
    EXPECT_EQ(test::openDescriptors(), before);
    EXPECT_EQ(frame.count(), 1u);
}

} // namespace
} // namespace kresl5::ui
