/*
 * Tests Timer, Dpc and TimerPoolPlugin against the global multiplexer while a ManualClock stands
 * in for the time source. FakeTime pins the clock and runs passes that never block. Alarm appends
 * its letter to a shared log, so the order of firings can be read from a string. In each pass, due
 * timers fire and deferred calls run. The next poll wait is then taken from the earliest timer and
 * every hooked plugin, and the tests check it through lastWait.
 */
#include "framework/timer.h"

#include "framework/manual_clock.h"
#include "framework/multiplexer.h"
#include "loop_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

namespace {

using testsupport::Capture;
using testsupport::DpcScript;

// Starts at a known millisecond reading of the loop clock.
struct FakeTime {
    // The default start, 100000000 ms, is well clear of the 32-bit wrap.
    explicit FakeTime(unsigned long long ms = 100000000) { clock.setMilliseconds(ms); }
    // Advances the clock and runs one pass that does not block.
    void pass(long long ms = 0)
    {
        clock.advance(ms);
        // A zero timeout keeps the poll from blocking, so only the clock moved above decides what
        // is due.
        multiplexer.pass(0);
    }
    Mux::ManualClock clock;
};

// A Timer whose callback logs its letter and runs a one-shot action.
struct Alarm {
    Alarm(char letter, std::string& log) : letter(letter), log(log) {}
    void arm(unsigned ms) { timer.set(ms, &Alarm::OnTimer, this); }
    void OnTimer(Timer* fired)
    {
        EXPECT_EQ(fired, &timer);
        EXPECT_FALSE(timer.is_running()) << "the Timer lets go of its event before the call";
        log += letter;
        testsupport::runOnce(action);
    }

