// SPDX-License-Identifier: MIT
// A preset moves between the VST 2.4 and the VST 3 builds of the same
// platform: the VST 2.4 chunk loads as the VST 3 state and the other way
// round, with the same values on both sides.
#include "fixture.h"
#include "kresl5/vsthost.h"

namespace kresl5::vst3test {
namespace {

TEST(Vst3State, PresetsMoveBetweenTheVst2AndVst3Builds) {
    std::string error;
    auto vst2 = host::Plugin::open(KRESL5_VST2_PLUGIN_PATH, error);
    ASSERT_TRUE(vst2 && vst2->ok()) << error;
    auto l = load();
    ASSERT_TRUE(l);

    const float there[6] = {0.25f, 0.7f, 0.125f, 0.9f, 0.5f, 0.3f};
    for (int32_t i = 0; i < 6; ++i) vst2->setParameter(i, there[i]);
    const std::vector<uint8_t> chunk = vst2->getChunk();
    const auto [component, controller] = l.effect->loadState(chunk);
    EXPECT_EQ(component, kResultOk);
    EXPECT_EQ(controller, kResultOk);
    EXPECT_EQ(l.effect->state(), chunk);
    for (ParamID id = 0; id < 6; ++id)
        EXPECT_EQ(l.effect->controller()->vtbl->getParamNormalized(l.effect->controller(), id),
                  there[id]);

    const float back[6] = {0.0f, 1.0f, 0.625f, 0.1f, 0.2f, 0.75f};
    ASSERT_EQ(l.effect->loadState(stateOf(back)).first, kResultOk);
    EXPECT_EQ(vst2->setChunk(l.effect->state()), 0);
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(vst2->getParameter(i), back[i]);
}

} // namespace
} // namespace kresl5::vst3test
