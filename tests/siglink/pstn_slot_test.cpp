#include "siglink/pstn_slot.h"

#include "board/e1_service.h"
#include "board/spi_service.h"
#include "core/heartbeat.h"

#include "siglink/lapd_nt.h"
#include "siglink/ss7_slc.h"
#include "tests/framework/capture_support.h"
#include "tests/siglink/signalling_slot_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

using namespace sigslots;

// E1 trunks 2 and 3 (switch channels 64.. and 96..), timeslot 16 of each,
// their line ends wired to each other; a trunk slot on each.
class PstnSlotTest : public SignallingSlotsTest {
protected:
    PstnSlotTest()
    {
        wire(80, 112);
        run({"slot 1 create trunk 2 16", "slot 2 create trunk 3 16"});
    }
    PstnSlot& pstnAt(unsigned number) { return *static_cast<PstnSlot*>(at(number)); }
};

TEST_F(PstnSlotTest, TwoSs7SlotsOnWiredTrunksReachWorkedAndCarryMsus)
{
    std::string error;
    ASSERT_TRUE(lines.find(80)->tap("/ss7.pcap", Board::Sim::LineEnd::LinkTypeMtp2, error)) << error;
    EXPECT_EQ(run({"seq 1 slot 3 create pstn ss7 3 1 10 20", "seq 2 slot 4 create pstn ss7 4 1 20 10"}),
              (Strings{"seq 1 slot 3 success", "seq 2 slot 4 success"}));
    EXPECT_EQ(pstnAt(3).mode(), PstnSlot::SS7);
    EXPECT_EQ(pstnAt(3).trunkIndex(), 2u);
    // The receive side activates: the channel sends on the trunk timeslot.
    EXPECT_EQ(run({"seq 3 slot 1 connect 3", "seq 4 slot 2 connect 4"}),
              (Strings{"slot 3 signal receiver active -1", "seq 3 slot 1 success", "slot 4 signal receiver active -1",
                       "seq 4 slot 2 success"}));
    EXPECT_EQ(pstnAt(3).channel().params().rxChannel, 80u);
    EXPECT_EQ(pstnAt(3).channel().params().trunk, 2u);
    EXPECT_EQ(pstnAt(3).channel().params().timeslot, 16u);
    EXPECT_TRUE(pstnAt(3).channel().is_open());

    // The trunks' hard states reach the engines (first report always).
    ACP::TrunkStatus status;
    for (unsigned trunk : {2u, 3u}) {
        status.set_trunk(int(trunk));
        status.set_state(ACP::TrunkState::normal);
        LGCP::Signal signal;
        signal.select_trunkStatus(status);
        pstn.SelfSignal(signal);
    }

    // Alignment with normal proving (T4 8200 ms), then the link is in service.
    Strings seen = wait(12000);
    EXPECT_EQ(pstnAt(3).slc()->get_state_id(), SS7::SLC::State::worked);
    EXPECT_EQ(pstnAt(4).slc()->get_state_id(), SS7::SLC::State::worked);
    Strings up = withoutRecords(seen);
    EXPECT_NE(std::find(up.begin(), up.end(), "slot 3 signal activated"), up.end()) << testing::PrintToString(seen);
    EXPECT_NE(std::find(up.begin(), up.end(), "slot 4 signal activated"), up.end());
    // The records before activated: ss7LinkInfo in state worked.
    auto activated = std::find(seen.begin(), seen.end(), "slot 3 signal activated");
    ASSERT_NE(activated, seen.begin());
    EXPECT_EQ(*(activated - 1), "slot 3 signal ioctl ss7LinkInfo worked");

    // An MSU each way.
    EXPECT_EQ(withoutRecords(run({"seq 5 slot 3 userData 83 01 02 03 04"})),
              (Strings{"seq 5 slot 3 success", "slot 4 signal userData 83 01 02 03 04"}));
    EXPECT_EQ(withoutRecords(run({"seq 6 slot 4 userData 83 05 06 07"})),
              (Strings{"seq 6 slot 4 success", "slot 3 signal userData 83 05 06 07"}));

    // tshark's MTP2 dissector reads alignment (LSSUs) and the two MSUs on
    // the line, with their lengths.
    std::string units = testsupport::runCommand(
        "tshark -r '" + Platform::path("/ss7.pcap") +
        "' -o mtp2.capture_contains_frame_check_sequence:FALSE -T fields -E separator=, -e mtp2.li -e mtp2.sf "
        "2>/dev/null");
    EXPECT_NE(units.find("1,"), std::string::npos) << units;  // an LSSU with its status field
    EXPECT_NE(units.find("5,\n"), std::string::npos) << units;
    EXPECT_NE(units.find("4,\n"), std::string::npos) << units;

    // The BSN before the answer; the trace switches are set.
    EXPECT_EQ(run({"seq 7 slot 3 ioctl ss7RqBSN", "seq 8 slot 3 ioctl ss7Log"}),
              (Strings{"slot 3 signal ioctl ss7BSN", "seq 7 slot 3 success", "seq 8 slot 3 success"}));
    EXPECT_TRUE(pstnAt(3).slc()->trace.state);
    EXPECT_TRUE(pstnAt(3).slc()->trace.mtp_transmit);
    EXPECT_TRUE(pstnAt(3).slc()->trace.timers);
    EXPECT_FALSE(pstnAt(3).slc()->trace.raw_receive);

    // Deactivation: ss7LinkInfo, hdlcLinkInfo, ss7LinkInfo, deactivated.
    Strings down = run({"seq 9 slot 3 deactivate"});
    ASSERT_GE(down.size(), 5u) << testing::PrintToString(down);
    EXPECT_EQ(Strings(down.begin(), down.begin() + 5),
              (Strings{"slot 3 signal ioctl ss7LinkInfo idle", "slot 3 signal ioctl hdlcLinkInfo",
                       "slot 3 signal ioctl ss7LinkInfo idle", "slot 3 signal deactivated", "seq 9 slot 3 success"}));
    // The speeds are always 0.
    for (const LGCP::Message& m : messages)
        if (m.get_pdu().signal_isSelected())
            if (const LGCP::IoctlResponse* r = m.get_pdu().get_signal().find_ioctl())
                if (const ACP::SS7LinkInfo* info = r->find_ss7LinkInfo()) {
                    EXPECT_EQ(info->get_speedRx().getValue(), 0);
                    EXPECT_EQ(info->get_speedTx().getValue(), 0);
                }
}

