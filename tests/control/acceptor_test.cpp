/*
 * Tests an acceptor that serves one TCP controller at a time over real loopback sockets. Each test
 * runs the event loop by hand and moves a manual clock, so timers fire only when the test says.
 * The `Controller` helper binds the acceptor to a `Recorder` owner, activates it, lets clients
 * arrive and runs the periodic connection check. `ScriptedProbe` gives the acceptor the kernel
 * answers the test sets, while `ScriptedOpen` and `ScriptedAccept` make opening and accepting fail
 * on cue. The tests compare the lines captured from the standard streams, the owner's events, the
 * watch state and the keep-alive settings the acceptor asks for.
 */
#include "control/acceptor_net.h"

#include "framework/manual_clock.h"
#include "tests/control/link_support.h"
#include "tests/framework/loop_support.h"
#include "tests/framework/test_support.h"

#include <gtest/gtest.h>

#include <netinet/tcp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Control::AcceptorNetCheckConnection;
using Control::TcpProbe;
using Watch = AcceptorNetCheckConnection::CheckConnectionState;
using State = Control::Service::State;
using testsupport::Capture;
using testsupport::Client;
using testsupport::frame;
using testsupport::NoDescriptorLeft;
using testsupport::Recorder;
using testsupport::settle;

// The kernel's answers as the test sets them, and the keep-alive settings
// asked for ("idle/interval/count").
class ScriptedProbe : public TcpProbe {
public:
    // When false, `GetInfo` fails and leaves the caller's `Info` untouched.
    bool infoAnswers = true;
    // Matches what the real kernel reports for a healthy connection (state 1, ca_state 0), as the
    // kernel test below checks.
    Info info{1, 0};
    bool errorAnswers = true;
    int pending = 0;
    // Written to errno on every query, whether it succeeds or not. A failing query's message
    // therefore reads "Bad file descriptor", as the "error unreadable" row expects.
    int queryError = EBADF;
    // Counts `GetInfo` calls, so a test can prove that no check ran.
    unsigned queries = 0;
    std::vector<std::string> keepAlive;

    // Counts the call and sets errno before answering. It copies `info` only when it answers.
    bool GetInfo(int, Info& out) override
    {
        ++queries;
        errno = queryError;
        if (infoAnswers)
            out = info;
        return infoAnswers;
    }
    // Writes `pending` even when it reports failure, so the acceptor must go by the return value.
    bool GetPendingError(int, int& error) override
    {
        errno = queryError;
        error = pending;
        return errorAnswers;
    }
    void SetKeepAlive(int, int idle, int interval, int count) override
    {
        keepAlive.push_back(std::to_string(idle) + "/" + std::to_string(interval) + "/" + std::to_string(count));
    }
};

Control::AccessPolicy onLoopback()
{
    Control::AccessPolicy policy;
    policy.bind = INet4::Addr("127.0.0.1");
    return policy;
}

// A controller acceptor on a free port of 127.0.0.1 with the test as owner.
template <class Acceptor = AcceptorNetCheckConnection>
struct Controller {
    // Port 0 lets the system choose a free port. A nonzero port is used to collide with a busy
    // one. The policy and probe are set before `Bind` and activation.
    explicit Controller(TcpProbe* probe = nullptr, Control::AccessPolicy policy = onLoopback(), int port = 0)
        : acceptor(port)
    {
        acceptor.SetAccessPolicy(policy);
        acceptor.SetProbe(probe);
        acceptor.Bind(&owner);
        acceptor.service_name("server");
    }
    // Reads back the port actually bound. If the socket or bind failed, this stays 0, so retry
    // tests read it again after the rebind timer.
    bool activate()
    {
        bool started = acceptor.Activate();
        port = acceptor.ListeningAddress().port();
        return started;
    }
    // A new controller connecting, after the acceptor had its turn.
    std::unique_ptr<Client> arrive(const char* source = nullptr)
    {
        // The client connects at once. The settling passes let the acceptor take or refuse it
        // before the test looks.
        auto client = std::make_unique<Client>(port, source);
        settle(2);
        return client;
    }
    // One run of the once-a-second check.
    void check(Mux::ManualClock& clock)
    {
        // The clock move makes the check timer due, and the one non-blocking pass runs it.
        clock.advance(AcceptorNetCheckConnection::check_period);
        multiplexer.pass(0);
    }

