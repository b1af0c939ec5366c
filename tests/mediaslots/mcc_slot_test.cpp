#include "mediaslots/mcc_slot.h"

#include "tests/mediaslots/media_support.h"

#include <gtest/gtest.h>

namespace {

using namespace mediatest;

LGCP::Command createMcc(LGCP::MccType::NamedNumber type, LGCP::MccMode::NamedNumber mode)
{
    LGCP::Command command;
    LGCP::MccParams& mcc = command.select_create().select_mcc();
    mcc.set_type(type);
    mcc.set_mode(mode);
    return command;
}

LGCP::Command userDataCommand(const std::vector<char>& octets)
{
    LGCP::Command command;
    command.select_userData(octets);
    return command;
}

class MccSlotTest : public MediaSlotsTest {
protected:
    // The slots go before the factory that made them.
    ~MccSlotTest() override { server.Deactivate(); }

    MccFactory factory;
};

// The channel type follows the type, ss7 mode overriding it; the rest of the
// allocation is fixed. The slot announces nothing at creation.
TEST_F(MccSlotTest, AllocatesTheChannelTypeOfTheTypeAndMode)
{
    struct Row {
        LGCP::MccType::NamedNumber type;
        LGCP::MccMode::NamedNumber mode;
        unsigned channelType;
    } rows[] = {
        {LGCP::MccType::data, LGCP::MccMode::standard, 0},
        {LGCP::MccType::bri, LGCP::MccMode::standard, 1},
        {LGCP::MccType::transparent, LGCP::MccMode::standard, 2},
        {LGCP::MccType::data, LGCP::MccMode::ss7, 3},
        {LGCP::MccType::bri, LGCP::MccMode::ss7, 3},
        {LGCP::MccType::transparent, LGCP::MccMode::ss7, 3},
    };
    for (const Row& row : rows) {
        std::string type = std::to_string(row.channelType);
        SCOPED_TRACE(type);
        EXPECT_EQ(send(1, 1, createMcc(row.type, row.mode)), Strings{"seq 1 slot 1 success"});
        EXPECT_EQ(takeMccRequests(),
                  (Strings{"MCC_ALLOCATE type=" + type + " packet_size=512 reserved=0 rx_threshold=1 tx_threshold=1 -> 0",
                           "MCC_TIMESLOT -> 12288"}));
        EXPECT_NE(log.text().find("mcc: MCC_ALLOCATE type=" + type + "\n"), std::string::npos);
        EXPECT_EQ(Slots::instance().Find(1)->GetTransmitChannel(), 12288);
        EXPECT_EQ(Slots::instance().Find(1)->GetReceiveChannel(), 12288);
        EXPECT_EQ(send(1, 2, slottest::message("slot 1 destroy")), Strings{"seq 2 slot 1 success"});
        // The channel ends with the slot.
        EXPECT_EQ(mcc.channels(), std::vector<uint32_t>{});
    }
}

TEST_F(MccSlotTest, DeclinesWhenTheDeviceOrTheAllocationFails)
{
    mcc.setAbsent(true);
    EXPECT_EQ(send(1, 1, createMcc(LGCP::MccType::data, LGCP::MccMode::standard)),
              Strings{"seq 1 slot 1 error insufficientResources"});
    EXPECT_NE(errors.text().find("mcc: fail to open MCC device: "), std::string::npos) << errors.text();
    mcc.setAbsent(false);

    mcc.failRequest(MCC_ALLOCATE, ENOSPC);
    EXPECT_EQ(send(1, 2, createMcc(LGCP::MccType::data, LGCP::MccMode::standard)),
              Strings{"seq 2 slot 1 error insufficientResources"});
    EXPECT_NE(errors.text().find("mcc: MCC_ALLOCATE fail: "), std::string::npos) << errors.text();
    // The refused channel's descriptor is closed with the refusal.
    EXPECT_EQ(mcc.openFiles(), 0u);
}

// Each frame waiting on the channel goes up as one userData, in order, in
// the same readiness; userData commands are one write each, an empty one
// too, answered success whatever the write gave.
TEST_F(MccSlotTest, PassesOctetsBothWaysUnchanged)
{
    send(1, 1, createMcc(LGCP::MccType::transparent, LGCP::MccMode::standard));
    const std::vector<uint8_t> a(512, 0xA5), b{0x00}, c(300, 0x7E);
    for (const auto& frame : {a, b, c})
        ASSERT_TRUE(mcc.receive(12288, frame));
    messages.clear();
    EXPECT_EQ(poll(), (Strings{"slot 1 signal userData 512", "slot 1 signal userData 1", "slot 1 signal userData 300"}));
    EXPECT_EQ(userData(), (std::vector<std::vector<char>>{{a.begin(), a.end()}, {b.begin(), b.end()}, {c.begin(), c.end()}}));

    // The write of the empty command meets the fault; had it been skipped,
    // the next frame would.
    mcc.failWrite(EIO);
    EXPECT_EQ(send(1, 2, userDataCommand({})), Strings{"seq 2 slot 1 success"});
    EXPECT_EQ(send(1, 3, userDataCommand({1, 2, 3})), Strings{"seq 3 slot 1 success"});
    mcc.failWrite(EIO);
    EXPECT_EQ(send(1, 4, userDataCommand({4})), Strings{"seq 4 slot 1 success"});
    EXPECT_EQ(mcc.takeSent(12288), (std::vector<Board::Sim::Mcc::Frame>{{1, 2, 3}}));

    // The slot has no other command.
    EXPECT_EQ(send(1, 5, slottest::message("slot 1 activate")), Strings{"seq 5 slot 1 error unsupported"});
    EXPECT_EQ(send(1, 6, slottest::message("slot 1 ioctl")), Strings{"seq 6 slot 1 error unsupported"});
}

// A driver that answers 0 octets ends the readiness: the loop goes on, and
// what the channel holds comes once the driver answers again. A failing read
// ends the readiness the same way.
TEST_F(MccSlotTest, AReadOfNothingOrAFailedReadEndsTheReadiness)
{
    send(1, 1, createMcc(LGCP::MccType::data, LGCP::MccMode::standard));
    ASSERT_TRUE(mcc.receive(12288, {1, 2}));
    for (int error : {0, EIO}) {
        SCOPED_TRACE(error);
        mcc.failRead(error, -1);
        EXPECT_EQ(poll(), Strings{});
        mcc.clearFaults();
    }
    EXPECT_EQ(poll(), Strings{"slot 1 signal userData 2"});
}

// More than a readiness takes waits for the next loop pass.
TEST_F(MccSlotTest, BoundsTheReadsOfOneReadiness)
{
    send(1, 1, createMcc(LGCP::MccType::data, LGCP::MccMode::standard));
    const unsigned frames = MccSlot::ReadsPerEvent + 3;
    for (unsigned i = 0; i < frames; ++i)
        ASSERT_TRUE(mcc.receive(12288, {uint8_t(i)}));
    messages.clear();
    multiplexer.pass(0);
    size_t seen = 0;
    for (int pass = 0; pass < 10 && seen < frames; ++pass)
        seen += poll().size();
    ASSERT_EQ(userData().size(), frames);
    for (unsigned i = 0; i < frames; ++i)
        EXPECT_EQ(userData()[i], std::vector<char>{char(i)});
}

// A driver that goes away ends the reading with one line; writes go nowhere
// and the slot waits for its destroy.
TEST_F(MccSlotTest, StopsReadingAChannelWhoseDriverWentAway)
{
    send(1, 1, createMcc(LGCP::MccType::data, LGCP::MccMode::standard));
    Board::Sim::board().powerCycle();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(poll(), Strings{});
    EXPECT_EQ(errors.text(), "mcc: 01:MCC: channel gone\n");
    EXPECT_EQ(send(1, 2, userDataCommand({1})), Strings{"seq 2 slot 1 success"});
    EXPECT_EQ(send(1, 3, slottest::message("slot 1 destroy")), Strings{"seq 3 slot 1 success"});
}

TEST_F(MccSlotTest, ReportsTheFreeChannelsOrNothingWithoutTheDevice)
{
    mcc.setCapacity(5);
    send(1, 1, createMcc(LGCP::MccType::data, LGCP::MccMode::standard));
    LGCP::Resources resources;
    factory.Query(resources);
    EXPECT_EQ(resources.get_mcc_data().getValue(), 4);
    EXPECT_EQ(resources.get_mcc_bri().getValue(), 4);
    EXPECT_EQ(resources.get_mcc_trans().getValue(), 4);

    for (bool absent : {false, true}) {
        LGCP::Resources none;
        none.set_mcc_data(7);
        none.set_mcc_bri(7);
        none.set_mcc_trans(7);
        if (absent)
            mcc.setAbsent(true);
        else
            mcc.failRequest(MCC_GET_RESOURCES, EIO);
        factory.Query(none);
        EXPECT_EQ(none.get_mcc_data().getValue(), 0);
        EXPECT_EQ(none.get_mcc_bri().getValue(), 0);
        EXPECT_EQ(none.get_mcc_trans().getValue(), 0);
    }
}

} // namespace
