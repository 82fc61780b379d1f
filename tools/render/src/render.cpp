#include "kresl5/render.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace kresl5::render {

EngineProcessor::EngineProcessor(double sampleRate, const ParameterSet::Snapshot& params) {
    setUp(sampleRate, params);
}

EngineProcessor::EngineProcessor(double sampleRate, const ParameterSet::Snapshot& params,
                                 uint32_t noiseL, uint32_t noiseR)
    : instance_(noiseL, noiseR) {
    setUp(sampleRate, params);
}

void EngineProcessor::setUp(double sampleRate, const ParameterSet::Snapshot& params) {
    instance_.setSampleRate(sampleRate);
    for (int32_t i = 0; i < kParameterCount; ++i) instance_.parameters().set(i, params.value[i]);
}

void EngineProcessor::processFloat(const float* const in[2], float* const out[2], int32_t frames) {
    instance_.process(in, out, frames);
}

void EngineProcessor::processDouble(const double* const in[2], double* const out[2],
                                    int32_t frames) {
    instance_.process(in, out, frames);
}

InterleavedRenderer::InterleavedRenderer(BlockProcessor& processor, int channels,
                                         int32_t blockFrames)
    : processor_(processor), channels_(channels), blockFrames_(blockFrames) {
    if (channels != 1 && channels != 2) {
        throw std::invalid_argument("the renderer takes 1 or 2 channels");
    }
    if (blockFrames < 1) throw std::invalid_argument("a block holds at least one frame");
}

void InterleavedRenderer::process(const float* in, float* out, size_t frames) {
    run(in, out, frames, floatScratch_);
}

void InterleavedRenderer::process(const double* in, double* out, size_t frames) {
    run(in, out, frames, doubleScratch_);
}

namespace {

void callProcessor(BlockProcessor& p, const float* const in[2], float* const out[2],
                   int32_t frames) {
    p.processFloat(in, out, frames);
}

void callProcessor(BlockProcessor& p, const double* const in[2], double* const out[2],
                   int32_t frames) {
    p.processDouble(in, out, frames);
}

} // namespace

template <typename Sample>
void InterleavedRenderer::run(const Sample* in, Sample* out, size_t frames,
                              std::vector<Sample>& scratch) {
    const size_t block = static_cast<size_t>(blockFrames_);
    // Two input and two output channels of one block each.
    if (scratch.size() < 4 * block) scratch.assign(4 * block, Sample{});
    Sample* inL = scratch.data();
    Sample* inR = inL + block;
    Sample* outL = inR + block;
    Sample* outR = outL + block;
    const Sample* const inPlanes[2] = {inL, inR};
    Sample* const outPlanes[2] = {outL, outR};

    const size_t ch = static_cast<size_t>(channels_);
    for (size_t done = 0; done < frames;) {
        const size_t n = std::min(block, frames - done);
        const Sample* src = in + done * ch;
        if (ch == 2) {
            for (size_t i = 0; i < n; ++i) {
                inL[i] = src[2 * i];
                inR[i] = src[2 * i + 1];
            }
        } else {
            for (size_t i = 0; i < n; ++i) inL[i] = inR[i] = src[i];
        }
        callProcessor(processor_, inPlanes, outPlanes, static_cast<int32_t>(n));
        Sample* dst = out + done * ch;
        if (ch == 2) {
            for (size_t i = 0; i < n; ++i) {
                dst[2 * i] = outL[i];
                dst[2 * i + 1] = outR[i];
            }
        } else {
            std::copy(outL, outL + n, dst);
        }
        done += n;
    }
}

