/*
 * Checks the slot commands "connect" and "disconnect" through the slot command fixture. Each test
 * sends text commands, then compares four things: the answers, the journal of hooks the test slots
 * ran, the requests the simulated switch received, and the source and receiver links the slots
 * report. The fixture creates slots 3, 5, 7 and 8. In the switch requests a slot's first number is
 * the side it sends from and its second the side it receives on; linking 3 to 7 connects output 71
 * to input 30. takeJournal and takeSwitchRequests empty what has built up, so a test drains them
 * after its setup steps and compares only what the next command caused.
 */
#include "slots/connect.h"

#include "board/hal_driver.h"
#include "tests/slots/slot_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

using namespace slottest;

// The hardware hooks of a journal, without the priority questions.
Strings hardwareHooks(const Strings& journal)
{
    Strings hooks;
    // Keeps the hardware-hook lines in their order. The priority rows can then compare only which
    // slot did the switch work, whatever was asked on the way.
    for (const std::string& line : journal)
        if (line.find(" IHw") != std::string::npos)
            hooks.push_back(line);
    return hooks;
}

class ConnectTest : public SlotsTest {
protected:
    // Creating the slots fills the journal and may reach the switch. Draining both afterwards lets
    // every test start from empty lists.
    ConnectTest()
    {
        exchange({"slot 3 create test 30 31", "slot 5 create test 50 51", "slot 7 create test 70 71",
                  "slot 8 create test 80 81"});
        takeJournal();
        takeSwitchRequests();
    }
};

// The source's output is announced before the receiver's input, and both priorities are asked
// before the path is made. With no priorities set, slot 7, the receiver, does the hardware work,
// as on a tie.
TEST_F(ConnectTest, FirstLinkAnnouncesBothStreamsThenMakesTheSwitchPath)
{
    EXPECT_EQ(command("seq 1 slot 3 connect 7"), (Strings{"slot 3 signal transmitter active 30",
                                                          "slot 7 signal receiver active 71", "seq 1 slot 3 success"}));
    EXPECT_EQ(takeJournal(), (Strings{"03 IOnOutputStream", "signal transmitter", "07 IOnInputStream",
                                      "signal receiver", "03 GetConnectionPriority", "07 GetConnectionPriority",
                                      "07 IHwConnectReceiver 03"}));
    EXPECT_EQ(takeSwitchRequests(), Strings{"HAL_MUX_CONNECT output=71 input=30 -> 0"});
    EXPECT_EQ(hal.output(71).mode, Board::Sim::Hal::Mode::Connected);
    EXPECT_EQ(hal.output(71).value, 30u);
    EXPECT_NE(log.text().find("mux: slot 03:test [30] -> 07:test [71]\n"), std::string::npos) << log.text();
    EXPECT_EQ(slot(7)->GetSource(), slot(3));
    EXPECT_EQ(slot(3)->GetReceivers(), std::vector<Slot*>{slot(7)});

    // The same link again touches nothing.
    EXPECT_EQ(command("seq 2 slot 3 connect 7"), Strings{"seq 2 slot 3 success"});
    EXPECT_EQ(takeJournal(), Strings{});
    EXPECT_EQ(takeSwitchRequests(), Strings{});
}

// Slot 3 must be linked to 7 first, and its traces drained, so that only the move from 3 to 5 is
// compared.
TEST_F(ConnectTest, MovingAReceiverFreesItsOutputFirstAndReleasesTheOldSource)
{
    command("slot 3 connect 7");
    takeJournal();
    takeSwitchRequests();
    EXPECT_EQ(command("seq 1 slot 5 connect 7"),
              (Strings{"slot 5 signal transmitter active 50", "seq 1 slot 5 success"}));
    // The old path is cut by the old source before the new one is connected. Slot 3's output
    // release comes last, after 7 is already on 5.
    EXPECT_EQ(takeJournal(),
              (Strings{"05 IOnOutputStream", "signal transmitter", "07 GetConnectionPriority",
                       "03 GetConnectionPriority", "03 IHwDisconnectTransmitter 07", "05 GetConnectionPriority",
                       "07 GetConnectionPriority", "07 IHwConnectReceiver 05", "03 IOnOutputRelease"}));
    // Output 71 is written before it is connected to 50, so it is never switched to two inputs.
    EXPECT_EQ(takeSwitchRequests(),
              (Strings{"HAL_MUX_WRITE output=71 value=213 -> 0", "HAL_MUX_CONNECT output=71 input=50 -> 0"}));
    EXPECT_NE(log.text().find("mux: disconnect slot 07:test [71]\n"), std::string::npos) << log.text();
    EXPECT_EQ(slot(7)->GetSource(), slot(5));
    EXPECT_TRUE(slot(3)->GetReceivers().empty());
}

