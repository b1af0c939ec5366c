#include "slots/ext_slot.h"

#include "board/hwmux.h"
#include "tests/slots/kind_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

using namespace slotkinds;

// The receive side exists only while the slot is activated, and the slot
// drives its receive output itself.
TEST_F(SlotKindsTest, AnExternalSlotReceivesOnlyWhileActivated)
{
    EXPECT_EQ(run({"seq 1 slot 1 create ext 5 9", "slot 2 create trunk 0 3"}),
              (Strings{"seq 1 slot 1 success", "slot 1 signal transmitter active 8197", "slot 2 success",
                       "slot 2 signal transmitter active 3", "slot 2 signal receiver active 3"}));
    EXPECT_EQ(run({"seq 2 slot 2 connect 1"}), Strings{"seq 2 slot 2 error connectFail"});
    EXPECT_EQ(errors.text(), "slot 01:bri don't have input stream from 02:trunk\n");

    EXPECT_EQ(run({"seq 3 slot 1 activate"}), (Strings{"slot 1 signal receiver active 8201", "seq 3 slot 1 success"}));
    EXPECT_EQ(output(8201), "constant D5");
    EXPECT_EQ(run({"seq 4 slot 2 connect 1"}), Strings{"seq 4 slot 2 success"});
    EXPECT_EQ(output(8201), "connected 3");

    // Activated again: no signal, and the recorded link keeps carrying its source.
    EXPECT_EQ(run({"seq 5 slot 1 activate"}), Strings{"seq 5 slot 1 success"});
    EXPECT_EQ(output(8201), "connected 3");
    EXPECT_EQ(at(1)->GetSource(), at(2));
    // Once disconnected, activating again idles the output.
    EXPECT_EQ(run({"seq 51 slot 1 disconnect", "seq 52 slot 1 activate"}),
              (Strings{"seq 51 slot 1 success", "seq 52 slot 1 success"}));
    EXPECT_EQ(output(8201), "constant D5");

    EXPECT_EQ(run({"seq 6 slot 1 deactivate"}),
              (Strings{"slot 1 signal receiver inactive", "seq 6 slot 1 success"}));
    EXPECT_EQ(at(1)->GetSource(), nullptr);
    EXPECT_EQ(output(8201), "disabled");
    // The switch keeps it disabled from now on.
    EXPECT_EQ(HwMux::instance().State(8201), HwMux::Disabled);

    // The transmit side stays usable throughout.
    EXPECT_EQ(run({"seq 7 slot 1 connect 2"}), Strings{"seq 7 slot 1 success"});
    EXPECT_EQ(output(3), "connected 8197");
    EXPECT_EQ(run({"seq 8 slot 1 userData", "seq 9 slot 1 ioctl"}),
              (Strings{"seq 8 slot 1 error unsupported", "seq 9 slot 1 error unsupported"}));
}

TEST_F(SlotKindsTest, DestroyingAnExternalSlotSwitchesItsReceiveOutputOffWhateverItsState)
{
    for (const char* before : {"", "activate"}) {
        SCOPED_TRACE(before);
        run({"slot 1 create ext 0 40"});
        if (*before)
            run({std::string("slot 1 ") + before});
        ASSERT_TRUE(HwMux::instance().Write(8232, 0x12));
        EXPECT_EQ(run({"seq 1 slot 1 destroy"}), Strings{"seq 1 slot 1 success"});
        EXPECT_EQ(output(8232), "disabled");
    }
}

// The channel is the given number + 8192, computed without overflow. Numbers
// below 0 stay allowed down to switch channel 0, numbers up to the switch's
// last channel (16383); a number whose channel the switch does not have gives
// no slot (asked of the factory itself: the slot
// tests' own factory would take what it refuses).
TEST_F(SlotKindsTest, TakesEveryNumberWhoseChannelTheSwitchCanAddress)
{
    struct Row {
        int transmitter, receiver;
        int tx, rx;  // -1: no slot
    } rows[] = {
        {5, 9, 8197, 8201},
        {0, -8192, 8192, 0},
        {-8192, 8191, 0, 16383},
        {8192, 0, -1, -1},
        {-8192, INT_MAX - 8192, -1, -1},
        {INT_MAX - 8191, 0, -1, -1},
        {0, INT_MAX, -1, -1},
        {-8193, 0, -1, -1},
        {0, INT_MIN, -1, -1},
    };
    for (const Row& row : rows) {
        std::string numbers = std::to_string(row.transmitter) + " " + std::to_string(row.receiver);
        SCOPED_TRACE(numbers);
        if (row.tx < 0) {
            LGCP::CreateParams params;
            LGCP::ExtParams& numbered = params.select_ext();
            numbered.set_transmitter(row.transmitter);
            numbered.set_receiver(row.receiver);
            EXPECT_EQ(ext->NewSlot(params), nullptr);
            continue;
        }
        ASSERT_EQ(run({"slot 1 create ext " + numbers}).front(), "slot 1 success");
        EXPECT_EQ(at(1)->GetName(), std::string("bri"));
        EXPECT_EQ(at(1)->GetTransmitChannel(), row.tx);
        EXPECT_EQ(at(1)->GetReceiveChannel(), row.rx);
        run({"slot 1 destroy"});
    }
    EXPECT_EQ(errors.text(), "ext-slot: no switch channel for transmitter 8192, receiver 0\n"
                             "ext-slot: no switch channel for transmitter -8192, receiver 2147475455\n"
                             "ext-slot: no switch channel for transmitter 2147475456, receiver 0\n"
                             "ext-slot: no switch channel for transmitter 0, receiver 2147483647\n"
                             "ext-slot: no switch channel for transmitter -8193, receiver 0\n"
                             "ext-slot: no switch channel for transmitter 0, receiver -2147483648\n");
}

// A receive channel of 0 is addressed like any other.
TEST_F(SlotKindsTest, AnExternalSlotOnSwitchChannelZeroDrivesIt)
{
    run({"slot 1 create ext 0 -8192", "slot 1 activate"});
    EXPECT_EQ(output(0), "constant D5");
    run({"slot 1 deactivate"});
    EXPECT_EQ(output(0), "disabled");
}

} // namespace
