/*
 * Runs the single-threaded poll loop: run repeats pass until the stop flag is set. Each pass fires
 * due timers, runs deferred calls, asks the timer plug-ins, rebuilds the pollfd array from the
 * active handlers, polls and dispatches. Handlers, timers, deferred calls and plug-ins sit in
 * intrusive lists, and each element carries a flag or place recording its membership. Every sweep
 * keeps a next-pointer that detach, unhook and dettach move on, so a callback may remove any
 * element, including the one about to run. Elements added during a sweep are marked fresh and
 * skipped until that sweep ends.
 */
#include "framework/multiplexer.h"

#include "framework/child_wait.h"
#include "framework/clock.h"
#include "framework/diag/profile.h"
#include "framework/diag/table.h"
#include "framework/error.h"
#include "platform/paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>

#if defined(__clang__)
// The attribute makes the compiler reject the definition if it would need dynamic initialisation.
#define KELVORD_CONSTINIT [[clang::require_constant_initialization]]
#elif defined(__GNUC__)
#define KELVORD_CONSTINIT __constinit
#else
#define KELVORD_CONSTINIT
#endif

KELVORD_CONSTINIT Multiplexer multiplexer;

namespace {

const char watchdogDevice[] = "/dev/misc/gw-wd";
const int noTimeout = -1;
// The poll time-out cap while the watchdog is open, so that pingWhenDue runs about once a second
// even when no events arrive.
const int watchdogCap = 1000;
// A wait this long or longer, or a negative one, means the clock jumped: no
// timer is armed for longer.
const int longestWait = int(TimerEvent::longest_wait) + 1;
// The wait, in milliseconds, to which every timer is re-armed after a clock jump.
const int jumpRearm = 1000;

// The smaller of two waits, where a negative wait is none at all.
int earlier(int a, int b)
{
    if (a < 0)
        return b;
    if (b < 0)
        return a;
    return a < b ? a : b;
}

bool writeWatchdog(int fd, const char* word)
{
    size_t length = strlen(word);
    // A short write counts as a failure.
    return write(fd, word, length) == ssize_t(length);
}

} // namespace

void Multiplexer::run(bool watchdog, bool liveClock)
{
    stop_ = 0;
    // Zero forces a ping in the first pass.
    lastPing_ = 0;
    liveClock_ = liveClock;
    if (watchdog)
        openWatchdog();
    // With a cached clock, a reading is taken before the first pass, as after every poll.
    if (!liveClock_)
        Mux::mux_settimeofday();
    while (!stop_)
        pass();
    std::clog << "Mux: terminating..." << std::endl;
    closeWatchdog();
    // The cache belongs to the running loop; readings after it ask the clock.
    if (!liveClock_)
        Mux::mux_cleartime();
    liveClock_ = true;
    // The stop request is spent on the run it ended.
    stop_ = 0;
}

void Multiplexer::pass(int maxWait)
{
    int wait = timers_schedule();
    // Cleared after the timer step, so only a timer armed later in this pass, by the deferred
    // calls below, sets it again.
    timersChanged_ = false;
    wait = earlier(wait, timerPoll_schedule());

    // Handlers attached since the last pass join behind the active ones, so a handler attached
    // during dispatch is never called in the sweep that attached it.
    while (EventHandler* handler = fresh_.remove_from_head()) {
        active_.insert_to_tail(handler);
        handler->place_ = EventHandler::Place::active;
    }
    buildEntries();

    if (watchdog_ >= 0)
        wait = earlier(wait, watchdogCap);

    execute_dpc();
    if (timersChanged_ && timers_.count() != 0) {
        // Uses the same signed 32-bit difference as the timer step: an expiry 50 ms ahead gives
        // 50, and one already past gives 0.
        int until = int32_t((*timers_.begin())->expiry_ - Mux::milliseconds());
        wait = earlier(wait, until < 0 ? 0 : until);
    }

    lastWait_ = wait;
    if (maxWait >= 0)
        wait = earlier(wait, maxWait);
    // A timer or deferred call of this pass may have asked the loop to stop:
    // the poll must then only look, or the stop would wait for the next event.
    if (stop_)
        wait = 0;
    // With no timer, plug-in or watchdog wait and no descriptor to watch, poll would block
    // forever, so the process aborts instead.
    if (wait < 0 && entryCount_ == 0) {
        std::cerr << "multiplexer: system hang detected!!!" << std::endl;
        abort();
    }

    int ready = poll(entries_.get(), entryCount_, wait);
    // errno is saved at once, because the clock reading and the watchdog ping that follow may
    // overwrite it.
    int pollErrno = errno;
    if (!liveClock_)
        Mux::mux_settimeofday();
    // The ping check runs after every poll, time-outs and failures included, so an idle loop still
    // keeps the watchdog alive.
    pingWhenDue();

    if (ready == 0)
        return;
    if (ready < 0) {
        // A signal interrupted the poll; run checks the stop flag before the next pass.
        if (pollErrno == EINTR)
            return;
        std::cerr << "multiplexer poll failed: " << strerror(pollErrno) << std::endl;
        abort();
    }
    dispatch();
}

