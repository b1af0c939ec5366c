/*
 * Checks the E1 and BRI trunk slot factories through the SlotKindsTest fixture. Each test sends
 * text commands through run, then inspects the returned answers, the slots found by at, the
 * per-trunk timeslot tables from e1 and bri, the switch outputs, and the errors and log text. A
 * slot's switch channel is derived from its trunk and timeslot. Creating a second slot on a
 * timeslot that is already taken evicts the older slot.
 */
#include "slots/trunk_slot.h"

#include "tests/slots/kind_support.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using namespace slotkinds;

// Renders a slot through its stream operator. The tests expect the two-digit slot number, a colon
// and the kind name, as in 07:trunk.
std::string printed(const Slot& slot)
{
    std::ostringstream text;
    text << slot;
    return text.str();
}

TEST_F(SlotKindsTest, MakesATrunkSlotOnItsSwitchChannelAndAnnouncesBothStreams)
{
    // Each row gives the switch channel expected for a trunk and timeslot. E1 rows use trunk times
    // 32 plus timeslot, so 2, 16 gives 80 and 3, 31 gives 127. BRI rows use trunk times 4 plus
    // channel, so 5, 2 gives 22 and 7, 3 gives 31. The zero rows probe the lower bound.
    struct Row {
        const char* create;
        int channel;
        unsigned trunk;
        unsigned timeslot;
        const char* name;
    } rows[] = {
        {"create trunk 2 16", 80, 2, 16, "trunk"},
        {"create trunk 0 0", 0, 0, 0, "trunk"},
        {"create trunk 3 31", 127, 3, 31, "trunk"},
        {"create trunk_bri 5 2", 22, 5, 2, "trunkBRI"},
        {"create trunk_bri 0 0", 0, 0, 0, "trunkBRI"},
        {"create trunk_bri 7 3", 31, 7, 3, "trunkBRI"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.create);
        std::string channel = std::to_string(row.channel);
        // Transmitter first, after the answer.
        EXPECT_EQ(run({std::string("seq 1 slot 7 ") + row.create}),
                  (Strings{"seq 1 slot 7 success", "slot 7 signal transmitter active " + channel,
                           "slot 7 signal receiver active " + channel}));
        Slot& slot = *at(7);
        EXPECT_EQ(slot.GetTransmitChannel(), row.channel);
        EXPECT_EQ(slot.GetReceiveChannel(), row.channel);
        EXPECT_EQ(slot.GetTrunk(), row.trunk);
        EXPECT_EQ(slot.GetTrunkTimeSlot(), row.timeslot);
        EXPECT_EQ(printed(slot), std::string("07:") + row.name);
        // Slot 7 is destroyed at the end of each pass so that the next row can create it again.
        EXPECT_EQ(run({"seq 2 slot 7 destroy"}), Strings{"seq 2 slot 7 success"});
    }
    EXPECT_EQ(errors.text(), "");
}

TEST_F(SlotKindsTest, NoTrunkFactoryTakesATrunkOrChannelItDoesNotHave)
{
    // Each create lies outside a range the first test reaches: E1 trunks 4 and 255 are past trunk
    // 3, BRI channel 4 is past channel 3, BRI trunk 8 is past trunk 7, and 31 is an E1 timeslot
    // number rather than a BRI channel.
    EXPECT_EQ(run({"seq 1 slot 1 create trunk 4 0", "seq 2 slot 2 create trunk 255 31",
                   "seq 3 slot 3 create trunk_bri 0 4", "seq 4 slot 4 create trunk_bri 8 0",
                   "seq 5 slot 5 create trunk_bri 7 31"}),
              (Strings{"seq 1 slot 1 error insufficientResources", "seq 2 slot 2 error insufficientResources",
                       "seq 3 slot 3 error insufficientResources", "seq 4 slot 4 error insufficientResources",
                       "seq 5 slot 5 error insufficientResources"}));
    // A refused create leaves no slot behind.
    EXPECT_TRUE(Slots::instance().live().empty());
}

