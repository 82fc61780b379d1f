// SPDX-License-Identifier: MIT
// kresl5-sound: the sound-file steps of the real-host checks.
//
//   kresl5-sound signal OUT RATE FRAMES   a stereo 32-bit float WAV test signal
//   kresl5-sound same A B                 exit 0 when both hold the same channels
//                                         and frames with the same float bits
//   kresl5-sound join OUT LEFT RIGHT      two mono files as one stereo file
//   kresl5-sound pad OUT IN LEAD TAIL     IN with LEAD frames of silence before it
//                                         and TAIL frames after it
//   kresl5-sound loud FILE                exit 0 when some sample of FILE is louder
//                                         than -60 dBFS (a recording of the clip,
//                                         not only of the effect's noise floor)
//   kresl5-sound find CAPTURE REF FROM TO exit 0 when frames FROM to TO (not
//                                         included) of REF appear in CAPTURE, in
//                                         order and with the same float bits;
//                                         prints where REF's frame 0 lies
//   kresl5-sound match OUT IN V1..V6 [SECONDS [SEEDS]]
//                                         exit 0 when OUT is IN through the engine
//                                         with the six control values, bit for bit,
//                                         after up to SECONDS (default 120) of silence;
//                                         SEEDS "LEFT,RIGHT": the generators' start
//
// A host that keeps a plug-in running while its transport stands still feeds
// it silence for a time that no test controls, so the engine state, and with
// it every later sample, depends on how long that was. `match` tries every
// length of silence, frame by frame, for the first few instances that a fresh
// process makes (each draws its own two seeds from rand), and accepts only a
// file that equals the engine's output for one of them in every sample.
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kresl5/engine.h"
#include "kresl5/parameters.h"

namespace {

using namespace kresl5;

struct Sound {
    SF_INFO info{};
    std::vector<float> samples; // interleaved
};

bool readSound(const char* path, Sound& sound) {
    SNDFILE* f = sf_open(path, SFM_READ, &sound.info);
    if (!f) {
        std::fprintf(stderr, "kresl5-sound: cannot read %s: %s\n", path, sf_strerror(nullptr));
        return false;
    }
    sound.samples.resize(static_cast<size_t>(sound.info.frames) *
                         static_cast<size_t>(sound.info.channels));
    const sf_count_t got = sf_readf_float(f, sound.samples.data(), sound.info.frames);
    sf_close(f);
    if (got != sound.info.frames) {
        std::fprintf(stderr, "kresl5-sound: %s ends early\n", path);
        return false;
    }
    return true;
}

bool writeSound(const char* path, int rate, int channels, const std::vector<float>& samples) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path, SFM_WRITE, &info);
    if (!f) {
        std::fprintf(stderr, "kresl5-sound: cannot write %s: %s\n", path, sf_strerror(nullptr));
        return false;
    }
    const sf_count_t frames =
        static_cast<sf_count_t>(samples.size() / static_cast<size_t>(channels));
    const bool ok = sf_writef_float(f, samples.data(), frames) == frames;
    sf_close(f);
    return ok;
}

// Two tones and a burst of noise, with passages of silence, so every stage of
// the effect and the tiny-input substitution have something to do.
int signal(const char* path, int rate, long frames) {
    std::vector<float> samples(static_cast<size_t>(frames) * 2);
    uint32_t noise = 22222;
    for (long i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i);
        for (int c = 0; c < 2; ++c) {
            noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
            double v = 0.5 * std::sin(t * (c ? 0.031 : 0.017)) + 0.2 * std::sin(t * 0.41 + c);
            if (i % 4000 > 3500)
                v = 0.0;
            else if (i % 4000 > 3000)
                v = (static_cast<double>(noise) / 4294967296.0 - 0.5) * 0.4;
            samples[static_cast<size_t>(i) * 2 + static_cast<size_t>(c)] = static_cast<float>(v);
        }
    }
    return writeSound(path, rate, 2, samples) ? 0 : 1;
}

