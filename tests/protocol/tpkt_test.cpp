/*
 * Checks the TPKT layer by driving it from both ends of a small stack: a capturing wire below, the
 * layer above it, and a family owner on top that records each delivered frame. Tests push whole
 * payloads down through message() and inspect the framed bytes the wire kept, or feed raw chunks
 * up through receive() and compare the frames, the clog/cerr text and the parser's state. A manual
 * clock and zero-timeout multiplexer passes make the reassembly timeout and the once-a-second log
 * throttling deterministic. Packet pool exhaustion is simulated by holding every free packet in a
 * vector until it goes out of scope.
 */
#include "protocol/tpkt.h"

#include "framework/manual_clock.h"
#include "framework/multiplexer.h"
#include "tests/framework/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Packet packet(const Bytes& bytes)
{
    // reserve_head(0) gives the packet a buffer even when no octet follows, so an empty chunk is
    // still a real packet.
    Packet p;
    p.reserve_head(0);
    for (unsigned char b : bytes)
        p.put8(b);
    return p;
}

Bytes bytes(const Packet& p)
{
    // An empty packet maps to an empty vector instead of ranging over data() and tail().
    return p.empty() ? Bytes() : Bytes(p.data(), p.tail());
}

Bytes frame(const Bytes& payload)
{
    // The length field counts the 4 header octets, so a 5-octet payload gives 9, written as {3, 0,
    // 0, 9}; the reserved octet f[1] stays zero from the vector's initialisation.
    unsigned length = unsigned(payload.size()) + 4;
    Bytes f(length);
    f[0] = 3;
    f[2] = static_cast<unsigned char>(length >> 8);
    f[3] = static_cast<unsigned char>(length);
    std::copy(payload.begin(), payload.end(), f.begin() + 4);
    return f;
}

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The wire under the TPKT layer: keeps what is sent.
class Wire : public Protocol {
public:
    // Stands in for the socket layer: each packet the TPKT layer passes down is copied out as
    // bytes.
    void message(Packet& p) override { sent.push_back(bytes(p)); }
    std::vector<Bytes> sent;
};

// A link's stack as the message link builds it, with the wire at the bottom;
// the frames that leave the top are kept.
class Link : public ProtocolsFamily {
public:
    Link()
    {
        // The wire goes in first so that the TPKT layer added next sits above it and hands its
        // framed output down to it.
        wire = static_cast<Wire*>(add_protocol_tail(new Wire));
        tpkt = static_cast<Tpkt_protocol*>(add_protocol_tail(new Tpkt_protocol));
    }
    void on_message(Packet& p) override { frames.push_back(bytes(p)); }

    void feed(const Bytes& chunk)
    {
        Packet p = packet(chunk);
        tpkt->receive(p);
        // receive() must consume the whole chunk, whether it builds frames, skips garbage or keeps
        // a partial frame.
        EXPECT_TRUE(p.empty());
    }
    void send(const Bytes& payload)
    {
        Packet p;
        prepare_head(p);
        for (unsigned char b : payload)
            p.put8(b);
        tpkt->message(p);
    }

    Wire* wire;
    Tpkt_protocol* tpkt;
    std::vector<Bytes> frames;
};

struct TpktTest : ::testing::Test {
    // Fires the timers due by now.
    void pass() { multiplexer.pass(0); }

    // Declared before the link so it is constructed first and destroyed last.
    Mux::ManualClock clock;
    Link link;
};

TEST_F(TpktTest, FramesAPayloadBehindItsHeader)
{
    link.send({1, 2, 3, 4, 5});
    link.send({});
    ASSERT_EQ(link.wire->sent.size(), 2u);
    // 5 payload octets plus 4 header octets give length 9; the empty payload gives the bare header
    // with length 4.
    EXPECT_EQ(link.wire->sent[0], (Bytes{3, 0, 0, 9, 1, 2, 3, 4, 5}));
    EXPECT_EQ(link.wire->sent[1], (Bytes{3, 0, 0, 4}));
}

TEST_F(TpktTest, SendsTheLongestPayloadAndRefusesALongerOne)
{
    Packet p;
    link.prepare_head(p);
    p.put(Tpkt_protocol::max_payload);
    link.tpkt->message(p);
    ASSERT_EQ(link.wire->sent.size(), 1u);
    // max_payload of 65531 plus the 4-octet header fills the 16-bit length field to 65535.
    EXPECT_EQ(link.wire->sent[0].size(), 65535u);
    EXPECT_EQ(Bytes(link.wire->sent[0].begin(), link.wire->sent[0].begin() + 4), (Bytes{3, 0, 0xFF, 0xFF}));

    // One octet more would wrap the length field: nothing is sent.
    testsupport::Capture err(std::cerr);
    Packet q;
    link.prepare_head(q);
    q.put(Tpkt_protocol::max_payload + 1);
    link.tpkt->message(q);
    EXPECT_EQ(link.wire->sent.size(), 1u);
    EXPECT_EQ(link.tpkt->refused_messages(), 1u);
    // The refused size is max_payload + 1 = 65532; the wire count staying at 1 shows the refusal
    // happens before anything goes down.
    EXPECT_EQ(err.text(), "TPKT: message of 65532 octets refused, a frame carries at most 65531\n");
}

