// SPDX-License-Identifier: MIT
// The 24-byte state chunk and the program name.
#include <cmath>
#include <limits>
#include <vector>

#include "plugin_fixture.h"

namespace kresl5::test {
namespace {

using namespace kresl5::vst;

// Checks how the plug-in saves and loads its six parameters as raw float bits, and how it stores a
// program name. chunkOf builds the byte images that tests load or expect, low byte first, so the
// layout does not depend on the machine running the test. The fixture opens a fresh plug-in for
// each test; parameterBits then reads the stored values back by index, which shows a load's effect
// without going through a second chunk.
std::vector<uint8_t> chunkOf(const std::vector<float>& values) {
    std::vector<uint8_t> bytes;
    for (float v : values) {
        const uint32_t b = bitsOf(v);
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(b >> (8 * i)));
    }
    return bytes;
}

class Chunk : public ::testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body, so the tests use plugin without
    // checking it.
    void SetUp() override {
        plugin = openPlugin();
        ASSERT_TRUE(plugin && plugin->ok());
    }
    // Bits rather than floats are compared, since NaN never equals itself and -0.0f equals 0.0f.
    std::vector<uint32_t> parameterBits() {
        std::vector<uint32_t> bits;
        for (int i = 0; i < 6; ++i) bits.push_back(bitsOf(plugin->getParameter(i)));
        return bits;
    }
    std::unique_ptr<host::Plugin> plugin;
};

TEST_F(Chunk, NewInstanceGivesTheDefaultsForProgramAndBank) {
    // 1.0f is 0x3F800000, so low byte first it reads 00 00 80 3F; the six values are 1, 1, 0, 1,
    // 0, 1.
    const std::vector<uint8_t> expected = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F,
                                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F,
                                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F};
    for (bool program : {false, true}) {
        VstIntPtr answer = 0;
        EXPECT_EQ(plugin->getChunk(program, &answer), expected);
        EXPECT_EQ(answer, 24);
    }
}

// Only values below 0 or above 1 are replaced: -1e-30f becomes 0 and 1.0000001f, the next float
// above 1, becomes 1, while -0.0f is not below 0 and keeps its sign bit.
TEST_F(Chunk, LoadingClampsEachValue) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        std::vector<float> in;
        std::vector<float> stored;
    } table[] = {
        {{-0.5f, 1.5f, 0.25f, 1.0f, 0.0f, 2.0f}, {0.0f, 1.0f, 0.25f, 1.0f, 0.0f, 1.0f}},
        {{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}},
        {{-inf, inf, -1e-30f, 1.0000001f, -0.0f, 1e30f}, {0.0f, 1.0f, 0.0f, 1.0f, -0.0f, 1.0f}},
        // Not below 0 and not above 1: stored as read.
        {{nan, 0.5f, nan, 0.5f, nan, 0.5f}, {nan, 0.5f, nan, 0.5f, nan, 0.5f}},
    };
    for (const auto& row : table) {
        for (bool program : {false, true}) {
            EXPECT_EQ(plugin->setChunk(chunkOf(row.in), program), 0);
            std::vector<uint32_t> expected;
            for (float v : row.stored) expected.push_back(bitsOf(v));
            EXPECT_EQ(parameterBits(), expected);
            EXPECT_EQ(plugin->getChunk(program), chunkOf(row.stored));
        }
    }
}

// setParameter stores 5 and -2 as given and the chunk carries them; the range is applied only on
// load, giving 1 and 0. The other four still hold their defaults.
TEST_F(Chunk, OutOfRangeParameterComesOutUnchangedAndClampsOnReload) {
    plugin->setParameter(0, 5.0f);
    plugin->setParameter(3, -2.0f);
    const auto saved = plugin->getChunk();
    EXPECT_EQ(saved, chunkOf({5.0f, 1.0f, 0.0f, -2.0f, 0.0f, 1.0f}));
    EXPECT_EQ(plugin->setChunk(saved), 0);
    EXPECT_EQ(plugin->getParameter(0), 1.0f);
    EXPECT_EQ(plugin->getParameter(3), 0.0f);
}

TEST_F(Chunk, HandedOutBufferStaysUnchangedUntilTheNextChunkRequest) {
    void* data = nullptr;
    ASSERT_EQ(plugin->dispatch(effGetChunk, 0, 0, &data), 24);
    ASSERT_NE(data, nullptr);
    // The bytes are copied because data points at memory the plug-in keeps; the later check reads
    // through the same pointer.
    std::vector<uint8_t> before(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + 24);
    plugin->setParameter(0, 0.3f);
    plugin->setChunk(chunkOf({0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f}));
    plugin->parameterDisplay(0);
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + 24),
              before);
}

