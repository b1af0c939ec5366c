/*
 * Tests the HDLC channel over the simulated MCC controller and the simulated HAL switch. Each test
 * binds a Listener that records callbacks as short words, then activates the channel on trunk 1,
 * timeslot 16. It then drives the simulated MCC with received frames, read and write faults or a
 * held channel. It checks listener events, the statistics counters, the MCC and HAL request lines
 * and the captured std::cerr and std::clog. The switch is opened once and shared by every test.
 * Trace switches are reset when each fixture is built and destroyed, so only a test that turns one
 * on sees trace lines.
 */
#include "board/hdlc.h"

#include "board/hal_driver.h"
#include "board/hwmux.h"
#include "board/mcc_driver.h"
#include "board/sim/board.h"
#include "core/traces.h"
#include "framework/multiplexer.h"
#include "tests/framework/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Board::Sim::Mcc;
using Frame = Mcc::Frame;

// Builds a packet with no head room holding a copy of the octets. An empty frame puts nothing, so
// the packet stays empty, which the transmit counters treat differently from a non-empty one.
Packet packet(const Frame& octets)
{
    Packet p;
    p.reserve_head(0);
    if (!octets.empty())
        std::memcpy(p.put(unsigned(octets.size())), octets.data(), octets.size());
    return p;
}

// What the channel told its listener, one word each: "ready", "rx 01 02",
// "error 0".
class Listener : public HDLC::Notify {
public:
    // The frame is recorded before the hook runs, so a hook that deactivates or reactivates the
    // channel still leaves its frame in the event list.
    void on_hdlc_receive(Packet& frame) override
    {
        events.push_back("rx " + frame.text());
        if (onReceive)
            onReceive(frame);
    }
    void on_hdlc_error(Cause::Type cause) override { events.push_back("error " + std::to_string(cause)); }
    void on_hdlc_ready() override { events.push_back("ready"); }

    // Returns the events so far and leaves the list empty for the next check.
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(events);
        return out;
    }

    std::vector<std::string> events;
    std::function<void(Packet&)> onReceive;
};

// The gateway's switch is opened first, then the switch and the controller
// are powered on: powering on keeps open descriptors, so the switch stays
// usable by every test of this program.
HwMux& openedSwitch()
{
    HwMux& mux = HwMux::instance();
    Board::Sim::board().hal().powerOn();
    Board::Sim::board().mcc().powerOn();
    // Resets every trace switch to its default, which tests here expect to be off, as the no-trace
    // checks show.
    traces = TraceCtl();
    return mux;
}

class HdlcTest : public ::testing::Test {
protected:
    // Trunk 1 and the listener are set before any activation, so every callback from the first
    // poll reaches the listener.
    HdlcTest()
    {
        hdlc.trunk(1);
        hdlc.bind(&listener);
    }
    // Restores the trace switches, so a test that turned one on does not leave it on for the next
    // test.
    ~HdlcTest() override { traces = TraceCtl(); }

