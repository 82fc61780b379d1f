// SPDX-License-Identifier: MIT
// The built Kresl5.clap loaded through clap_entry, as a host loads it: each of
// the CLAP test host's checks, and the transcript a host reads of the file.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "kresl5/claphost.h"
#include "kresl5/version.h"
#include "plugin_path.h"

namespace kresl5::host {
// Test output names the check rather than its bytes.
inline void PrintTo(const Check& c, std::ostream* os) { *os << c.name; }
} // namespace kresl5::host

using kresl5::host::Check;

namespace {

// Empty fixture that turns each of the host's checks into a test of its own, so one failing check
// neither hides nor stops the others.
class HostCheck : public ::testing::TestWithParam<Check> {};

TEST_P(HostCheck, Passes) {
    // A check reports by returning text: an empty string means it passed, anything else describes
    // the problems and is printed with the check's name.
    const std::string problems = GetParam().run(kresl5::test::clapPath());
    EXPECT_EQ(problems, "") << GetParam().name << ":\n" << problems;
}

INSTANTIATE_TEST_SUITE_P(Clap, HostCheck, ::testing::ValuesIn(kresl5::host::checks()),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so hyphens are dropped: "a-b" becomes "ab". Names must also
                             // stay unique, so two checks may not differ in hyphens alone.
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 if (*c != '-') name += *c;
                             return name;
                         });

TEST(Transcript, ShowsDescriptorParametersPortsAndDefaultState) {
    std::string error;
    const std::string out = kresl5::host::transcript(kresl5::test::clapPath(), error);
    ASSERT_FALSE(out.empty()) << error;
    // Every expected line is searched for with a newline added, so text after its end fails the
    // test, while the order of lines is not checked. The state bytes are six little-endian floats
    // in parameter order: 00 00 80 3F is 1.0, and the sequence 1, 1, 0, 1, 0, 1 repeats the
    // defaults listed above it.
    for (const char* expected : {
             "entry version  1.2.10",
             "  id           \"com.oakenpress.kresl5\"",
             "  name         \"Kresl5\"",
             "  vendor       \"oakenpress\"",
             "  version      \"" KRESL5_VERSION_TEXT "\"",
             "  features     audio-effect distortion stereo",
             "parameters     6",
             "  0 Kresl    min 0 max 1 default 1 automatable text \"1 smp, 44100 Hz\"",
             "  1 Trim     min 0 max 1 default 1 automatable text \"+0.0 smp\"",
             "  2 Square   min 0 max 1 default 0 automatable text \"100.0% ramp\"",
             "  3 Bright   min 0 max 1 default 1 automatable text \"off\"",
             "  4 Bassis   min 0 max 1 default 0 automatable text \"off\"",
             "  5 Output   min 0 max 1 default 1 automatable text \"0.00 dB\"",
             "input port     0 \"Input\" 2 channels stereo flags main 64-bit common-sample-size "
             "in-place pair 0",
             "output port    0 \"Output\" 2 channels stereo flags main 64-bit common-sample-size "
             "in-place pair 0",
             "latency        0",
             "tail           0",
             "state          24 bytes:  00 00 80 3F  00 00 80 3F  00 00 00 00  00 00 80 3F  "
             "00 00 00 00  00 00 80 3F",
         })
        EXPECT_NE(out.find(std::string(expected) + "\n"), std::string::npos) << expected << "\n"
                                                                             << out;
}

// A failed load gives an empty transcript and puts the reason in error, which has to contain the
// path so that a user can tell which file was meant.
TEST(Transcript, NamesWhatCannotBeLoaded) {
    std::string error;
    EXPECT_TRUE(kresl5::host::transcript("no-such-file.clap", error).empty());
    EXPECT_NE(error.find("no-such-file.clap"), std::string::npos) << error;
}

} // namespace