// What the receiver makes of a byte stream, cut into packets as given.
struct Vector {
    const char* name;
    std::vector<Bytes> chunks;
    std::vector<Bytes> frames;
    std::string log;
    // The parser state expected after the last chunk: idle for a clean boundary, otherwise the
    // point where a partial frame stopped.
    Tpkt_protocol::State end;
};

TEST_F(TpktTest, ReassemblesAndResynchronisesAsTheVectorsSay)
{
    const Bytes payload = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4};
    const Vector vectors[] = {
        {"two frames in one packet", {join({frame({1}), frame({2, 2})})}, {{1}, {2, 2}}, "", Tpkt_protocol::idle},
        {"a frame cut inside its header", {{3}, {0, 0}, {9, 0xA0}, {0xA1, 0xA2, 0xA3}, {0xA4}}, {payload}, "",
         Tpkt_protocol::idle},
        {"a frame and the start of the next", {join({frame({1}), {3, 0, 0}})}, {{1}}, "", Tpkt_protocol::len_2},
        {"three octets of garbage first", {join({{7, 8, 9}, frame({1})})}, {{1}},
         "(no name) bad TPKT packet start. 3 octets skipped.\n", Tpkt_protocol::idle},
        {"a 3 in the reserved octet is no new start", {{3, 3, 0, 0, 9}}, {},
         "(no name) bad TPKT reserved. 5 octets skipped.\n", Tpkt_protocol::idle},
        {"garbage, a false start, garbage, a frame", {join({{1, 3, 7, 2}, frame({5})})}, {{5}},
         "(no name) bad TPKT packet start. 4 octets skipped.\n", Tpkt_protocol::idle},
        {"a run cut by the end of the packet, the next one within the second held back",
         {{1, 2}, join({{9}, frame({5})})}, {{5}}, "(no name) bad TPKT packet start. 2 octets skipped.\n",
         Tpkt_protocol::idle},
        {"a length of 2, then a frame", {join({{3, 0, 0, 2}, frame({6})})}, {{6}}, "TPKT too small 2\n",
         Tpkt_protocol::idle},
        {"a length of 0", {{3, 0, 0, 0}}, {}, "TPKT too small 0\n", Tpkt_protocol::idle},
        {"a length of 4 is an empty message", {{3, 0, 0, 4}}, {{}}, "", Tpkt_protocol::idle},
        {"an empty message between two", {join({frame({1}), frame({}), frame({2})})}, {{1}, {}, {2}}, "",
         Tpkt_protocol::idle},
        {"an incomplete body", {{3, 0, 0, 9, 1, 2}}, {}, "", Tpkt_protocol::body},
    };
    // Each vector gets a fresh link and log capture, so no state or throttled log line carries
    // over from the previous one.
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.name);
        Link link;
        testsupport::Capture log(std::clog);
        for (const Bytes& chunk : v.chunks)
            link.feed(chunk);
        EXPECT_EQ(link.frames, v.frames);
        EXPECT_EQ(log.text(), v.log);
        EXPECT_EQ(link.tpkt->state(), v.end);
    }
}

// A peer that reaches the port can send garbage as fast as it likes: the log
// gets about a line a second whatever the amount, and frames still get through.
TEST_F(TpktTest, WritesAboutALineASecondForAFloodOfGarbage)
{
    testsupport::Capture log(std::clog);
    const Bytes chunk(4096, 0xFF);
    // Each round sends 4096 garbage octets and a header with length 1, which is too small; the
    // clock moves 1000 ms after every 64 rounds, so the flood spans four seconds.
    for (int i = 0; i < 256; ++i) {
        link.feed(chunk);
        link.feed({3, 0, 0, 1});
        if (i % 64 == 63)
            clock.advance(1000);
    }
    // An empty frame (length 4) followed by a real one, both after the flood, show the parser is
    // back in sync.
    link.feed(join({{3, 0, 0, 4}, frame({7})}));
    EXPECT_EQ(link.frames, (std::vector<Bytes>{{}, {7}}));
    std::string text = log.text();
    // One line per second of flood; the rest are counted into the "held back" note instead of
    // printed.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << text;
    EXPECT_EQ(text.find("TPKT too small"), std::string::npos) << "held back, as the first line was this second's";
    EXPECT_EQ(text.substr(0, text.find('\n')), "(no name) bad TPKT packet start. 4096 octets skipped.");
    EXPECT_NE(text.find(" similar lines held back)\n"), std::string::npos) << text;
}

