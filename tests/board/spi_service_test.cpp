/*
 * Tests spiCtrl, which sets up the board's lines with SPI requests through /dev/hal. While a
 * controller is connected, it reads each line's status register once per PollPeriod and sends a
 * trunkStatus line per line to that controller. takeSpi turns the HAL request log into short text
 * and clears it, so each check sees only the requests made since the one before. lineSetup and
 * allLines build the sequences expected. Each test calls build itself, so a missing bus or device
 * set before it is already in force at the constructor's first request.
 */
#include "board/spi_service.h"

#include "board/hal_driver.h"
#include "tests/board/service_support.h"
#include "tests/framework/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

using servicetest::ServiceFixture;
using servicetest::Strings;
using testsupport::Capture;

// The SPI requests logged, in the registers' own hex: "W 2 57=38", "R 3 33";
// a failed one ends in " fail".
Strings takeSpi(Board::Sim::Hal& hal)
{
    Strings out;
    for (const auto& entry : hal.requests()) {
        if (entry.number != HAL_SPI_WRITE && entry.number != HAL_SPI_READ)
            continue;
        // Reads the logged request's arguments as a hal_spi_args.
        auto args = entry.as<hal_spi_args>();
        char text[32];
        if (entry.number == HAL_SPI_WRITE)
            std::snprintf(text, sizeof text, "W %u %02X=%02X", args.line, args.reg, args.value);
        else
            std::snprintf(text, sizeof text, "R %u %02X", args.line, args.reg);
        out.push_back(std::string(text) + (entry.result < 0 ? " fail" : ""));
    }
    hal.clearRequests();
    return out;
}

Strings lineSetup(unsigned line)
{
    Strings out;
    // Line setup is these eight writes in this order: register 32 goes to 80 first and back to 00
    // last. 57=30 is the clock value of a line that is not the clock master.
    for (const char* write : {"32=80", "30=08", "57=30", "34=60", "35=00", "36=00", "37=00", "32=00"})
        out.push_back("W " + std::to_string(line) + " " + write);
    return out;
}

Strings allLines(const char* format)
{
    Strings out;
    char text[64];
    // The format's only conversion takes the line number, 0 to Lines - 1.
    for (int line = 0; line < spiCtrl::Lines; ++line) {
        std::snprintf(text, sizeof text, format, line);
        out.push_back(text);
    }
    return out;
}

