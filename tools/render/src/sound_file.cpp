// SPDX-License-Identifier: MIT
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

#include "kresl5/core/preset_files.h"

namespace kresl5::render {

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string extensionOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return lower(path.substr(dot + 1));
}

const FileType* typeForExtension(const std::string& path) {
    const std::string ext = extensionOf(path);
    return ext.empty() ? nullptr : typeByName(ext);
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

bool isEightBit(int subtype) { return subtype == SF_FORMAT_PCM_S8 || subtype == SF_FORMAT_PCM_U8; }

bool plainSampleFormat(int subtype) {
    for (const SampleFormatName& f : kSampleFormats) {
        if (f.subtype == subtype) return true;
    }
    return false;
}

// Whether a new file of `type` holds `subtype` with `channels`. Eight-bit
// samples go only into WAV files: common readers refuse them in AIFF and FLAC
// files.
bool holds(const FileType& type, int subtype, int channels) {
    if (isEightBit(subtype) && type.major != SF_FORMAT_WAV) return false;
    if (type.encoding != 0 && subtype != type.encoding) return false;
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = channels;
    info.format = type.major | subtype;
    return sf_format_check(&info) != 0;
}

// How finely a sample format keeps a value, to find the nearest one that a
// type holds: bits, with float and double above every integer width.
int precision(int subtype) {
    switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_DPCM_8: return 8;
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM:
    case SF_FORMAT_VOX_ADPCM:
    case SF_FORMAT_NMS_ADPCM_16:
    case SF_FORMAT_NMS_ADPCM_24:
    case SF_FORMAT_NMS_ADPCM_32:
    case SF_FORMAT_GSM610:
    case SF_FORMAT_G721_32:
    case SF_FORMAT_G723_24:
    case SF_FORMAT_G723_40:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_ALAC_16:
    case SF_FORMAT_DWVW_16:
    case SF_FORMAT_DPCM_16: return 16;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_ALAC_32: return 32;
    case SF_FORMAT_FLOAT: return 33;
    case SF_FORMAT_DOUBLE: return 34;
    default: return 24; // 24-bit and the encoded formats
    }
}

// Every sample format the library names, for the types that hold none of the
// plain ones.
std::vector<int> librarySubtypes() {
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE_COUNT, &count, sizeof count);
    std::vector<int> subtypes;
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE, &info, sizeof info) == 0) {
            subtypes.push_back(info.format & SF_FORMAT_SUBMASK);
        }
    }
    return subtypes;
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

bool isStandardStream(const std::string& path) { return path == kStandardStream; }
std::string shownPath(const std::string& path) { return core::shownText(path); }
std::string inputName(const std::string& path) {
    return isStandardStream(path) ? "standard input" : shownPath(path);
}
std::string outputName(const std::string& path) {
    return isStandardStream(path) ? "standard output" : shownPath(path);
}
std::string openError(int error) {
    if (error == ELOOP) return "it is a link that leads round in a loop";
    return std::strerror(error);
}

