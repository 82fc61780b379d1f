// SPDX-License-Identifier: MIT
#include <cstring>

#include "stress_support.h"

// Lets GoogleTest read its own flags first, then sets the plug-in path before any test runs.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--plugin=", 9) == 0) kresl5::stress::setPluginPath(argv[i] + 9);
    return RUN_ALL_TESTS();
}