TEST_F(PstnSlotTest, RefusesAPeerOutsideTheTrunksAndTimeslotsAndKeepsNothing)
{
    run({"slot 3 create pstn ss7 3 1 10 20", "slot 5 create ext 7 8", "slot 6 create pstn pri user 3"});
    EXPECT_EQ(run({"seq 1 slot 5 connect 3"}), (Strings{"slot 3 signal receiver active -1", "seq 1 slot 5 error connectFail"}));
    EXPECT_EQ(errors.text(), "pstn-slot: invalid trunk number: 4294967295\n");
    EXPECT_EQ(pstnAt(3).channel().params().rxChannel, HDLC::NoChannel);
    EXPECT_FALSE(pstnAt(3).channel().is_open());
    // A BRI channel slot answers its BRI trunk and channel: trunk 0 channel 3
    // passes, a timeslot above 31 never reaches the slot from a trunk slot.
    run({"slot 7 create trunk 3 31"});
    EXPECT_EQ(run({"seq 2 slot 7 connect 6"}), (Strings{"slot 6 signal receiver active -1", "seq 2 slot 7 success"}));
    EXPECT_EQ(pstnAt(6).channel().params().timeslot, 31u);
}

TEST_F(PstnSlotTest, PriUserAndNetworkSlotsEstablishAndExchangeLayer3Messages)
{
    run({"slot 3 create pstn pri user 3", "slot 4 create pstn pri network 4"});
    EXPECT_EQ(pstnAt(3).mode(), PstnSlot::PRI);
    ASSERT_NE(pstnAt(4).lapd(), nullptr);
    EXPECT_EQ(pstnAt(4).lapd()->side(), ISDN::Side::network);
    Strings seen = run({"seq 1 slot 2 connect 4", "seq 2 slot 1 connect 3"});
    seen = withoutRecords(seen);
    for (const Strings& more : {wait(300)})
        for (const std::string& text : withoutRecords(more))
            seen.push_back(text);
    EXPECT_NE(std::find(seen.begin(), seen.end(), "slot 3 signal activated"), seen.end())
        << testing::PrintToString(seen);
    EXPECT_NE(std::find(seen.begin(), seen.end(), "slot 4 signal activated"), seen.end());

    EXPECT_EQ(withoutRecords(run({"seq 3 slot 3 userData 08 01 01 05"})),
              (Strings{"seq 3 slot 3 success", "slot 4 signal userData 08 01 01 05"}));
    EXPECT_EQ(withoutRecords(run({"seq 4 slot 4 userData 08 01 81 02"})),
              (Strings{"seq 4 slot 4 success", "slot 3 signal userData 08 01 81 02"}));

    // SS7 requests are not served; the records come every 3000 ms.
    EXPECT_EQ(run({"seq 5 slot 3 ioctl ss7RqBSN"}), Strings{"seq 5 slot 3 error unsupported"});
    Strings records = wait(3000);
    EXPECT_NE(std::find(records.begin(), records.end(), "slot 3 signal ioctl hdlcLinkInfo"), records.end());

    // Disconnecting the receive side brings the link down.
    Strings down = run({"seq 6 slot 3 disconnect"});
    EXPECT_NE(std::find(down.begin(), down.end(), "slot 3 signal deactivated"), down.end())
        << testing::PrintToString(down);
}

