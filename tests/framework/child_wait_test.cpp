/*
 * Tests ChildWait and the service behind it by forking children held at a pipe gate, attaching
 * waiters to their pids, opening the gate and letting runUntil drive the loop until OnExit calls
 * or log lines appear. The gate makes every child's exit come after all attaches are done. Waiter
 * keeps the raw wait status and a call count, and can run an action from inside its own exit
 * handler. Exits nobody waits for are checked through a Capture of std::clog, matched against the
 * text exitLine builds.
 */
#include "framework/child_wait.h"

#include "framework/multiplexer.h"
#include "loop_support.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::Capture;
using testsupport::runUntil;

// Children that wait until the test opens their gate, then exit with the
// code they were given.
class Children {
public:
    Children()
    {
        int ends[2];
        if (pipe(ends) == 0) {
            gateIn_ = ends[0];
            gateOut_ = ends[1];
        }
    }
    // Opening the gate first means no child is left blocked on the pipe when the object goes away.
    ~Children()
    {
        open();
        close(gateIn_);
    }

    pid_t spawn(int code)
    {
        pid_t pid = fork();
        if (pid == 0) {
            // The child drops its copy of the write end; otherwise that copy alone would keep the
            // pipe open and its read would never see end of file.
            close(gateOut_);
            char octet;
            // The read returns 0 once every write end is closed; only a read cut short by a signal
            // is retried.
            while (read(gateIn_, &octet, 1) < 0 && errno == EINTR) {
            }
            _exit(code);
        }
        return pid;
    }
    void open()
    {
        // Closing the parent's write end is the gate: every blocked child then gets end of file.
        // Resetting to -1 makes a second call, such as the destructor's, do nothing.
        if (gateOut_ >= 0)
            close(gateOut_);
        gateOut_ = -1;
    }

private:
    int gateIn_ = -1;
    int gateOut_ = -1;
};

struct Waiter {
    // Bind sends the wait's exit callback to OnExit on this very object, so a Waiter must not be
    // copied or moved after construction.
    Waiter() { wait.Bind(this, &Waiter::OnExit); }
    void OnExit(int s)
    {
        status = s;
        ++calls;
        // The action runs inside the exit callback, which lets a test re-attach the waiter from
        // there.
        testsupport::runOnce(action);
    }

    ChildWait wait;
    int status = -1;
    int calls = 0;
    std::function<void()> action;
};

std::string exitLine(pid_t pid, int status)
{
    std::ostringstream line;
    // The status is the raw waitpid value: exit code 3 gives 3 << 8 = 768.
    line << "terminate child process, pid=" << pid << " status=" << status << "\n";
    return line.str();
}

class ChildWaitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ChildWait::Activate();
        ASSERT_NE(ChildWaitService::childWaitService, nullptr);
        ASSERT_TRUE(ChildWaitService::childWaitService->IsActivated());
    }
    void TearDown() override { ChildWait::Deactivate(); }

    Capture log_{std::clog};
};

TEST_F(ChildWaitTest, EachWaiterGetsTheRawStatusOfItsOwnChild)
{
    Children children;
    Waiter exited, killed;
    pid_t first = children.spawn(3);
    pid_t second = children.spawn(0);
    exited.wait.Attach(first);
    killed.wait.Attach(second);
    // Killing before the gate opens makes the second child end by SIGKILL rather than by its exit
    // code 0.
    kill(second, SIGKILL);
    children.open();
    ASSERT_TRUE(runUntil([&] { return exited.calls && killed.calls; }));

    EXPECT_TRUE(WIFEXITED(exited.status));
    EXPECT_EQ(WEXITSTATUS(exited.status), 3);
    EXPECT_TRUE(WIFSIGNALED(killed.status));
    EXPECT_EQ(WTERMSIG(killed.status), SIGKILL);
    EXPECT_FALSE(exited.wait.IsAttached()) << "a delivered waiter is out of the list";
    EXPECT_NE(log_.text().find(exitLine(first, exited.status)), std::string::npos) << log_.text();
    EXPECT_NE(log_.text().find(exitLine(second, killed.status)), std::string::npos) << log_.text();
}

