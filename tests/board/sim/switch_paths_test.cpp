// What travels over the TDM side of the simulated board follows the switch:
// frames between an HDLC controller channel and a trunk timeslot's line, tones
// and voice events heard by the DSP engines, any block put on an input.

#include "board/hal_driver.h"
#include "board/mcc_driver.h"
#include "board/tonec_driver.h"
#include "tests/board/sim/sim_support.h"

#include <utility>

namespace {

using namespace simtest;
using Board::Sim::Hal;
using Frame = std::vector<uint8_t>;

// The outside of a line, or any other party on an output: writes down what
// reaches it.
struct Line : Hal::Listener {
    void carried(uint32_t output, const std::vector<uint8_t>& octets) override { got.emplace_back(output, octets); }
    std::vector<std::pair<uint32_t, Frame>> take() { return std::exchange(got, {}); }
    std::vector<std::pair<uint32_t, Frame>> got;
};

class SwitchPaths : public SimulatedBoardTest {
protected:
    ~SwitchPaths() override
    {
        for (uint32_t output : listened)
            board.hal().listen(output, nullptr);
    }
    int connect(uint32_t output, uint32_t input)
    {
        hal_mux_connect_args args{output, input};
        return request(hal, HAL_MUX_CONNECT, &args);
    }
    int idle(uint32_t output)
    {
        hal_mux_value_args args{output, HAL_MUX_IDLE_OCTET};
        return request(hal, HAL_MUX_WRITE, &args);
    }
    void listen(uint32_t output, Line& line)
    {
        board.hal().listen(output, &line);
        listened.push_back(output);
    }
    // An HDLC controller channel as the HDLC channel allocates it; its switch channel.
    uint32_t allocate(Fd& fd)
    {
        fd = open("/dev/mcc/ctl");
        mcc_alloc_params params{MCC_TYPE_SS7, 512, 0, 1, 4};
        EXPECT_EQ(request(fd, MCC_ALLOCATE, &params), 0);
        return uint32_t(request(fd, MCC_TIMESLOT, nullptr));
    }

    Fd hal = open("/dev/hal");
    std::vector<uint32_t> listened;
};

TEST_F(SwitchPaths, ABlockOnAnInputReachesTheOutputsConnectedToItNow)
{
    Line a, b;
    listen(100, a);
    listen(101, b);
    EXPECT_EQ(board.hal().carry(37, {1, 2}), 0u) << "nothing connected";
    ASSERT_EQ(connect(100, 37), 0);
    ASSERT_EQ(connect(101, 37), 0);
    EXPECT_EQ(board.hal().destinations(37), (std::vector<uint32_t>{100, 101}));
    EXPECT_EQ(board.hal().source(100), 37u);
    EXPECT_EQ(board.hal().carry(37, {1, 2}), 2u);
    EXPECT_EQ(a.take(), (std::vector<std::pair<uint32_t, Frame>>{{100, {1, 2}}}));
    ASSERT_EQ(idle(100), 0);
    EXPECT_EQ(board.hal().source(100), std::nullopt) << "an output playing the idle octet carries no input";
    EXPECT_EQ(board.hal().carry(37, {3}), 1u);
    EXPECT_TRUE(a.take().empty());
    EXPECT_EQ(b.take().size(), 2u);
}

// Frames between a controller channel and the line of trunk timeslot 37 pass
// only while the switch connects the two, each way on its own.
TEST_F(SwitchPaths, HdlcFramesPassBetweenAChannelAndALineOnlyThroughTheSwitch)
{
    Fd fd;
    uint32_t channel = allocate(fd);
    Line line;
    listen(37, line);

    const Frame up{0x02, 0x01, 0x7F};
    EXPECT_EQ(board.hal().carry(37, up), 0u);
    EXPECT_EQ(readOnce(fd).count, -EAGAIN) << "the channel is not connected to the timeslot";
    ASSERT_EQ(Board::write(fd.lowlevel_fd(), "\x01\x02", 2), 2);
    EXPECT_TRUE(line.take().empty());

    // The line's timeslot into the channel, and the channel into the line.
    ASSERT_EQ(connect(channel, 37), 0);
    EXPECT_EQ(board.hal().carry(37, up), 1u);
    EXPECT_EQ(readOnce(fd).octets, up);
    ASSERT_EQ(Board::write(fd.lowlevel_fd(), "\x03", 1), 1);
    EXPECT_TRUE(line.take().empty()) << "only one way is connected";
    ASSERT_EQ(connect(37, channel), 0);
    ASSERT_EQ(Board::write(fd.lowlevel_fd(), "\x04\x05", 2), 2);
    EXPECT_EQ(line.take(), (std::vector<std::pair<uint32_t, Frame>>{{37, {0x04, 0x05}}}));
    EXPECT_EQ(board.mcc().takeSent(channel).size(), 3u) << "the channel sent all three";

    // Cut again: nothing passes.
    ASSERT_EQ(idle(channel), 0);
    ASSERT_EQ(idle(37), 0);
    EXPECT_EQ(board.hal().carry(37, up), 0u);
    ASSERT_EQ(Board::write(fd.lowlevel_fd(), "\x06", 1), 1);
    EXPECT_TRUE(line.take().empty());
    EXPECT_EQ(readOnce(fd).count, -EAGAIN);

    // A channel that ends stops listening.
    ASSERT_EQ(connect(channel, 37), 0);
    fd.close();
    board.mcc().channels();
    EXPECT_EQ(board.hal().carry(37, up), 0u);
}

// The DSP engines hear on a timeslot what the switch connects to it.
TEST_F(SwitchPaths, TheDspEnginesHearOnlyWhatTheSwitchConnectsToTheirTimeslots)
{
    Fd dtmf = open("/dev/dtmf", O_RDONLY | O_NONBLOCK);
    dtmf_enable_params enable{5, 1};
    ASSERT_EQ(request(dtmf, DTMF_ENABLE_DETECTOR, &enable), 0);
    EXPECT_EQ(board.toneEngine().sound(37, 3), 0u);
    EXPECT_TRUE(board.voiceEngine().hearing(37).empty());

    ASSERT_EQ(connect(5, 37), 0);
    ASSERT_EQ(connect(2000, 37), 0);  // beyond the engines' timeslots
    EXPECT_EQ(board.toneEngine().hearing(37), std::vector<uint32_t>{5});
    EXPECT_EQ(board.voiceEngine().hearing(37), std::vector<uint32_t>{5});
    EXPECT_EQ(board.toneEngine().sound(37, 3), 1u);
    dtmf_event event = readRecord<dtmf_event>(dtmf);
    EXPECT_EQ(event.timeslot, 5u);
    EXPECT_EQ(event.code, 3u);
}

} // namespace
