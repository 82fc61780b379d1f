// SPDX-License-Identifier: MIT
// The factory presets as .fxp program files, as a VST 2.4 host meets them:
// the header names this plug-in, its chunk loads through effSetChunk and sets
// the table's values, and the program the host then saves is the same file.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kresl5/core/presets.h"
#include "plugin_fixture.h"

namespace kresl5::test {
namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

uint32_t be32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return v;
}

std::string be(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// The program file a host writes from what the plug-in answers.
std::string programFile(const vst::AEffect& effect, const std::string& name,
                        const std::vector<uint8_t>& chunk) {
    std::string field = name;
    field.resize(28, '\0');
    const std::string body =
        "FPCh" + be(1) + be(static_cast<uint32_t>(effect.uniqueID)) +
        be(static_cast<uint32_t>(effect.version)) + be(static_cast<uint32_t>(effect.numParams)) +
        field + be(static_cast<uint32_t>(chunk.size())) + std::string(chunk.begin(), chunk.end());
    return "CcnK" + be(static_cast<uint32_t>(body.size())) + body;
}

TEST(VstFactoryPresets, EachProgramFileLoadsTheTablesValuesAndSavesBackTheSame) {
    auto plugin = openPlugin();
    ASSERT_TRUE(plugin && plugin->ok());
    const vst::AEffect& effect = *plugin->effect();
    for (const core::FactoryPreset& p : core::kFactoryPresets) {
        SCOPED_TRACE(p.name);
        const std::string file = slurp(std::string(KRESL5_FXP_PRESETS) + "/" + p.name + ".fxp");
        ASSERT_EQ(file.size(), 84u);
        EXPECT_EQ(file.substr(0, 4), "CcnK");
        EXPECT_EQ(be32(file, 4), 76u);
        EXPECT_EQ(file.substr(8, 4), "FPCh");
        EXPECT_EQ(be32(file, 16), static_cast<uint32_t>(effect.uniqueID));
        EXPECT_EQ(be32(file, 20), static_cast<uint32_t>(effect.version));
        EXPECT_EQ(be32(file, 24), static_cast<uint32_t>(effect.numParams));
        EXPECT_EQ(std::string(file.c_str() + 28), p.name);
        ASSERT_EQ(be32(file, 56), 24u);
        const std::vector<uint8_t> chunk(file.begin() + 60, file.end());
        EXPECT_EQ(plugin->setChunk(chunk, true), 0);
        for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(plugin->getParameter(i), p.values[i]);
        EXPECT_EQ(programFile(effect, p.name, plugin->getChunk(true)), file);
    }
}

} // namespace
} // namespace kresl5::test
