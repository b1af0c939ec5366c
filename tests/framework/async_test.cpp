/*
 * Tests two asynchronous machines driven by the global multiplexer. A Copy moves a source
 * descriptor into a destination block by block and reports one outcome through a bound callback:
 * Running, Draining and Flushing lead to Done or Failed, and a settings change leads to Reset. A
 * Connect opens a TCP connection to an address text, with a time-out, and hands the socket to its
 * callback. Tests step them with multiplexer.pass(0) or runUntil and step time with a ManualClock.
 * Most tests also check that handler and timer counts come back, so a finished machine leaves
 * nothing registered.
 */
#include "framework/async.h"

#include "framework/inet4.h"
#include "framework/manual_clock.h"
#include "framework/multiplexer.h"
#include "loop_support.h"
#include "test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::Capture;
using testsupport::Pipe;
using testsupport::runUntil;
using CopyStatus = ASync::Copy::Status;
using ConnectStatus = ASync::Connect::Status;

// Writes to a peer that has gone must fail, not end the test program.
struct IgnorePipeSignal {
    // With SIGPIPE ignored, a write to a closed socket returns an error instead of ending the
    // process; the destructor puts the default back so later tests are unaffected.
    IgnorePipeSignal() { signal(SIGPIPE, SIG_IGN); }
    ~IgnorePipeSignal() { signal(SIGPIPE, SIG_DFL); }
};

// A connected pair of local sockets of the given type, both non-blocking.
struct SocketPair {
    explicit SocketPair(int type = SOCK_STREAM)
    {
        // If socketpair fails, both ends stay -1.
        int ends[2] = {-1, -1};
        socketpair(AF_UNIX, type, 0, ends);
        near = Fd(ends[0]);
        far = Fd(ends[1]);
        // Non-blocking ends let packets() stop when nothing is queued, and let the copy's writes
        // into near stop short when the socket is full.
        near.NonBlock();
        far.NonBlock();
    }
    // Reads what arrived at the far end, one read per packet for packet sockets.
    std::vector<std::string> packets()
    {
        std::vector<std::string> found;
        char buffer[65536];
        ssize_t count;
        // The loop ends at the first read returning 0 or -1, which on the non-blocking far end
        // means nothing more is queued. On a SOCK_SEQPACKET pair each read returns one packet, so
        // the vector shows how the copy split its writes.
        while ((count = read(far.lowlevel_fd(), buffer, sizeof buffer)) > 0)
            found.emplace_back(buffer, size_t(count));
        return found;
    }
    std::string take()
    {
        // For stream sockets, where packet boundaries mean nothing, the pieces are joined.
        std::string text;
        for (const std::string& packet : packets())
            text += packet;
        return text;
    }

    Fd near;
    Fd far;
};

struct CopyProbe {
    // flush is the event mask the copy waits for on the destination once the source is done; with
    // 0, as the tests show, Start can end in Done at once without a multiplexer pass.
    explicit CopyProbe(int flush = POLLWRNORM)
    {
        // Every callback call is appended, so a test can prove exactly one outcome was reported.
        copy.Bind(&CopyProbe::OnDone, this);
        ASync::Copy::EventsParams masks;
        masks.flush = flush;
        copy.set_events(masks);
    }
    void OnDone(CopyStatus::Type status) { outcomes.push_back(status); }

    ASync::Copy copy;
    std::vector<CopyStatus::Type> outcomes;
};

std::string pattern(size_t length)
{
    std::string text(length, '\0');
    // Letters cycle every 23 octets, a length that does not divide the 1024-octet block, so
    // misplaced or repeated blocks show in a comparison.
    for (size_t i = 0; i < length; ++i)
        text[i] = char('a' + i % 23);
    return text;
}

Fd openFile(const std::string& path)
{
    return Fd(open(path.c_str(), O_RDONLY));
}