TEST_F(PstnSlotTest, BriUserSlotActivatesOnlyOnceBothDirectionsAreConnected)
{
    // BRI trunks 0 and 1, channel 2 (switch channels 2 and 6), wired.
    wire(2, 6);
    run({"slot 5 create trunk_bri 0 2", "slot 6 create trunk_bri 1 2", "slot 3 create pstn bri user 1",
         "slot 4 create pstn bri network 2"});
    EXPECT_EQ(pstnAt(3).mode(), PstnSlot::BRIUser);
    EXPECT_EQ(pstnAt(4).mode(), PstnSlot::BRINetwork);
    EXPECT_EQ(pstnAt(4).trunkIndex(), 1u);
    run({"slot 5 connect 3"});
    EXPECT_FALSE(pstnAt(3).channel().is_open());
    run({"slot 3 connect 5"});
    EXPECT_TRUE(pstnAt(3).channel().is_open());
    EXPECT_EQ(pstnAt(3).channel().params().rxChannel, 2u);
    EXPECT_EQ(pstnAt(3).channel().params().txChannel, 2u);

    // The network side: activated at once.
    Strings seen = withoutRecords(run({"slot 6 connect 4", "slot 4 connect 6"}));
    EXPECT_NE(std::find(seen.begin(), seen.end(), "slot 4 signal activated"), seen.end())
        << testing::PrintToString(seen);
    // The user side gets its TEI from the network side and establishes.
    run({"seq 1 slot 3 activate"});
    Strings later = withoutRecords(wait(3000));
    EXPECT_NE(std::find(later.begin(), later.end(), "slot 3 signal activated"), later.end())
        << testing::PrintToString(later) << log.text();
    EXPECT_EQ(withoutRecords(run({"seq 2 slot 3 userData 08 01 01 05"})),
              (Strings{"seq 2 slot 3 success", "slot 4 signal userData 08 01 01 05"}));

    // Channels stay after a disconnection: one reconnection activates.
    run({"slot 3 disconnect"});
    EXPECT_EQ(pstnAt(3).channel().params().rxChannel, 2u);
    run({"slot 5 connect 3"});
    EXPECT_TRUE(pstnAt(3).channel().is_open());
}