// An owner that ends the connection from inside the delivery of a frame.
class Quitter : public ProtocolsFamily {
public:
    Quitter()
    {
        add_protocol_tail(new Protocol);
        tpkt = static_cast<Tpkt_protocol*>(add_protocol_tail(new Tpkt_protocol));
    }
    void on_message(Packet& p) override
    {
        frames.push_back(bytes(p));
        deactivate();
    }
    Tpkt_protocol* tpkt;
    std::vector<Bytes> frames;
};

TEST_F(TpktTest, ParsesNothingMoreOfAReadOnceTheStackWentDownInsideADelivery)
{
    testsupport::Capture log(std::clog);
    unsigned timers = multiplexer.timer_count();
    Quitter owner;
    // Two whole frames, two garbage octets and a partial frame: after the first delivery
    // deactivates the owner, none of the rest may produce a frame, a log line or a timer.
    Packet p = packet(join({frame({1}), frame({2}), {0xFF, 0xFF}, {3, 0, 0, 9, 1}}));
    owner.tpkt->receive(p);
    EXPECT_TRUE(p.empty());
    EXPECT_EQ(owner.frames, (std::vector<Bytes>{{1}}));
    EXPECT_EQ(owner.tpkt->state(), Tpkt_protocol::idle);
    EXPECT_EQ(multiplexer.timer_count(), timers);
    EXPECT_EQ(log.text(), "");
}

TEST_F(TpktTest, AcceptsTheLongestLengthField)
{
    Bytes payload(Tpkt_protocol::max_payload);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<unsigned char>(i * 7);
    Bytes stream = frame(payload);
    ASSERT_EQ(stream[2], 0xFF);
    ASSERT_EQ(stream[3], 0xFF);
    // The cut at 30000 falls inside the body, so the layer must hold almost the whole 65535-octet
    // frame across two packets.
    link.feed(Bytes(stream.begin(), stream.begin() + 30000));
    link.feed(Bytes(stream.begin() + 30000, stream.end()));
    ASSERT_EQ(link.frames.size(), 1u);
    EXPECT_EQ(link.frames[0], payload);
}

// Whatever the cut of the byte stream into packets, the same frames come out.
TEST_F(TpktTest, DeliversTheSameFramesWhateverTheSplit)
{
    // A fixed seed makes every round repeat exactly, so a failing round number can be rerun.
    std::mt19937 random(20040301);
    for (int round = 0; round < 200; ++round) {
        std::vector<Bytes> sent;
        Bytes stream;
        // Between 1 and 8 frames per round.
        int count = 1 + int(random() % 8);
        for (int i = 0; i < count; ++i) {
            // Mostly small frames, now and then an empty or a large one.
            unsigned size = random() % 10 == 0 ? random() % 5000 : random() % 40;
            if (random() % 10 == 0)
                size = 0;
            Bytes payload(size);
            for (unsigned char& b : payload)
                b = static_cast<unsigned char>(random());
            sent.push_back(payload);
            Bytes f = frame(payload);
            stream.insert(stream.end(), f.begin(), f.end());
        }

        Link link;
        size_t at = 0;
        while (at < stream.size()) {
            // One octet at a time, a few, or a lot.
            size_t step = random() % 3 == 0 ? 1 : 1 + random() % (random() % 2 ? 7 : 3000);
            // The last step is clipped so the slice never runs past the end of the stream.
            step = std::min(step, stream.size() - at);
            link.feed(Bytes(stream.begin() + long(at), stream.begin() + long(at + step)));
            at += step;
        }
        ASSERT_EQ(link.frames, sent) << "round " << round;
        EXPECT_EQ(link.tpkt->state(), Tpkt_protocol::idle);
    }
}

