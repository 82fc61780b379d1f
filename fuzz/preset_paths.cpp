// SPDX-License-Identifier: MIT
// Preset files by path, as `kresl5 preset`, the renderer and the CLAP
// plug-in's preset indexer open them: what the path names may be anything a
// user's preset folder holds.
//
// Input: one byte choosing what the path names (its value modulo 8: a regular
// file of the rest of the bytes, a FIFO with no writer, a folder, a device
// that never ends, a link loop, a link that leads nowhere, a link to the
// regular file, nothing), one byte choosing the extension (modulo 7: the six
// types and one unknown), then the file's bytes.
//
// Checked: the call returns (a FIFO or a device would block or never end: the
// run times out), a refusal is one line that begins with the path and leaves
// the preset as it was, and only a regular file is ever read as a preset.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "kresl5/core/preset_files.h"

using kresl5::core::Preset;

namespace {

const char* const kExtensions[] = {".fxp", ".vstpreset", ".aupreset", ".kresl5preset",
                                   ".ttl", ".txt",       ".preset"};

// A scratch folder for the whole run, with one name of each kind in it.
const std::string& folder() {
    static const std::string dir = [] {
        char pattern[] = "/tmp/fuzz-preset-paths-XXXXXX";
        const char* made = mkdtemp(pattern);
        FUZZ_CHECK(made != nullptr);
        return std::string(made);
    }();
    return dir;
}

std::string path(int kind, const char* extension) {
    return folder() + "/k" + std::to_string(kind) + extension;
}

void removeNames() {
    for (const char* e : kExtensions) {
        for (int kind = 0; kind < 7; ++kind) {
            const std::string p = path(kind, e);
            if (kind == 2) {
                rmdir(p.c_str());
            } else {
                unlink(p.c_str());
            }
        }
    }
    rmdir(folder().c_str());
}

// Makes every name once (kind 0, the regular file, is written for each
// input), and removes them all at the end of the run.
void makeNames() {
    static bool made = false;
    if (made) return;
    made = true;
    folder(); // made before the removal is registered, so it outlives it
    std::atexit(removeNames);
    for (const char* e : kExtensions) {
        FUZZ_CHECK(mkfifo(path(1, e).c_str(), 0600) == 0);
        FUZZ_CHECK(mkdir(path(2, e).c_str(), 0700) == 0);
        FUZZ_CHECK(symlink("/dev/zero", path(3, e).c_str()) == 0);
        FUZZ_CHECK(symlink(path(4, e).c_str(), path(4, e).c_str()) == 0);
        FUZZ_CHECK(symlink((folder() + "/nowhere").c_str(), path(5, e).c_str()) == 0);
        FUZZ_CHECK(symlink(path(0, e).c_str(), path(6, e).c_str()) == 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    makeNames();
    fuzz::Reader in(data, size);
    const int kind = in.u8() % 8;
    const char* extension = kExtensions[in.u8() % std::size(kExtensions)];
    const std::vector<uint8_t> bytes = in.rest();
    {
        std::FILE* f = std::fopen(path(0, extension).c_str(), "wb");
        FUZZ_CHECK(f != nullptr);
        if (!bytes.empty())
            FUZZ_CHECK(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
        FUZZ_CHECK(std::fclose(f) == 0);
    }
    const std::string name = path(kind, extension);

    Preset preset{"untouched", {2, 2, 2, 2, 2, 2}};
    std::string problem;
    const bool read = kresl5::core::readPresetFile(name, preset, problem);
    if (read) {
        // Only what a regular file holds.
        FUZZ_CHECK(kind == 0 || kind == 6);
        Preset direct;
        std::string why;
        kresl5::core::PresetFormat format;
        FUZZ_CHECK(kresl5::core::presetFormatForPath(name, format));
        FUZZ_CHECK(kresl5::core::readPreset(format, bytes.data(), bytes.size(), direct, why));
        FUZZ_CHECK(direct.name == preset.name);
        return 0;
    }
    FUZZ_CHECK(problem.rfind(name + ": ", 0) == 0);
    FUZZ_CHECK(problem.find('\n') == std::string::npos);
    FUZZ_CHECK(preset.name == "untouched" && preset.values[0] == 2.0f);
    return 0;
}