TEST(AsyncCopy, CopiesAFileBlockByBlockAndEndsAfterTheFlush)
{
    testsupport::TempDir dir;
    const std::string content = pattern(2500);
    dir.write("phrase", content);
    for (int flush : {POLLWRNORM, 0}) {
        SCOPED_TRACE(flush);
        SocketPair destination(SOCK_SEQPACKET);
        CopyProbe probe(flush);
        unsigned registered = multiplexer.handler_count();
        probe.copy.Start(openFile(dir.path() + "/phrase"), destination.near);
        // With a flush mask, Start returns in Flushing and the outcome waits for one pass; without
        // one, Done is already recorded.
        if (flush) {
            EXPECT_EQ(probe.copy.status(), CopyStatus::Flushing);
            EXPECT_TRUE(probe.outcomes.empty());
            multiplexer.pass(0);
        }
        EXPECT_EQ(probe.outcomes, std::vector<CopyStatus::Type>{CopyStatus::Done});
        EXPECT_EQ(probe.copy.total(), 2500u);
        std::vector<std::string> packets = destination.packets();
        // 2500 octets read in 1024-octet blocks give 1024, 1024 and 2500 - 2048 = 452.
        ASSERT_EQ(packets.size(), 3u) << "one write per block read";
        EXPECT_EQ(packets[0].size(), 1024u);
        EXPECT_EQ(packets[1].size(), 1024u);
        EXPECT_EQ(packets[2].size(), 452u);
        EXPECT_EQ(packets[0] + packets[1] + packets[2], content);
        EXPECT_EQ(multiplexer.handler_count(), registered) << "a finished copy leaves nothing registered";
    }
}

