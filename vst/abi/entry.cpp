// SPDX-License-Identifier: MIT
// The library's exported entry: the host calls it once per effect instance it
// wants, with its callback, and gets the new instance's record or null.
#include "audio_effect.h"

#if defined(_WIN32)
// Windows builds name their exports in a module definition file.
#define KRESL5_VST_EXPORT
#else
#define KRESL5_VST_EXPORT __attribute__((visibility("default")))
#endif

using kresl5::vst::AEffect;
using kresl5::vst::audioMasterCallback;

// Any thread the host loads plug-ins on. Asks the host for its interface
// version; a host that answers 0 (or gives no callback) gets null and nothing
// is created. Otherwise creates one instance and returns its record, or null
// when the instance cannot be created. The host callback is called exactly
// once, with audioMasterVersion.
extern "C" KRESL5_VST_EXPORT AEffect* KRESL5_VSTCALL VSTPluginMain(audioMasterCallback host) {
    if (!host) return nullptr;
    if (host(nullptr, kresl5::vst::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    kresl5::vst::AudioEffect* effect = kresl5::vst::createEffectInstance(host);
    return effect ? effect->getAeffect() : nullptr;
}

#if !defined(_WIN32) && defined(__GNUC__)
// Older hosts look the entry up as "main". A C++ function cannot be called
// main with this signature, so the symbol name is given directly (with the
// target's symbol prefix, empty on ELF).
#define KRESL5_STRINGIFY2(x) #x
#define KRESL5_STRINGIFY(x) KRESL5_STRINGIFY2(x)
extern "C" KRESL5_VST_EXPORT AEffect* KRESL5_VSTCALL
kresl5LegacyMain(audioMasterCallback host) __asm__(KRESL5_STRINGIFY(__USER_LABEL_PREFIX__) "main");
extern "C" AEffect* KRESL5_VSTCALL kresl5LegacyMain(audioMasterCallback host) {
    return VSTPluginMain(host);
}
#endif
