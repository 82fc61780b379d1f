// SPDX-License-Identifier: MIT
// The preset command of kresl5 (list, show, convert) and the presets that
// the render command takes.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "kresl5/parameters.h"

namespace kresl5::render {

struct PresetCommand {
    CLI::App* command = nullptr;
    CLI::App* list = nullptr;
    CLI::App* show = nullptr;
    CLI::App* convert = nullptr;
    std::string input;
    std::string output;
    bool force = false;
};

// Adds `preset list`, `preset show FILE|NAME` and `preset convert IN OUT`.
void addPresetCommand(CLI::App& app, PresetCommand& preset);

// Runs whichever of them was given; the exit status.
int runPresetCommand(const PresetCommand& preset);

// The values of a factory preset named by its name or key, or of a preset
// file; an empty string, or the one-line reason it cannot be had.
std::string presetValues(const std::string& nameOrFile, float (&values)[kParameterCount]);

} // namespace kresl5::render
