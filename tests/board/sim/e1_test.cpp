/*
 * Checks the simulated maintenance and CAS devices through their driver requests, comparing the
 * results with the board model's own state. MaintenanceDevice compares each trunk's sync record
 * with the model after alarms and slips are set, and checks that the TCLK mask and clock source
 * travel as the request argument itself. CasDevice wraps the CAS requests in small helpers. Its
 * tests hold to the order the device enforces: a trunk must be opened before its channels can be
 * configured, set, read or reported, and closing a trunk closes its channels.
 */
#include "board/e1_driver.h"
#include "tests/board/sim/sim_support.h"

namespace {

using namespace simtest;
using Board::Sim::Maintenance;

class MaintenanceDevice : public SimulatedBoardTest {
protected:
    Fd maintenance = open("/dev/maintenance");
};

TEST_F(MaintenanceDevice, ReportsEachFramersSynchronisationRecord)
{
    // Alarms and slips are set on trunks 1 and 2 only, so the loop checks changed and untouched
    // trunks alike.
    board.maintenance().setAlarm(1, Maintenance::Ais);
    board.maintenance().addSlips(1, 3);
    board.maintenance().setAlarm(2, Maintenance::LossCarrier);

    // Every trunk must answer, and every field must match the model, including trunks left normal.
    for (uint32_t trunk = 0; trunk < E1_TRUNKS; ++trunk) {
        e1_sync_status status{};
        status.trunk = trunk;
        ASSERT_EQ(request(maintenance, E1_GET_SYNC_STATUS, &status), 0);
        const Maintenance::Sync& sync = board.maintenance().sync(trunk);
        EXPECT_EQ(status.trunk, trunk);
        EXPECT_EQ(status.state, sync.state);
        EXPECT_EQ(status.slips, sync.slips);
        EXPECT_EQ(status.loss_bf, sync.lossBF);
        EXPECT_EQ(status.loss_carrier, sync.lossCarrier);
        EXPECT_EQ(status.ais, sync.ais);
        EXPECT_EQ(status.rai, sync.rai);
        // The reserved fields come back as zero.
        EXPECT_EQ(status.unused1[0] | status.unused2[4], 0u);
    }
    // Setting the Ais alarm both changes the state and counts one AIS, and the three added slips
    // show up as 3.
    EXPECT_EQ(board.maintenance().sync(1).state, Maintenance::Ais);
    EXPECT_EQ(board.maintenance().sync(1).ais, 1u);
    EXPECT_EQ(board.maintenance().sync(1).slips, 3u);
    EXPECT_EQ(board.maintenance().sync(0).state, Maintenance::Normal);

    e1_sync_status status{};
    status.trunk = 4;
    // Trunk 4 lies outside the board's trunks and is refused with -EINVAL.
    EXPECT_EQ(request(maintenance, E1_GET_SYNC_STATUS, &status), -EINVAL);
}

TEST_F(MaintenanceDevice, TakesTheTclkMaskAndClockSourceAsTheArgumentItself)
{
    // The mask and the source are passed as the request's value, not through a pointer to a
    // record.
    EXPECT_EQ(requestValue(maintenance, E1_SET_TCLK, 0x5), 0);
    EXPECT_EQ(board.maintenance().tclkMask(), 0x5u);
    EXPECT_EQ(requestValue(maintenance, E1_SELECT_CLOCK, 2), 0);
    EXPECT_EQ(board.maintenance().clockSource(), 2u);
    // The request log keeps the calls in order, each with its decoded argument and result.
    EXPECT_EQ(board.maintenance().requestLines(), (std::vector<std::string>{
        "E1_SET_TCLK mask=5 -> 0",
        "E1_SELECT_CLOCK source=2 -> 0",
    }));
}

class CasDevice : public SimulatedBoardTest {
protected:
    // The read side rx is left 0. A close of 1 closes the channel and 0 opens or updates it.
    int configure(uint32_t trunk, uint32_t timeslot, uint8_t tx, uint32_t close)
    {
        cas_channel_config config{};
        config.channel.path = trunk;
        config.channel.timeslot = timeslot;
        config.channel.tx = tx;
        config.close = close;
        return request(cas, CAS_CONFIG_CHANNEL, &config);
    }
    int set(uint32_t trunk, uint32_t timeslot, uint8_t tx)
    {
        cas_channel channel{trunk, timeslot, 0, tx, {0, 0}};
        return request(cas, CAS_SET, &channel);
    }
    // CAS_GET: the channel as read back, rx and tx; -errno in rx on failure.
    cas_channel get(uint32_t trunk, uint32_t timeslot)
    {
        cas_channel channel{trunk, timeslot, 0, 0, {0, 0}};
        last = request(cas, CAS_GET, &channel);
        return channel;
    }