    Acceptor acceptor;
    Recorder owner;
    unsigned short port = 0;
};

// Splits at newlines. A trailing newline adds no empty element, and empty text gives an empty
// vector.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

struct AcceptorTest : ::testing::Test {
    // A peer kept waiting by a paused acceptor is taken when the rebind wait
    // ends, and not a millisecond before.
    void expectTakenAtTheEndOfTheRebindWait(Recorder& owner)
    {
        // One millisecond short of the wait: nothing may be accepted yet.
        clock.advance(Control::AcceptorNet::rebind_wait - 1);
        settle(2);
        EXPECT_EQ(owner.take(), std::vector<std::string>{});
        clock.advance(1);
        settle(2);
        EXPECT_EQ(owner.take(), std::vector<std::string>{"connect"});
    }

    // Shared by every controller in a test, and moved only by the test.
    Mux::ManualClock clock;
    ScriptedProbe probe;
};

TEST_F(AcceptorTest, ServesOneControllerAtATimeOverRealSockets)
{
    Controller<> controller;
    ASSERT_TRUE(controller.activate());
    ASSERT_NE(controller.port, 0);

    // The acceptance notice goes to standard output, while refusals and check lines go to standard
    // error.
    Capture out(std::cout);
    auto first = controller.arrive();
    EXPECT_EQ(out.text(), "new connection from " + first->name() + "\n");
    EXPECT_EQ(controller.owner.take(), std::vector<std::string>{"connect"});
    EXPECT_EQ(controller.acceptor.GetAddr(), first->name());

    // The peer's framed "ping" reaches the owner as a message. `Send` takes raw bytes and the peer
    // receives them framed.
    first->send(frame("ping"));
    settle();
    controller.acceptor.Send("pong", 4);
    EXPECT_EQ(controller.owner.take(), std::vector<std::string>{"message ping"});
    EXPECT_EQ(first->take(), frame("pong"));

    {
        Capture err(std::cerr);
        // A second controller is closed at once. Its refusal starts a watch on the standing
        // connection.
        auto second = controller.arrive();
        EXPECT_TRUE(second->closed());
        EXPECT_EQ(err.text(), "refuse connection from " + second->name() + "\nCheckConnectionState CheckConnection\n");
        // The first controller answers the kernel: the watch ends at the next check.
        controller.check(clock);
        // Looks only from the last "Check" on, so the earlier lines do not matter here.
        EXPECT_EQ(err.text().substr(err.text().rfind("Check")), "CheckConnectionState Idle\n");
    }
    EXPECT_TRUE(controller.acceptor.IsConnected());

    // The close first moves the acceptor to Deactivating. The owner hears "disconnect" only on the
    // next pass.
    first->socket.close();
    settle(1);
    EXPECT_EQ(controller.acceptor.GetState(), State::Deactivating);
    EXPECT_TRUE(controller.owner.take().empty());
    multiplexer.pass(0);
    EXPECT_EQ(controller.owner.take(), std::vector<std::string>{"disconnect"});

    // After the disconnect the acceptor listens again and takes a newcomer.
    auto third = controller.arrive();
    EXPECT_EQ(controller.owner.take(), std::vector<std::string>{"connect"});
    EXPECT_EQ(controller.acceptor.GetAddr(), third->name());
}