TEST_F(PstnSlotTest, CasSlotActivatesItsChannelButNothingElse)
{
    run({"slot 3 create pstn cas 3"});
    EXPECT_EQ(run({"seq 1 slot 1 connect 3"}), (Strings{"slot 3 signal receiver active -1", "seq 1 slot 1 success"}));
    EXPECT_TRUE(pstnAt(3).channel().is_open());
    EXPECT_EQ(pstnAt(3).channel().params().mode, uint32_t(HDLC::SS7));
    EXPECT_EQ(run({"seq 2 slot 3 userData 01", "seq 3 slot 3 ioctl ss7RqBSN", "seq 4 slot 3 ioctl ss7Log"}),
              (Strings{"seq 2 slot 3 success", "seq 3 slot 3 error unsupported", "seq 4 slot 3 error unsupported"}));
    EXPECT_EQ(wait(3000), Strings{"slot 3 signal ioctl hdlcLinkInfo"});
}

TEST_F(PstnSlotTest, TrunkStatesReachTheSs7EngineOnlyOnAChange)
{
    run({"slot 3 create pstn ss7 3 1 10 20"});
    PstnSlot& slot = pstnAt(3);
    auto report = [&](int trunk, ACP::TrunkState::NamedNumber state) {
        ACP::TrunkStatus status;
        status.set_trunk(trunk);
        status.set_state(state);
        LGCP::Signal signal;
        signal.select_trunkStatus(status);
        pstn.SelfSignal(signal);
    };
    // Only a trunk that goes down acts on the engine: it takes a link that is
    // not idle back to idle.
    run({"slot 1 connect 3"});
    auto idle = [&] { return slot.slc()->get_state_id() == SS7::SLC::State::idle; };
    ASSERT_FALSE(idle());
    report(2, ACP::TrunkState::lossCarrier);  // the first report always goes
    EXPECT_TRUE(idle());
    run({"slot 3 activate"});
    ASSERT_FALSE(idle());
    report(2, ACP::TrunkState::lossCarrier);  // unchanged
    report(1, ACP::TrunkState::ais);          // another trunk
    EXPECT_FALSE(idle());
    report(2, ACP::TrunkState::normal);
    EXPECT_FALSE(idle());
    report(2, ACP::TrunkState::lossCarrier);
    EXPECT_TRUE(idle());
}

// The gateway's two line polls on the simulated board, bound to the server
// after the slot table as at start-up: the E1 framers, every second, and the
// BRI lines, every second, whose numbers 0-7 overlap E1 trunks 0-3.
class PstnSlotOnPolledTrunksTest : public PstnSlotTest {
protected:
    PstnSlotOnPolledTrunksTest()
    {
        board.maintenance().powerOn();
        board.cas().powerOn();
        e1 = std::make_unique<E1Ctl>();
        spi = std::make_unique<spiCtrl>();
        server.Bind(e1.get());
        server.Bind(spi.get());
        // The controller is connected already: the polls start as at its connect.
        e1->OnConnect();
        spi->OnConnect();
    }
    // The services hear of the controller's end before they go.
    ~PstnSlotOnPolledTrunksTest() override { server.Deactivate(); }

    // The trunk states the controller was told of, "bri 2 lossCarrier".
    Strings trunkStates() const
    {
        Strings out;
        for (const LGCP::Message& m : messages)
            if (m.get_pdu().signal_isSelected())
                if (const ACP::TrunkStatus* status = m.get_pdu().get_signal().find_trunkStatus())
                    out.push_back(std::string(status->get_type().getName()) + " " +
                                  std::to_string(status->get_trunk().getValue()) + " " +
                                  status->get_state().getName());
        return out;
    }

    std::unique_ptr<E1Ctl> e1;
    std::unique_ptr<spiCtrl> spi;
};

