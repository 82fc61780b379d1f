// SPDX-License-Identifier: MIT
#include "kresl5/render.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kresl5::render {

// Carries audio through a block processor and measures levels on the way. InterleavedRenderer
// works on buffers in memory, while renderStream pulls chunks from a source and pushes them to a
// sink, either in one loop or in a pipeline of three threads. Both split interleaved samples into
// two channels, since the processor always gets a pair, and both hand over the blocks in stream
// order. Stages holds the work for one chunk, and renderStream decides which thread does it and
// when. The 16-bit conversions and the level meter have SSE2 paths, with plain loops for the
// remainder.
InterleavedRenderer::InterleavedRenderer(BlockProcessor& processor, int channels,
                                         int32_t blockFrames)
    : processor_(processor), channels_(channels), blockFrames_(blockFrames) {
    if (channels != 1 && channels != 2) {
        throw std::invalid_argument("the renderer takes 1 or 2 channels");
    }
    if (blockFrames < 1) throw std::invalid_argument("a block holds at least one frame");
}

// Each sample type has a scratch buffer of its own, which stays empty until that type is first
// used.
void InterleavedRenderer::process(const float* in, float* out, size_t frames) {
    run(in, out, frames, floatScratch_);
}

void InterleavedRenderer::process(const double* in, double* out, size_t frames) {
    run(in, out, frames, doubleScratch_);
}

