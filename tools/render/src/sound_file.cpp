#include "sound_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <regex>
#include <type_traits>
#include <vector>

namespace kresl5::render {

namespace {

struct FileType {
    const char* extension;
    int major;
    const char* name; // with its article, for messages
};
constexpr FileType kFileTypes[] = {
    {".wav", SF_FORMAT_WAV, "a WAV"},     {".aif", SF_FORMAT_AIFF, "an AIFF"},
    {".aiff", SF_FORMAT_AIFF, "an AIFF"}, {".aifc", SF_FORMAT_AIFF, "an AIFF"},
    {".flac", SF_FORMAT_FLAC, "a FLAC"},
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

// libsndfile keeps the error of a failed open in one place for the whole
// process; opens from parallel renders take turns.
std::mutex gOpenMutex;

// The hidden files being written, removed if the program is interrupted: one
// slot for each render running at the same time.
constexpr int kTempSlots = 64;
char gTempPaths[kTempSlots][4096];
volatile std::sig_atomic_t gTempActive[kTempSlots] = {};
std::atomic<bool> gTempTaken[kTempSlots] = {};

extern "C" void removeTempAndExit(int sig) {
    for (int i = 0; i < kTempSlots; ++i) {
        if (gTempActive[i]) unlink(gTempPaths[i]);
    }
    _exit(128 + sig);
}

int watchTemp(const std::string& path) {
    static std::once_flag installed;
    std::call_once(installed, [] {
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, removeTempAndExit);
    });
    for (int i = 0; i < kTempSlots; ++i) {
        bool expected = false;
        if (!gTempTaken[i].compare_exchange_strong(expected, true)) continue;
        const size_t n = std::min(path.size(), sizeof gTempPaths[i] - 1);
        std::memcpy(gTempPaths[i], path.data(), n);
        gTempPaths[i][n] = '\0';
        gTempActive[i] = 1;
        return i;
    }
    return -1; // more renders at once than slots: this one is not watched
}

void unwatchTemp(int slot) {
    if (slot < 0) return;
    gTempActive[slot] = 0;
    gTempTaken[slot] = false;
}

// The number of bytes one frame takes in a plain sample format, 0 for others.
int bytesPerSample(int subtype) {
    switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW: return 1;
    case SF_FORMAT_PCM_16: return 2;
    case SF_FORMAT_PCM_24: return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: return 4;
    case SF_FORMAT_DOUBLE: return 8;
    default: return 0;
    }
}

// The first bytes of a WAV (RIFF, RIFX, RF64), AIFF (FORM) or FLAC file (fLaC,
// or an ID3 tag in front of it).
bool knownContainer(const char magic[4]) {
    for (const char* m : {"RIFF", "RIFX", "RF64", "FORM", "fLaC"}) {
        if (std::memcmp(magic, m, 4) == 0) return true;
    }
    return std::memcmp(magic, "ID3", 3) == 0;
}

bool isEightBit(int subtype) { return subtype == SF_FORMAT_PCM_S8 || subtype == SF_FORMAT_PCM_U8; }

// Whether a new file of `type` holds `subtype`. Eight-bit samples go only into
// WAV files: common readers refuse them in AIFF and FLAC files.
bool holds(const FileType& type, int subtype) {
    if (isEightBit(subtype) && type.major != SF_FORMAT_WAV) return false;
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = type.major | subtype;
    return sf_format_check(&info) != 0;
}

} // namespace

std::string sampleFormatName(int subtype) {
    for (const SampleFormatName& f : kSampleFormats) {
        if (f.subtype == subtype) return f.name;
    }
    if (subtype == SF_FORMAT_PCM_U8) return "8-bit unsigned";
    if (subtype == SF_FORMAT_PCM_S8) return "8-bit";
    SF_FORMAT_INFO info{};
    info.format = subtype;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name) {
        return info.name;
    }
    return "an unknown sample format";
}

bool isIntegerFormat(int subtype) {
    return subtype != SF_FORMAT_FLOAT && subtype != SF_FORMAT_DOUBLE;
}