TEST_F(ChildWaitTest, AnExitNobodyWaitsForIsOnlyLogged)
{
    Children children;
    pid_t unwatched = children.spawn(1);
    pid_t abandoned = children.spawn(2);
    pid_t moved = children.spawn(4);
    pid_t watched = children.spawn(5);
    auto gone = std::make_unique<Waiter>();
    gone->wait.Attach(abandoned);
    // Destroying an attached waiter must take it out of the list; the exit of `abandoned` is then
    // only logged.
    gone.reset();
    Waiter waiter;
    waiter.wait.Attach(moved);
    // Attaching again moves the waiter to `watched`, so the exit of `moved` is only logged and
    // calls stays at 1.
    waiter.wait.Attach(watched);
    EXPECT_EQ(waiter.wait.pid(), watched);
    Waiter idle;
    idle.wait.Detach();
    EXPECT_FALSE(idle.wait.IsAttached());
    children.open();

    std::string expected[] = {exitLine(unwatched, 1 << 8), exitLine(abandoned, 2 << 8), exitLine(moved, 4 << 8),
                              exitLine(watched, 5 << 8)};
    ASSERT_TRUE(runUntil([&] {
        for (const std::string& line : expected)
            if (log_.text().find(line) == std::string::npos)
                return false;
        return true;
    })) << log_.text();
    EXPECT_EQ(waiter.calls, 1);
    EXPECT_EQ(WEXITSTATUS(waiter.status), 5);
}

TEST_F(ChildWaitTest, AHandlerMayAttachItsWaiterForTheNextChild)
{
    Children first, second;
    Waiter waiter;
    waiter.wait.Attach(first.spawn(6));
    waiter.action = [&] {
        // The second child is spawned and released from inside the first delivery, so it can only
        // be reaped after that delivery.
        waiter.wait.Attach(second.spawn(7));
        second.open();
    };
    first.open();
    ASSERT_TRUE(runUntil([&] { return waiter.calls == 2; }));
    EXPECT_EQ(WEXITSTATUS(waiter.status), 7);
}

bool isZombie(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // rfind is used because the command name in parentheses may itself hold ')'; the state letter
    // follows the last one.
    size_t close = text.rfind(')');
    return close != std::string::npos && text.compare(close, 4, ") Z ") == 0;
}

// Fifty children end together while SIGCHLD is blocked, so that one run of the
// handler finds them all. With a record socket too small for them the handler
// must hold the rest back rather than lose them.
TEST_F(ChildWaitTest, FiftyChildrenEndingAtOnceGiveFiftyRecordsEvenWhenTheSocketOverflows)
{
    for (bool small : {false, true}) {
        SCOPED_TRACE(small ? "small record socket" : "default record socket");
        ChildWaitService& service = *ChildWaitService::childWaitService;
        // Shrinking the record buffer to 1 on the second pass forces the handler to hold exit
        // records back.
        if (small)
            service.setRecordBuffer(1);
        unsigned overflowsBefore = service.overflows();

        sigset_t chld, saved;
        sigemptyset(&chld);
        sigaddset(&chld, SIGCHLD);
        // With SIGCHLD blocked, all fifty children become zombies before the handler first runs,
        // bounded by a 2 s deadline.
        sigprocmask(SIG_BLOCK, &chld, &saved);
        Children children;
        std::vector<Waiter> waiters(50);
        std::vector<pid_t> pids;
        for (int i = 0; i < 50; ++i) {
            pids.push_back(children.spawn(i));
            waiters[i].wait.Attach(pids.back());
        }
        children.open();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        for (pid_t pid : pids)
            while (!isZombie(pid) && std::chrono::steady_clock::now() < deadline)
                usleep(1000);
        sigprocmask(SIG_SETMASK, &saved, nullptr);

        ASSERT_TRUE(runUntil([&] {
            for (const Waiter& waiter : waiters)
                if (waiter.calls == 0)
                    return false;
            return true;
        }));
        for (int i = 0; i < 50; ++i) {
            EXPECT_EQ(waiters[i].calls, 1) << i;
            EXPECT_EQ(WEXITSTATUS(waiters[i].status), i) << i;
        }

        std::ostringstream report;
        multiplexer.dump(report);
        const std::string line = "child exit records held back while the record socket was full: ";
        if (small) {
            // The overflow count must grow, and the multiplexer's dump must print its current
            // total.
            EXPECT_GT(service.overflows(), overflowsBefore);
            EXPECT_NE(report.str().find(line + std::to_string(service.overflows()) + "\n"), std::string::npos)
                << report.str();
        } else {
            EXPECT_EQ(service.overflows(), overflowsBefore);
        }
    }
}

} // namespace
