// SPDX-License-Identifier: MIT
// Sound files for the renderer, read and written through libsndfile: every
// type the library reads, and every type it writes that can be named by an
// extension or by --type. "-" stands for the standard input or output. Every
// failure throws FileError with a one-line message that names the file and the
// problem.
#pragma once

#include <sndfile.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "kresl5/render.h"

namespace kresl5::render {

struct FileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The name that stands for the standard input or output.
inline constexpr const char* kStandardStream = "-";
bool isStandardStream(const std::string& path);
// A path as a one-line message shows it: control characters as \xHH.
std::string shownPath(const std::string& path);
// How a path is named in messages ("standard input" for "-"), shown as above.
std::string inputName(const std::string& path);
std::string outputName(const std::string& path);
// Why a file cannot be opened, for an errno value: a link loop is said so.
std::string openError(int error);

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

// An output file type: the names it goes by (its extensions, which --type
// also takes), its libsndfile major format and, for the types that encode
// their samples one way only (the lossy ones among them), that encoding.
struct FileType {
    std::vector<const char*> names;
    int major;
    int encoding; // 0: the sample format is chosen
    bool lossy;
    const char* title; // with its article, for messages
    // The sample rates it holds, in Hz; empty: any.
    std::vector<int> rates = {};
};
const std::vector<FileType>& outputTypes();
// The type that --type names, or nullptr.
const FileType* typeByName(const std::string& name);
// The --type names, comma-separated, for help and messages.
std::string typeNames();

// The name of a libsndfile sample format for messages ("pcm16", "u-law"...).
std::string sampleFormatName(int subtype);

// True for the sample formats whose values stop at full scale (the integer
// ones), where larger values are clipped.
bool clipsAtFullScale(int subtype);
// True for the formats that hold every float and double as it is.
bool holdsAnyValue(int subtype);

// Where a render writes: the output's path and type (from --type when it is
// given, else from the path's extension). Throws FileError when there is no
// type, or checkOutputPath() refuses the path.
struct OutputTarget {
    std::string path;
    const FileType* type = nullptr;
    bool force = false;
};
OutputTarget checkOutput(const std::string& path, const std::string& typeOption, bool force);

// Throws FileError, naming the rates the type holds, when `rate` is not one.
void checkRate(const OutputTarget& out, int rate);

// The sample format to write in. `requested` is a --format name or empty;
// without it the output follows `inputSubtype`, or, when the type cannot hold
// that, the nearest format it holds, and `note` then says so. Throws FileError
// for a requested format the type cannot hold, with the list of those it can.
int chooseSubtype(const OutputTarget& out, int inputSubtype, int channels,
                  const std::string& requested, std::string& note);

// True for 16-bit samples in a type that stores them as they are (byte order
// aside): reading them as floats or writing floats to them converts as
// pcm16ToFloats() and floatsToPcm16() do.
bool plainPcm16(int format);

// The texts a file carries (title, artist, ...), by libsndfile string type.
using Tags = std::vector<std::pair<int, std::string>>;

// The highest sample rate rendered.
inline constexpr int kLargestRate = 768000;

// A sound file being read. Reading fewer frames than the file declares, from
// a file cut short or damaged, is an error (the standard input is read to
// its end instead, and lengthNote() says so). The standard input, when it is a
// pipe, is first kept in a hidden temporary file to its end, so that every
// type reads from it as from a file.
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
    int format() const { return info_.format; }
    const Tags& tags() const { return tags_; }
    // True where the declared length is worked out from bit rates (MPEG
    // streams): the file then delivers what its decoder finds, more or less.
    bool lengthEstimated() const { return lengthEstimated_; }

    // For the summary, when the length is not the one the file declares: the
    // standard input read to its end, a type that declares none, an MPEG
    // estimate. Complete once the reading is done.
    const std::string& lengthNote() const { return lengthNote_; }

