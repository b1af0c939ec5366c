// The SS7 level-2 engine against a real far end: libss7, run by the small
// program ss7_peer on a line end socket of the simulated board. The engine
// sits on the board's HDLC channel in SS7 mode as in the gateway, on the
// real clock; libss7 aligns with it (emergency proving on its side), takes
// the link into service and runs its MTP level 3 over it, whose MSUs reach
// the layer above here; ours are acknowledged. libss7 sends fill-in signal
// units without a break; its peer program paces them to one per 10 ms.

#include "peer_process.h"
#include "ss7_support.h"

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

#include <iostream>

using namespace ss7test;
using siglinktest::Peer;
using State = SS7::SLC::State;

namespace {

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
        lines.remove(16);
        Platform::setRoot("");
    }

    testsupport::TempDir root;
    testsupport::Capture log{std::clog};
    testsupport::Capture errors{std::cerr};
    Board::Sim::SimulatedBoard& board = Board::Sim::board();
    Board::Sim::LineEnds& lines = Board::Sim::lineEnds();
    HDLC hdlc;
    lapdtest::Stack stack;
    SLC* slc;
    std::string socket;
};

} // namespace

TEST_F(Ss7AgainstLibss7, AlignsProvesAndCarriesLevelThree)
{
    if (std::string(LIBSS7_PEER).empty())
        KELVORD_ORACLE_MISSING("libss7-dev is not installed");
    Peer peer(LIBSS7_PEER, {socket});
    ASSERT_TRUE(testsupport::runUntil([&] { return peer.said("started"); }, 5000)) << peer.output();
    slc->activate();
    // Proving takes 8200 ms on both sides.
    ASSERT_TRUE(testsupport::runUntil([&] { return peer.said("event MTP2_LINK_UP"); }, 15000))
        << peer.output() << "\n" << errors.text();
    ASSERT_TRUE(testsupport::runUntil([&] { return slc->get_state_id() == State::worked; }, 1000));
    // libss7's level 3 tests the link with MSUs (SLTM); each is taken in
    // sequence and passed up.
    ASSERT_TRUE(testsupport::runUntil([&] { return stack.events.size() >= 2; }, 5000)) << peer.output();
    Lines up = stack.take();
    EXPECT_EQ(up.front(), "up");
    EXPECT_EQ(up[1].substr(0, 4), "msg ");
    // Ours are acknowledged: the retransmission buffer empties.
    Packet msu;
    stack.prepare_head(msu);
    for (uint8_t b : octets("83 01 00 00 02 00 11 22 33 44"))
        msu.put8(b);
    slc->message(msu);
    EXPECT_EQ(slc->outstanding(), 1u);
    ASSERT_TRUE(testsupport::runUntil([&] { return slc->outstanding() == 0; }, 2000));
    EXPECT_EQ(slc->statistics()->badSeqCntr, 0u);
    EXPECT_EQ(slc->statistics()->repeatCntr, 0u);
    EXPECT_EQ(slc->get_state_id(), State::worked);
    // Nothing libss7 sent was out of shape or out of place.
    EXPECT_EQ(errors.text(), "");

    slc->deactivate();
    ASSERT_TRUE(testsupport::runUntil([&] { return peer.said("event MTP2_LINK_DOWN"); }, 5000)) << peer.output();
}
