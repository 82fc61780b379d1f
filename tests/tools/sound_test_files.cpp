// SPDX-License-Identifier: MIT
#include "sound_test_files.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Support code for tests that run command line programs on sound files. Sound files are written
// and read back through libsndfile, with samples interleaved by channel, inside a scratch
// directory that lives as long as its TempDir object. Programs are started through a shell in a
// given directory, their output is caught in hidden files there, and the result is compared with
// an expected case. Setup failures throw, while mismatched answers are reported as GoogleTest
// expectations.
extern char** environ;

namespace kresl5::test {

namespace {

// Deletes depth first, because rmdir only succeeds on an empty directory. Errors are ignored, so
// whatever cannot be removed simply stays behind.
void removeTree(const std::string& path) {
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            const std::string child = path + "/" + name;
            struct stat st {};
            // lstat does not follow links, so a symlink to a directory is unlinked itself and its
            // target is left untouched.
            if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                removeTree(child);
            } else {
                unlink(child.c_str());
            }
        }
        closedir(d);
    }
    rmdir(path.c_str());
}

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

template <typename Sample>
void writeFrames(const std::string& path, int format, int rate, int channels,
                 const std::vector<Sample>& samples) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    // With no handle to ask, sf_strerror(nullptr) gives the reason for the failed open.
    if (!f) throw std::runtime_error("test cannot write " + path + ": " + sf_strerror(nullptr));
    // Counts whole frames only: 7 samples in 2 channels give 3 frames, and the last sample is not
    // written.
    const sf_count_t frames = static_cast<sf_count_t>(samples.size()) / channels;
    sf_count_t put = 0;
    if constexpr (std::is_same_v<Sample, float>) {
        put = sf_writef_float(f, samples.data(), frames);
    } else {
        put = sf_writef_double(f, samples.data(), frames);
    }
    // Closed before the count is checked, so the throw below does not leak the handle.
    sf_close(f);
    if (put != frames) throw std::runtime_error("test wrote a short file " + path);
}

} // namespace

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the six X characters in place, so the
    // string must be writable and holds the real path afterwards.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kresl5-test.XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch directory");
    path_ = pattern;
}

TempDir::~TempDir() { removeTree(path_); }

std::vector<std::string> TempDir::entries() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(path_.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(d);
    }
    return names;
}

void writeSound(const std::string& path, int format, int rate, int channels,
                const std::vector<double>& samples) {
    writeFrames(path, format, rate, channels, samples);
}

void writeSound(const std::string& path, int format, int rate, int channels,
                const std::vector<float>& samples) {
    writeFrames(path, format, rate, channels, samples);
}

Sound readSound(const std::string& path) {
    Sound s;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &s.info);
    if (!f) throw std::runtime_error("test cannot read " + path + ": " + sf_strerror(nullptr));
    s.samples.resize(static_cast<size_t>(s.info.frames * s.info.channels));
    sf_readf_double(f, s.samples.data(), s.info.frames);
    sf_close(f);
    return s;
}

std::vector<float> readFloats(const std::string& path) {
    // libsndfile wants the format field zero when it opens a file for reading, then fills in the
    // rest.
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) throw std::runtime_error("test cannot read " + path + ": " + sf_strerror(nullptr));
    std::vector<float> samples(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(f, samples.data(), info.frames);
    sf_close(f);
    return samples;
}

bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// Returns -1 when stat fails, which keeps a missing file distinct from an empty one, whose size is
// 0.
long fileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// Blocks until the program ends. Output goes to files rather than pipes, so a large amount cannot
// stall the child, and both files are deleted before returning so they do not show up in a later
// listing of the directory.
RunResult run(const std::string& program, const std::vector<std::string>& args,
              const std::string& dir) {
    const std::string outPath = dir + "/.stdout";
    const std::string errPath = dir + "/.stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // The program runs in the scratch directory so relative names land there.
    const std::string shell = "cd \"$0\" && exec \"$@\"";
    std::vector<std::string> all = {"/bin/sh", "-c", shell, dir};
#if defined(KRESL5_LAUNCHER) && defined(KRESL5_BUILD_DIR)
    // A cross build's own programs run under the emulator that runs the tests.
    if (program.rfind(KRESL5_BUILD_DIR "/", 0) == 0) {
        std::istringstream launcher(KRESL5_LAUNCHER);
        for (std::string word; launcher >> word;) all.push_back(word);
    }
#endif
    all.push_back(program);
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers refer into the strings of all, which must not change from here until the
    // spawn.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    RunResult r;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Only a failure to start the shell lands here; a program that does not exist appears as the
    // shell's exit code 127.
    if (spawned != 0) throw std::runtime_error("cannot start " + program);
    int status = 0;
    waitpid(pid, &status, 0);
    // A death by signal is folded into the shell convention: signal 11 becomes 139.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = slurp(outPath);
    r.err = slurp(errPath);
    unlink(outPath.c_str());
    unlink(errPath.c_str());
    return r;
}

// Gives a single path that can stand in a shell command. Under a launcher that is a wrapper
// script, so /bin/play becomes .launch-play in dir, and it stays there until the directory is
// removed.
std::string programForShell(const std::string& program, const std::string& dir) {
#if defined(KRESL5_LAUNCHER) && defined(KRESL5_BUILD_DIR)
    if (program.rfind(KRESL5_BUILD_DIR "/", 0) == 0) {
        const std::string script = dir + "/.launch-" + program.substr(program.rfind('/') + 1);
        {
            std::ofstream out(script);
            out << "#!/bin/sh\nexec " << KRESL5_LAUNCHER << " '" << program << "' \"$@\"\n";
        }
        chmod(script.c_str(), 0755);
        return script;
    }
#else
    (void)dir;
#endif
    return program;
}

// A final newline adds no empty entry, but blank lines inside are kept: "a\n\nb\n" gives "a", ""
// and "b". Empty text gives no lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream s(text);
    for (std::string line; std::getline(s, line);) result.push_back(line);
    return result;
}

// GoogleTest finds this by argument-dependent lookup and shows the case by name.
void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

// The EXPECT checks do not stop the test, so the result is returned for further checks even after
// a mismatch.
RunResult expectAnswer(const std::string& program, const ProgramCase& c, const std::string& dir) {
    const RunResult r = run(program, c.args, dir);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    size_t at = 0;
    for (const char* part : c.out) {
        const size_t found = r.out.find(part, at);
        EXPECT_NE(found, std::string::npos) << part << "\n" << r.out;
        if (found == std::string::npos) break;
        // The next search starts where this match began, so parts must appear in order but may
        // overlap.
        at = found;
    }
    if (c.out.empty()) {
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    // A null err demands a silent error stream; otherwise only the first line has to contain the
    // text.
    if (c.err) {
        const std::vector<std::string> errLines = lines(r.err);
        EXPECT_FALSE(errLines.empty());
        if (!errLines.empty()) {
            EXPECT_NE(errLines[0].find(c.err), std::string::npos) << r.err;
        }
    } else {
        EXPECT_TRUE(r.err.empty()) << r.err;
    }
    return r;
}

} // namespace kresl5::test
