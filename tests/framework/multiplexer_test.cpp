/*
 * Checks the global multiplexer: how one pass polls the registered events and calls their
 * handlers, how attach and detach behave, what dump() writes, how run() drives the watchdog
 * device, and how the cached clock and the hang check act. Probe and Sweep give handlers one-shot
 * actions so a test can change registrations in the middle of a sweep. LoopScript keeps a readable
 * pipe registered so each poll returns at once, and a deferred call scripts every pass and ends
 * the run with terminate().
 */
#include "framework/multiplexer.h"
#include "framework/timer.h"

#include "framework/diag/table.h"
#include "framework/manual_clock.h"
#include "loop_support.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::Capture;
using testsupport::Pipe;

// A registered pipe whose handler logs its letter, with "!" when POLLIN came
// back, and then runs its one-shot action.
struct Probe {
    Probe(char letter, std::string& log) : letter(letter), log(log)
    {
        // The name "probe <letter>" is what dump() and the duplicate-attach error show.
        event.Bind(std::string("probe ") + letter, &Probe::OnEvent, this);
    }
    // Scheduling again, on a probe already attached, moves it to the end of the dispatch order.
    void listen() { event.Schedule(pipe.in, POLLIN); }
    void OnEvent(int, short revents)
    {
        log += letter;
        if (revents & POLLIN)
            log += '!';
        // The action is cleared before it runs, so it may destroy this probe or set a next action.
        testsupport::runOnce(action);
    }

    char letter;
    std::string& log;
    Pipe pipe;
    Event event;
    std::function<void()> action;
};

// Three registered probes a, b, c in that order, b readable; d readable but
// not registered.
struct Sweep {
    Sweep()
    {
        // All four probes exist, but only a, b and c are registered, in that order; d is kept
        // readable so a case can register it later.
        for (char letter : {'a', 'b', 'c', 'd'})
            probes[letter - 'a'] = std::make_unique<Probe>(letter, log);
        for (char letter : {'a', 'b', 'c'})
            probe(letter).listen();
        probe('b').pipe.put("x");
        probe('d').pipe.put("x");
    }
    Probe& probe(char letter) { return *probes[letter - 'a']; }
    std::string pass()
    {
        log.clear();
        // With a zero timeout, a pass where nothing is ready returns at once and calls no handler.
        multiplexer.pass(0);
        return log;
    }

    std::string log;
    std::unique_ptr<Probe> probes[4];
};

struct SweepCase {
    const char* name;
    std::function<void(Sweep&)> arrange;
    const char* firstPass;
    const char* secondPass;
};

TEST(MultiplexerDispatch, CallsEveryHandlerInOrderWithItsOwnEventsAndFollowsChangesMadeDuringTheSweep)
{
    // b's data is never read, so each pass calls every registered handler, ready or not. A handler
    // released or destroyed before its turn is skipped, one attached during the sweep waits for
    // the next pass, and a rescheduled event moves to the end. Once b is gone, neither a nor c is
    // ready, so the second pass calls nobody.
    const SweepCase cases[] = {
        {"one ready of three", [](Sweep&) {}, "ab!c", "ab!c"},
        {"an earlier handler releases a later one",
         [](Sweep& s) { s.probe('a').action = [&s] { s.probe('c').event.Release(); }; }, "ab!", "ab!"},
        {"an earlier handler destroys a later one",
         [](Sweep& s) { s.probe('a').action = [&s] { s.probes[2].reset(); }; }, "ab!", "ab!"},
        {"a later handler releases an earlier one",
         [](Sweep& s) { s.probe('c').action = [&s] { s.probe('a').event.Release(); }; }, "ab!c", "b!c"},
        {"a handler releases itself", [](Sweep& s) { s.probe('c').action = [&s] { s.probe('c').event.Release(); }; },
         "ab!c", "ab!"},
        {"a handler destroys itself", [](Sweep& s) { s.probe('b').action = [&s] { s.probes[1].reset(); }; }, "ab!c",
         ""},
        {"a handler attaches a new one: it joins behind the others from the next pass",
         [](Sweep& s) { s.probe('a').action = [&s] { s.probe('d').listen(); }; }, "ab!c", "ab!cd!"},
        {"a handler gives an earlier one a new descriptor: it moves to the end",
         [](Sweep& s) { s.probe('c').action = [&s] { s.probe('a').listen(); }; }, "ab!c", "b!ca"},
    };
    for (const SweepCase& c : cases) {
        SCOPED_TRACE(c.name);
        Sweep sweep;
        c.arrange(sweep);
        EXPECT_EQ(sweep.pass(), c.firstPass);
        EXPECT_EQ(sweep.pass(), c.secondPass);
    }
}