TEST_F(AcceptorTest, DropsADeadLinkSoThatTheWaitingControllerGetsIn)
{
    Controller<> controller(&probe);
    ASSERT_TRUE(controller.activate());
    auto old = controller.arrive();
    controller.owner.take();
    std::string oldName = old->name();

    // The old controller is gone, but its connection has not timed out yet.
    probe.info.ca_state = 4;
    Capture err(std::cerr);
    auto second = controller.arrive();
    EXPECT_EQ(controller.acceptor.GetCheckState(), Watch::CheckConnection);
    // The refusal tightens keep-alive on the watched connection to 1 s idle, 1 s interval and 3
    // probes.
    EXPECT_EQ(probe.keepAlive, std::vector<std::string>{"1/1/3"});

    // The first abnormal reading only keeps the watch; the drop needs a second one.
    controller.check(clock);
    EXPECT_TRUE(controller.acceptor.IsConnected());
    // A second refusal does not restart the countdown.
    auto third = controller.arrive();
    controller.check(clock);
    // Only one "CheckConnection" line appears and one "1/1/3" setting, so the third refusal did
    // not start another watch.
    EXPECT_EQ(lines(err.text()), (std::vector<std::string>{
                                     "refuse connection from " + second->name(),
                                     "CheckConnectionState CheckConnection",
                                     "refuse connection from " + third->name(),
                                     "connection from " + oldName + " closed: tcp socket change ca_state.",
                                     "control connection " + oldName + " closed.",
                                     "CheckConnectionState Idle",
                                 }));
    // The drop restores keep-alive to 7200/75/9.
    EXPECT_EQ(probe.keepAlive, (std::vector<std::string>{"1/1/3", "7200/75/9"}));
    // The pass that ran the check ran the deferred report after it.
    EXPECT_EQ(controller.owner.take(), std::vector<std::string>{"disconnect"});
    // Connecting, not Idle: the acceptor is waiting for the next controller.
    EXPECT_EQ(controller.acceptor.GetState(), State::Connecting);
    EXPECT_TRUE(old->closed());

    // The same probe answers for the newcomer, so its connection must read healthy.
    probe.info.ca_state = 0;
    auto newcomer = controller.arrive();
    EXPECT_EQ(controller.owner.take(), std::vector<std::string>{"connect"});
    EXPECT_EQ(controller.acceptor.GetAddr(), newcomer->name());
}

struct CheckCase {
    const char* name;
    bool watching;        // a newcomer has been refused
    bool infoAnswers;
    unsigned char state;
    unsigned char caState;
    bool errorAnswers;
    int pending;
    // Text that starts with a space is appended to "connection from <peer>". Other text is a whole
    // line, and empty text means nothing is written.
    const char* lines;    // after "connection from <peer>", or a whole line
    bool dropped;
    Watch after;
};

// Without a watch, congestion is not looked at. With one, a single abnormal reading keeps the
// watch and an open reading ends it. An unreadable info never drops the link, while an unreadable
// pending error does, with errno's message.
const CheckCase checkCases[] = {
    {"healthy", false, true, 1, 0, true, 0, "", false, Watch::Idle},
    {"no longer established", false, true, 8, 0, true, 0, " closed: tcp socket change state.", true, Watch::Idle},
    {"congestion ignored without a watch", false, true, 1, 4, true, 0, "", false, Watch::Idle},
    {"info unreadable", false, false, 0, 0, true, 0, "", false, Watch::Idle},
    {"pending error", false, true, 1, 0, true, ETIMEDOUT, " closed: Connection timed out", true, Watch::Idle},
    {"error unreadable", false, true, 1, 0, false, 0, " closed: Bad file descriptor", true, Watch::Idle},
    {"watch: congestion open", true, true, 1, 0, true, 0, "CheckConnectionState Idle", false, Watch::Idle},
    {"watch: congestion abnormal once", true, true, 1, 4, true, 0, "", false, Watch::CheckConnection},
    {"watch: info unreadable", true, false, 0, 0, true, 0, "", false, Watch::CheckConnection},
};

