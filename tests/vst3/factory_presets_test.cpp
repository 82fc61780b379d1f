// SPDX-License-Identifier: MIT
// The factory presets as .vstpreset files, as a host meets them: the header
// names this component's class, the chunk list leads to the component state,
// and that state, given to setState and setComponentState, sets the table's
// values on both sides.
#include <dirent.h>

#include <fstream>
#include <iterator>
#include <set>

#include "fixture.h"
#include "kresl5/core/presets.h"

namespace kresl5::vst3test {
namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

uint64_t le64(const std::string& s, size_t at) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return v;
}

// The bytes of the chunk with this id, found through the file's list.
std::string chunk(const std::string& file, const char* id) {
    const uint64_t list = le64(file, 40);
    if (list + 8 > file.size() || file.compare(list, 4, "List") != 0) return "";
    const uint32_t count = static_cast<uint32_t>(le64(file, list + 4) & 0xFFFFFFFF);
    for (uint32_t i = 0; i < count && list + 8 + 20 * (i + 1) <= file.size(); ++i) {
        const size_t entry = list + 8 + 20 * i;
        if (file.compare(entry, 4, id) != 0) continue;
        const uint64_t at = le64(file, entry + 4), size = le64(file, entry + 12);
        return at + size <= file.size() ? file.substr(at, size) : "";
    }
    return "";
}

TEST(Vst3FactoryPresets, EachFileLoadsTheTablesValuesIntoComponentAndController) {
    auto l = load();
    ASSERT_TRUE(l);
    PClassInfo info{};
    ASSERT_EQ(l.module->factory()->vtbl->getClassInfo(l.module->factory(), 0, &info), kResultOk);
    std::set<std::string> files;
    if (DIR* d = opendir(KRESL5_VST3_PRESETS)) {
        while (dirent* e = readdir(d)) files.insert(e->d_name);
        closedir(d);
    }
    for (const core::FactoryPreset& p : core::kFactoryPresets) {
        SCOPED_TRACE(p.name);
        const std::string name = std::string(p.name) + ".vstpreset";
        ASSERT_EQ(files.count(name), 1u);
        const std::string file = slurp(std::string(KRESL5_VST3_PRESETS) + "/" + name);
        ASSERT_GE(file.size(), 48u);
        EXPECT_EQ(file.substr(0, 4), "VST3");
        EXPECT_EQ(tuidText(reinterpret_cast<const char*>(info.cid)), file.substr(8, 32));
        const std::string state = chunk(file, "Comp");
        ASSERT_EQ(state.size(), 24u);
        EXPECT_NE(chunk(file, "Info").find("value=\"" + std::string(p.name) + "\""),
                  std::string::npos);

        const auto [component, controller] =
            l.effect->loadState(std::vector<uint8_t>(state.begin(), state.end()));
        EXPECT_EQ(component, kResultOk);
        EXPECT_EQ(controller, kResultOk);
        EXPECT_EQ(l.effect->state(), stateOf(p.values));
        for (ParamID id = 0; id < 6; ++id)
            EXPECT_EQ(l.effect->controller()->vtbl->getParamNormalized(l.effect->controller(), id),
                      static_cast<double>(p.values[id]));
    }
}

} // namespace
} // namespace kresl5::vst3test
