// SPDX-License-Identifier: MIT
// The rendering core: host-sized blocks and mono pairs give what one engine
// call over the whole buffer gives.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "kresl5/render.h"
#include "sound_test_files.h"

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

void processWhole(EngineProcessor& e, const float* const in[2], float* const out[2], int32_t n) {
    e.processFloat(in, out, n);
}
void processWhole(EngineProcessor& e, const double* const in[2], double* const out[2], int32_t n) {
    e.processDouble(in, out, n);
}

// The whole buffer in one engine block of Sample, no renderer in between.
template <typename Sample = double>
std::vector<double> oneBlock(const std::vector<double>& stereo) {
    const size_t frames = stereo.size() / 2;
    std::vector<Sample> l(frames), r(frames);
    for (size_t i = 0; i < frames; ++i) {
        l[i] = static_cast<Sample>(stereo[2 * i]);
        r[i] = static_cast<Sample>(stereo[2 * i + 1]);
    }
    EngineProcessor engine(44100.0, allOn(), 77u, 99999u);
    const Sample* const in[2] = {l.data(), r.data()};
    Sample* const out[2] = {l.data(), r.data()};
    processWhole(engine, in, out, static_cast<int32_t>(frames));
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

// Against a plain loop over each sample, for both sample types, at lengths
// around the meter's lanes, with values that are not finite and beyond full
// scale in every position.
template <typename Sample>
void checkMeterAgainstPlainLoop() {
    const Sample kInf = std::numeric_limits<Sample>::infinity();
    const Sample kNan = std::numeric_limits<Sample>::quiet_NaN();
    for (size_t n : {0, 1, 7, 8, 9, 31, 100}) {
        std::vector<Sample> s(n);
        for (size_t i = 0; i < n; ++i) {
            s[i] = static_cast<Sample>(std::sin(0.7 * static_cast<double>(i)) * 1.3);
            if (i % 11 == 3) s[i] = i % 2 ? -kInf : kInf;
            if (i % 13 == 5) s[i] = kNan;
        }
        double peak = 0.0, sum = 0.0;
        size_t count = 0, bad = 0, over = 0;
        for (Sample x : s) {
            if (!std::isfinite(x)) {
                ++bad;
                continue;
            }
            peak = std::max(peak, std::fabs(static_cast<double>(x)));
            sum += static_cast<double>(x) * static_cast<double>(x);
            over += std::fabs(x) > Sample{1} ? 1 : 0;
            ++count;
        }
        LevelMeter m;
        m.add(s.data(), n);
        EXPECT_EQ(m.peak(), peak) << n;
        EXPECT_EQ(m.count(), count) << n;
        EXPECT_EQ(m.nonFinite(), bad) << n;
        EXPECT_EQ(m.beyondFullScale(), over) << n;
        EXPECT_NEAR(m.rms(), count ? std::sqrt(sum / static_cast<double>(count)) : 0.0, 1e-12) << n;
    }
}

TEST(LevelMeter, MatchesAPlainLoop) {
    checkMeterAgainstPlainLoop<float>();
    checkMeterAgainstPlainLoop<double>();
}

TEST(DemoSignal, StereoWithinFullScale) {
    const std::vector<float> demo = demoSignal();
    EXPECT_EQ(demo.size(), static_cast<size_t>(2 * kDemoSampleRate * kDemoSeconds));
    LevelMeter m;
    m.add(demo.data(), demo.size());
    EXPECT_LT(m.peak(), 1.0);
    EXPECT_GT(m.rms(), 0.1);
}

// A source over a buffer that delivers uneven reads, as a decoder may, and
// can fail at a given frame.
class BufferSource final : public SoundSource {
public:
    BufferSource(const std::vector<double>& samples, size_t failAt = SIZE_MAX)
        : samples_(samples), failAt_(failAt) {}
    int sampleRate() const override { return 44100; }
    int channels() const override { return 2; }
    int64_t frames() const override { return static_cast<int64_t>(samples_.size() / 2); }
    size_t read(float* buffer, size_t frames) override { return copyOut(buffer, frames); }
    size_t read(double* buffer, size_t frames) override { return copyOut(buffer, frames); }

private:
    // Uneven reads, as a file reader may deliver them.
    template <typename Sample>
    size_t copyOut(Sample* buffer, size_t frames) {
        if (position_ >= failAt_) throw std::runtime_error("source failed");
        const size_t n = std::min({frames, samples_.size() / 2 - position_, 1 + reads_++ % 997});
        for (size_t i = 0; i < 2 * n; ++i)
            buffer[i] = static_cast<Sample>(samples_[2 * position_ + i]);
        position_ += n;
        return n;
    }

    const std::vector<double>& samples_;
    size_t failAt_;
    size_t position_ = 0;
    size_t reads_ = 0;
};

class CollectingSink final : public SampleSink {
public:
    explicit CollectingSink(size_t failAt = SIZE_MAX) : failAt_(failAt) {}
    void write(const float* samples, size_t frames) override { keep(samples, frames); }
    void write(const double* samples, size_t frames) override { keep(samples, frames); }
    template <typename Sample>
    void keep(const Sample* samples, size_t frames) {
        if (samples_.size() / 2 >= failAt_) throw std::runtime_error("sink failed");
        samples_.insert(samples_.end(), samples, samples + 2 * frames);
    }
    std::vector<double> samples_;

private:
    size_t failAt_;
};

// The pipeline, on three threads (the engine in parts on all of them) or on
// one, delivers what the engine makes of the whole buffer in one block, in
// float and in double, measures both sides, reports progress, and silences
// what is not finite only when asked.
template <typename Sample>
void threadedOrNot() {
    SCOPED_TRACE(sizeof(Sample) == sizeof(float) ? "float" : "double");
    // Enough chunks that every buffer is used more than once, and a short last.
    const size_t frames =
        kStreamChunkBlocks * InterleavedRenderer::kDefaultBlockFrames * (kStreamChunks + 2) + 1234;
    std::vector<double> input = ramps(frames, 2);
    input[5001] = std::numeric_limits<double>::quiet_NaN();
    input[7000] = 1e-30; // a tiny input takes its value from the generator
    const std::vector<double> expected = oneBlock<Sample>(input);
    for (bool threaded : {true, false}) {
        for (bool silence : {true, false}) {
            BufferSource source(input);
            EngineProcessor engine(44100.0, allOn(), 77u, 99999u);
            InterleavedRenderer renderer(engine, 2);
            CollectingSink sink;
            int64_t progress = 0;
            StreamOptions options;
            options.threaded = threaded;
            options.silenceNonFinite = silence;
            options.advanced = [&](int64_t n) { progress += n; };
            const StreamResult r = renderStream<Sample>(source, renderer, sink, options);
            EXPECT_EQ(r.frames, static_cast<int64_t>(frames));
            EXPECT_EQ(progress, static_cast<int64_t>(frames));
            EXPECT_EQ(r.input.nonFinite(), 1u);
            ASSERT_EQ(sink.samples_.size(), expected.size());
            size_t silenced = 0;
            for (size_t i = 0; i < expected.size(); ++i) {
                if (std::isnan(expected[i])) {
                    ASSERT_TRUE(silence ? sink.samples_[i] == 0.0 : std::isnan(sink.samples_[i]));
                    ++silenced;
                    continue;
                }
                ASSERT_EQ(std::memcmp(&sink.samples_[i], &expected[i], sizeof(double)), 0)
                    << i << (threaded ? " threaded" : " on one thread");
            }
            EXPECT_EQ(r.output.nonFinite(), silenced);
        }
    }
}

TEST(RenderStream, ThreadedOrNotGivesTheEnginesBits) {
    threadedOrNot<float>();
    threadedOrNot<double>();
}

// A failing reader or writer stops the render and its error reaches the
// caller; nothing waits for ever.
TEST(RenderStream, FailuresStopEveryStage) {
    const size_t chunk = kStreamChunkBlocks * InterleavedRenderer::kDefaultBlockFrames;
    const std::vector<double> input = ramps(chunk * (kStreamChunks + 3), 2);
    for (bool threaded : {true, false}) {
        for (bool sourceFails : {true, false}) {
            // Failing in the third chunk: by then every stage has work.
            BufferSource source(input, sourceFails ? 2 * chunk + 100 : SIZE_MAX);
            EngineProcessor engine(44100.0, allOn(), 77u, 99999u);
            InterleavedRenderer renderer(engine, 2);
            CollectingSink sink(sourceFails ? SIZE_MAX : 2 * chunk);
            StreamOptions options;
            options.threaded = threaded;
            try {
                renderStream<double>(source, renderer, sink, options);
                ADD_FAILURE() << "no error";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), sourceFails ? "source failed" : "sink failed");
            }
        }
    }
}

