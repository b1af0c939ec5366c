/*
 * Tests line ends. A line end takes the frames an HDLC channel sends out through the switch and
 * hands them to a wired partner, a socket peer or a capture file, and it delivers frames back
 * through the switch to the channel. The fixture sets a temporary path root for sockets and
 * captures, and allocates data channels whose own timeslot is connected both ways through
 * /dev/hal. Delivery is driven by lines.pump() or, for sockets, by multiplexer passes. Line ends
 * live in the shared lineEnds() registry, so the destructor removes them all before clearing the
 * root.
 */
#include "board/sim/line_end.h"

#include "board/hal_driver.h"
#include "board/mcc_driver.h"
#include "board/sim/control.h"
#include "framework/multiplexer.h"
#include "platform/paths.h"
#include "tests/board/sim/sim_support.h"
#include "tests/framework/test_support.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using namespace simtest;
using Board::Sim::LineEnd;
using Frame = std::vector<uint8_t>;

class LineEndTest : public SimulatedBoardTest {
protected:
    LineEndTest() { Platform::setRoot(root.path()); }
    ~LineEndTest() override
    {
        for (uint32_t output : lines.outputs())
            lines.remove(output);
        Platform::setRoot("");
    }

    // A controller channel as the HDLC channel makes one, receiving from
    // `in` and sending to `out` through the switch.
    int channel(Fd& fd, uint32_t in, uint32_t out)
    {
        // MCC_TIMESLOT gives the channel's own switch channel. The first connection makes output
        // `out` carry what the channel sends. The second makes the channel's output carry input
        // `in`, so frames on `in` reach it.
        fd = open("/dev/mcc/ctl");
        mcc_alloc_params params{MCC_TYPE_DATA, 512, 0, 1, 4};
        if (request(fd, MCC_ALLOCATE, &params) < 0)
            return -1;
        int self = request(fd, MCC_TIMESLOT, nullptr);
        connect(uint32_t(self), out);
        connect(in, uint32_t(self));
        return self;
    }
    void connect(uint32_t input, uint32_t output)
    {
        // The helper takes the input first, while the record takes the output first.
        hal_mux_connect_args args{output, input};
        EXPECT_EQ(request(hal, HAL_MUX_CONNECT, &args), 0);
    }
    void write(const Fd& fd, const Frame& frame) { Board::write(fd.lowlevel_fd(), frame.data(), frame.size()); }
    Frame read(const Fd& fd)
    {
        ReadResult r = readOnce(fd);
        // A failed or empty read gives an empty frame, so comparisons need no special case.
        return r.count > 0 ? r.octets : Frame();
    }
    std::string command(const std::string& line) { return Board::Sim::command(board, line); }

    testsupport::TempDir root;
    Board::Sim::LineEnds& lines = Board::Sim::lineEnds();
    Fd hal = open("/dev/hal");
};

TEST_F(LineEndTest, WiredLineEndsCarryFramesBetweenChannelsAlongTheSwitch)
{
    Fd a, b;
    // Each channel sends and receives on one timeslot, 16 and 48. The two line ends there are
    // wired to each other.
    int ca = channel(a, 16, 16);
    int cb = channel(b, 48, 48);
    ASSERT_GE(ca, 0);
    ASSERT_GE(cb, 0);
    EXPECT_EQ(command("line 16"), "ok\n");
    EXPECT_EQ(command("line 48"), "ok\n");
    EXPECT_EQ(command("wire 16 48"), "ok\n");

    write(a, {0x00, 0x01, 0x7F});
    lines.pump();
    EXPECT_EQ(read(b), (Frame{0x00, 0x01, 0x7F}));
    write(b, {0x02, 0x01, 0x73});
    lines.pump();
    EXPECT_EQ(read(a), (Frame{0x02, 0x01, 0x73}));

    // Lost on demand, whichever way they cross, then the line carries again.
    EXPECT_EQ(command("lose 16 2"), "ok\n");
    write(a, {1});
    write(b, {2});
    lines.pump();
    write(a, {3});
    lines.pump();
    EXPECT_EQ(read(b), Frame{3});
    EXPECT_EQ(read(a), Frame{});
    EXPECT_EQ(command("lines"), "16 in=16 wire 48 out=3 arrived=2 delivered=1 lost=2 unattached=0 refused=0 "
                                "losing=0\n48 in=48 wire 16 out=2 arrived=2 delivered=2 lost=0 unattached=0 "
                                "refused=0 losing=0\n"
                                "ok\n");

    // Without a switch path nothing reaches the channel.
    connect(48, 200);
    // Input 48 now feeds output 200 instead, and the channel's own output is disabled, so the
    // frame reaches no channel.
    hal_mux_disable_args off{uint32_t(cb)};
    EXPECT_EQ(request(hal, HAL_MUX_DISABLE, &off), 0);
    write(a, {4});
    lines.pump();
    EXPECT_EQ(read(b), Frame{});
}