namespace {

// The two overloads let templated code pick processFloat or processDouble by sample type at
// compile time.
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
    // The block size is fixed, so scratch is allocated on the first call and reused by later ones.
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
    // With blocks of 512, 1100 frames are processed as 512, 512 and 76. Each block's input is
    // copied out before its output is written to the same positions, so in and out may be the same
    // buffer.
    for (size_t done = 0; done < frames;) {
        const size_t n = std::min(block, frames - done);
        const Sample* src = in + done * ch;
        if (ch == 2) {
            for (size_t i = 0; i < n; ++i) {
                inL[i] = src[2 * i];
                inR[i] = src[2 * i + 1];
            }
        } else {
            // Mono feeds the same samples to both channels, and only the left output is kept
            // below.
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

// The sums and counts of one slice, short enough that 32-bit lane counts
// cannot overflow. A sample that is not finite counts as 0 in the peak and the
// sum of squares. The sum is taken in lanes, in an order of its own.
namespace {

// Subtotals of one slice, filled by the vector loop and then the plain loop before they are added
// to the meter.
struct SliceLevels {
    double peak = 0.0;
    double sumSquares = 0.0;
    size_t nonFinite = 0;
    size_t beyondFullScale = 0;
};

template <typename Sample>
void measurePlain(const Sample* s, size_t n, SliceLevels& levels) {
    for (size_t i = 0; i < n; ++i) {
        const Sample a = std::fabs(s[i]);
        // An infinity fails this comparison too, so one test finds both kinds of non-finite
        // sample.
        const bool finite = a <= std::numeric_limits<Sample>::max(); // false for NaN
        const Sample m = finite ? a : Sample{0};
        levels.peak = std::max(levels.peak, static_cast<double>(m));
        levels.sumSquares += static_cast<double>(m) * static_cast<double>(m);
        levels.nonFinite += finite ? 0 : 1;
        // This tests m, not a, so an infinity counts as non-finite but not as beyond full scale. A
        // sample of exactly 1 is not beyond it either.
        levels.beyondFullScale += m > Sample{1} ? 1 : 0;
    }
}

#if defined(__SSE2__)
// Four floats at a time; squares summed in doubles.
size_t measureVector(const float* s, size_t n, SliceLevels& levels) {
    // Clearing the sign bit gives the absolute value, and a NaN stays a NaN.
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 largest = _mm_set1_ps(std::numeric_limits<float>::max());
    const __m128 one = _mm_set1_ps(1.0f);
    __m128 peak = _mm_setzero_ps();
    __m128d sumLow = _mm_setzero_pd(), sumHigh = _mm_setzero_pd();
    __m128i bad = _mm_setzero_si128(), over = _mm_setzero_si128();
    size_t i = 0;
    // Only whole groups of four are taken, and the count taken is returned. For n = 10 this
    // handles 8 samples and leaves 2 to measurePlain.
    for (; i + 4 <= n; i += 4) {
        const __m128 a = _mm_and_ps(_mm_loadu_ps(s + i), absMask);
        const __m128 finite = _mm_cmple_ps(a, largest);
        // Where finite is false its mask is all zeros, which turns the NaN or infinity into 0.
        const __m128 m = _mm_and_ps(a, finite);
        peak = _mm_max_ps(peak, m);
        const __m128d low = _mm_cvtps_pd(m);
        // The conversion reads only the lower two floats, so the upper two are moved down first.
        const __m128d high = _mm_cvtps_pd(_mm_movehl_ps(m, m));
        sumLow = _mm_add_pd(sumLow, _mm_mul_pd(low, low));
        sumHigh = _mm_add_pd(sumHigh, _mm_mul_pd(high, high));
        // A true comparison is all ones, -1: subtracting it counts one.
        bad = _mm_sub_epi32(bad, _mm_castps_si128(_mm_cmpnle_ps(a, largest)));
        over = _mm_sub_epi32(over, _mm_castps_si128(_mm_cmpgt_ps(m, one)));
    }
    float peaks[4];
    double sums[4];
    uint32_t bads[4], overs[4];
    _mm_storeu_ps(peaks, peak);
    _mm_storeu_pd(sums, sumLow);
    _mm_storeu_pd(sums + 2, sumHigh);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bads), bad);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(overs), over);
    for (int j = 0; j < 4; ++j) {
        levels.peak = std::max(levels.peak, static_cast<double>(peaks[j]));
        levels.sumSquares += sums[j];
        levels.nonFinite += bads[j];
        levels.beyondFullScale += overs[j];
    }
    return i;
}

// Two doubles at a time.
size_t measureVector(const double* s, size_t n, SliceLevels& levels) {
    const __m128d absMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
    const __m128d largest = _mm_set1_pd(std::numeric_limits<double>::max());
    const __m128d one = _mm_set1_pd(1.0);
    __m128d peak = _mm_setzero_pd(), sum = _mm_setzero_pd();
    __m128i bad = _mm_setzero_si128(), over = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        // The load is unaligned because callers may pass samples at any address.
        const __m128d a = _mm_and_pd(_mm_loadu_pd(s + i), absMask);
        const __m128d finite = _mm_cmple_pd(a, largest);
        const __m128d m = _mm_and_pd(a, finite);
        peak = _mm_max_pd(peak, m);
        sum = _mm_add_pd(sum, _mm_mul_pd(m, m));
        // The lanes are 64 bits wide here, as a comparison of doubles gives a 64-bit mask. As
        // above, subtracting -1 counts one.
        bad = _mm_sub_epi64(bad, _mm_castpd_si128(_mm_cmpnle_pd(a, largest)));
        over = _mm_sub_epi64(over, _mm_castpd_si128(_mm_cmpgt_pd(m, one)));
    }
    double peaks[2], sums[2];
    uint64_t bads[2], overs[2];
    _mm_storeu_pd(peaks, peak);
    _mm_storeu_pd(sums, sum);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bads), bad);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(overs), over);
    for (int j = 0; j < 2; ++j) {
        levels.peak = std::max(levels.peak, peaks[j]);
        levels.sumSquares += sums[j];
        levels.nonFinite += bads[j];
        levels.beyondFullScale += overs[j];
    }
    return i;
}
#else
// Without SSE2 nothing is taken here, and measurePlain measures the whole slice.
template <typename Sample>
size_t measureVector(const Sample*, size_t, SliceLevels&) {
    return 0;
}
#endif

} // namespace