const std::vector<FileType>& outputTypes() {
    static const std::vector<FileType> types = {
        {{"wav"}, SF_FORMAT_WAV, 0, false, "a WAV"},
        {{"aif", "aiff", "aifc"}, SF_FORMAT_AIFF, 0, false, "an AIFF"},
        {{"flac"}, SF_FORMAT_FLAC, 0, false, "a FLAC"},
        {{"ogg", "oga"}, SF_FORMAT_OGG, SF_FORMAT_VORBIS, true, "an Ogg Vorbis"},
        {{"opus"},
         SF_FORMAT_OGG,
         SF_FORMAT_OPUS,
         true,
         "an Opus",
         {8000, 12000, 16000, 24000, 48000}},
        {{"mp3"},
         SF_FORMAT_MPEG,
         SF_FORMAT_MPEG_LAYER_III,
         true,
         "an MP3",
         {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000}},
        {{"caf"}, SF_FORMAT_CAF, 0, false, "a CAF"},
        {{"w64"}, SF_FORMAT_W64, 0, false, "a W64"},
        {{"rf64"}, SF_FORMAT_RF64, 0, false, "an RF64"},
        {{"au", "snd"}, SF_FORMAT_AU, 0, false, "an AU"},
        {{"avr"}, SF_FORMAT_AVR, 0, false, "an AVR"},
        {{"htk"}, SF_FORMAT_HTK, 0, false, "an HTK"},
        {{"iff", "svx"}, SF_FORMAT_SVX, 0, false, "an IFF"},
        {{"mat", "mat5"}, SF_FORMAT_MAT5, 0, false, "a MAT5"},
        {{"mat4"}, SF_FORMAT_MAT4, 0, false, "a MAT4"},
        {{"mpc"}, SF_FORMAT_MPC2K, 0, false, "an MPC 2000"},
        {{"nist", "sph"}, SF_FORMAT_NIST, 0, false, "a NIST"},
        {{"paf"}, SF_FORMAT_PAF, 0, false, "a PAF"},
        {{"pvf"}, SF_FORMAT_PVF, 0, false, "a PVF"},
        {{"raw"}, SF_FORMAT_RAW, 0, false, "a raw"},
        {{"sds"}, SF_FORMAT_SDS, 0, false, "an SDS"},
        {{"sf", "ircam"}, SF_FORMAT_IRCAM, 0, false, "an IRCAM"},
        {{"voc"}, SF_FORMAT_VOC, 0, false, "a VOC"},
        {{"wve"}, SF_FORMAT_WVE, 0, false, "a WVE", {8000}},
        {{"xi"}, SF_FORMAT_XI, 0, false, "an XI", {44100}},
    };
    return types;
}

const FileType* typeByName(const std::string& name) {
    const std::string key = lower(name);
    for (const FileType& t : outputTypes()) {
        for (const char* n : t.names) {
            if (key == n) return &t;
        }
    }
    return nullptr;
}

std::string typeNames() {
    std::string list;
    for (const FileType& t : outputTypes()) {
        for (const char* n : t.names) list += std::string(list.empty() ? "" : ", ") + n;
    }
    return list;
}

bool clipsAtFullScale(int subtype) {
    switch (subtype) {
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_III: return false;
    default: return true;
    }
}

bool plainPcm16(int format) {
    if ((format & SF_FORMAT_SUBMASK) != SF_FORMAT_PCM_16) return false;
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_AIFF:
    case SF_FORMAT_AU:
    case SF_FORMAT_W64:
    case SF_FORMAT_RF64:
    case SF_FORMAT_CAF: return true;
    default: return false;
    }
}

bool holdsAnyValue(int subtype) {
    return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
}

void checkRate(const OutputTarget& out, int rate) {
    // SDS and HTK files keep the sample period, in whole nanoseconds and in
    // whole tenths of a microsecond.
    const int perSecond = out.type->major == SF_FORMAT_SDS   ? 1000000000
                          : out.type->major == SF_FORMAT_HTK ? 10000000
                                                             : 0;
    if (perSecond > 0 && rate > 0 && rate <= perSecond && perSecond / (perSecond / rate) != rate) {
        throw FileError(outputName(out.path) + ": " + out.type->title + " file cannot keep " +
                        std::to_string(rate) + " Hz (it would read as " +
                        std::to_string(perSecond / (perSecond / rate)) +
                        " Hz); choose another output type");
    }
    const std::vector<int>& rates = out.type->rates;
    if (rates.empty() || std::find(rates.begin(), rates.end(), rate) != rates.end()) return;
    std::string list;
    for (size_t i = 0; i < rates.size(); ++i) {
        list += (i == 0 ? "" : i + 1 == rates.size() ? " and " : ", ") + std::to_string(rates[i]);
    }
    throw FileError(outputName(out.path) + ": " + out.type->title + " file holds only " + list +
                    " Hz; the sound is at " + std::to_string(rate) +
                    " Hz (choose another output type)");
}

