#include "board/hwmux.h"

#include "board/hal_driver.h"
#include "board/sim/board.h"
#include "framework/manual_clock.h"
#include "framework/multiplexer.h"
#include "tests/framework/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

using Board::Sim::Hal;

// A switch of the test's own on a freshly powered "/dev/hal". No test of this
// program opens the gateway's own switch, whose refresh would mix its
// requests with the test's.
class HwMuxTest : public ::testing::Test {
protected:
    HwMuxTest() { hal.powerOn(); }

    // The request log as text, then emptied.
    std::vector<std::string> takeRequests()
    {
        std::vector<std::string> lines = hal.requestLines();
        hal.clearRequests();
        return lines;
    }
    // The outputs of the disable requests logged, in order.
    std::vector<int> disabledOutputs() const
    {
        std::vector<int> outputs;
        for (const auto& entry : hal.requests(HAL_MUX_DISABLE))
            outputs.push_back(int(entry.as<hal_mux_disable_args>().output));
        return outputs;
    }

    Hal& hal = Board::Sim::board().hal();
    testsupport::Capture log{std::clog};
};

std::vector<int> range(int first, int last)
{
    std::vector<int> out;
    for (int i = first; i <= last; ++i)
        out.push_back(i);
    return out;
}

TEST_F(HwMuxTest, DisablesEverySharedBusOutputWhenItOpens)
{
    {
        HwMux mux;
        EXPECT_EQ(log.text(), "hwMux: init\nhwMux: device opened\n");
        EXPECT_EQ(disabledOutputs(), range(8192, 10239));
        EXPECT_EQ(hal.requests().size(), 2048u);
        for (int output : {8192, 9000, 10239})
            EXPECT_EQ(mux.State(output), HwMux::Disabled) << output;
        EXPECT_EQ(mux.State(8191), -1);
        EXPECT_EQ(mux.State(10240), -1);
    }
    EXPECT_EQ(hal.openFiles(), 0u) << "the switch closes its descriptor";
}

TEST_F(HwMuxTest, OpensOnTheFirstOperationThatCan)
{
    hal.setAbsent(true);
    HwMux mux;
    EXPECT_FALSE(mux.Connect(37, 8200));
    EXPECT_FALSE(mux.Disable(8200));
    EXPECT_EQ(mux.Read(8200), 255);
    multiplexer.pass(0);
    EXPECT_TRUE(hal.requests().empty()) << "no request and no refresh without a descriptor";
    // Every operation tries again; the failures of one second make one line.
    EXPECT_EQ(log.text(),
              "hwMux: init\n"
              "hwMux: can't open device: No such file or directory\n"
              "hwMux: ERROR not opened\n");
    EXPECT_EQ(hal.opens(), 0u);

    hal.setAbsent(false);
    EXPECT_TRUE(mux.Disable(37));
    std::vector<std::string> requests = takeRequests();
    ASSERT_EQ(requests.size(), 2049u);
    EXPECT_EQ(requests.front(), "HAL_MUX_DISABLE output=8192 -> 0");
    EXPECT_EQ(requests.back(), "HAL_MUX_DISABLE output=37 -> 0");
    EXPECT_NE(log.text().find("hwMux: device opened\n"), std::string::npos);
}

