// SPDX-License-Identifier: MIT
// kresl5: renders sound files, or a built-in demo signal, through the effect.
//
//   kresl5 render [OPTIONS] INPUT OUTPUT
//   kresl5 render [OPTIONS] --demo OUTPUT
//   kresl5 render [OPTIONS] --out-dir DIR INPUT...

#include <CLI/CLI.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kresl5/core/parameters.h"
#include "kresl5/render.h"
#include "preset_command.h"
#include "sound_file.h"
#ifdef KRESL5_RENDER_PLUGINS
#include "plugin_processor.h"
#endif
#ifdef KRESL5_OPTION_LIST
#include "option_list.h"
#endif

#ifndef KRESL5_VERSION
// Used when the build passes no version. It has to be a string literal because the --version text
// is made by appending it to "kresl5 ".
#define KRESL5_VERSION "unknown"
#endif

namespace {

using namespace kresl5;
using namespace kresl5::render;

// runCommand binds these fields to command-line options, so the parser writes straight into them.
// Once runJobs starts, the struct is passed as const and shared by the worker threads without a
// lock.
struct Options {
    std::vector<std::string> files;
    bool demo = false;
    std::string outDir;
    // Indexed like core::kParameterTable. Filled in three layers: table defaults first, then the
    // options given, then a preset for the controls that no option named.
    float values[kParameterCount];
    bool useDouble = false;
    std::string format;
    std::string type;
    // Negative marks "not given", which cannot clash with a real setting because the option's
    // check admits 0 to 1 only; --quality 0 therefore still counts as given.
    double quality = -1.0; // none given
    bool force = false;
    std::string plugin;
    std::string preset; // --preset NAME|FILE
    // The generators' starting states, when --seeds fixes them.
    bool fixedSeeds = false;
    // Meaningful only while fixedSeeds is true. The zeros are mere placeholders, as parseSeed
    // refuses 0.
    uint32_t seeds[2] = {0, 0};
};

// One render: an input file (empty for the demo signal) into an output file.
struct Job {
    std::string input;
    std::string output;
};

// Why a line could not be written to the standard output, once one could not.
std::atomic<int> gStdoutError{0};

// Messages and summaries from renders that may run side by side: each line
// is written whole, and a progress line on the terminal is cleared first.
class Console {
public:
    // Errors and notes go to stderr and summaries to stdout, so sound written to the standard
    // output must have its summary sent through note instead.
    void error(const std::string& text) { line(stderr, "kresl5: " + text); }
    void note(const std::string& text) { line(stderr, "kresl5: " + text); }
    void summary(const std::string& text) { line(stdout, "kresl5: " + text); }

    // The progress line, on a terminal only; replaced in place.
    void progress(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Padded over what a longer line before left on the terminal.
        std::fprintf(stderr, "\r%-*s", static_cast<int>(progressWidth_), text.c_str());
        std::fflush(stderr);
        // The width only grows until the line is cleared. After a 40-character line, a
        // 30-character one is padded to 40 and the width stays 40, so a later clear still covers
        // everything that was drawn.
        progressWidth_ = std::max(progressWidth_, text.size());
    }
    void clearProgress() {
        std::lock_guard<std::mutex> lock(mutex_);
        clearLocked();
    }

private:
    void line(std::FILE* to, const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex_);
        clearLocked();
        std::fprintf(to, "%s\n", text.c_str());
        // Flushing after each line makes a failed write show here, while errno still names the
        // cause. main may find nothing left to flush later, and then takes the reason from
        // gStdoutError.
        if (std::fflush(to) != 0 && to == stdout) gStdoutError = errno;
    }
    // The caller must hold mutex_. It is kept apart from clearProgress because line already holds
    // the lock, and a std::mutex must not be locked twice by one thread.
    void clearLocked() {
        if (progressWidth_ > 0) {
            std::fprintf(stderr, "\r%*s\r", static_cast<int>(progressWidth_), "");
        }
        progressWidth_ = 0;
    }

    std::mutex mutex_;
    size_t progressWidth_ = 0; // of the progress line on the terminal, 0 when none
};