// In lanes that the compiler keeps in vector registers: each lane has its
// own peak, sum of squares and counts, combined at the end. A sample that is
// not finite counts as 0 in the lanes' sums and peaks.
template <typename Sample>
void LevelMeter::measure(const Sample* samples, size_t count) {
    constexpr size_t kLanes = 8;
    constexpr Sample kLargest = std::numeric_limits<Sample>::max();
    // Lane counts of one width with the samples, so that they share registers.
    using Count = std::conditional_t<sizeof(Sample) == 4, uint32_t, uint64_t>;
    // Slices short enough that a 32-bit lane count cannot overflow.
    constexpr size_t kSlice = size_t{1} << 24;
    for (size_t start = 0; start < count; start += kSlice) {
        const size_t n = std::min(kSlice, count - start);
        const Sample* s = samples + start;
        Sample peak[kLanes] = {};
        double sum[kLanes] = {};
        Count bad[kLanes] = {};
        Count over[kLanes] = {};
        size_t i = 0;
        for (; i + kLanes <= n; i += kLanes) {
            for (size_t j = 0; j < kLanes; ++j) {
                const Sample a = std::fabs(s[i + j]);
                const bool finite = a <= kLargest; // false for NaN and infinities
                const Sample m = finite ? a : Sample{0};
                peak[j] = m > peak[j] ? m : peak[j];
                sum[j] += static_cast<double>(m) * static_cast<double>(m);
                bad[j] += finite ? 0 : 1;
                over[j] += m > Sample{1} ? 1 : 0;
            }
        }
        for (; i < n; ++i) {
            const Sample a = std::fabs(s[i]);
            const bool finite = a <= kLargest;
            const Sample m = finite ? a : Sample{0};
            peak[0] = m > peak[0] ? m : peak[0];
            sum[0] += static_cast<double>(m) * static_cast<double>(m);
            bad[0] += finite ? 0 : 1;
            over[0] += m > Sample{1} ? 1 : 0;
        }
        size_t nonFinite = 0;
        for (size_t j = 0; j < kLanes; ++j) {
            peak_ = std::max(peak_, static_cast<double>(peak[j]));
            sumSquares_ += sum[j];
            nonFinite += bad[j];
            beyondFullScale_ += over[j];
        }
        nonFinite_ += nonFinite;
        count_ += n - nonFinite;
    }
}

void LevelMeter::add(const float* samples, size_t count) { measure(samples, count); }
void LevelMeter::add(const double* samples, size_t count) { measure(samples, count); }

double LevelMeter::rms() const {
    return count_ == 0 ? 0.0 : std::sqrt(sumSquares_ / static_cast<double>(count_));
}

double toDbfs(double level) {
    return level > 0.0 ? 20.0 * std::log10(level) : -std::numeric_limits<double>::infinity();
}

std::vector<float> demoSignal(double sampleRate, double seconds) {
    constexpr double kPi = 3.14159265358979323846;
    const size_t frames = static_cast<size_t>(std::max(0.0, sampleRate * seconds));
    std::vector<float> out(frames * 2);
    const double f0 = 40.0;
    const double f1 = 8000.0;
    const double k = std::log(f1 / f0) / seconds;
    const double burstEvery = 0.5;
    const double burstDecay = 0.03; // seconds to fall by 1/e
    uint32_t noise = 0x2545F491u;
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        // Phase of an exponential sweep: 2π f0 (e^(kt) − 1) / k.
        const double sweep = 0.5 * std::sin(2.0 * kPi * f0 * (std::exp(k * t) - 1.0) / k);
        const double sinceBurst = std::fmod(t, burstEvery);
        const bool leftLoud = static_cast<size_t>(t / burstEvery) % 2 == 0;
        noise = xorshift(noise);
        const double white = static_cast<double>(noise) / 2147483648.0 - 1.0;
        const double burst = 0.4 * white * std::exp(-sinceBurst / burstDecay);
        out[2 * i] = static_cast<float>(sweep + burst * (leftLoud ? 1.0 : 0.5));
        out[2 * i + 1] = static_cast<float>(sweep + burst * (leftLoud ? 0.5 : 1.0));
    }
    return out;
}

DemoSource::DemoSource() : samples_(demoSignal()) {}

template <typename Sample>
size_t DemoSource::copyOut(Sample* buffer, size_t frames) {
    const size_t n = std::min(frames, samples_.size() / 2 - position_);
    const float* src = samples_.data() + 2 * position_;
    std::copy(src, src + 2 * n, buffer);
    position_ += n;
    return n;
}

size_t DemoSource::read(float* buffer, size_t frames) { return copyOut(buffer, frames); }
size_t DemoSource::read(double* buffer, size_t frames) { return copyOut(buffer, frames); }