TEST_F(AcceptorTest, ChecksTheConnectionAsTheKernelDescribesIt)
{
    // Each row gets its own probe and controller, so no state carries over between rows.
    for (const CheckCase& row : checkCases) {
        SCOPED_TRACE(row.name);
        ScriptedProbe kernel;
        Controller<> controller(&kernel);
        ASSERT_TRUE(controller.activate());
        auto standing = controller.arrive();
        std::unique_ptr<Client> refused;
        if (row.watching)
            refused = controller.arrive();
        // The refusal in watching rows already set "1/1/3". Clearing it leaves only what the check
        // itself sets.
        kernel.keepAlive.clear();

        kernel.infoAnswers = row.infoAnswers;
        kernel.info = {row.state, row.caState};
        kernel.errorAnswers = row.errorAnswers;
        kernel.pending = row.pending;
        Capture err(std::cerr);
        controller.check(clock);

        std::string expected = row.lines;
        if (expected[0] == ' ')
            expected = "connection from " + standing->name() + expected;
        // A drop always adds the close line and the return of the watch to Idle.
        if (row.dropped)
            expected += "\ncontrol connection " + standing->name() + " closed.\nCheckConnectionState Idle";
        if (!expected.empty())
            expected += "\n";
        EXPECT_EQ(err.text(), expected);
        EXPECT_EQ(controller.owner.take().back(), row.dropped ? "disconnect" : "connect");
        EXPECT_EQ(controller.acceptor.GetCheckState(), row.after);
        // Keep-alive goes back to 7200/75/9 when the link is dropped or when a watch ends without
        // a drop.
        bool calm = row.dropped || (row.watching && row.after == Watch::Idle);
        EXPECT_EQ(kernel.keepAlive, calm ? std::vector<std::string>{"7200/75/9"} : std::vector<std::string>{});
    }
}

int clientState(Client& client)
{
    // Zeroed, so a failed query reads as state 0.
    tcp_info info{};
    socklen_t size = sizeof info;
    getsockopt(client.socket.lowlevel_fd(), IPPROTO_TCP, TCP_INFO, &info, &size);
    return info.tcpi_state;
}

// Uses the real kernel probe on real sockets, for both an orderly end and a reset.
TEST_F(AcceptorTest, DropsAConnectionTheRealKernelNoLongerCallsEstablished)
{
    const struct {
        const char* name;
        bool reset;
        const char* last;
    } cases[] = {
        {"orderly end", false, " closed: tcp socket change state."},
        {"reset", true, " closed: Connection reset by peer"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Controller<> controller;
        ASSERT_TRUE(controller.activate());
        auto client = controller.arrive();
        std::string name = client->name();
        // `reset` sends a reset from the client.
        if (row.reset) {
            client->reset();
        } else {
            // Once this end waits in FIN_WAIT2, the acceptor's end has the FIN.
            shutdown(client->socket.lowlevel_fd(), SHUT_WR);
            // No loop pass meanwhile: the link must not read the end first.
            for (int tries = 0; tries < 100 && clientState(*client) != TCP_FIN_WAIT2; ++tries)
                usleep(1000);
        }
        // Gives the reset or FIN time to reach the acceptor's end before the check.
        usleep(10000);
        // The check's timer fires before the pass polls the connection.
        Capture err(std::cerr);
        controller.check(clock);
        std::vector<std::string> written = lines(err.text());
        ASSERT_GE(written.size(), 3u);
        // The check runs first and sees the state change before the loop reads the socket.
        EXPECT_EQ(written[0], "connection from " + name + " closed: tcp socket change state.");
        // The third line from the end is the close reason from reading the socket. It is followed
        // by the "control connection ... closed." line and the Idle line. In the orderly case it
        // may be the same line as the first.
        EXPECT_EQ(written[written.size() - 3], "connection from " + name + row.last);
        EXPECT_EQ(written.back(), "CheckConnectionState Idle");
    }
}

// Runs the system probe on a real accepted socket. It checks that keep-alive is switched on with
// the three given values, and that a healthy link reads state 1, ca_state 0 and no pending error.
// A descriptor of -1 makes `GetInfo` fail.
TEST(TcpProbeOfTheKernel, SetsKeepAliveAndReadsAHealthyConnection)
{
    testsupport::Listener listener;
    Client client(listener.port);
    Fd accepted = listener.accept();
    TcpProbe& kernel = TcpProbe::system();
    kernel.SetKeepAlive(accepted.lowlevel_fd(), 1, 1, 3);
    auto option = [&](int level, int name) {
        int value = -1;
        socklen_t size = sizeof value;
        getsockopt(accepted.lowlevel_fd(), level, name, &value, &size);
        return value;
    };
    EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), 1);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPINTVL), 1);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPCNT), 3);

    TcpProbe::Info info{};
    int pending = -1;
    EXPECT_TRUE(kernel.GetInfo(accepted.lowlevel_fd(), info));
    EXPECT_EQ(info.state, 1);
    EXPECT_EQ(info.ca_state, 0);
    EXPECT_TRUE(kernel.GetPendingError(accepted.lowlevel_fd(), pending));
    EXPECT_EQ(pending, 0);
    EXPECT_FALSE(kernel.GetInfo(-1, info));
}