void Multiplexer::buildEntries()
{
    unsigned count = active_.count();
    // The array only grows. With fewer handlers its tail goes unused, and entryCount_ bounds what
    // poll reads.
    if (count > entryCapacity_) {
        entries_.reset(new pollfd[count]);
        entryCapacity_ = count;
    }
    entryCount_ = count;
    unsigned index = 0;
    for (EventHandler* handler : active_) {
        pollfd& entry = entries_[index];
        entry.revents = 0;
        handler->shedule_event(entry);
        // The handler fills in its own entry; entry_ lets dispatch find that entry again after the
        // list changes.
        handler->entry_ = index++;
    }
}

// Each handler takes the returned events of the entry built for it, so one
// detached before the poll (by a deferred call) shifts nobody's events.
void Multiplexer::dispatch()
{
    // All revents are copied before any handler runs, so nothing a callback does changes what the
    // others receive.
    for (EventHandler* handler : active_)
        handler->revents_ = entries_[handler->entry_].revents;

    EventHandler* handler = *active_.begin();
    while (handler && !stop_) {
        // The next handler is fetched before the call; if the callback detaches that handler,
        // detach moves sweepNext_ past it.
        sweepNext_ = handler->get_next();
        eventMeasure_.begin();
        handler->svc_event();
        eventMeasure_.end();
        handler = sweepNext_;
    }
    sweepNext_ = nullptr;
}

void Multiplexer::pingWhenDue()
{
    unsigned now = Mux::milliseconds();
    // lastPing_ > now catches the clock wrapping or stepping back. Because zero means never
    // pinged, a ping taken exactly at millisecond 0 is repeated on the next pass.
    if (lastPing_ == 0 || lastPing_ > now || now - lastPing_ >= 1000) {
        lastPing_ = now;
        resetWD();
    }
}

void Multiplexer::openWatchdog()
{
    std::string path = Platform::path(watchdogDevice);
    // Opened close-on-exec so that child processes do not inherit the device.
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        std::cerr << "Mux: fail to open watchdog: " << Errno() << std::endl;
        return;
    }
    // The descriptor is kept only after START was written. A device that refuses it is closed
    // again, and the loop runs without the watchdog.
    if (!writeWatchdog(fd, "START")) {
        std::cerr << "Mux: fail to activate watchdog: " << Errno() << std::endl;
        close(fd);
        return;
    }
    watchdog_ = fd;
}

void Multiplexer::closeWatchdog()
{
    if (watchdog_ < 0)
        return;
    if (!writeWatchdog(watchdog_, "STOP"))
        std::cerr << "Mux: stop watchdog failed: " << Errno() << std::endl;
    // The device is closed even when STOP failed.
    close(watchdog_);
    watchdog_ = -1;
}

void Multiplexer::resetWD()
{
    if (watchdog_ >= 0 && !writeWatchdog(watchdog_, "PING"))
        std::cerr << "Mux: ping watchdog failed: " << Errno() << std::endl;
}