    // Activates on E1 trunk 1, timeslot 16 (switch channel 48) unless other
    // channels are given; the controller channel's switch channel, or -1.
    int activate(uint32_t mode = HDLC::SS7, uint32_t rx = 48, uint32_t tx = HDLC::NoChannel)
    {
        // Starts from the current parameters, so fields not set here keep their values.
        HDLC::Params params = hdlc.params();
        params.trunk = 1;
        params.timeslot = 16;
        params.rxChannel = rx;
        params.txChannel = tx;
        params.mode = mode;
        hdlc.params(params);
        // Returns the last channel the MCC handed out, which is 12288 in these tests, or -1 when
        // activation fails or no channel exists.
        if (!hdlc.activate())
            return -1;
        std::vector<uint32_t> channels = mcc.channels();
        return channels.empty() ? -1 : int(channels.back());
    }
    // Activated and ready.
    int ready()
    {
        // One pass delivers the first POLLOUT. The check demands exactly one ready event.
        int channel = activate();
        multiplexer.pass(0);
        EXPECT_EQ(listener.take(), std::vector<std::string>{"ready"});
        return channel;
    }
    std::string stats() const
    {
        // Puts the counters into one string, so a whole state compares in a single expectation.
        const HDLC::Statistics& s = hdlc.statistics();
        std::ostringstream os;
        os << "txSU=" << s.txSU << " txDiscard=" << s.txDiscard << " txError=" << s.txError
           << " txOverflow=" << s.txOverflow << " rxSU=" << s.rxSU;
        return os.str();
    }
    std::vector<std::string> connects() const
    {
        std::vector<std::string> lines;
        for (const auto& entry : board.hal().requests(HAL_MUX_CONNECT))
            lines.push_back(entry.text());
        return lines;
    }
    // The channel's row of the status report's event table.
    std::string eventRow() const
    {
        // Dumps the multiplexer's report and returns the first line naming HDLC::OnEvent, or an
        // empty string. Tests read the watched poll events from it.
        std::ostringstream report;
        multiplexer.dump(report);
        std::istringstream lines(report.str());
        for (std::string line; std::getline(lines, line);)
            if (line.find("HDLC::OnEvent") != std::string::npos)
                return line;
        return "";
    }

    // Initialised first, so the power-on inside openedSwitch happens before the captures below
    // start and before the channel is built.
    HwMux& mux = openedSwitch();
    Board::Sim::SimulatedBoard& board = Board::Sim::board();
    Mcc& mcc = board.mcc();
    testsupport::Capture errors{std::cerr};
    testsupport::Capture log{std::clog};
    Listener listener;
    HDLC hdlc;
};

TEST_F(HdlcTest, AllocatesByModeAndCrossConnectsThroughTheSwitch)
{
    // For SS7 and PRI, with no transmit channel, the controller channel 12288 sends to the receive
    // channel 48. For BRI it sends to tx 8201. Receiving is always 12288 fed from rx. The MCC type
    // differs by mode: 3, 0 and 1.
    struct Case {
        uint32_t mode;
        uint32_t rx, tx;
        const char* allocate;
        const char* transmit;  // the switch output the controller channel sends to
        const char* receive;
    } cases[] = {
        {HDLC::SS7, 48, HDLC::NoChannel,
         "MCC_ALLOCATE type=3 packet_size=512 reserved=0 rx_threshold=1 tx_threshold=4 -> 0",
         "HAL_MUX_CONNECT output=48 input=12288 -> 0", "HAL_MUX_CONNECT output=12288 input=48 -> 0"},
        {HDLC::PRI, 48, HDLC::NoChannel,
         "MCC_ALLOCATE type=0 packet_size=512 reserved=0 rx_threshold=1 tx_threshold=4 -> 0",
         "HAL_MUX_CONNECT output=48 input=12288 -> 0", "HAL_MUX_CONNECT output=12288 input=48 -> 0"},
        {HDLC::BRI, 9, 8201,
         "MCC_ALLOCATE type=1 packet_size=512 reserved=0 rx_threshold=1 tx_threshold=4 -> 0",
         "HAL_MUX_CONNECT output=8201 input=12288 -> 0", "HAL_MUX_CONNECT output=12288 input=9 -> 0"},
    };
    for (const Case& c : cases) {
        board.hal().clearRequests();
        mcc.clearRequests();
        ASSERT_EQ(activate(c.mode, c.rx, c.tx), 12288) << c.allocate;
        EXPECT_EQ(mcc.requestLines(), (std::vector<std::string>{c.allocate, "MCC_TIMESLOT -> 12288"}));
        EXPECT_EQ(connects(), (std::vector<std::string>{c.transmit, c.receive}));
        EXPECT_TRUE(hdlc.is_open());
        EXPECT_FALSE(hdlc.is_ready());
        hdlc.deactivate();
    }
    // Deactivation leaves the switch's record of output 8201 in place.
    EXPECT_EQ(mux.State(8201), 12288) << "the switch recorded the shared-bus output";
    EXPECT_EQ(errors.text(), "");
    EXPECT_EQ(log.text(), "") << "no trace while the switch is off";
}