// The vector loop runs first and measurePlain takes up where it stopped, both adding to the same
// subtotals.
template <typename Sample>
void LevelMeter::measureSlice(const Sample* samples, size_t count) {
    SliceLevels levels;
    const size_t done = measureVector(samples, count, levels);
    measurePlain(samples + done, count - done, levels);
    peak_ = std::max(peak_, levels.peak);
    sumSquares_ += levels.sumSquares;
    nonFinite_ += levels.nonFinite;
    beyondFullScale_ += levels.beyondFullScale;
    // Only finite samples are counted, so that rms() averages over those alone: 10 samples with 2
    // NaNs are divided by 8.
    count_ += count - levels.nonFinite;
}

template <typename Sample>
void LevelMeter::measure(const Sample* samples, size_t count) {
    // In a slice of 2^24 samples, each of the four float lanes counts at most 2^22, far below the
    // limit of 32 bits.
    constexpr size_t kSlice = size_t{1} << 24;
    for (size_t start = 0; start < count; start += kSlice) {
        measureSlice(samples + start, std::min(kSlice, count - start));
    }
}

void LevelMeter::add(const float* samples, size_t count) { measure(samples, count); }
void LevelMeter::add(const double* samples, size_t count) { measure(samples, count); }

// With no finite sample the result is 0, which avoids dividing zero by zero.
double LevelMeter::rms() const {
    return count_ == 0 ? 0.0 : std::sqrt(sumSquares_ / static_cast<double>(count_));
}

// A level of 1 gives 0 dB and 0.5 gives about -6.02 dB. Zero gives minus infinity, as does a NaN,
// which fails the comparison.
double toDbfs(double level) {
    return level > 0.0 ? 20.0 * std::log10(level) : -std::numeric_limits<double>::infinity();
}

// Builds interleaved stereo: a sweep common to both channels plus decaying noise bursts. The sweep
// stays within 0.5 and the bursts within 0.4, so no sample goes beyond 0.9. The noise starts from
// a fixed seed, so equal arguments give the same signal.
std::vector<float> demoSignal(double sampleRate, double seconds) {
    constexpr double kPi = 3.14159265358979323846;
    // A negative length becomes 0 before the cast, as a negative double cannot be converted to
    // size_t. With seconds at 0, the division for k below yields infinity, but no frame is
    // computed from it.
    const size_t frames = static_cast<size_t>(std::max(0.0, sampleRate * seconds));
    std::vector<float> out(frames * 2);
    const double f0 = 40.0;
    const double f1 = 8000.0;
    // The sweep's frequency is f0 e^(kt), and this k makes it reach f1 at t = seconds. Over 10
    // seconds, k is ln(200) / 10, about 0.53.
    const double k = std::log(f1 / f0) / seconds;
    const double burstEvery = 0.5;
    const double burstDecay = 0.03; // seconds to fall by 1/e
    uint32_t noise = 0x2545F491u;
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        // Phase of an exponential sweep: 2π f0 (e^(kt) − 1) / k.
        const double sweep = 0.5 * std::sin(2.0 * kPi * f0 * (std::exp(k * t) - 1.0) / k);
        const double sinceBurst = std::fmod(t, burstEvery);
        // The louder side changes with every burst. At t = 0.7, t / 0.5 is 1.4, which truncates to
        // 1, so the right channel gets the full burst and the left one half of it.
        const bool leftLoud = static_cast<size_t>(t / burstEvery) % 2 == 0;
        noise = xorshift(noise);
        // Maps the 32-bit number onto -1 up to just below 1.
        const double white = static_cast<double>(noise) / 2147483648.0 - 1.0;
        const double burst = 0.4 * white * std::exp(-sinceBurst / burstDecay);
        out[2 * i] = static_cast<float>(sweep + burst * (leftLoud ? 1.0 : 0.5));
        out[2 * i + 1] = static_cast<float>(sweep + burst * (leftLoud ? 0.5 : 1.0));
    }
    return out;
}

DemoSource::DemoSource() : samples_(demoSignal()) {}

// position_ counts frames, while samples_ holds two values for each, hence the factors of 2. The
// buffer needs room for 2 * frames samples. At the end n is 0, which tells the reader that the
// source is exhausted.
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

