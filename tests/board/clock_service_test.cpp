/*
 * Checks the clock-control service against the simulated board's HAL. Each test drives the service
 * through a ServiceFixture (connect, a command with a sequence number, disconnect). It then
 * compares the reply lines, the HAL requests the service caused and the text written to std::cerr
 * or std::clog. BusCtlTest shares one service, the fixture bound to it and the board's HAL.
 * takeRequests both filters and clears the HAL's request log, so each check covers only what
 * happened since the last take or clear.
 */
#include "board/clock_service.h"

#include "board/hal_driver.h"
#include "board/spi_service.h"
#include "tests/board/service_support.h"
#include "tests/framework/test_support.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

namespace {

using servicetest::ServiceFixture;
using servicetest::Strings;
using testsupport::Capture;

// Builds a command whose chosen alternative is a clock configuration; source is passed as given,
// so a negative value reaches the service unchanged.
LGCP::Command clockCfg(LGCP::ClkSel0::NamedNumber clkSel0, LGCP::BExtEn::NamedNumber bextEn, int source)
{
    LGCP::Command command;
    LGCP::ClockCfg& cfg = command.select_clockCfg();
    cfg.set_clkSel0(clkSel0);
    cfg.set_bextEn(bextEn);
    cfg.set_source(source);
    return command;
}

// The line of an applied value, in value notation.
std::string cmdLine(const char* clkSel0, const char* bextEn, int source)
{
    // Mirrors, line by line, the text the service logs for an applied value; a source of -1 prints
    // as "-1".
    return std::string("clkctl: set clock source cmd: {\n  clkSel0 ") + clkSel0 + ",\n  bextEn " + bextEn +
           ",\n  source " + std::to_string(source) + "\n}\n";
}

struct BusCtlTest : ::testing::Test {
    // The requests of the clock service and of the BRI lines it tells, then
    // forgotten: the gateway's own switch, which another test of this
    // program opens, refreshes its outputs on the same device meanwhile.
    Strings takeRequests()
    {
        Strings lines;
        for (const auto& entry : hal.requests())
            if (entry.number == HW_CLOCK_SELECT || entry.number == HAL_SPI_WRITE)
                lines.push_back(entry.text());
        // Clearing after reading keeps the next take from reporting these requests again.
        hal.clearRequests();
        return lines;
    }