    char letter;
    std::string& log;
    Timer timer;
    std::function<void()> action;
};

// c is due at 200, a and b at 100, and d is re-armed from 100 to 300. At 100 only a and b fire, in
// the order they were armed; the jump to 300 fires c and d together.
TEST(Timer, FiresOnceWhenDueWithTiesInArmingOrder)
{
    FakeTime time;
    std::string log;
    Alarm a('a', log), b('b', log), c('c', log), d('d', log);
    c.arm(200);
    a.arm(100);
    b.arm(100);
    d.arm(100);
    d.arm(300);
    EXPECT_TRUE(d.timer.is_running());
    EXPECT_EQ(multiplexer.timer_count(), 4u) << "re-arming replaces the pending expiry";

    time.pass(99);
    EXPECT_EQ(log, "");
    time.pass(1);
    EXPECT_EQ(log, "ab") << "an expiry equal to now fires";
    EXPECT_FALSE(a.timer.is_running());
    time.pass(200);
    EXPECT_EQ(log, "abcd");
    time.pass(1000);
    EXPECT_EQ(log, "abcd");
    EXPECT_EQ(multiplexer.timer_count(), 0u);
}

// Resetting an idle timer has no effect. Resetting an armed timer, or destroying its owner,
// removes the expiry, so nothing fires and no timer is left.
TEST(Timer, ResetAndDestructionCancelAndAnIdleResetDoesNothing)
{
    FakeTime time;
    std::string log;
    Alarm a('a', log);
    auto b = std::make_unique<Alarm>('b', log);
    a.timer.reset();
    a.arm(10);
    b->arm(10);
    a.timer.reset();
    b.reset();
    EXPECT_FALSE(a.timer.is_running());
    time.pass(10);
    EXPECT_EQ(log, "");
    EXPECT_EQ(multiplexer.timer_count(), 0u);
}

// killer is due at 5, so it fires first; victim is cancelled before its turn. The rest fire in
// arming order (r, then d), d's owner is destroyed inside its own callback, and r's re-arm falls
// 50 ms later.
TEST(Timer, ACallbackMayRearmCancelOrDestroyWhatOwnsItsTimer)
{
    FakeTime time;
    std::string log;
    Alarm rearmed('r', log);
    rearmed.action = [&] { rearmed.arm(50); };
    rearmed.arm(10);
    auto doomed = std::make_unique<Alarm>('d', log);
    doomed->action = [&] { doomed.reset(); };
    doomed->arm(10);
    Alarm victim('v', log);
    victim.arm(10);
    Alarm killer('k', log);
    killer.action = [&] { victim.timer.reset(); };
    killer.arm(5);

    time.pass(10);
    EXPECT_EQ(log, "krd");
    EXPECT_TRUE(rearmed.timer.is_running());
    EXPECT_EQ(doomed, nullptr);
    time.pass(50);
    EXPECT_EQ(log, "krdr");
}

// A zero-length timer armed from a callback is due at the same clock reading, so it fires within
// the same pass.
TEST(Timer, ZeroMillisecondsFromACallbackFiresInTheSameStepWhileTheClockStands)
{
    FakeTime time;
    std::string log;
    Alarm first('1', log), second('2', log);
    first.action = [&] { second.arm(0); };
    first.arm(10);
    time.pass(10);
    EXPECT_EQ(log, "12");
}

// Expiries are compared modulo 2^32. c, due at 0x80 after the wrap, fires before b at 0x100, even
// though b was armed first. At 0x80 the pass that fires c also reads 0x80 from milliseconds.
TEST(Timer, OrdersAndFiresAcrossTheWrapOfTheMillisecondClock)
{
    FakeTime time(0xFFFFFF00ull);
    std::string log;
    Alarm a('a', log), b('b', log), c('c', log);
    b.arm(0x200); // due at 0x100, after the wrap
    a.arm(0x80);  // due at 0xFFFFFF80
    c.arm(0x180); // due at 0x80
    time.pass(0x7F);
    EXPECT_EQ(log, "");
    time.pass(1);
    EXPECT_EQ(log, "a");
    time.pass(0x100);
    EXPECT_EQ(log, "ac");
    EXPECT_EQ(Mux::milliseconds(), 0x80u);
    time.pass(0x7F);
    EXPECT_EQ(log, "ac");
    time.pass(1);
    EXPECT_EQ(log, "acb");
}

// The wait is armed minus step, so it exceeds the limit in just one way. For example, 7199995 -
// (-6) = 7200001 ms, one past two hours, is reported as a jump, while -5 gives exactly 7200000 and
// passes. Likewise 1000 + 7199001 jumps and 1000 + 7199000 does not.
TEST(Timer, AClockJumpIsReportedAndEveryTimerIsRearmedTo1000Ms)
{
    struct Case {
        const char* name;
        unsigned armed;
        long long step;
        bool jump;
    } cases[] = {
        // No timer is armed for longer than two hours: a wait longer than
        // that comes of the clock stepping back.
        {"two hours and one millisecond", 7199995, -6, true},
        {"one millisecond less", 7199995, -5, false},
        {"the clock stepped back", 1000, -7199001, true},
        {"the clock stepped back a little less", 1000, -7199000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTime time;
        std::string log;
        Alarm far('f', log), near('n', log);
        far.arm(c.armed);
        // near is due 5 ms after far, so without a jump only far fires; after a jump both fire
        // together.
        near.arm(c.armed + 5);
        time.clock.advance(c.step);
        // now is read after the step, which is the reading the report prints.
        unsigned now = Mux::milliseconds();

        Capture errors(std::cerr);
        time.pass();
        if (c.jump) {
            EXPECT_EQ(errors.text(), "******** RUNTIME ERROR CONDITION *************"
                                     "Multiplexer::timers_schedule() invalid wait time detected!\n"
                                     "now = " + std::to_string(now) + "\n"
                                     "first = " + std::to_string(now - c.step + c.armed) + "\n"
                                     "count = 2\n");
            EXPECT_EQ(multiplexer.lastWait(), 1000);
            time.pass(999);
            EXPECT_EQ(log, "");
            time.pass(1);
            EXPECT_EQ(log, "fn") << "re-armed in their order";
        } else {
            EXPECT_EQ(errors.text(), "");
            EXPECT_EQ(multiplexer.lastWait(), int(c.armed - c.step));
            time.pass(c.armed - c.step - 1);
            EXPECT_EQ(log, "");
            time.pass(1);
            EXPECT_EQ(log, "f");
        }
    }
}

// Whatever wait a caller asks for (some come from peers), the loop never
// takes it for a jump of the clock: it is cut to the longest the loop holds.
TEST(Timer, AWaitLongerThanTheLoopHoldsIsCutToTwoHoursWithALine)
{
    FakeTime time;
    std::string log;
    Alarm longest('l', log), longer('m', log), farthest('x', log);
    Capture errors(std::cerr);
    longest.arm(TimerEvent::longest_wait);
    longer.arm(TimerEvent::longest_wait + 1);
    time.pass(1000);
    farthest.arm(0xFFFFFFFF);
    EXPECT_EQ(errors.text(), "Timer: a wait of 7200001 ms is cut to 7200000 ms\n"
                             "Timer: a wait of 4294967295 ms is cut to 7200000 ms\n");
    time.pass(7200000 - 1000 - 1);
    EXPECT_EQ(log, "");
    time.pass(1);
    EXPECT_EQ(log, "lm");
    time.pass(999);
    EXPECT_EQ(log, "lm");
    time.pass(1);
    EXPECT_EQ(log, "lmx");
    EXPECT_EQ(errors.text().find("RUNTIME ERROR"), std::string::npos) << errors.text();
}

// A timer that is due already (armed by a deferred call after the due timers
// fired) must make the poll return at once, not wait without end.
TEST(Timer, TheWaitIsZeroForADueTimerAndNoneWithoutTimers)
{
    struct Case {
        const char* name;
        // The DpcScript runs twice per pass and receives the run number, so 1 and 2 pick the
        // arming moment; 0 never arms.
        int armingRun; // 1: after the due timers; 2: just before the poll
        unsigned ms;
        int wait;
    } cases[] = {
        {"nothing armed", 0, 0, -1},
        {"due at once, armed after the timers fired", 1, 0, 0},
        {"due at once, armed just before the poll", 2, 0, 0},
        {"armed after the timers fired", 1, 250, 250},
        {"armed just before the poll", 2, 250, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTime time;
        std::string log;
        Alarm alarm('x', log);
        // An idle registered descriptor gives the poll something to wait on, so a wrong infinite
        // wait would block.
        testsupport::Pipe idle;
        Event registered;
        registered.Schedule(idle.in, POLLIN);
        DpcScript arming([&](int run) {
            if (run == c.armingRun)
                alarm.arm(c.ms);
        });
        // Where the wait must be 0, a wait without end would block this pass
        // until the cap.
        multiplexer.pass(c.wait == 0 ? 500 : 0);
        EXPECT_EQ(multiplexer.lastWait(), c.wait);
        // Deactivating stops the script, so the later pass does not arm the alarm again.
        arming.dpc().Deactivate();
        time.pass(c.ms);
        EXPECT_EQ(log, c.armingRun ? "x" : "");
    }
}

// The first pass shows that a second Activate does not queue a call twice and that calls run by
// address, not by activation order. In the next pass, a cancels c and activates b during run 1,
// and d deactivates itself: "ade"; run 2 then gives "abe".
TEST(Dpc, RunsTwicePerPassInAddressOrderAndFollowsChangesWithinARun)
{
    FakeTime time;
    std::string log;
    struct Call {
        char letter;
        std::string* log;
        std::function<void()> action;
        Dpc dpc;
        void Invoke()
        {
            *log += letter;
            testsupport::runOnce(action);
        }
    };
    // Array order is address order.
    Call calls[5];
    for (int i = 0; i < 5; ++i) {
        calls[i].letter = char('a' + i);
        calls[i].log = &log;
        calls[i].dpc.Bind(&calls[i], &Call::Invoke);
    }
    Call &a = calls[0], &b = calls[1], &c = calls[2], &d = calls[3], &e = calls[4];
    e.dpc.Activate();
    c.dpc.Activate();
    a.dpc.Activate();
    a.dpc.Activate();
    d.dpc.Activate();
    time.pass();
    EXPECT_EQ(log, "acdeacde") << "each active call once per run, two runs per pass";

    log.clear();
    a.action = [&] {
        c.dpc.Deactivate(); // later in this run: does not run
        b.dpc.Activate();   // activated during a run: from the next run on
    };
    d.action = [&] { d.dpc.Deactivate(); };
    time.pass();
    EXPECT_EQ(log, "adeabe");

    log.clear();
    time.pass();
    EXPECT_EQ(log, "abeabe");

    // An active Dpc with no bound handler is accepted and adds nothing to the log.
    Dpc unbound;
    unbound.Activate();
    EXPECT_TRUE(unbound.IsActive());
    log.clear();
    time.pass();
    EXPECT_EQ(log, "abeabe") << "a call without a handler runs as nothing";
}

// self runs once and frees itself. later never runs after killer has freed it, and the next pass
// holds only killer's two runs.
TEST(Dpc, ACallMayDestroyItselfOrAnotherDuringARun)
{
    FakeTime time;
    std::string log;
    auto later = std::make_unique<DpcScript>([&](int) { log += 'l'; });
    std::unique_ptr<DpcScript> self;
    self = std::make_unique<DpcScript>([&](int) {
        log += 's';
        self.reset();
    });
    DpcScript killer([&](int) {
        log += 'k';
        later.reset();
    });
    time.pass();
    // Whether `later` runs before its killer depends on the addresses; it
    // never runs after it.
    EXPECT_LE(std::count(log.begin(), log.end(), 'l'), 1);
    EXPECT_TRUE(log.find('l') == std::string::npos || log.find('l') < log.find('k')) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), 's'), 1) << log;
    log.clear();
    time.pass();
    EXPECT_EQ(log, "kk");
}