    Fd cas = open("/dev/e1-cas");
    int last = 0;
};

TEST_F(CasDevice, OpensAChannelOnARunningTrunkAndReadsItBack)
{
    // Configuring before the trunk runs is refused with -ENODEV.
    EXPECT_EQ(configure(1, 5, 0xD, 0), -ENODEV) << "CAS does not run on the trunk yet";
    ASSERT_EQ(requestValue(cas, CAS_OPEN_TRUNK, 1), 0);
    EXPECT_TRUE(board.cas().running(1));
    EXPECT_EQ(requestValue(cas, CAS_OPEN_TRUNK, 1), 0) << "starting it again changes nothing";

    // The change makes no record, yet the model keeps the line state, so CAS_GET reads rx 9 once
    // the channel opens.
    board.cas().lineChange(1, 5, 0x9);  // before the channel opens: no record
    ASSERT_EQ(configure(1, 5, 0xD, 0), 0);
    cas_channel channel = get(1, 5);
    EXPECT_EQ(last, 0);
    EXPECT_EQ(channel.rx, 0x9);
    EXPECT_EQ(channel.tx, 0xD);

    ASSERT_EQ(set(1, 5, 0x1), 0);
    EXPECT_EQ(get(1, 5).tx, 0x1);
    // Neither CAS_SET nor the change made before the channel opened left a record, so a read finds
    // nothing.
    EXPECT_EQ(readOnce(cas).count, -EAGAIN);
}

TEST_F(CasDevice, RefusesWhatNoChannelCanBe)
{
    ASSERT_EQ(requestValue(cas, CAS_OPEN_TRUNK, 0), 0);
    struct Case {
        const char* what;
        int result;
        // The requests run in array order as the array is built, so all of them see trunk 0
        // running and channel 3 never opened. Timeslots 0 and 16 are refused as well as 32, tx
        // must fit in four bits, and the close flag takes only 0 or 1.
        int expected;
    } cases[] = {
        {"trunk 4", requestValue(cas, CAS_OPEN_TRUNK, 4), -EINVAL},
        {"closing a trunk not running", requestValue(cas, CAS_CLOSE_TRUNK, 2), -ENODEV},
        {"timeslot 0", configure(0, 0, 0, 0), -EINVAL},
        {"timeslot 16", configure(0, 16, 0, 0), -EINVAL},
        {"timeslot 32", configure(0, 32, 0, 0), -EINVAL},
        {"more than four bits", configure(0, 3, 0x10, 0), -EINVAL},
        {"close flag 2", configure(0, 3, 0, 2), -EINVAL},
        {"closing a channel not open", configure(0, 3, 0, 1), -ENODEV},
        {"set on a channel not open", set(0, 3, 1), -ENODEV},
        {"set on a trunk not running", set(3, 3, 1), -ENODEV},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.what;
    get(0, 3);
    // After all those refusals channel 0/3 is still not open.
    EXPECT_EQ(last, -ENODEV);
}

TEST_F(CasDevice, ReportsEachReceivedChangeOfAnOpenChannelAsOneRecord)
{
    ASSERT_EQ(requestValue(cas, CAS_OPEN_TRUNK, 3), 0);
    ASSERT_EQ(configure(3, 9, 0x9, 0), 0);
    // lineChange reports whether a record was made. A timeslot that is not open gives none.
    EXPECT_TRUE(board.cas().lineChange(3, 9, 0x5));
    EXPECT_TRUE(board.cas().lineChange(3, 9, 0x1));
    EXPECT_FALSE(board.cas().lineChange(3, 10, 0x1)) << "timeslot 10 is not open";

    EXPECT_EQ(ready(cas, POLLIN), POLLIN);
    cas_channel first = readRecord<cas_channel>(cas);
    EXPECT_EQ(first.path, 3u);
    EXPECT_EQ(first.timeslot, 9u);
    EXPECT_EQ(first.rx, 0x5);
    EXPECT_EQ(first.tx, 0x9);
    EXPECT_EQ(readRecord<cas_channel>(cas).rx, 0x1);
    EXPECT_EQ(readOnce(cas).count, -EAGAIN);

    // A short record reads short.
    uint8_t partial[5] = {3, 0, 0, 0, 9};
    // Raw bytes are queued as they are, so a read asking for a whole record gets only the five
    // bytes that exist.
    board.cas().inject(partial, sizeof partial);
    EXPECT_EQ(readOnce(cas, sizeof(cas_channel)).count, 5);
}

TEST_F(CasDevice, StoppingATrunkClosesItsChannels)
{
    ASSERT_EQ(requestValue(cas, CAS_OPEN_TRUNK, 2), 0);
    ASSERT_EQ(configure(2, 7, 0x3, 0), 0);
    ASSERT_EQ(configure(2, 8, 0x3, 0), 0);
    // The close flag closes only timeslot 7, and 8 stays open.
    ASSERT_EQ(configure(2, 7, 0, 1), 0);
    EXPECT_FALSE(board.cas().channel(2, 7).open);
    EXPECT_TRUE(board.cas().channel(2, 8).open);

    // Closing the trunk also closes 8. CAS_GET on it then fails, and line changes on it are no
    // longer reported.
    ASSERT_EQ(requestValue(cas, CAS_CLOSE_TRUNK, 2), 0);
    EXPECT_FALSE(board.cas().running(2));
    EXPECT_FALSE(board.cas().channel(2, 8).open);
    get(2, 8);
    EXPECT_EQ(last, -ENODEV);
    EXPECT_FALSE(board.cas().lineChange(2, 8, 0xF));
}

} // namespace