// a is taken by value, so the caller's list is left alone and "expected = expected + x" appends.
Strings operator+(Strings a, const Strings& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string joined(const Strings& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The service is built by each test, after the fixture has powered the
// device on.
struct SpiCtrlTest : ::testing::Test {
    // The states of the eight lines in one poll.
    Strings poll()
    {
        // Advances by one poll period, runs the loop and returns what the controller received: one
        // text per line.
        Strings texts = fixture.after(spiCtrl::PollPeriod);
        EXPECT_EQ(texts.size(), 8u);
        return texts;
    }
    void setStatus(std::initializer_list<unsigned> values)
    {
        unsigned line = 0;
        for (unsigned value : values)
            hal.setSpiRegister(line++, spiCtrl::RegStatus, uint8_t(value));
    }

    // Outlives the server, which still tells it of the controller's end.
    std::unique_ptr<spiCtrl> service;
    ServiceFixture fixture{};
    Board::Sim::Hal& hal = Board::Sim::board().hal();
    // The capture starts with the fixture, so log.text() includes what build's constructor writes.
    Capture log{std::clog};

    void build()
    {
        service = std::make_unique<spiCtrl>();
        fixture.server.Bind(service.get());
    }
};

TEST_F(SpiCtrlTest, InitialisesThenEnablesEveryLineWhenBuilt)
{
    build();
    Strings expected;
    Strings lines{"spi: try init"};
    for (unsigned line = 0; line < 8; ++line) {
        expected = expected + lineSetup(line);
        lines.push_back("spi: init channel " + std::to_string(line));
        lines.push_back("spi: enable channel " + std::to_string(line));
    }
    EXPECT_EQ(takeSpi(hal), expected);
    EXPECT_EQ(log.text(), joined(lines));
    EXPECT_EQ(hal.spiRegister(5, spiCtrl::RegClock), 0x30);
}

TEST_F(SpiCtrlTest, MapsTheStatusRegisterToTheLineState)
{
    build();
    fixture.connect();
    // Line n takes the nth value. The states expected below show 0xC5 as normal and 0xC4 as
    // lossCarrier, though they differ only in the lowest bit.
    setStatus({0xC5, 0x85, 0x05, 0x45, 0x01, 0x00, 0xC4, 0xC1});
    EXPECT_EQ(servicetest::states(poll()),
              (Strings{"bri 0 normal", "bri 1 rai", "bri 2 ais", "bri 3 ais", "bri 4 lossBF", "bri 5 lossCarrier",
                       "bri 6 lossCarrier", "bri 7 lossBF"}));
}

TEST_F(SpiCtrlTest, PollsEverySecondOnlyWhileAControllerIsConnected)
{
    build();
    // Five seconds pass with no controller, and takeSpi finds nothing was read.
    fixture.clock.advance(5000);
    multiplexer.pass(0);
    takeSpi(hal);
    setStatus({0xC5, 0xC5, 0xC5, 0xC5, 0xC5, 0xC5, 0xC5, 0xC5});

    fixture.connect();
    EXPECT_TRUE(fixture.received().empty());
    // Nothing comes at 999 ms. The first poll comes at exactly 1000 ms after the connect.
    EXPECT_TRUE(fixture.after(999).empty());
    EXPECT_EQ(fixture.after(1), allLines("trunkStatus bri %d normal slips 0")) << "no name, no clock master";
    // Each poll reads register 33 of every line, in line order.
    EXPECT_EQ(takeSpi(hal), allLines("R %d 33"));
    EXPECT_EQ(poll().size(), 8u);

    fixture.disconnect();
    takeSpi(hal);
    fixture.clock.advance(3000);
    multiplexer.pass(0);
    EXPECT_TRUE(takeSpi(hal).empty());
    // After the disconnect, three seconds bring no reads and polling has stopped.
    EXPECT_FALSE(service->IsPolling());
}

// One slip latch for all lines, in polling order across polls: a line reports
// a slip only when the line polled before it showed none.
TEST_F(SpiCtrlTest, CountsSlipsWithOneLatchSharedByAllLines)
{
    build();
    fixture.connect();
    struct Row {
        std::vector<unsigned> slipping;
        std::vector<int> slips;
    } rows[] = {
        {{3}, {0, 0, 0, 1, 0, 0, 0, 0}},
        {{3}, {0, 0, 0, 1, 0, 0, 0, 0}},
        {{3, 4}, {0, 0, 0, 1, 0, 0, 0, 0}},
        {{7}, {0, 0, 0, 0, 0, 0, 0, 1}},
        {{0, 7}, {0, 0, 0, 0, 0, 0, 0, 1}},
    };
    for (const Row& row : rows) {
        for (unsigned line = 0; line < 8; ++line)
            hal.setSpiRegister(line, spiCtrl::RegStatus, 0xC5);
        for (unsigned line : row.slipping)
            hal.setSpiRegister(line, spiCtrl::RegStatus, 0xE5);
        Strings texts = poll();
        for (unsigned line = 0; line < texts.size(); ++line)
            EXPECT_EQ(texts[line], "trunkStatus bri " + std::to_string(line) + " normal slips " +
                                       std::to_string(row.slips[line]));
    }
}

TEST_F(SpiCtrlTest, MakesOneLineOrNoneTheClockMaster)
{
    build();
    takeSpi(hal);
    log.text();
    // Every line is first set to 30, then the new master to 38. With -1 below, no line is master.
    service->clock(2);
    EXPECT_EQ(takeSpi(hal), allLines("W %d 57=30") + Strings{"W 2 57=38"});
    EXPECT_EQ(hal.spiRegister(2, spiCtrl::RegClock), 0x38);
    service->clock(-1);
    EXPECT_EQ(takeSpi(hal), allLines("W %d 57=30"));
    EXPECT_EQ(hal.spiRegister(2, spiCtrl::RegClock), 0x30);

    Capture lines(std::clog);
    // Channels outside 0 to 7 are refused with a log line and no SPI request.
    service->clock(8);
    service->init_channel(-1);
    service->enable_channel(8);
    service->disable_channel(9);
    EXPECT_TRUE(takeSpi(hal).empty());
    EXPECT_EQ(lines.text(), "spi: bad channel for set clock master 8\n"
                            "spi: bad channel for init -1\n"
                            "spi: bad channel for enable 8\n"
                            "spi: bad channel for disable 9\n");
}

// The board power-cycled: the next poll opens the device anew, sets every
// line up again and gives the clock master back its role.
TEST_F(SpiCtrlTest, SetsTheLinesUpAgainOnANewDriver)
{
    build();
    service->clock(3);
    fixture.connect();
    Board::Sim::board().powerCycle();
    EXPECT_EQ(hal.spiRegister(3, spiCtrl::RegClock), 0x00);
    Strings expected;
    for (unsigned line = 0; line < 8; ++line)
        expected = expected + lineSetup(line);
    // At the next poll, the setup of every line comes first, then the clock, then the status
    // reads.
    expected = expected + allLines("W %d 57=30") + Strings{"W 3 57=38"} + allLines("R %d 33");
    poll();
    EXPECT_EQ(takeSpi(hal), expected);
    EXPECT_EQ(hal.spiRegister(3, spiCtrl::RegClock), 0x38);
    EXPECT_EQ(hal.spiRegister(5, spiCtrl::RegEnable), 0x00);
}

TEST_F(SpiCtrlTest, DisablesEveryLineAndTheClockMasterWhenDestroyed)
{
    // The gateway's own services, which other tests of this program build,
    // keep descriptors of their own.
    const size_t others = hal.openFiles();
    auto own = std::make_unique<spiCtrl>();
    own->clock(4);
    takeSpi(hal);
    Capture lines(std::clog);
    own.reset();
    // The destructor writes 32=80 on every line, then 57=30 on every line.
    EXPECT_EQ(takeSpi(hal), allLines("W %d 32=80") + allLines("W %d 57=30"));
    EXPECT_EQ(lines.text(), joined(allLines("spi: disable channel %d")) + "spi: clock master disabled\n");
    EXPECT_EQ(hal.openFiles(), others);
}

// The poll in which the bus turns out absent still reports every line; the
// next one stops for good.
TEST_F(SpiCtrlTest, StaysIdleForGoodOnceTheDeviceHasNoSpi)
{
    build();
    fixture.connect();
    setStatus({0xC5, 0xC5, 0xC5, 0xC5, 0xC5, 0xC5, 0xC5, 0xC5});
    hal.setSpiPresent(false);
    takeSpi(hal);
    Capture lines(std::clog);
    EXPECT_EQ(poll(), allLines("trunkStatus bri %d lossCarrier slips 0"));
    EXPECT_EQ(takeSpi(hal), Strings{"R 0 33 fail"});
    EXPECT_TRUE(fixture.after(1000).empty());
    EXPECT_FALSE(service->IsPolling());

    service->clock(1);
    hal.setSpiPresent(true);
    service->clock(1);
    fixture.disconnect();
    fixture.connect();
    EXPECT_TRUE(fixture.after(1000).empty());
    EXPECT_TRUE(takeSpi(hal).empty());
    // find and rfind meet only when the message appears once, whatever the later clock calls, the
    // bus's return and the reconnect did.
    EXPECT_EQ(lines.text().find("spi: hal without spi\n"), lines.text().rfind("spi: hal without spi\n")) << "once";
}

TEST_F(SpiCtrlTest, ABoardWithoutSpiIsFoundAtTheFirstRequest)
{
    hal.setSpiPresent(false);
    build();
    EXPECT_EQ(takeSpi(hal), Strings{"W 0 32=80 fail"});
    EXPECT_EQ(log.text(), "spi: try init\nspi: hal without spi\nspi: init channel 0\n");
    fixture.connect();
    EXPECT_FALSE(service->IsPolling());
}

// A device that cannot be opened is tried again by the next line operation,
// and the poll starts at the connect after that.
TEST_F(SpiCtrlTest, OpensTheDeviceAtTheNextLineOperationAfterAFailedOpen)
{
    hal.setAbsent(true);
    build();
    // The open failure ends the constructor before any line setup.
    EXPECT_EQ(log.text(), "spi: try init\nspi: /dev/hal open fail\n");
    fixture.connect();
    EXPECT_FALSE(service->IsPolling());

    hal.setAbsent(false);
    // clock is a line operation: it opens the device and runs every line's setup before its own
    // clock writes.
    service->clock(-1);
    Strings expected;
    for (unsigned line = 0; line < 8; ++line)
        expected = expected + lineSetup(line);
    EXPECT_EQ(takeSpi(hal), expected + allLines("W %d 57=30"));
    fixture.disconnect();
    fixture.connect();
    // Polling starts only at the first connect after the device has been opened.
    EXPECT_TRUE(service->IsPolling());
}

TEST_F(SpiCtrlTest, ReportsOtherRequestFailuresWithLineAndRegister)
{
    build();
    fixture.connect();
    setStatus({0xC5, 0xC5, 0xC5, 0xC5, 0xC5, 0xC5, 0xC5, 0xC5});
    hal.failRequest(HAL_SPI_READ, EIO);
    Capture lines(std::clog);
    EXPECT_EQ(servicetest::states(poll()).front(), "bri 0 lossCarrier");
    hal.failRequest(HAL_SPI_WRITE, EIO);
    service->enable_channel(6);
    // The error log gives registers in decimal: 51 is 0x33, the status register, and 50 is 0x32,
    // the register written first in setup.
    EXPECT_EQ(lines.text(), "spi: read error: channel=0 addr=51\n"
                            "spi: write error: channel=6 addr=50 data=0\n"
                            "spi: enable channel 6\n");
    EXPECT_TRUE(service->IsSpiPresent());
}

TEST(SpiCtrl, ClaimsNoCommand)
{
    spiCtrl service;
    // Each pointer to member picks a command kind. OnCommand returns false for both.
    for (auto select : {&LGCP::Command::select_ping, &LGCP::Command::select_query}) {
        LGCP::Command command;
        (command.*select)();
        EXPECT_FALSE(service.OnCommand(command));
    }
}

} // namespace
