#include "framework/child_start.h"

#include "framework/child_wait.h"
#include "framework/manual_clock.h"
#include "framework/multiplexer.h"
#include "framework/signals.h"
#include "loop_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#ifndef CHILD_PROBE
#error "CHILD_PROBE names the probe program"
#endif

namespace {

using Strings = std::vector<std::string>;

volatile std::sig_atomic_t caught = 0;
void count(int)
{
    caught = caught + 1;
}

// Everything the descriptor gives until its end.
std::string readAll(int fd)
{
    std::string text;
    char buffer[256];
    ssize_t count;
    while ((count = ::read(fd, buffer, sizeof buffer)) > 0 || (count < 0 && errno == EINTR))
        if (count > 0)
            text.append(buffer, size_t(count));
    return text;
}

// Whether the process has ended (a zombie counts as ended), within `ms`.
bool endsSoon(pid_t pid, int ms = 30000)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        std::string stat;
        int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            stat = readAll(fd);
            ::close(fd);
        }
        size_t state = stat.rfind(") ");
        if (stat.empty() || (state != std::string::npos && stat[state + 2] == 'Z'))
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

Child::Program probe(const char* mode)
{
    Child::Program program;
    program.arguments = {CHILD_PROBE, mode};
    return program;
}

// Whatever the daemon catches, ignores, blocks or holds open, the program
// starts with none of it, and asks to end with the gateway.
TEST(ChildStart, TheProgramGetsTheDefaultSignalStateAndDescriptorsZeroToTwo)
{
    IPC::Signal::handle(SIGUSR1, count, 0);
    IPC::Signal::ignore(SIGHUP);
    sigset_t usr2, saved;
    sigemptyset(&usr2);
    sigaddset(&usr2, SIGUSR2);
    ::sigprocmask(SIG_BLOCK, &usr2, &saved);
    int leaked = ::dup(0);  // without close-on-exec
    int ends[2];
    ASSERT_EQ(0, ::pipe(ends));

    Child::Program program = probe("report");
    program.output = ends[1];
    pid_t pid = Child::start(program);
    ::close(ends[1]);
    ASSERT_GT(pid, 0);
    std::string report = readAll(ends[0]);
    ::close(ends[0]);
    int status = 0;
    ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
    EXPECT_EQ(0, status);
    // A sanitizer build's probe catches the faults itself (SIGSEGV, ...):
    // of the handlers only the test's own must not be there.
    size_t caughtAt = report.find("caught ");
    ASSERT_NE(std::string::npos, caughtAt) << report;
    unsigned long long handlers = std::stoull(report.substr(caughtAt + 7, 16), nullptr, 16);
    EXPECT_EQ(0u, handlers & (1ULL << (SIGUSR1 - 1))) << report;
    report.erase(caughtAt, 24);
    EXPECT_EQ("fds 0 1 2\nblocked 0000000000000000\nignored 0000000000000000\npdeathsig 9\n", report);

    sigset_t now;
    ::sigprocmask(SIG_SETMASK, nullptr, &now);
    EXPECT_TRUE(sigismember(&now, SIGUSR2)) << "the daemon's own mask is given back";
    EXPECT_FALSE(sigismember(&now, SIGTERM));
    ::sigprocmask(SIG_SETMASK, &saved, nullptr);
    ::close(leaked);
    IPC::Signal::system(SIGUSR1);
    IPC::Signal::system(SIGHUP);
}

