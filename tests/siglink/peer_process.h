#ifndef KELVORD_TESTS_SIGLINK_PEER_PROCESS_H
#define KELVORD_TESTS_SIGLINK_PEER_PROCESS_H

#include "framework/fd.h"
#include "tests/framework/loop_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace siglinktest {

// A peer program (pri_peer, pri_te_peer, ss7_peer) run with its arguments,
// its standard output read as it comes, its standard input fed by tell(); its
// standard error goes to `errors` (a file for the peer's own trace when
// looking into a failure). It is killed when the test lets go of it.
class Peer {
public:
    Peer(const std::string& program, std::vector<std::string> args, const char* errors = "/dev/null")
    {
        int in[2], out[2];
        if (pipe(in) != 0)
            return;
        if (pipe(out) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addopen(&actions, 2, errors, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        in_ = Fd(in[1]);
        out_ = Fd(out[0]);
        out_.NonBlock();
    }
    ~Peer()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // One line on its standard input.
    bool tell(const std::string& command)
    {
        std::string line = command + "\n";
        return ::write(in_.lowlevel_fd(), line.data(), line.size()) == ssize_t(line.size());
    }

    // Everything it wrote so far.
    const std::string& output()
    {
        char buffer[1024];
        ssize_t n;
        while ((n = ::read(out_.lowlevel_fd(), buffer, sizeof buffer)) > 0)
            text_.append(buffer, size_t(n));
        return text_;
    }
    bool said(const std::string& what) { return output().find(what) != std::string::npos; }
    // Waits, without running the loop, until `what` appears in its output
    // at or after `from`; where it begins, or npos when it did not come
    // within `ms` of real time. For a peer that answers each command.
    size_t await(const std::string& what, size_t from, int ms = 5000)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            size_t at = output().find(what, from);
            if (at != std::string::npos)
                return at;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return std::string::npos;
            pollfd p{out_.lowlevel_fd(), POLLIN, 0};
            if (::poll(&p, 1, int(left.count())) > 0 && !(p.revents & POLLIN))
                return output().find(what, from);  // it has ended
        }
    }
    // Waits for its end; false when it did not end in time.
    bool ended()
    {
        int status = 0;
        bool done = testsupport::runUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, 5000);
        if (done)
            pid_ = -1;
        return done;
    }

private:
    pid_t pid_ = -1;
    Fd in_;
    Fd out_;
    std::string text_;
};

} // namespace siglinktest

#endif
