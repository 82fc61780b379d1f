#include "kresl5/render.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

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

template <typename Sample>
void LevelMeter::measure(const Sample* samples, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const double x = static_cast<double>(samples[i]);
        if (!std::isfinite(x)) {
            ++nonFinite_;
            continue;
        }
        const double a = std::fabs(x);
        if (a > peak_) peak_ = a;
        if (a > 1.0) ++beyondFullScale_;
        sumSquares_ += x * x;
        ++count_;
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

} // namespace kresl5::render
