// kresl5: renders a sound file, or a built-in demo signal, through the effect.
//
//   kresl5 render [INPUT] OUTPUT [--kresl V] [--trim V] [--square V] [--bright V]
//                 [--bassis V] [--output V] [--double] [--format F] [--plugin PATH]

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kresl5/render.h"
#include "sound_file.h"
#ifdef KRESL5_RENDER_PLUGINS
#include "plugin_processor.h"
#endif

namespace {

using namespace kresl5;
using namespace kresl5::render;

struct Options {
    std::vector<std::string> files;
    float values[kParameterCount];
    bool useDouble = false;
    std::string format;
    std::string plugin;
};

// A control value: a plain number from 0 to 1.
std::string checkUnitValue(std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(begin, &end);
    if (end == begin || *end != '\0' || errno == ERANGE || !std::isfinite(v)) {
        return "'" + text + "' is not a number";
    }
    if (v < 0.0 || v > 1.0) return "value " + text + " lies outside 0 to 1";
    return "";
}

std::string optionName(const char* parameterName) {
    std::string s = "--";
    for (const char* p = parameterName; *p; ++p) {
        s += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    }
    return s;
}

// Shows how far a render has got, on a terminal only, and only once it has
// run for a while.
class Progress {
public:
    explicit Progress(sf_count_t total)
        : total_(total), enabled_(total > 0 && isatty(STDERR_FILENO)),
          start_(std::chrono::steady_clock::now()), last_(start_) {}
    // Clears the line also when the render fails, before the message.
    ~Progress() { finish(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void update(sf_count_t done) {
        if (!enabled_) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - start_ < std::chrono::milliseconds(500) ||
            now - last_ < std::chrono::milliseconds(100)) {
            return;
        }
        last_ = now;
        shown_ = true;
        std::fprintf(stderr, "\rkresl5: rendering %3d%%",
                     static_cast<int>(100.0 * static_cast<double>(done) /
                                      static_cast<double>(total_)));
        std::fflush(stderr);
    }
    void finish() {
        if (shown_) std::fprintf(stderr, "\r%*s\r", 24, "");
        shown_ = false;
    }

private:
    sf_count_t total_;
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_;
};

std::string level(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f (%.2f dBFS)", value, toDbfs(value));
    return text;
}

// Runs the whole render in one sample type: the float block or the double block.
template <typename Sample>
void renderFile(const Options& opt, const ParameterSet::Snapshot& params) {
    const bool demo = opt.files.size() == 1;
    const std::string& outPath = opt.files.back();
    checkOutputPath(outPath);

    std::unique_ptr<InputFile> input;
    std::vector<float> demoFrames;
    int rate = static_cast<int>(kDemoSampleRate);
    int channels = 2;
    sf_count_t total = 0;
    int subtype = kDemoSubtype;
    if (demo) {
        demoFrames = demoSignal();
        total = static_cast<sf_count_t>(demoFrames.size() / 2);
    } else {
        input = std::make_unique<InputFile>(opt.files.front());
        rate = input->sampleRate();
        channels = input->channels();
        total = input->frames();
        subtype = input->subtype();
    }
    for (const SampleFormatName& f : kSampleFormats) {
        if (opt.format == f.name) subtype = f.subtype;
    }

    OutputFile output(outPath, subtype, rate, channels);

    // The generators start as in the first instance that a freshly started
    // host creates, so that the same command always gives the same file (a
    // loaded plug-in seeds from the same run-time generator).
    std::srand(1);
    std::unique_ptr<BlockProcessor> processor;
#ifdef KRESL5_RENDER_PLUGINS
    if (!opt.plugin.empty()) {
        processor = std::make_unique<PluginProcessor>(opt.plugin, static_cast<double>(rate),
                                                      params,
                                                      InterleavedRenderer::kDefaultBlockFrames,
                                                      std::is_same_v<Sample, double>);
    }
#endif
    if (!processor) processor = std::make_unique<EngineProcessor>(static_cast<double>(rate), params);
    InterleavedRenderer renderer(*processor, channels);

    const sf_count_t block = renderer.blockFrames();
    std::vector<Sample> in(static_cast<size_t>(block * channels));
    std::vector<Sample> out(in.size());
    LevelMeter inLevel, outLevel;
    Progress progress(total);
    sf_count_t done = 0;
    for (;;) {
        sf_count_t n = 0;
        if (demo) {
            n = std::min(block, total - done);
            const float* src = demoFrames.data() + done * 2;
            std::copy(src, src + n * 2, in.begin());
        } else {
            n = input->read(in.data(), block);
        }
        if (n <= 0) break;
        const size_t samples = static_cast<size_t>(n * channels);
        renderer.process(in.data(), out.data(), static_cast<size_t>(n));
        inLevel.add(in.data(), samples);
        outLevel.add(out.data(), samples);
        output.write(out.data(), n);
        done += n;
        progress.update(done);
    }
    progress.finish();
    output.commit();

    std::printf("kresl5: %lld frames at %d Hz; input peak %s, RMS %s; output peak %s, RMS %s\n",
                static_cast<long long>(done), rate, level(inLevel.peak()).c_str(),
                level(inLevel.rms()).c_str(), level(outLevel.peak()).c_str(),
                level(outLevel.rms()).c_str());
}

} // namespace

int main(int argc, char** argv) {
    Options opt;
    for (int i = 0; i < kParameterCount; ++i) opt.values[i] = kParameters[i].defaultValue;

    CLI::App app{"Renders sound through the Kresl5 stereo effect.", "kresl5"};
    app.require_subcommand(1);
    CLI::App* render = app.add_subcommand(
        "render", "Render INPUT (WAV, AIFF or FLAC), or without INPUT a built-in demo signal, "
                  "into OUTPUT; the output type follows OUTPUT's extension.");
    // With one file named it is OUTPUT; the two are sorted out after parsing.
    std::string first, second;
    CLI::Option* firstOpt = render->add_option("INPUT", first, "WAV, AIFF or FLAC file to render (mono or stereo)")
        ->type_name("");
    CLI::Option* secondOpt = render->add_option("OUTPUT", second, "file to write: .wav, .aif, .aiff or .flac")
        ->type_name("");
    const CLI::Validator unitValue(checkUnitValue, "0..1");
    for (int i = 0; i < kParameterCount; ++i) {
        char help[64];
        std::snprintf(help, sizeof help, "the \"%s\" control, 0 to 1 (default %g)",
                      kParameters[i].name, static_cast<double>(kParameters[i].defaultValue));
        render->add_option(optionName(kParameters[i].name), opt.values[i], help)
            ->check(unitValue)
            ->type_name("V");
    }
    render->add_flag("--double", opt.useDouble,
                     "run the 64-bit double block instead of the 32-bit float block");
    std::vector<std::string> formatNames;
    for (const SampleFormatName& f : kSampleFormats) formatNames.push_back(f.name);
    render
        ->add_option("--format", opt.format,
                     "sample format of OUTPUT (default: that of INPUT; pcm24 for the demo)")
        ->check(CLI::IsMember(formatNames))
        ->type_name("F");
#ifdef KRESL5_RENDER_PLUGINS
    render->add_option("--plugin", opt.plugin,
                       "render through this VST 2.4 plug-in library instead of the built-in "
                       "engine")
        ->type_name("PATH");
#endif

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "kresl5: %s (see --help)\n", e.what());
        return 2;
    }
    if (firstOpt->count() > 0) opt.files.push_back(first);
    if (secondOpt->count() > 0) opt.files.push_back(second);
    if (opt.files.empty()) {
        std::fprintf(stderr, "kresl5: an OUTPUT file is required (see --help)\n");
        return 2;
    }

    ParameterSet::Snapshot params{};
    for (int i = 0; i < kParameterCount; ++i) params.value[i] = opt.values[i];
    try {
        if (opt.useDouble) {
            renderFile<double>(opt, params);
        } else {
            renderFile<float>(opt, params);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kresl5: %s\n", e.what());
        return 1;
    }
    return 0;
}