TEST_F(PstnSlotOnPolledTrunksTest, AnSs7PairOnE1TrunksStaysInServiceWhileTheBriLinesOfTheSameNumbersLoseCarrier)
{
    for (unsigned line = 0; line < unsigned(spiCtrl::Lines); ++line)
        board.hal().setSpiRegister(line, spiCtrl::RegStatus, 0x00);
    run({"slot 3 create pstn ss7 3 1 10 20", "slot 4 create pstn ss7 4 1 20 10", "slot 1 connect 3",
         "slot 2 connect 4"});
    Strings seen = wait(12000);
    for (unsigned number : {3u, 4u})
        EXPECT_EQ(pstnAt(number).slc()->get_state_id(), SS7::SLC::State::worked) << number;
    for (const std::string& text : wait(10000))
        seen.push_back(text);
    for (unsigned number : {3u, 4u})
        EXPECT_EQ(pstnAt(number).slc()->get_state_id(), SS7::SLC::State::worked) << number;
    Strings events = withoutRecords(seen);
    EXPECT_EQ(std::count(events.begin(), events.end(), "slot 3 signal activated"), 1) << testing::PrintToString(events);
    EXPECT_EQ(std::count(events.begin(), events.end(), "slot 3 signal deactivated"), 0);
    EXPECT_EQ(std::count(events.begin(), events.end(), "slot 4 signal deactivated"), 0);
    // Both polls ran all along: the trunks in sync, the lines of the same
    // numbers without carrier.
    Strings states = trunkStates();
    EXPECT_GE(std::count(states.begin(), states.end(), "e1 2 normal"), 20);
    EXPECT_GE(std::count(states.begin(), states.end(), "bri 2 lossCarrier"), 20);
    EXPECT_GE(std::count(states.begin(), states.end(), "bri 3 lossCarrier"), 20);

    // The link still hears its own trunk.
    board.maintenance().setAlarm(2, Board::Sim::Maintenance::LossCarrier);
    wait(1000);
    EXPECT_EQ(pstnAt(3).slc()->get_state_id(), SS7::SLC::State::idle);
}

// Four SS7 links, each from E1 trunk 2 to trunk 3 on timeslots 16 to 19
// wired pairwise: slots 3, 13, 23 and 33 on trunk 2 send, slots 4, 14, 24
// and 34 on trunk 3 receive; together their queues hold more than the
// packet pool. The heartbeat answers the controller's ping.
class PstnSlotsUnderLoadTest : public SignallingSlotsTest {
protected:
    static constexpr unsigned Links = 4;

    PstnSlotsUnderLoadTest()
    {
        server.Bind(&heartbeat);
        for (unsigned i = 0; i < Links; ++i) {
            wire(80 + i, 112 + i);
            std::string ts = std::to_string(16 + i);
            std::string a = std::to_string(sender(i)), b = std::to_string(receiver(i));
            run({"slot " + std::to_string(1 + 10 * i) + " create trunk 2 " + ts,
                 "slot " + std::to_string(2 + 10 * i) + " create trunk 3 " + ts,
                 "slot " + a + " create pstn ss7 3 1 10 20", "slot " + b + " create pstn ss7 4 1 20 10",
                 "slot " + std::to_string(1 + 10 * i) + " connect " + a,
                 "slot " + std::to_string(2 + 10 * i) + " connect " + b});
        }
    }
    ~PstnSlotsUnderLoadTest() override { server.Deactivate(); }

    static unsigned sender(unsigned link) { return 3 + 10 * link; }
    static unsigned receiver(unsigned link) { return 4 + 10 * link; }
    SS7::SLC& slc(unsigned slot) { return *static_cast<PstnSlot*>(at(slot))->slc(); }

    // MSU n of a link: "83 <link> <n high> <n low>".
    static std::string msu(unsigned link, unsigned n)
    {
        char text[32];
        std::snprintf(text, sizeof text, "83 %02x %02x %02x", link, n >> 8, n & 0xFF);
        return text;
    }
    // Numbers the receivers passed up, by link, in the order they came.
    void note(const Strings& texts)
    {
        for (const std::string& text : texts)
            for (unsigned i = 0; i < Links; ++i) {
                std::string head = "slot " + std::to_string(receiver(i)) + " signal userData 83 ";
                if (text.rfind(head, 0) == 0)
                    delivered[i].push_back(unsigned(std::stoul(text.substr(head.size() + 3, 2), nullptr, 16)) * 256 +
                                           unsigned(std::stoul(text.substr(head.size() + 6, 2), nullptr, 16)));
            }
    }

    HeartBeatCtl heartbeat;
    std::vector<unsigned> delivered[Links];
};

