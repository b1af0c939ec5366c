#ifndef KELVORD_TESTS_FRAMEWORK_LOOP_SUPPORT_H
#define KELVORD_TESTS_FRAMEWORK_LOOP_SUPPORT_H

#include "framework/child_start.h"
#include "framework/fd.h"
#include "framework/multiplexer.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>

namespace testsupport {

// A non-blocking pipe whose two ends the test owns.
struct Pipe {
    Pipe()
    {
        int ends[2] = {-1, -1};
        if (pipe(ends) == 0) {
            in = Fd(ends[0]);
            out = Fd(ends[1]);
            in.NonBlock();
            out.NonBlock();
        }
    }
    void put(const std::string& text) { (void)::write(out.lowlevel_fd(), text.data(), text.size()); }
    std::string take()
    {
        std::string text;
        char buffer[4096];
        ssize_t count;
        while ((count = ::read(in.lowlevel_fd(), buffer, sizeof buffer)) > 0)
            text.append(buffer, size_t(count));
        return text;
    }

    Fd in;
    Fd out;
};

// Runs a test's action once and forgets it before the call, so that the action
// may set a next one or destroy the object that holds it.
inline void runOnce(std::function<void()>& action)
{
    std::function<void()> once = std::move(action);
    action = nullptr;
    if (once)
        once();
}

// An active deferred call that plays `script` with the number of each of its
// runs, counted from 1 (two runs per loop pass).
class DpcScript {
public:
    explicit DpcScript(std::function<void(int run)> script) : script_(std::move(script))
    {
        dpc_.Bind(this, &DpcScript::Invoke);
        dpc_.Activate();
    }
    Dpc& dpc() { return dpc_; }

private:
    void Invoke() { script_(++runs_); }

    std::function<void(int)> script_;
    int runs_ = 0;
    Dpc dpc_;
};

// Runs loop passes on the real clock until `done()` holds or `ms` have passed.
template <class Predicate>
bool runUntil(Predicate done, int ms = 2000)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        multiplexer.pass(20);
    }
    return true;
}

// Runs loop passes, with the child watch active, until this process has no
// child left and no stop of one pending: a fixture that started programs
// calls it before it stops the watch, so that their exits are reaped and
// reported within its test, not in the next one. False when a child is left
// after `ms`.
inline bool reapChildren(int ms = 30000)
{
    return runUntil(
        [] {
            siginfo_t info{};
            return Child::stopping() == 0 && ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 &&
                   errno == ECHILD;
        },
        ms);
}

} // namespace testsupport

#endif
