// SPDX-License-Identifier: MIT
// Preset files of every type, read by the one reader that `kresl5 preset`,
// the renderer and the CLAP plug-in's preset loading use.
//
// Input: one byte choosing the type (its value modulo 6, in the order .fxp,
// .vstpreset, .aupreset, .kresl5preset, .ttl, .txt), then the file's bytes,
// in a buffer of exactly their size.
//
// Checked: a refusal is one line and leaves the preset as it was; a preset
// read has finite values and a name without control characters, and written
// in every type it reads back with the same name (cut to the longest every
// type holds) and the same bits, and writes the same bytes again.
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "kresl5/core/preset_files.h"
#include "kresl5/core/presets.h"

using kresl5::core::Preset;
using kresl5::core::PresetFormat;

namespace {

bool same(const Preset& a, const Preset& b) {
    if (a.name != b.name) return false;
    for (int i = 0; i < kresl5::kParameterCount; ++i)
        if (fuzz::bitsOf(a.values[i]) != fuzz::bitsOf(b.values[i])) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Reader in(data, size);
    const auto format =
        kresl5::core::kPresetFormats[in.u8() % std::size(kresl5::core::kPresetFormats)].format;
    const std::vector<uint8_t> bytes = in.rest();
    fuzz::HostBuffer file(bytes);

    Preset preset{"untouched", {2, 2, 2, 2, 2, 2}};
    std::string problem;
    if (!kresl5::core::readPreset(format, bytes.empty() ? nullptr : file.data(), bytes.size(),
                                  preset, problem)) {
        FUZZ_CHECK(!problem.empty() && problem.find('\n') == std::string::npos);
        FUZZ_CHECK(preset.name == "untouched" && preset.values[0] == 2.0f);
        return 0;
    }
    for (float v : preset.values) FUZZ_CHECK(std::isfinite(v));
    for (unsigned char c : preset.name) FUZZ_CHECK(c >= 0x20 && c != 0x7F);

    // Cut once, the name stays as it is in every type.
    Preset expected = preset;
    {
        const std::string own = kresl5::core::writePreset(PresetFormat::kresl5preset, preset);
        std::string why;
        FUZZ_CHECK(kresl5::core::readPreset(PresetFormat::kresl5preset, own.data(), own.size(),
                                            expected, why));
        FUZZ_CHECK(expected.name.size() <= kresl5::core::kPresetNameLength);
    }
    for (const kresl5::core::PresetFormatInfo& f : kresl5::core::kPresetFormats) {
        const std::string written = kresl5::core::writePreset(f.format, preset);
        Preset back;
        std::string why;
        FUZZ_CHECK(kresl5::core::readPreset(f.format, written.data(), written.size(), back, why));
        FUZZ_CHECK(same(back, expected));
        FUZZ_CHECK(kresl5::core::writePreset(f.format, back) == written);
    }
    return 0;
}