TEST_F(HdlcTest, AChannelNotGivenYetIsRefusedByTheSwitchAlone)
{
    // BRI with no transmit channel: the switch refuses the transmit connect itself, so only the
    // receive connect reaches the HAL.
    ASSERT_GE(activate(HDLC::BRI, 9, HDLC::NoChannel), 0);
    EXPECT_EQ(connects(), std::vector<std::string>{"HAL_MUX_CONNECT output=12288 input=9 -> 0"});
    // The switch's line is rate-limited for the life of the gateway's switch,
    // which every test of this program shares, so an earlier refusal may
    // hold it back; the channel itself says nothing.
    EXPECT_TRUE(log.text().empty() || log.text() == "hwMux: connect refused: channel -1 is not on the switch\n")
        << log.text();
    EXPECT_TRUE(hdlc.is_open());
}

TEST_F(HdlcTest, BecomesReadyAtTheFirstPolloutAndThenWatchesForFramesOnly)
{
    // The first POLLOUT makes the channel ready. After that, only POLLIN is watched, and the
    // trailing space tells it apart from POLLIN|POLLOUT.
    activate();
    multiplexer.pass(0);
    EXPECT_TRUE(hdlc.is_ready());
    EXPECT_NE(eventRow().find("POLLIN "), std::string::npos) << eventRow();
    multiplexer.pass(0);
    EXPECT_EQ(listener.take(), std::vector<std::string>{"ready"}) << "once";
}

TEST_F(HdlcTest, DeliversEveryPendingFrameInOrderInOneReadStep)
{
    int channel = ready();
    // Three frames queued before one pass must all arrive, in order, in that pass.
    for (const Frame& frame : {Frame{1}, Frame{2, 2}, Frame{3, 3, 3}})
        ASSERT_TRUE(mcc.receive(channel, frame));
    multiplexer.pass(0);
    EXPECT_EQ(listener.take(), (std::vector<std::string>{"rx 01", "rx 02 02", "rx 03 03 03"}));
    EXPECT_EQ(stats(), "txSU=0 txDiscard=0 txError=0 txOverflow=0 rxSU=3");
    multiplexer.pass(0);
    EXPECT_TRUE(listener.take().empty());
    EXPECT_EQ(errors.text(), "") << "EAGAIN ends the read step quietly";
}

TEST_F(HdlcTest, CountsWhatBecomesOfEachFrame)
{
    // Worked through the steps: an empty frame on a closed channel returns true and counts
    // nothing. A frame on a closed channel is a discard. ready() zeroes the counters, so the next
    // send gives txSU=1. An empty frame on an open channel returns true and counts nothing. EINTR
    // is retried and succeeds, giving txSU=2. EIO gives txError=1. After deactivation the counters
    // stay, and the frame is a discard.
    Packet empty = packet({});
    Packet frame = packet({0x0A, 0x0B});
    struct Step {
        const char* what;
        std::function<void()> before;
        Packet* frame;
        bool result;
        const char* stats;
    } steps[] = {
        {"an empty frame on a closed channel", [] {}, &empty, true,
         "txSU=0 txDiscard=0 txError=0 txOverflow=0 rxSU=0"},
        {"a frame on a closed channel", [] {}, &frame, false, "txSU=0 txDiscard=1 txError=0 txOverflow=0 rxSU=0"},
        {"activation resets the counters", [&] { ready(); }, &frame, true,
         "txSU=1 txDiscard=0 txError=0 txOverflow=0 rxSU=0"},
        {"an empty frame on an open channel", [] {}, &empty, true,
         "txSU=1 txDiscard=0 txError=0 txOverflow=0 rxSU=0"},
        {"an interrupted write is retried", [&] { mcc.failWrite(EINTR); }, &frame, true,
         "txSU=2 txDiscard=0 txError=0 txOverflow=0 rxSU=0"},
        {"a failed write", [&] { mcc.failWrite(EIO); }, &frame, false,
         "txSU=2 txDiscard=0 txError=1 txOverflow=0 rxSU=0"},
        {"deactivation keeps the counters", [&] { hdlc.deactivate(); }, &frame, false,
         "txSU=2 txDiscard=1 txError=1 txOverflow=0 rxSU=0"},
    };
    for (const Step& step : steps) {
        step.before();
        EXPECT_EQ(hdlc.hdlc_transmit(*step.frame), step.result) << step.what;
        EXPECT_EQ(stats(), step.stats) << step.what;
    }
    // Once deactivated, nothing remains queued for channel 12288.
    EXPECT_EQ(mcc.takeSent(12288).size(), 0u) << "the channel is gone";
    EXPECT_EQ(errors.text(), "") << "transmit failures show in the counters only";
}

