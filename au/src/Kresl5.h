// SPDX-License-Identifier: MIT
// The Kresl5 Audio Unit effect: the effect class, its parameter descriptions
// and the channel kernel that runs the engine's one-channel chain.
#pragma once

#include "aukit/AUEffectBase.h"
#include "kresl5/core/instance.h"
#include "kresl5/core/parameters.h"

// The names shown to hosts, in parameter order: string literals, as the
// constant strings need them, checked against the core's parameter table.
#define KRESL5_PARAMETER_A_TEXT "Kresl"
#define KRESL5_PARAMETER_B_TEXT "Trim"
#define KRESL5_PARAMETER_C_TEXT "Square"
#define KRESL5_PARAMETER_D_TEXT "Bright"
#define KRESL5_PARAMETER_E_TEXT "Bassis"
#define KRESL5_PARAMETER_F_TEXT "Output"

namespace kresl5_au_detail {
constexpr bool sameText(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}
constexpr const char* kTexts[] = {KRESL5_PARAMETER_A_TEXT, KRESL5_PARAMETER_B_TEXT,
                                  KRESL5_PARAMETER_C_TEXT, KRESL5_PARAMETER_D_TEXT,
                                  KRESL5_PARAMETER_E_TEXT, KRESL5_PARAMETER_F_TEXT};
constexpr bool namesAreTheTables() {
    for (int i = 0; i < kresl5::kParameterCount; ++i)
        if (!sameText(kTexts[i], kresl5::core::kParameterTable[i].name)) return false;
    return true;
}
} // namespace kresl5_au_detail

static_assert(sizeof kresl5_au_detail::kTexts / sizeof kresl5_au_detail::kTexts[0] ==
                  kresl5::kParameterCount,
              "one name per parameter");
static_assert(kresl5_au_detail::namesAreTheTables(),
              "the names shown to hosts are the parameter table's");

// Constant strings: never created or released at run time.
static const CFStringRef kParameterAName = CFSTR(KRESL5_PARAMETER_A_TEXT);
static const CFStringRef kParameterBName = CFSTR(KRESL5_PARAMETER_B_TEXT);
static const CFStringRef kParameterCName = CFSTR(KRESL5_PARAMETER_C_TEXT);
static const CFStringRef kParameterDName = CFSTR(KRESL5_PARAMETER_D_TEXT);
static const CFStringRef kParameterEName = CFSTR(KRESL5_PARAMETER_E_TEXT);
static const CFStringRef kParameterFName = CFSTR(KRESL5_PARAMETER_F_TEXT);

// 0xMMMMmmbb: 1.0.0. The component's own fixed value, also in the bundle's
// registration (mac/Info.plist.in); it does not follow the project's version.
constexpr UInt32 kKresl5Version = 0x00010000;

class Kresl5 : public aukit::AUEffectBase {
public:
    explicit Kresl5(ComponentInstance component);
    ~Kresl5() override;

    UInt32 Version() override { return kKresl5Version; }
    OSStatus Initialize() override;
    OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             UInt32& outDataSize, Boolean& outWritable) override;
    OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         void* outData) override;
    OSStatus GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id,
                              AudioUnitParameterInfo& outInfo) override;
    OSStatus GetParameterValueStrings(AudioUnitScope scope, AudioUnitParameterID id,
                                      CFArrayRef* outStrings) override;
    Float64 GetLatency() override;
    Float64 GetTailTime() override;
    bool SupportsTail() override { return true; }
    aukit::AUKernelBase* NewKernel() override;

    // One channel: the engine's one-channel state and chain.
    class Kresl5Kernel : public aukit::AUKernelBase {
    public:
        explicit Kresl5Kernel(aukit::AUEffectBase* owner) : AUKernelBase(owner) {}
        ~Kresl5Kernel() override;

        // Initial values, the generator seeded from rand.
        void Reset() override;
        // Block values from this call's parameters and sample rate, then the
        // chain over every frame. The silence flag is left as it came. The
        // dither is the sum in 80-bit extended precision, computed with
        // integers, so x86_64 and arm64 give the same bits.
        void Process(const Float32* source, Float32* dest, UInt32 frames, UInt32 stride,
                     bool& ioSilence) override;

    private:
        kresl5::core::ChannelInstance channel; // the channel's state and block set-up
    };
};

// The component's two exported symbols. Kresl5Entry serves the component
// mechanism: every request on every instance, the instance's object as the
// second argument. Kresl5Factory is the factory that the bundle's
// registration names for the audio component mechanism, the only way a
// current host on either processor finds the unit: one plug-in interface
// record per instance. Both reach one dispatch.
extern "C" OSStatus Kresl5Entry(ComponentParameters* params, Kresl5* obj);
extern "C" AudioComponentPlugInInterface* Kresl5Factory(const AudioComponentDescription* inDesc);