TEST_F(LineEndTest, AnOutsideProgramTalksThroughTheSocket)
{
    Fd fd;
    // A BRI D channel: sent to output 300, received from input 301.
    ASSERT_GE(channel(fd, 301, 300), 0);
    std::string answer = command("line 300 301 socket");
    std::string path = root.path() + "/var/run/board-sim-line/300";
    EXPECT_EQ(answer, path + "\nok\n");

    // SOCK_SEQPACKET keeps each frame's boundaries. The pass lets the line end accept the peer.
    Fd peer(::socket(AF_UNIX, SOCK_SEQPACKET, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::connect(peer.lowlevel_fd(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    multiplexer.pass(0);
    EXPECT_EQ(command("lines").substr(0, 36), "300 in=301 socket (peer connected) o");

    Frame in{0xFE, 0xFF, 0x03, 0x0F, 0x12, 0x34, 0x02, 0x81};
    ASSERT_EQ(::send(peer.lowlevel_fd(), in.data(), in.size(), 0), ssize_t(in.size()));
    multiplexer.pass(0);
    EXPECT_EQ(read(fd), in);

    write(fd, {0xFC, 0xFF, 0x03});
    multiplexer.pass(0);
    uint8_t buffer[64];
    EXPECT_EQ(::recv(peer.lowlevel_fd(), buffer, sizeof buffer, MSG_DONTWAIT), 3);

    // The peer goes: frames leave with nothing beyond.
    peer.close();
    multiplexer.pass(0);
    write(fd, {0xFC, 0xFF, 0x03});
    multiplexer.pass(0);
    EXPECT_EQ(lines.find(300)->counters().unattached, 1u);
    EXPECT_EQ(command("unline 300"), "ok\n");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(LineEndTest, TapWritesAPcapWithTheLinkType)
{
    Fd fd;
    ASSERT_GE(channel(fd, 17, 17), 0);
    EXPECT_EQ(command("line 17"), "ok\n");
    EXPECT_EQ(command("tap 17 mtp2 ss7.pcap"), "ok\n");
    write(fd, {0x80, 0x80, 0x00});
    lines.pump();
    EXPECT_EQ(command("tap 17 off"), "ok\n");
    std::ifstream file(root.path() + "/ss7.pcap", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A pcap file holds a 24-byte header, then a 16-byte record header and the 3 frame bytes. The
    // link type sits at offset 20 and the captured length at offset 32, which is 24 plus 8.
    ASSERT_EQ(bytes.size(), 24u + 16u + 3u);
    uint32_t magic, network, length;
    std::memcpy(&magic, &bytes[0], 4);
    std::memcpy(&network, &bytes[20], 4);
    std::memcpy(&length, &bytes[32], 4);
    EXPECT_EQ(magic, 0xA1B2C3D4u);
    EXPECT_EQ(network, 140u);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(bytes.back(), 0x00);
}

TEST_F(LineEndTest, CommandsRefuseWhatTheyCannotDo)
{
    // Bad or missing channels and arguments are refused before any line end is touched.
    struct Case {
        const char* line;
        const char* answer;
    } cases[] = {
        {"line 16384", "error: bad switch channel '16384' (0..16383)\n"},
        {"line x", "error: bad switch channel 'x' (0..16383)\n"},
        {"lose 5 1", "error: no line end on 5\n"},
        {"unline 5", "error: no line end on 5\n"},
        {"wire 5", "error: usage: wire <output> <output>|none\n"},
        {"tap 5 lapd x", "error: no line end on 5\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(command(c.line), c.answer) << c.line;
    EXPECT_EQ(command("line 5"), "ok\n");
    EXPECT_EQ(command("wire 5 5"), "error: a line end cannot be wired to itself\n");
    EXPECT_EQ(command("lose 5 many"), "error: bad frame count 'many'\n");
    EXPECT_EQ(command("lose 5 1 sideways"), "error: a loss strikes frames going in or out, not 'sideways'\n");
    EXPECT_EQ(command("lose 5 1 out"), "ok\n");
    // A capture name that climbs out of the root is refused.
    EXPECT_EQ(command("tap 5 lapd ../outside.pcap"), "error: a capture file name may not leave the path root\n");
    EXPECT_EQ(command("tap 5 q931 x"), "error: usage: tap <output> lapd|mtp2 <file>|off\n");
    EXPECT_NE(command("help").find("line <output> [<input>] [socket]\n"), std::string::npos);
}

} // namespace