TEST_F(HdlcTest, SendsEachFrameInOneWrite)
{
    int channel = ready();
    Packet first = packet({0x01, 0x02, 0x03});
    Packet second = first;  // shared with the sender's copy: sent without a copy of its own
    ASSERT_TRUE(hdlc.hdlc_transmit(first));
    ASSERT_TRUE(hdlc.hdlc_transmit(second));
    EXPECT_EQ(mcc.takeSent(channel), (std::vector<Frame>{{1, 2, 3}, {1, 2, 3}}));
    // After both sends the count is still 2, so transmit held no reference of its own.
    EXPECT_EQ(first.use_count(), 2u);
}

TEST_F(HdlcTest, AWriteThatWouldBlockClearsReadyUntilTheNextPollout)
{
    int channel = ready();
    // Holding the channel makes writes back up. The bound stops the loop if the channel never
    // refuses a write.
    mcc.hold(channel, true);
    Packet frame = packet(Frame(200, 0x7E));
    unsigned sent = 0;
    while (sent < 100000 && hdlc.hdlc_transmit(frame))
        ++sent;
    ASSERT_LT(sent, 100000u) << "the held channel never pushed back";
    EXPECT_FALSE(hdlc.is_ready());
    EXPECT_TRUE(hdlc.is_open());
    // The refused write returns false and counts as neither success nor error. It clears ready
    // while the channel stays open.
    EXPECT_EQ(hdlc.statistics().txSU, sent) << "the refused frame is not counted";
    EXPECT_EQ(hdlc.statistics().txError, 0u);

    multiplexer.pass(0);
    EXPECT_TRUE(listener.take().empty()) << "still blocked";
    // While blocked, the channel watches POLLOUT again alongside POLLIN.
    EXPECT_NE(eventRow().find("POLLIN|POLLOUT"), std::string::npos) << eventRow();

    // Released, the channel needs two passes before ready comes back. Every frame accepted earlier
    // then reaches the MCC.
    mcc.hold(channel, false);
    multiplexer.pass(0);
    multiplexer.pass(0);
    EXPECT_EQ(listener.take(), std::vector<std::string>{"ready"});
    EXPECT_TRUE(hdlc.is_ready());
    EXPECT_EQ(mcc.takeSent(channel).size(), sent);
    EXPECT_TRUE(hdlc.hdlc_transmit(frame));
}

TEST_F(HdlcTest, AReadErrorClosesTheChannelAndTellsTheListenerOnce)
{
    // Not yet ready, so the same poll carries POLLIN and POLLOUT. The read error closes the
    // channel first, and no ready event follows.
    int channel = activate();
    ASSERT_TRUE(mcc.receive(channel, {1, 2}));
    mcc.failRead(EIO);
    // The same poll reports POLLOUT: a closed channel does not become ready.
    multiplexer.pass(0);
    EXPECT_EQ(listener.take(), std::vector<std::string>{"error 0"});
    EXPECT_FALSE(hdlc.is_open());
    EXPECT_FALSE(hdlc.is_ready());
    EXPECT_EQ(errors.text(), "hdlc [1/16]: read error: Input/output error\n");
    EXPECT_TRUE(mcc.channels().empty()) << "the controller channel ended with its descriptor";
}

