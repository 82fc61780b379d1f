// SPDX-License-Identifier: MIT
// The component's process call allocates nothing, takes no lock and calls no
// system-call wrapper, in float and double blocks, with parameter changes
// inside the block (more than the change list holds) and with 0 frames. The
// counting is the stress tests' stand-ins for the run-time functions; the
// effect, the buffers and the changes are made before counting starts.
#include <vector>

#include "audio_path.h"
#include "fixture.h"

namespace kresl5::vst3test {
namespace {

namespace path = kresl5::stress::audio_path;

template <typename Sample>
void expectQuietProcess(int32 sampleSize) {
    auto l = load();
    ASSERT_TRUE(l);
    ASSERT_TRUE(l.effect->start(48000.0, sampleSize));
    ParameterChanges changes;
    for (int32 i = 0; i < 300; ++i)
        changes.add(static_cast<ParamID>(i % 7), (i * 37) % 600, (i % 11) / 10.0);
    std::vector<Sample> in[2], out[2];
    for (int ch = 0; ch < 2; ++ch) {
        in[ch].assign(512, Sample(0.25));
        out[ch].assign(512, Sample(0));
    }
    const Sample* i2[2] = {in[0].data(), in[1].data()};
    Sample* o2[2] = {out[0].data(), out[1].data()};
    l.effect->process(i2, o2, 512); // the first call, outside the count

    for (int32 frames : {512, 0, 1}) {
        SCOPED_TRACE(frames);
        path::begin();
        const tresult r = l.effect->process(i2, o2, frames, &changes);
        const path::Counts c = path::end();
        EXPECT_EQ(r, kResultOk);
        EXPECT_EQ(c.total(), 0) << c.describe();
    }
}

TEST(Vst3AudioPath, FloatBlocksCallNothingOfTheSystem) { expectQuietProcess<float>(kSample32); }
TEST(Vst3AudioPath, DoubleBlocksCallNothingOfTheSystem) { expectQuietProcess<double>(kSample64); }

} // namespace
} // namespace kresl5::vst3test
