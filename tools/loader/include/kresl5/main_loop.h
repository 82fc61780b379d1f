// SPDX-License-Identifier: MIT
// The main thread's wait of a host that runs plug-in windows (the test
// hosts): the registered descriptors on Linux, the thread's window messages
// on Windows, where the wait also dispatches them.
#pragma once

#include <cstdint>
#include <vector>

namespace kresl5::loader {

// Waits at most milliseconds (0: only looks); answers the descriptors that
// are readable (or closed, or in error). Windows: every waiting message is
// dispatched, and no descriptor is ever ready.
std::vector<int> waitForEvents(const std::vector<int>& fds, int64_t milliseconds);

// A steady clock in milliseconds, for the hosts' timers.
int64_t steadyMilliseconds();

} // namespace kresl5::loader
