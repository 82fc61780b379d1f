// SPDX-License-Identifier: MIT
// What a built Linux plug-in library shows the system's loader, read with the
// binutils the build found: the output of a tool run on the file, its defined
// dynamic symbols, and a check that it needs only the C library.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace kresl5::test {

// The standard output of `program options 'file'`; the exit status must be 0.
inline std::string toolOutput(const std::string& program, const std::string& options,
                              const std::string& file) {
    const std::string command = program + " " + options + " '" + file + "'";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << command;
    return out;
}

// The names of the defined dynamic symbols, from `nm -D --defined-only`.
inline std::set<std::string> exportedNames(const std::string& nm, const std::string& file) {
    std::istringstream lines(toolOutput(nm, "-D --defined-only", file));
    std::set<std::string> names;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) names.insert(line.substr(line.find_last_of(' ') + 1));
    return names;
}

// Whether the test program is part of a sanitizer build (its CMake defines
// KRESL5_SANITIZED there).
#ifdef KRESL5_SANITIZED
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif

// Every library the file needs (from `readelf -d`) is part of the C library:
// the C++ run-time and libgcc are linked in. Sanitizer builds link them
// dynamically, beside the sanitizers' run-times. There is at least one.
// also: more libraries allowed, as a pattern (a window's X11 connection).
inline void expectOnlyRunTimesNeeded(const std::string& readelf, const std::string& file,
                                     bool sanitized = kSanitizedBuild,
                                     const std::string& also = "") {
    std::istringstream lines(toolOutput(readelf, "-d -W", file));
    const std::regex needed(R"(\(NEEDED\).*\[(.*)\])");
    const std::regex allowed(
        std::string(
            sanitized
                ? R"((libc|libm|libstdc\+\+|libgcc_s|libasan|libubsan)\.so\.\d+|ld-linux.*\.so\.\d+)"
                : R"((libc|libm)\.so\.\d+|ld-linux.*\.so\.\d+)") +
        (also.empty() ? "" : "|" + also));
    int count = 0;
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, needed)) continue;
        ++count;
        EXPECT_TRUE(std::regex_match(m[1].str(), allowed)) << m[1].str();
    }
    EXPECT_GT(count, 0);
}

} // namespace kresl5::test
