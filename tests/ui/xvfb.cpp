// SPDX-License-Identifier: MIT
#include "xvfb.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kresl5::ui::test {

// Runs Xvfb as a child process and blocks until it reports its display number over a pipe, then
// points DISPLAY at it; the destructor ends and reaps that child.
bool Xvfb::start(std::string& problem) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        problem = "no pipe";
        return false;
    }
    pid_ = fork();
    if (pid_ == 0) {
        close(pipeFds[0]);
        // Its probing of displays that other servers hold is no news.
        if (FILE* quiet = std::freopen("/dev/null", "w", stderr)) (void)quiet;
        const std::string fd = std::to_string(pipeFds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x900x24", "-nolisten",
               "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent must drop its write end first: if the child exits without writing, or fork
    // failed, read then sees end of file instead of blocking forever.
    close(pipeFds[1]);
    std::string number;
    char c;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipeFds[0]);
    if (pid_ < 0 || number.empty()) {
        problem = "Xvfb did not start (is the xvfb package installed?)";
        return false;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

Xvfb::~Xvfb() {
    // kill with -1 would signal every process this user may signal, so a failed or missing fork
    // must return here.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status;
    waitpid(pid_, &status, 0);
}

} // namespace kresl5::ui::test