int chooseSubtype(const OutputTarget& out, int inputSubtype, int channels,
                  const std::string& requested, std::string& note) {
    note.clear();
    const FileType& type = *out.type;
    const std::string name = outputName(out.path);
    std::string held;
    for (const SampleFormatName& f : kSampleFormats) {
        if (holds(type, f.subtype, channels))
            held += std::string(held.empty() ? "" : ", ") + f.name;
    }
    if (!requested.empty()) {
        for (const SampleFormatName& f : kSampleFormats) {
            if (requested == f.name && holds(type, f.subtype, channels)) return f.subtype;
        }
        if (held.empty()) {
            throw FileError(name + ": " + type.title + " file holds only " +
                            sampleFormatName(type.encoding ? type.encoding : SF_FORMAT_PCM_16) +
                            " samples; leave out --format");
        }
        throw FileError(name + ": " + type.title + " file cannot hold " + requested +
                        " samples; it holds " + held);
    }
    // A render is written in the input's sample format only where that is a
    // plain one: encodings (MP3, Vorbis, ADPCM, u-law...) would encode the
    // render again, where the type takes them at all.
    const bool plain = isEightBit(inputSubtype) || plainSampleFormat(inputSubtype);
    const bool heldAsIs = holds(type, inputSubtype, channels);
    if (plain && heldAsIs) return inputSubtype;
    int chosen = 0;
    if (type.encoding != 0) {
        chosen = type.encoding;
    } else if (isEightBit(inputSubtype) && type.major != SF_FORMAT_FLAC &&
               holds(type, SF_FORMAT_PCM_16, channels)) {
        // Eight-bit samples widen to 16 bits (FLAC keeps them at 24, as below).
        chosen = SF_FORMAT_PCM_16;
    } else if (isEightBit(inputSubtype) && holds(type, SF_FORMAT_PCM_24, channels)) {
        chosen = SF_FORMAT_PCM_24;
    } else {
        // The plain format nearest above the input's precision, else the
        // finest below it, else the first encoding the type takes.
        const int want = precision(inputSubtype);
        int above = 0, below = 0;
        for (const SampleFormatName& f : kSampleFormats) {
            if (!holds(type, f.subtype, channels)) continue;
            const int p = precision(f.subtype);
            if (p >= want && (above == 0 || p < precision(above))) above = f.subtype;
            if (p < want && (below == 0 || p > precision(below))) below = f.subtype;
        }
        chosen = above ? above : below;
        if (chosen == 0) {
            for (int subtype : librarySubtypes()) {
                if (holds(type, subtype, channels)) {
                    chosen = subtype;
                    break;
                }
            }
        }
        if (chosen == 0) {
            throw FileError(name + ": " + type.title + " file cannot hold " +
                            (channels == 1 ? std::string("mono") : std::string("stereo")) +
                            " sound");
        }
    }
    note = name + ": " +
           (heldAsIs
                ? sampleFormatName(inputSubtype) + " samples are written as " +
                      sampleFormatName(chosen) + ", the nearest plain sample format"
                : std::string(type.title) + " file cannot hold " + sampleFormatName(inputSubtype) +
                      " samples; writing " + sampleFormatName(chosen)) +
           (type.lossy ? " (lossy: not bit-exact)" : " (choose another with --format)");
    return chosen;
}

bool sameFile(const std::string& input, const std::string& output) {
    if (isStandardStream(output)) return false;
    struct stat sa {
    }, sb{};
    const int got = isStandardStream(input) ? fstat(STDIN_FILENO, &sa) : stat(input.c_str(), &sa);
    return got == 0 && stat(output.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

namespace {

// A hidden file of its own in the temporary directory, gone once closed.
int anonymousFile(std::string& error) {
    const char* dir = std::getenv("TMPDIR");
    const std::string base = dir && *dir ? dir : "/tmp";
    int fd = -1;
#ifdef O_TMPFILE
    fd = ::open(base.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
#endif
    // Without O_TMPFILE: a named file, removed at once.
    std::string pattern = base + "/kresl5-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot make a temporary file in " + base + ": " + systemError();
        return -1;
    }
    unlink(name.data());
    return fd;
}

// All of `size` bytes, or false.
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        data += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

// The standard input to its end in a temporary file, read from its start.
int keepStandardInput() {
    std::string error;
    const int fd = anonymousFile(error);
    if (fd < 0) throw FileError("cannot read standard input: " + error);
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const std::string why = systemError();
            close(fd);
            throw FileError("cannot read standard input: " + why);
        }
        if (got == 0) break;
        if (!writeAll(fd, buffer.data(), static_cast<size_t>(got))) {
            const std::string why = systemError();
            close(fd);
            throw FileError("cannot keep standard input in a temporary file: " + why);
        }
    }
    if (lseek(fd, 0, SEEK_SET) != 0) {
        const std::string why = systemError();
        close(fd);
        throw FileError("cannot read standard input: " + why);
    }
    return fd;
}

// The texts libsndfile carries, in its order.
constexpr int kTagTypes[] = {SF_STR_TITLE,       SF_STR_COPYRIGHT, SF_STR_SOFTWARE, SF_STR_ARTIST,
                             SF_STR_COMMENT,     SF_STR_DATE,      SF_STR_ALBUM,    SF_STR_LICENSE,
                             SF_STR_TRACKNUMBER, SF_STR_GENRE};

} // namespace

