// The user side against a real Q.921/Q.931 network side: libpri, run by the
// small program pri_peer on a line end socket of the simulated board. The
// engine sits on the board's HDLC channel as in the gateway; libpri brings
// the link up, assigns the TEI on a basic-rate line, answers a call and
// hangs up, and at the end its count of I frames must match ours.

#include "lapd_support.h"
#include "peer_process.h"

#include "board/hdlc.h"
#include "board/hwmux.h"
#include "board/sim/board.h"
#include "board/sim/line_end.h"
#include "core/traces.h"
#include "platform/paths.h"
#include "tests/framework/loop_support.h"
#include "tests/framework/test_support.h"
#include "tests/framework/oracle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <sstream>

using namespace lapdtest;
using ISDN::LAPD;
using ISDN::Side;
using siglinktest::Peer;

namespace {

using Lines = std::vector<std::string>;

class LapdAgainstLibpri : public ::testing::Test {
protected:
    LapdAgainstLibpri()
    {
        Platform::setRoot(root.path());
        HwMux::instance();
        board.hal().powerOn();
        board.mcc().powerOn();
        traces = TraceCtl();
        lapd = new LAPD(Side::user, 0);
        lapd->hdlc(&hdlc);
        hdlc.bind(lapd);
        stack.add_protocol_tail(lapd);
    }
    ~LapdAgainstLibpri() override
    {
        for (uint32_t output : lines.outputs())
            lines.remove(output);
        Platform::setRoot("");
    }

    // The channel on E1 trunk 0 timeslot 16, or on a BRI D channel that
    // sends to switch channel 300 and receives from 301; the line end's
    // socket for the peer.
    std::string start(bool bri)
    {
        HDLC::Params params;
        params.mode = bri ? HDLC::BRI : HDLC::PRI;
        params.rxChannel = bri ? 301 : 16;
        params.txChannel = bri ? 300 : HDLC::NoChannel;
        hdlc.params(params);
        EXPECT_TRUE(hdlc.activate());
        if (bri)
            lapd->change_to_bri();
        Board::Sim::LineEnd& end = lines.add(bri ? 300 : 16, bri ? 301 : 16);
        std::string error;
        EXPECT_TRUE(end.listen(error)) << error;
        return end.socketPath();
    }
    Board::Sim::LineEnd& line() { return *lines.find(lines.outputs().front()); }

    bool until(const std::function<bool()>& done) { return testsupport::runUntil(done, 5000); }
    void send(const Bytes& q931)
    {
        Packet p;
        stack.prepare_head(p);
        for (uint8_t b : q931)
            p.put8(b);
        lapd->message(p);
    }
    // The Q.931 message types that came up, in order.
    std::vector<int> received()
    {
        std::vector<int> types;
        for (const std::string& e : stack.events) {
            if (e.rfind("msg ", 0) != 0)
                continue;
            // Protocol discriminator, call reference length, the call
            // reference, then the message type.
            std::istringstream octets(e.substr(4));
            std::vector<int> message;
            for (unsigned octet; octets >> std::hex >> octet;)
                message.push_back(int(octet));
            if (message.size() >= 2 && message.size() > size_t(2 + (message[1] & 0x0F)))
                types.push_back(message[2 + (message[1] & 0x0F)]);
        }
        return types;
    }
    bool got(int type)
    {
        std::vector<int> types = received();
        return std::find(types.begin(), types.end(), type) != types.end();
    }
    unsigned state() const { return lapd->variables().state; }

    // A call offered to the network, answered, then cleared by us with one
    // of our frames lost on the way.
    void callAndClear(Peer& peer, uint8_t cref)
    {
        // SETUP: bearer speech, channel B1 exclusive, called number 123.
        send({0x08, 0x01, cref, 0x05, 0xA1, 0x04, 0x03, 0x80, 0x90, 0xA3, 0x18, 0x01, 0x89, 0x70, 0x04, 0x81, 0x31,
              0x32, 0x33});
        ASSERT_TRUE(until([&] { return got(0x07); })) << peer.output();
        EXPECT_TRUE(peer.said("event RING 123")) << peer.output();
        EXPECT_TRUE(got(0x02));

        // DISCONNECT, normal clearing, lost on the line: our T200 asks, the
        // peer answers, the frame goes again. Our acknowledgement of CONNECT
        // leaves first.
        testsupport::runUntil([] { return false; }, 50);
        line().lose(1, Board::Sim::LineEnd::Way::Out);
        send({0x08, 0x01, cref, 0x45, 0x08, 0x02, 0x80, 0x90});
        testsupport::runUntil([] { return false; }, 50);
        EXPECT_FALSE(got(0x4D));
        clock.advance(LAPD::T200ms);
        ASSERT_TRUE(until([&] { return got(0x4D); })) << peer.output();
        EXPECT_TRUE(peer.said("event HANGUP_REQ cause=16"));
        send({0x08, 0x01, cref, 0x5A});
        ASSERT_TRUE(until([&] { return peer.said("event HANGUP_ACK") && lapd->unacknowledged() == 0; }))
            << peer.output();
        EXPECT_EQ(line().counters().lost, 1u);
        EXPECT_GE(lapd->statistics().retrains, 1u);
    }