// The defaults for a source or sink without 16-bit samples. Stages calls the 16-bit methods only
// when deliversPcm16() or takesPcm16() says so, so whoever returns true there has to override
// them.
size_t SoundSource::readPcm16(int16_t*, size_t) {
    throw std::logic_error("this source has no 16-bit samples");
}

void SampleSink::writePcm16(const int16_t*, size_t) {
    throw std::logic_error("this sink takes no 16-bit samples");
}

namespace {

// Full scale of a 16-bit sample, and the scale of the library's float
// conversion to integers.
constexpr float kFromPcm16 = 1.0f / 32768.0f;
constexpr float kToInt32 = 2147483648.0f;

// Scales to 32 bits, rounds, then keeps the upper 16 bits by rounding down. 0.5 becomes 2^30 and
// then 16384, while -0.00001 becomes -21475 and then -1, not 0.
int16_t floatToPcm16(float x) {
    const float t = x * kToInt32;
    // Written as a negation so that a NaN enters this branch as well. From 1.0 upwards the result
    // is INT16_MAX, as 2^31 itself would not fit.
    if (!(t < kToInt32)) return std::isnan(t) ? INT16_MIN : INT16_MAX;
    if (t <= -kToInt32) return INT16_MIN;
    // An integer of magnitude below 2^31; dividing it by 2^16 is exact.
    return static_cast<int16_t>(std::floor(std::nearbyint(t) * (1.0f / 65536.0f)));
}

#if defined(__SSE2__)
// Four floats to 32-bit integers of which the top 16 bits are the sample.
// The largest float below 2^31 keeps the conversion within range above;
// below, and for a value that is not a number, it gives the most negative
// integer. A NaN passes the minimum, which returns its second operand.
inline __m128i toPcm16Lanes(__m128 x) {
    const __m128 t = _mm_min_ps(_mm_set1_ps(2147483520.0f), _mm_mul_ps(x, _mm_set1_ps(kToInt32)));
    // The arithmetic shift rounds down like the floor in floatToPcm16, so both paths agree. For
    // 1.0 the minimum leaves 2147483520, which shifts to 32767.
    return _mm_srai_epi32(_mm_cvtps_epi32(t), 16);
}
#endif

} // namespace

// A null right means mono input; otherwise in holds interleaved pairs.
void pcm16ToFloats(const int16_t* in, float* left, float* right, size_t frames) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(kFromPcm16);
    // Sign-extends the low or the high four of eight samples.
    const auto low = [](__m128i v) { return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16); };
    // Pairing a sample with itself puts it in the upper half of a 32-bit lane, and the shift
    // brings it down with its sign: 0xFFFE becomes 0xFFFEFFFE and then -2.
    const auto high = [](__m128i v) { return _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16); };
    if (right) {
        for (; i + 4 <= frames; i += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
            const __m128 a = _mm_mul_ps(_mm_cvtepi32_ps(low(v)), scale);  // l0 r0 l1 r1
            const __m128 b = _mm_mul_ps(_mm_cvtepi32_ps(high(v)), scale); // l2 r2 l3 r3
            // Takes the even lanes of a and b, l0 l1 l2 l3; the next line takes the odd ones for
            // the right channel.
            _mm_storeu_ps(left + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
            _mm_storeu_ps(right + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
        }
    } else {
        for (; i + 8 <= frames; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            _mm_storeu_ps(left + i, _mm_mul_ps(_mm_cvtepi32_ps(low(v)), scale));
            _mm_storeu_ps(left + i + 4, _mm_mul_ps(_mm_cvtepi32_ps(high(v)), scale));
        }
    }
#endif
    // Finishes the frames that do not fill a vector, or converts all of them when there is no
    // SSE2, since i is then still 0.
    if (right) {
        for (; i < frames; ++i) {
            left[i] = static_cast<float>(in[2 * i]) * kFromPcm16;
            right[i] = static_cast<float>(in[2 * i + 1]) * kFromPcm16;
        }
    } else {
        for (; i < frames; ++i) left[i] = static_cast<float>(in[i]) * kFromPcm16;
    }
}

void floatsToPcm16(const float* left, const float* right, int16_t* out, size_t frames) {
    size_t i = 0;
#if defined(__SSE2__)
    if (right) {
        for (; i + 4 <= frames; i += 4) {
            const __m128i l = toPcm16Lanes(_mm_loadu_ps(left + i));
            const __m128i r = toPcm16Lanes(_mm_loadu_ps(right + i));
            // Unpacking restores the order l0 r0 l1 r1 and so on. The lanes already lie within 16
            // bits after the shift, so the saturating pack changes no value.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i),
                             _mm_packs_epi32(_mm_unpacklo_epi32(l, r), _mm_unpackhi_epi32(l, r)));
        }
    } else {
        for (; i + 8 <= frames; i += 8) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                             _mm_packs_epi32(toPcm16Lanes(_mm_loadu_ps(left + i)),
                                             toPcm16Lanes(_mm_loadu_ps(left + i + 4))));
        }
    }
