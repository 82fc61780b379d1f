#include <gtest/gtest.h>

#include "kresl5/engine.h"

namespace {

kresl5::ParameterSet::Snapshot with(int index, float value) {
    kresl5::ParameterSet::Snapshot s{};
    for (int i = 0; i < kresl5::kParameterCount; ++i) s.value[i] = kresl5::kParameters[i].defaultValue;
    s.value[index] = value;
    return s;
}

TEST(BlockValues, Smoke) {
    auto b = kresl5::makeBlockValues(44100.0, with(kresl5::kBright, 0.0f));
    EXPECT_EQ(b.rateScale, 1.0);
    EXPECT_EQ(b.brightLength, 4);
}

} // namespace