InputFile::InputFile(const std::string& path) : name_(inputName(path)) {
    int fd = -1;
    if (isStandardStream(path)) {
        toItsEnd_ = true;
        if (isatty(STDIN_FILENO)) {
            throw FileError("standard input is a terminal; send a sound file into it through a "
                            "pipe or from a file");
        }
        // A file given with < is read where it is; a pipe is kept first.
        struct stat st {};
        if (fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode) &&
            lseek(STDIN_FILENO, 0, SEEK_CUR) >= 0) {
            fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
            if (fd < 0) throw FileError("cannot read standard input: " + systemError());
        } else {
            fd = keepStandardInput();
        }
    } else {
        // Open the file ourselves first, so that a missing or unreadable file
        // is told apart from one that is not a sound file.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw FileError("cannot read " + name_ + ": " + openError(errno));
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            close(fd);
            throw FileError("cannot read " + name_ + ": it is a folder");
        }
    }
    open(fd);
}

void InputFile::open(int fd) {
    {
        std::lock_guard<std::mutex> lock(gOpenMutex);
        file_ = sf_open_fd(fd, SFM_READ, &info_, SF_TRUE);
        if (!file_) {
            // A type the library knows, with a header it cannot follow: most
            // often a file cut within its header or its index.
            const bool malformed = sf_error(nullptr) == SF_ERR_MALFORMED_FILE;
            throw FileError(name_ + ": not a sound file that can be read" +
                            (malformed ? "; it is cut short or damaged" : "") + " (" +
                            sf_strerror(nullptr) + ")");
        }
    }
    if (info_.channels > 2) {
        fail(name_ + " has " + std::to_string(info_.channels) +
             " channels; only mono and stereo files are rendered");
    }
    if (info_.channels < 1 || info_.samplerate < 1 || info_.frames < 0) {
        fail(name_ + ": the file gives no channels, no sample rate or no length");
    }
    lengthEstimated_ = (info_.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
    pcm16_ = plainPcm16(info_.format);
    for (int type : kTagTypes) {
        if (const char* text = sf_get_string(file_, type)) {
            if (*text) tags_.emplace_back(type, text);
        }
    }
    if (info_.samplerate > kLargestRate) {
        fail(name_ + " declares a sample rate of " + std::to_string(info_.samplerate) +
             " Hz; rendering takes 1 to " + std::to_string(kLargestRate) + " Hz");
    }
    checkDeclaredLength(fd);
}

void InputFile::fail(const std::string& message) {
    sf_close(file_);
    file_ = nullptr;
    throw FileError(message);
}

InputFile::~InputFile() {
    if (file_) sf_close(file_);
}

void InputFile::cutShort(const std::string& declared, sf_count_t held) {
    const std::string what = declared.empty() ? "its sound ends early" : "it declares " + declared;
    // The standard input is read to its end, whatever its header says:
    // streaming writers cannot know the length when they write it.
    if (toItsEnd_) {
        if (lengthNote_.empty()) {
            lengthNote_ = "the standard input ended early (" + what + "); read to its end, " +
                          std::to_string(held) + " frames";
        }
        return;
    }
    fail(name_ + " is cut short or damaged: " + what +
         (declared.empty() ? "" : " but holds " + std::to_string(held)));
}

namespace {

std::string libraryLog(SNDFILE* file) {
    std::vector<char> log(1 << 16, '\0');
    sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size() - 1));
    return log.data();
}

// What the library's log says of a cut VOC, MAT4 or SDS file without giving
// a number: a truncated file, a short read of a block, a block whose checksum
// fails. (For other types such words may stand beside a whole file: the
// library's own GSM 6.10 WAV files read with a short last block.)
bool logShowsDamage(int major, const std::string& log) {
    if (major != SF_FORMAT_VOC && major != SF_FORMAT_MAT4 && major != SF_FORMAT_SDS) return false;
    for (const char* sign : {"short read", "truncated", "checksum is"}) {
        if (log.find(sign) != std::string::npos) return true;
    }
    return false;
}