#endif
    if (right) {
        for (; i < frames; ++i) {
            out[2 * i] = floatToPcm16(left[i]);
            out[2 * i + 1] = floatToPcm16(right[i]);
        }
    } else {
        for (; i < frames; ++i) out[i] = floatToPcm16(left[i]);
    }
}

namespace {

// One chunk of a render: its channels apart, in and out, the working values
// and generator states between the parts of a parted processor, and how many
// frames it holds.
template <typename Sample>
struct Chunk {
    // The channels point into storage owned by renderStream, chunkFrames samples each. Both are in
    // use even for mono.
    Sample* in[2];
    Sample* out[2];
    core::Handoff handoff;
    // Below chunkFrames only in the last chunk, and 0 when the source ended exactly at a chunk's
    // end.
    size_t frames = 0;
};

// The stages of a render, each with its own interleaved buffer.
template <typename Sample>
class Stages {
public:
    // The 16-bit paths need a float render as well as a willing source or sink; a double render
    // always goes through read and write. Of each pair of buffers only the one in use gets any
    // size.
    Stages(SoundSource& source, InterleavedRenderer& renderer, SampleSink& sink,
           const StreamOptions& options, StreamResult& result, size_t chunkFrames)
        : source_(source), processor_(renderer.processor()), sink_(sink), options_(options),
          result_(result), channels_(static_cast<size_t>(renderer.channels())),
          block_(static_cast<size_t>(renderer.blockFrames())), chunkFrames_(chunkFrames),
          pcmIn_(std::is_same_v<Sample, float> && source.deliversPcm16()),
          pcmOut_(std::is_same_v<Sample, float> && sink.takesPcm16()),
          readBuffer_(pcmIn_ ? 0 : chunkFrames * channels_),
          writeBuffer_(pcmOut_ ? 0 : chunkFrames * channels_),
          pcmReadBuffer_(pcmIn_ ? chunkFrames * channels_ : 0),
          pcmWriteBuffer_(pcmOut_ ? chunkFrames * channels_ : 0) {}

    // Reads until the chunk is full or the source has no more, so that every
    // chunk but the last is full and the blocks fall where they would in one
    // read of the whole source; splits what it read into channels and
    // measures them.
    void read(Chunk<Sample>& chunk) {
        Sample* const l = chunk.in[0];
        Sample* const r = channels_ == 2 ? chunk.in[1] : nullptr;
        size_t got = 0;
        // Decided at compile time because pcm16ToFloats takes float channels and would not compile
        // for double.
        if constexpr (std::is_same_v<Sample, float>) {
            if (pcmIn_) {
                got = fill(pcmReadBuffer_.data(),
                           [&](int16_t* b, size_t n) { return source_.readPcm16(b, n); });
                pcm16ToFloats(pcmReadBuffer_.data(), l, r, got);
            }
        }
        if (!pcmIn_) {
            got = fill(readBuffer_.data(), [&](Sample* b, size_t n) { return source_.read(b, n); });
            const Sample* src = readBuffer_.data();
            if (r) {
                for (size_t i = 0; i < got; ++i) {
                    l[i] = src[2 * i];
                    r[i] = src[2 * i + 1];
                }
            } else {
                std::copy(src, src + got, l);
            }
        }
        // A mono source is processed as a pair of identical channels, and
        // measured once.
        result_.input.add(l, got);
        // The processor reads two channels even for mono, so the left one is copied to the right
        // without being measured again.
        if (r)
            result_.input.add(r, got);
        else
            std::copy(l, l + got, chunk.in[1]);
        chunk.frames = got;
    }

