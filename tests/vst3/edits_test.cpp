// SPDX-License-Identifier: MIT
// Values a host sets through the controller, and the process context, as the
// built bundle meets them: a save made before any block has run holds the
// values last set through the controller (the controller tells the component
// through the connection, in a message the host makes, or in its own when
// the host makes none); a block's changes or a state load supersede them; the
// audio takes its values only from the changes inside the blocks, so its bits
// are those of an instance that was never told. The component asks for no
// process context and reads none.
#include <cstring>
#include <string>
#include <vector>

#include "fixture.h"
#include "kresl5/parameters.h"

namespace kresl5::vst3test {
namespace {

using kresl5::kKresl;
using kresl5::kOutput;
using kresl5::kSquare;

std::unique_ptr<Effect> makeEffect(Module& m, bool hostMessages) {
    std::string error;
    auto e = Effect::create(m.factory(), error, hostMessages);
    EXPECT_TRUE(e) << error;
    return e;
}

void set(Effect& e, ParamID id, double value) {
    IEditController* c = e.controller();
    EXPECT_EQ(c->vtbl->setParamNormalized(c, id, value), kResultOk);
}

TEST(Vst3Edits, ASaveWithoutProcessingHoldsTheValuesSetThroughTheController) {
    const struct {
        const char* name;
        bool hostMessages;
        bool started;
    } cases[] = {
        {"host's messages, never started", true, false},
        {"host's messages, processing but no block yet", true, true},
        {"the plug-in's own messages, never started", false, false},
        {"the plug-in's own messages, processing but no block yet", false, true},
    };
    auto m = openModule();
    ASSERT_TRUE(m);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        auto e = makeEffect(*m, k.hostMessages);
        ASSERT_TRUE(e);
        if (k.started) {
            ASSERT_TRUE(e->start(48000.0, kSample32));
        }
        set(*e, kSquare, 0.75);
        set(*e, kOutput, 0.25);
        set(*e, kKresl, -0.5); // stored clamped, on both sides
        float expected[6] = {0.0f, 1.0f, 0.75f, 1.0f, 0.0f, 0.25f};
        EXPECT_EQ(e->state(), stateOf(expected));
        EXPECT_EQ(e->messagesMade() > 0, k.hostMessages);

        // A block's change to Square is newer than the controller's value for
        // Square, and for nothing else.
        if (k.started) {
            std::vector<float> l(16, 0.1f), r(16, -0.1f);
            const float* in[2] = {l.data(), r.data()};
            float* out[2] = {l.data(), r.data()};
            ParameterChanges changes;
            changes.add(kSquare, 3, 0.5);
            ASSERT_EQ(e->process(in, out, 16, &changes), kResultOk);
            expected[kSquare] = 0.5f;
            EXPECT_EQ(e->state(), stateOf(expected));
        }
        // A loaded state supersedes every value told before.
        const float loaded[6] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
        const auto results = e->loadState(stateOf(loaded));
        EXPECT_EQ(results.first, kResultOk);
        EXPECT_EQ(results.second, kResultOk);
        EXPECT_EQ(e->state(), stateOf(loaded));
    }
}

// Runs the same blocks (in place, each with one change inside) through two
// instances; tells only the first one's controller other values before each
// block; the outputs must be the same bits.
TEST(Vst3Edits, BlocksTakeTheirValuesOnlyFromTheirOwnChanges) {
    auto m = openModule();
    ASSERT_TRUE(m);
    std::srand(2027);
    auto told = makeEffect(*m, true);
    std::srand(2027);
    auto quiet = makeEffect(*m, true);
    ASSERT_TRUE(told && quiet);
    ASSERT_TRUE(told->start(44100.0, kSample32));
    ASSERT_TRUE(quiet->start(44100.0, kSample32));
    constexpr int32 kFrames = 256;
    std::vector<float> a[2], b[2];
    for (int c = 0; c < 2; ++c) a[c] = b[c] = std::vector<float>(kFrames);
    ParameterChanges changes;
    for (int32 block = 0; block < 40; ++block) {
        for (int32 f = 0; f < kFrames; ++f)
            for (int c = 0; c < 2; ++c)
                a[c][f] = b[c][f] =
                    static_cast<float>(((block * kFrames + f) * (c + 3)) % 97) / 48.0f - 1.0f;
        set(*told, static_cast<ParamID>(block % 6), (block % 5) / 4.0);
        changes.clear();
        changes.add(static_cast<ParamID>((block + 1) % 6), block % kFrames, (block % 7) / 6.0);
        const float* inA[2] = {a[0].data(), a[1].data()};
        float* outA[2] = {a[0].data(), a[1].data()};
        const float* inB[2] = {b[0].data(), b[1].data()};
        float* outB[2] = {b[0].data(), b[1].data()};
        ASSERT_EQ(told->process(inA, outA, kFrames, &changes), kResultOk);
        ASSERT_EQ(quiet->process(inB, outB, kFrames, &changes), kResultOk);
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ(std::memcmp(a[c].data(), b[c].data(), kFrames * sizeof(float)), 0)
                << "block " << block << " channel " << c;
    }
}

// Four blocks of the same input and changes through both instances; the
// outputs must be the same bits.
template <typename Sample>
void expectSameBlocks(Effect& with, Effect& without) {
    for (int32 block = 0; block < 4; ++block) {
        std::vector<Sample> x[2], y[2];
        for (int c = 0; c < 2; ++c)
            x[c] = y[c] =
                std::vector<Sample>(100, static_cast<Sample>(0.3 * (c + 1) - 0.01 * block));
        ParameterChanges changes;
        changes.add(kKresl, 10 * block, 0.4);
        const Sample* ix[2] = {x[0].data(), x[1].data()};
        Sample* ox[2] = {x[0].data(), x[1].data()};
        const Sample* iy[2] = {y[0].data(), y[1].data()};
        Sample* oy[2] = {y[0].data(), y[1].data()};
        ASSERT_EQ(with.process(ix, ox, 100, &changes), kResultOk);
        ASSERT_EQ(without.process(iy, oy, 100, &changes), kResultOk);
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(std::memcmp(x[c].data(), y[c].data(), 100 * sizeof(Sample)), 0);
    }
}

// The component needs nothing of the host's transport or tempo: it says so,
// and blocks handed a context (here bytes no reader could make sense of) give
// the same bits as blocks handed none.
TEST(Vst3ProcessContext, NoneIsRequiredAndNoneIsRead) {
    auto m = openModule();
    ASSERT_TRUE(m);
    std::srand(7);
    auto with = makeEffect(*m, true);
    std::srand(7);
    auto without = makeEffect(*m, true);
    ASSERT_TRUE(with && without);

    void* obj = nullptr;
    FUnknown* component = asUnknown(with->component());
    ASSERT_EQ(
        component->vtbl->queryInterface(component, iidBytes(kIProcessContextRequirementsIid), &obj),
        kResultOk);
    auto* requirements = static_cast<IProcessContextRequirements*>(obj);
    EXPECT_EQ(requirements->vtbl->getProcessContextRequirements(requirements), 0u);
    vst3::release(requirements);

    std::vector<unsigned char> garbage(4096, 0xFF);
    with->setProcessContext(reinterpret_cast<ProcessContext*>(garbage.data()));
    for (int32 size : {kSample32, kSample64}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(with->start(48000.0, size));
        ASSERT_TRUE(without->start(48000.0, size));
        if (size == kSample64)
            expectSameBlocks<double>(*with, *without);
        else
            expectSameBlocks<float>(*with, *without);
        with->stop();
        without->stop();
    }
}

} // namespace
} // namespace kresl5::vst3test
