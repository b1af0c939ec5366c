/*
 * Tests the TPKT tracer over real loopback clients. Each fixture listens on a free port and
 * records every body the tracer hands over in a Bodies receiver. Each join() connects one more
 * client and checks the connection line it logs. The tests then write octets from the clients,
 * settle the multiplexer loop, and check the delivered bodies, the connection count and what each
 * client reads back. Together they cover framing errors, reassembly, broadcast versus reply
 * routing, dropped writers, oversized sends, listen failure and running out of descriptors.
 */
#include "control/tpkt_tracer.h"

#include "framework/manual_clock.h"
#include "tests/control/link_support.h"
#include "tests/framework/loop_support.h"
#include "tests/framework/test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::Capture;
using testsupport::Client;
using testsupport::frame;
using testsupport::settle;

// Writes down every body; may answer through the tracer.
class Bodies : public TPKTTracer::Receiver {
public:
    void OnFrame(const unsigned char* body, unsigned length) override
    {
        // The body is not NUL-terminated, so it is copied by length; a frame without body gives an
        // empty string.
        seen.emplace_back(reinterpret_cast<const char*>(body), length);
        // A reply sent from here goes out while OnFrame is still running, which is the case where
        // the tracer answers only the asking client.
        if (answer)
            answer(seen.back());
    }
    std::vector<std::string> seen;
    std::function<void(const std::string&)> answer;
};

struct TracerTest : ::testing::Test {
    TracerTest()
    {
        tracer.SetReceiver(&bodies);
        // Port 0 lets the system pick a free port, and ListeningPort reads back which one.
        EXPECT_TRUE(tracer.Listen(0));
        port = tracer.ListeningPort();
    }
    std::unique_ptr<Client> join()
    {
        // One line a second at most: each client comes a second after the last.
        clock.advance(1000);
        // The capture has to span the accept pass in settle(1), or the connection line would print
        // outside it.
        Capture log(std::clog);
        auto client = std::make_unique<Client>(port);
        settle(1);
        EXPECT_EQ(log.text(), "ACP connection open from " + client->name() + "\n");
        return client;
    }

    Mux::ManualClock clock;
    TPKTTracer tracer;
    Bodies bodies;
    unsigned short port = 0;
};

TEST_F(TracerTest, HandsOverEveryCompleteFrameAndDropsAClientThatBreaksTheFraming)
{
    // A 512-octet body is the largest the test expects to pass; the refused row sends only a
    // four-octet header and must be dropped before any body octet arrives.
    const std::string full(512, 'f');
    const struct {
        const char* name;
        std::string sent;
        std::vector<std::string> bodies;
        bool kept;
    } cases[] = {
        {"frame without body", frame(""), {}, true},
        {"largest body", frame(full), {full}, true},
        {"two frames in one read", frame("one") + frame("two"), {"one", "two"}, true},
        {"body over 512, before any body octet", std::string("\x03\x00\x02\x05", 4), {}, false},
        {"version not 3", std::string("\x04\x00\x00\x05x", 5) + frame("lost"), {}, false},
        {"reserved not 0", std::string("\x03\x01\x00\x05x", 5), {}, false},
        {"length below 4", std::string("\x03\x00\x00\x03", 4), {}, false},
    };
    // Every row joins a fresh client. A kept client is closed only by reset() below, while a
    // refused one must be closed by the tracer within the longer wait.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        bodies.seen.clear();
        auto client = join();
        client->send(row.sent);
        settle(2);
        EXPECT_EQ(bodies.seen, row.bodies);
        EXPECT_EQ(tracer.ConnectionCount(), row.kept ? 1u : 0u);
        EXPECT_EQ(client->closed(row.kept ? 20 : 200), !row.kept);
        client.reset();
        // This pass lets the tracer see the closed socket and forget the client, so the next row
        // starts from zero connections.
        settle(1);
        EXPECT_EQ(tracer.ConnectionCount(), 0u);
    }
}

TEST_F(TracerTest, ReassemblesAFrameThatArrivesOneOctetAtATime)
{
    auto client = join();
    // Each octet is sent and settled on its own, so the tracer must keep a partial header and body
    // across reads.
    for (char octet : frame("piecemeal")) {
        client->send(std::string(1, octet));
        settle(1);
    }
    EXPECT_EQ(bodies.seen, std::vector<std::string>{"piecemeal"});
}

