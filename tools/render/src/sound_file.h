// Sound files for the renderer, read and written through libsndfile: WAV,
// AIFF and FLAC. Every failure throws FileError with a one-line message that
// names the file and the problem.
#pragma once

#include <sndfile.h>

#include <cstddef>
#include <stdexcept>
#include <string>

#include "kresl5/render.h"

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
    {"pcm16", SF_FORMAT_PCM_16}, {"pcm24", SF_FORMAT_PCM_24},  {"pcm32", SF_FORMAT_PCM_32},
    {"float", SF_FORMAT_FLOAT},  {"double", SF_FORMAT_DOUBLE},
};
// The sample format of a new file when there is no input file to follow.
inline constexpr int kDemoSubtype = SF_FORMAT_PCM_24;

// The name of a libsndfile sample format for messages ("pcm16", "u-law"...).
std::string sampleFormatName(int subtype);

// True for the integer sample formats, which clip at full scale.
bool isIntegerFormat(int subtype);

// The sample format to write `outPath` in. `requested` is a --format name or
// empty; without it the output follows `inputSubtype`, or, when the output's
// type cannot hold that, the nearest format it holds, and `note` then says so.
// Throws FileError for a requested format the type cannot hold, with the list
// of those it can.
int chooseSubtype(const std::string& outPath, int inputSubtype, const std::string& requested,
                  std::string& note);

// A sound file being read. Reading fewer frames than the file declares, from
// a file cut short or damaged, is an error.
class InputFile final : public SoundSource {
public:
    explicit InputFile(const std::string& path);
    ~InputFile() override;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    int64_t frames() const override { return info_.frames; }
    int sampleRate() const override { return info_.samplerate; }
    int channels() const override { return info_.channels; }
    int subtype() const { return info_.format & SF_FORMAT_SUBMASK; }

    size_t read(float* buffer, size_t frames) override;
    size_t read(double* buffer, size_t frames) override;

private:
    template <typename Sample>
    size_t readFrames(Sample* buffer, size_t frames);
    void checkDeclaredLength();
    [[noreturn]] void cutShort(sf_count_t declared, sf_count_t held);

    std::string path_;
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
    sf_count_t delivered_ = 0;
};

// True when both names lead to one existing file (through links, other
// spellings of the path, or hard links).
bool sameFile(const std::string& a, const std::string& b);

// A new sound file that appears under its name only once it is complete: it is
// written to a hidden file beside the target and renamed by commit(). If the
// object goes away uncommitted, or the program is interrupted, the partial
// file is removed. An existing file keeps its permissions; when the name is a
// symbolic link, the file it leads to is replaced and the link stays.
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

    std::string path_;   // the name given, for messages
    std::string target_; // the file that is replaced
    std::string tempPath_;
    int tempSlot_ = -1;
    SNDFILE* file_ = nullptr;
};

// Checks, before any work is done, that `path` names an output type that can
// be written and is not a directory. Throws FileError otherwise.
void checkOutputPath(const std::string& path);

} // namespace kresl5::render