// The types whose header does not say how long their sound is: they hold
// what the file holds.
bool declaresNoLength(int major) {
    switch (major) {
    case SF_FORMAT_PAF:
    case SF_FORMAT_IRCAM:
    case SF_FORMAT_PVF:
    case SF_FORMAT_WVE:
    case SF_FORMAT_RAW:
    case SF_FORMAT_XI:
    case SF_FORMAT_HTK: return true;
    default: return false;
    }
}

// A NIST header's sample count (text in the first 1024 bytes), -1 without.
long long nistSampleCount(int fd) {
    char head[1025] = {};
    const ssize_t got = pread(fd, head, 1024, 0);
    if (got <= 0) return -1;
    const char* at = std::strstr(head, "\nsample_count -i ");
    return at ? std::strtoll(at + 17, nullptr, 10) : -1;
}

} // namespace

// Most types are opened with the frames that are there when the sound ends
// before the header says; the library notes what the header gave in its log
// ("data : 529200 (should be 49956)", in bytes) or, for some types, keeps the
// header's frame count there. Each is held against what the file holds.
void InputFile::checkDeclaredLength(int fd) {
    const int major = info_.format & SF_FORMAT_TYPEMASK;
    const std::string log = libraryLog(file_);
    const long long frameBytes = static_cast<long long>(bytesPerSample(subtype())) * info_.channels;
    static const std::regex chunk(
        R"((?:^|\n)\s*(?:data|SSND|BODY|Data Size|riff) *: *(\d+) \(should be (\d+)\))");
    for (std::sregex_iterator m(log.begin(), log.end(), chunk), none; m != none; ++m) {
        const long long declared = std::strtoll((*m)[1].str().c_str(), nullptr, 10);
        const long long held = std::strtoll((*m)[2].str().c_str(), nullptr, 10);
        // Writers that stream to a pipe cannot know the length and mark it
        // as the largest 32-bit size: such a file holds what it holds.
        if (declared == 0xFFFFFFFFLL || declared <= held) continue;
        if (frameBytes > 0) {
            // A part of a frame missing is a frame missing.
            const long long frames = info_.frames + (declared - held + frameBytes - 1) / frameBytes;
            if (frames > info_.frames)
                return cutShort(std::to_string(frames) + " frames", info_.frames);
            continue;
        }
        return cutShort(std::to_string(declared) + " bytes of sound but holds " +
                            std::to_string(held),
                        info_.frames);
    }
    long long declared = -1;
    std::smatch m;
    static const std::regex ds64(R"(does not match value from 'ds64' chunk of (\d+))");
    static const std::regex frames(R"((?:^|\n)\s*Frames\s*: (\d+))");
    static const std::regex columns(R"(Cols : (\d+))");
    static const std::regex validFrames(R"(Valid frames\s*: (\d+))");
    static const std::regex cafData(R"((?:^|\n)data : (\d+))");
    if (std::regex_search(log, m, ds64)) {
        declared = std::strtoll(m[1].str().c_str(), nullptr, 10);
    } else if ((major == SF_FORMAT_AVR || major == SF_FORMAT_MPC2K) &&
               std::regex_search(log, m, frames)) {
        declared = std::strtoll(m[1].str().c_str(), nullptr, 10);
    } else if (major == SF_FORMAT_MAT5) {
        // The last matrix is the sound: a row for each channel.
        for (std::sregex_iterator c(log.begin(), log.end(), columns), none; c != none; ++c)
            declared = std::strtoll((*c)[1].str().c_str(), nullptr, 10);
    } else if (major == SF_FORMAT_CAF && std::regex_search(log, m, validFrames)) {
        declared = std::strtoll(m[1].str().c_str(), nullptr, 10);
    } else if (major == SF_FORMAT_CAF && frameBytes > 0 && std::regex_search(log, m, cafData)) {
        // The data chunk starts with a 4-byte edit count.
        const long long bytes = std::strtoll(m[1].str().c_str(), nullptr, 10) - 4;
        declared = (bytes + frameBytes - 1) / frameBytes;
    } else if (major == SF_FORMAT_NIST) {
        declared = nistSampleCount(fd);
    }
    if (declared > info_.frames)
        return cutShort(std::to_string(declared) + " frames", info_.frames);
    if (logShowsDamage(major, log)) return cutShort("", info_.frames);
    if (declaresNoLength(major)) {
        SF_FORMAT_INFO type{};
        type.format = major;
        sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &type, sizeof type);
        lengthNote_ = std::string("read to its end: ") + (type.name ? type.name : "this type") +
                      " files do not declare their length";
    }
}