// A signal during the read is retried at once; a channel that keeps being
// interrupted waits for the next poll rather than spinning, and stays open.
TEST_F(HdlcTest, AnInterruptedReadKeepsTheChannel)
{
    // A single EINTR is retried within the pass, so the frame still arrives.
    int channel = ready();
    ASSERT_TRUE(mcc.receive(channel, {1, 2}));
    mcc.failRead(EINTR);
    multiplexer.pass(0);
    EXPECT_EQ(listener.take(), std::vector<std::string>{"rx 01 02"});

    ASSERT_TRUE(mcc.receive(channel, {3}));
    // Repeated interruptions end the pass with nothing delivered. The next pass reads the frame,
    // and the channel stays open.
    mcc.failRead(EINTR, 6);
    multiplexer.pass(0);
    EXPECT_EQ(listener.take(), std::vector<std::string>{});
    multiplexer.pass(0);
    EXPECT_EQ(listener.take(), std::vector<std::string>{"rx 03"});
    EXPECT_TRUE(hdlc.is_open());
    EXPECT_EQ(mcc.channels().size(), 1u);
    EXPECT_EQ(errors.text(), "");
}

TEST_F(HdlcTest, AListenerThatClosesTheChannelGetsNoFurtherFrame)
{
    int channel = ready();
    for (const Frame& frame : {Frame{1}, Frame{2}, Frame{3}})
        ASSERT_TRUE(mcc.receive(channel, frame));
    // The hook deactivates on the first frame, so the other two are neither delivered nor counted.
    listener.onReceive = [&](Packet&) { hdlc.deactivate(); };
    multiplexer.pass(0);
    EXPECT_EQ(listener.take(), std::vector<std::string>{"rx 01"});
    EXPECT_EQ(hdlc.statistics().rxSU, 1u);
    EXPECT_EQ(errors.text(), "");
}

TEST_F(HdlcTest, AListenerThatReopensTheChannelIsNotMadeReadyByTheOldPoll)
{
    int channel = activate();
    ASSERT_TRUE(mcc.receive(channel, {1}));
    // Reactivating inside the callback gives a new channel. The POLLOUT of the pass already
    // running does not make it ready; the next pass does.
    listener.onReceive = [&](Packet&) { hdlc.activate(); };
    multiplexer.pass(0);
    EXPECT_EQ(listener.take(), std::vector<std::string>{"rx 01"});
    EXPECT_FALSE(hdlc.is_ready());
    multiplexer.pass(0);
    EXPECT_EQ(listener.take(), std::vector<std::string>{"ready"}) << "the new channel's own POLLOUT";
}

TEST_F(HdlcTest, ReportsEachActivationFailureAndStaysClosed)
{
    struct Case {
        std::function<void()> fault;
        const char* line;
    } cases[] = {
        {[&] { mcc.setAbsent(true); }, "hdlc [1/16]: fail to open MCC device: No such file or directory\n"},
        {[&] { mcc.failRequest(MCC_ALLOCATE, ENOSPC); }, "hdlc [1/16]: MCC_ALLOCATE fail: No space left on device\n"},
        {[&] { mcc.failRequest(MCC_TIMESLOT, EIO); }, "hdlc [1/16]: MCC_TIMESLOT fail: Input/output error\n"},
    };
    Packet frame = packet({1});
    for (const Case& c : cases) {
        // Each case starts from a ready channel that has sent a frame, so the counters are not
        // zero before the failing activation zeroes them.
        ready();
        hdlc.hdlc_transmit(frame);
        board.hal().clearRequests();
        std::string before = errors.text();
        c.fault();
        EXPECT_EQ(activate(), -1) << c.line;
        EXPECT_EQ(errors.text().substr(before.size()), c.line);
        EXPECT_FALSE(hdlc.is_open());
        EXPECT_EQ(stats(), "txSU=0 txDiscard=0 txError=0 txOverflow=0 rxSU=0") << c.line;
        EXPECT_TRUE(connects().empty());
        // After the failure, neither the old descriptor nor the new one remains open.
        mcc.reap();
        EXPECT_EQ(mcc.openFiles(), 0u) << "neither the old nor the new descriptor is left open";
        mcc.clearFaults();
    }
    EXPECT_GE(activate(), 0) << "a later activation may succeed";
}

