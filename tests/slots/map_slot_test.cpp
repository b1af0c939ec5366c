/*
 * Tests map slots, which carry a transmitter and a receiver bus channel on the shared buses.
 * GetMapTimeSlot puts each bus channel at switch channel 8192 + 128 × bus + channel. MapFactory
 * keeps an owner table indexed by 128 × bus + channel, without the 8192. When a new slot needs a
 * bus channel held by older slots, the create destroys those older slots first, freeing all their
 * entries. Destroying a slot disables its receive output on the switch and frees its entries.
 */
#include "slots/map_slot.h"

#include "board/hwmux.h"
#include "tests/slots/kind_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace slotkinds;

// Worked: 1/5 gives 8192 + 128 + 5 = 8325, and 15/127 gives 8192 + 1920 + 127 = 10239, the last
// bus channel.
TEST(MapTimeSlot, CountsBusChannelsFrom8192)
{
    struct Row {
        unsigned bus, channel;
        int switchChannel;
    } rows[] = {{0, 0, 8192}, {1, 5, 8325}, {2, 0, 8448}, {15, 127, 10239}};
    for (const Row& row : rows) {
        LGCP::SharedChannel channel;
        channel.set_bus(row.bus);
        channel.set_channel(row.channel);
        EXPECT_EQ(GetMapTimeSlot(channel), row.switchChannel) << row.bus << "/" << row.channel;
    }
}

TEST_F(SlotKindsTest, MakesAMapSlotThatOwnsItsBusChannelsAndAnnouncesTheReceiverFirst)
{
    // The receiver 2/0 is at 8448 and is signalled first. The transmitter 1/5 follows at 8325.
    EXPECT_EQ(run({"seq 1 slot 4 create map 1/5 2/0"}),
              (Strings{"seq 1 slot 4 success", "slot 4 signal receiver active 8448",
                       "slot 4 signal transmitter active 8325"}));
    Slot* slot = at(4);
    // The owner table is indexed without the 8192: 1/5 is 133 and 2/0 is 256.
    EXPECT_EQ(map->owner(133), slot);
    EXPECT_EQ(map->owner(256), slot);
    // A map slot belongs to no trunk.
    EXPECT_EQ(slot->GetTrunk(), Slot::NoTrunk);
    EXPECT_EQ(run({"seq 2 slot 4 activate"}), Strings{"seq 2 slot 4 error unsupported"});
}

// A map slot carries a trunk timeslot onto the bus and another off it.
TEST_F(SlotKindsTest, CarriesTrunkTimeslotsOntoTheBusAndDrivesNothingOnceGone)
{
    // "A connect B" feeds B's receiver from A's transmitter. Trunk 0 timeslot 5 (switch channel 5)
    // reaches bus 2/0 at 8448, and bus 1/5 at 8325 reaches trunk 0 timeslot 6.
    run({"slot 1 create trunk 0 5", "slot 2 create map 1/5 2/0", "slot 3 create trunk 0 6", "slot 1 connect 2",
         "slot 2 connect 3"});
    // Values driven on the source channels must show up at the outputs linked to them.
    hal.drive(5, 0x31);
    hal.drive(8325, 0x47);
    EXPECT_EQ(output(8448), "connected 5");
    EXPECT_EQ(hal.present(8448), 0x31);
    EXPECT_EQ(output(6), "connected 8325");
    EXPECT_EQ(hal.present(6), 0x47);

    EXPECT_EQ(run({"seq 3 slot 2 destroy"}), Strings{"seq 3 slot 2 success"});
    EXPECT_EQ(output(8448), "disabled");
    // The trunk timeslot lost its source and idles.
    EXPECT_EQ(output(6), "constant D5");
    // The log names the owner index 256 (bus 2/0), not the switch channel 8448.
    EXPECT_NE(log.text().find("map: disable map channel 256\n"), std::string::npos) << log.text();
    EXPECT_EQ(map->owner(133), nullptr);
    EXPECT_EQ(map->owner(256), nullptr);
    EXPECT_EQ(errors.text(), "");
}

// Two slots never use one bus channel: the newer destroys the older, whose
// release frees all it held and stops driving its receive timeslot.
TEST_F(SlotKindsTest, ANewerSlotOnABusChannelReplacesTheOlderOne)
{
    // Trunk 1 starts at switch channel 32, so its timeslot 0 feeds slot 1's receiver at 8448.
    run({"slot 1 create map 1/5 2/0", "slot 3 create trunk 1 0", "slot 3 connect 1"});
    ASSERT_EQ(output(8448), "connected 32");

    // Slot 2 wants 1/5 as its receiver, but slot 1 holds 1/5 as its transmitter. Slot 1 is
    // destroyed, though slot 2 takes only that one channel.
    EXPECT_EQ(run({"seq 2 slot 2 create map - 1/5"}),
              (Strings{"seq 2 slot 2 success", "slot 2 signal receiver active 8325"}));
    EXPECT_EQ(errors.text(), "map-slot: two slots require the same ipc-slot, remove old.\n"
                             "new slot na:map <-> old slot 01:map\n");
    EXPECT_NE(log.text().find("map: disable map channel 256\n"), std::string::npos) << log.text();
    EXPECT_EQ(at(1), nullptr);
    // Slot 3 no longer feeds a receiver, because its only receiver was slot 1.
    EXPECT_EQ(at(3)->GetReceivers(), std::vector<Slot*>{});
    EXPECT_EQ(output(8448), "disabled");
    EXPECT_EQ(map->owner(133), at(2));
    // Index 256 (2/0) is freed, because slot 2 did not ask for it.
    EXPECT_EQ(map->owner(256), nullptr);
}

