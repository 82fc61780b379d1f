// SPDX-License-Identifier: MIT
// Helpers for the renderer tests: a scratch directory, sound files written and
// read with libsndfile, and running a program the way a shell does.
#pragma once

#include <sndfile.h>

#include <ostream>
#include <string>
#include <vector>

namespace kresl5::test {

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Names of all entries, hidden ones included.
    std::vector<std::string> entries() const;

private:
    std::string path_;
};

struct Sound {
    SF_INFO info{};
    std::vector<double> samples; // interleaved, as libsndfile reads doubles
};

// Writes interleaved samples; `format` is a full libsndfile format
// (type | sample format).
void writeSound(const std::string& path, int format, int rate, int channels,
                const std::vector<double>& samples);
void writeSound(const std::string& path, int format, int rate, int channels,
                const std::vector<float>& samples);
Sound readSound(const std::string& path);
std::vector<float> readFloats(const std::string& path);

bool exists(const std::string& path);
long fileSize(const std::string& path);

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};
// Runs `program` with `args`, in `dir`, with stdin closed.
RunResult run(const std::string& program, const std::vector<std::string>& args,
              const std::string& dir);

// The program as a shell script calls it: `program` itself, or in a cross
// build a script in `dir` that runs it under the emulator that runs the tests.
std::string programForShell(const std::string& program, const std::string& dir);

// The lines of a text, without their line ends.
std::vector<std::string> lines(const std::string& text);

// A run of a program and what it must show: its exit status, parts of its
// standard output in this order (none: the output is empty) and a part of the
// first line on its standard error (nullptr: nothing on it).
struct ProgramCase {
    const char* name;
    std::vector<std::string> args; // after the program name
    int exitCode;
    std::vector<const char*> out;
    const char* err;
};
void PrintTo(const ProgramCase& c, std::ostream* os);
// Runs `program` with the case's arguments in `dir` and checks the answer.
RunResult expectAnswer(const std::string& program, const ProgramCase& c, const std::string& dir);

} // namespace kresl5::test
