// SPDX-License-Identifier: MIT
// A thread that is joined when it goes out of scope. A test whose ASSERT
// fails returns from the test function at once; a std::thread still joinable
// then would end the whole program in std::terminate, so this one is joined
// instead and only that test fails. The stop function, when given, runs
// before the join, to tell the thread's loop to end.
#pragma once

#include <functional>
#include <thread>
#include <utility>

namespace kresl5::test {

class JoinedThread {
public:
    template <typename Body>
    explicit JoinedThread(Body&& body, std::function<void()> stop = {})
        : stop_(std::move(stop)), thread_(std::forward<Body>(body)) {}
    JoinedThread(const JoinedThread&) = delete;
    JoinedThread& operator=(const JoinedThread&) = delete;
    ~JoinedThread() { join(); }

    void join() {
        if (!thread_.joinable()) return;
        if (stop_) stop_();
        thread_.join();
    }

private:
    std::function<void()> stop_;
    std::thread thread_;
};

} // namespace kresl5::test
