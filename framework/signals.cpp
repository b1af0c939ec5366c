/*
 * Installs signal handlers through fixed trampolines. handle stores the caller's function in a
 * per-signal atomic table and registers callPlain or callInfo with sigaction; when the signal
 * arrives, the trampoline loads the table entry and calls it. ignore and system set SIG_IGN or
 * SIG_DFL directly, with an empty mask and no flags. disable_int and enable_int change only
 * SA_RESTART on the current action.
 */
#include "framework/signals.h"

#include <atomic>
#include <cerrno>

namespace IPC {
namespace Signal {
namespace {

// Indexed by signal number; atomic so that a store from ordinary code and a load inside a
// trampoline never meet a half-written pointer.
std::atomic<PlainHandler> plainHandlers[NSIG];
std::atomic<InfoHandler> infoHandlers[NSIG];

bool inRange(int sig)
{
    return sig > 0 && sig < NSIG;
}

void callPlain(int sig)
{
    int saved = errno;
    if (PlainHandler handler = plainHandlers[sig].load(std::memory_order_relaxed))
        handler(sig);
    errno = saved;
}

void callInfo(int sig, siginfo_t* info, void* context)
{
    int saved = errno;
    if (InfoHandler handler = infoHandlers[sig].load(std::memory_order_relaxed))
        handler(sig, info, context);
    errno = saved;
}

int install(int sig, struct sigaction& action, const Set& mask, int flags)
{
    mask.copy_to(action.sa_mask);
    action.sa_flags = flags;
    return sigaction(sig, &action, nullptr);
}

int setRestart(int sig, bool restart)
{
    struct sigaction action;
    // The current action is read and written back whole, so its handler, mask and other flags stay
    // as they were.
    if (sigaction(sig, nullptr, &action) != 0)
        return -1;
    if (restart)
        action.sa_flags |= SA_RESTART;
    else
        action.sa_flags &= ~SA_RESTART;
    return sigaction(sig, &action, nullptr);
}

int setDisposition(int sig, PlainHandler disposition)
{
    struct sigaction action = {};
    action.sa_handler = disposition;
    return install(sig, action, Set(), 0);
}

} // namespace

Set::Set()
{
    sigemptyset(&set_);
}

Set::Set(int a, int b) : Set()
{
    add(a);
    add(b);
}

Set::Set(int a, int b, int c) : Set(a, b)
{
    add(c);
}

int Set::add(int sig)
{
    return sigaddset(&set_, sig);
}

bool Set::is_signal(int sig)
{
    sigset_t empty;
    sigemptyset(&empty);
    // sigismember fails with -1 for a number outside the valid range, even on an empty set.
    return sigismember(&empty, sig) != -1;
}

int ignore(int sig)
{
    return setDisposition(sig, SIG_IGN);
}

int system(int sig)
{
    return setDisposition(sig, SIG_DFL);
}

int handle(int sig, PlainHandler handler, const Set& mask, int flags)
{
    if (!inRange(sig)) {
        errno = EINVAL;
        return -1;
    }
    // Stored before sigaction runs, so a signal arriving right after installation already finds
    // its handler.
    plainHandlers[sig].store(handler, std::memory_order_relaxed);
    struct sigaction action = {};
    action.sa_handler = callPlain;
    return install(sig, action, mask, flags & ~SA_SIGINFO);
}

int handle(int sig, PlainHandler handler, int flags)
{
    return handle(sig, handler, Set(), flags);
}

int handle(int sig, InfoHandler handler, const Set& mask, int flags)
{
    if (!inRange(sig)) {
        errno = EINVAL;
        return -1;
    }
    infoHandlers[sig].store(handler, std::memory_order_relaxed);
    struct sigaction action = {};
    action.sa_sigaction = callInfo;
    return install(sig, action, mask, flags | SA_SIGINFO);
}

int handle(int sig, InfoHandler handler, int flags)
{
    return handle(sig, handler, Set(), flags);
}

int disable_int(int sig)
{
    return setRestart(sig, true);
}

int enable_int(int sig)
{
    return setRestart(sig, false);
}

} // namespace Signal
} // namespace IPC
