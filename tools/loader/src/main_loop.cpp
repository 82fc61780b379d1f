// SPDX-License-Identifier: MIT
#include "kresl5/main_loop.h"

#include <chrono>

#if defined(_WIN32)
#include <windows.h>
#else
#include <poll.h>
#endif

namespace kresl5::loader {

// Gives a host's main thread one bounded wait and a clock to time it by. On Windows the wait ends
// by draining the message queue; elsewhere it polls the descriptors and returns the ready ones in
// the order given.
std::vector<int> waitForEvents(const std::vector<int>& fds, int64_t milliseconds) {
    std::vector<int> ready;
    // Zero and negative times become 0, since poll() would take a negative one as no limit.
    const int wait = milliseconds > 0 ? static_cast<int>(milliseconds) : 0;
#if defined(_WIN32)
    (void)fds;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(wait), QS_ALLINPUT);
    for (MSG m; PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE);) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
#else
    // revents starts at 0, so a timeout yields an empty list.
    std::vector<pollfd> watched;
    for (int f : fds) watched.push_back({f, POLLIN, 0});
    ::poll(watched.data(), watched.size(), wait);
    for (const pollfd& p : watched)
        if (p.revents & (POLLIN | POLLERR | POLLHUP)) ready.push_back(p.fd);
#endif
    return ready;
}

// The starting point is arbitrary, so only differences between two readings mean anything.
int64_t steadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace kresl5::loader