template <typename Sample>
size_t InputFile::readFrames(Sample* buffer, size_t frames) {
    // Never more than the file declares.
    const sf_count_t left = lengthEstimated_ ? static_cast<sf_count_t>(frames)
                                             : std::max<sf_count_t>(0, info_.frames - delivered_);
    const sf_count_t want = std::min(static_cast<sf_count_t>(frames), left);
    if (want == 0 && ended_) return 0;
    sf_count_t got = 0;
    if (want == 0) {
        // Every declared frame delivered: the end, checked below.
    } else if constexpr (std::is_same_v<Sample, float>) {
        got = sf_readf_float(file_, buffer, want);
    } else if constexpr (std::is_same_v<Sample, int16_t>) {
        got = sf_readf_short(file_, buffer, want);
    } else {
        got = sf_readf_double(file_, buffer, want);
    }
    // A decoder that fails within the file has met its end or damage.
    if (got < want && sf_error(file_) != SF_ERR_NO_ERROR) {
        throw FileError(name_ + " is cut short or damaged: " + sf_strerror(file_));
    }
    if (got < 0) got = 0;
    delivered_ += got;
    if (got == 0 && !ended_) {
        ended_ = true;
        if (lengthEstimated_) {
            if (delivered_ != info_.frames) {
                lengthNote_ = "read to its end: an MPEG file's length is an estimate (" +
                              std::to_string(info_.frames) + " frames)";
            }
        } else if (delivered_ < info_.frames) {
            // An Ogg stream whose last page is missing has no length at all.
            cutShort(info_.frames == SF_COUNT_MAX ? std::string()
                                                  : std::to_string(info_.frames) + " frames",
                     delivered_);
        } else if (logShowsDamage(info_.format & SF_FORMAT_TYPEMASK, libraryLog(file_))) {
            // An SDS file reads whole whatever it holds; its blocks' short
            // reads and checksums tell, as it is read.
            cutShort("", delivered_);
        }
    }
    return static_cast<size_t>(got);
}

size_t InputFile::read(float* buffer, size_t frames) { return readFrames(buffer, frames); }
size_t InputFile::read(double* buffer, size_t frames) { return readFrames(buffer, frames); }
size_t InputFile::readPcm16(int16_t* buffer, size_t frames) {
    if (!pcm16_) return SoundSource::readPcm16(buffer, frames);
    return readFrames(buffer, frames);
}

namespace {

// Whether the user could not write the existing file directly: no write
// permission for them, or, for the superuser (whom permissions do not stop),
// no write permission for anyone.
bool writeProtected(const std::string& path, const struct stat& st) {
    if (geteuid() == 0) return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    return access(path.c_str(), W_OK) != 0 && errno == EACCES;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

void checkOutputPath(const std::string& path, bool force) {
    const std::string name = shownPath(path);
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            throw FileError("cannot write " + name + ": it is a folder (--out-dir " + name +
                            " renders into it)");
        }
        if (!force && writeProtected(path, st)) {
            throw FileError(name + " is write-protected; remove it or choose another name");
        }
        return;
    }
    if (errno == ELOOP) throw FileError("cannot write " + name + ": " + openError(ELOOP));
    struct stat folder {};
    const std::string dir = folderOf(path);
    if (stat(dir.c_str(), &folder) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        throw FileError("cannot write " + name + ": the folder " + shownPath(dir) +
                        " does not exist");
    }
    if (stat(dir.c_str(), &folder) == 0 && !S_ISDIR(folder.st_mode)) {
        throw FileError("cannot write " + name + ": " + shownPath(dir) + " is not a folder");
    }
}