void Multiplexer::attach(EventHandler* handler)
{
    // A handler that is already fresh or active is refused, so it never sits in two lists.
    if (event_exists(handler)) {
        std::cerr << "duplicate multiplexer attach " << std::flush;
        std::cerr << '"' << handler->event_name() << "\" ignored." << std::endl;
        return;
    }
    fresh_.insert_to_tail(handler);
    handler->place_ = EventHandler::Place::fresh;
}

void Multiplexer::detach(EventHandler* handler)
{
    switch (handler->place_) {
    case EventHandler::Place::fresh:
        fresh_.remove(handler);
        break;
    case EventHandler::Place::active:
        // Detaching the handler the sweep would call next moves the sweep past it, so the detached
        // handler is not called.
        if (handler == sweepNext_)
            sweepNext_ = handler->get_next();
        active_.remove(handler);
        break;
    case EventHandler::Place::none:
        std::cerr << "indvalid Multiplexer::detach " << std::flush;
        std::cerr << handler->event_name() << std::endl;
        return;
    }
    handler->place_ = EventHandler::Place::none;
}

void Multiplexer::dump(std::ostream& os) const
{
    os << "dpc transition measurement (min/max/cur/counter): " << dpcMeasure_ << std::endl;
    os << "event transition measurement (min/max/cur/counter): " << eventMeasure_ << std::endl;
    os << "timer transition measurement (min/max/cur/counter): " << timerMeasure_ << std::endl;
    Profile::dump(os);

    ext::Table table(40, 30, 10, 10, 5, 60);
    os << table << ext::delimeter;
    os << table << ext::beginrow << "name" << ext::nextrow << "events" << ext::nextrow << "count" << ext::nextrow
       << "handler" << ext::nextrow << "fd" << ext::nextrow << "measure" << ext::nextrow;
    os << table << ext::delimeter;
    for (const EventHandler* handler : active_) {
        // Unnamed handlers are skipped, and fresh handlers attached since the last pass are not
        // listed.
        if (!handler->is_named())
            continue;
        const Event& event = static_cast<const Event&>(*handler);
        os << table << ext::beginrow << event.event_name() << ext::nextrow << PollEventAsText(event.GetEvents())
           << ext::nextrow << event.ready_count() << ext::nextrow << (event.IsBound() ? "attached" : "unattached")
           << ext::nextrow << event.lowlevel_fd() << ext::nextrow << event.measure() << ext::nextrow;
    }
    os << table << ext::delimeter;
    ChildWaitService::dumpStatus(os);
    os << std::endl;
}

void Multiplexer::set(TimerEvent* event)
{
    // Re-arming a queued timer first takes it out, so each timer is in the list at most once.
    reset(event);
    timers_.insert_to_tail_by_grown(event);
    event->queued_ = true;
    timersChanged_ = true;
}

void Multiplexer::reset(TimerEvent* event)
{
    if (!event->queued_)
        return;
    timers_.remove(event);
    event->queued_ = false;
}

int Multiplexer::timers_schedule()
{
    unsigned now = Mux::milliseconds();
    while (TimerEvent* head = *timers_.begin()) {
        // The signed 32-bit difference orders expiries across the wrap: now 5 and expiry
        // 0xFFFFFFF0 give 21, so that timer is due.
        if (int32_t(now - head->expiry_) < 0)
            break;
        timerMeasure_.begin();
        // The timer is unqueued before it fires, so fire may arm it again through set.
        timers_.remove_from_head();
        head->queued_ = false;
        head->fire();
        timerMeasure_.end();
    }
    // Deferred calls activated by the fired timers run here, before the wait is computed.
    execute_dpc();
    return nextTimerWait(now);
}

