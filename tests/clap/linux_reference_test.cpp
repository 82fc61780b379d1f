// SPDX-License-Identifier: MIT
// The Windows Kresl5.clap against the Linux plug-in's audio, run by
// tests/windows/with_peers.sh with the reference file that the Linux build's
// kresl5_linux_reference wrote (named by KRESL5_REFERENCE): created where
// rand's sequence starts, as the reference program seeded the Linux plug-in,
// the CLAP file must draw the same seeds and give the same bits, case by case.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kresl5/claphost.h"
#include "plugin_path.h"
#include "reference_cases.h"

using namespace kresl5;
using wintest::AudioCase;

namespace {

class LinuxReference : public ::testing::TestWithParam<size_t> {};

TEST_P(LinuxReference, AudioBitIdenticalToTheLinuxPlugin) {
    const char* file = std::getenv("KRESL5_REFERENCE");
    ASSERT_TRUE(file && *file) << "KRESL5_REFERENCE names no reference file";
    std::vector<wintest::ReferenceCase> reference;
    ASSERT_TRUE(wintest::readReference(file, reference)) << "cannot read " << file;
    const AudioCase& c = wintest::kAudioCases[GetParam()];
    const wintest::ReferenceCase& want = reference[GetParam()];

    std::string error;
    auto module = host::ClapModule::open(test::clapPath(), error);
    ASSERT_TRUE(module) << error;
    std::unique_ptr<host::ClapInstance> plugin;
    std::thread([&] { plugin = host::ClapInstance::create(*module, error); }).join();
    ASSERT_TRUE(plugin) << error;

    // The first silent frame at the default rate and settings shows the seeds.
    ASSERT_TRUE(plugin->activate(44100.0) && plugin->startProcessing());
    const double silence[2] = {0.0, 0.0};
    double first[2];
    const double* in[2] = {&silence[0], &silence[1]};
    double* out[2] = {&first[0], &first[1]};
    plugin->process(in, out, 1);
    ASSERT_EQ(wintest::seedFromSilentFrame(first[0]), want.seedL);
    ASSERT_EQ(wintest::seedFromSilentFrame(first[1]), want.seedR);
    plugin->stopProcessing();
    plugin->deactivate();

    ASSERT_TRUE(plugin->activate(c.sampleRate) && plugin->startProcessing());
    host::EventList values;
    for (int32_t i = 0; i < kParameterCount; ++i)
        values.paramValue(0, static_cast<clap_id>(i), c.params[i]);
    plugin->flush(values);
    auto through = [&](auto* sample) {
        using Sample = std::remove_pointer_t<decltype(sample)>;
        return wintest::bytesOf(wintest::runCase<Sample>(
            [&](const Sample* inL, const Sample* inR, Sample* outL, Sample* outR, int32_t n) {
                const Sample* i2[2] = {inL, inR};
                Sample* o2[2] = {outL, outR};
                plugin->process(i2, o2, static_cast<uint32_t>(n));
            }));
    };
    const std::vector<unsigned char> got = c.doubleBlock ? through(static_cast<double*>(nullptr))
                                                         : through(static_cast<float*>(nullptr));
    ASSERT_EQ(got.size(), want.bytes.size());
    const size_t width = c.doubleBlock ? sizeof(double) : sizeof(float);
    size_t firstAt = got.size() / width;
    for (size_t i = 0; i < got.size() / width && firstAt == got.size() / width; ++i)
        if (std::memcmp(&got[i * width], &want.bytes[i * width], width) != 0) firstAt = i;
    EXPECT_EQ(firstAt, got.size() / width)
        << "samples differ from the Linux plug-in's, the first at index " << firstAt
        << " (left channel, then right from " << wintest::kCaseFrames << ")";
}

INSTANTIATE_TEST_SUITE_P(Cases, LinuxReference,
                         ::testing::Range<size_t>(0, wintest::kAudioCaseCount),
                         [](const auto& info) {
                             return std::string(wintest::kAudioCases[info.param].name);
                         });

} // namespace
