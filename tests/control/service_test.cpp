/*
 * Tests the state machine of Control::ServiceNet through ScriptedLink, which only records its
 * transport hooks, and Bench, which hands it real accepted loopback TCP connections. The
 * transitions table is run row by row: the setup words build a state, the records are cleared,
 * then one event runs and the new state, hook calls, owner calls and error-stream text are
 * compared. Further tests check TPKT framing in both directions, disconnecting from inside a
 * message, write failures during Send, the size limit per message, unbound owners, deleting the
 * link from OnDisconnect, and a socket option that cannot be set.
 */
#include "control/service.h"

#include "framework/manual_clock.h"
#include "protocol/tpkt.h"
#include "tests/control/link_support.h"
#include "tests/framework/loop_support.h"
#include "tests/framework/test_support.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using Control::Service;
using State = Control::Service::State;
using testsupport::Capture;
using testsupport::Client;
using testsupport::frame;
using testsupport::Listener;
using testsupport::Recorder;

// Words joined by single spaces; an empty list gives "", which matches the table's empty columns.
std::string join(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

// A transport whose start and stop are only written down; connections are
// handed over by the test on real loopback TCP sockets.
class ScriptedLink : public Control::ServiceNet {
public:
    ~ScriptedLink() override = default;
    // The value ImplActivate returns, letting a test make the start fail.
    bool starts = true;
    std::vector<std::string> calls;

protected:
    bool ImplActivate() override
    {
        calls.push_back("activate");
        return starts;
    }
    void ImplDeactivate() override { calls.push_back("deactivate"); }
    // Recorded as "resume"; the table shows it happens when a pending disconnect report returns an
    // active link to Connecting.
    void ImplOnDisconnect() override { calls.push_back("resume"); }
};

// A link, its owner and the test's ends of its connections.
struct Bench {
    // Every bench starts bound to its own recorder.
    Bench() { link.Bind(&owner); }

    // Hands the link the accepted end of a fresh connection from `client`.
    void connect()
    {
        // The listen backlog lets the client's connect finish before accept is called. The peer is
        // named from the client's own end, so GetAddr can be compared with client->name().
        client.reset(new Client(listener.port));
        INet4::Addr peer(client->name());
        link.Connected(listener.accept(), peer);
    }

    // Maps one script word to one action; an unknown word fails the test instead of being skipped.
    void step(const std::string& action)
    {
        if (action == "activate")
            link.Activate();
        else if (action == "deactivate")
            link.Deactivate();
        else if (action == "connect")
            connect();
        else if (action == "disconnect")
            link.Disconnect();
        else if (action == "send")
            link.Send("hello", 5);
        else if (action == "pass")
            multiplexer.pass(0);
        else if (action == "peer-closes") {
            // Closing the client's end and then waiting up to 20 ms in one pass lets the link read
            // the end of the stream.
            client->socket.close();
            multiplexer.pass(20);
        } else
            FAIL() << "no such step " << action;
    }

    void run(const std::string& script)
    {
        std::istringstream words(script);
        std::string word;
        while (words >> word)
            step(word);
    }

    // Members are destroyed in reverse order, so the link goes before the owner it is bound to and
    // before the sockets it may hold.
    Listener listener;
    std::unique_ptr<Client> client;
    Recorder owner;
    ScriptedLink link;
};

struct LinkTest : ::testing::Test, Bench {
    Mux::ManualClock clock;
};

// `setup` is a space-separated Bench script, and `event` is one step word. The transport and owner
// columns are the words recorded during the event, joined by spaces.
struct Transition {
    const char* setup;
    const char* event;
    State::Type after;
    const char* transport; // transport calls made by the event
    const char* owner;     // owner calls made by the event
    const char* line;      // a line the event writes on the error stream, or ""
};

// Activate always calls the deactivate hook before the activate hook, even from Idle. A connection
// handed over while Deactivating is taken silently and not reported. The double space in
// "connection  closed." is an empty peer name.
const Transition transitions[] = {
    {"", "activate", State::Connecting, "deactivate activate", "", ""},
    {"activate", "activate", State::Connecting, "deactivate activate", "", ""},
    {"activate connect", "activate", State::Connecting, "deactivate activate", "", ""},
    {"activate connect disconnect", "activate", State::Connecting, "deactivate activate", "", ""},
    {"", "deactivate", State::Idle, "deactivate", "", ""},
    {"activate connect", "deactivate", State::Idle, "deactivate", "", ""},
    {"activate connect disconnect", "deactivate", State::Idle, "deactivate", "", ""},
    {"activate", "connect", State::Connected, "", "connect", ""},
    {"activate connect disconnect", "connect", State::Deactivating, "", "", ""},
    {"activate connect", "disconnect", State::Deactivating, "", "", "control connection 127.0.0.1:"},
    {"activate connect", "peer-closes", State::Deactivating, "", "", "control connection 127.0.0.1:"},
    {"activate", "disconnect", State::Deactivating, "", "", "control connection  closed."},
    // A link its owner stopped stays stopped: one state tells it all.
    {"", "disconnect", State::Idle, "", "", "control connection  closed."},
    {"activate deactivate", "disconnect", State::Idle, "", "", "control connection  closed."},
    {"activate connect disconnect", "disconnect", State::Deactivating, "", "", ""},
    {"activate connect", "send", State::Connected, "", "", ""},
    {"activate", "send", State::Connecting, "", "",
     "Control::Service::Send() ignore Send request in Connecting state."},
    {"", "send", State::Idle, "", "", "Control::Service::Send() ignore Send request in Idle state."},
    {"activate connect disconnect", "send", State::Deactivating, "", "", ""},
    // The end of a connection reaches the owner on the next pass only.
    {"activate connect disconnect", "pass", State::Connecting, "resume", "disconnect", ""},
    // Deactivated meanwhile: the report does not bring the link back.
    {"activate connect disconnect deactivate", "pass", State::Idle, "deactivate", "disconnect", ""},
    // Never activated: the same.
    {"disconnect", "pass", State::Idle, "deactivate", "disconnect", ""},
    // Activated anew meanwhile: the new activation keeps its state.
    {"activate connect disconnect activate connect", "pass", State::Connected, "", "disconnect", ""},
};

TEST(LinkTransitions, FollowTheTable)
{
    Mux::ManualClock clock;
    for (const Transition& row : transitions) {
        SCOPED_TRACE(std::string("setup \"") + row.setup + "\", event " + row.event);
        Bench bench;
        // A fresh bench per row keeps one row's sockets and state out of the next.
        bench.run(row.setup);
        bench.link.calls.clear();
        // Clearing both records means only the event's own calls are compared.
        bench.owner.take();
        std::string errors;
        {
            Capture cerr(std::cerr);
            bench.step(row.event);
            errors = cerr.text();
        }
        // A row's expected state is compared with the link's state after the single event.
        EXPECT_EQ(bench.link.GetState(), row.after);
        EXPECT_EQ(join(bench.link.calls), row.transport);
        EXPECT_EQ(join(bench.owner.take()), row.owner);
        if (*row.line)
            EXPECT_NE(errors.find(row.line), std::string::npos) << errors;
        else
            EXPECT_EQ(errors, "");
    }
}

TEST_F(LinkTest, FailedStartLeavesTheLinkIdle)
{
    link.starts = false;
    // When ImplActivate fails, Activate returns false and the link stays Idle instead of
    // Connecting.
    EXPECT_FALSE(link.Activate());
    EXPECT_EQ(link.GetState(), State::Idle);
}

TEST(LinkStateText, NamesEveryStateAndNothingElse)
{
    const std::pair<int, const char*> cases[] = {
        {0, "Idle"}, {1, "Connecting"}, {2, "Deactivating"}, {3, "Connected"}, {4, "Unknown"}, {-1, "Unknown"},
    };
    for (const auto& [value, text] : cases) {
        std::ostringstream out;
        // Values outside 0 to 3 print "Unknown" instead of failing.
        out << State::Type(value);
        EXPECT_EQ(out.str(), text);
    }
}

TEST_F(LinkTest, CarriesWholeMessagesBothWays)
{
    link.Activate();
    connect();
    EXPECT_EQ(owner.take(), std::vector<std::string>{"connect"});
    EXPECT_EQ(link.GetAddr(), client->name());

    link.Send("abc", 3);
    // An empty message still goes out as a frame carrying only its 4-byte header, as frame("")
    // shows.
    link.Send("", 0);
    // For example, frame("abc") is the bytes 3, 0, 0, 7 followed by "abc": the length counts the 4
    // header bytes too.
    EXPECT_EQ(client->take(), frame("abc") + frame(""));

    // Two frames and an empty one in one read, each reaching the owner whole.
    client->send(frame("first") + frame("") + frame("second"));
    testsupport::settle();
    EXPECT_EQ(owner.take(), (std::vector<std::string>{"message first", "message ", "message second"}));
}

TEST_F(LinkTest, DisconnectInsideAMessageDropsTheRestAndReportsOnTheNextPass)
{
    link.Activate();
    connect();
    // The owner ends the link from inside its first message. The second frame, which arrived in
    // the same read, is then dropped.
    owner.onMessage = [&](const std::string&) { link.Disconnect(); };
    {
        Capture cerr(std::cerr);
        client->send(frame("one") + frame("two"));
        testsupport::settle(1);
        // One "closed" line however often the owner asks.
        link.Disconnect();
        // The second Disconnect adds no second "closed" line.
        EXPECT_EQ(cerr.text(), "control connection " + client->name() + " closed.\n");
    }
    EXPECT_EQ(owner.take(), (std::vector<std::string>{"connect", "message one"}));
    EXPECT_EQ(link.GetState(), State::Deactivating);
    EXPECT_TRUE(client->closed());

    multiplexer.pass(0);
    // The disconnect is reported on the first pass after the link ends, and only once.
    EXPECT_EQ(owner.take(), std::vector<std::string>{"disconnect"});
    multiplexer.pass(0);
    EXPECT_TRUE(owner.take().empty());
    // The last peer's name outlives its connection.
    EXPECT_EQ(link.GetAddr(), client->name());
}

TEST_F(LinkTest, AWriteFailureInsideSendEndsTheLinkWithoutReportingInsideTheCall)
{
    link.Activate();
    connect();
    owner.take();
    // A zero-timeout linger makes closing send a reset instead of an orderly end.
    client->reset();

    Capture cerr(std::cerr);
    // The reset may take a write to show; the second one meets it.
    link.Send("x", 1);
    link.Send("y", 1);
    EXPECT_EQ(link.GetState(), State::Deactivating);
    // The write failure moves the link to Deactivating but does not call the owner inside Send.
    EXPECT_TRUE(owner.take().empty());
    EXPECT_EQ(link.GetOverflowCounter(), 1u);

    std::string before = cerr.text();
    link.Send("dropped silently", 16);
    // While Deactivating, a Send is dropped without writing anything.
    EXPECT_EQ(cerr.text(), before);

    multiplexer.pass(0);
    // The pass delivers the disconnect and returns the link to Connecting, where Send complains
    // again.
    EXPECT_EQ(owner.take(), std::vector<std::string>{"disconnect"});
    link.Send("z", 1);
    EXPECT_NE(cerr.text().find("ignore Send request in Connecting state."), std::string::npos);
}

TEST_F(LinkTest, RefusesAMessageNoFrameCanCarryAndStaysUp)
{
    link.Activate();
    connect();
    // max_payload + 1 is 65532 octets, as the expected line shows; 65531 payload bytes plus the
    // 4-byte header fill the 16-bit length exactly.
    std::string big(Tpkt_protocol::max_payload + 1, 'x');
    Capture cerr(std::cerr);
    link.Send(big.data(), int(big.size()));
    link.Send("x", -1);
    EXPECT_NE(cerr.text().find("refuse message of 65532 octets, a frame carries at most 65531."), std::string::npos);
    EXPECT_NE(cerr.text().find("refuse message of -1 octets"), std::string::npos);
    // A refused message, oversized or negative, writes a line but does not end the connection.
    EXPECT_EQ(link.GetState(), State::Connected);

    // The largest message still goes through whole.
    big.pop_back();
    link.Send(big.data(), int(big.size()));
    std::string received;
    // A frame this large may need several loop passes to arrive, so the client reads until the
    // whole frame is in.
    testsupport::runUntil([&] {
        received += client->take();
        return received.size() >= big.size() + 4;
    });
    EXPECT_EQ(received, frame(big));
}

TEST_F(LinkTest, AnUnboundOwnerHearsNothing)
{
    link.Activate();
    connect();
    link.UnBind();
    owner.take();
    client->send(frame("lost"));
    testsupport::settle();
    link.Disconnect();
    multiplexer.pass(0);
    EXPECT_TRUE(owner.take().empty());
    // After UnBind no message or disconnect reaches the owner, yet the link still goes back to
    // Connecting.
    EXPECT_EQ(link.GetState(), State::Connecting);
}

TEST_F(LinkTest, TheOwnerMayDeleteTheLinkFromOnDisconnect)
{
    auto* doomed = new ScriptedLink;
    Recorder deleter;
    doomed->Bind(&deleter);
    // The owner deletes the link from inside its own disconnect report. The test expects this pass
    // to finish and the record to show both calls.
    deleter.onDisconnect = [&] { delete doomed; };
    doomed->Activate();
    client.reset(new Client(listener.port));
    doomed->Connected(listener.accept(), INet4::Addr(client->name()));
    doomed->Disconnect();
    multiplexer.pass(0);
    EXPECT_EQ(deleter.take(), (std::vector<std::string>{"connect", "disconnect"}));
}

TEST(LinkOptions, ReportsOptionsThatCannotBeSetAndUsesTheConnection)
{
    // A local socket has no Nagle algorithm to turn off.
    int ends[2];
    // A local socket pair stands in for a TCP connection, so turning off Nagle fails.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends), 0);
    Fd ours(ends[0]), theirs(ends[1]);
    ScriptedLink link;
    Recorder owner;
    link.Bind(&owner);
    link.Activate();
    Capture cerr(std::cerr);
    link.Connected(ours, INet4::Addr("10.0.0.1:5000"));
    // The failed option only writes a line; the link still takes the connection.
    EXPECT_NE(cerr.text().find("fail to turn off Nagle algorithm.\n"), std::string::npos);
    EXPECT_TRUE(link.IsConnected());
    EXPECT_EQ(link.GetAddr(), "10.0.0.1:5000");
    // The peer passed to Connected is used as given, since a local socket has no IPv4 address to
    // report.
    EXPECT_EQ(link.GetPeer(), INet4::Addr("10.0.0.1:5000"));
}

} // namespace