    // The processor's blocks over the chunk.
    void process(const Chunk<Sample>& chunk) {
        // A full chunk is a whole number of blocks, so only the last chunk can contain a short
        // block.
        for (size_t done = 0; done < chunk.frames; done += block_) {
            const size_t n = std::min(block_, chunk.frames - done);
            const Sample* const in[2] = {chunk.in[0] + done, chunk.in[1] + done};
            Sample* const out[2] = {chunk.out[0] + done, chunk.out[1] + done};
            callProcessor(processor_, in, out, static_cast<int32_t>(n));
        }
    }

    // The same blocks through each part, each block's hand-off at its frames.
    template <typename Part>
    void blocks(const Chunk<Sample>& chunk, Part part) {
        for (size_t done = 0; done < chunk.frames; done += block_)
            part(done, chunk.handoff.at(done),
                 static_cast<int32_t>(std::min(block_, chunk.frames - done)));
    }
    // front gets the input and the hand-off, middle only the hand-off, and back the hand-off and
    // the output. The hand-off thus links the three, and they have to run in this order for each
    // chunk.
    void front(PartedProcessor& parts, const Chunk<Sample>& chunk) {
        blocks(chunk, [&](size_t done, const core::Handoff& to, int32_t n) {
            const Sample* const in[2] = {chunk.in[0] + done, chunk.in[1] + done};
            parts.front(in, to, n);
        });
    }
    void middle(PartedProcessor& parts, const Chunk<Sample>& chunk) {
        blocks(chunk, [&](size_t, const core::Handoff& at, int32_t n) { parts.middle(at, n); });
    }
    void back(PartedProcessor& parts, const Chunk<Sample>& chunk) {
        blocks(chunk, [&](size_t done, const core::Handoff& from, int32_t n) {
            Sample* const out[2] = {chunk.out[0] + done, chunk.out[1] + done};
            parts.back(from, out, n);
        });
    }

    // Measures the chunk's output from its channels (a mono output keeps the
    // left), silences what is not finite when asked, interleaves and writes.
    void write(const Chunk<Sample>& chunk) {
        const size_t n = chunk.frames;
        LevelMeter& meter = result_.output;
        // Comparing with this earlier count limits the silencing pass to chunks that brought new
        // non-finite samples.
        const size_t before = meter.nonFinite();
        // Measuring comes before silencing, so the result still counts the non-finite samples that
        // the sink receives as 0.
        for (size_t c = 0; c < channels_; ++c) meter.add(chunk.out[c], n);
        if (options_.silenceNonFinite && meter.nonFinite() != before) {
            for (size_t c = 0; c < channels_; ++c) {
                Sample* s = chunk.out[c];
                for (size_t i = 0; i < n; ++i) {
                    if (!std::isfinite(s[i])) s[i] = Sample{0};
                }
            }
        }
        const Sample* l = chunk.out[0];
        const Sample* r = channels_ == 2 ? chunk.out[1] : nullptr;
        if constexpr (std::is_same_v<Sample, float>) {
            if (pcmOut_) {
                floatsToPcm16(l, r, pcmWriteBuffer_.data(), n);
                sink_.writePcm16(pcmWriteBuffer_.data(), n);
            }
        }
        if (!pcmOut_) {
            Sample* dst = writeBuffer_.data();
            if (r) {
                for (size_t i = 0; i < n; ++i) {
                    dst[2 * i] = l[i];
                    dst[2 * i + 1] = r[i];
                }
            } else {
                std::copy(l, l + n, dst);
            }
            sink_.write(dst, n);
        }
        // Reports this chunk's frames, not a running total, once the sink has taken them. In a
        // threaded render the call comes from the writer thread.
        if (options_.advanced) options_.advanced(static_cast<int64_t>(n));
    }

private:
    // Reads into `buffer` until the chunk is full or `read` gives nothing.
    template <typename T, typename Read>
    size_t fill(T* buffer, Read read) {
        // A short read does not mean the end; only 0 does. If the chunk holds 4096 frames and the
        // source gives at most 1000 at a time, this reads 1000 four times and then 96.
        size_t got = 0;
        while (got < chunkFrames_) {
            const size_t n = read(buffer + got * channels_, chunkFrames_ - got);
            if (n == 0) break;
            got += n;
        }
        return got;
    }