int same(const char* a, const char* b) {
    Sound x, y;
    if (!readSound(a, x) || !readSound(b, y)) return 2;
    if (x.info.channels != y.info.channels || x.info.frames != y.info.frames) {
        std::fprintf(stderr, "kresl5-sound: %s has %d channels, %lld frames; %s has %d, %lld\n", a,
                     x.info.channels, static_cast<long long>(x.info.frames), b, y.info.channels,
                     static_cast<long long>(y.info.frames));
        return 1;
    }
    size_t differ = 0, first = 0;
    for (size_t i = x.samples.size(); i-- > 0;) {
        if (std::memcmp(&x.samples[i], &y.samples[i], sizeof(float)) != 0) ++differ, first = i;
    }
    if (differ) {
        const size_t ch = static_cast<size_t>(x.info.channels);
        std::fprintf(stderr,
                     "kresl5-sound: %zu of %zu samples differ; the first at frame %zu, channel "
                     "%zu: %.9g against %.9g\n",
                     differ, x.samples.size(), first / ch, first % ch,
                     static_cast<double>(x.samples[first]), static_cast<double>(y.samples[first]));
        return 1;
    }
    std::printf("kresl5-sound: %s and %s hold the same %lld frames\n", a, b,
                static_cast<long long>(x.info.frames));
    return 0;
}

int join(const char* out, const char* left, const char* right) {
    Sound l, r;
    if (!readSound(left, l) || !readSound(right, r)) return 2;
    if (l.info.channels != 1 || r.info.channels != 1 || l.info.frames != r.info.frames ||
        l.info.samplerate != r.info.samplerate) {
        std::fprintf(stderr, "kresl5-sound: %s and %s are not two mono halves\n", left, right);
        return 2;
    }
    std::vector<float> samples(l.samples.size() * 2);
    for (size_t i = 0; i < l.samples.size(); ++i) {
        samples[2 * i] = l.samples[i];
        samples[2 * i + 1] = r.samples[i];
    }
    return writeSound(out, l.info.samplerate, 2, samples) ? 0 : 1;
}

int pad(const char* out, const char* in, long lead, long tail) {
    Sound s;
    if (!readSound(in, s)) return 2;
    if (lead < 0 || tail < 0) {
        std::fprintf(stderr, "kresl5-sound: negative padding\n");
        return 2;
    }
    const size_t ch = static_cast<size_t>(s.info.channels);
    std::vector<float> samples(static_cast<size_t>(lead) * ch, 0.0f);
    samples.insert(samples.end(), s.samples.begin(), s.samples.end());
    samples.resize(samples.size() + static_cast<size_t>(tail) * ch, 0.0f);
    return writeSound(out, s.info.samplerate, s.info.channels, samples) ? 0 : 1;
}

constexpr float kLoud = 1e-3f; // -60 dBFS

long firstLoud(const Sound& s) {
    for (size_t i = 0; i < s.samples.size(); ++i)
        if (std::fabs(s.samples[i]) > kLoud)
            return static_cast<long>(i / static_cast<size_t>(s.info.channels));
    return -1;
}

int loud(const char* path) {
    Sound s;
    if (!readSound(path, s)) return 2;
    const long at = firstLoud(s);
    if (at < 0) {
        std::fprintf(stderr, "kresl5-sound: %s is silent or near-silent throughout\n", path);
        return 1;
    }
    std::printf("kresl5-sound: %s is loud from frame %ld\n", path, at);
    return 0;
}