// A SIGTERM sent the moment the start returns ends the child, however near
// the fork it comes: a handler of the daemon's never takes it in the child.
TEST(ChildStart, ASignalRightAfterTheStartEndsTheChild)
{
    IPC::Signal::handle(SIGTERM, count, 0);
    int survivors = 0;
    for (int i = 0; i < 200; ++i) {
        pid_t pid = Child::start(probe("sleep"));
        ASSERT_GT(pid, 0);
        ::kill(pid, SIGTERM);
        int status = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        pid_t got;
        while ((got = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (got != pid) {
            ++survivors;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        }
    }
    EXPECT_EQ(0, survivors);
    EXPECT_EQ(0, caught) << "the test's own handler got nothing";
    IPC::Signal::system(SIGTERM);
}

// A gateway that is killed takes its children with it, also those that run
// their program already.
TEST(ChildStart, TheChildEndsWithTheGateway)
{
    // Orphans come to the test, which reaps them.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    int pids[2], report[2];
    ASSERT_EQ(0, ::pipe(pids));
    ASSERT_EQ(0, ::pipe(report));
    pid_t gateway = ::fork();
    if (gateway == 0) {
        Child::Program program = probe("sleep");
        program.output = report[1];
        pid_t child = Child::start(program);
        ssize_t ignored = ::write(pids[1], &child, sizeof child);
        (void)ignored;
        for (;;)
            ::pause();
    }
    ::close(pids[1]);
    ::close(report[1]);
    pid_t child = -1;
    ASSERT_EQ(ssize_t(sizeof child), ::read(pids[0], &child, sizeof child));
    ::close(pids[0]);
    ASSERT_GT(child, 0);
    // Its report is written once it runs the program.
    std::string text;
    char buffer[256];
    ssize_t count;
    while (text.find("pdeathsig") == std::string::npos && (count = ::read(report[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(count));
    ::close(report[0]);
    ::kill(gateway, SIGKILL);
    ::waitpid(gateway, nullptr, 0);
    EXPECT_TRUE(endsSoon(child, 10000));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// A child let go with stop() gets its signal at once and SIGKILL when it has
// not ended by the end of its grace period; one that ends is forgotten.
TEST(ChildStart, StopKillsAChildThatOutlivesItsGracePeriod)
{
    Mux::ManualClock clock;
    ChildWait::Activate();
    // The probe ignores nothing: SIGHUP ends it, SIGCONT does not.
    pid_t obedient = Child::start(probe("sleep"));
    pid_t deaf = Child::start(probe("sleep"));
    ASSERT_GT(obedient, 0);
    ASSERT_GT(deaf, 0);
    Child::stop(obedient, SIGHUP, 5000);
    Child::stop(deaf, SIGCONT, 5000);
    EXPECT_TRUE(testsupport::runUntil([] { return Child::stopping() == 1; }, 30000));
    clock.advance(4999);
    multiplexer.pass(0);
    EXPECT_EQ(1u, Child::stopping());
    EXPECT_EQ(0, ::kill(deaf, 0));
    clock.advance(1);
    EXPECT_TRUE(testsupport::runUntil([] { return Child::stopping() == 0; }, 30000));
    EXPECT_TRUE(endsSoon(deaf));
    ChildWait::Deactivate();
}

// The query of a program's first line: its answer, its silence, or its
// death after the wait; it is reaped in every case.
TEST(ChildStart, FirstLineWaitsNoLongerThanItsBound)
{
    struct Row {
        const char* script;
        unsigned waitMs;
        Child::Answer::Outcome outcome;
        const char* line;
    } rows[] = {
        {"echo 12; echo more", 30000, Child::Answer::Answered, "12"},
        {"printf 7", 30000, Child::Answer::Answered, "7"},
        {"exit 0", 30000, Child::Answer::Silent, ""},
        {"exec sleep 60", 300, Child::Answer::TimedOut, ""},
        {"echo 4; exec sleep 60", 300, Child::Answer::Answered, "4"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.script);
        Child::Program program;
        program.arguments = {"/bin/sh", "-c", row.script};
        auto start = std::chrono::steady_clock::now();
        Child::Answer answer = Child::firstLine(program, 31, row.waitMs);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        EXPECT_EQ(row.outcome, answer.outcome);
        EXPECT_EQ(row.line, answer.line);
        EXPECT_EQ(-1, ::waitpid(-1, nullptr, WNOHANG)) << "nothing left to reap";
    }
    Child::Program missing;
    missing.arguments = {"/nonexistent/program"};
    EXPECT_EQ(Child::Answer::Silent, Child::firstLine(missing, 31, 30000).outcome);
}

} // namespace