    SoundSource& source_;
    BlockProcessor& processor_;
    SampleSink& sink_;
    const StreamOptions& options_;
    // read touches only input and write only output, so the reader and writer threads can share
    // the result without locking here.
    StreamResult& result_;
    size_t channels_;
    size_t block_;
    size_t chunkFrames_;
    // Declared before the buffers because members are initialised in this order, and the buffer
    // sizes depend on these flags.
    bool pcmIn_, pcmOut_; // 16-bit samples from the source, to the sink
    std::vector<Sample> readBuffer_;
    std::vector<Sample> writeBuffer_;
    std::vector<int16_t> pcmReadBuffer_;
    std::vector<int16_t> pcmWriteBuffer_;
};

} // namespace

template <typename Sample>
StreamResult renderStream(SoundSource& source, InterleavedRenderer& renderer, SampleSink& sink,
                          const StreamOptions& options) {
    const size_t chunkFrames = kStreamChunkBlocks * static_cast<size_t>(renderer.blockFrames());
    StreamResult result;
    Stages<Sample> stages(source, renderer, sink, options, result, chunkFrames);
    // Four channels of chunkFrames for each chunk, and the working values of
    // a parted processor, which runs in parts only on threads.
    const size_t slots = options.threaded ? kStreamChunks : 1;
    // When this is null, the processor runs whole, on the calling thread.
    PartedProcessor* parts = options.threaded ? renderer.processor().parts() : nullptr;
    std::vector<Sample> storage(4 * chunkFrames * slots);
    // One hand-off buffer for all the slots, each slot's frames in turn.
    core::HandoffBuffer handoffs(parts ? chunkFrames * slots : 0);
    // Without threads only the first slot gets its pointers and is used.
    Chunk<Sample> chunks[kStreamChunks];
    for (size_t k = 0; k < slots; ++k) {
        // With chunkFrames at 1000, slot 1 starts at 4000: its inputs are at 4000 and 5000, its
        // outputs at 6000 and 7000.
        Sample* base = storage.data() + 4 * chunkFrames * k;
        chunks[k].in[0] = base;
        chunks[k].in[1] = base + chunkFrames;
        chunks[k].out[0] = base + 2 * chunkFrames;
        chunks[k].out[1] = base + 3 * chunkFrames;
        if (parts) chunks[k].handoff = handoffs.handoff().at(chunkFrames * k);
    }

    if (!options.threaded) {
        for (;;) {
            stages.read(chunks[0]);
            if (chunks[0].frames == 0) break;
            stages.process(chunks[0]);
            stages.write(chunks[0]);
            result.frames += static_cast<int64_t>(chunks[0].frames);
            // A short chunk means the source has ended, so it is not read again. A source that
            // ends on a full chunk is caught by the empty one after it.
            if (chunks[0].frames < chunkFrames) break;
        }
        return result;
    }

    // Chunk k lives in slot k % kStreamChunks. The reader fills chunk k once
    // the writer is done with chunk k - kStreamChunks; the processor works on
    // chunks the reader has filled; the writer takes those the processor has
    // finished.
    // Each stage sleeps on its own condition, woken only by the stage it
    // waits for (or by a failure).
    std::mutex mutex;
    std::condition_variable readerWakes, processorWakes, writerWakes;
    // These count finished chunks, so chunk k is ready for the next stage once k is below the
    // count. The mutex guards them, the flags and failure, but not the samples: a slot belongs to
    // one stage at a time, and the counts pass it on.
    size_t filled = 0, processed = 0, written = 0;
    bool readerDone = false, processorDone = false, stop = false;
    std::exception_ptr failure;
    auto fail = [&](std::exception_ptr e) {
        std::lock_guard<std::mutex> lock(mutex);
        // Only the first failure is kept. One notification for each condition is enough, as each
        // has a single thread waiting on it.
        if (!failure) failure = e;
        stop = true;
        readerWakes.notify_one();
        processorWakes.notify_one();
        writerWakes.notify_one();
    };

    std::thread reader([&] {
        try {
            for (size_t k = 0;; ++k) {
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    readerWakes.wait(lock, [&] { return stop || k < written + kStreamChunks; });
                    if (stop) return;
                }
                Chunk<Sample>& chunk = chunks[k % kStreamChunks];
                // The work is done without the lock, so that the three stages can overlap.
                stages.read(chunk);
                if (parts) stages.front(*parts, chunk);
                std::lock_guard<std::mutex> lock(mutex);
                // An empty chunk is not counted, so no later stage sees it. The count and
                // readerDone change under one lock, so the processor cannot learn of the end and
                // miss the last chunk.
                if (chunk.frames > 0) filled = k + 1;
                if (chunk.frames < chunkFrames) readerDone = true;
                processorWakes.notify_one();
                if (readerDone) return;
            }
        } catch (...) {
            fail(std::current_exception());
        }
    });
    std::thread writer([&] {
        try {
            for (size_t k = 0;; ++k) {
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    writerWakes.wait(lock, [&] { return stop || k < processed || processorDone; });
                    // Once the processor is done, chunks still waiting are written first, and the
                    // thread ends only when k reaches processed. After a failure they are dropped.
                    if (stop || k >= processed) return;
                }
                const Chunk<Sample>& chunk = chunks[k % kStreamChunks];
                if (parts) stages.back(*parts, chunk);
                stages.write(chunk);
                std::lock_guard<std::mutex> lock(mutex);
                result.frames += static_cast<int64_t>(chunk.frames);
                // Frees the slot for the reader, so it has to follow the last use of the chunk.
                written = k + 1;
                readerWakes.notify_one();
            }
        } catch (...) {
            fail(std::current_exception());
        }
    });
    // The calling thread is the middle stage. Its exceptions are caught because leaving with the
    // threads unjoined would end the program.
    try {
        for (size_t k = 0;; ++k) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                processorWakes.wait(lock, [&] { return stop || k < filled || readerDone; });
                if (stop || k >= filled) break;
            }
            if (parts)
                stages.middle(*parts, chunks[k % kStreamChunks]);
            else
                stages.process(chunks[k % kStreamChunks]);
            std::lock_guard<std::mutex> lock(mutex);
            processed = k + 1;
            writerWakes.notify_one();
        }
    } catch (...) {
        fail(std::current_exception());
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set however the loop ended, as the writer would otherwise wait forever after the last
        // chunk.
        processorDone = true;
        writerWakes.notify_one();
    }
    reader.join();
    writer.join();
    // Rethrown only after both joins, since the threads use local variables of this function.
    if (failure) std::rethrow_exception(failure);
    return result;
}

// The template is defined only in this source file, so callers elsewhere can link to just these
// two sample types.
template StreamResult renderStream<float>(SoundSource&, InterleavedRenderer&, SampleSink&,
                                          const StreamOptions&);
template StreamResult renderStream<double>(SoundSource&, InterleavedRenderer&, SampleSink&,
                                           const StreamOptions&);

} // namespace kresl5::render
