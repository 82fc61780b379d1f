// SPDX-License-Identifier: MIT
// A real host: Debian's jalv.gtk3 opens the LV2 UI under Xvfb (with a JACK
// server on its dummy back end). The UI's window, found by its XEmbed
// property, shows the drawing of the same state; a drag on it moves the
// control. The screenshots stay in the build tree (images/jalv-*.png).
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "image_files.h"
#include "kresl5/ui/draw.h"
#include "states.h"
#include "xvfb.h"

namespace kresl5::ui {
namespace {

// Starts a JACK server and the host as child processes, searches the X window tree until the UI
// appears, and compares its pixels with a locally drawn view model. The same drag then goes to the
// real window through XTEST and to the model through its pointer calls, and the two pictures must
// agree again. Missing programs or a missing X server skip the test, while a UI that does not
// appear fails it after the children are stopped.
bool onPath(const char* program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// Forks and runs args[0], found through PATH, with both output streams going to the log. The
// parent gets the pid at once, so a program that cannot be started shows up only as a child that
// exits with 127.
pid_t spawn(const std::vector<std::string>& args, const std::string& log) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (FILE* out = std::freopen(log.c_str(), "w", stdout)) (void)out;
        // Standard error joins the reopened stdout, so both end up in one log.
        dup2(fileno(stdout), 2);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        // execvp needs a null pointer to end the argument list.
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only if execvp fails; _exit leaves without running the exit handlers copied from
        // the test process.
        _exit(127);
    }
    return pid;
}

void stop(pid_t pid) {
    // Also covers a failed fork: kill with -1 would signal every process the user may signal.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status;
    // Waits for the child to end, so no zombie remains.
    waitpid(pid, &status, 0);
}

// The window that carries _XEMBED_INFO and has the UI's size.
Window findUi(Display* d, Window w, Atom embed) {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    // Reads at most two 32-bit units; a window without the property gives no items, and the search
    // goes on into its children.
    if (XGetWindowProperty(d, w, embed, 0, 2, False, AnyPropertyType, &type, &format, &n, &after,
                           &data) == Success &&
        data) {
        XFree(data);
        if (n == 2) return w;
    }
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &count)) {
        // Depth first, stopping at the first match; a result of 0 means that nothing in this
        // subtree matched.
        for (unsigned int i = 0; i < count && !found; ++i) found = findUi(d, children[i], embed);
        if (children) XFree(children);
    }
    return found;
}

// Returns the pixels row by row with the top byte cleared, or an empty vector when no image could
// be read.
std::vector<uint32_t> shot(Display* d, Window w, int width, int height) {
    std::vector<uint32_t> pixels;
    XImage* image = XGetImage(d, w, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image) return pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
    XDestroyImage(image);
    return pixels;
}

TEST(Jalv, OpensTheLv2WindowAndItTakesADrag) {
    if (!onPath("jalv.gtk3") || !onPath("jackd")) GTEST_SKIP() << "no jalv.gtk3 or jackd";
    test::Xvfb server;
    std::string problem;
    if (!server.start(problem)) GTEST_SKIP() << problem;
    const std::string dir = KRESL5_IMAGE_DIR;
    // The process id in the server name keeps runs at the same time from sharing a JACK server.
    const std::string jackName = "kresl5-window-" + std::to_string(getpid());
    // Set before the spawns, because the children inherit the environment as it is at the fork.
    setenv("JACK_DEFAULT_SERVER", jackName.c_str(), 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    setenv("LV2_PATH", KRESL5_LV2_PATH, 1);
    const pid_t jack = spawn({"jackd", "--no-realtime", "-d", "dummy", "-r", "44100", "-p", "256"},
                             dir + "/jalv-jackd.log");
    // Gives the JACK server time to come up before the host looks for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    const pid_t jalv = spawn({"jalv.gtk3", "urn:oakenpress:kresl5"}, dir + "/jalv.log");

    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const Atom embed = XInternAtom(d, "_XEMBED_INFO", False);
    Window ui = 0;
    // Looks up to 100 times, 100 ms apart, so the UI has about ten seconds to appear.
    for (int i = 0; i < 100 && !ui; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ui = findUi(d, DefaultRootWindow(d), embed);
    }
    test::Recorder sink;
    core::view::ViewModel model(sink);
    model.showHistory(false);
    Canvas want(720, 360);
    std::vector<uint32_t> pixels;
    const auto shows = [&] {
        draw(model, want);
        // The host redraws in its own time, so the picture is polled up to 60 times at 50 ms,
        // about three seconds, before the comparison fails.
        for (int i = 0; i < 60; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            pixels = shot(d, ui, 720, 360);
            // The size is checked first because std::equal over an empty range is true, and a
            // failed grab would pass as a match.
            if (pixels.size() == 720u * 360 &&
                std::equal(pixels.begin(), pixels.end(), want.pixels()))
                return true;
        }
        return false;
    };
    if (ui) {
        EXPECT_TRUE(shows()) << "see " << dir << "/jalv-window.png";
        test::writePng(dir + "/jalv-window.png", pixels.data(), 720, 360);
        XWindowAttributes root;
        XGetWindowAttributes(d, DefaultRootWindow(d), &root);
        const std::vector<uint32_t> all = shot(d, DefaultRootWindow(d), 800, 440);
        test::writePng(dir + "/jalv-screen.png", all.data(), 800, 440);

        // Square dragged up by 50 pixels, as on the view model.
        int x = 0, y = 0;
        Window child;
        const int kx = static_cast<int>(core::view::layout::knobX(2));
        const int ky = static_cast<int>(core::view::layout::knobY());
        // XTEST motion takes root coordinates, while the knob's position is relative to the UI
        // window.
        XTranslateCoordinates(d, ui, DefaultRootWindow(d), kx, ky, &x, &y, &child);
        XTestFakeMotionEvent(d, DefaultScreen(d), x, y, 0);
        XTestFakeButtonEvent(d, 1, True, 0);
        XSync(d, False);
        // The pauses let the UI handle the press and the motion as separate steps of a drag.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        XTestFakeMotionEvent(d, DefaultScreen(d), x, y - 50, 0);
        XSync(d, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        XTestFakeButtonEvent(d, 1, False, 0);
        XSync(d, False);
        // The model gets the same press, 50-pixel move and release in window coordinates, so its
        // next drawing is the expected picture.
        model.pointerDown(kx, ky, 0, 0);
        model.pointerMove(kx, ky - 50, 0);
        model.pointerUp(kx, ky - 50, 0);
        EXPECT_TRUE(shows()) << "see " << dir << "/jalv-dragged.png";
        test::writePng(dir + "/jalv-dragged.png", pixels.data(), 720, 360);
    }
    XCloseDisplay(d);
    // The host goes first, while the server it is a client of still runs.
    stop(jalv);
    stop(jack);
    // Asserted last, so a missing window still leaves the connection closed and both children
    // stopped.
    ASSERT_NE(ui, 0u) << "jalv.gtk3 showed no window with _XEMBED_INFO; see " << dir << "/jalv.log";
}

} // namespace
} // namespace kresl5::ui