TEST(AsyncCopy, ASourceAtItsEndOrFailingAtOnceEndsTheCopy)
{
    testsupport::TempDir dir;
    dir.write("empty", "");
    // "." is a directory: opening it read-only works, but reading it fails, so the copy fails at
    // Start even with a flush mask.
    const struct {
        const char* name;
        const char* source;
        int flush;
        CopyStatus::Type afterStart;
        CopyStatus::Type outcome;
    } cases[] = {
        {"empty source, no flush wait", "empty", 0, CopyStatus::Done, CopyStatus::Done},
        {"empty source, flush wait", "empty", POLLWRNORM, CopyStatus::Flushing, CopyStatus::Done},
        {"source that cannot be read", ".", POLLWRNORM, CopyStatus::Failed, CopyStatus::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SocketPair destination;
        CopyProbe probe(c.flush);
        probe.copy.Start(openFile(dir.path() + "/" + c.source), destination.near);
        EXPECT_EQ(probe.copy.status(), c.afterStart);
        // The pass completes the flush case and, for the others, shows no second outcome follows.
        multiplexer.pass(0);
        EXPECT_EQ(probe.outcomes, std::vector<CopyStatus::Type>{c.outcome});
        EXPECT_EQ(probe.copy.total(), 0u);
    }
}

// A pipe source with more data than the destination socket takes, so that a
// block is left half written and the copy waits for the destination.
struct Backlog {
    Backlog()
    {
        // A small send buffer keeps the destination from taking all 60000 octets, so a block is
        // left partly written; it is set before Start, since the members are built before this
        // body runs.
        int small = 4096;
        setsockopt(destination.near.lowlevel_fd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        source.put(pattern(60000));
        probe.copy.Start(source.in, destination.near);
    }
    Pipe source;
    SocketPair destination;
    CopyProbe probe;
};

TEST(AsyncCopy, StopLetsAHalfWrittenBlockGoOutAndEndsAWaitingCopyAtOnce)
{
    Backlog backlog;
    ASync::Copy& copy = backlog.probe.copy;
    ASSERT_EQ(copy.status(), CopyStatus::Running);
    // Stop during a half-written block gives Draining: the rest of that block still goes out, but
    // no more is read from the source.
    copy.Stop();
    EXPECT_EQ(copy.status(), CopyStatus::Draining);
    std::string received;
    ASSERT_TRUE(runUntil([&] {
        received += backlog.destination.take();
        return !backlog.probe.outcomes.empty();
    }));
    EXPECT_EQ(backlog.probe.outcomes, std::vector<CopyStatus::Type>{CopyStatus::Done});
    EXPECT_EQ(received.size(), copy.total());
    EXPECT_EQ(copy.total() % 1024, 0u) << "whole blocks: the rest of the source is not read";
    EXPECT_EQ(received, pattern(60000).substr(0, received.size()));

    // Here the pipe is empty, so nothing is half written and Stop goes straight to Flushing, or to
    // Done without a flush mask.
    for (int flush : {POLLWRNORM, 0}) {
        SCOPED_TRACE(flush);
        Pipe source;
        SocketPair destination;
        CopyProbe probe(flush);
        probe.copy.Start(source.in, destination.near);
        probe.copy.Stop();
        EXPECT_EQ(probe.copy.status(), flush ? CopyStatus::Flushing : CopyStatus::Done);
        multiplexer.pass(0);
        EXPECT_EQ(probe.outcomes, std::vector<CopyStatus::Type>{CopyStatus::Done});
    }
}

TEST(AsyncCopy, ADestinationThatHangsUpFailsTheCopyInEveryActiveState)
{
    IgnorePipeSignal ignore;
    {
        SCOPED_TRACE("running");
        Pipe source;
        SocketPair destination;
        CopyProbe probe;
        probe.copy.Start(source.in, destination.near);
        // The copy is waiting on an empty pipe, yet closing the destination's peer still fails it,
        // so the destination is watched for hang-up too.
        destination.far.close();
        multiplexer.pass(0);
        EXPECT_EQ(probe.outcomes, std::vector<CopyStatus::Type>{CopyStatus::Failed});
    }
    {
        SCOPED_TRACE("draining");
        Backlog backlog;
        backlog.probe.copy.Stop();
        ASSERT_EQ(backlog.probe.copy.status(), CopyStatus::Draining);
        backlog.destination.far.close();
        multiplexer.pass(0);
        EXPECT_EQ(backlog.probe.outcomes, std::vector<CopyStatus::Type>{CopyStatus::Failed});
    }
    {
        SCOPED_TRACE("flushing");
        Pipe source;
        // Closing the write end puts the source at its end at once; POLLPRI is never raised on
        // this socket pair, so the copy stays in Flushing until the hang-up.
        source.out.close();
        SocketPair destination;
        CopyProbe probe(POLLPRI);
        probe.copy.Start(source.in, destination.near);
        ASSERT_EQ(probe.copy.status(), CopyStatus::Flushing);
        destination.far.close();
        multiplexer.pass(0);
        EXPECT_EQ(probe.outcomes, std::vector<CopyStatus::Type>{CopyStatus::Failed});
    }
}

TEST(AsyncCopy, ChangingTheMasksOrTheBufferResetsACopyInProgressOnly)
{
    CopyProbe idle;
    ASync::Copy::EventsParams masks;
    masks.flush = 0;
    // A settings change on an idle copy reports nothing.
    idle.copy.set_events(masks);
    EXPECT_TRUE(idle.outcomes.empty());
    EXPECT_EQ(idle.copy.status(), CopyStatus::Idle);

    Pipe source;
    SocketPair destination;
    CopyProbe probe;
    unsigned registered = multiplexer.handler_count();
    probe.copy.Start(source.in, destination.near);
    // Changing the buffer size of a running copy reports Reset and unregisters its handlers.
    probe.copy.set_bufsize(16);
    EXPECT_EQ(probe.outcomes, std::vector<CopyStatus::Type>{CopyStatus::Reset});
    EXPECT_EQ(multiplexer.handler_count(), registered);

    source.put("0123456789abcdefXYZ");
    source.out.close();
    // With 16-octet blocks the 19 octets go as 16 and 3; take() joins them because this pair is a
    // stream.
    probe.copy.Start(source.in, destination.near);
    multiplexer.pass(0);
    EXPECT_EQ(probe.outcomes.back(), CopyStatus::Done) << "a finished copy starts again";
    EXPECT_EQ(destination.take(), "0123456789abcdefXYZ");
}

// A loopback listener on a port of its own.
struct Listener {
    // Binding port 0 lets the kernel choose a free port, read back by getsockname; backlog 0 makes
    // the listener that the time-out tests fill.
    explicit Listener(int backlog = 8) : socket(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(socket.lowlevel_fd(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(socket.lowlevel_fd(), backlog);
        socklen_t length = sizeof address;
        getsockname(socket.lowlevel_fd(), reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(port); }
    bool pending() const
    {
        // A zero-time poll for POLLIN on a listener tells whether a connection waits to be
        // accepted, without accepting it.
        pollfd entry = {socket.lowlevel_fd(), POLLIN, 0};
        return poll(&entry, 1, 0) == 1;
    }

    Fd socket;
    unsigned short port = 0;
};

struct ConnectProbe {
    ConnectProbe() { connect.Bind(&ConnectProbe::OnDone, this); }
    void OnDone(ConnectStatus::Type status, Fd socket)
    {
        outcomes.push_back(status);
        // Failed and stopped outcomes are checked to leave result invalid.
        result = std::move(socket);
    }

    ASync::Connect connect;
    std::vector<ConnectStatus::Type> outcomes;
    Fd result;
};

TEST(AsyncConnect, HandsTheConnectedSocketToTheCallback)
{
    Listener listener;
    ConnectProbe probe;
    unsigned registered = multiplexer.handler_count();
    probe.connect.Start(listener.address(), 1000);
    ASSERT_TRUE(runUntil([&] { return !probe.outcomes.empty(); }));
    EXPECT_EQ(probe.outcomes, std::vector<ConnectStatus::Type>{ConnectStatus::Connected});
    EXPECT_EQ(multiplexer.handler_count(), registered);
    // No timer left shows the time-out was cancelled on success.
    EXPECT_EQ(multiplexer.timer_count(), 0u);

    ASSERT_TRUE(probe.result.is_valid());
    // The connection sits in the listener's queue until accepted here; the write and read prove
    // the handed socket is the connected one.
    Fd accepted(accept(listener.socket.lowlevel_fd(), nullptr, nullptr));
    ASSERT_TRUE(accepted.is_valid());
    ASSERT_EQ(write(probe.result.lowlevel_fd(), "ok", 2), 2);
    char reply[2];
    EXPECT_EQ(read(accepted.lowlevel_fd(), reply, 2), 2);
}

TEST(AsyncConnect, ARefusedConnectFails)
{
    unsigned short port;
    {
        // The listener closes when this block ends, so nothing listens on the port and the connect
        // is refused.
        Listener closed;
        port = closed.port;
    }
    ConnectProbe probe;
    probe.connect.Start("127.0.0.1:" + std::to_string(port), 1000);
    ASSERT_TRUE(runUntil([&] { return !probe.outcomes.empty(); }));
    EXPECT_EQ(probe.outcomes, std::vector<ConnectStatus::Type>{ConnectStatus::Failed});
    EXPECT_FALSE(probe.result.is_valid());
}

// A listener whose only queue place is taken drops further connection
// requests: a connect to it stays pending until its time-out or Stop().
TEST(AsyncConnect, APendingConnectEndsByItsTimeOutOrByStop)
{
    // The clock is made before the connects so that their time-outs run on it.
    Mux::ManualClock clock;
    Listener full(0);
    Fd first(socket(AF_INET, SOCK_STREAM, 0));
    INet4::Addr address(full.address());
    // This blocking connect takes the listener's only queue place.
    ASSERT_EQ(connect(first.lowlevel_fd(), address, address.size()), 0);

    ConnectProbe timedOut;
    timedOut.connect.Start(full.address(), 300);
    ConnectProbe stopped;
    stopped.connect.Start(full.address(), 300);
    multiplexer.pass(0);
    ASSERT_EQ(timedOut.connect.status(), ConnectStatus::Connecting);
    ASSERT_EQ(stopped.connect.status(), ConnectStatus::Connecting);

    stopped.connect.Stop();
    // A second Stop reports nothing more.
    stopped.connect.Stop();
    EXPECT_EQ(stopped.outcomes, std::vector<ConnectStatus::Type>{ConnectStatus::Stopped});
    EXPECT_FALSE(stopped.result.is_valid());

    // At 299 of the 300 time units nothing is reported; the Failed outcome comes at exactly 300.
    clock.advance(299);
    multiplexer.pass(0);
    EXPECT_TRUE(timedOut.outcomes.empty());
    clock.advance(1);
    multiplexer.pass(0);
    EXPECT_EQ(timedOut.outcomes, std::vector<ConnectStatus::Type>{ConnectStatus::Failed});
    EXPECT_FALSE(timedOut.result.is_valid());
    EXPECT_EQ(stopped.outcomes.size(), 1u);
}

// A text that is not an address must fail, never connect to the all-zero
// address (this host) that a failed parse would otherwise stand for.
TEST(AsyncConnect, AnAddressTextThatDoesNotParseFailsAtOnce)
{
    Listener listener;
    const std::string port = std::to_string(listener.port);
    // Texts: a host name, three and five number groups, no host, and a port above 65535.
    for (const std::string& text : {"localhost:" + port, "127.0.0:" + port, "0.0.0.0.0:" + port, ":" + port,
                                    std::string("127.0.0.1:99999")}) {
        SCOPED_TRACE(text);
        Capture errors(std::cerr);
        ConnectProbe probe;
        probe.connect.Start(text, 1000);
        // The failure is reported inside Start, before any pass.
        EXPECT_EQ(probe.outcomes, std::vector<ConnectStatus::Type>{ConnectStatus::Failed});
        EXPECT_NE(errors.text(), "") << "the address reader says why";
    }
    multiplexer.pass(0);
    // After a pass, an empty listener queue proves no text led to a connection attempt.
    EXPECT_FALSE(listener.pending());
}

} // namespace

// What a voice slot does: connect to its far end, copy a phrase file into the
// connection, and drop each machine from its own callback.
TEST(Async, AnOwnerMayDestroyEachMachineFromItsCallbackAndCopyIntoALoopbackConnection)
{
    testsupport::TempDir dir;
    const std::string phrase = pattern(5000);
    dir.write("phrase", phrase);
    Listener listener;

    struct Slot {
        std::unique_ptr<ASync::Connect> connect = std::make_unique<ASync::Connect>();
        std::unique_ptr<ASync::Copy> copy = std::make_unique<ASync::Copy>();
        std::string phrasePath;
        Fd peer;
        bool done = false;

        void OnConnect(ConnectStatus::Type status, Fd socket)
        {
            // The Connect is destroyed inside its own callback, so it must not touch itself after
            // the call returns; the status is checked only after this.
            connect.reset();
            ASSERT_EQ(status, ConnectStatus::Connected);
            peer = std::move(socket);
            copy->Bind(&Slot::OnCopied, this);
            // The copy writes into the socket this slot keeps in peer.
            copy->Start(Fd(open(phrasePath.c_str(), O_RDONLY)), peer);
        }
        void OnCopied(CopyStatus::Type status)
        {
            // Likewise the Copy is destroyed from its own callback.
            copy.reset();
            EXPECT_EQ(status, CopyStatus::Done);
            done = true;
        }
    } slot;
    slot.phrasePath = dir.path() + "/phrase";
    slot.connect->Bind(&Slot::OnConnect, &slot);
    slot.connect->Start(listener.address(), 1000);
    ASSERT_TRUE(runUntil([&] { return slot.done; }));
    EXPECT_EQ(slot.connect, nullptr);
    EXPECT_EQ(slot.copy, nullptr);

    // The connection waited in the listener's queue while the copy wrote into it.
    Fd accepted(accept(listener.socket.lowlevel_fd(), nullptr, nullptr));
    // Closing the gateway's end gives the accepted socket an end of stream, so the blocking read
    // loop below ends.
    slot.peer.close();
    std::string received;
    char buffer[4096];
    ssize_t count;
    while ((count = read(accepted.lowlevel_fd(), buffer, sizeof buffer)) > 0)
        received.append(buffer, size_t(count));
    EXPECT_EQ(received, phrase);

    // A connect that times out, destroyed by its owner from the timer's call.
    Mux::ManualClock clock;
    struct Dropper {
        std::unique_ptr<ASync::Connect> connect = std::make_unique<ASync::Connect>();
        // The callback destroys the Connect whatever the outcome; here it is the time-out.
        void OnConnect(ConnectStatus::Type, Fd) { connect.reset(); }
    } dropper;
    Listener full(0);
    Fd first(socket(AF_INET, SOCK_STREAM, 0));
    INet4::Addr address(full.address());
    ASSERT_EQ(connect(first.lowlevel_fd(), address, address.size()), 0);
    dropper.connect->Bind(&Dropper::OnConnect, &dropper);
    dropper.connect->Start(full.address(), 10);
    // Advancing by the full time-out of 10 and passing once fires the timer, whose callback
    // destroys the machine.
    clock.advance(10);
    multiplexer.pass(0);
    EXPECT_EQ(dropper.connect, nullptr);
}
