// SPDX-License-Identifier: MIT
// The cross-build identity table's program: prints one line per case of
// identity_cases.h, its name and the digest of its output, computed by
//   kresl5-identity engine           the engine through the plug-in core
//   kresl5-identity reference        the literal reference chain of the tests
//   kresl5-identity vst PLUGIN       a VST 2.4 plug-in file, driven as a host
//                                    drives it, seeded as in a fresh thread
//   kresl5-identity clap PLUGIN      a CLAP plug-in file, the same way
// and, for the renderer:
//   kresl5-identity cases            each case's name, rate, block and controls
//   kresl5-identity inputs DIR       each case's input as DIR/NAME.wav
//   kresl5-identity digest FILE...   the digest of rendered WAV files, by name
// Every build's lines must be the same.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "identity_cases.h"
#if defined(KRESL5_IDENTITY_LV2)
#include <lv2/core/lv2.h>

#include "ports.h"
#endif
#include "kresl5/claphost.h"
#include "kresl5/core/instance.h"
#include "kresl5/loader.h"
#include "kresl5/vst3host.h"
#include "kresl5/vsthost.h"
#include "reference_chain.h"

#if !defined(_WIN32)
// Declared by hand with C linkage, and only off Windows, where inFreshThread calls it at the start
// of its worker.
extern "C" void kresl5_restart_windows_rand(void);
#endif

