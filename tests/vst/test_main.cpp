// SPDX-License-Identifier: MIT
#include <cstdlib>
#include <cstring>

#include "plugin_fixture.h"

namespace kresl5::test {

namespace {
// Built on first use. main writes through this reference, and pluginPath hands it out as const.
std::string& path() {
    static std::string p;
    return p;
}
} // namespace

const std::string& pluginPath() { return path(); }

std::unique_ptr<host::Plugin> openPlugin(const host::HostOptions& options) {
    std::string error;
    auto plugin = host::Plugin::open(pluginPath(), error, options);
    // Does not stop the caller, so a null plug-in is still returned and must be checked for.
    EXPECT_TRUE(plugin) << error;
    return plugin;
}

} // namespace kresl5::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string& p = kresl5::test::path();
    p = KRESL5_PLUGIN_PATH;
    // An empty variable counts as unset. The arguments are read afterwards and override it, the
    // last one winning.
    if (const char* env = std::getenv("KRESL5_PLUGIN"); env && *env) p = env;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--plugin=", 9) == 0) p = argv[i] + 9;
    return RUN_ALL_TESTS();
}
