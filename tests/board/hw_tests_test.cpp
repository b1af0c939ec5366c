#include "board/hw_tests.h"

#include "board/hal_driver.h"
#include "board/hwmux.h"
#include "tests/board/service_support.h"
#include "tests/framework/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

using servicetest::ServiceFixture;
using servicetest::Strings;
using testsupport::Capture;
using Hal = Board::Sim::Hal;

enum class Mode { read, write, disconnect };

LGCP::Command testBpc(unsigned bus, int seed, Mode mode, unsigned start, unsigned length)
{
    LGCP::Command command;
    LGCP::BpcTestParams& params = command.select_testBpc();
    params.set_bus(bus);
    params.set_seed(seed);
    switch (mode) {
    case Mode::read: params.set_mode().select_read(); break;
    case Mode::write: params.set_mode().select_write(); break;
    case Mode::disconnect: params.set_mode().select_disconnect(); break;
    }
    params.set_timeslot_start(start);
    params.set_timeslot_length(length);
    return command;
}

// The first `count` octets of the pattern of `seed`: the library's generator
// is the reference, as it is for the board driving the other end.
std::vector<unsigned> pattern(int seed, unsigned count)
{
    srandom(unsigned(seed));
    std::vector<unsigned> octets;
    for (unsigned i = 0; i < count; ++i)
        octets.push_back(unsigned(random() & 0xFF));
    return octets;
}

std::string hex(unsigned octet)
{
    char text[4];
    std::snprintf(text, sizeof text, "%02X", octet);
    return text;
}

// The gateway's switch, open on the present driver before the fixture
// powers "/dev/hal" on, so that its opening requests are out of the log: the
// 2048 disables of its first open, or the table it re-applies once another
// test of this program has power-cycled the board.
HwMux& openedSwitch()
{
    HwMux& mux = HwMux::instance();
    mux.IsOpened();
    return mux;
}

struct HwTestsTest : ::testing::Test {
    // The switch requests of the tests, without the disable requests of the
    // switch's refresh: "W 8458 103", "R 8458".
    Strings takeWritesAndReads()
    {
        Strings out;
        for (const auto& entry : hal.requests()) {
            auto args = entry.as<hal_mux_value_args>();
            if (entry.number == HAL_MUX_WRITE)
                out.push_back("W " + std::to_string(args.channel) + " " + std::to_string(args.value));
            else if (entry.number == HAL_MUX_READ)
                out.push_back("R " + std::to_string(args.channel));
        }
        hal.clearRequests();
        return out;
    }

    HwMux& mux = openedSwitch();
    HwTests service;
    ServiceFixture fixture{&service};
    Hal& hal = Board::Sim::board().hal();
    Capture log{std::clog};
};

TEST_F(HwTestsTest, WritesThePatternOfTheSeedAndReadsItBack)
{
    fixture.connect();
    std::vector<unsigned> octets = pattern(7, 3);
    EXPECT_EQ(fixture.command(testBpc(2, 7, Mode::write, 10, 3)), Strings{"seq 1 success"});
    EXPECT_EQ(takeWritesAndReads(), (Strings{"W 8458 " + std::to_string(octets[0]), "W 8459 " + std::to_string(octets[1]),
                                             "W 8460 " + std::to_string(octets[2]), "R 8458", "R 8459", "R 8460"}));
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(hal.present(8458 + i), octets[i]) << "the octets keep playing";

    // glibc's generator after srandom(1) starts 1804289383, 846930886,
    // 1681692777: the board's and the reference's pattern are the same.
    fixture.command(testBpc(0, 1, Mode::write, 0, 3), 2);
    EXPECT_EQ(hal.present(8192), 0x67);
    EXPECT_EQ(hal.present(8193), 0xC6);
    EXPECT_EQ(hal.present(8194), 0x69);
}

