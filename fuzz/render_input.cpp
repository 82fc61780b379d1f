// SPDX-License-Identifier: MIT
// The renderer's sound-file input: any bytes as a file handed to `kresl5
// render`, read as the renderer reads it, in each sample type it reads.
//
// Input: the file's bytes, of any type the library reads.
//
// Checked: opening and reading end in a delivered file or a FileError, never
// a fault; no more frames are delivered than the file declares, and a file
// that delivers fewer is refused (unless its length is an estimate); the sample format picked for
// each output type is one that type holds.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

#include "sound_file.h"

using kresl5::render::FileError;
using kresl5::render::InputFile;

namespace {

template <typename Sample>
void readAll(const std::string& path) {
    try {
        InputFile in(path);
        const size_t block = 256;
        std::vector<Sample> buffer(block * static_cast<size_t>(in.channels()));
        int64_t got = 0;
        if constexpr (std::is_same_v<Sample, int16_t>) {
            if (!in.deliversPcm16()) return;
        }
        const auto read = [&] {
            if constexpr (std::is_same_v<Sample, int16_t>)
                return in.readPcm16(buffer.data(), block);
            else
                return in.read(buffer.data(), block);
        };
        while (const size_t n = read()) {
            got += static_cast<int64_t>(n);
            // More than the header declares.
            if (got > in.frames() && !in.lengthEstimated()) std::abort();
        }
        // Fewer must have been refused.
        if (got != in.frames() && !in.lengthEstimated()) std::abort();
        for (const kresl5::render::FileType& type : kresl5::render::outputTypes()) {
            std::string note;
            const kresl5::render::OutputTarget out{"o", &type, false};
            int subtype = 0;
            try {
                subtype = kresl5::render::chooseSubtype(out, in.subtype(), in.channels(), "", note);
            } catch (const FileError&) {
                continue; // a type that holds no sound of this many channels
            }
            SF_INFO info{};
            info.samplerate = 44100; // as the choice checks
            info.channels = in.channels();
            info.format = type.major | subtype;
            if (!sf_format_check(&info)) std::abort();
        }
    } catch (const FileError&) {}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int fd = memfd_create("kresl5-render-input", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
    if (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
    readAll<float>(path);
    readAll<double>(path);
    readAll<int16_t>(path);
    return 0;
}