TEST_F(Chunk, LongerChunkReadsOnlyTheFirst24Bytes) {
    auto bytes = chunkOf({0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
    // A loader that took the last 24 of these 32 bytes would store NaN bits and fail the
    // comparison.
    for (int i = 0; i < 8; ++i) bytes.push_back(0xFF);
    EXPECT_EQ(plugin->setChunk(bytes), 0);
    EXPECT_EQ(plugin->getChunk(), chunkOf({0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}));
}

// Each short chunk sits at the very end of its own allocation, so a read past
// it shows under AddressSanitizer.
TEST_F(Chunk, ShortOrMissingChunkReadsNothingAndChangesNothing) {
    // 0.75 is neither the default 1 nor the 0 held in the buffers below, so a reset and a partial
    // load would both show.
    plugin->setParameter(1, 0.75f);
    const auto before = parameterBits();
    for (VstIntPtr size : {VstIntPtr{0}, VstIntPtr{1}, VstIntPtr{4}, VstIntPtr{23}}) {
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[size > 0 ? size : 1]);
        std::memset(bytes.get(), 0, static_cast<size_t>(size > 0 ? size : 1));
        EXPECT_EQ(plugin->setChunk(bytes.get(), size), 0);
        EXPECT_EQ(parameterBits(), before) << size;
    }
    // Here 24 readable zero bytes do exist, so a negative size taken as a huge unsigned one would
    // load them and change the parameters.
    for (VstIntPtr size : {VstIntPtr{-1}, VstIntPtr{-24}, std::numeric_limits<VstIntPtr>::min()}) {
        uint8_t bytes[24] = {};
        EXPECT_EQ(plugin->setChunk(bytes, size), 0);
        EXPECT_EQ(parameterBits(), before) << size;
    }
    for (VstIntPtr size : {VstIntPtr{0}, VstIntPtr{24}, VstIntPtr{1000}}) {
        EXPECT_EQ(plugin->setChunk(nullptr, size), 0);
        EXPECT_EQ(parameterBits(), before) << size;
    }
}

// 24 is the smallest size that loads; 23 above changes nothing.
TEST_F(Chunk, ExactlySizedChunkIsRead) {
    const auto source = chunkOf({0.0f, 0.5f, 1.0f, 0.5f, 0.0f, 0.5f});
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[24]);
    std::memcpy(bytes.get(), source.data(), 24);
    EXPECT_EQ(plugin->setChunk(bytes.get(), 24), 0);
    EXPECT_EQ(plugin->getChunk(), source);
}

TEST_F(Chunk, GetChunkWithoutAnAnswerPointerIsIgnored) {
    EXPECT_EQ(plugin->dispatch(effGetChunk, 0, 0, nullptr), 0);
    EXPECT_EQ(plugin->getChunk().size(), 24u);
}

TEST_F(Chunk, ChunkDoesNotTouchTheProgramName) {
    plugin->setProgramName("Kept");
    plugin->setChunk(chunkOf({0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f}));
    EXPECT_EQ(plugin->programName(), "Kept");
}

TEST_F(Chunk, ProgramNameIsCutTo24Characters) {
    const struct {
        std::string in;
        std::string stored;
    } table[] = {
        {"Short", "Short"},
        {"", ""},
        {"abcdefghijklmnopqrstuvwx", "abcdefghijklmnopqrstuvwx"},
        {"abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvwx"},
    };
    for (const auto& row : table) {
        plugin->setProgramName(row.in);
        unsigned char buffer[40];
        std::memset(buffer, kFill, sizeof buffer);
        EXPECT_EQ(plugin->dispatch(effGetProgramName, 0, 0, buffer), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer)), row.stored);
        // 24 characters and the NUL make 25 bytes, written whatever the name's length, so a host
        // buffer needs that much room even for an empty name.
        EXPECT_EQ(writtenPrefix(buffer, sizeof buffer), 25u) << row.in;
        EXPECT_EQ(buffer[24], 0);
    }
}

TEST_F(Chunk, UnterminatedProgramNameIsReadNoFurtherThan24Characters) {
    // 24 characters and no NUL, at the end of their allocation.
    std::unique_ptr<char[]> name(new char[24]);
    std::memset(name.get(), 'n', 24);
    EXPECT_EQ(plugin->dispatch(effSetProgramName, 0, 0, name.get()), 0);
    EXPECT_EQ(plugin->programName(), std::string(24, 'n'));
}

TEST_F(Chunk, NullProgramNameIsIgnored) {
    plugin->setProgramName("Before");
    EXPECT_EQ(plugin->dispatch(effSetProgramName, 0, 0, nullptr), 0);
    EXPECT_EQ(plugin->programName(), "Before");
}

} // namespace
} // namespace kresl5::test