// A newer slot on the same timeslot destroys the older one, links and all,
// without an answer for it; the table entry follows the slots.
TEST_F(SlotKindsTest, ANewerSlotOnATimeslotReplacesTheOlderOne)
{
    // Slot 1 is E1 timeslot 1 (channel 1) and slot 3 is timeslot 2 (channel 2). Connecting 1 to 3
    // makes switch output 2 follow channel 1.
    run({"slot 1 create trunk 0 1", "slot 3 create trunk 0 2", "slot 1 connect 3"});
    ASSERT_EQ(output(2), "connected 1");
    Slot* old = at(1);
    ASSERT_EQ(e1(0).slotAt(1), old);

    EXPECT_EQ(run({"seq 5 slot 2 create trunk 0 1"}),
              (Strings{"seq 5 slot 2 success", "slot 2 signal transmitter active 1", "slot 2 signal receiver active 1"}));
    EXPECT_EQ(errors.text(), "trunk-slot: two slots require the same timeslot, remove old.\n old slot 01:trunk\n");
    EXPECT_EQ(at(1), nullptr);
    EXPECT_EQ(e1(0).slotAt(1), at(2));
    // The new slot takes over the old slot's table entry but is listed after slot 3.
    EXPECT_EQ(e1(0).slots(), (std::vector<Slot*>{at(3), at(2)}));
    // Slot 3 has lost its source: its output plays the idle octet.
    EXPECT_EQ(at(3)->GetSource(), nullptr);
    EXPECT_EQ(output(2), "constant D5");

    // Destroying the replacing slot clears the timeslot entry it took over.
    EXPECT_EQ(run({"seq 6 slot 2 destroy"}), Strings{"seq 6 slot 2 success"});
    EXPECT_EQ(e1(0).slotAt(1), nullptr);
}

TEST_F(SlotKindsTest, ABriChannelIsReplacedLikeAnE1TimeslotButNotByTheE1TimeslotOnItsSwitchChannel)
{
    // BRI trunk 1 channel 1 and E1 trunk 0 timeslot 5 are both switch channel 5.
    run({"slot 1 create trunk_bri 1 1", "slot 2 create trunk 0 5"});
    EXPECT_EQ(errors.text(), "");
    ASSERT_NE(at(1), nullptr);
    EXPECT_EQ(bri(1).slotAt(1), at(1));
    EXPECT_EQ(e1(0).slotAt(5), at(2));

    // Only the same BRI trunk and channel triggers the replacement, so slot 2 on E1 timeslot 5
    // survives.
    run({"slot 3 create trunk_bri 1 1"});
    EXPECT_EQ(errors.text(), "trunk-slot: two slots require the same timeslot, remove old.\n old slot 01:trunkBRI\n");
    EXPECT_EQ(at(1), nullptr);
    EXPECT_EQ(bri(1).slotAt(1), at(3));
    EXPECT_NE(at(2), nullptr);
}

// Two trunk timeslots linked through the switch; commands a trunk slot does
// not act on are unsupported.
TEST_F(SlotKindsTest, LinksTrunkTimeslotsThroughTheSwitch)
{
    // Slot 1 sits on channel 35 (1 times 32 plus 3) and slot 2 on channel 26 (6 times 4 plus 2).
    run({"slot 1 create trunk 1 3", "slot 2 create trunk_bri 6 2"});
    // Drives a byte on input channel 35 so that the connection made below can be checked by what
    // output 26 presents.
    hal.drive(35, 0x5A);
    EXPECT_EQ(run({"seq 1 slot 1 connect 2"}), Strings{"seq 1 slot 1 success"});
    EXPECT_EQ(output(26), "connected 35");
    EXPECT_EQ(hal.present(26), 0x5A);
    EXPECT_NE(log.text().find("mux: slot 01:trunk [35] -> 02:trunkBRI [26]\n"), std::string::npos) << log.text();

    EXPECT_EQ(run({"seq 2 slot 2 activate", "seq 3 slot 2 deactivate", "seq 4 slot 2 userData", "seq 5 slot 2 ioctl"}),
              (Strings{"seq 2 slot 2 error unsupported", "seq 3 slot 2 error unsupported",
                       "seq 4 slot 2 error unsupported", "seq 5 slot 2 error unsupported"}));

    // Disconnect is supported, unlike the four commands above.
    EXPECT_EQ(run({"seq 6 slot 2 disconnect"}), Strings{"seq 6 slot 2 success"});
    EXPECT_EQ(output(26), "constant D5");
}

} // namespace