TEST(MultiplexerDispatch, APollTimeOutCallsNoHandlerAndOnlyReadyEventsCount)
{
    Sweep sweep;
    EXPECT_EQ(sweep.pass(), "ab!c");
    // With b's data drained, nothing is ready and no handler runs, but b keeps the ready count and
    // returned events of the pass that saw POLLIN.
    sweep.probe('b').pipe.take();
    EXPECT_EQ(sweep.pass(), "");
    EXPECT_EQ(sweep.probe('a').event.ready_count(), 0u);
    EXPECT_EQ(sweep.probe('b').event.ready_count(), 1u);
    EXPECT_EQ(sweep.probe('b').event.returned_events(), POLLIN);
    EXPECT_EQ(sweep.probe('c').event.returned_events(), 0);
}

// A deferred call that runs just before the poll detaches the first handler:
// the others must still get the events of their own entries.
TEST(MultiplexerDispatch, AHandlerDetachedBeforeThePollShiftsNobodysEvents)
{
    Sweep sweep;
    sweep.pass();
    // Runs 1 and 2 both fall in the next pass, and run 2 is the one just before the poll.
    testsupport::DpcScript releaseBeforeThePoll([&](int run) {
        if (run == 2)
            sweep.probe('a').event.Release();
    });
    EXPECT_EQ(sweep.pass(), "b!c");
}

TEST(MultiplexerDispatch, TerminateStopsTheSweepBeforeTheNextHandlerAndEndsTheRun)
{
    Sweep sweep;
    // The count is taken after Sweep has registered its three probes.
    unsigned registered = multiplexer.handler_count();
    sweep.probe('a').action = [] { multiplexer.terminate(); };
    Capture log(std::clog);
    // a terminates inside the sweep, so b and c are never called and run() returns.
    multiplexer.run(false, true);
    EXPECT_EQ(sweep.log, "a");
    EXPECT_EQ(log.text(), "Mux: terminating...\n");
    EXPECT_EQ(multiplexer.handler_count(), registered) << "every handler stays registered";
    EXPECT_EQ(sweep.pass(), "ab!c") << "the next run of passes starts afresh";
}

void stopTheLoop()
{
    multiplexer.terminate();
}

// Nothing is registered and nothing is left armed, so a pass that went on to
// an unbounded poll would end the process as a hang.
TEST(MultiplexerDispatch, ATimerOrDeferredCallThatTerminatesEndsTheRunWithoutWaiting)
{
    {
        Timer timer;
        // A zero-delay timer ends the run on its first pass and is no longer running afterwards.
        timer.set(0, &stopTheLoop);
        multiplexer.run(false, true);
        EXPECT_FALSE(timer.is_running());
    }
    {
        Dpc dpc;
        dpc.Bind(&stopTheLoop);
        dpc.Activate();
        multiplexer.run(false, true);
    }
}

TEST(MultiplexerRegistration, ADuplicateAttachOrAStrayDetachIsReportedAndChangesNothing)
{
    std::string log;
    Probe twice('t', log);
    twice.listen();
    unsigned registered = multiplexer.handler_count();

    // Both errors go to std::cerr, and neither changes the handler count.
    Capture errors(std::cerr);
    multiplexer.attach(&twice.event);
    EXPECT_EQ(multiplexer.handler_count(), registered);
    Event stray;
    multiplexer.detach(&stray);
    EXPECT_EQ(errors.text(), "duplicate multiplexer attach \"probe t\" ignored.\n"
                             "indvalid Multiplexer::detach Unknown\n");
    EXPECT_TRUE(multiplexer.event_exists(&twice.event));

    // Release detaches the event, which removes exactly one handler.
    twice.event.Release();
    EXPECT_FALSE(multiplexer.event_exists(&twice.event));
    EXPECT_EQ(multiplexer.handler_count(), registered - 1);
}

TEST(MultiplexerRegistration, AnEventWithAnInvalidDescriptorIsNotRegistered)
{
    Event event;
    // An Fd with no descriptor is never attached, so Release has nothing to detach and returns -1.
    event.Schedule(Fd(), POLLIN);
    EXPECT_FALSE(event.IsActive());
    EXPECT_FALSE(multiplexer.event_exists(&event));
    EXPECT_EQ(event.Release(), -1);
}

