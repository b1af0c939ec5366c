#ifndef KELVORD_FRAMEWORK_MULTIPLEXER_H
#define KELVORD_FRAMEWORK_MULTIPLEXER_H

#include "framework/diag/measure.h"
#include "framework/dual_list.h"
#include "framework/event.h"
#include "framework/timer.h"

#include <poll.h>

#include <csignal>
#include <iosfwd>
#include <memory>

// The event loop: one thread, one poll() loop, the process-wide object
// `multiplexer`. One pass:
//
//   1. fire every due timer (ties in arming order), run the deferred calls,
//      and compute the wait until the earliest timer (0 when one is due
//      already, none when no timer is armed);
//   2. take the smallest wait a hooked TimerPoolPlugin asks for into account;
//   3. newly attached handlers join behind the present ones, and one poll
//      entry is built per handler (each handler remembers its entry);
//   4. cap the wait at 1000 ms while the watchdog device is open;
//   5. run the deferred calls again (a timer they arm shortens the wait);
//   6. poll, ping the watchdog when 1000 ms have passed since the last ping;
//   7. when the poll reported ready descriptors, call every registered handler
//      in registration order with its own returned events, 0 included,
//      stopping before the next handler once terminate() has been called.
//      A poll time-out calls no handler.
//
// Callbacks may attach, detach, schedule and release any handler, arm and
// cancel timers, and activate and deactivate deferred calls, their own
// included; a handler detached before its turn is not called.
//
// Tests and simulations that drive a Mux::ManualClock run one pass at a time
// with pass(0): due timers fire, deferred calls run, the poll does not block.
class Multiplexer {
public:
    // Constant-initialised, so that objects built during static initialisation
    // may register with the loop whatever the order of the source files.
    constexpr Multiplexer() = default;
    // Releases only the loop's own storage: handlers, timers and deferred
    // calls are their owners' business.
    ~Multiplexer() = default;
    Multiplexer(const Multiplexer&) = delete;
    Multiplexer& operator=(const Multiplexer&) = delete;

    // Runs passes until terminate(). `watchdog`: open the watchdog device
    // "/dev/misc/gw-wd" and keep it alive. `liveClock` false: the loop clock
    // is read once per pass and cached in between.
    void run(bool watchdog, bool liveClock);
    // Sets the stop flag and nothing else: safe in a signal handler.
    void terminate() { stop_ = 1; }
    bool terminating() const { return stop_ != 0; }
    // Writes "PING" to the watchdog device when it is open.
    void resetWD();

    // One pass of the loop. The poll waits at most `maxWait` milliseconds
    // (negative: as long as the loop's own wait). Not to be called from inside
    // a callback of the loop.
    void pass(int maxWait = -1);
    // The wait the last pass computed, before pass()'s own cap: milliseconds,
    // or -1 for an unbounded wait.
    int lastWait() const { return lastWait_; }

    // Descriptor handlers.
    void attach(EventHandler* handler);
    void detach(EventHandler* handler);
    bool event_exists(const EventHandler* handler) const { return handler->place_ != EventHandler::Place::none; }
    unsigned handler_count() const { return fresh_.count() + active_.count(); }

    // The loop part of the status report.
    void dump(std::ostream& os) const;

    // Timers.
    void set(TimerEvent* event);
    void reset(TimerEvent* event);
    unsigned timer_count() const { return timers_.count(); }
    // The timer step of a pass: fires the due timers, runs the deferred calls,
    // and returns the wait until the earliest timer: 0 when one is due, -1
    // when none is armed.
    int timers_schedule();

    // Timer plug-ins.
    void hook(TimerPoolPlugin* plugin);
    void unhook(TimerPoolPlugin* plugin);
    // The smallest wait the hooked plug-ins ask for; -1 when none asks for one.
    int timerPoll_schedule();

    // Deferred calls.
    void attach(Dpc* dpc);
    void dettach(Dpc* dpc);
    void execute_dpc();

private:
    int nextTimerWait(unsigned now) const;
    void buildEntries();
    void dispatch();
    void openWatchdog();
    void closeWatchdog();
    void pingWhenDue();

    F_sorted_list<TimerEvent> timers_;
    F_dual_list<EventHandler> fresh_;
    F_dual_list<EventHandler> active_;
    // The handler the dispatch sweep calls next; a detach moves it on.
    EventHandler* sweepNext_ = nullptr;

    std::unique_ptr<pollfd[]> entries_;
    unsigned entryCount_ = 0;
    unsigned entryCapacity_ = 0;

    F_dual_list<Dpc> dpcs_;
    Dpc* dpcNext_ = nullptr;
    bool dpcRunning_ = false;
    bool freshDpcs_ = false;

    F_dual_list<TimerPoolPlugin> plugins_;
    TimerPoolPlugin* pluginNext_ = nullptr;
    bool pluginScan_ = false;
    bool freshPlugins_ = false;

    volatile std::sig_atomic_t stop_ = 0;
    // Set when a timer is armed; lets the pass shorten its wait for a timer
    // armed by the deferred calls run after the wait was computed.
    bool timersChanged_ = false;
    bool liveClock_ = true;
    int lastWait_ = -1;
    int watchdog_ = -1;
    unsigned lastPing_ = 0;

    Measure dpcMeasure_;
    Measure eventMeasure_;
    Measure timerMeasure_;
};

extern Multiplexer multiplexer;

#endif