TEST_F(HdlcTest, ActivatingAnOpenChannelReplacesIt)
{
    ready();
    Packet frame = packet({1});
    hdlc.hdlc_transmit(frame);
    ASSERT_GE(activate(), 0);
    // The second activation opens a new descriptor, closes the old one and zeroes the counters,
    // and the channel waits for a new POLLOUT.
    EXPECT_EQ(mcc.opens(), 2u);
    mcc.reap();
    EXPECT_EQ(mcc.openFiles(), 1u);
    EXPECT_EQ(mcc.channels().size(), 1u);
    EXPECT_EQ(stats(), "txSU=0 txDiscard=0 txError=0 txOverflow=0 rxSU=0");
    EXPECT_FALSE(hdlc.is_ready());
}

TEST_F(HdlcTest, WithoutAListenerFramesAreCountedAndDropped)
{
    // Without a listener, received frames are still counted, the channel still becomes ready, and
    // nothing is recorded.
    hdlc.unbind();
    int channel = activate();
    ASSERT_TRUE(mcc.receive(channel, {1}));
    ASSERT_TRUE(mcc.receive(channel, {2}));
    multiplexer.pass(0);
    EXPECT_EQ(hdlc.statistics().rxSU, 2u);
    EXPECT_TRUE(hdlc.is_ready());
    EXPECT_TRUE(listener.events.empty());
}

TEST_F(HdlcTest, DropsFramesWhileThePacketPoolIsEmptyAndGoesOn)
{
    int channel = ready();
    {
        std::vector<Packet> held;
        // Takes every free packet, so received frames have nowhere to go. Both frames are dropped
        // and counted, and neither counts as received.
        while (PacketPool::free_count() > 0) {
            held.emplace_back();
            held.back().reserve_head(0);
        }
        ASSERT_TRUE(mcc.receive(channel, {1, 2, 3}));
        ASSERT_TRUE(mcc.receive(channel, {4, 5}));
        multiplexer.pass(0);
        EXPECT_TRUE(listener.take().empty());
        EXPECT_EQ(hdlc.rxDropped(), 2u);
        EXPECT_EQ(hdlc.statistics().rxSU, 0u);
    }
    // One error line, naming the 3 octets of the first dropped frame, though two frames were
    // dropped.
    EXPECT_EQ(errors.text(), "hdlc [1/16]: packet pool exhausted, dropped 3 octets\n") << "one line a second";
    // Once the held packets are released at the end of the block, the next frame is delivered.
    ASSERT_TRUE(mcc.receive(channel, {6}));
    multiplexer.pass(0);
    EXPECT_EQ(listener.take(), std::vector<std::string>{"rx 06"});
    EXPECT_TRUE(hdlc.is_open());
}

// The trace lines, all gated by the switch "signalling.hdlc".
TEST_F(HdlcTest, TracesItsWorkOnlyWhileTheSwitchIsOn)
{
    // With the switch on: activation logs a deactivation before activating. Then come the read
    // step, the received octets, the sent octets and the final deactivation. With the switch off,
    // nothing is logged.
    for (bool on : {true, false}) {
        traces.signalling.hdlc = on;
        std::string before = log.text();
        int channel = activate();
        ASSERT_TRUE(mcc.receive(channel, {1, 2, 0xAB}));
        multiplexer.pass(0);
        Packet frame = packet({0x0A, 0x0B});
        hdlc.hdlc_transmit(frame);
        hdlc.deactivate();
        EXPECT_EQ(log.text().substr(before.size()), on ? "hdlc [1/16]: deactivated\n"
                                                         "hdlc [1/16]: activated\n"
                                                         "hdlc [1/16]: do_read\n"
                                                         "HDLC[1]: rx 01 02 AB\n"
                                                         "HDLC[1]: tx 0A 0B\n"
                                                         "hdlc [1/16]: deactivated\n"
                                                       : "");
    }
    EXPECT_EQ(errors.text(), "");
}

} // namespace