// How far the renders have got, shown on a terminal once they have run for
// half a second: one line for all of them, updated ten times a second.
class Progress {
public:
    Progress(Console& console, size_t jobs) : console_(console), jobs_(jobs) {
        // Without a terminal no thread is started. The counters still work and stop still may be
        // called, so callers need not know the difference.
        if (!isatty(STDERR_FILENO)) return;
        // Started in the constructor's body, when the mutex, the condition variable and the
        // counters that show uses have all been constructed.
        thread_ = std::thread([this] { show(); });
    }
    // A std::thread destroyed while still joinable ends the program, so leaving the scope by an
    // exception must also pass through stop.
    ~Progress() { stop(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // The total grows as renders begin, so the percentage can drop. With one 1000-frame file done
    // it reads 100, and when a second of the same length starts, 1000 of 2000 gives 50.
    void started(int64_t frames) { total_ += frames; }
    void advanced(int64_t frames) { done_ += frames; }
    void finished() { ++finished_; }

    // May be called twice, as runJobs does before the destructor runs: the second call finds
    // nothing to join and no progress line to clear.
    void stop() {
        {
            // The lock ends with this block, before the join. The thread needs the mutex to wake
            // from its wait, so joining with it held would deadlock.
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
        console_.clearProgress();
    }

private:
    void show() {
        std::unique_lock<std::mutex> lock(mutex_);
        // Returns true as soon as stopping_ is set, so renders that end within half a second draw
        // nothing. The predicate also covers a stop that came before this wait began, and wake-ups
        // without a cause.
        if (wake_.wait_for(lock, std::chrono::milliseconds(500), [this] { return stopping_; }))
            return;
        do {
            // Read once, so that the test against zero and the division use the same number even
            // when another render adds its frames in between.
            const int64_t total = total_.load();
            // Worked out in double and cut to a whole number: 22050 of 176400 frames is 12.5,
            // shown as 12. Before any length is known the total is 0, and the guard avoids
            // dividing by it.
            const int percent = total > 0
                                    ? static_cast<int>(100.0 * static_cast<double>(done_.load()) /
                                                       static_cast<double>(total))
                                    : 0;
            char text[96];
            if (jobs_ == 1) {
                std::snprintf(text, sizeof text, "kresl5: rendering %3d%%", percent);
            } else {
                std::snprintf(text, sizeof text, "kresl5: rendering %3d%%, %zu of %zu files done",
                              percent, finished_.load(), jobs_);
            }
            // Drawn with this class's mutex held, so the lock order is Progress first, then
            // Console. stop keeps to it by releasing its own lock before it calls clearProgress.
            console_.progress(text);
        } while (
            !wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping_; }));
    }

    Console& console_;
    size_t jobs_;
    std::atomic<int64_t> total_{0};
    std::atomic<int64_t> done_{0};
    std::atomic<size_t> finished_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

// A control value: a plain number from 0 to 1.
std::string checkUnitValue(std::string& text) {
    // Follows the CLI11 validator convention: an empty string accepts the text, anything else is
    // the message shown to the user.
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtod sets errno on a range error but does not reset it on success, so a leftover ERANGE
    // would make a good number look bad.
    errno = 0;
    const double v = std::strtod(begin, &end);
    // Each test catches a different kind of text: "" converts nothing, "0.5x" stops at the x,
    // "1e999" is out of range, and "nan" converts without error but is not finite. Without the
    // last test "nan" would also pass the range check below, since its comparisons are false.
    if (end == begin || *end != '\0' || errno == ERANGE || !std::isfinite(v)) {
        return "'" + text + "' is not a number";
    }
    if (v < 0.0 || v > 1.0) return "value " + text + " lies outside 0 to 1";
    return "";
}

// One generator seed: a whole number from 1 to 4294967295, in decimal or
// with 0x in hexadecimal.
bool parseSeed(const std::string& text, uint32_t& seed) {
    // strtoull would skip leading blanks and accept a minus sign, wrapping the value round:
    // "-18446744073709551615" would come out as 1. Asking for a digit first shuts that out. The
    // cast is needed because isdigit is undefined for negative char values.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    // The base is chosen here rather than by strtoull, so "010" is ten and not octal eight, while
    // "0x1F" is 31. A bare "0x" is too short to count as hexadecimal; read as decimal it stops at
    // the x and is refused.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(begin, &end, hex ? 16 : 10);
    // The value is held in a wider type, so 4294967296 is seen as too large instead of being cut
    // down to 0. On failure the caller's seed is left as it was.
    if (end == begin || *end != '\0' || errno == ERANGE || v == 0 || v > 0xFFFFFFFFull) {
        return false;
    }
    seed = static_cast<uint32_t>(v);
    return true;
}

// LEFT,RIGHT: the two generator seeds.
bool parseSeeds(const std::string& text, uint32_t seeds[2]) {
    // Splits at the first comma. With "1,2,3" the second part is "2,3", which fails on its
    // trailing text. The first seed may already be stored when the second one is refused.
    const size_t comma = text.find(',');
    return comma != std::string::npos && parseSeed(text.substr(0, comma), seeds[0]) &&
           parseSeed(text.substr(comma + 1), seeds[1]);
}

std::string checkSeeds(std::string& text) {
    // A scratch copy: this check runs during parsing and throws the numbers away. runCommand
    // parses the text again to store them.
    uint32_t seeds[2];
    if (parseSeeds(text, seeds)) return "";
    return "'" + text + "' is not two seeds LEFT,RIGHT, each from 1 to 4294967295";
}

std::string level(double value) {
    char text[64];
    // Zero has no finite decibel value, so silence is put in words.
    if (value > 0.0) {
        std::snprintf(text, sizeof text, "%.6f (%.2f dBFS)", value, toDbfs(value));
    } else {
        std::snprintf(text, sizeof text, "0 (silence)");
    }
    return text;
}

std::string count(size_t n, const char* what) { return std::to_string(n) + " " + what; }

// The processor for one render. The generators start as in the first
// instance that a freshly started host creates, so that the same command
// always gives the same file (a loaded plug-in seeds from the same run-time
// generator); renders side by side take turns here so that each gets those
// seeds. --seeds gives the engine's generators other starting states.
std::mutex gSeedMutex;

std::unique_ptr<BlockProcessor>
makeProcessor(const Options& opt, const ParameterSet::Snapshot& params, int rate, bool useDouble) {
    // This path neither reseeds nor takes the lock, as the seeds are passed in directly. It also
    // ignores opt.plugin, which is why runCommand refuses the two options together beforehand.
    if (opt.fixedSeeds) {
        return std::make_unique<EngineProcessor>(static_cast<double>(rate), params, opt.seeds[0],
                                                 opt.seeds[1]);
    }
    // Held until the function returns, and so through the construction in the return statement.
    // Otherwise another render could call srand or draw numbers between this seeding and the
    // constructor's use of the generator.
    std::lock_guard<std::mutex> lock(gSeedMutex);
    // By the C standard, seed 1 gives the same sequence as a program that has never called srand.
    std::srand(1);
#ifdef KRESL5_RENDER_PLUGINS
    if (!opt.plugin.empty()) {
        return std::make_unique<PluginProcessor>(opt.plugin, static_cast<double>(rate), params,
                                                 InterleavedRenderer::kDefaultBlockFrames,
                                                 useDouble);
    }
#else
    (void)opt;
    (void)useDouble;
#endif
    return std::make_unique<EngineProcessor>(static_cast<double>(rate), params);
}

// Renders one job in one sample type, the float block or the double block,
// and returns its closing summary.
template <typename Sample>
std::string renderJob(const Job& job, const Options& opt, const ParameterSet::Snapshot& params,
                      Console& console, Progress& progress, bool threaded) {
    // The output is checked before the input is opened, so a refused output costs no reading.
    const OutputTarget target = checkOutput(job.output, opt.type, opt.force);
    if (opt.quality >= 0.0 && !target.type->lossy) {
        throw FileError(outputName(job.output) +
                        ": --quality is for the lossy types (ogg, opus, "
                        "mp3); " +
                        target.type->title + " file keeps every bit");
    }
    std::unique_ptr<SoundSource> source;
    // A borrowed pointer to what source owns, kept for the length note at the end. It stays null
    // for the demo signal and must not outlive source.
    const InputFile* inputFile = nullptr;
    int inputSubtype = kDemoSubtype;
    Tags tags;
    if (job.input.empty()) {
        source = std::make_unique<DemoSource>();
    } else {
        // Rendering a file onto itself would put the sound at risk while it is still being read,
        // so this is settled before the InputFile and the OutputFile are made.
        if (sameFile(job.input, job.output)) {
            throw FileError(outputName(job.output) +
                            (isStandardStream(job.input) ? " is the file on the standard input"
                                                         : " is the input file") +
                            "; write the output to another file");
        }
        auto file = std::make_unique<InputFile>(job.input);
        // The sample format and tags are copied out while the file still has its own type; after
        // the move below, source shows it only as a SoundSource.
        inputSubtype = file->subtype();
        tags = file->tags();
        inputFile = file.get();
        source = std::move(file);
    }
    // Rate and channel count pass unchanged from the source to the processor, the renderer and the
    // output; nothing here resamples or remixes.
    const int rate = source->sampleRate();
    const int channels = source->channels();
    checkRate(target, rate);

    std::string note;
    const int subtype = chooseSubtype(target, inputSubtype, channels, opt.format, note);
    if (!note.empty()) console.note(note);

    OutputFile output(target, subtype, rate, channels, opt.quality, tags);
    std::unique_ptr<BlockProcessor> processor =
        makeProcessor(opt, params, rate, std::is_same_v<Sample, double>);
    // Built on the processor by reference, so the processor is declared first and is therefore
    // destroyed after it.
    InterleavedRenderer renderer(*processor, channels);

    StreamOptions streaming;
    // An integer file has no value for a sample that is not a number or
    // infinite; it gets silence rather than whatever the conversion makes.
    streaming.silenceNonFinite = !holdsAnyValue(subtype);
    streaming.threaded = threaded;
    // May run on whichever thread moves the sound, since advanced only adds to an atomic counter.
    streaming.advanced = [&progress](int64_t n) { progress.advanced(n); };
    // Adds this file's length before the stream can report any of it as done.
    progress.started(source->frames());
    const StreamResult done = renderStream<Sample>(*source, renderer, output, streaming);
    // Reached only when the whole stream has gone through. An exception from the render skips it,
    // and the output is then destroyed without having been committed.
    output.commit();

    const LevelMeter& inLevel = done.input;
    const LevelMeter& outLevel = done.output;
    // Uses the number of frames actually streamed, not the length the source announced at the
    // start.
    std::string text = std::to_string(done.frames) + " frames at " + std::to_string(rate) +
                       " Hz; input peak " + level(inLevel.peak()) + ", RMS " +
                       level(inLevel.rms()) + "; output peak " + level(outLevel.peak()) + ", RMS " +
                       level(outLevel.rms());
    if (inputFile && !inputFile->lengthNote().empty()) text += "; " + inputFile->lengthNote();
    // What was lost on the way, when anything was.
    if (inLevel.nonFinite() > 0) {
        text += "; " + count(inLevel.nonFinite(), "input samples not finite");
    }
    // Samples beyond full scale count as lost only in formats that clip there; in the others they
    // are left out of the summary.
    if (clipsAtFullScale(subtype) && outLevel.beyondFullScale() > 0) {
        text += "; " + count(outLevel.beyondFullScale(), "output samples clipped at full scale");
    }
    if (outLevel.nonFinite() > 0) {
        text += "; " + count(outLevel.nonFinite(), "output samples not finite") +
                (streaming.silenceNonFinite ? " (written as silence)" : "");
    }
    return text;
}

// The renders, one after another or, for several, side by side on the
// machine's cores. Returns the number that failed.
size_t runJobs(const std::vector<Job>& jobs, std::vector<std::string> preErrors, const Options& opt,
               const ParameterSet::Snapshot& params, bool batch) {
    // Declared before Progress, which keeps a reference to it, so it is still alive when that
    // destructor joins the thread and clears the line.
    Console console;
    std::atomic<size_t> failed{0};
    // preErrors runs parallel to jobs: entry i is empty, or tells why job i cannot run. These
    // failures are reported and counted once here, and the workers then skip those jobs.
    for (const std::string& e : preErrors) {
        if (!e.empty()) {
            console.error(e);
            ++failed;
        }
    }
    Progress progress(console, jobs.size());
    // hardware_concurrency may return 0 when the number is not known, which would leave no worker,
    // so at least one core is assumed.
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    // At most one worker per job, one per core, and 32 in all. On 8 cores, 2 files give 2 workers,
    // and as 2 times 3 fits in 8 each render is threaded. With 4 files, 12 exceeds 8, so each
    // render stays on one thread. A single worker is threaded whatever the core count.
    const size_t workers = std::min({jobs.size(), cores, size_t{32}});
    // Each render overlaps its reading, processing and writing on three
    // threads while that leaves cores idle; a batch that fills the cores with
    // renders runs each one on its own thread.
    const bool threaded = workers * 3 <= cores || workers == 1;
    std::atomic<size_t> next{0};
    auto worker = [&] {
        // The atomic increment hands each index to exactly one worker, so a free worker takes the
        // next file whatever the lengths of the others. The counter running past the end is
        // harmless.
        for (size_t i; (i = next++) < jobs.size();) {
            if (!preErrors[i].empty()) continue;
            // An exception that left a thread's function would end the whole program. Caught here,
            // it costs one file and the worker goes on to the next.
            try {
                const std::string summary =
                    opt.useDouble
                        ? renderJob<double>(jobs[i], opt, params, console, progress, threaded)
                        : renderJob<float>(jobs[i], opt, params, console, progress, threaded);
                const std::string line =
                    jobs.size() > 1 ? outputName(jobs[i].output) + ": " + summary : summary;
                // Sound on the standard output leaves the summary to stderr.
                if (isStandardStream(jobs[i].output)) {
                    console.note(line);
                } else {
                    console.summary(line);
                }
            } catch (const std::exception& e) {
                console.error(e.what());
                ++failed;
            }
            // Reached after a failure too, so the line counts files dealt with, not files that
            // succeeded.
            progress.finished();
        }
    };
    std::vector<std::thread> threads;
    // Counts from 1 because the calling thread is itself a worker; a single job starts no extra
    // worker thread.
    for (size_t w = 1; w < workers; ++w) threads.emplace_back(worker);
    worker();
    // The workers capture this function's variables by reference, so all must have ended before it
    // returns.
    for (std::thread& t : threads) t.join();
    // Ends the progress thread before the closing message, so that no progress line is drawn after
    // it.
    progress.stop();
    if (failed > 0 && batch) {
        console.error(std::to_string(failed.load()) + " of " + std::to_string(jobs.size()) +
                      " files failed");
    }
    return failed;
}

// The last part of a path: "a/b/song.wav" gives "song.wav" and "music/" gives "music". The
// trailing slashes are dropped first, as otherwise the name after the last slash would be empty.
std::string baseName(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const size_t slash = p.find_last_of('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// The usage lines at the top of the help and after a command-line mistake.
class Formatter final : public CLI::Formatter {
public:
    // The top-level app is known by having no parent, and render by its name. The other commands
    // get CLI11's generated usage line.
    std::string make_usage(const CLI::App* app, std::string name) const override {
        if (app->get_parent() == nullptr) return kUsageTop;
        if (app->get_name() == "render") return kUsageRender;
        return CLI::Formatter::make_usage(app, name);
    }
    static constexpr const char* kUsageTop =
        "Usage: kresl5 render [OPTIONS] [INPUT] OUTPUT\n"
        "       kresl5 render [OPTIONS] --demo OUTPUT\n"
        "       kresl5 render [OPTIONS] --out-dir DIR INPUT...\n"
        "       kresl5 preset list | show PRESET | convert IN OUT\n"
        "       kresl5 --version\n"
        "INPUT or OUTPUT - is the standard input or output; see kresl5 render --help\n";
    static constexpr const char* kUsageRender =
        "Usage: kresl5 render [OPTIONS] [INPUT] OUTPUT\n"
        "       kresl5 render [OPTIONS] --demo OUTPUT\n"
        "       kresl5 render [OPTIONS] --out-dir DIR INPUT...\n";
};

const char kExamples[] = "Examples:\n"
                         "  kresl5 render song.wav song-crushed.flac --kresl 0.4 --square 1\n"
                         "  kresl5 render --demo demo.wav --kresl 0.6 --bright 0.5\n"
                         "  kresl5 render --out-dir crushed *.wav --kresl 0.5\n"
                         "  kresl5 render song.ogg - --type wav --kresl 0.5 | aplay\n";

// A command-line mistake in plain words, from what the parser found.
std::string plainMessage(const CLI::ParseError& e, const CLI::App& app, int argc, char** argv) {
    // The kind of mistake comes from the exception's type, the details from the wording of CLI11's
    // message. The tests below rest on that wording, so they need checking when the library is
    // updated.
    const std::string what = e.what();
    if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
        // "The following argument was not expected: X" (or "arguments ... X Y")
        const size_t colon = what.find(": ");
        // For "The following argument was not expected: --foo" this leaves "--foo", reported as an
        // unknown option. If the separator is absent, the whole message is searched instead.
        std::string extra = colon == std::string::npos ? what : what.substr(colon + 2);
        // When several arguments are listed, only the first is named.
        const size_t space = extra.find(' ');
        if (space != std::string::npos) extra = extra.substr(0, space);
        if (!extra.empty() && extra[0] == '-') return "unknown option " + extra;
        if (app.got_subcommand("preset")) {
            return "unexpected argument '" + extra +
                   "'; the preset commands are list, show PRESET and convert IN OUT";
        }
        // With neither command recognised, the stray word stood where a command belongs, so it is
        // reported as one.
        if (!app.got_subcommand("render")) {
            return "unknown command '" + extra + "'; the commands are render and preset";
        }
        return "unexpected argument '" + extra + "'";
    }
    if (dynamic_cast<const CLI::RequiredError*>(&e) && app.got_subcommand("preset")) {
        return "the preset commands are list, show PRESET and convert IN OUT";
    }
    if (dynamic_cast<const CLI::RequiredError*>(&e) && !app.got_subcommand("render")) {
        // No command was found, so the first argument is the best clue: a dash makes it an option,
        // anything else a mistyped command.
        if (argc > 1 && argv[1][0] == '-') return "unknown option " + std::string(argv[1]);
        if (argc > 1) {
            return "unknown command '" + std::string(argv[1]) +
                   "'; the commands are render and "
                   "preset";
        }
        return "no command given; the commands are render and preset";
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
        // "--kresl: 1 required V missing" or "--kresl: At Most 1 required but received 2"
        const size_t colon = what.find(':');
        // The option's name stands before the colon: "--kresl: 1 required V missing" becomes
        // "--kresl needs a value". Too few values are told by the words tested below, and what
        // remains is too many.
        const std::string name = what.substr(0, colon);
        if (what.find("missing") != std::string::npos ||
            what.find("At Least") != std::string::npos) {
            return name + " needs a value";
        }
        return name + " is given more than once";
    }
    // Other mistakes keep the library's text, which for a refused value includes the message from
    // the validators above.
    return what;
}

} // namespace

// Returns the exit status: 0 for success, 1 when the work itself failed, 2 for a mistake on the
// command line.
static int runCommand(int argc, char** argv) {
    // A write beyond the file-size limit then fails with EFBIG, and the
    // ordinary clean-up and message follow, instead of an abrupt end.
    std::signal(SIGXFSZ, SIG_IGN);
    Options opt;
    // Set before parsing, because the parser writes only the controls that are given and the rest
    // must already hold their defaults.
    for (int i = 0; i < kParameterCount; ++i) opt.values[i] = core::kParameterTable[i].defaultValue;

    CLI::App app{"Renders sound through the Kresl5 stereo effect.", "kresl5"};
    // Set before the subcommands are added, since CLI11 passes the parent's formatter on to a
    // subcommand when it is created.
    app.formatter(std::make_shared<Formatter>());
    app.set_version_flag("--version", std::string("kresl5 ") + KRESL5_VERSION,
                         "print the version and exit");
    app.require_subcommand(1);
    app.footer(kExamples);
    CLI::App* render = app.add_subcommand(
        "render",
        "Render INPUT into OUTPUT, the demo signal into OUTPUT, or many inputs into a "
        "directory. INPUT is any sound file that libsndfile reads (WAV, AIFF, FLAC, Ogg "
        "Vorbis, Opus, MP3, CAF, W64, RF64, AU and others). The output type follows OUTPUT's "
        "extension or --type. - as INPUT reads the standard input, - as OUTPUT writes the "
        "standard output (with --type). Lossy outputs (mp3, ogg, opus) are not bit-exact.");
    render->footer(kExamples);
    // No count is enforced here, because how many files are right depends on --demo and --out-dir.
    // That is checked after parsing.
    render
        ->add_option("FILES", opt.files,
                     "INPUT and OUTPUT; OUTPUT alone with --demo; the "
                     "INPUTs with --out-dir")
        ->type_name("");
    render->add_flag("--demo", opt.demo,
                     "render the built-in demo signal (4 s at 44100 Hz) into OUTPUT");
    render
        ->add_option("--out-dir", opt.outDir,
                     "render each INPUT into DIR (made if missing) under its own name, several "
                     "at a time; a file that fails is reported and the others are still "
                     "rendered")
        ->type_name("DIR");
    const CLI::Validator unitValue(checkUnitValue, "0..1");
    for (int i = 0; i < kParameterCount; ++i) {
        const core::ParameterDescription& p = core::kParameterTable[i];
        char help[80];
        std::snprintf(help, sizeof help, "the \"%s\" control, %g to %g (default %g)", p.name,
                      static_cast<double>(p.minValue), static_cast<double>(p.maxValue),
                      static_cast<double>(p.defaultValue));
        // The names come from the table's symbols. The preset step further down builds the same
        // "--" names to ask which controls were given, so the two must stay alike.
        render->add_option(std::string("--") + p.symbol, opt.values[i], help)
            ->check(unitValue)
            ->type_name("V");
    }
    render->add_flag("--double", opt.useDouble,
                     "run the 64-bit double block instead of the 32-bit float block");
    std::vector<std::string> formatNames;
    for (const SampleFormatName& f : kSampleFormats) formatNames.push_back(f.name);
    render
        ->add_option("--format", opt.format,
                     "sample format of OUTPUT (default: that of INPUT when it is one of these "
                     "and OUTPUT's type holds it, else the nearest the type holds; pcm24 for the "
                     "demo); a format the type cannot hold is refused")
        ->check(CLI::IsMember(formatNames))
        ->type_name("F");
    render
        ->add_option("--type", opt.type,
                     "type of OUTPUT instead of its extension's, needed for - (the standard "
                     "output): " +
                         typeNames())
        ->check(CLI::Validator(
            [](std::string& t) {
                return typeByName(t) ? std::string() : "unknown output type '" + t + "'";
            },
            ""))
        ->type_name("T");
    render
        ->add_option("--quality", opt.quality,
                     "encoding quality of a lossy OUTPUT (mp3, ogg, opus), from 0 (smallest) to "
                     "1 (best); lossy output is never bit-exact")
        ->check(CLI::Validator(checkUnitValue, ""))
        ->type_name("Q");
    render->add_flag("--force", opt.force,
                     "replace an existing OUTPUT even when it is write-protected (it keeps its "
                     "owner and permissions)");
    // Holds the raw text during parsing; empty afterwards means that the option was not given.
    std::string seeds;
    render
        ->add_option("--seeds", seeds,
                     "for testing: start the left and right noise generators from these states "
                     "(1 to 4294967295 each, or hexadecimal after 0x) instead of those a freshly "
                     "started host gives; not with --plugin")
        ->check(CLI::Validator(checkSeeds, ""))
        ->type_name("LEFT,RIGHT");
    render
        ->add_option("--preset", opt.preset,
                     "start from a factory preset (by name: kresl5 preset list) or a preset "
                     "file; the control options given beside it set their controls after it")
        ->type_name("NAME|FILE");
#ifdef KRESL5_RENDER_PLUGINS
    render
        ->add_option("--plugin", opt.plugin,
                     "render through this VST 2.4 plug-in library instead of the built-in "
                     "engine")
        ->type_name("PATH");
#endif
    // A value given twice is a mistake, not a choice of the last one.
    for (CLI::Option* o : render->get_options()) {
        // The test picks the options that take a value, since flags expect none. Options added to
        // render after this loop would not get the rule.
        if (o->get_expected_min() > 0) o->multi_option_policy(CLI::MultiOptionPolicy::Throw);
    }
    // Has to follow the loop, which also put the strict rule on FILES; with that left in place,
    // INPUT and OUTPUT together would be refused as a repeated value.
    render->get_option("FILES")->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    render::PresetCommand presetCommand;
    render::addPresetCommand(app, presetCommand);

#ifdef KRESL5_OPTION_LIST
    // The app is fully set up at this point. In a build with this switch the function ends here,
    // so nothing below is parsed or rendered.
    return render::printOptionList(app, argc, argv);
#endif
    try {
        // CLI11 throws for help and version requests as well. Those types derive from ParseError,
        // so their handlers must stand before the general one, or --help would be reported as a
        // mistake.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // Before the command, the usage shows what can come first.
        if (argc > 1 && argv[1][0] == '-') {
            std::fprintf(stderr, "kresl5: %s\n%s", plainMessage(e, app, argc, argv).c_str(),
                         Formatter::kUsageTop);
            return 2;
        }
        std::fprintf(stderr, "kresl5: %s (see kresl5 %s --help)\n",
                     plainMessage(e, app, argc, argv).c_str(),
                     app.got_subcommand("preset") ? "preset" : "render");
        return 2;
    }

    if (presetCommand.command->parsed()) return render::runPresetCommand(presetCommand);

    // The text has already passed checkSeeds, so a non-empty string parses here and fills
    // opt.seeds.
    opt.fixedSeeds = !seeds.empty() && parseSeeds(seeds, opt.seeds);

    auto usageError = [](const std::string& problem) {
        std::fprintf(stderr, "kresl5: %s\n", problem.c_str());
        return 2;
    };
    // A loaded plug-in seeds its generators itself.
    if (opt.fixedSeeds && !opt.plugin.empty()) {
        return usageError("--seeds and --plugin do not go together");
    }
    // The two lists grow together, one entry each per job, because runJobs looks them up by the
    // same index.
    std::vector<Job> jobs;
    std::vector<std::string> preErrors;
    if (!opt.outDir.empty()) {
        if (opt.demo) return usageError("--demo and --out-dir do not go together");
        if (opt.files.empty()) {
            return usageError("no INPUT given: kresl5 render --out-dir DIR INPUT...");
        }
        struct stat st {};
        // stat follows symbolic links, so a link to a directory is accepted. mkdir makes only the
        // last part of the path, so a missing parent ends in the message below.
        if (stat(opt.outDir.c_str(), &st) != 0) {
            if (mkdir(opt.outDir.c_str(), 0777) != 0) {
                std::fprintf(stderr, "kresl5: cannot make the directory %s: %s\n",
                             shownPath(opt.outDir).c_str(), std::strerror(errno));
                return 1;
            }
        } else if (!S_ISDIR(st.st_mode)) {
            return usageError("--out-dir " + shownPath(opt.outDir) + " is not a folder");
        }
        const std::string dir = opt.outDir.back() == '/' ? opt.outDir : opt.outDir + "/";
        std::map<std::string, std::string> claimed; // output -> the input that has it
        for (const std::string& in : opt.files) {
            if (isStandardStream(in)) {
                // Still listed as a job though it cannot run, so that it is counted in the total
                // and the other inputs go on.
                jobs.push_back({in, in});
                preErrors.push_back("standard input has no name to render under in " +
                                    shownPath(opt.outDir) +
                                    "; render it alone: kresl5 render - OUTPUT");
                continue;
            }
            const std::string out = dir + baseName(in);
            // emplace keeps the first entry. With a/x.wav and b/x.wav both bound for out/x.wav,
            // the first is rendered, and the second gets an error naming the first, found through
            // it->second.
            const auto [it, fresh] = claimed.emplace(out, in);
            jobs.push_back({in, out});
            preErrors.push_back(fresh ? ""
                                      : shownPath(in) + ": " + shownPath(out) +
                                            " is already the output of " + shownPath(it->second));
        }
    } else if (opt.demo) {
        if (opt.files.size() != 1) {
            return usageError("--demo takes one OUTPUT: kresl5 render --demo OUTPUT");
        }
        // The empty input name is what makes renderJob choose the demo signal.
        jobs.push_back({"", opt.files[0]});
        preErrors.push_back("");
    } else if (opt.files.size() == 2) {
        jobs.push_back({opt.files[0], opt.files[1]});
        preErrors.push_back("");
    } else if (opt.files.empty()) {
        return usageError("no OUTPUT given: kresl5 render INPUT OUTPUT, or kresl5 render "
                          "--demo OUTPUT (see --help)");
    } else if (opt.files.size() == 1) {
        return usageError("one file given (" + shownPath(opt.files[0]) +
                          "): name the INPUT and the OUTPUT, as in kresl5 render " +
                          shownPath(opt.files[0]) +
                          " OUT.wav, or ask for the demo signal with kresl5 render --demo "
                          "OUT.wav");
    } else {
        return usageError("more than two files given; to render many, use kresl5 render "
                          "--out-dir DIR INPUT...");
    }

    // A preset sets the controls that no option names.
    if (!opt.preset.empty()) {
        float preset[kParameterCount];
        const std::string problem = render::presetValues(opt.preset, preset);
        if (!problem.empty()) {
            std::fprintf(stderr, "kresl5: %s\n", problem.c_str());
            return 1;
        }
        for (int i = 0; i < kParameterCount; ++i) {
            // Asks whether the option was given, not whether its value differs from the default,
            // so a control set explicitly to its default still wins over the preset.
            if (render->count(std::string("--") + core::kParameterTable[i].symbol) == 0)
                opt.values[i] = preset[i];
        }
    }
    ParameterSet::Snapshot params{};
    for (int i = 0; i < kParameterCount; ++i) params.value[i] = opt.values[i];
    // The number of failures is reduced to 0 or 1, because an exit status keeps only its low eight
    // bits and 256 failures would otherwise read as success.
    return runJobs(jobs, preErrors, opt, params, !opt.outDir.empty()) == 0 ? 0 : 1;
}

// Whatever the command printed must have reached the standard output: a full
// disk or a closed pipe is a failure, not a quiet success.
int main(int argc, char** argv) {
    const int status = runCommand(argc, argv);
    // Cleared so that a value found after the flush belongs to the flush and not to some earlier
    // call.
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    // The stream's error flag stays set after an earlier failed write, so a loss is noticed even
    // when this last flush has nothing to do and succeeds.
    if (!flushed || std::ferror(stdout)) {
        // A failure of this flush explains itself through errno; for an earlier one the reason
        // saved by Console is used. If both are 0, the message is printed without a reason.
        const int error = !flushed && errno != 0 ? errno : gStdoutError.load();
        std::fprintf(stderr, "kresl5: cannot write standard output%s%s\n", error ? ": " : "",
                     error ? std::strerror(error) : "");
        // Turns a success into 1 but keeps a status that already told of a failure, such as 2.
        return status == 0 ? 1 : status;
    }
    return status;
}