// The slot of the higher priority does the hardware work; a tie goes to the
// receiver when linking and to the source when cutting.
TEST_F(ConnectTest, LeavesTheHardwarePathToTheSlotOfHigherPriority)
{
    // Each row holds the priorities given to slots 3 and 7, and the single hardware hook expected
    // when linking and when cutting.
    struct Row {
        int source;
        int receiver;
        const char* connect;
        const char* disconnect;
    } rows[] = {
        {0, 0, "07 IHwConnectReceiver 03", "03 IHwDisconnectTransmitter 07"},
        {1, 1, "07 IHwConnectReceiver 03", "03 IHwDisconnectTransmitter 07"},
        {0, 1, "07 IHwConnectReceiver 03", "07 IHwDisconnectReceiver 03"},
        {1, 0, "03 IHwConnectTransmitter 07", "03 IHwDisconnectTransmitter 07"},
    };
    // Each pass links and then cuts again, so the next row starts with 7 unlinked. The switch
    // requests are the same whichever slot does the work; only the hook differs.
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.source) + " -> " + std::to_string(row.receiver));
        slot(3)->behaviour().priority = row.source;
        slot(7)->behaviour().priority = row.receiver;
        EXPECT_EQ(command("seq 1 slot 3 connect 7").back(), "seq 1 slot 3 success");
        EXPECT_EQ(hardwareHooks(takeJournal()), Strings{row.connect});
        EXPECT_EQ(takeSwitchRequests(), Strings{"HAL_MUX_CONNECT output=71 input=30 -> 0"});
        EXPECT_EQ(command("seq 2 slot 7 disconnect"), Strings{"seq 2 slot 7 success"});
        EXPECT_EQ(hardwareHooks(takeJournal()), Strings{row.disconnect});
        EXPECT_EQ(takeSwitchRequests(), Strings{"HAL_MUX_WRITE output=71 value=213 -> 0"});
    }
}

TEST_F(ConnectTest, ReleasesTheSourceWithItsLastReceiver)
{
    exchange({"slot 3 connect 7", "slot 3 connect 8"});
    takeJournal();
    // Slot 3 still feeds 8, so cutting 7 releases only 7's input and 3 keeps its output.
    EXPECT_EQ(command("seq 1 slot 7 disconnect"), Strings{"seq 1 slot 7 success"});
    EXPECT_EQ(takeJournal(), (Strings{"07 GetConnectionPriority", "03 GetConnectionPriority",
                                      "03 IHwDisconnectTransmitter 07", "07 IOnInputRelease"}));
    // Cutting the last receiver also runs 3's IOnOutputRelease, after 8's input release.
    EXPECT_EQ(command("seq 2 slot 8 disconnect"), Strings{"seq 2 slot 8 success"});
    EXPECT_EQ(takeJournal(), (Strings{"08 GetConnectionPriority", "03 GetConnectionPriority",
                                      "03 IHwDisconnectTransmitter 08", "08 IOnInputRelease", "03 IOnOutputRelease"}));
    // Cut from nothing: no hook at all.
    EXPECT_EQ(command("seq 3 slot 8 disconnect"), Strings{"seq 3 slot 8 success"});
    EXPECT_EQ(takeJournal(), Strings{});
}

