// SPDX-License-Identifier: MIT
// The CLAP file's window as a host meets it: the test host offers its main
// loop (timer-support, posix-fd-support), embeds the window in an X11 window
// of its own on an Xvfb server, takes screenshots and compares them with the
// drawing of the same state, and clicks, drags and types with XTEST; what the
// window edits arrives as the host's gesture and value events.
#include <gtest/gtest.h>

#include "host_window.h"
#include "image_files.h"
#include "kresl5/claphost.h"
#include "kresl5/ui/draw.h"
#include "states.h"
#include "user.h"
#include "xvfb.h"

namespace kresl5::ui {
namespace {

using host::ClapInstance;
using host::ClapModule;

class ClapWindow : public ::testing::Test {
protected:
    void SetUp() override {
        std::string problem;
        if (!server.start(problem)) GTEST_SKIP() << problem;
        module = ClapModule::open(KRESL5_PLUGIN_PATH, problem);
        ASSERT_TRUE(module) << problem;
        instance = ClapInstance::create(*module, problem, true);
        ASSERT_TRUE(instance) << problem;
        gui = instance->extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
        ASSERT_NE(gui, nullptr);
        ASSERT_TRUE(hostWindow.open(720, 360, problem)) << problem;
    }

    const clap_plugin_t* plugin() const { return instance->plugin(); }
    host::GuiHost& loop() { return *instance->hostRecord().gui; }

    void open(double scale = 1.0) {
        ASSERT_TRUE(gui->create(plugin(), CLAP_WINDOW_API_X11, false));
        ASSERT_TRUE(gui->set_scale(plugin(), scale));
        ASSERT_TRUE(gui->get_size(plugin(), &width, &height));
        hostWindow.resize(width, height);
        clap_window_t parent{CLAP_WINDOW_API_X11, {}};
        parent.x11 = hostWindow.id();
        ASSERT_TRUE(gui->set_parent(plugin(), &parent));
        ASSERT_TRUE(gui->show(plugin()));
    }

    void expectShown(const core::view::ViewModel& model, const std::string& name) {
        EXPECT_EQ(test::expectShown(hostWindow, pump(), model, width, height,
                                    std::string(KRESL5_IMAGE_DIR) + "/clap-" + name + ".png"),
                  "");
    }
    test::Pump pump() {
        return [this](int ms) { loop().run(plugin(), ms); };
    }

    void settle() { loop().run(plugin(), 60); }

