// The Kresl5 CLAP plug-in: its descriptor and the creation of one instance.
#pragma once

#include "clap_abi.h"

namespace kresl5::clap {

extern const clap_plugin_descriptor_t kDescriptor;

// A new instance for the given host, or null (out of memory, no host). The
// instance has drawn its two generator seeds from rand, left first.
const clap_plugin_t* createPlugin(const clap_host_t* host);

} // namespace kresl5::clap