// A slot without the stream a link needs refuses it; a stream announced on
// the way stays announced, and no release hook runs.
TEST_F(ConnectTest, RefusesASlotWithoutTheStreamALinkNeeds)
{
    struct Row {
        const char* what;
        bool output;
        bool input;
        Strings answers;
        Strings journal;
        const char* error;
    } rows[] = {
        {"source without output", false, true, {"seq 1 slot 3 error connectFail"}, {"03 IOnOutputStream"},
         "slot 03:test don't have output stream to 07:test\n"},
        {"receiver without input",
         true,
         false,
         {"slot 3 signal transmitter active 30", "seq 1 slot 3 error connectFail"},
         {"03 IOnOutputStream", "signal transmitter", "07 IOnInputStream"},
         "slot 07:test don't have input stream from 03:test\n"},
    };
    // Each row builds its own fixture with only slots 3 and 7. The error stream then holds this
    // row's line alone, and the changed behaviour flags end with the row.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SlotsFixture table;
        table.exchange({"slot 3 create test 30 31", "slot 7 create test 70 71"});
        table.takeJournal();
        table.takeSwitchRequests();
        // With output false, the journal stops at IOnOutputStream. With input false, the
        // transmitter announcement has already been answered and stays; neither case runs a
        // release hook or reaches the switch.
        table.slot(3)->behaviour().output = row.output;
        table.slot(7)->behaviour().input = row.input;
        EXPECT_EQ(table.command("seq 1 slot 3 connect 7"), row.answers);
        EXPECT_EQ(table.takeJournal(), row.journal);
        EXPECT_EQ(table.errors.text(), row.error);
        EXPECT_EQ(table.takeSwitchRequests(), Strings{});
        EXPECT_EQ(table.slot(7)->GetSource(), nullptr);
    }
}

TEST_F(ConnectTest, AFailedSwitchPathRunsTheReleaseHooks)
{
    // The connect request fails with EIO. The receiver's hook has already run, and both release
    // hooks follow it.
    hal.failRequest(HAL_MUX_CONNECT, EIO);
    EXPECT_EQ(command("seq 1 slot 3 connect 7").back(), "seq 1 slot 3 error connectFail");
    Strings journal = takeJournal();
    ASSERT_GE(journal.size(), 2u);
    EXPECT_EQ(Strings(journal.end() - 3, journal.end()),
              (Strings{"07 IHwConnectReceiver 03", "07 IOnInputRelease", "03 IOnOutputRelease"}));
    EXPECT_EQ(slot(7)->GetSource(), nullptr);
    EXPECT_TRUE(slot(3)->GetOutputStream()) << "the announcements stand";
    EXPECT_TRUE(slot(7)->GetInputStream());
    // The switch's own line of the failure is rate-limited for the life of
    // the gateway's switch, which every test of this program shares: the
    // refused request tells it.
    EXPECT_EQ(takeSwitchRequests(), Strings{"HAL_MUX_CONNECT output=71 input=30 -> -1 (Input/output error)"});

    // Moving a receiver: the old path is gone, the old link stays.
    command("slot 3 connect 7");
    takeJournal();
    takeSwitchRequests();
    // The move cuts 3's path successfully, then fails on connecting 50. Slot 7 still names 3 as
    // its source.
    hal.failRequest(HAL_MUX_CONNECT, EIO);
    EXPECT_EQ(command("seq 2 slot 5 connect 7").back(), "seq 2 slot 5 error connectFail");
    EXPECT_EQ(hardwareHooks(takeJournal()), (Strings{"03 IHwDisconnectTransmitter 07", "07 IHwConnectReceiver 05"}));
    EXPECT_EQ(takeSwitchRequests(), (Strings{"HAL_MUX_WRITE output=71 value=213 -> 0",
                                             "HAL_MUX_CONNECT output=71 input=50 -> -1 (Input/output error)"}));
    EXPECT_EQ(slot(7)->GetSource(), slot(3));
}

TEST_F(ConnectTest, AFailedTeardownStillCutsTheLink)
{
    command("slot 3 connect 7");
    takeJournal();
    // Only the write that clears output 71 fails. The answer is disconnectFail, but both release
    // hooks run and the link is removed on both sides.
    hal.failRequest(HAL_MUX_WRITE, EIO);
    EXPECT_EQ(command("seq 1 slot 7 disconnect"), Strings{"seq 1 slot 7 error disconnectFail"});
    EXPECT_EQ(takeJournal(), (Strings{"07 GetConnectionPriority", "03 GetConnectionPriority",
                                      "03 IHwDisconnectTransmitter 07", "07 IOnInputRelease", "03 IOnOutputRelease"}));
    EXPECT_EQ(slot(7)->GetSource(), nullptr);
    EXPECT_TRUE(slot(3)->GetReceivers().empty());
}

} // namespace