namespace {

// Reads until `frames` frames are in or the source has no more, so that every
// chunk but the last is full and the blocks fall where they would in one
// read of the whole source.
template <typename Sample>
size_t fill(SoundSource& source, Sample* buffer, size_t frames, int channels) {
    size_t got = 0;
    while (got < frames) {
        const size_t n =
            source.read(buffer + got * static_cast<size_t>(channels), frames - got);
        if (n == 0) break;
        got += n;
    }
    return got;
}

// The writer's part of a chunk: measured, non-finite samples silenced when
// asked, written.
template <typename Sample>
void deliver(Sample* chunk, size_t frames, int channels, SampleSink& sink, LevelMeter& meter,
             const StreamOptions& options) {
    const size_t samples = frames * static_cast<size_t>(channels);
    const size_t before = meter.nonFinite();
    meter.add(chunk, samples);
    if (options.silenceNonFinite && meter.nonFinite() != before) {
        for (size_t i = 0; i < samples; ++i) {
            if (!std::isfinite(chunk[i])) chunk[i] = Sample{0};
        }
    }
    sink.write(chunk, frames);
    if (options.advanced) options.advanced(static_cast<int64_t>(frames));
}

} // namespace

template <typename Sample>
StreamResult renderStream(SoundSource& source, InterleavedRenderer& renderer, SampleSink& sink,
                          const StreamOptions& options) {
    const int channels = renderer.channels();
    const size_t chunkFrames = kStreamChunkBlocks * static_cast<size_t>(renderer.blockFrames());
    const size_t chunkSamples = chunkFrames * static_cast<size_t>(channels);
    StreamResult result;

    if (!options.threaded) {
        std::vector<Sample> chunk(chunkSamples);
        while (const size_t n = fill(source, chunk.data(), chunkFrames, channels)) {
            result.input.add(chunk.data(), n * static_cast<size_t>(channels));
            renderer.process(chunk.data(), chunk.data(), n);
            deliver(chunk.data(), n, channels, sink, result.output, options);
            result.frames += static_cast<int64_t>(n);
        }
        return result;
    }

    // Chunk k lives in slot k % kStreamChunks. The reader fills chunk k once
    // the writer is done with chunk k - kStreamChunks; the processor works on
    // chunks the reader has filled, in place; the writer takes those the
    // processor has finished.
    std::vector<Sample> storage(chunkSamples * kStreamChunks);
    size_t frames[kStreamChunks] = {};
    std::mutex mutex;
    std::condition_variable changed;
    size_t filled = 0, processed = 0, written = 0;
    bool readerDone = false, processorDone = false, stop = false;
    std::exception_ptr failure;
    auto fail = [&](std::exception_ptr e) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!failure) failure = e;
        stop = true;
        changed.notify_all();
    };
    auto slot = [&](size_t k) { return storage.data() + (k % kStreamChunks) * chunkSamples; };

    std::thread reader([&] {
        try {
            for (size_t k = 0;; ++k) {
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    changed.wait(lock, [&] { return stop || k < written + kStreamChunks; });
                    if (stop) return;
                }
                Sample* chunk = slot(k);
                const size_t n = fill(source, chunk, chunkFrames, channels);
                result.input.add(chunk, n * static_cast<size_t>(channels));
                std::lock_guard<std::mutex> lock(mutex);
                frames[k % kStreamChunks] = n;
                if (n > 0) filled = k + 1;
                if (n < chunkFrames) readerDone = true;
                changed.notify_all();
                if (readerDone) return;
            }
        } catch (...) {
            fail(std::current_exception());
        }
    });
    std::thread writer([&] {
        try {
            for (size_t k = 0;; ++k) {
                size_t n = 0;
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    changed.wait(lock, [&] { return stop || k < processed || processorDone; });
                    if (stop || k >= processed) return;
                    n = frames[k % kStreamChunks];
                }
                deliver(slot(k), n, channels, sink, result.output, options);
                std::lock_guard<std::mutex> lock(mutex);
                result.frames += static_cast<int64_t>(n);
                written = k + 1;
                changed.notify_all();
            }
        } catch (...) {
            fail(std::current_exception());
        }
    });
    try {
        for (size_t k = 0;; ++k) {
            size_t n = 0;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return stop || k < filled || readerDone; });
                if (stop || k >= filled) break;
                n = frames[k % kStreamChunks];
            }
            renderer.process(slot(k), slot(k), n);
            std::lock_guard<std::mutex> lock(mutex);
            processed = k + 1;
            changed.notify_all();
        }
    } catch (...) {
        fail(std::current_exception());
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        processorDone = true;
        changed.notify_all();
    }
    reader.join();
    writer.join();
    if (failure) std::rethrow_exception(failure);
    return result;
}

template StreamResult renderStream<float>(SoundSource&, InterleavedRenderer&, SampleSink&,
                                          const StreamOptions&);
template StreamResult renderStream<double>(SoundSource&, InterleavedRenderer&, SampleSink&,
                                           const StreamOptions&);

} // namespace kresl5::render
