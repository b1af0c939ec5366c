/*
 * Exercises the simulated HDLC controller device at /dev/mcc/ctl through the board seam. The tests
 * cover giving each open its own channel, refusing bad parameters, carrying one frame per write
 * and per read, pushing back while a channel is held, and freeing the channel when the open's last
 * descriptor closes. The fixture's allocate sends MCC_ALLOCATE and then MCC_TIMESLOT on a fresh
 * open, so it yields either a negative errno or the switch channel number. The tests then check
 * the outcome through board.mcc().
 */
#include "board/mcc_driver.h"
#include "tests/board/sim/sim_support.h"

namespace {

using namespace simtest;
using Board::Sim::Mcc;
using Frame = Mcc::Frame;

class MccDevice : public SimulatedBoardTest {
protected:
    // Opens and allocates a channel as the HDLC channel does; its switch channel.
    int allocate(Fd& fd, uint32_t type = MCC_TYPE_SS7, uint32_t packetSize = 512)
    {
        fd = open("/dev/mcc/ctl");
        // Fields in order are type, packet size, a reserved word that must be zero, receive
        // threshold 1 and transmit threshold 4; the first test reads them back from the request
        // log.
        mcc_alloc_params params{type, packetSize, 0, 1, 4};
        int result = request(fd, MCC_ALLOCATE, &params);
        // MCC_TIMESLOT is only sent after a successful allocation, so a refused allocation returns
        // its own errno (-EBUSY, -ENOSPC) rather than the -EINVAL a channel-less open gives.
        return result < 0 ? result : request(fd, MCC_TIMESLOT, nullptr);
    }
    ssize_t send(const Fd& fd, const Frame& frame)
    {
        ssize_t n = Board::write(fd.lowlevel_fd(), frame.data(), frame.size());
        // errno is read at once, before any later call can overwrite it, so a failed write becomes
        // -errno just as request() reports a failed ioctl.
        return n < 0 ? -errno : n;
    }
};

TEST_F(MccDevice, GivesEachAllocationAChannelWithASwitchChannelOfItsOwn)
{
    Fd first, second;
    int a = allocate(first);
    int b = allocate(second, MCC_TYPE_BRI);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_NE(a, b);
    // The board lists exactly the two channels now allocated, the first open's before the
    // second's.
    EXPECT_EQ(board.mcc().channels(), (std::vector<uint32_t>{uint32_t(a), uint32_t(b)}));
    const Mcc::Channel* channel = board.mcc().channel(b);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->params.type, MCC_TYPE_BRI);
    EXPECT_EQ(channel->params.packet_size, 512u);
    EXPECT_EQ(channel->params.tx_threshold, 4u);
    const std::vector<std::string> lines = board.mcc().requestLines();
    ASSERT_FALSE(lines.empty());
    // The front of the log is the first allocation, the SS7 one made with the default arguments,
    // showing every record field and its result 0.
    EXPECT_EQ(lines.front(),
              "MCC_ALLOCATE type=3 packet_size=512 reserved=0 rx_threshold=1 tx_threshold=4 -> 0");
}

TEST_F(MccDevice, RefusesAllocationsItCannotMake)
{
    Fd fd = open("/dev/mcc/ctl");
    // Without an allocation on this open there is no channel to name, so the timeslot query is
    // refused.
    EXPECT_EQ(request(fd, MCC_TIMESLOT, nullptr), -EINVAL) << "no channel yet";
    struct Case {
        const char* what;
        mcc_alloc_params params;
    } cases[] = {
        {"type 4", {4, 512, 0, 1, 4}},
        {"packet size 0", {MCC_TYPE_DATA, 0, 0, 1, 4}},
        {"packet size too large", {MCC_TYPE_DATA, Mcc::MaxPacketSize + 1, 0, 1, 4}},
        {"reserved word set", {MCC_TYPE_DATA, 512, 7, 1, 4}},
    };
    // Every bad record is refused on the same open and none leaves a channel behind, which is why
    // the good allocation that follows can still succeed.
    for (Case& c : cases)
        EXPECT_EQ(request(fd, MCC_ALLOCATE, &c.params), -EINVAL) << c.what;

    mcc_alloc_params good{MCC_TYPE_DATA, 512, 0, 1, 1};
    ASSERT_EQ(request(fd, MCC_ALLOCATE, &good), 0);
    EXPECT_EQ(request(fd, MCC_ALLOCATE, &good), -EBUSY) << "one channel per open";

    // The single slot is already taken by fd's channel, so a second open has no room.
    board.mcc().setCapacity(1);
    Fd other;
    EXPECT_EQ(allocate(other), -ENOSPC);
}