// Deactivation closes the listening socket and stops the checks, but the open link still delivers
// messages.
TEST_F(AcceptorTest, DeactivateStopsListeningAndCheckingButKeepsTheConnection)
{
    Controller<> controller(&probe);
    ASSERT_TRUE(controller.activate());
    auto client = controller.arrive();
    controller.owner.take();

    controller.acceptor.Deactivate();
    EXPECT_EQ(controller.acceptor.GetState(), State::Idle);
    EXPECT_EQ(controller.acceptor.ListeningAddress().port(), 0);
    EXPECT_FALSE(Client(controller.port).connected);
    // With no probe queries during the check, the check timer is no longer running.
    unsigned queries = probe.queries;
    controller.check(clock);
    EXPECT_EQ(probe.queries, queries);

    client->send(frame("still here"));
    settle();
    EXPECT_EQ(controller.owner.take(), std::vector<std::string>{"message still here"});

    // Its end is reported, but the link stays down and the peer sees it closed.
    client->socket.close();
    settle(1);
    multiplexer.pass(0);
    EXPECT_EQ(controller.owner.take(), std::vector<std::string>{"disconnect"});
    // Unlike a close while active, this close leaves the acceptor Idle rather than listening
    // again.
    EXPECT_EQ(controller.acceptor.GetState(), State::Idle);
}

// An acceptor whose listening sockets come from the test: each entry of
// `script` is the socket type of one opening, -1 a failure (EMFILE).
class ScriptedOpen : public AcceptorNetCheckConnection {
public:
    using AcceptorNetCheckConnection::AcceptorNetCheckConnection;
    // Entries are consumed from the front. Once the script is empty, every opening makes a stream
    // socket.
    std::vector<int> script;

protected:
    int OpenSocket() override
    {
        int type = SOCK_STREAM;
        if (!script.empty()) {
            type = script.front();
            script.erase(script.begin());
        }
        // A negative entry fails the way a process out of descriptors does.
        if (type < 0) {
            errno = EMFILE;
            return -1;
        }
        return socket(AF_INET, type, 0);
    }
};

// No descriptor left at start-up is a passing shortage: the socket is tried
// again on the rebind timer, as a bind is.
TEST_F(AcceptorTest, RetriesAListeningSocketThatCannotBeMadeOnTheRebindTimer)
{
    // The first opening fails and the second succeeds. `activate` still reports success, and the
    // acceptor waits in Connecting.
    Controller<ScriptedOpen> controller(&probe);
    controller.acceptor.script = {-1, SOCK_STREAM};
    Capture err(std::cerr);
    EXPECT_TRUE(controller.activate());
    EXPECT_EQ(err.text(), "can't create socket:Too many open files\n");
    EXPECT_EQ(controller.acceptor.GetState(), State::Connecting);
    clock.advance(Control::AcceptorNet::rebind_wait);
    multiplexer.pass(0);
    controller.port = controller.acceptor.ListeningAddress().port();
    ASSERT_NE(controller.port, 0);
    controller.arrive();
    EXPECT_EQ(controller.owner.take(), std::vector<std::string>{"connect"});
}

