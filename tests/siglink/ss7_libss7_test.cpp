// The SS7 level-2 engine against a real far end: libss7, run by the small
// program ss7_peer on a line end socket of the simulated board. The engine
// sits on the board's HDLC channel in SS7 mode as in the gateway, and the
// test plays the network's level 3 above it. Both ends run on the test's
// clock, stepped together 10 ms at a time, so that a minute in service takes
// seconds: libss7 aligns with the engine (emergency proving on its side),
// takes the link into service, tests it with its own level 3 and restarts
// its traffic over it, and the link then carries MSUs both ways.

#include "peer_process.h"
#include "ss7_support.h"

#include "board/hdlc.h"
#include "board/hwmux.h"
#include "board/sim/board.h"
#include "board/sim/line_end.h"
#include "core/traces.h"
#include "framework/manual_clock.h"
#include "platform/paths.h"
#include "tests/framework/oracle.h"
#include "tests/framework/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <memory>

using namespace ss7test;
using siglinktest::Peer;
using State = SS7::SLC::State;

namespace {

// MTP level 3 messages, as far as a link in service needs them (ITU: a
// 14-bit point code, a 4-octet routing label after the service information
// octet, then the heading code).
namespace mtp3 {

constexpr unsigned OwnPointCode = 1;
constexpr unsigned FarPointCode = 2;
// Service information octets of the national network.
constexpr uint8_t Management = 0x80;  // signalling network management
constexpr uint8_t Testing = 0x81;     // signalling network testing
constexpr uint8_t SLTM = 0x11, SLTA = 0x21, TRA = 0x17;

struct Message {
    uint8_t sio = 0;
    unsigned dpc = 0, opc = 0, sls = 0;
    uint8_t heading = 0;
    Bytes rest;  // after the heading code
};

inline bool parse(const Bytes& octets, Message& m)
{
    if (octets.size() < 6)
        return false;
    m.sio = octets[0];
    uint32_t label = uint32_t(octets[1]) | uint32_t(octets[2]) << 8 | uint32_t(octets[3]) << 16 |
                     uint32_t(octets[4]) << 24;
    m.dpc = label & 0x3FFF;
    m.opc = (label >> 14) & 0x3FFF;
    m.sls = label >> 28;
    m.heading = octets[5];
    m.rest.assign(octets.begin() + 6, octets.end());
    return true;
}

inline Bytes build(uint8_t sio, unsigned sls, uint8_t heading, const Bytes& rest = {})
{
    uint32_t label = FarPointCode | OwnPointCode << 14 | uint32_t(sls) << 28;
    Bytes out{sio, uint8_t(label), uint8_t(label >> 8), uint8_t(label >> 16), uint8_t(label >> 24), heading};
    for (uint8_t octet : rest)
        out.push_back(octet);
    return out;
}

// A link test: the link code and the pattern's length, then the pattern.
inline Bytes testPattern(unsigned slc, const Bytes& pattern)
{
    Bytes out{uint8_t(slc | pattern.size() << 4)};
    for (uint8_t octet : pattern)
        out.push_back(octet);
    return out;
}

} // namespace mtp3

class Ss7AgainstLibss7 : public ::testing::Test {
protected:
    Ss7AgainstLibss7()
    {
        Platform::setRoot(root.path());
        HwMux::instance();
        board.hal().powerOn();
        board.mcc().powerOn();
        traces = TraceCtl();
        slc = new SLC;
        slc->hdlc(&hdlc);
        hdlc.bind(slc);
        stack.add_protocol_tail(slc);
        stack.onMessage = [this](Packet& p) { level3(p); };
        HDLC::Params params;
        params.mode = HDLC::SS7;
        params.rxChannel = 16;
        hdlc.params(params);
        EXPECT_TRUE(hdlc.activate());
        Board::Sim::LineEnd& end = lines.add(16);
        std::string error;
        EXPECT_TRUE(end.listen(error)) << error;
        socket = end.socketPath();
    }
    ~Ss7AgainstLibss7() override
    {
        peer.reset();
        lines.remove(16);
        Platform::setRoot("");
    }

    void send(const Bytes& msu)
    {
        Packet p;
        stack.prepare_head(p);
        ASSERT_FALSE(p.null());
        for (uint8_t b : msu)
            p.put8(b);
        slc->message(p);
    }

    // The network's level 3: the far end's link tests are answered, and its
    // traffic restart allowed is answered with ours; answers to our own link
    // tests are kept.
    void level3(Packet& p)
    {
        const Packet& view = p;
        Bytes octets(view.data(), view.tail());
        mtp3::Message m;
        if (!mtp3::parse(octets, m) || m.dpc != mtp3::OwnPointCode || m.opc != mtp3::FarPointCode) {
            unexpected.push_back(hex(p));
            return;
        }
        if (m.sio == mtp3::Testing && m.heading == mtp3::SLTM) {
            ++linkTests;
            send(mtp3::build(mtp3::Testing, m.sls, mtp3::SLTA, m.rest));
        } else if (m.sio == mtp3::Testing && m.heading == mtp3::SLTA) {
            answers.push_back(m.rest);
        } else if (m.sio == mtp3::Management && m.heading == mtp3::TRA) {
            ++restarts;
            send(mtp3::build(mtp3::Management, m.sls, mtp3::TRA));
        } else {
            unexpected.push_back(hex(p));
        }
    }