    // Release, then the peer's count of I frames against ours.
    void releaseAndCount(Peer& peer)
    {
        stack.take();
        lapd->deactivate();
        ASSERT_TRUE(until([&] { return state() == 3; }));
        EXPECT_EQ(stack.take(), Lines{"down +success (UA received)"});
        lines.remove(lines.outputs().front());
        ASSERT_TRUE(peer.ended()) << peer.output();
        unsigned in = 0, out = 0, iin = 0, iout = 0;
        size_t at = peer.output().find("frames in=");
        ASSERT_NE(at, std::string::npos) << peer.output();
        ASSERT_EQ(std::sscanf(peer.output().c_str() + at, "frames in=%u out=%u iframes in=%u out=%u", &in, &out, &iin,
                              &iout),
                  4);
        // Nothing the peer sent was lost: each of its I frames came up once.
        EXPECT_EQ(iout, lapd->statistics().rxCount);
        // Ours: SETUP, DISCONNECT (its lost copy never arrived), RELEASE COMPLETE.
        EXPECT_EQ(iin, lapd->statistics().txCount);
        EXPECT_EQ(lapd->statistics().rejected, 0u);
    }

    testsupport::TempDir root;
    testsupport::Capture log{std::clog};
    Mux::ManualClock clock;
    Board::Sim::SimulatedBoard& board = Board::Sim::board();
    Board::Sim::LineEnds& lines = Board::Sim::lineEnds();
    HDLC hdlc;
    Stack stack;
    LAPD* lapd;
};

} // namespace

TEST_F(LapdAgainstLibpri, PrimaryRateLinkCallAndRelease)
{
    if (std::string(LIBPRI_PEER).empty())
        KELVORD_ORACLE_MISSING("libpri-dev is not installed");
    Peer peer(LIBPRI_PEER, {start(false), "pri"});
    // libpri's SABME establishes the link.
    ASSERT_TRUE(until([&] { return state() == 6; })) << peer.output();
    EXPECT_EQ(stack.events.front(), "up");
    callAndClear(peer, 0x01);
    releaseAndCount(peer);
}

TEST_F(LapdAgainstLibpri, BasicRatePointToMultipointAssignsOurTei)
{
    if (std::string(LIBPRI_PEER).empty())
        KELVORD_ORACLE_MISSING("libpri-dev is not installed");
    Peer peer(LIBPRI_PEER, {start(true), "bri"});
    // libpri removes every TEI at its start; we ask for one and get it.
    ASSERT_TRUE(until([&] { return state() == 3 && lapd->variables().ownTEI >= 64; })) << peer.output();
    lapd->activate();
    ASSERT_TRUE(until([&] { return state() == 6; })) << peer.output();
    callAndClear(peer, 0x01);
    releaseAndCount(peer);
}

TEST_F(LapdAgainstLibpri, BasicRateEstablishAskedForWithoutATeiFollowsTheAssignment)
{
    if (std::string(LIBPRI_PEER).empty())
        KELVORD_ORACLE_MISSING("libpri-dev is not installed");
    std::string socket = start(true);
    // Our identity requests are lost until the engine gives up: no TEI.
    line().lose(1000, Board::Sim::LineEnd::Way::Out);
    Peer peer(LIBPRI_PEER, {socket, "bri"});
    ASSERT_TRUE(until([&] { return state() == 1; })) << peer.output();
    for (int i = 0; i < 10 && state() != 0; ++i) {
        clock.advance(LAPD::T202ms);
        multiplexer.pass(0);
    }
    ASSERT_EQ(state(), 0u);
    line().lose(0);
    stack.take();

    // The establishment asked for now waits for the TEI, and follows it.
    lapd->activate();
    EXPECT_EQ(state(), 2u);
    ASSERT_TRUE(until([&] { return state() == 6; })) << peer.output();
    EXPECT_GE(lapd->variables().ownTEI, 64);
    Lines events = stack.take();
    EXPECT_NE(std::find(events.begin(), events.end(), "up"), events.end());
    releaseAndCount(peer);
}
