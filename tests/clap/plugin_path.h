// SPDX-License-Identifier: MIT
// The plug-in file under test: the build's own Kresl5.clap unless the
// KRESL5_PLUGIN environment variable names another.
#pragma once

#include <cstdlib>
#include <string>

namespace kresl5::test {

inline std::string clapPath() {
    if (const char* env = std::getenv("KRESL5_PLUGIN"); env && *env) return env;
    return KRESL5_PLUGIN_PATH;
}

} // namespace kresl5::test