int chooseSubtype(const std::string& outPath, int inputSubtype, const std::string& requested,
                  std::string& note) {
    note.clear();
    const FileType* type = typeForPath(outPath);
    if (!type) checkOutputPath(outPath);
    if (!requested.empty()) {
        std::string held;
        for (const SampleFormatName& f : kSampleFormats) {
            if (requested == f.name && holds(*type, f.subtype)) return f.subtype;
            if (holds(*type, f.subtype)) held += std::string(held.empty() ? "" : ", ") + f.name;
        }
        throw FileError(outPath + ": " + type->name + " file cannot hold " + requested +
                        " samples; it holds " + held);
    }
    if (holds(*type, inputSubtype)) return inputSubtype;
    // The nearest that the type holds: FLAC keeps up to 24 bits; eight-bit
    // samples widen to 16 bits; anything else becomes 24-bit.
    int chosen = SF_FORMAT_PCM_24;
    if (type->major != SF_FORMAT_FLAC && isEightBit(inputSubtype)) chosen = SF_FORMAT_PCM_16;
    note = outPath + ": " + type->name + " file cannot hold " + sampleFormatName(inputSubtype) +
           " samples; writing " + sampleFormatName(chosen) + " (choose another with --format)";
    return chosen;
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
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
    // Only the three container types are handed to the library, which would
    // otherwise try every parser it has on whatever the file holds.
    char magic[4] = {};
    const ssize_t got = pread(fd, magic, sizeof magic, 0);
    if (got != static_cast<ssize_t>(sizeof magic) || !knownContainer(magic)) {
        close(fd);
        throw FileError(path + ": not a sound file that can be read (WAV, AIFF and FLAC "
                               "files are read)");
    }
    {
        std::lock_guard<std::mutex> lock(gOpenMutex);
        file_ = sf_open_fd(fd, SFM_READ, &info_, SF_TRUE);
        if (!file_) {
            throw FileError(path + ": not a sound file that can be read (" + sf_strerror(nullptr) +
                            ")");
        }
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
    checkDeclaredLength();
}

InputFile::~InputFile() {
    if (file_) sf_close(file_);
}

void InputFile::cutShort(sf_count_t declared, sf_count_t held) {
    if (file_) sf_close(file_);
    file_ = nullptr;
    throw FileError(path_ + " is cut short or damaged: it declares " + std::to_string(declared) +
                    " frames but holds " + std::to_string(held));
}

// A WAV or AIFF file whose sample data ends before its header says is opened
// with the frames that are there; the library notes the length the header
// gave in its log ("data : 529200 (should be 49956)"). Frames stored in the
// log are bytes of sample data.
void InputFile::checkDeclaredLength() {
    const int bytes = bytesPerSample(subtype());
    if (bytes == 0) return; // compressed: a short read shows it
    char log[8192] = {};
    sf_command(file_, SFC_GET_LOG_INFO, log, sizeof log - 1);
    static const std::regex chunk(R"((?:^|\n)\s*(?:data|SSND) : (\d+) \(should be \d+\))");
    std::cmatch m;
    if (!std::regex_search(log, m, chunk)) return;
    const long long declaredBytes = std::strtoll(m[1].first, nullptr, 10);
    // Writers that stream to a pipe cannot know the length and mark it as
    // the largest 32-bit size: such a file holds what it holds.
    if (declaredBytes == 0xFFFFFFFFLL) return;
    // An AIFF sound-data chunk starts with 8 bytes of offset and block size.
    const long long header = (info_.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_AIFF ? 8 : 0;
    const long long frameBytes = static_cast<long long>(bytes) * info_.channels;
    const long long declared = std::max(0LL, declaredBytes - header) / frameBytes;
    if (declared > info_.frames) cutShort(declared, info_.frames);
}

template <typename Sample>
size_t InputFile::readFrames(Sample* buffer, size_t frames) {
    const sf_count_t want = static_cast<sf_count_t>(frames);
    sf_count_t got = 0;
    if constexpr (std::is_same_v<Sample, float>) {
        got = sf_readf_float(file_, buffer, want);
    } else {
        got = sf_readf_double(file_, buffer, want);
    }
    if (got < want && sf_error(file_) != SF_ERR_NO_ERROR) {
        throw FileError("cannot read " + path_ + ": " + sf_strerror(file_));
    }
    if (got < 0) got = 0;
    delivered_ += got;
    if (got == 0 && want > 0 && delivered_ < info_.frames) cutShort(info_.frames, delivered_);
    return static_cast<size_t>(got);
}

size_t InputFile::read(float* buffer, size_t frames) { return readFrames(buffer, frames); }
size_t InputFile::read(double* buffer, size_t frames) { return readFrames(buffer, frames); }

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
    : path_(path), target_(path) {
    checkOutputPath(path);
    const FileType* type = typeForPath(path);
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = type->major | subtype;
    if (!sf_format_check(&info)) {
        throw FileError(path + ": " + type->name + " file cannot hold " +
                        sampleFormatName(subtype) + " samples; choose another with --format");
    }

    // A link is written through: the file it leads to is replaced.
    struct stat link {};
    if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char* resolved = realpath(path.c_str(), nullptr);
        if (!resolved) {
            throw FileError("cannot write " + path + ": it is a link that leads nowhere (" +
                            systemError() + ")");
        }
        target_ = resolved;
        std::free(resolved);
    }
    struct stat existing {};
    const bool exists = stat(target_.c_str(), &existing) == 0;

    const size_t slash = target_.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    const std::string pattern = dir + "." + base + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) throw FileError("cannot write " + path + ": " + systemError());
    tempPath_ = name.data();
    tempSlot_ = watchTemp(tempPath_);
    // A hidden temporary is created for the owner alone. The finished file
    // keeps the permissions of the file it replaces, or else gets those that
    // a newly created file normally gets.
    mode_t mode = 0;
    if (exists) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (fchmod(fd, mode) != 0) {
        const std::string why = systemError();
        close(fd);
        discard();
        throw FileError("cannot write " + path + ": " + why);
    }

    {
        std::lock_guard<std::mutex> lock(gOpenMutex);
        file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
        if (!file_) {
            const std::string why = sf_strerror(nullptr);
            discard();
            throw FileError("cannot write " + path + ": " + why);
        }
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
        unwatchTemp(tempSlot_);
        tempSlot_ = -1;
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
    if (std::rename(tempPath_.c_str(), target_.c_str()) != 0) {
        const std::string why = systemError();
        discard();
        throw FileError("cannot write " + path_ + ": " + why);
    }
    tempPath_.clear();
    unwatchTemp(tempSlot_);
    tempSlot_ = -1;
}

} // namespace kresl5::render
