// SPDX-License-Identifier: MIT
// The library's one export, clap_entry, and the plug-in and preset-discovery
// factories behind it.
#include <atomic>
#include <cstring>

#include "plugin.h"

namespace kresl5::clap {
namespace {

// init and deinit come in pairs, possibly several times over; the factory is
// offered between an init and its deinit.
std::atomic<int> gInitCount{0};

bool entryInit(const char* /*pluginPath*/) {
    gInitCount.fetch_add(1, std::memory_order_acq_rel);
    return true;
}

void entryDeinit() {
    int n = gInitCount.load(std::memory_order_acquire);
    while (n > 0 && !gInitCount.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel)) {}
}

uint32_t pluginCount(const clap_plugin_factory*) { return 1; }

const clap_plugin_descriptor_t* pluginDescriptor(const clap_plugin_factory*, uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}

const clap_plugin_t* create(const clap_plugin_factory*, const clap_host_t* host, const char* id) {
    if (!host || !id || std::strcmp(id, kDescriptor.id) != 0) return nullptr;
    if (host->clap_version.major < 1) return nullptr;
    return createPlugin(host);
}

const clap_plugin_factory_t kFactory = {pluginCount, pluginDescriptor, create};

const void* entryFactory(const char* id) {
    if (gInitCount.load(std::memory_order_acquire) <= 0 || !id) return nullptr;
    if (std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0) return &kFactory;
    if (std::strcmp(id, CLAP_PRESET_DISCOVERY_FACTORY_ID) == 0 ||
        std::strcmp(id, CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT) == 0)
        return &kPresetDiscoveryFactory;
    return nullptr;
}

} // namespace
} // namespace kresl5::clap

extern "C" {
#if defined(_WIN32)
__declspec(dllexport)
#else
__attribute__((visibility("default")))
#endif
    extern const clap_plugin_entry_t clap_entry;

const clap_plugin_entry_t clap_entry = {CLAP_VERSION, kresl5::clap::entryInit,
                                        kresl5::clap::entryDeinit, kresl5::clap::entryFactory};
}
