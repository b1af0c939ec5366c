/*
 * Tests the Unix-domain Control::AcceptorUnix and ConnectorUnix on socket files inside a temporary
 * directory, with a manual clock driving their retry timers. The tests cover carrying messages
 * both ways, the acceptor keeping one peer and refusing a second, clearing a stale socket file
 * while sparing a regular file, retrying a bind until its directory exists, cutting long paths to
 * 107 characters, the connector's retry schedule, a connector whose own path cannot be bound, and
 * a peer that closes right after accepting. nextWaits reads the loop's wait before each retry and
 * moves the clock by it, turning timers into a list of waits.
 */
#include "control/local_links.h"

#include "framework/manual_clock.h"
#include "tests/control/link_support.h"
#include "tests/framework/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/un.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using Control::AcceptorUnix;
using Control::ConnectorUnix;
using Control::RetrySchedule;
using State = Control::Service::State;
using testsupport::Capture;
using testsupport::frame;
using testsupport::Recorder;
using testsupport::settle;
using testsupport::TempDir;

// lstat looks at the path itself, so a symbolic link to a socket does not count.
bool isSocket(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

// A local socket of the test's own, listening on `path`.
Fd listenAt(const std::string& path)
{
    // The address starts zeroed and at most one byte short of sun_path is copied, so the path
    // always stays NUL-terminated.
    Fd socket(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(bind(socket.lowlevel_fd(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(socket.lowlevel_fd(), 4), 0);
    return socket;
}

struct LocalLinkTest : ::testing::Test {
    std::string at(const std::string& name) const { return dir.path() + "/" + name; }

    // The waits between the connector's next `count` attempts, each taken
    // by moving the clock on to the retry.
    std::vector<unsigned> nextWaits(unsigned count)
    {
        std::vector<unsigned> waits;
        // A first pass runs any work that is already due, so the first lastWait reflects the timer
        // armed after it.
        multiplexer.pass(0);
        for (unsigned i = 0; i < count; ++i) {
            // Each wait is taken before the clock moves; advancing by it makes the timer due, and
            // the following pass makes the attempt.
            waits.push_back(unsigned(multiplexer.lastWait()));
            clock.advance(multiplexer.lastWait());
            multiplexer.pass(0);
        }
        return waits;
    }

    Mux::ManualClock clock;
    TempDir dir;
    Recorder server;
    Recorder client;
};

TEST_F(LocalLinkTest, CarriesMessagesBetweenAConnectorAndAnAcceptor)
{
    AcceptorUnix acceptor(at("server.sock"));
    ConnectorUnix connector(at("server.sock"), at("client.sock"));
    acceptor.Bind(&server);
    connector.Bind(&client);
    ASSERT_TRUE(acceptor.Activate());
    EXPECT_TRUE(isSocket(at("server.sock")));

    Capture log(std::clog);
    Capture out(std::cout);
    ASSERT_TRUE(connector.Activate());
    // A local connect completes inside Activate, so the connector logs and reports its connection
    // before the loop runs.
    EXPECT_EQ(log.text(), "connected to " + at("server.sock") + "\n");
    EXPECT_EQ(client.take(), std::vector<std::string>{"connect"});
    settle();
    EXPECT_EQ(out.text(), "new connection from " + at("client.sock") + "\n");
    EXPECT_EQ(server.take(), std::vector<std::string>{"connect"});
    EXPECT_EQ(acceptor.GetAddr(), at("client.sock"));
    EXPECT_EQ(connector.GetAddr(), at("server.sock"));

    connector.Send("request", 7);
    settle();
    acceptor.Send("answer", 6);
    settle();
    EXPECT_EQ(server.take(), std::vector<std::string>{"message request"});
    EXPECT_EQ(client.take(), std::vector<std::string>{"message answer"});

    // The acceptor drops the link; it takes the reconnect 10000 ms later.
    acceptor.Disconnect();
    settle();
    EXPECT_EQ(client.take(), std::vector<std::string>{"disconnect"});
    // After the drop, the loop's next wait is the connector's reconnect timer.
    EXPECT_EQ(multiplexer.lastWait(), int(RetrySchedule::reconnect_wait));
    clock.advance(RetrySchedule::reconnect_wait);
    settle();
    // The acceptor hears its own disconnect report, then the connector's new connection once the
    // reconnect fires.
    EXPECT_EQ(server.take(), (std::vector<std::string>{"disconnect", "connect"}));
    EXPECT_TRUE(connector.IsConnected());
}

TEST_F(LocalLinkTest, TakesTheFirstOfTwoPeersAndNamesAnUnnamedOneByNothing)
{
    AcceptorUnix acceptor(at("server.sock"));
    acceptor.Bind(&server);
    ASSERT_TRUE(acceptor.Activate());
    ConnectorUnix unnamed(at("server.sock"));
    ConnectorUnix named(at("server.sock"), at("second.sock"));

    Capture log(std::clog);
    Capture out(std::cout);
    Capture err(std::cerr);
    unnamed.Activate();
    named.Activate();
    settle(1);
    // A connector without its own path has an empty name, so the line ends right after "from ".
    EXPECT_EQ(out.text(), "new connection from \n");
    EXPECT_EQ(acceptor.GetAddr(), "");
    // The second peer is refused while the first keeps the link, and the refusal names the second
    // peer's path.
    EXPECT_EQ(err.text().substr(0, err.text().find('\n')), "refuse connection from " + at("second.sock"));
    EXPECT_EQ(server.take(), std::vector<std::string>{"connect"});
}

TEST_F(LocalLinkTest, ClearsAStaleSocketFileButNoOtherFile)
{
    // A socket file left behind by an earlier run.
    listenAt(at("stale.sock"));
    ASSERT_TRUE(isSocket(at("stale.sock")));
    AcceptorUnix stale(at("stale.sock"));
    Capture err(std::cerr);
    // Activation over a socket file succeeds silently, and a connector can then reach the new
    // listener.
    ASSERT_TRUE(stale.Activate());
    EXPECT_EQ(err.text(), "");
    EXPECT_TRUE(ConnectorUnix(at("stale.sock")).Activate());

    dir.write("data", "precious");
    AcceptorUnix onAFile(at("data"));
    // A regular file at the path is not removed: the bind fails and the acceptor waits and
    // retries, yet Activate still reports success.
    EXPECT_TRUE(onAFile.Activate());
    EXPECT_EQ(err.text(), "can't bind to socket: \"Address already in use\"  waiting...\n");
    EXPECT_EQ(testsupport::readFile(at("data")), "precious");
}

TEST_F(LocalLinkTest, RetriesTheBindUntilItsDirectoryExists)
{
    AcceptorUnix acceptor(at("later/server.sock"));
    const std::string line = "can't bind to socket: \"No such file or directory\"  waiting...\n";
    Capture err(std::cerr);
    ASSERT_TRUE(acceptor.Activate());
    clock.advance(5000);
    multiplexer.pass(0);
    // Two lines: one from the attempt inside Activate and one from the retry 5000 ms later.
    EXPECT_EQ(err.text(), line + line);
    EXPECT_EQ(acceptor.GetState(), State::Connecting);

    std::filesystem::create_directory(at("later"));
    clock.advance(5000);
    multiplexer.pass(0);
    // The retry after the directory was created binds without writing a new line.
    EXPECT_EQ(err.text(), line + line);
    EXPECT_TRUE(isSocket(at("later/server.sock")));
}

TEST_F(LocalLinkTest, UsesAtMost107CharactersOfAPath)
{
    // The file name is sized so that the whole path is exactly 107 characters.
    const std::string whole = at(std::string(107 - at("").size(), 'w'));
    ASSERT_EQ(whole.size(), 107u);
    const std::string longer = at(std::string(110 - at("").size(), 'c'));

    AcceptorUnix exact(whole);
    ASSERT_TRUE(exact.Activate());
    EXPECT_TRUE(isSocket(whole));

    AcceptorUnix cut(longer);
    ASSERT_TRUE(cut.Activate());
    // The longer path is cut to its first 107 characters, and the connector cuts it the same way,
    // so the two still meet.
    EXPECT_TRUE(isSocket(longer.substr(0, 107)));
    ConnectorUnix connector(longer);
    EXPECT_TRUE(connector.Activate());
    EXPECT_TRUE(connector.IsConnected());
}

TEST_F(LocalLinkTest, AConnectorWithoutListenerRetriesSevenTimesQuicklyThenEvery20000Ms)
{
    ConnectorUnix connector(at("nobody.sock"));
    Capture err(std::cerr);
    ASSERT_TRUE(connector.Activate());
    std::vector<unsigned> expected(7, RetrySchedule::quick_wait);
    expected.insert(expected.end(), 3, RetrySchedule::connect_failed_wait);
    // Ten waits: seven quick retries, then connect_failed_wait for each later one.
    EXPECT_EQ(nextWaits(10), expected);

    std::string line = "can't connect to " + at("nobody.sock") + " : No such file or directory\n";
    std::string all;
    // Eleven lines: the attempt inside Activate plus the ten retries measured above.
    for (int i = 0; i < 11; ++i)
        all += line;
    EXPECT_EQ(err.text(), all);
}

TEST_F(LocalLinkTest, AnOwnPathThatCannotBeBoundLeavesTheConnectorUnnamed)
{
    AcceptorUnix acceptor(at("server.sock"));
    acceptor.Bind(&server);
    ASSERT_TRUE(acceptor.Activate());
    ConnectorUnix connector(at("server.sock"), at("missing/client.sock"));
    Capture err(std::cerr);
    ASSERT_TRUE(connector.Activate());
    EXPECT_EQ(err.text(),
              "can't bind to domain socket '" + at("missing/client.sock") + "': \"No such file or directory\n");
    settle();
    EXPECT_EQ(server.take(), std::vector<std::string>{"connect"});
    EXPECT_EQ(acceptor.GetAddr(), "");
}

TEST_F(LocalLinkTest, AListenerThatClosesAtOnceGetsOneReconnect10000MsLater)
{
    // The listening Fd is kept for the whole test, so the reconnect later still finds a listener.
    Fd listener = listenAt(at("rude.sock"));
    ConnectorUnix connector(at("rude.sock"));
    connector.Bind(&client);
    Capture log(std::clog);
    Capture err(std::cerr);
    ASSERT_TRUE(connector.Activate());
    Fd(accept(listener.lowlevel_fd(), nullptr, nullptr)).close();
    settle(2);
    EXPECT_NE(err.text().find("fail to connect to " + at("rude.sock") + "\n"), std::string::npos);
    EXPECT_EQ(client.take(), (std::vector<std::string>{"connect", "disconnect"}));

    // The disconnect's 10000 ms replace the quick retry armed by the failure.
    EXPECT_EQ(multiplexer.lastWait(), int(RetrySchedule::reconnect_wait));
    clock.advance(RetrySchedule::reconnect_wait);
    multiplexer.pass(0);
    // Two "connected" lines: the first connect before the peer closed, and the reconnect 10000 ms
    // later.
    EXPECT_EQ(log.text(), "connected to " + at("rude.sock") + "\nconnected to " + at("rude.sock") + "\n");
}

} // namespace