// An acceptor whose accepts fail with `error` while `failing` is set, as
// they do when the process or the system runs short.
class ScriptedAccept : public AcceptorNetCheckConnection {
public:
    using AcceptorNetCheckConnection::AcceptorNetCheckConnection;
    int error = EMFILE;
    // While set, each accept fails with `error` and the peer stays queued on the listening socket.
    bool failing = false;

protected:
    Fd AcceptPeer(int fd, INet4::Addr& peer) override
    {
        if (!failing)
            return AcceptorNetCheckConnection::AcceptPeer(fd, peer);
        errno = error;
        return Fd();
    }
};

// A peer waiting while accept finds no descriptor or memory keeps the
// listening socket readable: polled on, it would make the loop spin at full
// load. The socket is left alone until the rebind wait has passed.
TEST_F(AcceptorTest, StopsPollingWhileAcceptRunsShortAndTakesThePeerLater)
{
    // Each of these errors marks a shortage that should pass, and each gets the same treatment.
    for (int error : {EMFILE, ENFILE, ENOBUFS, ENOMEM}) {
        SCOPED_TRACE(error);
        Controller<ScriptedAccept> controller(&probe);
        ASSERT_TRUE(controller.activate());
        Capture err(std::cerr);
        controller.acceptor.error = error;
        controller.acceptor.failing = true;
        auto client = std::make_unique<Client>(controller.port);
        // Taken while the listening socket is still polled, so the drop by one shows that polling
        // stopped.
        const unsigned handlers = multiplexer.handler_count();
        // Five passes of 20 ms each, yet only one message appears: the acceptor does not retry in
        // a loop.
        for (int i = 0; i < 5; ++i)
            multiplexer.pass(20);
        EXPECT_EQ(lines(err.text()),
                  std::vector<std::string>{"can't accept connection: " + std::string(std::strerror(error)) +
                                           ", waiting..."});
        EXPECT_EQ(multiplexer.handler_count(), handlers - 1) << "the listening socket is no longer polled";
        controller.acceptor.failing = false;
        expectTakenAtTheEndOfTheRebindWait(controller.owner);
        // Moves the shared clock on before the next error's round.
        clock.advance(Control::AcceptorNet::rebind_wait);
    }
}

// The same with the process really out of descriptors. The sanitizers need
// descriptors of their own to check calls, so a sanitized build runs the
// scripted shortage above only.
TEST_F(AcceptorTest, StopsPollingWhileNoDescriptorIsLeftAndTakesThePeerLater)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizers' checks need descriptors";
#endif
    Controller<> controller(&probe);
    ASSERT_TRUE(controller.activate());
    Capture err(std::cerr);
    auto client = std::make_unique<Client>(controller.port);
    const unsigned handlers = multiplexer.handler_count();
    {
        // The shortage lasts as long as this object does. Accepts made meanwhile fail with EMFILE.
        NoDescriptorLeft shortage;
        for (int i = 0; i < 5; ++i)
            multiplexer.pass(20);
        EXPECT_EQ(multiplexer.handler_count(), handlers - 1) << "the listening socket is no longer polled";
    }
    EXPECT_EQ(lines(err.text()), std::vector<std::string>{"can't accept connection: Too many open files, waiting..."});
    expectTakenAtTheEndOfTheRebindWait(controller.owner);
}

TEST_F(AcceptorTest, RetriesAFailedListenOnAFreshSocket)
{
    Controller<ScriptedOpen> controller(&probe);
    // A datagram socket binds but cannot listen; then the socket of a later
    // try cannot be made at first.
    controller.acceptor.script = {SOCK_DGRAM, -1, SOCK_STREAM};
    Capture err(std::cerr);
    EXPECT_TRUE(controller.activate());
    EXPECT_EQ(err.text(), "can't listen socket: Operation not supported\n");
    EXPECT_EQ(controller.acceptor.GetState(), State::Connecting);

    // The listen retry comes exactly 5000 ms after the failure, not before.
    clock.advance(4999);
    multiplexer.pass(0);
    EXPECT_EQ(lines(err.text()).size(), 1u);
    clock.advance(1);
    multiplexer.pass(0);
    EXPECT_EQ(lines(err.text()).back(), "can't create socket:Too many open files");
    // The failed creation is retried 5000 ms later, this time on a stream socket.
    clock.advance(5000);
    multiplexer.pass(0);
    controller.port = controller.acceptor.ListeningAddress().port();
    ASSERT_NE(controller.port, 0);
    controller.arrive();
    EXPECT_EQ(controller.owner.take(), std::vector<std::string>{"connect"});
}

