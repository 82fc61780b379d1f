// SPDX-License-Identifier: MIT
// Preset discovery: the factory of one provider, which declares the presets
// inside the plug-in and the user's preset files, and gives each preset's
// metadata to the host's indexer. Main thread (the indexer's); neither the
// provider nor the indexer is thread-safe.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "kresl5/core/presets.h"
#include "plugin.h"

namespace kresl5::clap {

namespace {

// descriptor and create both hand out this object's address, and create accepts a provider id only
// when it equals the one stored here.
const clap_preset_discovery_provider_descriptor_t kProviderDescriptor = {
    CLAP_VERSION, "com.oakenpress.kresl5.presets", "Kresl5 presets", "oakenpress"};

// describe attaches this to a preset so the host can tell which plug-in loads it; the id has to
// match the one in kDescriptor.
const clap_universal_plugin_id_t kPluginId = {"clap", core::kClapId};

// Allocated by create and freed by destroy. The record's provider_data points back to the
// enclosing object, which is how self gets from the C record to this state.
struct Provider {
    clap_preset_discovery_provider_t provider{};
    const clap_preset_discovery_indexer_t* indexer = nullptr;
    // Held here rather than in a local because init passes its c_str() to the indexer; the
    // characters stay in place until destroy.
    std::string userFolder;
};

// Unlike find in plugin.cpp this checks nothing: p must be a record that create returned and
// destroy has not yet freed.
Provider& self(const clap_preset_discovery_provider_t* p) {
    return *static_cast<Provider*>(p->provider_data);
}

// Where a user keeps preset files: %APPDATA%\Kresl5\Presets on Windows,
// $XDG_DATA_HOME/kresl5/presets (or ~/.local/share/kresl5/presets) elsewhere;
// empty when the environment names no home.
std::string userPresetFolder() {
#if defined(_WIN32)
    const char* appData = std::getenv("APPDATA");
    return appData && *appData ? std::string(appData) + "\\Kresl5\\Presets" : std::string();
#else
    // A relative XDG_DATA_HOME is ignored, as the XDG rules ask. With XDG_DATA_HOME=data and
    // HOME=/home/u the result is /home/u/.local/share/kresl5/presets.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        return std::string(data) + "/kresl5/presets";
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) + "/.local/share/kresl5/presets" : std::string();
#endif
}

bool init(const clap_preset_discovery_provider_t* p) {
    Provider& s = self(p);
    const clap_preset_discovery_indexer_t* ix = s.indexer;
    if (!ix || !ix->declare_filetype || !ix->declare_location) return false;
    const clap_preset_discovery_filetype_t own = {"Kresl5 preset", "the six controls of Kresl5",
                                                  "kresl5preset"};
    if (!ix->declare_filetype(ix, &own)) return false;
    const clap_preset_discovery_location_t factory = {
        CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, "Kresl5 factory presets",
        CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr};
    if (!ix->declare_location(ix, &factory)) return false;
    if (!s.userFolder.empty()) {
        const clap_preset_discovery_location_t user = {
            CLAP_PRESET_DISCOVERY_IS_USER_CONTENT, "Kresl5 user presets",
            CLAP_PRESET_DISCOVERY_LOCATION_FILE, s.userFolder.c_str()};
        ix->declare_location(ix, &user);
    }
    return true;
}

void destroy(const clap_preset_discovery_provider_t* p) { delete &self(p); }

// One preset's metadata; false when the receiver wants no more.
bool describe(const clap_preset_discovery_metadata_receiver_t* r, const std::string& name,
              const char* loadKey, const char* description, uint32_t flags) {
    // begin_preset must come first, since the calls after it describe the preset it opened. Those
    // callbacks are optional, so each is checked for null.
    if (!r->begin_preset(r, name.c_str(), loadKey)) return false;
    if (r->add_plugin_id) r->add_plugin_id(r, &kPluginId);
    if (r->set_flags) r->set_flags(r, flags);
    if (r->add_creator) r->add_creator(r, core::kVendorName);
    if (description && r->set_description) r->set_description(r, description);
    if (r->add_feature) r->add_feature(r, CLAP_PLUGIN_FEATURE_AUDIO_EFFECT);
    return true;
}

bool getMetadata(const clap_preset_discovery_provider_t*, uint32_t kind, const char* location,
                 const clap_preset_discovery_metadata_receiver_t* r) {
    if (!r || !r->begin_preset) return false;
    if (kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN) {
        for (const core::FactoryPreset& f : core::kFactoryPresets)
            if (!describe(r, f.name, f.key, f.description,
                          CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT))
                break;
        return true;
    }
    core::Preset preset;
    std::string problem;
    if (!findPreset(kind, location, nullptr, preset, problem)) {
        if (r->on_error) r->on_error(r, 0, problem.c_str());
        return false;
    }
    // A file holds one preset, named by its own name or else by the file's.
    std::string name = preset.name;
    if (name.empty()) {
        name = location;
        const size_t slash = name.find_last_of("/\\");
        if (slash != std::string::npos) name.erase(0, slash + 1);
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos && dot > 0) name.erase(dot);
    }
    describe(r, name, nullptr, nullptr, CLAP_PRESET_DISCOVERY_IS_USER_CONTENT);
    return true;
}

const void* providerExtension(const clap_preset_discovery_provider_t*, const char*) {
    return nullptr;
}

uint32_t count(const clap_preset_discovery_factory_t*) { return 1; }

const clap_preset_discovery_provider_descriptor_t*
descriptor(const clap_preset_discovery_factory_t*, uint32_t index) {
    return index == 0 ? &kProviderDescriptor : nullptr;
}

const clap_preset_discovery_provider_t* create(const clap_preset_discovery_factory_t*,
                                               const clap_preset_discovery_indexer_t* indexer,
                                               const char* id) {
    if (!indexer || !id || std::strcmp(id, kProviderDescriptor.id) != 0) return nullptr;
    auto* s = new (std::nothrow) Provider;
    if (!s) return nullptr;
    s->indexer = indexer;
    s->userFolder = userPresetFolder();
    s->provider = clap_preset_discovery_provider_t{
        &kProviderDescriptor, s, init, destroy, getMetadata, providerExtension};
    return &s->provider;
}

} // namespace

const clap_preset_discovery_factory_t kPresetDiscoveryFactory = {count, descriptor, create};

bool findPreset(uint32_t kind, const char* location, const char* loadKey, core::Preset& preset,
                std::string& problem) {
    if (kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN) {
        const core::FactoryPreset* f = nullptr;
        // A null loadKey matches nothing and ends in the error below. The loop runs to the end, so
        // the last match would win if two presets shared a key.
        for (const core::FactoryPreset& p : core::kFactoryPresets)
            if (loadKey && std::strcmp(p.key, loadKey) == 0) f = &p;
        if (!f) {
            problem = std::string("no factory preset has the load key '") +
                      (loadKey ? loadKey : "") + "'";
            return false;
        }
        preset = core::presetOf(*f);
        return true;
    }
    // Catches unknown kinds as well as a null or empty path. For files loadKey is not looked at.
    if (kind != CLAP_PRESET_DISCOVERY_LOCATION_FILE || !location || !*location) {
        problem = "not a location of presets";
        return false;
    }
    return core::readPresetFile(location, preset, problem);
}

} // namespace kresl5::clap
