#include "sound_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

namespace kresl5::render {

namespace {

struct FileType {
    const char* extension;
    int major;
    const char* name;
};
constexpr FileType kFileTypes[] = {
    {".wav", SF_FORMAT_WAV, "WAV"},    {".aif", SF_FORMAT_AIFF, "AIFF"},
    {".aiff", SF_FORMAT_AIFF, "AIFF"}, {".aifc", SF_FORMAT_AIFF, "AIFF"},
    {".flac", SF_FORMAT_FLAC, "FLAC"},
};

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string extensionOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return lower(path.substr(dot));
}

const FileType* typeForPath(const std::string& path) {
    const std::string ext = extensionOf(path);
    for (const FileType& t : kFileTypes) {
        if (ext == t.extension) return &t;
    }
    return nullptr;
}

std::string systemError() { return std::strerror(errno); }

// The hidden file being written, removed if the program is interrupted. Only
// one output file is written at a time.
char gTempPath[4096];
volatile std::sig_atomic_t gTempActive = 0;

extern "C" void removeTempAndExit(int sig) {
    if (gTempActive) unlink(gTempPath);
    _exit(128 + sig);
}

void watchTemp(const std::string& path) {
    static bool installed = false;
    if (!installed) {
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, removeTempAndExit);
        installed = true;
    }
    gTempActive = 0;
    const size_t n = std::min(path.size(), sizeof gTempPath - 1);
    std::memcpy(gTempPath, path.data(), n);
    gTempPath[n] = '\0';
    gTempActive = 1;
}

void unwatchTemp() { gTempActive = 0; }

} // namespace

std::string sampleFormatName(int subtype) {
    for (const SampleFormatName& f : kSampleFormats) {
        if (f.subtype == subtype) return f.name;
    }
    SF_FORMAT_INFO info{};
    info.format = subtype;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name) {
        return info.name;
    }
    return "an unknown sample format";
}

InputFile::InputFile(const std::string& path) : path_(path) {
    // Open the file ourselves first, so that a missing or unreadable file is
    // told apart from one that is not a sound file.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw FileError("cannot read " + path + ": " + systemError());
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        throw FileError("cannot read " + path + ": it is a directory");
    }
    file_ = sf_open_fd(fd, SFM_READ, &info_, SF_TRUE);
    if (!file_) {
        throw FileError(path + ": not a sound file that can be read (" +
                        sf_strerror(nullptr) + ")");
    }
    const int major = info_.format & SF_FORMAT_TYPEMASK;
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX && major != SF_FORMAT_AIFF &&
        major != SF_FORMAT_FLAC) {
        sf_close(file_);
        file_ = nullptr;
        throw FileError(path + ": unsupported file type (WAV, AIFF and FLAC files are read)");
    }
    if (info_.channels > 2) {
        const int channels = info_.channels;
        sf_close(file_);
        file_ = nullptr;
        throw FileError(path + " has " + std::to_string(channels) +
                        " channels; only mono and stereo files are rendered");
    }
    if (info_.channels < 1 || info_.samplerate < 1) {
        sf_close(file_);
        file_ = nullptr;
        throw FileError(path + ": the file gives no channels or no sample rate");
    }
}

InputFile::~InputFile() {
    if (file_) sf_close(file_);
}

template <typename Sample>
sf_count_t InputFile::readFrames(Sample* buffer, sf_count_t frames) {
    sf_count_t got = 0;
    if constexpr (std::is_same_v<Sample, float>) {
        got = sf_readf_float(file_, buffer, frames);
    } else {
        got = sf_readf_double(file_, buffer, frames);
    }
    if (got < frames && sf_error(file_) != SF_ERR_NO_ERROR) {
        throw FileError("cannot read " + path_ + ": " + sf_strerror(file_));
    }
    return got;
}

sf_count_t InputFile::read(float* buffer, sf_count_t frames) { return readFrames(buffer, frames); }
sf_count_t InputFile::read(double* buffer, sf_count_t frames) {
    return readFrames(buffer, frames);
}

void checkOutputPath(const std::string& path) {
    if (!typeForPath(path)) {
        const std::string ext = extensionOf(path);
        throw FileError(path + ": unsupported output type " +
                        (ext.empty() ? std::string("(no extension)") : "'" + ext + "'") +
                        "; use .wav, .aif, .aiff or .flac");
    }
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        throw FileError("cannot write " + path + ": it is a directory");
    }
}

OutputFile::OutputFile(const std::string& path, int subtype, int sampleRate, int channels)
    : path_(path) {
    checkOutputPath(path);
    const FileType* type = typeForPath(path);
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = type->major | subtype;
    if (!sf_format_check(&info)) {
        throw FileError(path + ": a " + type->name + " file cannot hold " +
                        sampleFormatName(subtype) + " samples; choose another with --format");
    }

    const size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string pattern = dir + "." + base + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) throw FileError("cannot write " + path + ": " + systemError());
    tempPath_ = name.data();
    watchTemp(tempPath_);
    // A hidden temporary is created for the owner alone; the finished file
    // gets the permissions that a newly created file normally gets.
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0) {
        const std::string why = systemError();
        close(fd);
        discard();
        throw FileError("cannot write " + path + ": " + why);
    }

    file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!file_) {
        const std::string why = sf_strerror(nullptr);
        discard();
        throw FileError("cannot write " + path + ": " + why);
    }
    // Samples beyond full scale are clipped, not wrapped, in integer formats.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() {
    if (file_) {
        sf_close(file_);
        file_ = nullptr;
    }
    if (!tempPath_.empty()) {
        unlink(tempPath_.c_str());
        tempPath_.clear();
        unwatchTemp();
    }
}

template <typename Sample>
void OutputFile::writeFrames(const Sample* buffer, sf_count_t frames) {
    sf_count_t put = 0;
    if constexpr (std::is_same_v<Sample, float>) {
        put = sf_writef_float(file_, buffer, frames);
    } else {
        put = sf_writef_double(file_, buffer, frames);
    }
    if (put != frames) throw FileError("cannot write " + path_ + ": " + sf_strerror(file_));
}

void OutputFile::write(const float* buffer, sf_count_t frames) { writeFrames(buffer, frames); }
void OutputFile::write(const double* buffer, sf_count_t frames) { writeFrames(buffer, frames); }

void OutputFile::commit() {
    const int closed = sf_close(file_);
    file_ = nullptr;
    if (closed != 0) {
        const std::string why = sf_error_number(closed);
        discard();
        throw FileError("cannot write " + path_ + ": " + why);
    }
    if (std::rename(tempPath_.c_str(), path_.c_str()) != 0) {
        const std::string why = systemError();
        discard();
        throw FileError("cannot write " + path_ + ": " + why);
    }
    tempPath_.clear();
    unwatchTemp();
}

} // namespace kresl5::render