TEST_F(PstnSlotsUnderLoadTest, WithEverySignallingQueueFullThePingIsAnsweredAndTheLinksRecoverAsAcknowledgementsCome)
{
    wait(12000);
    for (unsigned i = 0; i < Links; ++i)
        ASSERT_EQ(slc(sender(i)).get_state_id(), SS7::SLC::State::worked) << i;
    const unsigned idle = PacketPool::free_count();

    // The receiving ends' acknowledgements wait in their controller channels
    // (as on a line that cannot keep up), while the controller sends more
    // MSUs than the pool holds.
    uint32_t channels[Links];
    for (unsigned i = 0; i < Links; ++i) {
        channels[i] = hal.output(112 + i).value;
        board.mcc().hold(channels[i], true);
    }
    unsigned next[Links] = {};
    for (unsigned round = 0; round < 20; ++round) {
        Strings commands;
        for (unsigned n = 0; n < 20; ++n)
            for (unsigned i = 0; i < Links; ++i)
                commands.push_back("slot " + std::to_string(sender(i)) + " userData " + msu(i, next[i]++));
        note(run(commands));
    }
    unsigned queued[Links];
    for (unsigned i = 0; i < Links; ++i) {
        SS7::SLC& a = slc(sender(i));
        EXPECT_EQ(a.outstanding(), SS7::SLC::MaxOutstanding) << i;
        EXPECT_EQ(a.statistics()->overflowCntr, 0u) << i;
        queued[i] = a.outstanding() + a.tb_count();
        EXPECT_LT(queued[i], next[i]) << i;
        EXPECT_EQ(delivered[i].size(), SS7::SLC::MaxOutstanding) << i;
    }
    // The queues have taken all the pool gave them but its reserve.
    EXPECT_GE(PacketPool::free_count(), packet_reserve);
    EXPECT_LE(PacketPool::free_count(), packet_reserve + 4);
    EXPECT_NE(log.text().find("signalling slot: no buffer for a message of 4 octets, dropped"), std::string::npos);

    // The controller is still heard and answered.
    EXPECT_EQ(run({"seq 900 ping"}), Strings{"seq 900 success"});

    // The acknowledgements come and free what they acknowledge, and the
    // senders go on with what waits, each MSU the controller sends taking
    // along as much as the window allows. One link at a time: a burst of
    // MSUs is a burst of signals, which a controller reads as they come.
    for (unsigned i = 0; i < Links; ++i) {
        board.mcc().hold(channels[i], false);
        note(wait(200));
        EXPECT_EQ(slc(sender(i)).outstanding(), 0u) << i;
        for (unsigned round = 0; round < 4; ++round) {
            note(run({"slot " + std::to_string(sender(i)) + " userData " + msu(i, next[i]++)}));
            note(wait(200));
        }
    }
    for (unsigned i = 0; i < Links; ++i) {
        SS7::SLC& a = slc(sender(i));
        EXPECT_EQ(a.get_state_id(), SS7::SLC::State::worked) << i;
        EXPECT_EQ(a.tb_count() + a.outstanding(), 0u) << i;
        EXPECT_EQ(a.statistics()->repeatCntr, 0u) << i;
        // What was queued went across in order, once each, and the MSUs
        // sent afterwards followed it.
        ASSERT_EQ(delivered[i].size(), queued[i] + 4) << i;
        for (unsigned n = 0; n < queued[i]; ++n)
            ASSERT_EQ(delivered[i][n], n) << i;
        EXPECT_EQ(delivered[i].back(), next[i] - 1) << i;
    }
    EXPECT_EQ(PacketPool::free_count(), idle);
}

TEST_F(PstnSlotTest, ActivationFailureIsAnsweredWithSuccessThenDeactivated)
{
    run({"slot 3 create pstn ss7 3 1 10 20"});
    board.mcc().setCapacity(0);
    Strings seen = run({"seq 1 slot 1 connect 3"});
    EXPECT_EQ(withoutRecords(seen),
              (Strings{"slot 3 signal receiver active -1", "slot 3 signal deactivated", "seq 1 slot 1 success"}));
}

} // namespace
