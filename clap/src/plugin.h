// SPDX-License-Identifier: MIT
// The Kresl5 CLAP plug-in: its descriptor and the creation of one instance.
#pragma once

#include <string>

#include "clap_abi.h"
#include "kresl5/core/preset_files.h"

namespace kresl5::clap {

extern const clap_plugin_descriptor_t kDescriptor;

// A new instance for the given host, or null (out of memory, no host). The
// instance has drawn its two generator seeds from rand, left first.
const clap_plugin_t* createPlugin(const clap_host_t* host);

// The preset-discovery factory: one provider that declares the factory
// presets inside the plug-in (a load key each) and the user preset files
// (.kresl5preset, and the other preset types Kresl5 reads).
extern const clap_preset_discovery_factory_t kPresetDiscoveryFactory;

// The preset at a location, as the preset-load extension and the provider
// find it: a factory preset by its load key, or a preset file; false with a
// one-line reason. Main thread; allocates.
bool findPreset(uint32_t locationKind, const char* location, const char* loadKey,
                core::Preset& preset, std::string& problem);

} // namespace kresl5::clap
