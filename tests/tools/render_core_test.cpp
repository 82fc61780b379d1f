// The rendering core: host-sized blocks and mono pairs give what one engine
// call over the whole buffer gives.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "kresl5/render.h"

namespace kresl5::render {
namespace {

ParameterSet::Snapshot allOn() {
    return ParameterSet::Snapshot{{0.4f, 0.7f, 0.5f, 0.3f, 0.6f, 0.9f}};
}

std::vector<double> ramps(size_t frames, int channels) {
    std::vector<double> s(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < s.size(); ++i) {
        s[i] = std::sin(0.05 * static_cast<double>(i)) * (i % 97 < 50 ? 0.9 : 0.2);
    }
    return s;
}

// The whole buffer in one engine block, no renderer in between.
std::vector<double> oneBlock(const std::vector<double>& stereo) {
    const size_t frames = stereo.size() / 2;
    std::vector<double> l(frames), r(frames);
    for (size_t i = 0; i < frames; ++i) {
        l[i] = stereo[2 * i];
        r[i] = stereo[2 * i + 1];
    }
    EngineProcessor engine(44100.0, allOn(), 77u, 99999u);
    const double* const in[2] = {l.data(), r.data()};
    double* const out[2] = {l.data(), r.data()};
    engine.processDouble(in, out, static_cast<int32_t>(frames));
    std::vector<double> result(stereo.size());
    for (size_t i = 0; i < frames; ++i) {
        result[2 * i] = l[i];
        result[2 * i + 1] = r[i];
    }
    return result;
}

TEST(InterleavedRenderer, BlockSizeAndChunkingChangeNothing) {
    const std::vector<double> input = ramps(1500, 2);
    const std::vector<double> expected = oneBlock(input);
    for (int32_t block : {1, 7, 512, 4096}) {
        EngineProcessor engine(44100.0, allOn(), 77u, 99999u);
        InterleavedRenderer renderer(engine, 2, block);
        std::vector<double> out(input.size());
        // Uneven chunks, as a file reader may deliver them; in place for one.
        renderer.process(input.data(), out.data(), 333);
        std::copy(input.begin() + 666, input.end(), out.begin() + 666);
        renderer.process(out.data() + 666, out.data() + 666, 1500 - 333);
        EXPECT_EQ(std::memcmp(out.data(), expected.data(), out.size() * sizeof(double)), 0)
            << "block " << block;
    }
}

TEST(InterleavedRenderer, MonoKeepsTheLeftOfAnIdenticalPair) {
    const std::vector<double> mono = ramps(700, 1);
    std::vector<double> pair(mono.size() * 2);
    for (size_t i = 0; i < mono.size(); ++i) pair[2 * i] = pair[2 * i + 1] = mono[i];
    const std::vector<double> both = oneBlock(pair);

    EngineProcessor engine(44100.0, allOn(), 77u, 99999u);
    InterleavedRenderer renderer(engine, 1, 64);
    std::vector<double> out(mono.size());
    renderer.process(mono.data(), out.data(), mono.size());
    for (size_t i = 0; i < mono.size(); ++i) ASSERT_EQ(out[i], both[2 * i]) << i;
}

TEST(InterleavedRenderer, RefusesOtherChannelCountsAndEmptyBlocks) {
    EngineProcessor engine(44100.0, allOn());
    EXPECT_THROW(InterleavedRenderer(engine, 0), std::invalid_argument);
    EXPECT_THROW(InterleavedRenderer(engine, 3), std::invalid_argument);
    EXPECT_THROW(InterleavedRenderer(engine, 2, 0), std::invalid_argument);
}

TEST(LevelMeter, PeakAndRms) {
    LevelMeter m;
    EXPECT_EQ(m.rms(), 0.0);
    const float a[] = {0.5f, -1.0f, 0.0f, 0.5f};
    m.add(a, 4);
    EXPECT_EQ(m.peak(), 1.0);
    EXPECT_DOUBLE_EQ(m.rms(), std::sqrt(1.5 / 4.0));
    EXPECT_DOUBLE_EQ(toDbfs(0.5), 20.0 * std::log10(0.5));
    EXPECT_TRUE(std::isinf(toDbfs(0.0)));
}

TEST(DemoSignal, StereoWithinFullScale) {
    const std::vector<float> demo = demoSignal();
    EXPECT_EQ(demo.size(), static_cast<size_t>(2 * kDemoSampleRate * kDemoSeconds));
    LevelMeter m;
    m.add(demo.data(), demo.size());
    EXPECT_LT(m.peak(), 1.0);
    EXPECT_GT(m.rms(), 0.1);
}

} // namespace
} // namespace kresl5::render