OutputTarget checkOutput(const std::string& path, const std::string& typeOption, bool force) {
    OutputTarget out{path, nullptr, force};
    // A folder, or a missing one, is told as such before the name is taken
    // for a type.
    if (!isStandardStream(path)) checkOutputPath(path, force);
    if (!typeOption.empty()) {
        out.type = typeByName(typeOption);
        if (!out.type) {
            throw FileError("unknown output type '" + typeOption + "'; the types are " +
                            typeNames());
        }
    } else if (isStandardStream(path)) {
        throw FileError("writing to standard output needs --type (wav, flac, ogg, mp3, ...)");
    } else {
        out.type = typeForExtension(path);
        if (!out.type) {
            const std::string ext = extensionOf(path);
            throw FileError(
                shownPath(path) + ": unsupported output type " +
                (ext.empty() ? std::string("(no extension)") : "'." + shownPath(ext) + "'") +
                "; use .wav, .aiff, .flac, .ogg, .opus, .mp3 or another of " + typeNames() +
                " (or --type)");
        }
    }
    if (isStandardStream(path) && isatty(STDOUT_FILENO)) {
        throw FileError("standard output is a terminal; send it into a pipe or a file");
    }
    return out;
}

ReplacingFile::ReplacingFile(const std::string& path, bool force) : name_(outputName(path)) {
    if (isStandardStream(path)) {
        toStdout_ = true;
        std::string error;
        fd_ = anonymousFile(error);
        if (fd_ < 0) throw FileError("cannot write standard output: " + error);
        return;
    }
    // Checked again: the file may have changed since the command began.
    checkOutputPath(path, force);
    target_ = path;
    // A link is written through: the file it leads to is replaced.
    struct stat link {};
    if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char* resolved = realpath(path.c_str(), nullptr);
        if (!resolved) {
            throw FileError("cannot write " + name_ + ": it is a link that leads nowhere (" +
                            openError(errno) + ")");
        }
        target_ = resolved;
        std::free(resolved);
    }
    struct stat existing {};
    const bool exists = stat(target_.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        throw FileError("cannot write " + name_ + ": it is not a regular file");
    }

    // A short name, so that any name the folder takes can be replaced;
    // mkostemp creates it exclusively, with an unpredictable ending.
    const size_t slash = target_.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
    const std::string pattern = dir + ".kresl5-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) throw FileError("cannot write " + name_ + ": " + systemError());
    tempPath_ = name.data();
    tempSlot_ = watchTemp(tempPath_);
    // A hidden temporary is created for the owner alone. The finished file
    // keeps the owner and permissions of the file it replaces, or else gets
    // those that a newly created file normally gets. An owner that cannot be
    // given to the new file (another user's file, writable to us) is kept by
    // writing over the old file's contents.
    mode_t mode = 0;
    if (exists) {
        mode = existing.st_mode & 07777;
        if ((existing.st_uid != geteuid() || existing.st_gid != getegid()) &&
            fchown(fd_, existing.st_uid, existing.st_gid) != 0) {
            inPlace_ = access(target_.c_str(), W_OK) == 0;
        }
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (fchmod(fd_, mode) != 0) failed(systemError());
}

ReplacingFile::~ReplacingFile() { discard(); }

void ReplacingFile::discard() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!tempPath_.empty()) {
        unlink(tempPath_.c_str());
        tempPath_.clear();
        unwatchTemp(tempSlot_);
        tempSlot_ = -1;
    }
}

void ReplacingFile::failed(const std::string& why) {
    discard();
    throw FileError("cannot write " + name_ + ": " + why);
}

void ReplacingFile::write(const void* data, size_t size) {
    if (!writeAll(fd_, static_cast<const char*>(data), size)) failed(systemError());
}

// The finished temporary, from its start, into `to`.
void ReplacingFile::copyInto(int to, const std::string& what) {
    if (lseek(fd_, 0, SEEK_SET) != 0) {
        const std::string why = systemError();
        discard();
        throw FileError("cannot write " + what + ": " + why);
    }
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got == 0) break;
        if (got < 0 || !writeAll(to, buffer.data(), static_cast<size_t>(got))) {
            const std::string why = systemError();
            discard();
            throw FileError("cannot write " + what + ": " + why);
        }
    }
}