TEST_F(SlotKindsTest, ANewSlotTakingTheChannelsOfTwoOlderOnesDestroysBoth)
{
    run({"slot 1 create map 0/1 -", "slot 2 create map - 0/2"});
    // 0/2 is slot 2's receiver and 0/1 is slot 1's transmitter, so slot 3 clears out both. Worked:
    // 0/1 is 8193 and 0/2 is 8194.
    EXPECT_EQ(run({"seq 1 slot 3 create map 0/2 0/1"}),
              (Strings{"seq 1 slot 3 success", "slot 3 signal receiver active 8193",
                       "slot 3 signal transmitter active 8194"}));
    EXPECT_EQ(at(1), nullptr);
    EXPECT_EQ(at(2), nullptr);
    EXPECT_EQ(map->owner(1), at(3));
    EXPECT_EQ(map->owner(2), at(3));
    // The factory's slot list keeps only the survivor.
    EXPECT_EQ(map->slots(), std::vector<Slot*>{at(3)});
}

TEST_F(SlotKindsTest, AMapSlotWithoutADirectionCannotBeLinkedThatWay)
{
    // "- -" still makes a slot, one with neither direction.
    EXPECT_EQ(run({"seq 1 slot 1 create map - -", "slot 2 create trunk 0 1"}),
              (Strings{"seq 1 slot 1 success", "slot 2 success", "slot 2 signal transmitter active 1",
                       "slot 2 signal receiver active 1"}));
    EXPECT_EQ(run({"seq 2 slot 1 connect 2", "seq 3 slot 2 connect 1"}),
              (Strings{"seq 2 slot 1 error connectFail", "seq 3 slot 2 error connectFail"}));
    EXPECT_EQ(errors.text(), "slot 01:map don't have output stream to 02:trunk\n"
                             "slot 01:map don't have input stream from 02:trunk\n");

    // Slot 3 has only a transmitter, so trunk slot 2 cannot feed it.
    run({"slot 3 create map 0/9 -"});
    EXPECT_EQ(run({"seq 4 slot 2 connect 3"}), Strings{"seq 4 slot 2 error connectFail"});
    // Slot 4 has only a receiver, so it has nothing to send to slot 2.
    run({"slot 4 create map - 0/10"});
    EXPECT_EQ(run({"seq 5 slot 4 connect 2"}), Strings{"seq 5 slot 4 error connectFail"});
}

// One bus channel both ways is one entry, no conflict with itself; its
// release disables the output once and reports nothing amiss.
TEST_F(SlotKindsTest, AMapSlotOnOneBusChannelBothWaysOwnsOneEntry)
{
    // 0/7 both ways is owner index 7 and switch channel 8199.
    run({"slot 1 create map 0/7 0/7"});
    EXPECT_EQ(map->owner(7), at(1));
    // The constant written here makes the disabling by destroy visible.
    EXPECT_EQ(HwMux::instance().Write(8199, 0x12), true);
    run({"slot 1 destroy"});
    EXPECT_EQ(output(8199), "disabled");
    EXPECT_EQ(map->owner(7), nullptr);
    EXPECT_EQ(errors.text(), "");
}

TEST_F(SlotKindsTest, ATransmitOnlyMapSlotLeavesTheSwitchAloneWhenDestroyed)
{
    run({"slot 1 create map 1/5 -"});
    // A constant on the timeslot shows whether anything touched it.
    ASSERT_TRUE(HwMux::instance().Write(8325, 0x12));
    run({"slot 1 destroy"});
    EXPECT_EQ(output(8325), "constant 12");
    EXPECT_EQ(map->owner(133), nullptr);
    EXPECT_EQ(log.text().find("map: disable map channel"), std::string::npos) << log.text();
}

// The coder keeps bus and channel in range; a record made in the process is
// checked before it indexes the owner table.
TEST_F(SlotKindsTest, AMapRecordOffTheBusesGivesNoSlot)
{
    // Bus 16 lies past bus 15. Its channel 0 would be 8192 + 16 × 128 = 10240, the number the
    // error names.
    LGCP::CreateParams params;
    LGCP::SharedChannel channel;
    channel.set_bus(16);
    channel.set_channel(0);
    params.select_map().set_receiver(channel);
    EXPECT_EQ(map->NewSlot(params), nullptr);
    EXPECT_EQ(errors.text(), "map-slot: no bus channel 10240\n");
}

} // namespace