// Floats at every step of a 16-bit sample and a float either side of it,
// beyond full scale, the values that are not finite, and samples at random.
std::vector<float> pcm16Edges() {
    std::vector<float> v;
    for (int k = -32769; k <= 32769; ++k) {
        const float x = static_cast<float>(k) / 32768.0f;
        v.insert(v.end(), {x, std::nextafter(x, -2.0f), std::nextafter(x, 2.0f)});
    }
    const float inf = std::numeric_limits<float>::infinity();
    for (float x :
         {0.0f, -0.0f, 1e-40f, -1e-40f, 1e-10f, -1e-10f, 2.0f, -2.0f, 65536.0f, -65536.0f, 1e30f,
          -1e30f, std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), inf, -inf,
          std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN()})
        v.push_back(x);
    uint32_t noise = 12345u;
    for (int i = 0; i < 20000; ++i) {
        noise = noise * 1664525u + 1013904223u;
        v.push_back(static_cast<float>(noise) / 2147483648.0f - 1.0f);
    }
    if (v.size() % 2 == 0) v.push_back(0.25f); // an odd count leaves a tail
    return v;
}

// In each type that stores 16-bit samples as they are, mono and stereo, the
// conversions give what the library's own float reads and clipped writes give
// (for every value but NaN, which the library converts differently on each
// processor).
TEST(Pcm16, ConvertsAsTheLibraryDoes) {
    test::TempDir dir;
    const std::vector<float> edges = pcm16Edges();
    for (int type : {SF_FORMAT_WAV, SF_FORMAT_WAVEX, SF_FORMAT_AIFF, SF_FORMAT_AU, SF_FORMAT_W64,
                     SF_FORMAT_RF64, SF_FORMAT_CAF}) {
        for (int channels : {1, 2}) {
            SCOPED_TRACE(testing::Message()
                         << "type " << std::hex << type << ", " << channels << " channels");
            const size_t frames = edges.size() / static_cast<size_t>(channels);
            const size_t samples = frames * static_cast<size_t>(channels);
            const std::string path = dir.file("edges");
            SF_INFO info{};
            info.samplerate = 44100;
            info.channels = channels;
            info.format = type | SF_FORMAT_PCM_16;
            SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
            ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
            sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
            ASSERT_EQ(sf_writef_float(f, edges.data(), static_cast<sf_count_t>(frames)),
                      static_cast<sf_count_t>(frames));
            sf_close(f);

            std::vector<int16_t> stored(samples);
            std::vector<float> asFloats(samples);
            f = sf_open(path.c_str(), SFM_READ, &info);
            ASSERT_NE(f, nullptr);
            ASSERT_EQ(sf_readf_short(f, stored.data(), static_cast<sf_count_t>(frames)),
                      static_cast<sf_count_t>(frames));
            sf_seek(f, 0, SEEK_SET);
            ASSERT_EQ(sf_readf_float(f, asFloats.data(), static_cast<sf_count_t>(frames)),
                      static_cast<sf_count_t>(frames));
            sf_close(f);

            std::vector<float> left(frames), right(frames);
            for (size_t i = 0; i < frames; ++i) {
                left[i] = edges[i * static_cast<size_t>(channels)];
                if (channels == 2) right[i] = edges[2 * i + 1];
            }
            std::vector<int16_t> converted(samples);
            floatsToPcm16(left.data(), channels == 2 ? right.data() : nullptr, converted.data(),
                          frames);
            for (size_t i = 0; i < samples; ++i) {
                if (std::isnan(edges[i])) continue;
                ASSERT_EQ(converted[i], stored[i]) << "sample " << i << ", " << edges[i];
            }

            pcm16ToFloats(stored.data(), left.data(), channels == 2 ? right.data() : nullptr,
                          frames);
            for (size_t i = 0; i < samples; ++i) {
                const float got = channels == 2 ? (i % 2 ? right : left)[i / 2] : left[i];
                ASSERT_EQ(got, asFloats[i]) << "sample " << i << ", " << stored[i];
            }
        }
    }
}

} // namespace
} // namespace kresl5::render
