// SPDX-License-Identifier: MIT
// Dispatcher requests and parameter entries: identity, the interface's default
// answers, capabilities, parameter values and the text requests' buffers.
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "plugin_fixture.h"

namespace kresl5::test {
namespace {

using namespace kresl5::vst;

class Requests : public ::testing::Test {
protected:
    // Each test gets a new instance, so values set in one test do not reach another. A fatal
    // failure in SetUp keeps GoogleTest from running the test body, which is why the tests use
    // plugin without checking it.
    void SetUp() override {
        plugin = openPlugin();
        ASSERT_TRUE(plugin && plugin->ok());
    }
    std::unique_ptr<host::Plugin> plugin;
};

// One dispatcher call and its answer. The pointer argument is not part of the row, so every
// request in the table goes out with the dispatch helper's default for it.
struct Answer {
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    VstIntPtr expected;
};

// Requests answered with a number, asked twice each (answers never change).
TEST_F(Requests, NumericAnswers) {
    // effSetTotalSampleToProcess is the one request here that echoes its value, negative and zero
    // included. The rows given as bare numbers, among them a negative opcode, must answer 0.
    const Answer table[] = {
        {effGetVendorVersion, 0, 0, 1000},
        {effGetPlugCategory, 0, 0, 1},
        {effIdentify, 0, 0, 0x4E764566},
        {effGetVstVersion, 0, 0, 2400},
        {effGetCurrentMidiProgram, 0, 0, -1},
        {effSetTotalSampleToProcess, 0, 12345, 12345},
        {effSetTotalSampleToProcess, 0, 0, 0},
        {effSetTotalSampleToProcess, 0, -7, -7},
        {effGetTailSize, 0, 0, 0},
        {effGetProgram, 0, 0, 0},
        {effOpen, 0, 0, 0},
        {effSetSampleRate, 0, 0, 0},
        {effSetBlockSize, 0, 256, 0},
        {effMainsChanged, 0, 1, 0},
        {effMainsChanged, 0, 0, 0},
        {effString2Parameter, 0, 0, 0},
        {effGetParameterProperties, 0, 0, 0},
        {effGetProgramNameIndexed, 0, 0, 0},
        {effSetProcessPrecision, 0, 1, 0},
        {effGetNumMidiInputChannels, 0, 0, 0},
        {effProcessEvents, 0, 0, 0},
        {effSetBypass, 0, 1, 0},
        {effStartProcess, 0, 0, 0},
        {effStopProcess, 0, 0, 0},
        {9, 0, 0, 0},
        {200, 0, 0, 0},
        {-5, 0, 0, 0},
        // editor requests: no editor
        {effEditGetRect, 0, 0, 0},
        {effEditOpen, 0, 0, 0},
        {effEditClose, 0, 0, 0},
        {effEditIdle, 0, 0, 0},
        {effEditKeyDown, 0, 0, 0},
        {effEditKeyUp, 0, 0, 0},
        {effSetEditKnobMode, 0, 0, 0},
    };
    // The whole table runs before it repeats, so the second pass also sees whatever state the
    // first one left behind, for example after effMainsChanged went on and off.
    for (int pass = 0; pass < 2; ++pass)
        for (const Answer& a : table)
            EXPECT_EQ(plugin->dispatch(a.opcode, a.index, a.value), a.expected)
                << "opcode " << a.opcode << " value " << a.value;
}

TEST_F(Requests, EveryParameterIndexCanBeAutomated) {
    // The answer does not depend on the index: 6, -1 and INT_MAX lie outside the six parameters
    // and still get 1.
    for (VstInt32 index : {0, 1, 2, 3, 4, 5, 6, -1, INT_MAX})
        EXPECT_EQ(plugin->dispatch(effCanBeAutomated, index), 1) << index;
}

TEST_F(Requests, EditorRequestsLeaveTheHostPointerAlone) {
    // The pointer starts out holding its own address, so a null or any other pointer written by
    // the request would show in the comparison below.
    void* rect = &rect;
    EXPECT_EQ(plugin->dispatch(effEditGetRect, 0, 0, &rect), 0);
    EXPECT_EQ(rect, &rect);
}

TEST_F(Requests, ProgramRequestsChangeNothing) {
    // Setting a program answers 0 whatever the number, and the current program stays 0, even for
    // the largest pointer-sized value.
    for (VstIntPtr program : {VstIntPtr{0}, VstIntPtr{1}, VstIntPtr{5}, VstIntPtr{-1},
                              std::numeric_limits<VstIntPtr>::max()}) {
        EXPECT_EQ(plugin->dispatch(effSetProgram, 0, program), 0);
        EXPECT_EQ(plugin->dispatch(effGetProgram), 0) << program;
    }
    EXPECT_EQ(plugin->programName(), "Default");
}

TEST_F(Requests, CanDo) {
    // Names must match exactly: a capital letter, a trailing space, a missing last letter or an
    // extra one each turns 1 into -1.
    const struct {
        const char* text;
        VstIntPtr expected;
    } table[] = {
        {"plugAsChannelInsert", 1},  {"plugAsSend", 1},     {"x2in2out", 1},
        {"PlugAsSend", -1},          {"x2in2out ", -1},     {"", -1},
        {"receiveVstMidiEvent", -1}, {"plugAs", -1},        {"x2in2outx", -1},
        {"plugAsChannelInser", -1},  {"sendVstEvents", -1}, {"bypass", -1},
    };
    for (const auto& row : table) EXPECT_EQ(plugin->canDo(row.text), row.expected) << row.text;
    // A null text gets the same answer as an unknown name.
    EXPECT_EQ(plugin->dispatch(effCanDo, 0, 0, nullptr), -1);
}

// A text request into a buffer full of kFill: the answer, the text, and how
// many leading bytes the request may write (text, then NUL up to the limit).
struct TextCase {
    VstInt32 opcode;
    VstInt32 index;
    const char* text;
    // Counts the text and its padding together, so it must be larger than the text's length.
    // "Kresl5" with a limit of 32 means 6 letters followed by 26 NUL bytes.
    size_t written;
    VstIntPtr answer;
};

// Checks the buffer in three zones: the text, the NUL padding up to c.written, and the rest, which
// must still hold kFill.
void checkText(host::Plugin& plugin, const TextCase& c) {
    // Twice the largest limit in the table, 64, so at least 64 bytes remain behind the text to
    // show an overrun.
    unsigned char buffer[128];
    std::memset(buffer, kFill, sizeof buffer);
    EXPECT_EQ(plugin.dispatch(c.opcode, c.index, 0, buffer), c.answer) << c.opcode;
    const size_t n = std::strlen(c.text);
    // Guarantees room for at least one NUL. The assertion leaves only this helper, so the caller's
    // loop goes on with the next case.
    ASSERT_LT(n, c.written);
    EXPECT_EQ(std::memcmp(buffer, c.text, n), 0) << c.opcode << " " << c.index;
    for (size_t i = n; i < c.written; ++i) EXPECT_EQ(buffer[i], 0) << c.opcode << " at " << i;
    for (size_t i = c.written; i < sizeof buffer; ++i)
        ASSERT_EQ(buffer[i], kFill) << "opcode " << c.opcode << " wrote past its limit at " << i;
}

TEST_F(Requests, TextRequestsWriteExactlyTheirBuffers) {
    // The limit of 9 for parameter texts is 8 characters and a NUL. "1.000000" uses all of it,
    // with a single NUL at the end.
    const TextCase table[] = {
        {effGetEffectName, 0, "Kresl5", 32, 1},
        {effGetVendorString, 0, "oakenpress", 64, 1},
        {effGetProductString, 0, "oakenpress Kresl5", 64, 1},
        {effGetProgramName, 0, "Default", 25, 0},
        {effGetParamName, 0, "Kresl", 9, 0},
        {effGetParamName, 1, "Trim", 9, 0},
        {effGetParamName, 2, "Square", 9, 0},
        {effGetParamName, 3, "Bright", 9, 0},
        {effGetParamName, 4, "Bassis", 9, 0},
        {effGetParamName, 5, "Output", 9, 0},
        {effGetParamDisplay, 0, "1.000000", 9, 0},
        {effGetParamDisplay, 1, "1.000000", 9, 0},
        {effGetParamDisplay, 2, "0.000000", 9, 0},
        {effGetParamDisplay, 3, "1.000000", 9, 0},
        {effGetParamDisplay, 4, "0.000000", 9, 0},
        {effGetParamDisplay, 5, "1.000000", 9, 0},
    };
    for (const TextCase& c : table) checkText(*plugin, c);
    // With an empty text the comparison covers 0 bytes, and all nine bytes must be NUL.
    for (VstInt32 i = 0; i < 6; ++i) checkText(*plugin, {effGetParamLabel, i, "", 9, 0});
}

TEST_F(Requests, BadParameterIndexesLeaveBuffersAlone) {
    // Includes the first index past the end, 6, and both extremes of the integer type.
    for (VstInt32 index : {6, -1, 7, 1000, INT_MIN, INT_MAX}) {
        for (VstInt32 opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay}) {
            unsigned char buffer[32];
            std::memset(buffer, kFill, sizeof buffer);
            EXPECT_EQ(plugin->dispatch(opcode, index, 0, buffer), 0);
            // Since kFill is not 0, even a lone terminating NUL would count as a write.
            EXPECT_EQ(writtenPrefix(buffer, sizeof buffer), 0u)
                << "opcode " << opcode << " index " << index;
        }
    }
}

TEST_F(Requests, TextRequestsWithoutABufferAreIgnored) {
    for (VstInt32 opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay,
                            effGetProgramName, effSetProgramName})
        EXPECT_EQ(plugin->dispatch(opcode, 0, 0, nullptr), 0) << opcode;
    // These three answer 1 when given a buffer and 0 without one, while the requests above answer
    // 0 either way.
    for (VstInt32 opcode : {effGetEffectName, effGetVendorString, effGetProductString})
        EXPECT_EQ(plugin->dispatch(opcode, 0, 0, nullptr), 0) << opcode;
    // The set request with a null name was among the calls above, and it must not have cleared the
    // name.
    EXPECT_EQ(plugin->programName(), "Default");
}

