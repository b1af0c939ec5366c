/*
 * Tests HdlcSlot through the SignallingSlotsTest fixture: slot commands go in as text through
 * run(), frames the slot writes are taken from the simulated controller with takeSent, and frames
 * for it are injected with receive, the signals that follow coming back as texts. Each frame
 * starts with the two-octet station address and a control octet whose top three bits carry the
 * send sequence and whose low bits echo the last received sequence; the body starts at offset 3.
 * Slot 1 is the timeslot and slot 3 the HDLC slot; traffic flows once slot 1 connects to slot 3.
 */
#include "siglink/hdlc_slot.h"

#include "tests/siglink/signalling_slot_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace sigslots;
using Frame = Board::Sim::Mcc::Frame;

// substr(1) drops the first character of hexText's result, leaving text such as "01 02 00 0a 0b".
std::string hex(const Frame& frame)
{
    return hexText(std::vector<char>(frame.begin(), frame.end())).substr(1);
}

// A package slot for station 0x0102 on E1 trunk 2 timeslot 16.
class HdlcSlotTest : public SignallingSlotsTest {
protected:
    // 258 is 0x0102, the address this slot's frames carry in their first two octets.
    HdlcSlotTest() { run({"slot 1 create trunk 2 16", "slot 3 create hdlc 3 258"}); }
    HdlcSlot& slot() { return *static_cast<HdlcSlot*>(at(3)); }
    // The controller channel of the slot (the only one allocated).
    uint32_t channel()
    {
        // Exactly one controller channel is expected; with none, 0 is returned so the test goes on
        // and reports the failed expectation.
        std::vector<uint32_t> channels = board.mcc().channels();
        EXPECT_EQ(channels.size(), 1u);
        return channels.empty() ? 0 : channels.front();
    }
    Strings sent()
    {
        Strings frames;
        for (const Frame& frame : board.mcc().takeSent(channel()))
            frames.push_back(hex(frame));
        return frames;
    }
    Strings arrive(const Frame& frame)
    {
        // Delivers the frame on the slot's channel and returns the signals it caused.
        EXPECT_TRUE(board.mcc().receive(channel(), frame));
        return texts();
    }
};

TEST_F(HdlcSlotTest, FramesPackagesWithAddressAndSequenceNumbers)
{
    EXPECT_EQ(slot().address(), 0x0102);
    EXPECT_EQ(run({"seq 1 slot 1 connect 3"}), (Strings{"slot 3 signal receiver active -1", "seq 1 slot 1 success"}));
    EXPECT_TRUE(slot().channel().is_open());
    // 80 is 2 × 32 + 16, the receive channel of trunk 2 timeslot 16.
    EXPECT_EQ(slot().channel().params().rxChannel, 80u);
    EXPECT_EQ(slot().channel().params().mode, uint32_t(HDLC::PRI));
    EXPECT_EQ(output(80), "connected " + std::to_string(channel()));

    EXPECT_EQ(run({"seq 2 slot 3 ioctl hdlcPackages 0a0b 0c 0d0e0f"}), Strings{"seq 2 slot 3 success"});
    // Send sequences 0, 1 and 2 give control octets 0x00, 0x20 and 0x40.
    EXPECT_EQ(sent(), (Strings{"01 02 00 0a 0b", "01 02 20 0c", "01 02 40 0d 0e 0f"}));
    // The ninth frame ever sent carries sequence 0 again; a received frame's
    // sequence comes back in the low bits.
    arrive({0x01, 0x02, 0xA0, 0x55, 0x00});
    // After the received 0xA0 (sequence 0xA0 >> 5 = 5), the frames carry 5 in the low bits with
    // send sequences 3 to 7 and then 0: 0x65, 0x85, 0xA5, 0xC5, 0xE5, 0x05.
    run({"slot 3 ioctl hdlcPackages 01 02 03 04 05 06"});
    EXPECT_EQ(sent(), (Strings{"01 02 65 01", "01 02 85 02", "01 02 a5 03", "01 02 c5 04", "01 02 e5 05",
                               "01 02 05 06"}));
}

TEST_F(HdlcSlotTest, CollectsRepliesAndFlushesThemAtOnceOrAfterTheDelay)
{
    run({"slot 1 connect 3"});
    // Bit 7 of body octet 1 set: collected, sent 100 ms after the first such frame.
    EXPECT_EQ(arrive({0x01, 0x02, 0x20, 0x11, 0x80, 0x33}), Strings{});
    EXPECT_EQ(arrive({0x01, 0x02, 0x40, 0x12, 0x81}), Strings{});
    // A frame for address 0x0707 is not collected: the count stays 2.
    EXPECT_EQ(arrive({0x07, 0x07, 0x40, 0x13, 0x81}), Strings{});
    EXPECT_EQ(slot().collected(), 2u);
    // The signal lists each collected body, the octets after the three-octet header.
    EXPECT_EQ(wait(100), Strings{"slot 3 signal ioctl hdlcPackages [11 80 33] [12 81]"});

    // Clear: everything collected goes at once, even on another address.
    arrive({0x01, 0x02, 0x20, 0x21, 0x80});
    EXPECT_EQ(arrive({0x09, 0x09, 0x00, 0x00, 0x00}), Strings{"slot 3 signal ioctl hdlcPackages [21 80]"});
    // After a flush at once, the delay timer sends nothing more.
    EXPECT_EQ(wait(200), Strings{});
    // Nothing collected: nothing sent.
    EXPECT_EQ(arrive({0x09, 0x09, 0x00, 0x00, 0x00}), Strings{});
}