namespace {

using namespace kresl5;
using identity::Case;

// Both channels are generated in double precision once per program run, and every case reads the
// same samples whatever its rate, so cases differ only in setting, rate and sample width.
struct Input {
    std::vector<double> l = identity::signal(0), r = identity::signal(1);
};

template <typename Sample>
struct Buffers {
    // The range constructors convert each double to Sample, so a float case rounds its input here,
    // once, just as writeWav does for the renderer.
    explicit Buffers(const Input& in)
        : inL(in.l.begin(), in.l.end()), inR(in.r.begin(), in.r.end()), outL(inL.size()),
          outR(inR.size()) {}
    // The order of declaration matters: members are initialised in this order, and the outputs
    // take their sizes from inL and inR.
    std::vector<Sample> inL, inR, outL, outR;
};

// Runs process(inL, inR, outL, outR, frames) over the input in the block
// pattern and returns the digest.
template <typename Sample, typename Process>
uint64_t runBlocks(const Input& input, Process process) {
    Buffers<Sample> b(input);
    int32_t at = 0;
    for (size_t k = 0; at < identity::kFrames; ++k) {
        constexpr size_t kinds = sizeof identity::kBlockPattern / sizeof identity::kBlockPattern[0];
        // The pattern starts over when it runs out: its seven lengths add up to 1205 frames, short
        // of the 1536 to be processed.
        int32_t n = identity::kBlockPattern[k % kinds];
        // Cuts the last block to what is left. After one full pattern, 256 and 1 bring the
        // position to 1462, so the next 333 becomes 74 and the run ends at exactly 1536; uncut, it
        // would run past the buffers.
        if (n > identity::kFrames - at) n = identity::kFrames - at;
        process(b.inL.data() + at, b.inR.data() + at, b.outL.data() + at, b.outR.data() + at, n);
        at += n;
    }
    // Hashing waits until the last block is done and covers the whole output, so block borders
    // show in the digest only if they change samples.
    identity::Digest d;
    d.add(b.outL.data(), b.outR.data(), b.outL.size());
    return d.value();
}

// A process(in, out, frames) over two channel pointers each, as runBlocks
// hands the channels of a block over.
template <typename Process>
auto planar(Process process) {
    // The auto pointers let one wrapper serve float and double blocks. S drops a const from the
    // input type, so the output array can use the same type whether or not the inputs arrive as
    // const. The lambda is mutable so that a process with state of its own can be called.
    return [process](auto* inL, auto* inR, auto* outL, auto* outR, int32_t n) mutable {
        using S = std::remove_const_t<std::remove_pointer_t<decltype(inL)>>;
        const S* const in[2] = {inL, inR};
        S* const out[2] = {outL, outR};
        process(in, out, n);
    };
}

// Runs a plug-in case in a thread of its own, where the Windows C library's
// rand starts afresh (and the Linux program's stand-in for it is restarted),
// so that the plug-in draws the fixed seeds; body answers whether it ran.
template <typename Body>
bool inFreshThread(Body body) {
    // Written by the worker and read only after join, which orders the two. The join also keeps
    // alive what body captured by reference, since the caller cannot return earlier.
    bool ok = false;
    std::thread worker([&] {
#if !defined(_WIN32)
        // Has to run before body, which opens the plug-in: otherwise the draws of an earlier case
        // would have moved the sequence on and the seeds would differ from case to case.
        kresl5_restart_windows_rand();
#endif
        ok = body();
    });
    worker.join();
    return ok;
}

uint64_t engineCase(const Case& c, const Input& input) {
    // A new instance for each case, so no state carries over from the one before. It is handed the
    // seeds directly and therefore needs no fresh thread.
    core::StereoInstance instance(identity::kSeedL, identity::kSeedR);
    instance.setSampleRate(c.rate);
    for (int i = 0; i < kParameterCount; ++i) instance.parameters().set(i, c.params[i]);
    // The sample type is deduced from the arrays that planar passes, so the same run serves both
    // arms of the conditional below.
    auto run = planar([&](const auto* const in[2], auto* const out[2], int32_t n) {
        instance.process(in, out, n);
    });
    return c.doubleBlock ? runBlocks<double>(input, run) : runBlocks<float>(input, run);
}

uint64_t referenceCase(const Case& c, const Input& input) {
    reference::Params p;
    p.kresl = c.params[kKresl];
    p.trim = c.params[kTrim];
    p.square = c.params[kSquare];
    p.bright = c.params[kBright];
    p.bassis = c.params[kBassis];
    p.output = c.params[kOutput];
    // Worked out once, because rate and controls stay fixed for the whole case; only st changes
    // from block to block, and the lambdas capture it by reference so that it carries on.
    const reference::Block block = reference::setUp(c.rate, p);
    reference::State st;
    st.noiseL = identity::kSeedL;
    st.noiseR = identity::kSeedR;
    if (c.doubleBlock)
        return runBlocks<double>(
            input, [&](const double* inL, const double* inR, double* outL, double* outR,
                       int32_t n) { reference::doubleBlock(st, block, inL, inR, outL, outR, n); });
    return runBlocks<float>(
        input, [&](const float* inL, const float* inR, float* outL, float* outR, int32_t n) {
            reference::floatBlock(st, block, inL, inR, outL, outR, n);
        });
}

bool pluginCase(const std::string& path, const Case& c, const Input& input, uint64_t& digest,
                std::string& error) {
    return inFreshThread([&] {
        // Opened inside the worker, not by the caller, so that whatever the plug-in draws from
        // rand while loading comes from the restarted sequence.
        auto plugin = host::Plugin::open(path, error);
        if (!plugin || !plugin->ok()) {
            // Keeps a message that open has already given; the general text covers a plug-in that
            // was opened but is not ok.
            if (error.empty()) error = "the entry refused";
            return false;
        }
        // Rate and controls are set before activation, so the first block already runs with the
        // setting of the case.
        plugin->setSampleRate(c.rate);
        for (int32_t i = 0; i < kParameterCount; ++i) plugin->setParameter(i, c.params[i]);
        plugin->setActive(true);
        if (c.doubleBlock)
            digest = runBlocks<double>(
                input, [&](const double* inL, const double* inR, double* outL, double* outR,
                           int32_t n) { plugin->processDouble(inL, inR, outL, outR, n); });
        else
            digest = runBlocks<float>(
                input, [&](const float* inL, const float* inR, float* outL, float* outR,
                           int32_t n) { plugin->processFloat(inL, inR, outL, outR, n); });
        return true;
    });
}

bool clapCase(const std::string& path, const Case& c, const Input& input, uint64_t& digest,
              std::string& error) {
    return inFreshThread([&] {
        auto module = host::ClapModule::open(path, error);
        if (!module) return false;
        // Declared after the module, so it is destroyed before it: locals go in reverse order, and
        // the instance depends on the module it came from.
        auto instance = host::ClapInstance::create(*module, error);
        if (!instance) return false;
        host::EventList events;
        for (int32_t i = 0; i < kParameterCount; ++i)
            events.paramValue(0, static_cast<clap_id>(i), c.params[i]);
        // Delivers the controls before activation, so that no block is processed with the default
        // setting.
        instance->flush(events);
        // The short circuit means startProcessing is not tried after a failed activate; either
        // failure gives the same message.
        if (!instance->activate(c.rate, 4096) || !instance->startProcessing()) {
            error = "the plug-in does not activate";
            return false;
        }
        auto run = planar([&](const auto* const in[2], auto* const out[2], int32_t n) {
            instance->process(in, out, static_cast<uint32_t>(n));
        });
        digest = c.doubleBlock ? runBlocks<double>(input, run) : runBlocks<float>(input, run);
        instance->stopProcessing();
        return true;
    });
}

bool vst3Case(const std::string& path, const Case& c, const Input& input, uint64_t& digest,
              std::string& error) {
    return inFreshThread([&] {
        auto module = vst3host::Module::open(path, error);
        if (!module) return false;
        auto effect = vst3host::Effect::create(module->factory(), error);
        if (!effect) return false;
        // The sample width is chosen here, before any block, and has to agree with the runBlocks
        // type picked below from the same flag.
        if (!effect->start(c.rate, c.doubleBlock ? vst3::kSample64 : vst3::kSample32)) {
            error = "the plug-in does not start";
            return false;
        }
        // The setting arrives with the first block, before its first frame.
        vst3host::ParameterChanges changes;
        for (int32_t i = 0; i < kParameterCount; ++i)
            changes.add(static_cast<vst3::ParamID>(i), 0, c.params[i]);
        // Captured by reference and cleared after the first call: the block of 256 frames carries
        // the changes, and the later ones get a null pointer, so the controls are sent only once.
        bool first = true;
        auto run = planar([&](const auto* const in[2], auto* const out[2], int32_t n) {
            effect->process(in, out, n, first ? &changes : nullptr);
            first = false;
        });
        digest = c.doubleBlock ? runBlocks<double>(input, run) : runBlocks<float>(input, run);
        effect->stop();
        return true;
    });
}

#if defined(KRESL5_IDENTITY_LV2)
// The LV2 library of a bundle, float blocks only (its ports are floats): the
// control ports hold the setting from the first run on.
bool lv2Case(const std::string& path, const Case& c, const Input& input, uint64_t& digest,
             std::string& error) {
    return inFreshThread([&] {
        auto library = loader::Library::open(path, error);
        if (!library) return false;
        const auto entry =
            reinterpret_cast<LV2_Descriptor_Function>(library->symbol("lv2_descriptor"));
        // A library without the symbol and one whose entry offers nothing at index 0 both end as a
        // null descriptor and share one message.
        const LV2_Descriptor* d = entry ? entry(0) : nullptr;
        if (!d) {
            error = "no descriptor";
            return false;
        }
        // Keeps the directory with its trailing slash: "x/k.lv2/k.so" gives "x/k.lv2/". Without a
        // slash, npos + 1 wraps to 0 and the result is empty.
        const std::string bundle = path.substr(0, path.find_last_of('/') + 1);
        // LV2 ends the feature list with a null pointer, so this array offers the plug-in no
        // features.
        const LV2_Feature* const features[] = {nullptr};
        LV2_Handle h = d->instantiate(d, c.rate, bundle.c_str(), features);
        if (!h) {
            error = "the plug-in does not instantiate";
            return false;
        }
        // The ports hold addresses, not values, so this array has to outlive every run call; it
        // lives until the worker's body returns.
        float controls[kParameterCount];
        for (int32_t i = 0; i < kParameterCount; ++i) {
            controls[i] = c.params[i];
            // The parameter index serves as the port index too, so the control ports must come
            // first in the plug-in and in the order of the parameters.
            d->connect_port(h, static_cast<uint32_t>(i), &controls[i]);
        }
        d->activate(h);
        digest = runBlocks<float>(
            input, [&](const float* inL, const float* inR, float* outL, float* outR, int32_t n) {
                // The audio ports are connected anew for each block, because runBlocks moves its
                // pointers on by the length of the last one. The const_cast is there because
                // connect_port takes a plain void pointer for inputs and outputs alike.
                d->connect_port(h, lv2::kInputLeft, const_cast<float*>(inL));
                d->connect_port(h, lv2::kInputRight, const_cast<float*>(inR));
                d->connect_port(h, lv2::kOutputLeft, outL);
                d->connect_port(h, lv2::kOutputRight, outR);
                d->run(h, static_cast<uint32_t>(n));
            });
        d->cleanup(h);
        return true;
    });
}
#endif

void print(const Case& c, uint64_t digest) {
    // Always 16 hex digits with leading zeros, the format digest mode uses too, so the lists of
    // two builds can be compared as text.
    std::printf("%s %016llx\n", c.name.c_str(), static_cast<unsigned long long>(digest));
}

// ---- WAV files for the renderer: IEEE float samples, 32 or 64 bits. ----

void put32(std::vector<unsigned char>& b, uint32_t v) {
    // Lowest byte first, as WAV requires, whatever the byte order of the machine: 36 becomes 24 00
    // 00 00 in hex.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void put16(std::vector<unsigned char>& b, uint32_t v) {
    // Only the low 16 bits are written; higher ones are dropped.
    for (int i = 0; i < 2; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

template <typename Sample>
bool writeWav(const std::string& path, const Input& input, uint32_t rate) {
    const uint32_t width = sizeof(Sample), frames = identity::kFrames;
    std::vector<unsigned char> b;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8-byte header: 36 is 4 for "WAVE", 24 for the fmt chunk and
    // 8 for the data header. A float file holds 1536 * 2 * 4 = 12288 bytes of samples, so 12324 is
    // written.
    put32(b, 36 + frames * 2 * width);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(b, 16);
    put16(b, 3); // IEEE float
    put16(b, 2);
    put32(b, rate);
    // Bytes per second, followed by bytes per frame and bits per sample: a float file at 44100 Hz
    // gets 352800, 8 and 32.
    put32(b, rate * 2 * width);
    put16(b, 2 * width);
    put16(b, 8 * width);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(b, frames * 2 * width);
    for (uint32_t i = 0; i < frames; ++i)
        for (const std::vector<double>* ch : {&input.l, &input.r}) {
            // The same conversion as in Buffers, so the renderer starts from the very samples that
            // the other modes process.
            const Sample s = static_cast<Sample>((*ch)[i]);
            unsigned char bytes[sizeof(Sample)];
            std::memcpy(bytes, &s, sizeof s);
            b.insert(b.end(), bytes, bytes + sizeof s);
        }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    // fclose comes first in the condition so that the file is closed even after a short write. Its
    // result counts as well, since buffered bytes may fail to reach the disk only at that point.
    return std::fclose(f) == 0 && ok;
}

// The digest of a WAV file's samples (its data chunk), which must be
// interleaved stereo; false when the file cannot be read as one.
bool digestWav(const std::string& path, uint64_t& digest) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<unsigned char> b;
    unsigned char chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
        b.insert(b.end(), chunk, chunk + n);
    std::fclose(f);
    auto get32 = [&](size_t at) {
        return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
               static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
    };
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0) return false;
    // Walks the chunks after the 12-byte RIFF header. The condition guarantees that the 4-byte tag
    // and the 4-byte size can be read.
    for (size_t at = 12; at + 8 <= b.size();) {
        const uint32_t size = get32(at + 4);
        if (std::memcmp(&b[at], "data", 4) == 0) {
            // Rejects a file cut off inside its samples. The subtraction cannot wrap, because the
            // loop condition leaves at least 8 bytes from at onwards.
            if (size > b.size() - at - 8) return false;
            identity::Digest d;
            // Interleaved samples lie in the order in which Digest::add hashes them, left then
            // right, so a rendered file with the same sample bits gives the digest of the direct
            // modes.
            d.bytes(&b[at + 8], size);
            digest = d.value();
            return true;
        }
        // RIFF pads a chunk of odd size with one byte that its size does not count: a size of 5
        // moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return false;
}

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Searched after the directory is gone, so a dot in a folder name does not count.
    // "out/set00-44100Hz-float.wav" gives "set00-44100Hz-float", the name of the case, which lets
    // the lines match those of the other modes.
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

int usage() {
    std::fprintf(
        stderr,
        "usage: kresl5-identity engine | reference | vst PLUGIN | clap PLUGIN | vst3 BUNDLE | "
        "lv2 LIBRARY (float cases) | "
        "cases | "
        "inputs DIR | digest FILE... | loop\n");
    // Exit status 2 marks a wrong call, as distinct from 1 for a case or file that failed.
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string mode = argv[1];
    const Input input;
    const std::vector<Case> all = identity::cases();
    if (mode == "loop") {
        // The frame loop that this build chooses on this processor.
        std::printf("%d\n", static_cast<int>(fastestPath()));
        return 0;
    }
    if (mode == "engine" || mode == "reference") {
        for (const Case& c : all)
            print(c, mode == "engine" ? engineCase(c, input) : referenceCase(c, input));
        return 0;
    }
#if defined(KRESL5_IDENTITY_LV2)
    if (mode == "lv2" && argc == 3) {
        for (const Case& c : all) {
            // Double cases are left out without a line, so this list has to be compared with only
            // the float lines of another mode.
            if (c.doubleBlock) continue;
            uint64_t digest = 0;
            std::string error;
            if (!lv2Case(argv[2], c, input, digest, error)) {
                std::fprintf(stderr, "kresl5-identity: %s: %s\n", argv[2], error.c_str());
                return 1;
            }
            print(c, digest);
        }
        return 0;
    }
#endif
    if ((mode == "vst" || mode == "clap" || mode == "vst3") && argc == 3) {
        for (const Case& c : all) {
            uint64_t digest = 0;
            std::string error;
            const bool ok = mode == "vst"    ? pluginCase(argv[2], c, input, digest, error)
                            : mode == "clap" ? clapCase(argv[2], c, input, digest, error)
                                             : vst3Case(argv[2], c, input, digest, error);
            // The first failure ends the run; lines of earlier cases have already been printed, so
            // a caller has to look at the exit status and not only at the output.
            if (!ok) {
                std::fprintf(stderr, "kresl5-identity: %s: %s\n", argv[2], error.c_str());
                return 1;
            }
            print(c, digest);
        }
        return 0;
    }
    if (mode == "cases") {
        for (const Case& c : all) {
            std::printf("%s %.0f %s", c.name.c_str(), static_cast<double>(c.rate),
                        c.doubleBlock ? "double" : "float");
            // 17 significant digits are enough to read a double back exactly, and widening a float
            // to double loses nothing, so the renderer can recover the very same controls.
            for (int i = 0; i < kParameterCount; ++i)
                std::printf(" %.17g", static_cast<double>(c.params[i]));
            std::printf("\n");
        }
        return 0;
    }
    if (mode == "inputs" && argc == 3) {
        for (const Case& c : all) {
            const std::string path = std::string(argv[2]) + "/" + c.name + ".wav";
            // The rates in kRates are whole numbers, so the conversion for the WAV header is
            // exact.
            const uint32_t rate = static_cast<uint32_t>(c.rate);
            if (!(c.doubleBlock ? writeWav<double>(path, input, rate)
                                : writeWav<float>(path, input, rate))) {
                std::fprintf(stderr, "kresl5-identity: cannot write %s: %s\n", path.c_str(),
                             std::strerror(errno));
                return 1;
            }
        }
        return 0;
    }
    if (mode == "digest") {
        // With no files named, the loop does not run and the mode succeeds without output.
        for (int i = 2; i < argc; ++i) {
            uint64_t digest = 0;
            if (!digestWav(argv[i], digest)) {
                std::fprintf(stderr, "kresl5-identity: %s is not a WAV file it can read\n",
                             argv[i]);
                return 1;
            }
            std::printf("%s %016llx\n", baseName(argv[i]).c_str(),
                        static_cast<unsigned long long>(digest));
        }
        return 0;
    }
    // Reached by an unknown mode and also by a known one with the wrong number of arguments, since
    // the argc tests above let it fall through.
    return usage();
}
