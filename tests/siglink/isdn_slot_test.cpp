#include "siglink/isdn_slot.h"

#include "board/mcc_driver.h"
#include "tests/siglink/signalling_slot_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

using namespace sigslots;

bool has(const Strings& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// A PRI user-side PSTN slot on E1 trunk 2 timeslot 16 and a network-side
// D-channel slot on trunk 3 timeslot 16, the two line ends wired.
class IsdnSlotTest : public SignallingSlotsTest {
protected:
    IsdnSlotTest()
    {
        wire(80, 112);
        run({"slot 1 create trunk 2 16", "slot 2 create trunk 3 16"});
    }
    IsdnSlot& dchannel(unsigned number) { return *static_cast<IsdnSlot*>(at(number)); }
    // The network-side D-channel slot 4 on trunk 3 and the PRI user-side
    // PSTN slot 3 on trunk 2, their link up.
    bool linkUp()
    {
        Strings up = run({"slot 4 create isdn pri network 4", "slot 2 connect 4", "slot 4 connect 2",
                          "slot 3 create pstn pri user 3", "slot 1 connect 3", "slot 4 activate"});
        for (const std::string& text : wait(500))
            up.push_back(text);
        return has(up, "slot 4 signal activated");
    }
};

TEST_F(IsdnSlotTest, NetworkSideDChannelCarriesLayer3MessagesWithAPriTerminal)
{
    EXPECT_EQ(run({"seq 1 slot 4 create isdn pri network 4"}), Strings{"seq 1 slot 4 success"});
    IsdnSlot& slot = dchannel(4);
    // The same LAPD engine as the user side, its side set.
    EXPECT_EQ(slot.lapd().side(), ISDN::Side::network);
    EXPECT_EQ(slot.lapd().name().name(), std::string("ISDN::LAPD"));
    // Its own controller channel: PRI data, 512-octet frames, thresholds 1.
    int channel = slot.GetTransmitChannel();
    ASSERT_GE(channel, 0);
    const Board::Sim::Mcc::Channel* allocated = board.mcc().channel(uint32_t(channel));
    ASSERT_NE(allocated, nullptr);
    EXPECT_EQ(allocated->params.type, MCC_TYPE_DATA);
    EXPECT_EQ(allocated->params.packet_size, 512u);
    EXPECT_EQ(allocated->params.reserved, 0u);
    EXPECT_EQ(allocated->params.rx_threshold, 1u);
    EXPECT_EQ(allocated->params.tx_threshold, 1u);

    // The default hooks cross-connect its channel with the timeslot.
    EXPECT_EQ(run({"seq 2 slot 2 connect 4", "seq 3 slot 4 connect 2"}),
              (Strings{"slot 4 signal receiver active " + std::to_string(channel), "seq 2 slot 2 success",
                       "slot 4 signal transmitter active " + std::to_string(channel), "seq 3 slot 4 success"}));
    EXPECT_EQ(output(uint32_t(channel)), "connected 112");
    EXPECT_EQ(output(112), "connected " + std::to_string(channel));

    Strings up = run({"slot 3 create pstn pri user 3", "slot 1 connect 3", "seq 4 slot 4 activate"});
    for (const std::string& text : wait(500))
        up.push_back(text);
    // The link information, then activated.
    auto activated = std::find(up.begin(), up.end(), "slot 4 signal activated");
    ASSERT_NE(activated, up.end()) << testing::PrintToString(up) << log.text();
    EXPECT_EQ(*(activated - 1), "slot 4 signal ioctl isdnLinkInfo");
    EXPECT_TRUE(has(up, "slot 3 signal activated"));

    EXPECT_EQ(withoutRecords(run({"seq 5 slot 3 userData 08 01 01 05 a1"})),
              (Strings{"seq 5 slot 3 success", "slot 4 signal userData 08 01 01 05 a1"}));
    EXPECT_EQ(withoutRecords(run({"seq 6 slot 4 userData 08 01 81 07"})),
              (Strings{"seq 6 slot 4 success", "slot 3 signal userData 08 01 81 07"}));
    // No request is served; no periodic records.
    EXPECT_EQ(run({"seq 7 slot 4 ioctl ss7RqBSN", "seq 8 slot 4 ioctl hdlcPackages 01"}),
              (Strings{"seq 7 slot 4 error unsupported", "seq 8 slot 4 error unsupported"}));
    Strings quiet = wait(3000);
    EXPECT_FALSE(std::any_of(quiet.begin(), quiet.end(),
                             [](const std::string& t) { return t.rfind("slot 4 ", 0) == 0; }))
        << testing::PrintToString(quiet);

    Strings down = run({"seq 9 slot 4 deactivate"});
    auto deactivated = std::find(down.begin(), down.end(), "slot 4 signal deactivated");
    ASSERT_NE(deactivated, down.end()) << testing::PrintToString(down);
    EXPECT_EQ(*(deactivated - 1), "slot 4 signal ioctl isdnLinkInfo");
}

TEST_F(IsdnSlotTest, AFailedAllocationGivesNoSlotAndLeavesNoDescriptorOpen)
{
    // The simulated controller's own count of the files the gateway holds.
    size_t held = board.mcc().openFiles();
    unsigned long opens = board.mcc().opens();
    board.mcc().failRequest(MCC_ALLOCATE, EBUSY);
    EXPECT_EQ(run({"seq 1 slot 4 create isdn bri user 1"}), Strings{"seq 1 slot 4 error insufficientResources"});
    EXPECT_NE(errors.text().find("mcc/isdn: MCC_ALLOCATE fail: "), std::string::npos) << errors.text();
    EXPECT_EQ(board.mcc().openFiles(), held);
    // It was opened, and closed again.
    EXPECT_EQ(board.mcc().opens(), opens + 1);
    EXPECT_TRUE(board.mcc().channels().empty());
}

TEST_F(IsdnSlotTest, ABriSlotAllocatesABriChannel)
{
    run({"slot 4 create isdn bri user 1"});
    const Board::Sim::Mcc::Channel* allocated = board.mcc().channel(uint32_t(at(4)->GetReceiveChannel()));
    ASSERT_NE(allocated, nullptr);
    EXPECT_EQ(allocated->params.type, MCC_TYPE_BRI);
    EXPECT_TRUE(dchannel(4).lapd().bri());
    EXPECT_EQ(dchannel(4).lapd().side(), ISDN::Side::user);
    // Destroying the slot frees the controller channel.
    EXPECT_EQ(run({"seq 1 slot 4 destroy"}), Strings{"seq 1 slot 4 success"});
    EXPECT_TRUE(board.mcc().channels().empty());
}

TEST_F(IsdnSlotTest, AChannelThatFailsIsNoLongerWatchedAndTheLinkGoesDown)
{
    ASSERT_TRUE(linkUp());
    board.mcc().failRead(EIO);
    Strings down = withoutRecords(run({"seq 1 slot 3 userData 08 01 01 05"}));
    EXPECT_TRUE(has(down, "slot 4 signal deactivated")) << testing::PrintToString(down);
    EXPECT_FALSE(dchannel(4).is_open());
    EXPECT_NE(errors.text().find("read error"), std::string::npos) << errors.text();
    // Nothing more from it, however long the loop runs.
    Strings later = withoutRecords(wait(1000));
    EXPECT_FALSE(has(later, "slot 4 signal deactivated"));
}

TEST_F(IsdnSlotTest, AnInterruptedReadIsMadeAgainAndTheFrameArrives)
{
    ASSERT_TRUE(linkUp());
    // Once, and more often than one readable event tries: the rest waits
    // for the next poll.
    for (int interruptions : {1, 10}) {
        board.mcc().failRead(EINTR, interruptions);
        Strings seen = withoutRecords(run({"seq 1 slot 3 userData 08 01 01 05"}));
        for (const std::string& text : withoutRecords(wait(500)))
            seen.push_back(text);
        EXPECT_TRUE(has(seen, "slot 4 signal userData 08 01 01 05")) << interruptions << testing::PrintToString(seen);
        EXPECT_FALSE(has(seen, "slot 4 signal deactivated")) << interruptions;
        EXPECT_TRUE(dchannel(4).is_open()) << interruptions;
    }
    EXPECT_EQ(errors.text(), "");
}

TEST_F(IsdnSlotTest, AFrameThePacketPoolCannotHoldIsDroppedAndTheLinkGoesOn)
{
    ASSERT_TRUE(linkUp());
    {
        // Every free buffer of the pool, held while a frame arrives.
        std::vector<Packet> held;
        for (Packet p; p.reserve_head(0); p.clear())
            held.push_back(p);
        ASSERT_TRUE(board.mcc().receive(uint32_t(dchannel(4).GetReceiveChannel()), {0x02, 0x01, 0x01, 0x00}));
        for (int i = 0; i < 5; ++i)
            multiplexer.pass(0);
    }
    EXPECT_NE(errors.text().find("packet pool exhausted, dropped 4 octets"), std::string::npos) << errors.text();
    EXPECT_TRUE(dchannel(4).is_open());
    EXPECT_TRUE(has(withoutRecords(run({"seq 1 slot 3 userData 08 01 01 05"})), "slot 4 signal userData 08 01 01 05"));
}

TEST_F(IsdnSlotTest, AFrameRefusedByAFullChannelGoesOnceItTakesFramesAgain)
{
    ASSERT_TRUE(linkUp());
    // The write would block: the slot waits for the channel to be writable
    // and the LAPD offers the frame again.
    board.mcc().failWrite(EAGAIN);
    Strings seen = withoutRecords(run({"seq 1 slot 4 userData 08 01 81 07"}));
    for (const std::string& text : withoutRecords(wait(2000)))
        seen.push_back(text);
    EXPECT_TRUE(has(seen, "slot 3 signal userData 08 01 81 07")) << testing::PrintToString(seen) << log.text();
    EXPECT_TRUE(dchannel(4).is_open());
    EXPECT_EQ(errors.text(), "");
}

} // namespace
