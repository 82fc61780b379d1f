// SPDX-License-Identifier: MIT
// The options of kresl5 for its manual page and README (option_list.cpp).
#pragma once

#include <CLI/CLI.hpp>

namespace kresl5::render {

// Writes what argv asks for from the defined command line; the exit status.
int printOptionList(const CLI::App& app, int argc, char** argv);

} // namespace kresl5::render
