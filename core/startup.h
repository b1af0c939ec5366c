#ifndef KELVORD_CORE_STARTUP_H
#define KELVORD_CORE_STARTUP_H

#include <csignal>
#include <iosfwd>

// The process: command line, start-up in its fixed order, the event loop, the
// orderly stop, and the operator's requests by signal.
//
//   SIGTERM, SIGINT  stop the loop; the orderly stop follows
//   SIGUSR2          the status report "/var/log/server-status" at the next loop pass
//   SIGHUP           "update hardware resources" and a fresh resources signal
//   SIGPIPE          nothing (a write to a vanished peer only fails)
//
// The handlers only set flags (and stop the loop); the deferred call
// CheckSignals acts on them on every loop pass.
namespace Startup {

// Set by the handlers, read and cleared only on the loop.
extern volatile std::sig_atomic_t doDumpStatus;
extern volatile std::sig_atomic_t updateResources;
// Set by SIGTERM and SIGINT. The loop clears its own stop flag when it starts,
// so a stop asked for before then is kept here and acted on by CheckSignals.
extern volatile std::sig_atomic_t stopRequested;

void InstallSignalHandlers();

// The deferred call of every loop pass: a stop asked for before the loop ran,
// then CheckDumpStatus(), then CheckUpdateResources().
void CheckSignals();
// When asked for: the status report, or "dump status error" on the error
// stream when its file cannot be opened.
void CheckDumpStatus();
// When asked for: "update hardware resources" on the log stream and a fresh
// resources signal to the controller.
void CheckUpdateResources();

// The status report: title, version, the loop's state.
void WriteStatus(std::ostream& os);

// The slot factories that main builds, in their order; the trunk factories
// exist before main.
void CreateSlotFactories();

// Everything between the command line and the exit status.
int main(int argc, char** argv);

} // namespace Startup

#endif