// A host's recording starts at a time that no test controls, so a stretch of
// the reference is looked for in it by content. Where no position holds it
// all, the report names the position that the first loud frame suggests and
// how many samples differ there.
int find(const char* capturePath, const char* refPath, long from, long to) {
    Sound cap, ref;
    if (!readSound(capturePath, cap) || !readSound(refPath, ref)) return 2;
    const long refFrames = static_cast<long>(ref.info.frames);
    if (cap.info.channels != ref.info.channels || from < 0 || to <= from || to > refFrames) {
        std::fprintf(stderr, "kresl5-sound: %s frames %ld to %ld cannot be looked for in %s\n",
                     refPath, from, to, capturePath);
        return 2;
    }
    const size_t ch = static_cast<size_t>(ref.info.channels);
    const size_t span = static_cast<size_t>(to - from) * ch;
    const float* want = &ref.samples[static_cast<size_t>(from) * ch];
    const size_t capSamples = cap.samples.size();
    for (size_t at = 0; at + span <= capSamples; at += ch) {
        if (std::memcmp(&cap.samples[at], want, span * sizeof(float)) == 0) {
            const long zero = static_cast<long>(at / ch) - from;
            std::printf("kresl5-sound: %s holds frames %ld to %ld of %s; frame 0 of it lies at "
                        "frame %ld\n",
                        capturePath, from, to, refPath, zero);
            return 0;
        }
    }
    const long capLoud = firstLoud(cap), refLoud = firstLoud(ref);
    std::fprintf(stderr, "kresl5-sound: %s does not hold frames %ld to %ld of %s", capturePath,
                 from, to, refPath);
    if (capLoud < 0 || refLoud < 0) {
        std::fprintf(stderr, "; one of them is silent\n");
        return 1;
    }
    const long zero = capLoud - refLoud;
    size_t differ = 0, first = span;
    for (size_t i = 0; i < span; ++i) {
        const long c = (zero + from) * static_cast<long>(ch) + static_cast<long>(i);
        if (c < 0 || static_cast<size_t>(c) >= capSamples ||
            std::memcmp(&cap.samples[static_cast<size_t>(c)], &want[i], sizeof(float)) != 0) {
            if (first == span) first = i;
            ++differ;
        }
    }
    std::fprintf(stderr,
                 "; aligned by the first loud frame (its frame %ld), %zu of %zu samples differ, "
                 "the first at frame %zu\n",
                 zero, differ, span, static_cast<size_t>(from) + first / ch);
    return 1;
}

// How many of the first frames of `in`, run through a copy of `state`, equal
// `out` (all of them when nothing differs); `got` and `want` then hold the
// first differing frame of `out` and of the engine.
size_t sameStart(EngineState state, const BlockValues& block, const Sound& in, const Sound& out,
                 size_t frames, float got[2], float want[2]) {
    for (size_t i = 0; i < frames; ++i) {
        const float* const src[2] = {&in.samples[2 * i], &in.samples[2 * i + 1]};
        float result[2];
        float* const dst[2] = {&result[0], &result[1]};
        processFloatBlock(state, block, src, dst, 1);
        if (std::memcmp(result, &out.samples[2 * i], sizeof result) != 0) {
            got[0] = out.samples[2 * i], got[1] = out.samples[2 * i + 1];
            want[0] = result[0], want[1] = result[1];
            return i;
        }
    }
    return frames;
}

bool parseSeeds(const char* text, uint32_t& left, uint32_t& right) {
    char* end;
    const unsigned long long l = std::strtoull(text, &end, 10);
    if (end == text || *end != ',') return false;
    const char* second = end + 1;
    const unsigned long long r = std::strtoull(second, &end, 10);
    if (end == second || *end != '\0' || l < 1 || r < 1 || l > 0xffffffffull || r > 0xffffffffull)
        return false;
    left = static_cast<uint32_t>(l), right = static_cast<uint32_t>(r);
    return true;
}