TEST_F(AcceptorTest, RetriesABindEvery5000MsUntilThePortIsFree)
{
    // `blocker` holds a port, and the controller is told to bind to that same port.
    auto blocker = std::make_unique<testsupport::Listener>();
    Controller<> controller(&probe, onLoopback(), blocker->port);

    // The exact text written to standard error for every failed bind.
    const std::string line = "can't bind to socket: \"Address already in use\"  waiting...";
    Capture err(std::cerr);
    EXPECT_TRUE(controller.activate());
    EXPECT_EQ(lines(err.text()), std::vector<std::string>{line});
    clock.advance(5000);
    multiplexer.pass(0);
    EXPECT_EQ(lines(err.text()), (std::vector<std::string>{line, line}));
    EXPECT_EQ(controller.acceptor.GetState(), State::Connecting);

    // The port is set by hand, because `activate` read 0 while the bind kept failing.
    controller.port = blocker->port;
    blocker.reset();
    clock.advance(5000);
    multiplexer.pass(0);
    EXPECT_EQ(controller.acceptor.ListeningAddress().port(), controller.port);
    controller.arrive();
    EXPECT_EQ(controller.owner.take(), std::vector<std::string>{"connect"});
}

TEST_F(AcceptorTest, TakesOnlyAllowedControllers)
{
    Control::AccessPolicy policy = onLoopback();
    policy.restricted = true;
    policy.allowed = {INet4::Addr("127.0.0.1")};
    Controller<> controller(&probe, policy);
    ASSERT_TRUE(controller.activate());

    Capture err(std::cerr);
    auto stranger = controller.arrive("127.0.0.2");
    EXPECT_EQ(err.text(), "refuse connection from " + stranger->name() + ": not an allowed controller address\n");
    EXPECT_TRUE(stranger->closed());
    EXPECT_TRUE(controller.owner.take().empty());

    controller.arrive("127.0.0.1");
    EXPECT_EQ(controller.owner.take(), std::vector<std::string>{"connect"});

    // A stranger cannot get the standing controller watched, let alone dropped.
    controller.arrive("127.0.0.2");
    EXPECT_EQ(controller.acceptor.GetCheckState(), Watch::Idle);
    EXPECT_TRUE(probe.keepAlive.empty());
}

TEST_F(AcceptorTest, ListensOnEveryAddressUnlessToldOtherwise)
{
    Controller<> anywhere(&probe, Control::AccessPolicy());
    ASSERT_TRUE(anywhere.activate());
    EXPECT_EQ(std::string(anywhere.acceptor.ListeningAddress().GetStrAddr()), "0.0.0.0");
    anywhere.arrive("127.0.0.2");
    EXPECT_EQ(anywhere.owner.take(), std::vector<std::string>{"connect"});

    Controller<> local(&probe);
    ASSERT_TRUE(local.activate());
    EXPECT_EQ(std::string(local.acceptor.ListeningAddress().GetStrAddr()), "127.0.0.1");
}

TEST_F(AcceptorTest, TakesTheFirstOfTwoWaitingPeersAndRefusesTheOther)
{
    Controller<> controller(&probe);
    ASSERT_TRUE(controller.activate());
    Capture err(std::cerr);
    // Both clients connect before any loop pass. The earlier one is taken and the later one is
    // refused, which starts a watch.
    Client first(controller.port);
    Client second(controller.port);
    settle(2);
    EXPECT_EQ(controller.acceptor.GetAddr(), first.name());
    EXPECT_EQ(lines(err.text()), (std::vector<std::string>{"refuse connection from " + second.name(),
                                                           "CheckConnectionState CheckConnection"}));
}

} // namespace