// A timer already due gives 0, so that the poll does not block: it was armed
// by a deferred call after the due timers had fired.
int Multiplexer::nextTimerWait(unsigned now) const
{
    if (timers_.count() == 0)
        return noTimeout;
    unsigned first = (*timers_.begin())->expiry_;
    int wait = int32_t(first - now);
    // A negative difference, or one of longest_wait or more, counts as a clock jump. Every timer
    // is then pushed to now + jumpRearm rather than fired at once or left far away.
    if (wait >= 0 && wait < longestWait)
        return wait;

    std::cerr << "******** RUNTIME ERROR CONDITION *************"
              << "Multiplexer::timers_schedule() invalid wait time detected!" << std::endl;
    std::cerr << "now = " << now << std::endl;
    std::cerr << "first = " << first << std::endl;
    std::cerr << "count = " << timers_.count() << std::endl;
    for (TimerEvent* event : timers_)
        event->expiry_ = now + jumpRearm;
    return jumpRearm;
}

void Multiplexer::hook(TimerPoolPlugin* plugin)
{
    if (plugin->hooked_)
        return;
    plugins_.insert_to_tail(plugin);
    plugin->hooked_ = true;
    // A plug-in hooked while timerPoll_schedule runs is marked fresh so that the scan skips it;
    // freshPlugins_ tells the scan to clear the marks afterwards.
    plugin->fresh_ = pluginScan_;
    freshPlugins_ |= pluginScan_;
}

void Multiplexer::unhook(TimerPoolPlugin* plugin)
{
    if (!plugin->hooked_)
        return;
    // Unhooking the plug-in the scan would ask next moves the scan past it.
    if (plugin == pluginNext_)
        pluginNext_ = plugin->get_next();
    plugins_.remove(plugin);
    plugin->hooked_ = false;
}

// A plug-in hooked during the scan is first asked in the next pass.
int Multiplexer::timerPoll_schedule()
{
    int result = noTimeout;
    pluginScan_ = true;
    freshPlugins_ = false;
    for (TimerPoolPlugin* plugin = *plugins_.begin(); plugin; plugin = pluginNext_) {
        pluginNext_ = plugin->get_next();
        if (plugin->fresh_)
            continue;
        int wait = plugin->timerPoll();
        // A negative answer asks for nothing and cannot make the result unbounded.
        if (wait >= 0)
            result = earlier(result, wait);
    }
    pluginNext_ = nullptr;
    pluginScan_ = false;
    // The marks are cleared only when a plug-in was hooked during the scan.
    if (freshPlugins_) {
        for (TimerPoolPlugin* plugin : plugins_)
            plugin->fresh_ = false;
    }
    return result;
}

void Multiplexer::attach(Dpc* dpc)
{
    if (dpc->active_)
        return;
    // Kept in ascending order of addresses: the order in which the calls run.
    Dpc* before = *dpcs_.last();
    // std::less gives a total order even over unrelated pointers. Walking back from the tail
    // places a call with the highest address in one step.
    while (before && std::less<Dpc*>()(dpc, before))
        before = before->get_prev();
    if (before)
        dpcs_.insert_after(before, dpc);
    else
        dpcs_.insert_to_head(dpc);
    dpc->active_ = true;
    // A call activated while execute_dpc runs is marked fresh so that the running sweep skips it.
    dpc->fresh_ = dpcRunning_;
    freshDpcs_ |= dpcRunning_;
}

void Multiplexer::dettach(Dpc* dpc)
{
    if (!dpc->active_)
        return;
    // Deactivating the call the sweep would run next moves the sweep past it, so that call does
    // not run.
    if (dpc == dpcNext_)
        dpcNext_ = dpc->get_next();
    dpcs_.remove(dpc);
    dpc->active_ = false;
}

// A call activated during the run first runs in the next one; one deactivated
// by an earlier call of this run does not run.
void Multiplexer::execute_dpc()
{
    dpcRunning_ = true;
    freshDpcs_ = false;
    for (Dpc* dpc = *dpcs_.begin(); dpc; dpc = dpcNext_) {
        dpcNext_ = dpc->get_next();
        if (dpc->fresh_)
            continue;
        dpcMeasure_.begin();
        dpc->Invoke();
        dpcMeasure_.end();
    }
    dpcNext_ = nullptr;
    dpcRunning_ = false;
    // The marks are cleared only when some call was activated during this run.
    if (freshDpcs_) {
        for (Dpc* dpc : dpcs_)
            dpc->fresh_ = false;
    }
}
