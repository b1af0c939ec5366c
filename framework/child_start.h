#ifndef KELVORD_FRAMEWORK_CHILD_START_H
#define KELVORD_FRAMEWORK_CHILD_START_H

#include <sys/types.h>

#include <string>
#include <vector>

// Every program the gateway runs (the PPP daemon, the fax programs, the T.38
// engine and its instance query) starts here, so that none of them can inherit
// a handler, a blocked signal or a descriptor of the daemon, and none outlives
// it:
//
//   parent  blocks every signal across the fork, so that a signal meant for
//           the new child (a destroy's SIGTERM or SIGHUP that comes at once)
//           cannot be taken by a handler of the daemon's copy in the child
//   child   resets every handler to the default, asks for SIGKILL when the
//           gateway ends (PR_SET_PDEATHSIG; a gateway gone already ends it at
//           once), keeps descriptors 0-2 only, and only then clears its signal
//           mask: a signal that came meanwhile takes its default action now
//   exec    execv of the program, never through a shell; a failed exec ends
//           the child with the program's fixed status, without the daemon's
//           exit-time clean-up
namespace Child {

struct Program {
    // The program executed; empty: arguments[0].
    std::string path;
    std::vector<std::string> arguments;
    // Made descriptor 0 or 1 of the child; -1 keeps the daemon's own.
    int input = -1;
    int output = -1;
    // The child waits this long before the exec (0: it gives up the
    // processor once), with its signals at their defaults already.
    unsigned delayMs = 0;
    // Written to the child's standard output before the exec, and "fail to
    // exec!" after one that failed.
    const char* banner = nullptr;
    // The exit status of a child whose exec failed.
    int execFailed = 2;
};

// The child's pid, or -1 with errno when the fork failed.
pid_t start(const Program& program);

// Ends a child that no one waits for any more: `signal` now, SIGKILL when it
// has not ended `graceMs` later (the loop's clock). When the gateway stops,
// what is still on its way out gets one second more, then SIGKILL. The caller
// must no longer wait for the child's exit itself.
void stop(pid_t pid, int signal, unsigned graceMs);
// The children stop() is still waiting for.
size_t stopping();

// What a program run by firstLine() said.
struct Answer {
    enum Outcome {
        NotStarted,  // no pipe or no fork
        Silent,      // it ended, or closed its output, without writing anything
        Answered,    // `line` holds its first line
        TimedOut,    // nothing within the wait: killed
    };
    Outcome outcome = NotStarted;
    std::string line;
};

// Runs the program with a pipe as its standard output and waits at most
// `waitMs` in all for its first line (at most `maxLength` characters) and its
// end; a program still running then is killed with SIGKILL. Its exit is
// reaped here in every case.
Answer firstLine(Program program, size_t maxLength, unsigned waitMs);

} // namespace Child

#endif
