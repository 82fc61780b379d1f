// SPDX-License-Identifier: MIT
// An X server of the test's own: Xvfb started on a free display (it names the
// display on a pipe), DISPLAY set to it, stopped when this goes. Tests skip
// when there is no Xvfb.
#pragma once

#include <string>

#include <sys/types.h>

namespace kresl5::ui::test {

class Xvfb {
public:
    Xvfb() = default;
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    // False with a reason when the server does not start.
    bool start(std::string& problem);

private:
    pid_t pid_ = -1;
};

} // namespace kresl5::ui::test