// Another board drives the pattern; each read command reseeds, so two reads
// compare against the same octets.
TEST_F(HwTestsTest, ReadPassesAgainstTheOtherBoardsPatternAndStopsAtTheFirstMismatch)
{
    fixture.connect();
    std::vector<unsigned> octets = pattern(7, 3);
    for (unsigned i = 0; i < 3; ++i)
        hal.drive(8458 + i, int(octets[i]));
    EXPECT_EQ(fixture.command(testBpc(2, 7, Mode::read, 10, 3), 1), Strings{"seq 1 success"});
    EXPECT_EQ(fixture.command(testBpc(2, 7, Mode::read, 10, 3), 2), Strings{"seq 2 success"});
    takeWritesAndReads();

    unsigned wrong = octets[1] ^ 0x5A;
    hal.drive(8459, int(wrong));
    Capture errors(std::cerr);
    EXPECT_EQ(fixture.command(testBpc(2, 7, Mode::read, 10, 3), 3), Strings{"seq 3 error busError"});
    EXPECT_EQ(errors.text(), "bus 2: test failed on channel 11 expected " + hex(octets[1]) + "  read " + hex(wrong) + " \n");
    EXPECT_EQ(takeWritesAndReads(), (Strings{"R 8458", "R 8459"})) << "nothing after the first mismatch";
}

// A write the driver refuses leaves the channel undriven (0xFF), which the
// read-back finds.
TEST_F(HwTestsTest, AWriteTheDriverRefusesFailsTheTestOnItsChannel)
{
    fixture.connect();
    std::vector<unsigned> octets = pattern(3, 2);
    ASSERT_NE(octets[0], 0xFFu);
    hal.failRequest(HAL_MUX_WRITE, EIO);
    Capture errors(std::cerr);
    EXPECT_EQ(fixture.command(testBpc(5, 3, Mode::write, 127, 2)), Strings{"seq 1 error busError"});
    EXPECT_EQ(errors.text(), "bus 5: write failed on channel 127 write " + hex(octets[0]) + "  written FF \n");
    EXPECT_EQ(takeWritesAndReads(), (Strings{"W 8959 " + std::to_string(octets[0]),
                                             "W 8960 " + std::to_string(octets[1]), "R 8959"}));
}

TEST_F(HwTestsTest, DisconnectDisablesTheRunEvenPastTheLastBus)
{
    fixture.connect();
    // The last 8 channels of bus 15 and 8 beyond it, which the switch does
    // not keep.
    fixture.command(testBpc(15, 1, Mode::write, 120, 16), 1);
    hal.clearRequests();
    EXPECT_EQ(fixture.command(testBpc(15, 1, Mode::disconnect, 120, 16), 2), Strings{"seq 2 success"});
    std::vector<unsigned> disabled;
    for (const auto& entry : hal.requests(HAL_MUX_DISABLE)) {
        unsigned output = entry.as<hal_mux_disable_args>().output;
        if (output >= 10232)
            disabled.push_back(output);
    }
    ASSERT_GE(disabled.size(), 16u);
    for (unsigned i = 0; i < 16; ++i) {
        EXPECT_EQ(disabled[i], 10232 + i);
        EXPECT_EQ(hal.output(10232 + i).mode, Hal::Mode::Disabled) << i;
    }
    EXPECT_EQ(mux.State(10239), HwMux::Disabled);
    EXPECT_EQ(mux.State(10240), -1);
}

TEST_F(HwTestsTest, AnEmptyRunTouchesNoChannelAndSucceeds)
{
    fixture.connect();
    const unsigned first = 8192 + 4 * 128 + 50;
    mux.Write(int(first), 0x42);
    hal.clearRequests();
    for (Mode mode : {Mode::read, Mode::write, Mode::disconnect}) {
        EXPECT_EQ(fixture.command(testBpc(4, 9, mode, 50, 0)), Strings{"seq 1 success"});
        EXPECT_TRUE(takeWritesAndReads().empty());
        EXPECT_EQ(hal.present(first), 0x42);
    }
}

TEST(HwTests, ClaimsTestBpcOnly)
{
    HwTests service;
    LGCP::Command command;
    command.select_clockCfg();
    EXPECT_FALSE(service.OnCommand(command));
    command.select_ping();
    EXPECT_FALSE(service.OnCommand(command));
}

} // namespace
