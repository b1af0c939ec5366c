/*
 * Drives Control::ConnectorNet through its retry schedule without real waiting. ScriptedConnector
 * overrides the connect step to record each attempt's loop time and peer, and to fail at once with
 * scripted error numbers or fall through to a real loopback connect. runAttempts pumps the
 * multiplexer and moves a manual clock forward by each wait the loop reports, so every armed timer
 * fires on the next pass. gaps and schedule turn the recorded times into the list of waits that is
 * compared. The tests cover seven quick retries followed by a failure-dependent wait, the refill
 * of quick retries on activation, reconnecting after a drop, immediate connects, reading the peer
 * address, deactivating mid-attempt, and failing to create a socket.
 */
#include "control/connector_net.h"

#include "framework/manual_clock.h"
#include "tests/control/link_support.h"
#include "tests/framework/test_support.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

namespace {

using Control::ConnectorNet;
using Control::RetrySchedule;
using State = Control::Service::State;
using testsupport::Capture;
using testsupport::Listener;
using testsupport::Recorder;

// A connector whose connect calls the test plays. Each entry of `script` is
// the outcome of one attempt: an error number it fails with at once, or 0
// for the real connect (`otherwise` once the script is spent).
class ScriptedConnector : public ConnectorNet {
public:
    using ConnectorNet::ConnectorNet;

    // Consumed from the front, one entry per attempt. After it is empty, `otherwise` decides every
    // further attempt.
    std::vector<int> script;
    int otherwise = 0;
    // The real connect waits for its outcome, so it completes inside the call.
    bool blocking = false;
    // The poll reports writability only, never an error or a hang-up.
    bool hideErrors = false;

