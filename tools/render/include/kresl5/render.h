// SPDX-License-Identifier: MIT
// The rendering core of the desktop tools: takes interleaved mono or stereo
// sample buffers through a stereo block processor in host-sized blocks, and
// measures levels. The processor is the engine itself or, through the same
// interface, a loaded plug-in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "kresl5/core/instance.h"
#include "kresl5/core/split_chain.h"
#include "kresl5/parameters.h"

namespace kresl5::render {

class PartedProcessor;

// A stereo effect as a host drives it: two input and two output channel
// pointers and a frame count, in 32-bit float or 64-bit double samples.
class BlockProcessor {
public:
    virtual ~BlockProcessor() = default;
    virtual void processFloat(const float* const in[2], float* const out[2], int32_t frames) = 0;
    virtual void processDouble(const double* const in[2], double* const out[2], int32_t frames) = 0;
    // The same chain in three parts, where the processor has them and its
    // setting gains from them.
    virtual PartedProcessor* parts() { return nullptr; }
};

// A chain that also runs in three parts, so that three threads can share its
// work: the front on one block after another, the middle on each block the
// front has finished and the back on each block the middle has finished, in
// the same order, through the blocks' hand-offs (core/split_chain.h). The
// back's output is the whole chain's. A processor runs either whole or in
// parts from its start, not both.
class PartedProcessor {
public:
    virtual ~PartedProcessor() = default;
    virtual void front(const float* const in[2], const core::Handoff& to, int32_t frames) = 0;
    virtual void front(const double* const in[2], const core::Handoff& to, int32_t frames) = 0;
    virtual void middle(const core::Handoff& at, int32_t frames) = 0;
    virtual void back(const core::Handoff& from, float* const out[2], int32_t frames) = 0;
    virtual void back(const core::Handoff& from, double* const out[2], int32_t frames) = 0;
};

// The engine with one fixed setting, through the core's split chain; it
// offers its parts when any averager or the rate reducer runs.
class EngineProcessor final : public BlockProcessor, public PartedProcessor {
public:
    // The generators seeded from rand, as a plug-in instance seeds them.
    EngineProcessor(double sampleRate, const ParameterSet::Snapshot& params)
        : chain_(sampleRate, params) {}
    // The generators start from the given states (never 0).
    EngineProcessor(double sampleRate, const ParameterSet::Snapshot& params, uint32_t noiseL,
                    uint32_t noiseR)
        : chain_(sampleRate, params, noiseL, noiseR) {}

    void processFloat(const float* const in[2], float* const out[2], int32_t frames) override {
        chain_.process(in, out, frames);
    }
    void processDouble(const double* const in[2], double* const out[2], int32_t frames) override {
        chain_.process(in, out, frames);
    }
    PartedProcessor* parts() override { return chain_.gainsFromParts() ? this : nullptr; }

    void front(const float* const in[2], const core::Handoff& to, int32_t frames) override {
        chain_.front(in, to, frames);
    }
    void front(const double* const in[2], const core::Handoff& to, int32_t frames) override {
        chain_.front(in, to, frames);
    }
    void middle(const core::Handoff& at, int32_t frames) override { chain_.middle(at, frames); }
    void back(const core::Handoff& from, float* const out[2], int32_t frames) override {
        chain_.back(from, out, frames);
    }
    void back(const core::Handoff& from, double* const out[2], int32_t frames) override {
        chain_.back(from, out, frames);
    }

private:
    core::SplitChain chain_;
};

// Splits interleaved buffers of 1 or 2 channels into blocks of at most
// `blockFrames` frames and hands each to the processor as two planar channels.
// A mono buffer is processed as a stereo pair of identical channels and the
// left output is kept. The planar scratch is allocated on the first call for
// each sample type and reused.
class InterleavedRenderer {
public:
    static constexpr int32_t kDefaultBlockFrames = 512;

    // `channels` must be 1 or 2 and `blockFrames` at least 1; anything else
    // throws std::invalid_argument.
    InterleavedRenderer(BlockProcessor& processor, int channels,
                        int32_t blockFrames = kDefaultBlockFrames);

    int channels() const { return channels_; }
    int32_t blockFrames() const { return blockFrames_; }
    BlockProcessor& processor() { return processor_; }

    // `in` and `out` hold frames × channels samples each; they may be the same
    // buffer.
    void process(const float* in, float* out, size_t frames);
    void process(const double* in, double* out, size_t frames);

private:
    template <typename Sample>
    void run(const Sample* in, Sample* out, size_t frames, std::vector<Sample>& scratch);

    BlockProcessor& processor_;
    int channels_;
    int32_t blockFrames_;
    std::vector<float> floatScratch_;
    std::vector<double> doubleScratch_;
};

// Peak and RMS over every finite sample that it has been shown, and counts of
// the samples that are not finite and of those beyond full scale (above 1 or
// below -1, which an integer sample format clips).
class LevelMeter {
public:
    void add(const float* samples, size_t count);
    void add(const double* samples, size_t count);
    double peak() const { return peak_; }
    double rms() const;
    size_t count() const { return count_; }
    size_t nonFinite() const { return nonFinite_; }
    size_t beyondFullScale() const { return beyondFullScale_; }

private:
    template <typename Sample>
    void measure(const Sample* samples, size_t count);
    template <typename Sample>
    void measureSlice(const Sample* samples, size_t count);

