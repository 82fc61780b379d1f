// SPDX-License-Identifier: MIT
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
#include "sound_file.h"

namespace kresl5::render {

namespace {

using core::Preset;
using core::PresetFormat;

// Registers the preset subcommands with the command-line parser and carries out the one that was
// given. Parsing writes into the PresetCommand, so that object has to stay in place from
// addPresetCommand until runPresetCommand has read it. The commands that take a preset, and
// presetValues for the render command, resolve its name through findPreset. A failure travels as
// one line of text, which the commands print to stderr with exit status 1 and presetValues returns
// to its caller.
std::string typeList() {
    std::string s;
    for (const core::PresetFormatInfo& f : core::kPresetFormats)
        s += (s.empty() ? "" : ", ") + std::string(f.extension);
    return s;
}

// A factory preset by name or key, or a preset file: whatever exists by the
// name (a link loop or a FIFO too) is taken for a file.
bool findPreset(const std::string& nameOrFile, Preset& preset, std::string& from,
                std::string& problem) {
    struct stat st {};
    // lstat looks at a link itself, so even a dangling link counts as existing and goes on to
    // readPresetFile. A file that shares its name with a factory preset therefore hides that
    // preset. Any failure of lstat, not just a missing file, leads to the factory names.
    if (lstat(nameOrFile.c_str(), &st) != 0) {
        if (const core::FactoryPreset* f = core::findFactoryPreset(nameOrFile.c_str())) {
            preset = core::presetOf(*f);
            from = "the factory preset";
            return true;
        }
        // Nothing is read here; the extension only picks the message. A name with a known preset
        // extension was surely meant as a file, while any other could also be a misspelt factory
        // preset.
        PresetFormat format;
        problem = core::presetFormatForPath(nameOrFile, format)
                      ? shownPath(nameOrFile) + ": no such file"
                      : "no factory preset or preset file '" + shownPath(nameOrFile) +
                            "' (kresl5 preset list shows the factory presets)";
        return false;
    }
    PresetFormat format;
    if (!core::readPresetFile(nameOrFile, preset, problem)) return false;
    core::presetFormatForPath(nameOrFile, format);
    from = core::presetFormatInfo(format).what;
    return true;
}

// Written whole or not at all, with the renderer's care for what it replaces.
bool writeFile(const std::string& path, const std::string& bytes, bool force,
               std::string& problem) {
    // Only a FileError becomes a message. Other exceptions pass through to the caller.
    try {
        ReplacingFile out(path, force);
        out.write(bytes.data(), bytes.size());
        out.commit();
        return true;
    } catch (const FileError& e) {
        problem = e.what();
        return false;
    }
}

int fail(const std::string& problem) {
    std::fprintf(stderr, "kresl5: %s\n", problem.c_str());
    return 1;
}

int list() {
    // Each preset takes two lines. The second has an empty key padded to the same 14 columns, so
    // that the values line up below the description.
    for (const core::FactoryPreset& f : core::kFactoryPresets) {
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
    // The values are printed as findPreset gave them, without the clamping that presetValues
    // applies.
    for (int32_t i = 0; i < kParameterCount; ++i) {
        const float v = preset.values[i];
        std::printf("  %-7s %-12s %s\n", core::kParameterTable[i].name, core::floatText(v).c_str(),
                    core::valueText(i, v, 44100.0).c_str());
    }
    return 0;
}

int convert(const std::string& input, const std::string& output, bool force) {
    // The output is checked first: its type, that it is not the input, and that its path may be
    // written. The input is read only after that, and writeFile comes last, so a refusal on either
    // side leaves no output behind.
    PresetFormat to;
    if (!core::presetFormatForPath(output, to))
        return fail(shownPath(output) + ": not a preset type kresl5 writes (the types are " +
                    typeList() + ")");
    if (sameFile(input, output))
        return fail(shownPath(output) + " is the input file; write the preset to another file");
    try {
        checkOutputPath(output, force);
    } catch (const FileError& e) {
        return fail(e.what());
    }
    Preset preset;
    std::string from, problem;
    if (!findPreset(input, preset, from, problem)) return fail(problem);
    // This is only a warning; the conversion goes on and can still end with status 0.
    if (!core::isValidText(preset.name)) {
        std::fprintf(stderr,
                     "kresl5: %s: the preset name is not valid UTF-8 text; its broken bytes are "
                     "written as U+FFFD\n",
                     shownPath(input).c_str());
    }
    if (!writeFile(output, core::writePreset(to, preset), force, problem)) return fail(problem);
    return 0;
}

} // namespace

void addPresetCommand(CLI::App& app, PresetCommand& preset) {
    preset.command = app.add_subcommand(
        "preset", "List the factory presets, show a preset, or convert a preset file from one "
                  "plug-in format to another. The type of a file follows its extension: " +
                      typeList() + ".");
    // Exactly one subcommand has to be given. runPresetCommand relies on this when it takes
    // convert for granted after ruling out list and show, and it lets show and convert share
    // preset.input.
    preset.command->require_subcommand(1);
    preset.list = preset.command->add_subcommand("list", "the factory presets, with their values");
    preset.show = preset.command->add_subcommand(
        "show", "the values of a preset file or a factory preset, and what they do at 44100 Hz");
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
    preset.convert->add_flag("--force", preset.force,
                             "replace an existing OUT even when it is write-protected (it keeps "
                             "its owner and permissions)");
}

int runPresetCommand(const PresetCommand& preset) {
    if (preset.list->parsed()) return list();
    if (preset.show->parsed()) return show(preset.input);
    return convert(preset.input, preset.output, preset.force);
}

std::string presetValues(const std::string& nameOrFile, float (&values)[kParameterCount]) {
    Preset preset;
    std::string from, problem;
    // On failure the caller's values stay untouched, since they are filled only at the end.
    if (!findPreset(nameOrFile, preset, from, problem)) return problem;
    // Clamped into 0 to 1, as a plug-in takes a loaded preset.
    ParameterSet parameters;
    core::applyPreset(preset, parameters);
    for (int32_t i = 0; i < kParameterCount; ++i) values[i] = parameters.get(i);
    return std::string();
}

} // namespace kresl5::render