    size_t read(float* buffer, size_t frames) override;
    size_t read(double* buffer, size_t frames) override;
    // 16-bit samples of an uncompressed file, as they are.
    bool deliversPcm16() const override { return pcm16_; }
    size_t readPcm16(int16_t* buffer, size_t frames) override;

private:
    template <typename Sample>
    size_t readFrames(Sample* buffer, size_t frames);
    void open(int fd);
    [[noreturn]] void fail(const std::string& message);
    void checkDeclaredLength(int fd);
    // Refuses a file (or notes, for the standard input) that holds less than
    // it declares; `declared` is empty when the file says no number.
    void cutShort(const std::string& declared, sf_count_t held);

    std::string name_; // for messages
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
    sf_count_t delivered_ = 0;
    bool lengthEstimated_ = false; // MPEG streams declare a length worked out from bit rates
    bool toItsEnd_ = false;        // the standard input: read what arrives
    bool ended_ = false;
    std::string lengthNote_;
    bool pcm16_ = false;
    Tags tags_;
};

// True when both names lead to one existing file (through links, other
// spellings of the path, or hard links). "-" as `input` is the standard input,
// compared by the file it reads from.
bool sameFile(const std::string& input, const std::string& output);

// The checks a file name to be written passes before anything is written: it
// is not a folder, its folder exists and, without `force`, it is not a
// write-protected file. Throws FileError.
void checkOutputPath(const std::string& path, bool force);

// A file written whole or not at all, for every kind of output the program
// writes (sound files and preset files): the bytes go to a hidden temporary in
// the output's folder (a short unpredictable name, created exclusively, never
// through a link), and commit() puts it in place. If the object goes away
// uncommitted, or the program is interrupted, the temporary is removed. A
// replaced file keeps its owner and permissions; when the name is a symbolic
// link, the file it leads to is replaced and the link stays; another user's
// file that the user may write to is written over in place, so that it stays
// theirs. "-" writes a hidden temporary that commit() copies to the standard
// output. Every failure throws FileError.
class ReplacingFile {
public:
    ReplacingFile(const std::string& path, bool force);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // The temporary, open for reading and writing; it stays ours to close.
    int fd() const { return fd_; }
    // True when commit() renames the temporary into place (its data may then
    // be written back to the disk while it grows).
    bool renamed() const { return !toStdout_ && !inPlace_; }
    void write(const void* data, size_t size);
    void commit();
    void discard();

private:
    void copyInto(int to, const std::string& what);
    [[noreturn]] void failed(const std::string& why);

    std::string name_;   // for messages
    std::string target_; // the file that is replaced
    std::string tempPath_;
    int tempSlot_ = -1;
    int fd_ = -1;
    bool toStdout_ = false;
    bool inPlace_ = false; // an owner that cannot be given to a new file: written over
};

// A new sound file that appears under its name only once it is complete,
// through a ReplacingFile.
class OutputFile final : public SampleSink {
public:
    // `subtype` is a libsndfile sample format; `quality`, from 0 to 1 (best),
    // applies to lossy types, negative for the library's own choice; the tags
    // are copied where the type holds them.
    OutputFile(const OutputTarget& target, int subtype, int sampleRate, int channels,
               double quality = -1.0, const Tags& tags = {});
    ~OutputFile() override;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(const float* buffer, size_t frames) override;
    void write(const double* buffer, size_t frames) override;
    // 16-bit samples for an uncompressed file.
    bool takesPcm16() const override { return pcm16_; }
    void writePcm16(const int16_t* buffer, size_t frames) override;
    void commit();

private:
    template <typename Sample>
    void writeFrames(const Sample* buffer, sf_count_t frames);
    void discard();
    void startWriteBack(sf_count_t frames);

    std::string name_; // the name given, for messages
    ReplacingFile out_;
    int writeBackFd_ = -1; // the temporary that replaces the target, while it is written
    sf_count_t framesSinceWriteBack_ = 0;
    int64_t writtenBack_ = 0; // the bytes whose write-back has started
    bool pcm16_ = false;
    SNDFILE* file_ = nullptr;
};

} // namespace kresl5::render
