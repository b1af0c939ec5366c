#ifndef KELVORD_FRAMEWORK_SIGNALS_H
#define KELVORD_FRAMEWORK_SIGNALS_H

#include <csignal>

// sigaction wrappers. Every operation returns the result of the system call
// (0, or -1 with errno set).
//
// A handler installed here runs inside a small wrapper that saves errno before
// it and restores it afterwards: a signal that lands between a failing call and
// the line that reports its Errno must not change the reported error.
namespace IPC {
namespace Signal {

class Set {
public:
    Set();
    Set(int a, int b);
    Set(int a, int b, int c);

    int add(int sig);
    void copy_to(sigset_t& out) const { out = set_; }
    // True when `sig` is a valid signal number.
    static bool is_signal(int sig);

private:
    sigset_t set_;
};

using PlainHandler = void (*)(int);
using InfoHandler = void (*)(int, siginfo_t*, void*);

int ignore(int sig);
int system(int sig);
// SA_SIGINFO is taken out of `flags` for a plain handler and put into them for
// a siginfo handler.
int handle(int sig, PlainHandler handler, const Set& mask, int flags);
int handle(int sig, PlainHandler handler, int flags);
int handle(int sig, InfoHandler handler, const Set& mask, int flags);
int handle(int sig, InfoHandler handler, int flags);
// System calls interrupted by `sig` restart (disable_int) or fail with EINTR.
int disable_int(int sig);
int enable_int(int sig);

} // namespace Signal
} // namespace IPC

#endif
