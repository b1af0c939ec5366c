// The simulated RTP-extension device: channels, the shared radio network,
// the receive status, the filter, faults and the control commands.
#include "board/rtp_ext_driver.h"
#include "board/sim/control.h"
#include "tests/board/sim/sim_support.h"

#include <arpa/inet.h>

#include <string>
#include <vector>

namespace {

using namespace simtest;
using Octets = std::vector<uint8_t>;

class RtpExtTest : public SimulatedBoardTest {
protected:
    // Opens a channel, initializes it with the gateway etype and attaches a session with fd_rtp
    // fdRtp and pid 77. A failing step is recorded without stopping the test, so the descriptor is
    // returned either way.
    Fd attached(int32_t fdRtp)
    {
        Fd fd = open("/dev/rtp_ext");
        rtp_ext_init_params init{rtp_ext_gateway_etype};
        rtp_ext_attach_session_params session{fdRtp, 77};
        EXPECT_EQ(request(fd, RTP_EXT_INIT, &init), 0);
        EXPECT_EQ(request(fd, RTP_EXT_ATTACH, &session), 0);
        return fd;
    }
    rtp_ext_rx_status status(const Fd& fd)
    {
        // Prefilled with 9s, so a request that left the record untouched would show as a mismatch
        // rather than as zeros.
        rtp_ext_rx_status s{9, 9, 9};
        EXPECT_EQ(request(fd, RTP_EXT_RX_STATUS, &s), 0);
        return s;
    }
    // Bound after the base constructor's power cycle, so it refers to the engine of the fresh
    // board.
    Board::Sim::RtpExt& ext = board.rtpExt();
};

TEST_F(RtpExtTest, AttachedChannelsShareOneRadioNetwork)
{
    // Names the session that a attaches (fd_rtp 1, pid 77), so its packets arrive with ssrc 0xAA
    // from 10.0.0.5.
    ext.station(1, 77, 0xAA, inet_addr("10.0.0.5"));
    Fd a = attached(1), b = attached(2), c = attached(3);
    Fd initOnly = open("/dev/rtp_ext");
    rtp_ext_init_params init{1};
    // This channel is initialized but has no session, so it never joins the network.
    ASSERT_EQ(request(initOnly, RTP_EXT_INIT, &init), 0);

    const Octets packet{0x81, 0x00, 0x00, 0x00};
    ASSERT_EQ(Board::write(a.lowlevel_fd(), packet.data(), packet.size()), 4);
    for (const Fd* to : {&b, &c}) {
        // Before the read, the status describes the packet at the head of the queue; once the
        // queue is empty its ssrc reads 0.
        rtp_ext_rx_status s = status(*to);
        EXPECT_EQ(s.ssrc, 0xAAu);
        EXPECT_EQ(s.addr, inet_addr("10.0.0.5"));
        EXPECT_EQ(readOnce(*to).octets, packet);
        EXPECT_EQ(status(*to).ssrc, 0u) << "an empty queue";
        EXPECT_EQ(readOnce(*to).count, -EAGAIN);
    }
    EXPECT_EQ(readOnce(a).count, -EAGAIN) << "not back to the sender";
    EXPECT_EQ(readOnce(initOnly).count, -EAGAIN) << "not to a channel without a session";

    // An unnamed session's identity follows its descriptor number.
    ASSERT_EQ(Board::write(b.lowlevel_fd(), packet.data(), packet.size()), 4);
    // b's session (fd_rtp 2) has no station entry, so its packets carry ssrc 0x1002 and come from
    // 10.0.0.3.
    EXPECT_EQ(status(a).ssrc, 0x1002u);
    EXPECT_EQ(status(a).addr, inet_addr("10.0.0.3"));
    // Every packet a channel wrote is captured in order, which makes two so far.
    ASSERT_EQ(ext.sent().size(), 2u);
    EXPECT_EQ(ext.sent().back().ssrc, 0x1002u);
}

TEST_F(RtpExtTest, RequestsCheckTheChannelsState)
{
    Fd fd = open("/dev/rtp_ext");
    rtp_ext_attach_session_params session{4, 5};
    rtp_ext_init_params init{rtp_ext_gateway_etype};
    const Octets packet{0x81, 0, 0, 0};
    EXPECT_EQ(request(fd, RTP_EXT_ATTACH, &session), -EINVAL) << "before init";
    // Writing on a channel that was never initialized fails with EBADFD.
    EXPECT_EQ(Board::write(fd.lowlevel_fd(), packet.data(), packet.size()), -1);
    EXPECT_EQ(errno, EBADFD);
    EXPECT_EQ(request(fd, RTP_EXT_DETACH, &session), -EINVAL);
    EXPECT_EQ(request(fd, RTP_EXT_INIT, &init), 0);
    EXPECT_EQ(request(fd, RTP_EXT_ATTACH, &session), 0);
    EXPECT_EQ(request(fd, RTP_EXT_ATTACH, &session), -EINVAL) << "attached already";
    EXPECT_EQ(request(fd, RTP_EXT_DETACH, &session), 0);
    // The injected fault fails only this INIT. The channel stays initialized and detached, as the
    // dump shows.
    ext.failRequest(RTP_EXT_INIT, EIO);
    EXPECT_EQ(request(fd, RTP_EXT_INIT, &init), -EIO);
    EXPECT_EQ(Board::Sim::command(board, "rtpext channels"),
              "inited=yes etype=4919 attached=no filter=none filtered_out=0 pending=0\nok\n");
    const std::vector<std::string> lines = ext.requestLines();
    ASSERT_FALSE(lines.empty());
    // The log starts with the first request, the refused attach, together with its errno text.
    EXPECT_EQ(lines.front(), "RTP_EXT_ATTACH fd_rtp=4 pid_rtp=5 -> -1 (Invalid argument)");
}

TEST_F(RtpExtTest, TheFilterActsAtDelivery)
{
    Fd a = attached(1);
    rtp_ext_filter_params filter{inet_addr("10.0.0.9"), 0};
    ASSERT_EQ(request(a, RTP_EXT_SET_FILTER, &filter), 0);
    EXPECT_EQ(ext.inject(1, inet_addr("10.0.0.8"), {0x81, 0, 0, 0}), 0u);
    EXPECT_EQ(ext.inject(2, inet_addr("10.0.0.9"), {0x82, 0, 0, 0}), 1u);
    EXPECT_EQ(status(a).ssrc, 2u);
    ASSERT_EQ(request(a, RTP_EXT_CLEAR_FILTER, &filter), 0);
    EXPECT_EQ(ext.inject(1, inet_addr("10.0.0.8"), {0x81, 0, 0, 0}), 1u);
    // The earlier drop is counted against the channel even after the filter is cleared.
    EXPECT_EQ(ext.channels().at(0).filteredOut, 1u);
    // The queue keeps arrival order: the ssrc 2 packet comes out first, then the ssrc 1 packet.
    EXPECT_EQ(readOnce(a).octets, (Octets{0x82, 0, 0, 0}));
    EXPECT_EQ(status(a).ssrc, 1u);
}

TEST_F(RtpExtTest, ControlCommandsInjectAndCapture)
{
    Fd a = attached(1), b = attached(2);
    // The inject command takes an ssrc, a dotted address and hex octets; the packet reaches both
    // attached channels.
    EXPECT_EQ(Board::Sim::command(board, "rtpext inject 0x10 10.0.0.7 81000000"), "reached 2\nok\n");
    EXPECT_EQ(status(b).addr, inet_addr("10.0.0.7"));
    EXPECT_EQ(readOnce(a).octets, (Octets{0x81, 0, 0, 0}));
    const Octets packet{0x82, 0x01};
    ASSERT_EQ(Board::write(b.lowlevel_fd(), packet.data(), packet.size()), 2);
    // "rtpext sent" lists the captured writes and drains them, which is why the second call prints
    // only ok.
    EXPECT_EQ(Board::Sim::command(board, "rtpext sent"), "ssrc=0x00001002 addr=10.0.0.3 8201\nok\n");
    EXPECT_EQ(Board::Sim::command(board, "rtpext sent"), "ok\n");
    struct Case {
        const char* line;
        const char* answer;
    } const bad[] = {
        {"rtpext inject x 10.0.0.7 81", "error: an ssrc is a number of 32 bits\n"},
        {"rtpext inject 1 10.0.0 81", "error: an address is a.b.c.d\n"},
        {"rtpext inject 1 10.0.0.7 8", "error: a packet is 1 to 1024 pairs of hex digits\n"},
        {"rtpext inject 0x100000000 10.0.0.7 81", "error: an ssrc is a number of 32 bits\n"},
    };
    // Each malformed argument gets its own error line; 0x100000000 needs 33 bits.
    for (const Case& c : bad)
        EXPECT_EQ(Board::Sim::command(board, c.line), c.answer) << c.line;
    // An unknown subcommand answers with a usage error; only its prefix is compared.
    EXPECT_EQ(Board::Sim::command(board, "rtpext what").compare(0, 13, "error: usage:"), 0);
}

} // namespace
