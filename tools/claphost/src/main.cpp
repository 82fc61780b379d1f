// SPDX-License-Identifier: MIT
// kresl5-claphost: loads a CLAP plug-in file through clap_entry, prints what
// a host learns of it, then runs the host's checks (or only the named ones).
// Exit status 0 when every check passed, 1 when one failed, 2 when the file
// could not be read.
// Usage: kresl5-claphost FILE.clap [--transcript-only] [CHECK...]
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kresl5/claphost.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE.clap [--transcript-only] [CHECK...]\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    bool transcriptOnly = false;
    std::vector<std::string> only;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--transcript-only") == 0)
            transcriptOnly = true;
        else
            only.push_back(argv[i]);
    }
    std::string error;
    const std::string text = kresl5::host::transcript(path, error);
    if (text.empty()) {
        std::fprintf(stderr, "kresl5-claphost: %s\n", error.c_str());
        return 2;
    }
    std::fputs(text.c_str(), stdout);
    if (transcriptOnly) return 0;

    int passed = 0, failed = 0;
    for (const auto& check : kresl5::host::checks()) {
        if (!only.empty() && std::find(only.begin(), only.end(), check.name) == only.end())
            continue;
        const std::string problem = check.run(path);
        if (problem.empty()) {
            std::printf("check %-28s ok\n", check.name);
            ++passed;
        } else {
            std::printf("check %-28s FAILED\n%s\n", check.name, problem.c_str());
            ++failed;
        }
    }
    std::printf("checks: %d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
