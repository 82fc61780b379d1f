/*
 * Lists, shows and converts presets for the command line, and supplies preset values to other
 * code. Both kinds of source, factory presets and files, go through findPreset, which fills one
 * Preset or a problem text. The commands turn that text into an error line and exit code 1, while
 * presetValues returns it to its caller. addPresetCommand must run before parsing, and
 * runPresetCommand after it.
 */
#include "preset_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kresl5/core/parameters.h"
#include "kresl5/core/preset_files.h"
#include "kresl5/core/presets.h"
#include "kresl5/core/value_text.h"

namespace kresl5::render {

namespace {

using core::Preset;
using core::PresetFormat;

std::string typeList() {
    std::string s;
    for (const core::PresetFormatInfo& f : core::kPresetFormats) s += (s.empty() ? "" : ", ") + std::string(f.extension);
    return s;
}

// True for whatever stat can reach, a directory included; such a path goes on to readPresetFile
// instead of the factory lookup.
bool isFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// A factory preset by name or key, or a preset file.
bool findPreset(const std::string& nameOrFile, Preset& preset, std::string& from,
                std::string& problem) {
    // The disk is asked first, so a file in the working directory hides a factory preset of the
    // same name.
    if (!isFile(nameOrFile)) {
        if (const core::FactoryPreset* f = core::findFactoryPreset(nameOrFile.c_str())) {
            preset = core::presetOf(*f);
            from = "the factory preset";
            return true;
        }
        PresetFormat format;
        // Only the result matters here, not the format: a name with a known preset extension was
        // surely meant as a file, so the message leaves out the factory presets.
        problem = core::presetFormatForPath(nameOrFile, format)
                      ? nameOrFile + ": no such file"
                      : "no factory preset or preset file '" + nameOrFile +
                            "' (kresl5 preset list shows the factory presets)";
        return false;
    }
    PresetFormat format;
    if (!core::readPresetFile(nameOrFile, preset, problem)) return false;
    core::presetFormatForPath(nameOrFile, format);
    from = core::presetFormatInfo(format).what;
    return true;
}

// Written whole or not at all: into a file beside it, then renamed.
bool writeFile(const std::string& path, const std::string& bytes, std::string& problem) {
    // Staying in the target's directory keeps the rename within one file system, and the process
    // id keeps two simultaneous runs from sharing a temporary file.
    const std::string temporary = path + ".kresl5-" + std::to_string(getpid());
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) {
        problem = path + ": cannot write: " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose may change errno, so the reason for a failed fwrite is kept first.
    const int saved = errno;
    // Buffered bytes may reach the disk only at fclose, so a full disk can show up here after
    // fwrite has reported success.
    if (std::fclose(f) != 0 || !written) {
        std::remove(temporary.c_str());
        problem = path + ": cannot write: " + std::strerror(written ? errno : saved);
        return false;
    }
    // On POSIX this replaces an existing file in one step; until then the old contents stay
    // untouched.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int e = errno;
        std::remove(temporary.c_str());
        problem = path + ": cannot write: " + std::strerror(e);
        return false;
    }
    return true;
}

int fail(const std::string& problem) {
    std::fprintf(stderr, "kresl5: %s\n", problem.c_str());
    return 1;
}

int list() {
    for (const core::FactoryPreset& f : core::kFactoryPresets) {
        // The empty string padded to 14 columns puts the values directly under the description.
        std::printf("%-14s %s\n%-14s %s\n", f.key, f.description, "",
                    core::presetText(core::presetOf(f)).c_str());
    }
    return 0;
}

int show(const std::string& nameOrFile) {
    Preset preset;
    std::string from, problem;
    if (!findPreset(nameOrFile, preset, from, problem)) return fail(problem);
    std::printf("%s, \"%s\":\n", from.c_str(), preset.name.c_str());
    for (int32_t i = 0; i < kParameterCount; ++i) {
        const float v = preset.values[i];
        std::printf("  %-7s %-12s %s\n", core::kParameterTable[i].name, core::floatText(v).c_str(),
                    core::valueText(i, v, 44100.0).c_str());
    }
    return 0;
}

int convert(const std::string& input, const std::string& output) {
    PresetFormat to;
    // The output type is settled before the input is read, so an unknown extension is refused
    // without touching either file.
    if (!core::presetFormatForPath(output, to))
        return fail(output + ": not a preset type kresl5 writes (the types are " + typeList() + ")");
    Preset preset;
    std::string from, problem;
    if (!findPreset(input, preset, from, problem)) return fail(problem);
    // The preset is encoded in memory before writeFile opens anything.
    if (!writeFile(output, core::writePreset(to, preset), problem)) return fail(problem);
    return 0;
}

} // namespace

void addPresetCommand(CLI::App& app, PresetCommand& preset) {
    preset.command = app.add_subcommand(
        "preset", "List the factory presets, show a preset, or convert a preset file from one "
                  "plug-in format to another. The type of a file follows its extension: " +
                      typeList() + ".");
    // Exactly one subcommand must be given, which lets runPresetCommand treat whatever is neither
    // list nor show as convert.
    preset.command->require_subcommand(1);
    preset.list = preset.command->add_subcommand("list", "the factory presets, with their values");
    preset.show = preset.command->add_subcommand(
        "show", "the values of a preset file or a factory preset, and what they do at 44100 Hz");
    // CLI11 keeps a reference to the bound string, so the PresetCommand must stay in place until
    // parsing is done. Sharing input with convert is fine because only one of the two runs.
    preset.show->add_option("PRESET", preset.input, "a preset file or a factory preset's name")
        ->required()
        ->type_name("");
    preset.convert = preset.command->add_subcommand(
        "convert", "write the preset IN (a file or a factory preset's name) as OUT, in the type "
                   "of OUT's extension; nothing is written when IN is refused");
    preset.convert->add_option("IN", preset.input, "a preset file or a factory preset's name")
        ->required()
        ->type_name("");
    preset.convert->add_option("OUT", preset.output, "the preset file to write")
        ->required()
        ->type_name("");
}

int runPresetCommand(const PresetCommand& preset) {
    if (preset.list->parsed()) return list();
    if (preset.show->parsed()) return show(preset.input);
    return convert(preset.input, preset.output);
}

// Returns an empty string on success and the problem otherwise, in which case values is left
// unchanged.
std::string presetValues(const std::string& nameOrFile, float (&values)[kParameterCount]) {
    Preset preset;
    std::string from, problem;
    if (!findPreset(nameOrFile, preset, from, problem)) return problem;
    // Clamped into 0 to 1, as a plug-in takes a loaded preset.
    ParameterSet parameters;
    core::applyPreset(preset, parameters);
    for (int32_t i = 0; i < kParameterCount; ++i) values[i] = parameters.get(i);
    return std::string();
}

} // namespace kresl5::render