    test::Xvfb server;
    test::HostWindow hostWindow;
    std::unique_ptr<ClapModule> module;
    std::unique_ptr<ClapInstance> instance;
    const clap_plugin_gui_t* gui = nullptr;
    uint32_t width = 0, height = 0;
};

TEST(ClapGui, OfferedOnlyWithTheHostsTimersAndDescriptors) {
    std::string problem;
    auto module = ClapModule::open(KRESL5_PLUGIN_PATH, problem);
    ASSERT_TRUE(module) << problem;
    auto plain = ClapInstance::create(*module, problem, false);
    ASSERT_TRUE(plain) << problem;
    EXPECT_EQ(plain->extension<void>(CLAP_EXT_GUI), nullptr);
    EXPECT_EQ(plain->extension<void>(CLAP_EXT_TIMER_SUPPORT), nullptr);
    auto withLoop = ClapInstance::create(*module, problem, true);
    ASSERT_TRUE(withLoop) << problem;
    const auto* gui = withLoop->extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
    ASSERT_NE(gui, nullptr);
    const clap_plugin_t* p = withLoop->plugin();
    EXPECT_TRUE(gui->is_api_supported(p, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE(gui->is_api_supported(p, CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE(gui->is_api_supported(p, CLAP_WINDOW_API_WAYLAND, false));
    const char* api = nullptr;
    bool floating = true;
    EXPECT_TRUE(gui->get_preferred_api(p, &api, &floating));
    EXPECT_STREQ(api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE(floating);
    EXPECT_FALSE(gui->create(p, CLAP_WINDOW_API_WAYLAND, false));
    uint32_t w, h;
    EXPECT_FALSE(gui->get_size(p, &w, &h)); // nothing before create
    EXPECT_FALSE(gui->show(p));
}

TEST_F(ClapWindow, ShowsTheDrawingAndUnregistersEverythingInDestroy) {
    open();
    EXPECT_EQ(width, 720u);
    EXPECT_EQ(height, 360u);
    EXPECT_EQ(loop().timers.size(), 1u);
    EXPECT_EQ(loop().fds.size(), 1u);
    test::Recorder sink;
    core::view::ViewModel model(sink);
    expectShown(model, "window");
    gui->destroy(plugin());
    EXPECT_TRUE(loop().timers.empty());
    EXPECT_TRUE(loop().fds.empty());
    gui->destroy(plugin()); // twice: nothing
}

// What the user does, through XTEST, and the same events on a view model of
// our own: the host's edits and the picture agree with it.
TEST_F(ClapWindow, PointerAndKeysReachTheHostAsGestures) {
    open();
    test::Recorder sink;
    core::view::ViewModel model(sink);
    test::dragSquare(hostWindow, pump(), model);
    EXPECT_EQ(sink.edits, test::squareDragEdits());
    EXPECT_EQ(instance->flushEdits(), sink.edits);
    EXPECT_EQ(instance->value(2), 0.25);
    EXPECT_GT(instance->hostRecord().requests, 0); // request_flush

    sink.edits.clear();
    test::pressKeys(hostWindow, pump(), model);
    EXPECT_EQ(instance->flushEdits(), sink.edits);

    // The wheel over Bassis, then a value the host sets.
    sink.edits.clear();
    test::wheelBassis(hostWindow, pump(), model);
    EXPECT_EQ(instance->flushEdits(), sink.edits);
    host::EventList automation;
    automation.paramValue(0, 3, 0.5);
    EXPECT_TRUE(instance->flushEdits(&automation).empty());
    model.setValue(3, 0.5);
    expectShown(model, "edited");
}

TEST_F(ClapWindow, ScalesAndResizesInItsShape) {
    open(1.5);
    EXPECT_EQ(width, 1080u);
    EXPECT_EQ(height, 540u);
    test::Recorder sink;
    core::view::ViewModel model(sink);
    expectShown(model, "scale-1.5");
    clap_gui_resize_hints_t hints{};
    EXPECT_TRUE(gui->can_resize(plugin()));
    EXPECT_TRUE(gui->get_resize_hints(plugin(), &hints));
    EXPECT_TRUE(hints.preserve_aspect_ratio);
    EXPECT_EQ(hints.aspect_ratio_width, 2u);
    EXPECT_EQ(hints.aspect_ratio_height, 1u);
    uint32_t w = 1000, h = 300;
    EXPECT_TRUE(gui->adjust_size(plugin(), &w, &h));
    EXPECT_EQ(w, 600u);
    EXPECT_EQ(h, 300u);
    EXPECT_FALSE(gui->set_size(plugin(), 600, 400));
    EXPECT_TRUE(gui->set_size(plugin(), 600, 300));
    ASSERT_TRUE(gui->get_size(plugin(), &width, &height));
    EXPECT_EQ(width, 600u);
    hostWindow.resize(width, height);
    expectShown(model, "resized");
}

// A host may destroy its window before it closes the plug-in's: the X errors
// that follow end neither the host nor the window.
TEST_F(ClapWindow, SurvivesTheHostsWindowGoingFirst) {
    open();
    settle();
    hostWindow.destroy();
    settle();
    gui->destroy(plugin());
    EXPECT_TRUE(loop().timers.empty());
    std::string problem;
    ASSERT_TRUE(hostWindow.open(720, 360, problem)) << problem;
    open();
    test::Recorder sink;
    core::view::ViewModel model(sink);
    expectShown(model, "reopened");
}

// Each window has its own connection, closed with it: a thousand windows
// later, nothing is left open (and, under the sanitizers, nothing leaks).
TEST_F(ClapWindow, OpensAndClosesAThousandTimes) {
    const int before = test::openDescriptors();
    for (int i = 0; i < 1000; ++i) {
        open();
        if (i % 100 == 0) loop().run(plugin(), 1);
        gui->destroy(plugin());
    }
    EXPECT_EQ(test::openDescriptors(), before);
    EXPECT_TRUE(loop().timers.empty());
    EXPECT_TRUE(loop().fds.empty());
}

// The audio thread runs while the window is open: it only writes the
// history, and the window shows what it wrote.
TEST_F(ClapWindow, ThreadsAudioRunsWhileTheWindowIsOpen) {
    ASSERT_TRUE(instance->activate(44100.0, 256));
    ASSERT_TRUE(instance->startProcessing());
    open();
    EXPECT_TRUE(test::soundShownWhilePlaying(
        hostWindow, pump(),
        [&](const float* const in[2], float* const out[2], int frames) {
            instance->process(in, out, frames);
        },
        400, std::string(KRESL5_IMAGE_DIR) + "/clap-audio.png"));
    gui->destroy(plugin());
}

} // namespace
} // namespace kresl5::ui
