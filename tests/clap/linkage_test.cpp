// What the built Kresl5.clap shows the system's loader: its file name, its one
// exported symbol and the libraries it needs.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

const std::string kPlugin = KRESL5_PLUGIN_PATH;

std::string tool(const char* program, const char* options) {
    const std::string command = std::string(program) + " " + options + " '" + kPlugin + "'";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << command;
    return out;
}

TEST(Linkage, FileNameIsKresl5Clap) {
    EXPECT_EQ(kPlugin.substr(kPlugin.find_last_of('/') + 1), "Kresl5.clap");
}

TEST(Linkage, ExportsOnlyClapEntryAsData) {
    std::istringstream lines(tool(KRESL5_NM, "-D --defined-only"));
    std::set<std::string> names;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        names.insert(line.substr(line.find_last_of(' ') + 1));
        EXPECT_NE(line.find(" D clap_entry"), std::string::npos) << line;
    }
    EXPECT_EQ(names, (std::set<std::string>{"clap_entry"}));
}

TEST(Linkage, NeedsOnlyTheCAndCxxRunTimes) {
    std::istringstream lines(tool(KRESL5_READELF, "-d -W"));
    std::regex needed(R"(\(NEEDED\).*\[(.*)\])");
#ifdef KRESL5_SANITIZED
    std::regex allowed(R"((libc|libm|libstdc\+\+|libgcc_s|libasan|libubsan)\.so\.\d+|ld-linux.*\.so\.\d+)");
#else
    std::regex allowed(R"((libc|libm|libstdc\+\+|libgcc_s)\.so\.\d+|ld-linux.*\.so\.\d+)");
#endif
    int count = 0;
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, needed)) continue;
        ++count;
        EXPECT_TRUE(std::regex_match(m[1].str(), allowed)) << m[1].str();
    }
    EXPECT_GT(count, 0);
}

} // namespace