TEST_F(MccDevice, CarriesOneFramePerWriteAndOnePerRead)
{
    Fd fd;
    // A packet size of 8 makes the 9-octet frame below too large for the channel on both the
    // sending and the receiving side.
    int channel = allocate(fd, MCC_TYPE_SS7, 8);
    ASSERT_GE(channel, 0);
    EXPECT_EQ(send(fd, {1}), 1);
    EXPECT_EQ(send(fd, {2, 2}), 2);
    EXPECT_EQ(send(fd, {3, 3, 3}), 3);
    // takeSent returns the frames in write order, each kept whole, and drains them; the second
    // call finds nothing.
    EXPECT_EQ(board.mcc().takeSent(channel), (std::vector<Frame>{{1}, {2, 2}, {3, 3, 3}}));
    EXPECT_TRUE(board.mcc().takeSent(channel).empty());
    EXPECT_EQ(send(fd, Frame(9, 0)), -EMSGSIZE);
    EXPECT_EQ(send(fd, {}), -EINVAL);

    ASSERT_TRUE(board.mcc().receive(channel, {0xA}));
    ASSERT_TRUE(board.mcc().receive(channel, {0xB, 0xB}));
    ASSERT_TRUE(board.mcc().receive(channel, {0xC, 0xC, 0xC}));
    // receive refuses an empty frame, an oversized one and a channel number that was never
    // allocated, and queues nothing for any of them.
    EXPECT_FALSE(board.mcc().receive(channel, {})) << "an empty frame would read as end of file";
    EXPECT_FALSE(board.mcc().receive(channel, Frame(9, 0)));
    EXPECT_FALSE(board.mcc().receive(channel + 1, {1}));
    EXPECT_EQ(readOnce(fd).octets, Frame{0xA});
    EXPECT_EQ(readOnce(fd).octets, (Frame{0xB, 0xB}));
    EXPECT_EQ(readOnce(fd).octets, (Frame{0xC, 0xC, 0xC}));
    EXPECT_EQ(readOnce(fd).count, -EAGAIN);
    // Only the three frames that were accepted are counted.
    EXPECT_EQ(board.mcc().channel(channel)->receivedCount, 3u);
}

TEST_F(MccDevice, AHeldChannelPushesBackWithEagainAndLosesPollout)
{
    Fd fd;
    int channel = allocate(fd);
    ASSERT_GE(channel, 0);
    // While held, the channel sends nothing, so writes pile up in its queue.
    board.mcc().hold(channel, true);
    EXPECT_EQ(ready(fd, POLLOUT), POLLOUT);

    int written = 0;
    ssize_t last = 0;
    // Each frame is filled with its own index truncated to a byte; the 100000 bound ends the loop
    // if the channel never pushes back.
    while (written < 100000 && (last = send(fd, Frame(64, uint8_t(written)))) > 0)
        ++written;
    EXPECT_EQ(last, -EAGAIN);
    EXPECT_GT(written, 0);
    EXPECT_EQ(ready(fd, POLLOUT), 0);
    EXPECT_TRUE(board.mcc().takeSent(channel).empty());

    board.mcc().hold(channel, false);
    // Releasing the hold sends the queued frames, which brings POLLOUT back.
    EXPECT_EQ(ready(fd, POLLOUT), POLLOUT);
    std::vector<Frame> sent = board.mcc().takeSent(channel);
    ASSERT_EQ(sent.size(), static_cast<size_t>(written));
    // Every accepted write arrives. For example, with written frames queued, the last is filled
    // with (written - 1) truncated to a byte.
    EXPECT_EQ(sent.back(), Frame(64, uint8_t(written - 1)));
}

TEST_F(MccDevice, AChannelEndsWithTheLastDescriptorOfItsOpen)
{
    Fd fd;
    int channel = allocate(fd);
    ASSERT_GE(channel, 0);
    // The copy is a second descriptor on the same open file, so the channel belongs to both.
    Fd copy = fd;
    fd.close();
    EXPECT_NE(board.mcc().channel(channel), nullptr) << "the duplicate keeps it";
    copy.close();
    EXPECT_EQ(board.mcc().channel(channel), nullptr);
    EXPECT_TRUE(board.mcc().channels().empty());

    board.mcc().setCapacity(1);
    Fd again;
    // With capacity 1 and no channel left, the released number is handed out again.
    EXPECT_EQ(allocate(again), channel) << "the freed channel is allocated anew";
}

} // namespace