TEST_F(Requests, NewInstanceHoldsTheDefaults) {
    const float defaults[6] = {1, 1, 0, 1, 0, 1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(plugin->getParameter(i), defaults[i]) << i;
}

TEST_F(Requests, ParameterValuesAreStoredUnchanged) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // This interface neither clamps nor replaces anything: values outside 0 to 1, infinities and
    // NaN come back as given.
    const float values[] = {0.7f,
                            0.0f,
                            1.0f,
                            -3.0f,
                            7.5f,
                            1e30f,
                            -0.0f,
                            nan,
                            std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::denorm_min()};
    for (int i = 0; i < 6; ++i) {
        for (float v : values) {
            plugin->setParameter(i, v);
            // Compares bits, because a NaN is unequal to itself and -0.0 equals 0.0, so a float
            // comparison would fail on one and miss a lost sign on the other.
            EXPECT_EQ(bitsOf(plugin->getParameter(i)), bitsOf(v)) << "index " << i << " " << v;
        }
    }
}

TEST_F(Requests, BadIndexesStoreNothingAndReadZero) {
    // Gives index 0 the value 0.125 and index 5 the value 0.75. Multiples of an eighth are exact
    // in a float, so the final check can use plain equality.
    for (int i = 0; i < 6; ++i) plugin->setParameter(i, 0.125f * static_cast<float>(i + 1));
    for (VstInt32 index : {6, -1, 100, INT_MIN, INT_MAX}) {
        plugin->setParameter(index, 0.5f);
        EXPECT_EQ(plugin->getParameter(index), 0.0f) << index;
    }
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(plugin->getParameter(i), 0.125f * static_cast<float>(i + 1)) << i;
}

TEST_F(Requests, NameRequestPadsWithNulToTheLimit) {
    unsigned char buffer[16];
    std::memset(buffer, kFill, sizeof buffer);
    plugin->dispatch(effGetParamName, 2, 0, buffer);
    // memcmp compares all nine bytes, padding included, where a string comparison would stop at
    // the first NUL.
    EXPECT_EQ(std::memcmp(buffer, "Square\0\0\0", 9), 0);
    // The last changed byte is at index 8, so the prefix is 9 and the other 7 bytes are untouched.
    EXPECT_EQ(writtenPrefix(buffer, sizeof buffer), 9u);
}

} // namespace
} // namespace kresl5::test
