// Sound files for the renderer, read and written through libsndfile: WAV,
// AIFF and FLAC. Every failure throws FileError with a one-line message that
// names the file and the problem.
#pragma once

#include <sndfile.h>

#include <cstddef>
#include <stdexcept>
#include <string>

namespace kresl5::render {

struct FileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The names that --format takes, with the libsndfile sample format of each.
struct SampleFormatName {
    const char* name;
    int subtype;
};
inline constexpr SampleFormatName kSampleFormats[] = {
    {"pcm16", SF_FORMAT_PCM_16}, {"pcm24", SF_FORMAT_PCM_24}, {"pcm32", SF_FORMAT_PCM_32},
    {"float", SF_FORMAT_FLOAT},  {"double", SF_FORMAT_DOUBLE},
};
// The sample format of a new file when there is no input file to follow.
inline constexpr int kDemoSubtype = SF_FORMAT_PCM_24;

// The name of a libsndfile sample format for messages ("pcm16", "u-law"...).
std::string sampleFormatName(int subtype);

class InputFile {
public:
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    sf_count_t frames() const { return info_.frames; }
    int sampleRate() const { return info_.samplerate; }
    int channels() const { return info_.channels; }
    int subtype() const { return info_.format & SF_FORMAT_SUBMASK; }

    // Reads up to `frames` interleaved frames; returns how many were read, 0 at
    // the end of the file.
    sf_count_t read(float* buffer, sf_count_t frames);
    sf_count_t read(double* buffer, sf_count_t frames);

private:
    template <typename Sample>
    sf_count_t readFrames(Sample* buffer, sf_count_t frames);

    std::string path_;
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
};

// A new sound file that appears under its name only once it is complete: it is
// written to a hidden file beside the target and renamed by commit(). If the
// object goes away uncommitted, or the program is interrupted, the partial
// file is removed.
class OutputFile {
public:
    // The file type follows the extension of `path` (.wav, .aif, .aiff, .aifc,
    // .flac); `subtype` is a libsndfile sample format.
    OutputFile(const std::string& path, int subtype, int sampleRate, int channels);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(const float* buffer, sf_count_t frames);
    void write(const double* buffer, sf_count_t frames);
    void commit();

private:
    template <typename Sample>
    void writeFrames(const Sample* buffer, sf_count_t frames);
    void discard();

    std::string path_;
    std::string tempPath_;
    SNDFILE* file_ = nullptr;
};

// Checks, before any work is done, that `path` names an output type that can
// be written and is not a directory. Throws FileError otherwise.
void checkOutputPath(const std::string& path);

} // namespace kresl5::render