// Each operation's request, result and shadow entry, one after the other on
// one switch.
TEST_F(HwMuxTest, PassesEachOperationToTheDriverAndRecordsSharedBusOutputs)
{
    HwMux mux;
    hal.clearRequests();
    hal.drive(37, 0x5A);
    struct Step {
        const char* what;
        std::function<int()> call;
        int result;
        const char* request;
        int output;  // whose entry to look at
        int state;
    } steps[] = {
        {"connect", [&] { return mux.Connect(37, 8200); }, true, "HAL_MUX_CONNECT output=8200 input=37 -> 0", 8200, 37},
        {"read a connected output", [&] { return mux.Read(8200); }, 0x5A, "HAL_MUX_READ channel=8200 value=255 -> 0",
         8200, 37},
        {"disconnect plays the idle octet", [&] { return mux.Disconnect(8200); }, true,
         "HAL_MUX_WRITE output=8200 value=213 -> 0", 8200, HwMux::Constant},
        {"read the idle octet", [&] { return mux.Read(8200); }, 0xD5, "HAL_MUX_READ channel=8200 value=255 -> 0", 8200,
         HwMux::Constant},
        {"disable", [&] { return mux.Disable(8200); }, true, "HAL_MUX_DISABLE output=8200 -> 0", 8200, HwMux::Disabled},
        {"write", [&] { return mux.Write(10239, 0x7E); }, true, "HAL_MUX_WRITE output=10239 value=126 -> 0", 10239,
         HwMux::Constant},
        {"an octet 0xFF reads as 255", [&] { return mux.Read(8300); }, 255, "HAL_MUX_READ channel=8300 value=255 -> 0",
         8300, HwMux::Disabled},
        {"a trunk timeslot reaches the driver unrecorded", [&] { return mux.Disable(37); }, true,
         "HAL_MUX_DISABLE output=37 -> 0", 37, -1},
        {"so does a channel above the shared bus", [&] { return mux.Connect(5, 10366); }, true,
         "HAL_MUX_CONNECT output=10366 input=5 -> 0", 10366, -1},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(step.call(), step.result) << step.what;
        EXPECT_EQ(takeRequests(), std::vector<std::string>{step.request}) << step.what;
        EXPECT_EQ(mux.State(step.output), step.state) << step.what;
    }
    EXPECT_EQ(hal.output(8200).mode, Hal::Mode::Disabled);
    EXPECT_EQ(hal.output(10239).mode, Hal::Mode::Constant);
    EXPECT_EQ(hal.output(10366).value, 5u);
    EXPECT_EQ(log.text(), "hwMux: init\nhwMux: device opened\n") << "success says nothing";
}