    std::vector<unsigned> attempts; // loop time of each attempt
    std::vector<std::string> peers; // its peer address

protected:
    // A nonzero outcome sets errno and returns -1, as a failed connect call would, so the base
    // class takes its "connect call fails" path. In blocking mode the socket is blocking only
    // around the base call, so a loopback connect finishes inside it. Non-blocking mode is then
    // restored so later reads and writes behave as usual.
    int ConnectSocket(int fd, const INet4::Addr& peer) override
    {
        attempts.push_back(Mux::milliseconds());
        peers.push_back(peer.GetString());
        int outcome = otherwise;
        if (!script.empty()) {
            outcome = script.front();
            script.erase(script.begin());
        }
        if (outcome != 0) {
            errno = outcome;
            return -1;
        }
        if (!blocking)
            return ConnectorNet::ConnectSocket(fd, peer);
        BlockMode(fd);
        int result = ConnectorNet::ConnectSocket(fd, peer);
        NonBlockMode(fd);
        return result;
    }
    // Masking POLLERR and POLLHUP makes a refused connect look merely writable. The connector must
    // then find the pending socket error on its own, which the kinds table expects to take a 12000
    // ms wait instead of 15000.
    void OnSocketEvent(int fd, short revents) override
    {
        ConnectorNet::OnSocketEvent(fd, hideErrors ? short(revents & ~(POLLERR | POLLHUP)) : revents);
    }
};

// Runs the loop, moving the clock on to each next timer, until the
// connector has made `count` attempts in all.
void runAttempts(ScriptedConnector& connector, Mux::ManualClock& clock, size_t count)
{
    // The 200-pass guard ends a connector that never reaches `count`; the ASSERT below then
    // reports the shortfall. A positive lastWait means a timer bounded the pass, so advancing by
    // exactly that amount makes it due on the next pass.
    for (int guard = 0; connector.attempts.size() < count && guard < 200; ++guard) {
        multiplexer.pass(5);
        if (multiplexer.lastWait() > 0)
            clock.advance(multiplexer.lastWait());
    }
    ASSERT_EQ(connector.attempts.size(), count);
}

// Differences between neighbouring times, starting at index `from`. For example, times {10, 110,
// 310} give {100, 200}, and from = 1 gives {200}.
std::vector<unsigned> gaps(const std::vector<unsigned>& times, size_t from = 0)
{
    std::vector<unsigned> result;
    for (size_t i = from + 1; i < times.size(); ++i)
        result.push_back(times[i] - times[i - 1]);
    return result;
}

// `quick` quick waits followed by `longs` long waits. For example, schedule(7, 20000, 4) is the 11
// gaps expected between 12 attempts.
std::vector<unsigned> schedule(unsigned quick, unsigned long_wait, unsigned longs)
{
    std::vector<unsigned> result(quick, RetrySchedule::quick_wait);
    result.insert(result.end(), longs, long_wait);
    return result;
}

unsigned countLines(const std::string& text, const std::string& line)
{
    unsigned count = 0;
    // Each search restarts one character past the last match, so overlapping occurrences are
    // counted too.
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++count;
    return count;
}

struct ConnectorTest : ::testing::Test {
    // The manual clock starts at 1000000 ms, so every recorded attempt time is well above zero.
    ConnectorTest() { clock.setMilliseconds(1000000); }
    Mux::ManualClock clock;
    Recorder owner;
};

TEST_F(ConnectorTest, RetriesSevenTimesQuicklyThenWaitsByTheKindOfFailure)
{
    // Nobody listens on this port, so a real connect to it fails through the poll instead of
    // inside the connect call.
    const unsigned short closed = testsupport::closedPort();
    const std::string local = "127.0.0.1:" + std::to_string(closed);
    const struct {
        const char* kind;
        std::string host;
        unsigned short port;
        int outcome;
        bool hideErrors;
        unsigned long_wait;
        std::string line;
    } kinds[] = {
        {"the connect call fails", "10.0.0.5", 705, ENETUNREACH, false, 20000,
         "can't connect to 10.0.0.5:705 : Network is unreachable\n"},
        {"error or hang-up while connecting", "127.0.0.1", closed, 0, false, 15000,
         "fail to connect to " + local + "\n"},
        {"completed with a pending error", "127.0.0.1", closed, 0, true, 12000, "fail to connect to " + local + "\n"},
    };
    for (const auto& row : kinds) {
        SCOPED_TRACE(row.kind);
        ScriptedConnector connector(row.host, row.port);
        connector.otherwise = row.outcome;
        connector.hideErrors = row.hideErrors;
        Capture err(std::cerr);
        EXPECT_TRUE(connector.Activate());
        runAttempts(connector, clock, 12);
        // Twelve attempts leave eleven gaps: seven quick ones, then four of the wait that belongs
        // to this kind of failure.
        EXPECT_EQ(gaps(connector.attempts), schedule(7, row.long_wait, 4));
        // Every attempt, including the first one made inside Activate, writes one failure line.
        EXPECT_EQ(countLines(err.text(), row.line), 12u);
        // Still Connecting after twelve failures: the connector keeps retrying and never gives up.
        EXPECT_EQ(connector.GetState(), State::Connecting);
        connector.Deactivate();
    }
}

TEST_F(ConnectorTest, EveryActivationGrantsSevenQuickRetriesAgain)
{
    ScriptedConnector connector("10.0.0.5", 705);
    connector.otherwise = ECONNREFUSED;
    Capture err(std::cerr);
    connector.Activate();
    runAttempts(connector, clock, 10);
    // Ten attempts make nine gaps, seven quick and two long, which leaves no quick retries.
    EXPECT_EQ(connector.QuickRetriesLeft(), 0);

    // The new activation dials at once, as the eleventh attempt, and grants seven quick retries
    // again.
    connector.Activate();
    EXPECT_EQ(connector.attempts.size(), 11u);
    runAttempts(connector, clock, 14);
    EXPECT_EQ(gaps(connector.attempts, 10), schedule(3, 20000, 0));
    // Each of the four failures since reactivation armed a quick retry, so 7 - 4 = 3 remain.
    EXPECT_EQ(connector.QuickRetriesLeft(), 3);
}

TEST_F(ConnectorTest, ReconnectsTenSecondsAfterADropWithTheQuickRetriesLeft)
{
    Listener listener;
    ScriptedConnector connector("127.0.0.1", listener.port);
    connector.script = {ECONNREFUSED, ECONNREFUSED, 0};
    connector.Bind(&owner);
    unsigned droppedAt = 0;
    owner.onDisconnect = [&] { droppedAt = Mux::milliseconds(); };

    Capture out(std::cout);
    Capture err(std::cerr);
    connector.Activate();
    runAttempts(connector, clock, 3);
    testsupport::settle();
    ASSERT_TRUE(connector.IsConnected());
    EXPECT_EQ(out.text(), "connected to 127.0.0.1:" + std::to_string(listener.port) + ".\n");
    EXPECT_EQ(connector.GetAddr(), "127.0.0.1:" + std::to_string(listener.port));
    EXPECT_EQ(owner.take(), std::vector<std::string>{"connect"});
    // Two scripted refusals used two of the seven quick retries; the third attempt connected.
    EXPECT_EQ(connector.QuickRetriesLeft(), 5);

    // The peer goes; the first new attempt fails at once.
    clock.advance(777);
    // Accepting and closing at once ends the connection from the peer's side.
    listener.accept().close();
    connector.script = {ECONNREFUSED};
    connector.otherwise = ECONNREFUSED;
    runAttempts(connector, clock, 5);
    EXPECT_EQ(owner.take(), std::vector<std::string>{"disconnect"});
    EXPECT_EQ(connector.attempts[3] - droppedAt, RetrySchedule::reconnect_wait);
    EXPECT_EQ(connector.attempts[4] - connector.attempts[3], RetrySchedule::quick_wait);
    // The attempt after the reconnect wait and the one after it both failed, each using a quick
    // retry: 5 - 2 = 3.
    EXPECT_EQ(connector.QuickRetriesLeft(), 3);
}

TEST_F(ConnectorTest, AConnectThatCompletesAtOnceConnectsInsideActivate)
{
    Listener listener;
    ScriptedConnector connector("127.0.0.1", listener.port);
    connector.blocking = true;
    connector.Bind(&owner);
    Capture log(std::clog);
    EXPECT_TRUE(connector.Activate());
    EXPECT_EQ(connector.GetState(), State::Connected);
    EXPECT_EQ(owner.take(), std::vector<std::string>{"connect"});
    EXPECT_EQ(log.text(), "already connected to 127.0.0.1:" + std::to_string(listener.port) + "\n");
    // The stream layer's registration only.
    EXPECT_EQ(multiplexer.handler_count(), 1u);
}

TEST_F(ConnectorTest, ReadsThePeerFromTheHostTextAndThePort)
{
    const struct {
        const char* text;
        int port; // -1: the one-argument constructor
        const char* peer;
    } cases[] = {
        {"192.168.1.2:1234", 80, "192.168.1.2:1234"},
        {"10.0.0.5", 705, "10.0.0.5:705"},
        {"10.1.2.3", -1, "10.1.2.3:0"},
        {"10.1.2.3:99", -1, "10.1.2.3:99"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        std::unique_ptr<ScriptedConnector> connector(
            row.port < 0 ? new ScriptedConnector(std::string(row.text))
                         : new ScriptedConnector(row.text, static_cast<unsigned short>(row.port)));
        // Failing at once keeps it to the single attempt made inside Activate, whose recorded peer
        // is the value under test.
        connector->otherwise = ENETUNREACH;
        Capture err(std::cerr);
        connector->Activate();
        ASSERT_EQ(connector->peers.size(), 1u);
        EXPECT_EQ(connector->peers[0], row.peer);
    }
}

// A host that is not an IPv4 address fails the activation before any attempt. The connector stays
// Idle with no timer armed, so nothing retries later.
TEST_F(ConnectorTest, AHostTextThatIsNoAddressStopsInsteadOfDialingThisHost)
{
    for (const char* host : {"gateway.example", ""}) {
        SCOPED_TRACE(host);
        ScriptedConnector connector(host, 705);
        Capture err(std::cerr);
        EXPECT_FALSE(connector.Activate());
        EXPECT_NE(err.text().find("can't connect to \"" + std::string(host) + "\" : not an IPv4 address\n"),
                  std::string::npos);
        EXPECT_EQ(connector.GetState(), State::Idle);
        EXPECT_TRUE(connector.attempts.empty());
        EXPECT_EQ(multiplexer.timer_count(), 0u);
    }
}

TEST_F(ConnectorTest, DeactivateWhileConnectingEndsTheAttempt)
{
    Listener listener;
    ScriptedConnector connector("127.0.0.1", listener.port);
    connector.Bind(&owner);
    Capture out(std::cout);
    Capture err(std::cerr);
    connector.Activate();
    connector.Deactivate();
    testsupport::settle();
    // Sixty seconds on, past any retry wait, still no second attempt and no output: Deactivate
    // ended both the pending connect and its retries.
    clock.advance(60000);
    testsupport::settle();
    EXPECT_EQ(out.text() + err.text(), "");
    EXPECT_TRUE(owner.take().empty());
    EXPECT_EQ(connector.attempts.size(), 1u);
    EXPECT_EQ(connector.GetState(), State::Idle);
}

TEST_F(ConnectorTest, DeactivatedWhileItsEndIsReportedItDoesNotDialAgain)
{
    Listener listener;
    ScriptedConnector connector("127.0.0.1", listener.port);
    connector.blocking = true;
    connector.Bind(&owner);
    connector.Activate();
    listener.accept().close();
    // One pass sees the peer's close but does not report it yet, which leaves the link in
    // Deactivating.
    testsupport::settle(1);
    ASSERT_EQ(connector.GetState(), State::Deactivating);

    connector.Deactivate();
    multiplexer.pass(0);
    // The pending report still reaches the owner after Deactivate, but no timer is left, so the
    // connector never dials again.
    EXPECT_EQ(owner.take(), (std::vector<std::string>{"connect", "disconnect"}));
    EXPECT_EQ(connector.GetState(), State::Idle);
    EXPECT_EQ(multiplexer.timer_count(), 0u);
    clock.advance(RetrySchedule::reconnect_wait);
    testsupport::settle();
    EXPECT_EQ(connector.attempts.size(), 1u);
}

// Making the socket call itself fail must leave the connector Idle with no timer and make Activate
// return false.
TEST_F(ConnectorTest, ASocketThatCannotBeMadeStopsItAndFailsTheActivation)
{
    ScriptedConnector connector("127.0.0.1", 705);
    connector.otherwise = ECONNREFUSED;
    // The same calls once with descriptors to spare: the sanitizers' type
    // checks need some of their own the first time.
    {
        Capture err(std::cerr);
        connector.Activate();
        connector.Deactivate();
    }
    // No descriptor left for the socket.
    int lowest = dup(0);
    // dup returns the lowest free descriptor number; closing it again frees that number. A soft
    // limit equal to it then leaves no descriptor the socket call may take, because every lower
    // one is in use.
    close(lowest);
    rlimit saved;
    getrlimit(RLIMIT_NOFILE, &saved);
    rlimit tight = saved;
    tight.rlim_cur = rlim_t(lowest);
    setrlimit(RLIMIT_NOFILE, &tight);
    Capture err(std::cerr);
    bool started = connector.Activate();
    // The limit is restored right after the call, before any check, so the test framework can open
    // files again.
    setrlimit(RLIMIT_NOFILE, &saved);

    EXPECT_FALSE(started);
    EXPECT_EQ(err.text(), "can't create socket:Too many open files\n");
    EXPECT_EQ(connector.GetState(), State::Idle);
    EXPECT_EQ(multiplexer.timer_count(), 0u);
}

} // namespace