TEST(PollEventAsText, NamesTheKnownBitsInOrder)
{
    const struct {
        short events;
        const char* text;
    } cases[] = {
        {0x0005, "POLLIN|POLLOUT"},
        {0, ""},
        {0x0800, ""},
        {0x07ff, "POLLIN|POLLPRI|POLLOUT|POLLERR|POLLHUP|POLLNVAL|POLLRDNORM|POLLRDBAND|POLLWRNORM|POLLWRBAND|POLLMSG"},
        {0x0140, "POLLRDNORM|POLLWRNORM"},
    };
    // A bit the function has no name for adds nothing, and named bits come out in a fixed order
    // joined by '|'.
    for (const auto& c : cases)
        EXPECT_EQ(PollEventAsText(c.events), c.text) << c.events;
}

TEST(MultiplexerDump, ShowsTheMeasuresAndOneRowPerRegisteredEvent)
{
    Mux::ManualClock clock;
    std::string log;
    Probe bound('b', log);
    bound.listen();
    bound.pipe.put("x");
    Pipe bare;
    Event unbound;
    // The pipe's write end is writable at once, so this event is ready on both passes, just like
    // the probe's unread data, and each row shows a count of 2.
    unbound.Schedule(bare.out, POLLOUT | POLLIN);
    multiplexer.pass(0);
    multiplexer.pass(0);

    std::ostringstream report;
    multiplexer.dump(report);
    std::string text = report.str();

    const char* headings[] = {"dpc transition measurement (min/max/cur/counter): min=",
                              "event transition measurement (min/max/cur/counter): min=",
                              "timer transition measurement (min/max/cur/counter): min="};
    // The three measure headings must appear in this order, each searched from where the one
    // before was found.
    size_t at = 0;
    for (const char* heading : headings) {
        at = text.find(heading, at);
        ASSERT_NE(at, std::string::npos) << heading;
    }

    // The rows of this test's events, as the table prints them.
    ext::Table table(40, 30, 10, 10, 5, 60);
    std::ostringstream rows;
    rows << table << ext::delimeter;
    rows << table << ext::beginrow << "name" << ext::nextrow << "events" << ext::nextrow << "count" << ext::nextrow
         << "handler" << ext::nextrow << "fd" << ext::nextrow << "measure" << ext::nextrow;
    rows << table << ext::delimeter;
    std::ostringstream boundRow, unboundRow;
    boundRow << table << ext::beginrow << "probe b" << ext::nextrow << "POLLIN" << ext::nextrow << "2" << ext::nextrow
             << "attached" << ext::nextrow << bound.event.lowlevel_fd() << ext::nextrow
             << "min=0 max=0 avg=0 counter=0" << ext::nextrow;
    // An event that never had Bind called shows as "Unknown", with its handler shown as
    // "unattached".
    unboundRow << table << ext::beginrow << "Unknown" << ext::nextrow << "POLLIN|POLLOUT" << ext::nextrow << "2"
               << ext::nextrow << "unattached" << ext::nextrow << unbound.lowlevel_fd() << ext::nextrow
               << "min=0 max=0 avg=0 counter=0" << ext::nextrow;

    EXPECT_NE(text.find(rows.str()), std::string::npos) << text;
    size_t boundAt = text.find(boundRow.str());
    size_t unboundAt = text.find(unboundRow.str());
    EXPECT_NE(boundAt, std::string::npos) << text;
    EXPECT_NE(unboundAt, std::string::npos) << text;
    EXPECT_LT(boundAt, unboundAt) << "rows in dispatch order";
    std::ostringstream delimiter;
    delimiter << table << ext::delimeter;
    // Finding a delimiter right at the end of the unbound row shows it is the last row.
    EXPECT_EQ(text.find(delimiter.str(), unboundAt), unboundAt + unboundRow.str().size())
        << "a delimiter row closes the table";
}

// A deferred-call script for run(), with a readable pipe registered so that
// every poll returns at once; the script ends the run with terminate().
class LoopScript {
public:
    // The byte is never read, so POLLIN holds on every pass and no poll waits.
    explicit LoopScript(std::function<void(int run)> script) : script_(std::move(script))
    {
        ready_.put("x");
        event_.Schedule(ready_.in, POLLIN);
    }

private:
    Pipe ready_;
    Event event_;
    testsupport::DpcScript script_;
};

struct WatchdogRoot {
    // root is built from dir's path, which works because dir is declared first and so is
    // constructed first.
    WatchdogRoot() : root(dir.path()) { std::filesystem::create_directories(dir.path() + "/dev/misc"); }
    std::string device() const { return dir.path() + "/dev/misc/gw-wd"; }

    testsupport::TempDir dir;
    testsupport::ScopedRoot root;
};