// Channels are checked here, once: one off the switch reaches no driver and
// is never recorded, so no input can be taken for a marker of the table.
TEST_F(HwMuxTest, RefusesChannelsOffTheSwitchWithoutARequest)
{
    Mux::ManualClock clock;
    HwMux mux;
    hal.clearRequests();
    std::string before = log.text();
    const int off = HwMux::Channels;
    struct Row {
        std::function<int()> call;
        int result;
        const char* line;
    } rows[] = {
        {[&] { return mux.Connect(-1, 8200); }, false, "hwMux: connect refused: channel -1 is not on the switch\n"},
        {[&] { return mux.Connect(37, -1); }, false, "hwMux: connect refused: channel -1 is not on the switch\n"},
        {[&] { return mux.Connect(HwMux::Disabled, 8200); }, false,
         "hwMux: connect refused: channel 65535 is not on the switch\n"},
        {[&] { return mux.Connect(off, 8200); }, false, "hwMux: connect refused: channel 16384 is not on the switch\n"},
        {[&] { return mux.Disconnect(off); }, false, "hwMux: disconnect refused: channel 16384 is not on the switch\n"},
        {[&] { return mux.Disable(-1); }, false, "hwMux: disable refused: channel -1 is not on the switch\n"},
        {[&] { return mux.Write(INT_MAX, 0x11); }, false,
         "hwMux: write refused: channel 2147483647 is not on the switch\n"},
        {[&] { return mux.Read(off); }, 255, "hwMux: read refused: channel 16384 is not on the switch\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(row.call(), row.result);
        EXPECT_EQ(log.text().substr(before.size()), row.line);
        before = log.text();
        clock.advance(1000);
    }
    EXPECT_TRUE(hal.requests().empty());
    EXPECT_EQ(mux.State(8200), HwMux::Disabled);
    EXPECT_TRUE(mux.Connect(off - 1, 8200)) << "the last channel is one";
}

// The board power-cycled: the switch finds its driver gone at the first failed
// request, opens it anew at the next operation and gives every shared-bus
// output back what the table holds.
TEST_F(HwMuxTest, OpensADriverThatWentAwayAnewAndReappliesItsTable)
{
    HwMux mux;
    ASSERT_TRUE(mux.Connect(37, 8200));
    ASSERT_TRUE(mux.Write(8201, 0x11));
    ASSERT_TRUE(mux.Disconnect(8202));
    Board::Sim::board().powerCycle();
    hal.drive(37, 0x5A);

    // The refresh finds the driver gone at its first request and stops.
    multiplexer.pass(0);
    EXPECT_EQ(hal.requests().size(), 0u) << "the stale descriptor's requests reach no driver";
    EXPECT_NE(log.text().find("hwMux: /dev/hal: driver gone, reopened at the next use\n"), std::string::npos)
        << log.text();
    multiplexer.pass(0);
    multiplexer.pass(0);

    EXPECT_TRUE(mux.Connect(5, 8300));
    EXPECT_NE(log.text().find("hwMux: device opened again\n"), std::string::npos) << log.text();
    EXPECT_EQ(hal.output(8200).mode, Hal::Mode::Connected);
    EXPECT_EQ(hal.present(8200), 0x5A);
    EXPECT_EQ(hal.output(8201).mode, Hal::Mode::Constant);
    EXPECT_EQ(hal.output(8201).value, 0x11u);
    EXPECT_EQ(hal.present(8202), 0xD5);
    EXPECT_EQ(hal.output(8300).value, 5u);
    EXPECT_EQ(hal.requests(HAL_MUX_DISABLE).size(), 2045u) << "the other shared-bus outputs silenced";
}

// A failed request has its own line, and the entry stays as written before it.
TEST_F(HwMuxTest, ReportsEachFailedRequest)
{
    struct Case {
        Board::RequestNumber request;
        std::function<int(HwMux&)> call;
        int result;
        const char* line;
        int state;  // of output 8200
    } cases[] = {
        {HAL_MUX_CONNECT, [](HwMux& m) { return m.Connect(37, 8200); }, false,
         "hwMux: connect 37 -> 8200 failed: Input/output error\n", 37},
        {HAL_MUX_WRITE, [](HwMux& m) { return m.Disconnect(8200); }, false,
         "hwMux: disconnect failed 8200 : Input/output error\n", HwMux::Constant},
        {HAL_MUX_DISABLE, [](HwMux& m) { return m.Disable(8200); }, false,
         "hwMux: disable failed 8200 : Input/output error\n", HwMux::Disabled},
        {HAL_MUX_WRITE, [](HwMux& m) { return m.Write(8200, 0xAB); }, false,
         "hwMux: write failed 8200 <- 0xab : Input/output error\n", HwMux::Constant},
        {HAL_MUX_READ, [](HwMux& m) { return m.Read(8200); }, 255,
         "hwMux: read failed 8200 -> 0xff : Input/output error\n", 37},
    };
    for (const Case& c : cases) {
        HwMux mux;
        mux.Connect(37, 8200);
        std::string before = log.text();
        hal.failRequest(c.request, EIO);
        EXPECT_EQ(c.call(mux), c.result) << c.line;
        EXPECT_EQ(log.text().substr(before.size()), c.line);
        EXPECT_EQ(mux.State(8200), c.state) << c.line;
        hal.clearFaults();
    }
}

TEST_F(HwMuxTest, RefreshesDisabledSharedBusOutputs128PerRun)
{
    HwMux mux;
    mux.Connect(37, 8200);
    mux.Write(8201, 0x01);
    mux.Disable(37);
    hal.clearRequests();

    // A pass runs the deferred calls twice: entries 1 to 256, those that hold
    // a connection or a constant left alone.
    multiplexer.pass(0);
    std::vector<int> expected = range(8193, 8448);
    expected.erase(expected.begin() + (8200 - 8193), expected.begin() + (8202 - 8193));
    EXPECT_EQ(disabledOutputs(), expected);

    // Eight passes make a whole sweep, ending at entry 0; a trunk timeslot is
    // never refreshed.
    hal.clearRequests();
    for (int i = 1; i < 8; ++i)
        multiplexer.pass(0);
    expected = range(8449, 10239);
    expected.push_back(8192);
    EXPECT_EQ(disabledOutputs(), expected);
    EXPECT_EQ(hal.requests().size(), expected.size()) << "nothing but disables";
}

TEST(PrintTrace, PrintsTheCallStackOnStandardOutput)
{
    testing::internal::CaptureStdout();
    print_trace();
    std::string text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(text.rfind("Obtained ", 0), 0u) << text;
    EXPECT_NE(text.find(" stack frames.\n"), std::string::npos) << text;
}

} // namespace