TEST_F(TpktTest, DropsAFrameIncompleteForThreeSeconds)
{
    testsupport::Capture log(std::clog);
    // Parts 2900 ms apart: every packet restarts the 3000 ms.
    link.feed({3, 0});
    // 2900 ms stays under the 3000 ms limit; the next packet starts the count again, so the frame
    // completes after 5800 ms in total.
    clock.advance(2900);
    pass();
    // Completes the header with length 6, so the frame carries 2 payload octets: 1 here and 2 in
    // the next packet.
    link.feed({0, 6, 1});
    clock.advance(2900);
    pass();
    link.feed({2});
    EXPECT_EQ(link.frames, (std::vector<Bytes>{{1, 2}}));

    // A pause of 3000 ms inside a frame drops it.
    link.feed({3, 0, 0, 6, 1});
    // At 2999 ms the timer has not yet fired; one more millisecond reaches 3000 and the partial
    // frame is dropped.
    clock.advance(2999);
    pass();
    EXPECT_EQ(log.text(), "");
    clock.advance(1);
    pass();
    EXPECT_EQ(log.text(), " TPKT packet timeout.\n");
    EXPECT_EQ(link.tpkt->state(), Tpkt_protocol::idle);

    // What follows is read as a new start.
    link.feed(frame({9}));
    EXPECT_EQ(link.frames, (std::vector<Bytes>{{1, 2}, {9}}));
}

TEST_F(TpktTest, RunsTheTimerOnlyWhileAFrameIsIncomplete)
{
    unsigned timers = multiplexer.timer_count();
    // A header cut after three octets leaves the frame incomplete, which starts the timer.
    link.feed({3, 0, 0});
    EXPECT_EQ(multiplexer.timer_count(), timers + 1);
    // The length octet 5 completes the frame with the single payload octet 7, and the timer is
    // stopped.
    link.feed({5, 7});
    EXPECT_EQ(multiplexer.timer_count(), timers);
    EXPECT_EQ(link.frames, (std::vector<Bytes>{{7}}));
}

TEST_F(TpktTest, ActivationDropsAPartialFrame)
{
    unsigned free = PacketPool::free_count();
    unsigned timers = multiplexer.timer_count();
    link.feed({3, 0, 0, 9, 1});
    // The partial frame holds one pool packet until activation resets the parser and gives it
    // back.
    EXPECT_EQ(PacketPool::free_count(), free - 1);
    link.activate();
    EXPECT_EQ(link.tpkt->state(), Tpkt_protocol::idle);
    EXPECT_EQ(multiplexer.timer_count(), timers);
    EXPECT_EQ(PacketPool::free_count(), free);
    link.feed(frame({2}));
    EXPECT_EQ(link.frames, (std::vector<Bytes>{{2}}));
}

// Deactivation reports "TPKT deactivated" down to the layer below.
class Bottom : public Protocol {
public:
    // Records that deactivation reached the bottom layer, then lets the base class carry out its
    // usual handling.
    void local_deactivate() override { seen = "deactivated"; Protocol::local_deactivate(); }
    std::string seen;
};

class Owner : public ProtocolsFamily {
public:
    void on_deactivated(Protocol*, Protocol_status s) override { texts.push_back(s->message()); }
    std::vector<std::string> texts;
};

TEST_F(TpktTest, DeactivationResetsAndReportsDownTheStack)
{
    Owner owner;
    Bottom* bottom = static_cast<Bottom*>(owner.add_protocol_tail(new Bottom));
    Tpkt_protocol* tpkt = static_cast<Tpkt_protocol*>(owner.add_protocol_tail(new Tpkt_protocol));
    // A full header with an empty body leaves the parser waiting for 5 payload octets when
    // deactivation arrives.
    Packet p = packet({3, 0, 0, 9});
    tpkt->receive(p);

    owner.deactivate();
    EXPECT_EQ(tpkt->state(), Tpkt_protocol::idle);
    EXPECT_EQ(bottom->seen, "deactivated");
    EXPECT_EQ(owner.texts, (std::vector<std::string>{"success"}));
}

TEST_F(TpktTest, SkipsAFrameThePoolHasNoBufferForAndGoesOn)
{
    testsupport::Capture err(std::cerr);
    {
        std::vector<Packet> held;
        // Built before the pool is drained so that the input packet itself still has a buffer.
        Packet input = packet(join({frame({1, 2, 3}), frame({}), {3, 0, 0, 7}}));
        while (PacketPool::free_count() > 0) {
            held.emplace_back();
            held.back().reserve_head(0);
        }
        link.tpkt->receive(input);
        EXPECT_EQ(link.tpkt->state(), Tpkt_protocol::ignore);
        // Three frames find no buffer: the two whole ones and the third, whose header promises 3
        // more octets and leaves the parser in ignore.
        EXPECT_EQ(link.tpkt->dropped_frames(), 3u);
    }
    // The rest of the third frame is skipped, then frames get through again.
    link.feed(join({{9, 9, 9}, frame({4})}));
    EXPECT_EQ(link.frames, (std::vector<Bytes>{{4}}));
    EXPECT_NE(err.text().find("TPKT: packet pool exhausted, dropped 3 octets"), std::string::npos);
}

} // namespace