TEST_F(HdlcSlotTest, AShortFrameFlushesAtOnceAndReadsNothingPastItsEnd)
{
    run({"slot 1 connect 3"});
    arrive({0x01, 0x02, 0x20, 0x11, 0x80});
    // Four octets: the flag octet is missing and reads as 0.
    EXPECT_EQ(arrive({0x01, 0x02, 0x20, 0x99}), Strings{"slot 3 signal ioctl hdlcPackages [11 80] [99]"});
    struct Row {
        std::vector<uint8_t> octets;
        uint16_t address;
        unsigned body;
        bool now;
    } rows[] = {
        {{}, 0, 0, true},
        {{0x01}, 0x0100, 1, true},
        {{0x01, 0x02, 0xE0}, 0x0102, 3, true},
        {{0x01, 0x02, 0xE0, 0x00, 0x80}, 0x0102, 3, false},
    };
    // Missing octets read as 0, so {0x01} gives address 0x0100; bodyOffset is the smaller of 3 and
    // the size, and flushNow holds unless body octet 1 has bit 7 set.
    for (const Row& row : rows) {
        HdlcPackageFrame frame = HdlcPackageFrame::decode(row.octets.data(), unsigned(row.octets.size()));
        EXPECT_EQ(frame.address, row.address);
        EXPECT_EQ(frame.bodyOffset, row.body);
        EXPECT_EQ(frame.flushNow, row.now);
    }
}

TEST_F(HdlcSlotTest, QueuesAtMost120FramesAndWritesThemOnceTheChannelIsUp)
{
    std::string packages = "slot 3 ioctl hdlcPackages";
    // 121 bodies, 0x00 to 0x78, one more than the queue holds.
    for (int i = 0; i < 121; ++i) {
        char body[3];
        snprintf(body, sizeof body, "%02x", i);
        packages += std::string(" ") + body;
    }
    EXPECT_EQ(run({"seq 1 " + packages}), Strings{"seq 1 slot 3 success"});
    EXPECT_EQ(slot().queued(), 120u);
    run({"slot 1 connect 3"});
    Strings frames = sent();
    ASSERT_EQ(frames.size(), 120u);
    // The first 120 go out once connected: the last body is 0x77 (119), whose send sequence 119
    // mod 8 = 7 gives control 0xE0; the body 0x78 is not sent, though the command reported
    // success.
    EXPECT_EQ(frames.front(), "01 02 00 00");
    EXPECT_EQ(frames.back(), "01 02 e0 77");
    EXPECT_EQ(slot().queued(), 0u);
}

TEST_F(HdlcSlotTest, DeactivateOnlyReportsAndDisconnectClosesTheChannel)
{
    run({"slot 1 connect 3"});
    // Deactivate only reports link info and leaves the channel open; the same signal comes again
    // within 3000 ms.
    EXPECT_EQ(run({"seq 1 slot 3 deactivate"}), (Strings{"slot 3 signal ioctl hdlcLinkInfo", "seq 1 slot 3 success"}));
    EXPECT_TRUE(slot().channel().is_open());
    EXPECT_EQ(wait(3000), Strings{"slot 3 signal ioctl hdlcLinkInfo"});
    EXPECT_EQ(run({"seq 2 slot 3 userData 01", "seq 3 slot 3 ioctl ss7RqBSN"}),
              (Strings{"seq 2 slot 3 error unsupported", "seq 3 slot 3 error unsupported"}));
    run({"slot 3 disconnect"});
    EXPECT_FALSE(slot().channel().is_open());
    // activate opens it again with the stored parameters.
    run({"slot 3 activate"});
    EXPECT_TRUE(slot().channel().is_open());
}

TEST_F(HdlcSlotTest, TracesUnderTheSwitchWithTheTrunkIndex)
{
    // The trace lines are looked for in the log text; the switch is turned off again at the end of
    // the test.
    traces.signalling.hdlc = true;
    run({"slot 4 create hdlc 1 7", "slot 1 connect 4"});
    EXPECT_NE(log.text().find("\n\nHdlcSlotFactory.INewSlot\n\n\n"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("HdlcSlot[0/*]: trunk=0, address=7\n"), std::string::npos);
    EXPECT_NE(log.text().find("HdlcSlot[0/*]: IHwConnectReceiver\n"), std::string::npos);
    EXPECT_NE(log.text().find("HdlcSlot[0/*]: HDLC activated successfully\n"), std::string::npos);
    traces.signalling.hdlc = false;
}

} // namespace