void ReplacingFile::commit() {
    if (toStdout_) {
        copyInto(STDOUT_FILENO, name_);
        discard();
        return;
    }
    if (inPlace_) {
        const int to = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
        if (to < 0) failed(systemError());
        copyInto(to, name_);
        if (close(to) != 0) failed(systemError());
        discard();
        return;
    }
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) failed(systemError());
    if (std::rename(tempPath_.c_str(), target_.c_str()) != 0) failed(systemError());
    tempPath_.clear();
    unwatchTemp(tempSlot_);
    tempSlot_ = -1;
}

OutputFile::OutputFile(const OutputTarget& out, int subtype, int sampleRate, int channels,
                       double quality, const Tags& tags)
    : name_(outputName(out.path)), out_(out.path, out.force) {
    const FileType& type = *out.type;
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = type.major | subtype;
    if (!sf_format_check(&info)) {
        throw FileError(name_ + ": " + type.title + " file cannot hold " +
                        sampleFormatName(subtype) + " samples; choose another with --format");
    }
    {
        std::lock_guard<std::mutex> lock(gOpenMutex);
        // The temporary stays open for the replacing file when the library
        // is done.
        file_ = sf_open_fd(out_.fd(), SFM_WRITE, &info, SF_FALSE);
        if (!file_) {
            const std::string why = sf_strerror(nullptr);
            out_.discard();
            throw FileError("cannot write " + name_ + ": " + why);
        }
    }
    if (out_.renamed()) writeBackFd_ = out_.fd();
    // Samples beyond full scale are clipped, not wrapped, in integer formats.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    pcm16_ = plainPcm16(info.format);
    if (quality >= 0.0) {
        double q = quality;
        if (sf_command(file_, SFC_SET_VBR_ENCODING_QUALITY, &q, sizeof q) != SF_TRUE) {
            discard();
            throw FileError(name_ + ": " + type.title + " file takes no --quality");
        }
    }
    // Texts the type cannot hold are left out.
    for (const auto& [kind, text] : tags) sf_set_string(file_, kind, text.c_str());
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() {
    writeBackFd_ = -1;
    if (file_) {
        sf_close(file_);
        file_ = nullptr;
    }
    out_.discard();
}

template <typename Sample>
void OutputFile::writeFrames(const Sample* buffer, sf_count_t frames) {
    sf_count_t put = 0;
    if constexpr (std::is_same_v<Sample, float>) {
        put = sf_writef_float(file_, buffer, frames);
    } else if constexpr (std::is_same_v<Sample, int16_t>) {
        put = sf_writef_short(file_, buffer, frames);
    } else {
        put = sf_writef_double(file_, buffer, frames);
    }
    if (put != frames) throw FileError("cannot write " + name_ + ": " + sf_strerror(file_));
    startWriteBack(frames);
}

// A file that replaces another is written back to the disk as it grows, on the
// writing thread: otherwise the file system writes all of it back when the
// finished file is renamed over the old one, and the render waits for that.
void OutputFile::startWriteBack(sf_count_t frames) {
#if defined(__linux__)
    if (writeBackFd_ < 0) return;
    framesSinceWriteBack_ += frames;
    if (framesSinceWriteBack_ < (sf_count_t{1} << 20)) return;
    framesSinceWriteBack_ = 0;
    const off_t end = lseek(writeBackFd_, 0, SEEK_CUR);
    if (end > writtenBack_ &&
        sync_file_range(writeBackFd_, static_cast<off_t>(writtenBack_),
                        static_cast<off_t>(end - writtenBack_), SYNC_FILE_RANGE_WRITE) == 0)
        writtenBack_ = end;
#else
    (void)frames;
#endif
}

void OutputFile::write(const float* buffer, size_t frames) {
    writeFrames(buffer, static_cast<sf_count_t>(frames));
}
void OutputFile::write(const double* buffer, size_t frames) {
    writeFrames(buffer, static_cast<sf_count_t>(frames));
}
void OutputFile::writePcm16(const int16_t* buffer, size_t frames) {
    if (!pcm16_) return SampleSink::writePcm16(buffer, frames);
    writeFrames(buffer, static_cast<sf_count_t>(frames));
}

void OutputFile::commit() {
    writeBackFd_ = -1;
    const int closed = sf_close(file_);
    file_ = nullptr;
    if (closed != 0) {
        const std::string why = sf_error_number(closed);
        discard();
        throw FileError("cannot write " + name_ + ": " + why);
    }
    out_.commit();
}

} // namespace kresl5::render
