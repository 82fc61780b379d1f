// SPDX-License-Identifier: MIT
// The window's picture for a table of states against the reference images
// kept beside this test, pixel for pixel: the rasteriser is deterministic.
// KRESL5_UPDATE_IMAGES=1 writes the references (and the README's picture)
// afresh; every drawing also lands in the build tree (images/NAME.png).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "kresl5/ui/draw.h"
#if defined(KRESL5_HAVE_PNG)
#include "image_files.h"
#endif
#include "states.h"

namespace kresl5::ui {
namespace {

#if defined(KRESL5_HAVE_PNG)
std::string reference(const std::string& name) {
    return std::string(KRESL5_REFERENCE_DIR) + "/" + name + ".png";
}
#endif

Canvas drawState(const test::State& state) {
    test::Recorder sink;
    core::view::ViewModel model(sink);
    state.make(model);
    Canvas canvas(static_cast<int32_t>(scaledWidth(state.scale)),
                  static_cast<int32_t>(scaledHeight(state.scale)));
    draw(model, canvas);
    return canvas;
}

// FNV-1a over the pixels' 24 bits, rows top to bottom.
uint64_t digest(const uint32_t* pixels, size_t count) {
    uint64_t h = 0xcbf29ce484222325u;
    for (size_t i = 0; i < count; ++i)
        for (int shift = 16; shift >= 0; shift -= 8) {
            h ^= (pixels[i] >> shift) & 0xFF;
            h *= 0x100000001b3u;
        }
    return h;
}

std::map<std::string, std::string> readDigests() {
    std::map<std::string, std::string> all;
    std::ifstream in(std::string(KRESL5_REFERENCE_DIR) + "/digests.txt");
    for (std::string name, value; in >> name >> value;) all[name] = value;
    return all;
}

std::string hex(uint64_t v) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

class Images : public ::testing::TestWithParam<test::State> {};

// The references' digests, which the builds without PNG files compare with;
// KRESL5_UPDATE_IMAGES=1 writes them with the images.
TEST(Images, DigestsOfEveryState) {
    const auto digests = readDigests();
    std::string all;
    for (const test::State& state : test::states()) {
        const Canvas c = drawState(state);
        const std::string d = hex(
            digest(c.pixels(), static_cast<size_t>(c.width()) * static_cast<size_t>(c.height())));
        all += std::string(state.name) + " " + d + "\n";
        const auto found = digests.find(state.name);
        EXPECT_TRUE(found != digests.end() && found->second == d)
            << state.name << ": the drawing's digest is " << d;
    }
    if (std::getenv("KRESL5_UPDATE_IMAGES")) {
        std::ofstream out(std::string(KRESL5_REFERENCE_DIR) + "/digests.txt");
        out << all;
    }
}

#if defined(KRESL5_HAVE_PNG)
TEST_P(Images, MatchTheReference) {
    const test::State& state = GetParam();
    const Canvas canvas = drawState(state);
    const bool update = std::getenv("KRESL5_UPDATE_IMAGES") != nullptr;
    ASSERT_TRUE(test::writePng(std::string(KRESL5_IMAGE_DIR) + "/" + state.name + ".png",
                               canvas.pixels(), canvas.width(), canvas.height()));
    if (update) {
        ASSERT_TRUE(test::writePng(reference(state.name), canvas.pixels(), canvas.width(),
                                   canvas.height()));
        if (std::string(state.name) == "stages") {
            ASSERT_TRUE(test::writePng(KRESL5_README_IMAGE, canvas.pixels(), canvas.width(),
                                       canvas.height()));
        }
    }
    std::vector<uint32_t> want;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(test::readPng(reference(state.name), want, w, h))
        << "no reference " << reference(state.name) << " (KRESL5_UPDATE_IMAGES=1 makes it)";
    ASSERT_EQ(w, canvas.width());
    ASSERT_EQ(h, canvas.height());
    size_t differ = 0, first = want.size();
    for (size_t i = 0; i < want.size(); ++i)
        if (want[i] != canvas.pixels()[i]) {
            ++differ;
            if (first == want.size()) first = i;
        }
    EXPECT_EQ(differ, 0u) << "first at x " << first % w << ", y " << first / w
                          << "; the drawing is in " << KRESL5_IMAGE_DIR;
}
#else
TEST_P(Images, MatchTheReference) {
    const test::State& state = GetParam();
    const Canvas c = drawState(state);
    const auto digests = readDigests();
    const auto found = digests.find(state.name);
    ASSERT_TRUE(found != digests.end()) << "no digest for " << state.name;
    EXPECT_EQ(hex(digest(c.pixels(), static_cast<size_t>(c.width()) * c.height())), found->second);
}
#endif

INSTANTIATE_TEST_SUITE_P(Window, Images, ::testing::ValuesIn(test::states()),
                         [](const ::testing::TestParamInfo<test::State>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == '-' || c == '.') c = '_';
                             return name;
                         });

// The same state drawn into a used canvas of another size gives the same
// pixels: nothing of an earlier frame stays.
TEST(Drawing, IsAFunctionOfTheStateAlone) {
    const test::State& stages = test::states()[1];
    const Canvas fresh = drawState(stages);
    test::Recorder sink;
    core::view::ViewModel model(sink);
    Canvas used(333, 777);
    draw(model, used);
    used.resize(fresh.width(), fresh.height());
    draw(model, used);
    stages.make(model);
    draw(model, used);
    EXPECT_TRUE(
        std::equal(fresh.pixels(), fresh.pixels() + fresh.width() * fresh.height(), used.pixels()));
}

// Sizes the hosts may ask for: any size draws, the design kept whole and
// centred; an empty canvas draws nothing.
TEST(Drawing, AnySizeDraws) {
    test::Recorder sink;
    core::view::ViewModel model(sink);
    for (const auto& [w, h] : {std::pair{0, 0}, {1, 1}, {7, 300}, {720, 100}, {1000, 1000}}) {
        Canvas c(w, h);
        draw(model, c);
        EXPECT_EQ(c.width(), w);
    }
    uint32_t w = 1000, h = 100;
    fitSize(w, h);
    EXPECT_EQ(w, 360u);
    EXPECT_EQ(h, 180u);
    w = 1500, h = 900;
    fitSize(w, h);
    EXPECT_EQ(w, 1500u);
    EXPECT_EQ(h, 750u);
}

} // namespace
} // namespace kresl5::ui