    void settle()
    {
        for (int i = 0; i < 8; ++i)
            multiplexer.pass(0);
    }
    // 10 ms on both clocks; what either end sent on the way reaches the
    // other. False when the peer did not answer.
    bool step()
    {
        clock.advance(10);
        settle();
        if (!peer->tell("tick 10"))
            return false;
        size_t at = peer->await("at ", seen);
        if (at == std::string::npos)
            return false;
        seen = at + 3;
        settle();
        return true;
    }
    // Steps until `done` or `ms` of test time have passed.
    template <class Predicate>
    bool stepUntil(Predicate done, unsigned ms)
    {
        for (unsigned t = 0; t < ms; t += 10) {
            if (done())
                return true;
            if (!step())
                return false;
        }
        return done();
    }

    testsupport::TempDir root;
    testsupport::Capture log{std::clog};
    testsupport::Capture errors{std::cerr};
    Mux::ManualClock clock;
    Board::Sim::SimulatedBoard& board = Board::Sim::board();
    Board::Sim::LineEnds& lines = Board::Sim::lineEnds();
    HDLC hdlc;
    lapdtest::Stack stack;
    SLC* slc;
    std::string socket;
    std::unique_ptr<Peer> peer;
    size_t seen = 0;
    unsigned linkTests = 0;
    unsigned restarts = 0;
    std::vector<Bytes> answers;
    Lines unexpected;
};

} // namespace

TEST_F(Ss7AgainstLibss7, TakesTheLinkIntoServiceAndHoldsItForAMinuteWithMsusBothWays)
{
    if (std::string(LIBSS7_PEER).empty())
        KELVORD_ORACLE_MISSING("libss7-dev is not installed");
    peer = std::make_unique<Peer>(LIBSS7_PEER, std::vector<std::string>{socket});
    ASSERT_NE(peer->await("started", 0), std::string::npos) << peer->output();
    slc->activate();
    // Proving takes 8200 ms on both sides.
    ASSERT_TRUE(stepUntil([&] { return peer->said("event MTP2_LINK_UP"); }, 15000))
        << peer->output() << "\n" << errors.text();
    ASSERT_TRUE(stepUntil([&] { return slc->get_state_id() == State::worked; }, 1000));
    // libss7's level 3 tests the link and restarts its traffic; with both
    // answered it reports the link up.
    ASSERT_TRUE(stepUntil([&] { return peer->said("event UP"); }, 20000))
        << peer->output() << "\n" << testing::PrintToString(unexpected);
    EXPECT_GE(linkTests, 1u);
    EXPECT_GE(restarts, 1u);
    EXPECT_EQ(stack.events.front(), "up");

    // A minute in service: a link test of ours every second, answered by
    // libss7 with the same pattern; libss7's own tests answered meanwhile.
    unsigned sent = 0;
    for (unsigned second = 0; second < 60; ++second) {
        Bytes pattern{uint8_t(second), 0x5A, uint8_t(~second), 0xA5};
        send(mtp3::build(mtp3::Testing, 0, mtp3::SLTM, mtp3::testPattern(0, pattern)));
        ++sent;
        for (unsigned t = 0; t < 1000; t += 10) {
            ASSERT_TRUE(step()) << peer->output();
            ASSERT_EQ(slc->get_state_id(), State::worked) << "after " << second << " s\n" << log.text();
        }
        ASSERT_EQ(answers.size(), sent) << "after " << second << " s";
        EXPECT_EQ(answers.back(), mtp3::testPattern(0, pattern));
    }
    EXPECT_EQ(slc->outstanding(), 0u);
    EXPECT_TRUE(unexpected.empty()) << testing::PrintToString(unexpected);
    EXPECT_FALSE(peer->said("event DOWN")) << peer->output();
    EXPECT_FALSE(peer->said("LINK_DOWN")) << peer->output();
    // Nothing was negatively acknowledged or repeated, by either end.
    EXPECT_EQ(slc->statistics()->badSeqCntr, 0u);
    EXPECT_EQ(slc->statistics()->repeatCntr, 0u);
    ASSERT_TRUE(peer->tell("count"));
    size_t counted = peer->await("units in=", seen);
    ASSERT_NE(counted, std::string::npos) << peer->output();
    unsigned unitsIn = 0, unitsOut = 0, msusIn = 0, msusOut = 0, nacksIn = 9, nacksOut = 9, repeatsIn = 9,
             repeatsOut = 9;
    ASSERT_EQ(std::sscanf(peer->output().c_str() + counted,
                          "units in=%u out=%u msus in=%u out=%u nacks in=%u out=%u repeats in=%u out=%u", &unitsIn,
                          &unitsOut, &msusIn, &msusOut, &nacksIn, &nacksOut, &repeatsIn, &repeatsOut),
              8);
    EXPECT_GE(msusIn, 60u);
    EXPECT_GE(msusOut, 60u);
    EXPECT_EQ(nacksIn + nacksOut + repeatsIn + repeatsOut, 0u) << peer->output().substr(counted);
    // Nothing libss7 sent was out of shape or out of place.
    EXPECT_EQ(errors.text(), "");

    slc->deactivate();
    ASSERT_TRUE(stepUntil([&] { return peer->said("event MTP2_LINK_DOWN"); }, 5000)) << peer->output();
}