    BusCtl service;
    // The fixture drives the service declared above it, so it must come after it: members are
    // built in declaration order.
    ServiceFixture fixture{&service};
    // A reference into the board singleton, so the requests and opens seen here include those of
    // every other user of the device.
    Board::Sim::Hal& hal = Board::Sim::board().hal();
};

TEST_F(BusCtlTest, SelectsTheSourceTheValueNames)
{
    fixture.connect();
    // Connecting already selects the free-running source; clearing drops that request so each row
    // sees only its own.
    hal.clearRequests();
    struct Row {
        LGCP::ClkSel0::NamedNumber clkSel0;
        LGCP::BExtEn::NamedNumber bextEn;
        int source;
        Strings requests;
        std::string log;
    } rows[] = {
        {LGCP::ClkSel0::internal, LGCP::BExtEn::enabled, 2, {"HW_CLOCK_SELECT source=4 -> 0"},
         cmdLine("internal", "enabled", 2) + "clkctl: clock source = freerun\n"},
        {LGCP::ClkSel0::external, LGCP::BExtEn::enabled, 2, {"HW_CLOCK_SELECT source=2 -> 0"},
         cmdLine("external", "enabled", 2) + "clkctl: clock source = f2\n"},
        {LGCP::ClkSel0::external, LGCP::BExtEn::enabled, -1, {},
         cmdLine("external", "enabled", -1)},
        {LGCP::ClkSel0::external, LGCP::BExtEn::disabled, 7, {"HW_CLOCK_SELECT source=5 -> 0"},
         cmdLine("external", "disabled", 7) + "clkctl: clock source = X3\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.log);
        // A new capture per row, so each row's log is compared on its own.
        Capture errors(std::cerr);
        // Every row uses sequence 3, and every row is answered with success, even the one that
        // selects nothing.
        EXPECT_EQ(fixture.command(clockCfg(row.clkSel0, row.bextEn, row.source), 3), Strings{"seq 3 success"});
        EXPECT_EQ(takeRequests(), row.requests);
        EXPECT_EQ(errors.text(), row.log);
    }
    // All four rows share the descriptor opened at connect.
    EXPECT_EQ(hal.opens(), 1u) << "one descriptor, opened once";
}

// The board power-cycled: the next use opens the device anew, selects the
// source the old driver had first, then does its own work.
TEST_F(BusCtlTest, SelectsTheSourceAgainOnANewDriver)
{
    fixture.connect();
    EXPECT_EQ(fixture.command(clockCfg(LGCP::ClkSel0::external, LGCP::BExtEn::enabled, 2), 3),
              Strings{"seq 3 success"});
    Board::Sim::board().powerCycle();
    // Power-cycling drops the old driver and resets the simulated device to source 4.
    EXPECT_EQ(hal.clockSource(), 4u);
    Capture errors(std::cerr);
    // Source -1 asks for no selection of its own, so the select request checked below can only be
    // the earlier source 2 applied again on the new descriptor.
    EXPECT_EQ(fixture.command(clockCfg(LGCP::ClkSel0::external, LGCP::BExtEn::enabled, -1), 4),
              Strings{"seq 4 success"});
    EXPECT_EQ(takeRequests(), Strings{"HW_CLOCK_SELECT source=2 -> 0"});
    EXPECT_EQ(hal.clockSource(), 2u);
    EXPECT_EQ(errors.text().find("fail"), std::string::npos) << errors.text();
}

TEST_F(BusCtlTest, PutsTheBusesOnTheFreeRunningClockAtEveryConnectAndLoss)
{
    Capture errors(std::cerr);
    fixture.connect();
    // Connecting selects source 4 before any command arrives.
    EXPECT_EQ(takeRequests(), Strings{"HW_CLOCK_SELECT source=4 -> 0"});
    fixture.command(clockCfg(LGCP::ClkSel0::external, LGCP::BExtEn::enabled, 1));
    EXPECT_EQ(hal.clockSource(), 1u);
    hal.clearRequests();

    fixture.disconnect();
    // Losing the connection also returns the buses to source 4.
    EXPECT_EQ(takeRequests(), Strings{"HW_CLOCK_SELECT source=4 -> 0"});
    EXPECT_EQ(hal.clockSource(), 4u);
    fixture.connect();
    EXPECT_EQ(takeRequests(), Strings{"HW_CLOCK_SELECT source=4 -> 0"});
    fixture.server.Deactivate();
    EXPECT_EQ(takeRequests(), Strings{"HW_CLOCK_SELECT source=4 -> 0"}) << "also at the orderly stop";

    // The return to the free-running source is logged as if {internal, disabled, -1} had been
    // applied. It appears at the connect, the loss, the reconnect and the stop: once before the
    // applied command and the close line, then three times after them.
    std::string once = cmdLine("internal", "disabled", -1) + "clkctl: clock source = freerun\n";
    EXPECT_EQ(errors.text(), once +
                                 cmdLine("external", "enabled", 1) + "clkctl: clock source = f1\n" +
                                 "control connection 10.0.0.9:4000 closed.\n" + once + once + once);
}

// A board revision may offer sources the eight names do not cover: the
// request carries the number as it is, and the log names it by number.
TEST_F(BusCtlTest, LogsASourceBeyondTheNamedEightByItsNumber)
{
    fixture.connect();
    hal.clearRequests();
    // Raises the simulated device's source count so that 9 is accepted; without this the driver
    // refuses 8, as the next test shows.
    hal.setClockSources(12);
    Capture errors(std::cerr);
    EXPECT_EQ(fixture.command(clockCfg(LGCP::ClkSel0::external, LGCP::BExtEn::enabled, 9)), Strings{"seq 1 success"});
    EXPECT_EQ(takeRequests(), Strings{"HW_CLOCK_SELECT source=9 -> 0"});
    EXPECT_EQ(errors.text(), cmdLine("external", "enabled", 9) + "clkctl: clock source = 9\n");
    // The name table yields null for 8 and for negatives; the log then prints the bare number.
    EXPECT_EQ(BusCtl::getclksrc_text(8), nullptr);
    EXPECT_EQ(BusCtl::getclksrc_text(-1), nullptr);
}

TEST_F(BusCtlTest, AnswersSuccessWhenTheDriverRefuses)
{
    fixture.connect();
    hal.clearRequests();
    Capture errors(std::cerr);
    // Source 8 is beyond the default sources, so the driver answers EINVAL. The reply is still
    // success, and only the log tells of the failure.
    EXPECT_EQ(fixture.command(clockCfg(LGCP::ClkSel0::external, LGCP::BExtEn::enabled, 8)), Strings{"seq 1 success"});
    EXPECT_EQ(takeRequests(), Strings{"HW_CLOCK_SELECT source=8 -> -1 (Invalid argument)"});
    EXPECT_EQ(errors.text(), cmdLine("external", "enabled", 8) + "clkctl: HW_CLOCK_SELECT fail.\n");
}

// Without the bus clock the BRI lines give up the clock-master role; the
// device is tried again at the next request.
TEST_F(BusCtlTest, TakesTheClockMasterFromTheBriLinesWhenTheDeviceCannotBeOpened)
{
    Capture log(std::clog);
    // The gateway's SPI service holds its descriptor, as in a running
    // gateway, although an earlier test may have power-cycled the board.
    spiCtrl::instance().clock(-1);
    hal.clearRequests();
    // Makes opening the device fail, so connect cannot select the free-running source.
    hal.setAbsent(true);
    Capture errors(std::cerr);
    fixture.connect();
    Strings masterOff;
    for (int line = 0; line < 8; ++line)
        masterOff.push_back("HAL_SPI_WRITE line=" + std::to_string(line) + " reg=87 value=48 -> 0");
    EXPECT_EQ(takeRequests(), masterOff);
    // The failed open is logged once, as code 1.
    EXPECT_EQ(errors.text(), "clkctl: set clock source fail: code 1.\n");

    // While the device is still absent, a command tries the open again, fails, repeats the eight
    // writes and still answers success.
    EXPECT_EQ(fixture.command(clockCfg(LGCP::ClkSel0::external, LGCP::BExtEn::enabled, 2)), Strings{"seq 1 success"});
    EXPECT_EQ(takeRequests(), masterOff);
    hal.setAbsent(false);
    // Once the device is back, the next command opens it and selects the source, with no
    // master-off writes.
    EXPECT_EQ(fixture.command(clockCfg(LGCP::ClkSel0::external, LGCP::BExtEn::enabled, 2), 2),
              Strings{"seq 2 success"});
    EXPECT_EQ(takeRequests(), Strings{"HW_CLOCK_SELECT source=2 -> 0"});
}

// Built without BusCtlTest so that DisableControl runs before any connect.
TEST(BusCtl, WithControlDisabledNeverOpensTheDeviceAndRefusesClockCfg)
{
    Board::Sim::Hal& hal = Board::Sim::board().hal();
    Capture log(std::clog);
    Capture errors(std::cerr);
    BusCtl service;
    ServiceFixture fixture{&service};
    service.DisableControl();
    EXPECT_EQ(log.text(), "clock control disabled.\n");

    fixture.connect();
    // With control disabled, a clock configuration is refused as unsupported rather than carried
    // out.
    EXPECT_EQ(fixture.command(clockCfg(LGCP::ClkSel0::internal, LGCP::BExtEn::enabled, 0)),
              Strings{"seq 1 error unsupported"});
    fixture.disconnect();
    // Neither connect, command nor disconnect opened the device or issued any select.
    EXPECT_EQ(hal.opens(), 0u);
    EXPECT_TRUE(hal.requests(HW_CLOCK_SELECT).empty());
    EXPECT_EQ(errors.text().find("clkctl"), std::string::npos) << errors.text();
}

TEST(BusCtl, LeavesEveryOtherCommandToTheNextService)
{
    BusCtl service;
    LGCP::Command command;
    command.select_trunkCfg();
    // OnCommand returns false for alternatives other than clock configuration, leaving them to the
    // next service.
    EXPECT_FALSE(service.OnCommand(command));
    command.select_testBpc();
    EXPECT_FALSE(service.OnCommand(command));
}

} // namespace