TEST(MultiplexerWatchdog, StartsPingsOnTheFirstPassAndEverySecondAfterAndStops)
{
    WatchdogRoot root;
    std::ofstream(root.device()).close();
    Mux::ManualClock clock;
    std::vector<unsigned> waits;
    // 250 ms per run: 500 ms per pass; pass 4 steps the clock back.
    LoopScript script([&](int run) {
        // Each pass has two runs, so 250 ms per run makes 500 ms per pass, and run 7 opens pass 4
        // with a step back of 5000 ms.
        clock.advance(run == 7 ? -5000 : 250);
        // Odd runs after the first open passes 2 to 6, so five values of multiplexer.lastWait()
        // are recorded.
        if (run % 2 == 1 && run > 1)
            waits.push_back(unsigned(multiplexer.lastWait()));
        // Run 12 ends pass 6.
        if (run == 12)
            multiplexer.terminate();
    });
    Capture errors(std::cerr);
    multiplexer.run(true, true);
    // Pings after passes 1, 3 (1000 ms on), 4 (clock went back), 6.
    EXPECT_EQ(testsupport::readFile(root.device()), "STARTPINGPINGPINGPINGSTOP");
    EXPECT_EQ(errors.text(), "");
    EXPECT_EQ(waits, std::vector<unsigned>(5, 1000)) << "an open device caps every wait at 1000 ms";
}

TEST(MultiplexerWatchdog, EveryFailureIsOneLineAndTheLoopGoesOn)
{
    // With SIGPIPE ignored, a write to a FIFO that has no reader fails with EPIPE instead of
    // ending the process.
    signal(SIGPIPE, SIG_IGN);
    struct Case {
        const char* name;
        std::function<void(WatchdogRoot&, int& reader)> arrange;
        const char* errors;
    } cases[] = {
        {"missing device", [](WatchdogRoot&, int&) {}, "Mux: fail to open watchdog: No such file or directory\n"},
        {"device refusing every write",
         [](WatchdogRoot& root, int&) { ASSERT_EQ(symlink("/dev/full", root.device().c_str()), 0); },
         "Mux: fail to activate watchdog: No space left on device\n"},
        {"device gone after the start",
         [](WatchdogRoot& root, int& reader) {
             // A reader opened first lets the FIFO's write end be opened. Closing it on run 1,
             // after the start, makes the pings and the stop fail.
             ASSERT_EQ(mkfifo(root.device().c_str(), 0600), 0);
             reader = open(root.device().c_str(), O_RDONLY | O_NONBLOCK);
         },
         "Mux: ping watchdog failed: Broken pipe\nMux: stop watchdog failed: Broken pipe\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WatchdogRoot root;
        int reader = -1;
        c.arrange(root, reader);
        int passes = 0;
        LoopScript script([&](int run) {
            if (run == 1 && reader >= 0)
                close(reader);
            // Two runs per pass, so terminating on run 4 gives exactly two passes, which shows
            // that the loop goes on after each failure.
            if (run % 2 == 0)
                ++passes;
            if (run == 4)
                multiplexer.terminate();
        });
        Capture errors(std::cerr);
        multiplexer.run(true, true);
        EXPECT_EQ(errors.text(), c.errors);
        EXPECT_EQ(passes, 2);
    }
    // Restores the default handling so that later tests see SIGPIPE as usual.
    signal(SIGPIPE, SIG_DFL);
}

TEST(MultiplexerClock, ACachedClockHoldsStillBetweenPollsAndIsDroppedAfterTheRun)
{
    Mux::ManualClock clock;
    unsigned first = 0, second = 0;
    LoopScript script([&](int run) {
        if (run != 1)
            return;
        // Within a pass the clock reading is cached, so advancing the manual clock leaves it
        // unchanged.
        first = Mux::milliseconds();
        clock.advance(10);
        second = Mux::milliseconds();
        multiplexer.terminate();
    });
    multiplexer.run(false, false);
    EXPECT_EQ(first, second);
    // Once run() returns the cache is dropped, and readings follow the manual clock again.
    unsigned after = Mux::milliseconds();
    clock.advance(10);
    EXPECT_EQ(Mux::milliseconds(), after + 10);
}

TEST(MultiplexerDeathTest, NothingToWaitForEndsTheProcess)
{
    // The threadsafe style runs the death test in a freshly executed copy of the test binary
    // rather than a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With nothing registered and nothing armed, a pass with no timeout ends the process with this
    // message.
    EXPECT_DEATH(multiplexer.pass(), "multiplexer: system hang detected!!!");
}

} // namespace