// Without SEEDS, the instances are the first few that a fresh process makes
// (each draws its own two seeds from rand); with SEEDS ("LEFT,RIGHT"), the
// one instance whose generators start there. A file that no instance and
// lead gives is reported with the nearest: the instance and lead whose output
// agrees longest from the start, the first frame where it does not, and both
// values there.
int match(const char* outPath, const char* inPath, char** values, double seconds,
          const char* seeds) {
    Sound out, in;
    if (!readSound(outPath, out) || !readSound(inPath, in)) return 2;
    if (in.info.channels != 2 || out.info.channels != 2 || in.info.frames != out.info.frames ||
        in.info.frames < 1) {
        std::fprintf(stderr, "kresl5-sound: %s and %s are not stereo files of the same length\n",
                     outPath, inPath);
        return 1;
    }
    uint32_t seedL = 0, seedR = 0;
    if (seeds && !parseSeeds(seeds, seedL, seedR)) {
        std::fprintf(stderr, "kresl5-sound: seeds '%s' are not LEFT,RIGHT\n", seeds);
        return 2;
    }
    ParameterSet::Snapshot params{};
    for (int i = 0; i < kParameterCount; ++i) params.value[i] = std::strtof(values[i], nullptr);
    const BlockValues block = makeBlockValues(in.info.samplerate, params);
    const size_t frames = static_cast<size_t>(in.info.frames);
    const long maxLead = static_cast<long>(seconds * in.info.samplerate);
    const float zero[2] = {0.0f, 0.0f};
    float sink[2];
    const float* const silence[2] = {&zero[0], &zero[1]};
    float* const drain[2] = {&sink[0], &sink[1]};
    const int instances = seeds ? 1 : 4;
    std::srand(1); // where a fresh process starts
    struct {
        int instance = 0;
        long lead = 0;
        size_t frame = 0;
        float got[2] = {0, 0}, want[2] = {0, 0};
    } nearest;
    EngineState state;
    for (int instance = 1; instance <= instances; ++instance) {
        if (seeds)
            initState(state, seedL, seedR);
        else
            initState(state); // the next two seeds
        EngineState lead = state;
        for (long n = 0; n <= maxLead; ++n) {
            float got[2], want[2];
            const size_t agree = sameStart(lead, block, in, out, frames, got, want);
            if (agree == frames) {
                const std::string who =
                    seeds ? std::string("the instance with the given seeds")
                          : "instance " + std::to_string(instance) + " of a fresh process";
                std::printf("kresl5-sound: %s is %s through %s, after %ld frames of silence, in "
                            "all %zu frames\n",
                            outPath, inPath, who.c_str(), n, frames);
                return 0;
            }
            if (nearest.instance == 0 || agree > nearest.frame) {
                nearest.instance = instance, nearest.lead = n, nearest.frame = agree;
                nearest.got[0] = got[0], nearest.got[1] = got[1];
                nearest.want[0] = want[0], nearest.want[1] = want[1];
            }
            processFloatBlock(lead, block, silence, drain, 1);
        }
    }
    const int channel = std::memcmp(&nearest.got[0], &nearest.want[0], sizeof(float)) ? 0 : 1;
    std::fprintf(stderr,
                 "kresl5-sound: %s is not %s through the engine with these values, for %s and up "
                 "to %g s of silence before it; nearest: instance %d after %ld frames of silence, "
                 "which agrees up to frame %zu of %zu, where channel %d holds %.9g and the engine "
                 "gives %.9g\n",
                 outPath, inPath, seeds ? "the given seeds" : "any of the first 4 instances",
                 seconds, nearest.instance, nearest.lead, nearest.frame, frames, channel,
                 static_cast<double>(nearest.got[channel]),
                 static_cast<double>(nearest.want[channel]));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "signal" && argc == 5)
        return signal(argv[2], std::atoi(argv[3]), std::atol(argv[4]));
    if (command == "same" && argc == 4) return same(argv[2], argv[3]);
    if (command == "join" && argc == 5) return join(argv[2], argv[3], argv[4]);
    if (command == "pad" && argc == 6)
        return pad(argv[2], argv[3], std::atol(argv[4]), std::atol(argv[5]));
    if (command == "loud" && argc == 3) return loud(argv[2]);
    if (command == "find" && argc == 6)
        return find(argv[2], argv[3], std::atol(argv[4]), std::atol(argv[5]));
    if (command == "match" && argc >= 10 && argc <= 12)
        return match(argv[2], argv[3], argv + 4, argc >= 11 ? std::atof(argv[10]) : 120.0,
                     argc == 12 ? argv[11] : nullptr);
    std::fprintf(stderr, "usage: kresl5-sound signal OUT RATE FRAMES | same A B | join OUT LEFT "
                         "RIGHT | pad OUT IN LEAD TAIL | loud FILE | find CAPTURE REF FROM TO | "
                         "match OUT IN V1 V2 V3 V4 V5 V6 [SECONDS [SEEDS]]\n");
    return 2;
}