// timerPoll's value is the wait this plugin asks for: -1 asks for none and 0 asks for no wait at
// all.
struct Plugin : TimerPoolPlugin {
    std::function<int()> poll;
    int timerPoll() override { return poll(); }
};

// The wait is the smallest request among hooked plugins. -1 alone gives -1, then 400, then 0 from
// quick; unhooking quick returns the wait to 400.
TEST(TimerPoolPlugin, TheSmallestAskedWaitCountsAndZeroMeansAtOnce)
{
    FakeTime time;
    Plugin slow, quick, silent;
    slow.poll = [] { return 400; };
    quick.poll = [] { return 0; };
    silent.poll = [] { return -1; };
    silent.timerHook();
    multiplexer.pass(0);
    EXPECT_EQ(multiplexer.lastWait(), -1);
    slow.timerHook();
    multiplexer.pass(0);
    EXPECT_EQ(multiplexer.lastWait(), 400);
    quick.timerHook();
    multiplexer.pass(0);
    EXPECT_EQ(multiplexer.lastWait(), 0);
    quick.timerUnhook();
    multiplexer.pass(0);
    EXPECT_EQ(multiplexer.lastWait(), 400);
}

// In the first pass, first unhooks second, which is then not asked, and hooks third, which is not
// asked until the next pass. In the second pass, 1 then 3 answer, so the wait is 7, while second
// stays unhooked.
TEST(TimerPoolPlugin, OneUnhookedDuringTheScanIsNotAskedAndOneHookedIsAskedFromTheNextPass)
{
    FakeTime time;
    std::string log;
    Plugin first, second, third;
    first.poll = [&] {
        log += '1';
        second.timerUnhook();
        third.timerHook();
        return -1;
    };
    second.poll = [&] {
        log += '2';
        return 5;
    };
    third.poll = [&] {
        log += '3';
        return 7;
    };
    first.timerHook();
    second.timerHook();
    multiplexer.pass(0);
    EXPECT_EQ(log, "1");
    EXPECT_EQ(multiplexer.lastWait(), -1);
    log.clear();
    multiplexer.pass(0);
    EXPECT_EQ(log, "13");
    EXPECT_EQ(multiplexer.lastWait(), 7);
    EXPECT_FALSE(second.is_hooked());
}

} // namespace
