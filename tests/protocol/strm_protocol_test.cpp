#include "protocol/strm_protocol.h"

#include "framework/manual_clock.h"
#include "framework/multiplexer.h"
#include "tests/framework/test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A connected pair of stream sockets: the layer gets `ours`, the test plays
// the peer on `peer`. Local sockets by default; TCP over loopback where the
// peer's closing must look as it does on the controller link.
struct SocketPair {
    enum Kind { local, tcp };
    explicit SocketPair(Kind kind = local)
    {
        if (kind == local) {
            int ends[2] = {-1, -1};
            EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends), 0);
            ours = Fd(ends[0]);
            peer = Fd(ends[1]);
            return;
        }
        Fd listener(socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(bind(listener.lowlevel_fd(), reinterpret_cast<sockaddr*>(&address), size), 0);
        EXPECT_EQ(listen(listener.lowlevel_fd(), 1), 0);
        getsockname(listener.lowlevel_fd(), reinterpret_cast<sockaddr*>(&address), &size);
        peer = Fd(socket(AF_INET, SOCK_STREAM, 0));
        EXPECT_EQ(connect(peer.lowlevel_fd(), reinterpret_cast<sockaddr*>(&address), size), 0);
        ours = Fd(accept4(listener.lowlevel_fd(), nullptr, nullptr, SOCK_NONBLOCK));
        peer.NonBlock();
    }
    void send(const std::string& text) { EXPECT_EQ(::send(peer.lowlevel_fd(), text.data(), text.size(), 0), ssize_t(text.size())); }
    std::string take()
    {
        std::string text;
        char buffer[65536];
        ssize_t n;
        while ((n = ::recv(peer.lowlevel_fd(), buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
            text.append(buffer, size_t(n));
        return text;
    }
    // Whether the peer's end sees the connection closed.
    bool closed()
    {
        char c;
        return ::recv(peer.lowlevel_fd(), &c, 1, MSG_DONTWAIT) == 0;
    }

    Fd ours;
    Fd peer;
};

// A stream layer whose waits for room are played by the test: each wait
// advances the manual clock and answers as the script says.
class ScriptedStrm : public StrmProtocol {
public:
    struct Step {
        int advance;  // milliseconds that pass during the wait
        int result;   // what the poll returns
        int error;    // errno with a result of -1
        std::function<void()> meanwhile;
    };

    ScriptedStrm(Mux::ManualClock& clock) : clock_(clock) {}

    std::vector<Step> script;
    std::vector<int> waits;

protected:
    int wait_writable(int ms) override
    {
        waits.push_back(ms);
        if (waits.size() > script.size())
            return 0;
        const Step& step = script[waits.size() - 1];
        clock_.advance(step.advance);
        if (step.meanwhile)
            step.meanwhile();
        errno = step.error;
        return step.result;
    }

private:
    Mux::ManualClock& clock_;
};

// The stack of a link: the stream layer at the bottom, the owner taking what
// comes up and the status that ends it.
class Link : public ProtocolsFamily {
public:
    template <class Layer = StrmProtocol, class... Args>
    Layer* build(Args&... args)
    {
        Layer* layer = new Layer(args...);
        add_protocol_tail(layer);
        strm = layer;
        return layer;
    }
    void on_message(Packet& p) override { received.push_back(std::string(p.data(), p.tail())); }
    void on_activated(Protocol*) override { activated = true; }
    void on_deactivated(Protocol* layer, Protocol_status s) override
    {
        EXPECT_EQ(layer, strm);
        ended.push_back((s->success() ? "success: " : "error: ") + s->message());
    }
    void send(const std::string& text)
    {
        Packet p;
        prepare_head(p);
        std::copy(text.begin(), text.end(), p.put(unsigned(text.size())));
        message(p);
    }

    StrmProtocol* strm = nullptr;
    std::vector<std::string> received;
    std::vector<std::string> ended;
    bool activated = false;
};

struct StrmTest : ::testing::Test {
    StrmTest() { strm = link.build(); }

    // Runs loop passes until the layer has handled what the peer did.
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            multiplexer.pass(50);
    }

    SocketPair sockets;
    Link link;
    StrmProtocol* strm;
};

TEST_F(StrmTest, ReadsWhatTheSocketHoldsAndHandsItUp)
{
    SocketPair sockets(SocketPair::tcp);
    unsigned handlers = multiplexer.handler_count();
    strm->attach(sockets.ours);
    EXPECT_TRUE(strm->opened());
    EXPECT_EQ(multiplexer.handler_count(), handlers);  // polled only once active
    link.activate();
    EXPECT_TRUE(link.activated);
    EXPECT_EQ(multiplexer.handler_count(), handlers + 1);

    unsigned free = PacketPool::free_count();
    sockets.send("hello");
    settle();
    EXPECT_EQ(link.received, (std::vector<std::string>{"hello"}));
    EXPECT_EQ(PacketPool::free_count(), free);  // the buffer went back
    EXPECT_EQ(strm->get_read_measure().count(), 1u);

    // The peer closes: one read of nothing, and the stack goes down.
    sockets.peer.close();
    settle();
    EXPECT_EQ(link.ended, (std::vector<std::string>{"error: read error: connection closed by peer"}));
    EXPECT_FALSE(strm->opened());
    EXPECT_EQ(multiplexer.handler_count(), handlers);
}

TEST_F(StrmTest, ReadsAtMostOneBufferAtATime)
{
    strm->attach(sockets.ours);
    link.activate();
    std::string big(70000, 'x');
    big[65536] = 'y';
    std::string sent;
    // Let the peer's buffer take it all before the layer reads.
    while (sent.size() < big.size()) {
        ssize_t n = ::send(sockets.peer.lowlevel_fd(), big.data() + sent.size(), big.size() - sent.size(), 0);
        ASSERT_GT(n, 0);
        sent.append(big, sent.size(), size_t(n));
    }
    multiplexer.pass(50);
    ASSERT_EQ(link.received.size(), 1u);
    EXPECT_EQ(link.received[0].size(), 65536u);
    multiplexer.pass(50);
    ASSERT_EQ(link.received.size(), 2u);
    EXPECT_EQ(link.received[1], "y" + std::string(70000 - 65537, 'x'));
}

TEST_F(StrmTest, ReportsPollEventsInOrderOfWeight)
{
    struct Case {
        short revents;
        const char* ended;  // the status's start; null for none
    };
    const Case cases[] = {
        {POLLHUP | POLLIN, "error: pollhup: "},
        {POLLERR | POLLHUP, "error: pollerr: "},
        {POLLERR, "error: pollerr: "},
        {0, nullptr},
        {POLLOUT, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.revents);
        SocketPair pair;
        Link stack;
        StrmProtocol* layer = stack.build();
        layer->attach(pair.ours);
        stack.activate();
        pair.send("unread");
        layer->on_event(0, c.revents);
        EXPECT_TRUE(stack.received.empty());
        if (c.ended) {
            ASSERT_EQ(stack.ended.size(), 1u);
            EXPECT_EQ(stack.ended[0].rfind(c.ended, 0), 0u) << stack.ended[0];
            EXPECT_FALSE(layer->opened());
        } else {
            EXPECT_TRUE(stack.ended.empty());
            EXPECT_TRUE(layer->opened());
        }
    }
}

TEST_F(StrmTest, RefusesToActivateWithoutASocket)
{
    unsigned handlers = multiplexer.handler_count();
    link.activate();
    EXPECT_FALSE(link.activated);
    EXPECT_EQ(link.ended, (std::vector<std::string>{"error: fd not attached"}));
    EXPECT_EQ(multiplexer.handler_count(), handlers);
    strm->release();  // nothing to release: nothing happens
    EXPECT_EQ(link.ended.size(), 1u);
}

TEST_F(StrmTest, AttachReplacesAnActiveSocketSilently)
{
    unsigned handlers = multiplexer.handler_count();
    strm->attach(sockets.ours);
    link.activate();
    SocketPair second;
    strm->attach(second.ours);
    sockets.ours.close();  // the test's own copy: only the layer's could keep it open
    EXPECT_TRUE(sockets.closed());
    EXPECT_EQ(multiplexer.handler_count(), handlers);
    EXPECT_TRUE(link.ended.empty());
    link.activate();
    second.send("again");
    settle();
    EXPECT_EQ(link.received, (std::vector<std::string>{"again"}));
}

TEST_F(StrmTest, DeactivationClosesAndReportsSuccess)
{
    strm->attach(sockets.ours);
    link.activate();
    sockets.ours.close();
    link.deactivate();
    EXPECT_EQ(link.ended, (std::vector<std::string>{"success: success"}));
    EXPECT_FALSE(strm->opened());
    EXPECT_TRUE(sockets.closed());
}

TEST_F(StrmTest, WritesEveryPacketWhole)
{
    strm->attach(sockets.ours);
    link.activate();
    link.send("");
    EXPECT_EQ(strm->get_write_measure().count(), 1u);
    std::string text(20000, 'z');
    link.send(text);
    EXPECT_EQ(sockets.take(), text);
    EXPECT_EQ(strm->get_write_measure().count(), 2u);
    EXPECT_TRUE(link.ended.empty());
}

// The answers to the frames of one read leave in one write, in the order they
// were sent, also when the owner lets the link go while it handles the read:
// then they leave before the socket closes, and a link deleted there is not
// touched again (run under ASan).
TEST_F(StrmTest, JoinsTheAnswersToOneReadIntoOneWrite)
{
    struct Answering : Link {
        std::function<void()> then;
        void on_message(Packet& p) override
        {
            const std::string text(p.data(), p.tail());
            for (char c : text)
                send(std::string(3, c));
            if (then)
                then();
        }
    };
    enum class After { nothing, deactivate, remove };
    for (After after : {After::nothing, After::deactivate, After::remove}) {
        SCOPED_TRACE(int(after));
        SocketPair pair;
        auto* link = new Answering;
        StrmProtocol* layer = link->build();
        layer->attach(pair.ours);
        pair.ours.close();  // the layer holds its own duplicate
        link->activate();
        if (after == After::deactivate)
            link->then = [&] { link->deactivate(); };
        if (after == After::remove)
            link->then = [holder = &link] {
                // Nothing of the closure is touched after the delete: it is the link's.
                Answering* gone = *holder;
                *holder = nullptr;
                delete gone;
            };

        pair.send("abc");
        for (int i = 0; i < 3; ++i)
            multiplexer.pass(50);
        EXPECT_EQ(pair.take(), "aaabbbccc");
        if (after == After::nothing) {
            EXPECT_EQ(layer->get_write_measure().count(), 1u);
            EXPECT_TRUE(link->ended.empty());
            pair.send("d");  // later reads are joined on their own
            for (int i = 0; i < 3; ++i)
                multiplexer.pass(50);
            EXPECT_EQ(pair.take(), "ddd");
            EXPECT_EQ(layer->get_write_measure().count(), 2u);
        } else {
            EXPECT_TRUE(pair.closed());
        }
        delete link;
    }
}

// A joined write that fails takes the link down as a single write does.
TEST_F(StrmTest, ReportsAFailedJoinedWrite)
{
    struct Answering : Link {
        Fd* peer = nullptr;
        void on_message(Packet&) override
        {
            send("one");
            peer->close();  // gone before the joined answers leave
            send("two");
        }
    };
    SocketPair pair;
    Answering link;
    link.peer = &pair.peer;
    StrmProtocol* layer = link.build();
    layer->service_name("server");
    layer->attach(pair.ours);
    link.activate();
    testsupport::Capture err(std::cerr);
    pair.send("x");
    for (int i = 0; i < 3; ++i)
        multiplexer.pass(50);
    EXPECT_EQ(link.ended, (std::vector<std::string>{"error: write error: Broken pipe"}));
    EXPECT_EQ(layer->GetOverflowCounter(), 1u);
    EXPECT_FALSE(layer->opened());
}

TEST_F(StrmTest, TracesReadsAndWritesWhenAsked)
{
    strm->attach(sockets.ours);
    strm->service_name("server");
    strm->set_trace(true);
    link.activate();
    testsupport::Capture log(std::clog);
    link.send("a");
    sockets.send("b");
    settle();
    std::string text = log.text();
    EXPECT_EQ(text.rfind("SockStream[server]: write success, sendbuf=", 0), 0u) << text;
    EXPECT_NE(text.find("\nSockStream[server]: receive success, sendbuf="), std::string::npos) << text;
    EXPECT_NE(text.find(", recvbuf="), std::string::npos);
    EXPECT_NE(text.find(", free="), std::string::npos);
    EXPECT_NE(text.find(", inq="), std::string::npos);
    EXPECT_NE(text.find(", outq="), std::string::npos);
}

// A peer that has gone must fail the write, not raise SIGPIPE: this test
// process keeps the default action for SIGPIPE, which would end it.
TEST_F(StrmTest, AWriteToAPeerThatHasGoneFailsWithoutASignal)
{
    strm->attach(sockets.ours);
    strm->service_name("server");
    link.activate();
    sockets.peer.close();
    testsupport::Capture err(std::cerr);
    link.send("lost");
    EXPECT_EQ(link.ended, (std::vector<std::string>{"error: write error: Broken pipe"}));
    EXPECT_EQ(strm->GetOverflowCounter(), 1u);
    EXPECT_EQ(err.text().rfind("SockStream[server]: write error, sendbuf=", 0), 0u) << err.text();
    EXPECT_NE(err.text().find(", error=Broken pipe\n"), std::string::npos) << err.text();
}

// Fills the socket's send queue and the peer's receive queue.
void fill(Fd& socket)
{
    static const char block[65536] = {};
    while (::send(socket.lowlevel_fd(), block, sizeof block, MSG_DONTWAIT) > 0) {
    }
    while (::send(socket.lowlevel_fd(), block, 1, MSG_DONTWAIT) > 0) {
    }
}

struct StrmBudgetTest : ::testing::Test {
    StrmBudgetTest()
    {
        strm = link.build<ScriptedStrm>(clock);
        strm->attach(sockets.ours);
        strm->service_name("server");
        link.activate();
        fill(sockets.ours);
    }

    Mux::ManualClock clock;
    SocketPair sockets;
    Link link;
    ScriptedStrm* strm;
};

TEST_F(StrmBudgetTest, GivesOnePacketOneSecondInAll)
{
    // Room after 600 ms, but taken up at once: the second wait gets what is left.
    strm->script = {{600, 1, 0, nullptr}, {400, 0, 0, nullptr}};
    testsupport::Capture err(std::cerr);
    link.send("late");
    EXPECT_EQ(strm->waits, (std::vector<int>{1000, 400}));
    EXPECT_EQ(link.ended, (std::vector<std::string>{"error: write timeout"}));
    EXPECT_EQ(strm->GetOverflowCounter(), 1u);
    EXPECT_EQ(strm->get_write_measure().count(), 1u);
    EXPECT_FALSE(strm->opened());
    const std::string text = err.text();
    EXPECT_EQ(text.rfind("SockStream[server]: write timeout, sendbuf=", 0), 0u) << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
}

TEST_F(StrmBudgetTest, RetriesAnInterruptedWaitWithinTheSameBudget)
{
    strm->script = {{100, -1, EINTR, nullptr}, {250, -1, EINTR, nullptr}, {650, 0, 0, nullptr}};
    testsupport::Capture err(std::cerr);
    link.send("late");
    EXPECT_EQ(strm->waits, (std::vector<int>{1000, 900, 650}));
    EXPECT_EQ(link.ended, (std::vector<std::string>{"error: write timeout"}));
}

TEST_F(StrmBudgetTest, FinishesAPacketOnceThePeerReads)
{
    std::string drained;
    strm->script = {{300, 1, 0, [&] { drained = sockets.take(); }}};
    link.send("on time");
    EXPECT_EQ(strm->waits, (std::vector<int>{1000}));
    EXPECT_TRUE(link.ended.empty());
    EXPECT_EQ(sockets.take(), "on time");
}

TEST_F(StrmBudgetTest, TimesOutWhenTheWaitItselfFails)
{
    strm->script = {{0, -1, EBADF, nullptr}};
    testsupport::Capture err(std::cerr);
    link.send("x");
    EXPECT_EQ(link.ended, (std::vector<std::string>{"error: write timeout"}));
}

TEST_F(StrmTest, DropsWhatArrivesWhileThePoolIsEmptyAndGoesOn)
{
    strm->attach(sockets.ours);
    strm->service_name("server");
    link.activate();
    testsupport::Capture err(std::cerr);
    {
        std::vector<Packet> held;
        while (PacketPool::free_count() > 0) {
            held.emplace_back();
            held.back().reserve_head(0);
        }
        sockets.send("flood");
        settle();
        EXPECT_TRUE(link.received.empty());
        EXPECT_EQ(strm->GetDroppedCounter(), 1u);
    }
    EXPECT_TRUE(link.ended.empty());
    EXPECT_NE(err.text().find("SockStream[server]: packet pool exhausted, dropped 5 octets"), std::string::npos)
        << err.text();
    sockets.send("later");
    settle();
    EXPECT_EQ(link.received, (std::vector<std::string>{"later"}));
}

TEST(StrmProtocol, NamesItsLinkInTheLogPrefix)
{
    StrmProtocol layer;
    std::ostringstream os;
    layer.PutHeader(os);
    layer.service_name("server");
    layer.PutHeader(os);
    EXPECT_EQ(os.str(), "SockStream[]: SockStream[server]: ");
}

} // namespace