TEST_F(TracerTest, SendsEachFrameToEveryClient)
{
    auto a = join(), b = join();
    tracer.Send("0123456789", 10);
    // The length field counts the header too: 4 header octets plus 10 body octets give 14, which
    // is 0x0E.
    const std::string expected = std::string("\x03\x00\x00\x0E", 4) + "0123456789";
    EXPECT_EQ(a->take(), expected);
    EXPECT_EQ(b->take(), expected);
}

TEST_F(TracerTest, AnswersFromInsideTheReceiverReachOnlyTheAskingClient)
{
    auto asking = join(), other = join();
    // The reply's length is the request's plus the four octets of "re: ".
    bodies.answer = [&](const std::string& request) { tracer.Send(("re: " + request).data(), unsigned(request.size() + 4)); };
    asking->send(frame("status?"));
    settle(2);
    EXPECT_EQ(asking->take(), frame("re: status?"));
    EXPECT_EQ(other->take(), "");

    // Outside the receiver every client gets it again.
    bodies.answer = nullptr;
    tracer.Send("all", 3);
    EXPECT_EQ(asking->take(), frame("all"));
    EXPECT_EQ(other->take(), frame("all"));
}

TEST_F(TracerTest, DropsAClientWhoseWriteFailsAndServesTheOthers)
{
    auto first = join(), gone = join(), last = join();
    // The write to the reset client fails during Send; the tracer drops it and still delivers to
    // last, which comes after it.
    gone->reset();
    tracer.Send("x", 1);
    EXPECT_EQ(tracer.ConnectionCount(), 2u);
    EXPECT_EQ(first->take(), frame("x"));
    EXPECT_EQ(last->take(), frame("x"));
}

TEST_F(TracerTest, DropsAClientThatCannotTakeAWholeFrameAtOnce)
{
    auto slow = join();
    int small = 4096;
    // A small receive buffer fills quickly, so one 60000-octet frame soon cannot be written whole.
    // The loop stops as soon as the tracer drops the client, or after 200 sends.
    setsockopt(slow->socket.lowlevel_fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    const std::string body(60000, 'b');
    for (int i = 0; i < 200 && tracer.ConnectionCount() == 1; ++i)
        tracer.Send(body.data(), unsigned(body.size()));
    EXPECT_EQ(tracer.ConnectionCount(), 0u);
}

TEST_F(TracerTest, RefusesABodyNoFrameCanDescribe)
{
    auto client = join();
    // 65535 is the largest TPKT length, and subtracting the 4-octet header leaves 65531. One octet
    // more must be refused with a line, sending nothing and keeping the client.
    const std::string body(TPKTTracer::max_send + 1, 'x');
    Capture err(std::cerr);
    tracer.Send(body.data(), unsigned(body.size()));
    EXPECT_EQ(err.text(), "TPKTTracer: frame of 65532 octets refused, a frame carries at most 65531\n");
    EXPECT_EQ(client->take(), "");
    EXPECT_EQ(tracer.ConnectionCount(), 1u);
}

TEST(TracerListen, FailsOnAPortInUseAndLeavesNothingOpen)
{
    testsupport::Listener blocker;
    TPKTTracer tracer;
    // The count is taken before Listen, so any handler left registered after the failure would
    // show up.
    unsigned handlers = multiplexer.handler_count();
    EXPECT_FALSE(tracer.Listen(blocker.port));
    EXPECT_EQ(tracer.ListeningPort(), 0);
    EXPECT_EQ(multiplexer.handler_count(), handlers);
}

// A client waiting while accept finds no descriptor keeps the listening
// socket readable: the tracer stops polling it for a while rather than spin,
// and takes the client afterwards. (The sanitizers need descriptors of their
// own to check calls: their build leaves this to the acceptor's scripted test.)
TEST_F(TracerTest, StopsPollingWhileNoDescriptorIsLeftAndTakesTheClientLater)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizers' checks need descriptors";
#endif
    auto client = std::make_unique<Client>(port);
    // While accept finds no descriptor, five passes must add exactly one pause timer and take no
    // client. Once accept_pause has elapsed, polling resumes and the waiting client is accepted.
    const unsigned timers = multiplexer.timer_count();
    {
        testsupport::NoDescriptorLeft shortage;
        for (int i = 0; i < 5; ++i)
            multiplexer.pass(20);
    }
    EXPECT_EQ(multiplexer.timer_count(), timers + 1) << "the pause";
    EXPECT_EQ(tracer.ConnectionCount(), 0u);
    clock.advance(TPKTTracer::accept_pause);
    settle(2);
    EXPECT_EQ(tracer.ConnectionCount(), 1u);
}

} // namespace