    double peak_ = 0.0;
    double sumSquares_ = 0.0;
    size_t count_ = 0;
    size_t nonFinite_ = 0;
    size_t beyondFullScale_ = 0;
};

// Level in dB relative to full scale (1.0); -inf for 0.
double toDbfs(double level);

// The built-in demo signal, interleaved stereo: an exponential sine sweep from
// 40 Hz to 8 kHz at half scale with a decaying noise burst every half second,
// alternately louder on the left and on the right.
constexpr double kDemoSampleRate = 44100.0;
constexpr double kDemoSeconds = 4.0;
std::vector<float> demoSignal(double sampleRate = kDemoSampleRate, double seconds = kDemoSeconds);

// Where the renderer's input comes from: a sound file or the demo signal.
// Samples are interleaved, one or two channels.
class SoundSource {
public:
    virtual ~SoundSource() = default;
    virtual int sampleRate() const = 0;
    virtual int channels() const = 0;
    // The number of frames the source promises.
    virtual int64_t frames() const = 0;
    // Reads up to `frames` frames into `buffer` (frames × channels samples);
    // returns how many were read, 0 once all are delivered. A source that
    // cannot deliver what it promised throws std::runtime_error.
    virtual size_t read(float* buffer, size_t frames) = 0;
    virtual size_t read(double* buffer, size_t frames) = 0;
    // A source of 16-bit samples may hand them over as they are, which is
    // quicker than floats; read() and readPcm16() are not mixed in one render.
    virtual bool deliversPcm16() const { return false; }
    virtual size_t readPcm16(int16_t* buffer, size_t frames);
};

// The demo signal as a source: stereo, kDemoSampleRate.
class DemoSource final : public SoundSource {
public:
    DemoSource();
    int sampleRate() const override { return static_cast<int>(kDemoSampleRate); }
    int channels() const override { return 2; }
    int64_t frames() const override { return static_cast<int64_t>(samples_.size() / 2); }
    size_t read(float* buffer, size_t frames) override;
    size_t read(double* buffer, size_t frames) override;

private:
    template <typename Sample>
    size_t copyOut(Sample* buffer, size_t frames);
    std::vector<float> samples_;
    size_t position_ = 0; // in frames
};

// Where rendered samples go: interleaved frames of the renderer's channels.
class SampleSink {
public:
    virtual ~SampleSink() = default;
    virtual void write(const float* samples, size_t frames) = 0;
    virtual void write(const double* samples, size_t frames) = 0;
    // A sink of 16-bit samples may take them converted by floatsToPcm16(),
    // which gives what its write() of floats would store.
    virtual bool takesPcm16() const { return false; }
    virtual void writePcm16(const int16_t* samples, size_t frames);
};

// 16-bit samples to floats of full scale 1 (x / 32768, exact), the channels of
// an interleaved stereo buffer apart (`right` null for mono).
void pcm16ToFloats(const int16_t* in, float* left, float* right, size_t frames);
// Floats to 16-bit samples as the sound-file library converts them with
// clipping on: scaled by 2^31, rounded to the nearest (ties to even), clipped
// to 32 bits and cut to the top 16 (so rounded down). A value that is not a
// number gives -32768 on every processor (the library's own result for it
// differs between processors; a render silences such values before it
// converts). Interleaves `left` and `right` (null for mono).
void floatsToPcm16(const float* left, const float* right, int16_t* out, size_t frames);

// What a whole render saw.
struct StreamResult {
    int64_t frames = 0;
    LevelMeter input;
    LevelMeter output;
};

struct StreamOptions {
    // Samples that are not finite reach the sink as 0 (for integer files,
    // which have no value for them); they are still counted.
    bool silenceNonFinite = false;
    // Reading, processing and writing overlap on three threads (the caller's
    // runs the processor); false runs them in turn on the caller's thread.
    // Either way the sink receives the same samples.
    bool threaded = true;
    // Called with each number of frames written, on the writing thread.
    std::function<void(int64_t)> advanced;
};

// Renders `source` to its end through `renderer`'s processor into `sink`, in
// chunks of kStreamChunkBlocks renderer blocks held in kStreamChunks fixed
// buffers that pass from the reader (which splits the input into channels and
// measures it) to the processor (which processes) to the writer (which
// measures, interleaves and writes); nothing is allocated after the start. A
// render in float takes 16-bit samples from a source and gives them to a sink
// that deal in them. A processor with parts runs its front on the reader's
// thread, its middle on the processor's and its back on the writer's. The
// blocks are those the renderer's process() makes of the whole source. An
// exception from any stage stops the others and is thrown here.
constexpr size_t kStreamChunkBlocks = 16;
constexpr size_t kStreamChunks = 8;
template <typename Sample>
StreamResult renderStream(SoundSource& source, InterleavedRenderer& renderer, SampleSink& sink,
                          const StreamOptions& options);

} // namespace kresl5::render
