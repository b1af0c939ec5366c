/*
 * Checks IPC::Signal installation. Its handlers deliberately set errno to EIO, and the test
 * expects the errno of the interrupted code to survive raise, so handle must preserve it around
 * each handler. The test also checks the mask and flags that reach sigaction for each handler
 * kind, and how bad signal numbers are rejected. Each test returns the signals it used to their
 * defaults with Signal::system.
 */
#include "framework/signals.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// Both are written from inside handlers, hence volatile sig_atomic_t.
volatile sig_atomic_t calls = 0;
volatile sig_atomic_t lastSignal = 0;

void clobberErrno(int sig)
{
    ++calls;
    lastSignal = sig;
    errno = EIO;
}

void clobberErrnoWithInfo(int sig, siginfo_t* info, void*)
{
    ++calls;
    // The signal number is taken from siginfo, so a match proves the handler was installed as the
    // three-argument kind.
    lastSignal = info ? info->si_signo : 0;
    (void)sig;
    errno = EIO;
}

// A null new action only reads what is installed for sig, without changing it.
struct sigaction current(int sig)
{
    struct sigaction action;
    sigaction(sig, nullptr, &action);
    return action;
}

TEST(Signals, HandlersKeepTheInterruptedCodesErrno)
{
    calls = 0;
    ASSERT_EQ(IPC::Signal::handle(SIGUSR1, clobberErrno, SA_RESTART), 0);
    errno = ENOENT;
    // raise delivers to the calling thread before it returns, so the handler has already run at
    // the next check.
    raise(SIGUSR1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(lastSignal, SIGUSR1);
    EXPECT_EQ(errno, ENOENT);

    ASSERT_EQ(IPC::Signal::handle(SIGUSR2, clobberErrnoWithInfo, 0), 0);
    errno = EAGAIN;
    raise(SIGUSR2);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(lastSignal, SIGUSR2);
    EXPECT_EQ(errno, EAGAIN);

    IPC::Signal::system(SIGUSR1);
    IPC::Signal::system(SIGUSR2);
}

TEST(Signals, InstallsTheMaskAndTheFlagsOfEachHandlerKind)
{
    IPC::Signal::Set mask(SIGTERM, SIGINT);
    // SA_SIGINFO is asked for with a one-argument handler, yet the check below shows the installed
    // flags follow the handler's kind, not the requested bits.
    ASSERT_EQ(IPC::Signal::handle(SIGHUP, clobberErrno, mask, SA_SIGINFO | SA_RESTART), 0);
    struct sigaction plain = current(SIGHUP);
    EXPECT_FALSE(plain.sa_flags & SA_SIGINFO);
    EXPECT_TRUE(plain.sa_flags & SA_RESTART);
    EXPECT_EQ(sigismember(&plain.sa_mask, SIGTERM), 1);
    EXPECT_EQ(sigismember(&plain.sa_mask, SIGINT), 1);
    EXPECT_EQ(sigismember(&plain.sa_mask, SIGPIPE), 0);

    ASSERT_EQ(IPC::Signal::handle(SIGPIPE, clobberErrnoWithInfo, 0), 0);
    struct sigaction info = current(SIGPIPE);
    EXPECT_TRUE(info.sa_flags & SA_SIGINFO);
    EXPECT_FALSE(info.sa_flags & SA_RESTART);

    // disable_int and enable_int work by setting and clearing SA_RESTART on the installed action.
    EXPECT_EQ(IPC::Signal::disable_int(SIGPIPE), 0);
    EXPECT_TRUE(current(SIGPIPE).sa_flags & SA_RESTART);
    EXPECT_EQ(IPC::Signal::enable_int(SIGPIPE), 0);
    EXPECT_FALSE(current(SIGPIPE).sa_flags & SA_RESTART);

    EXPECT_EQ(IPC::Signal::ignore(SIGHUP), 0);
    EXPECT_EQ(current(SIGHUP).sa_handler, SIG_IGN);
    EXPECT_EQ(IPC::Signal::system(SIGHUP), 0);
    EXPECT_EQ(current(SIGHUP).sa_handler, SIG_DFL);
    IPC::Signal::system(SIGPIPE);

    // Signal 0, SIGKILL and 1000 are all refused with -1, and after the last one errno is EINVAL.
    EXPECT_EQ(IPC::Signal::handle(0, clobberErrno, 0), -1);
    EXPECT_EQ(IPC::Signal::handle(SIGKILL, clobberErrno, 0), -1);
    EXPECT_EQ(IPC::Signal::handle(1000, clobberErrnoWithInfo, 0), -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST(Signals, SetsKnowValidSignalNumbers)
{
    EXPECT_FALSE(IPC::Signal::Set::is_signal(0));
    EXPECT_FALSE(IPC::Signal::Set::is_signal(1000));
    EXPECT_TRUE(IPC::Signal::Set::is_signal(SIGTERM));

    IPC::Signal::Set set(SIGTERM, SIGINT, SIGHUP);
    EXPECT_EQ(set.add(SIGUSR2), 0);
    // Adding an invalid number leaves the set unchanged and reports -1.
    EXPECT_EQ(set.add(1000), -1);
    sigset_t copy;
    set.copy_to(copy);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGUSR2})
        EXPECT_EQ(sigismember(&copy, sig), 1) << sig;
    EXPECT_EQ(sigismember(&copy, SIGPIPE), 0);
}

} // namespace
