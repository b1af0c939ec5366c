/*
 * Drives the simulated board's text control commands and its socket endpoint, and checks that what
 * a command sets is what the driver requests then see, and the reverse. ControlCommands passes
 * lines straight to Board::Sim::command on the fixture's board. ControlEndpointTest puts the
 * endpoint under a temporary path root and serves it with the event loop, so that socket clients,
 * the watchdog node and the client program reach it as a person would. Switch connections,
 * detectors and open channels are set up inside each test before the commands that inspect them.
 */
#include "board/hal_driver.h"
#include "board/mcc_driver.h"
#include "board/sim/control.h"
#include "board/tonec_driver.h"
#include "framework/multiplexer.h"
#include "tests/board/sim/sim_support.h"
#include "tests/framework/loop_support.h"
#include "tests/framework/test_support.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

using namespace simtest;
using Board::Sim::ControlEndpoint;
using Board::Sim::WatchdogNode;

class ControlCommands : public SimulatedBoardTest {
protected:
    // Runs each line as a command and returns the transcript: "> line" then
    // the answer.
    std::string transcript(std::initializer_list<const char*> lines)
    {
        std::string text;
        // Each answer already ends in a newline, whether "ok\n" or an error line, so the lines are
        // joined with no separator and the transcript keeps one line per entry.
        for (const char* line : lines)
            text += std::string("> ") + line + '\n' + Board::Sim::command(board, line);
        return text;
    }
};

TEST_F(ControlCommands, InspectTheSwitchAndTheRequestLog)
{
    // Before any command runs, output 8200 is connected to input 37 and output 8201 is given the
    // constant 0xD5. The transcript can then show a connected output, a constant output and one
    // still disabled.
    Fd hal = open("/dev/hal");
    hal_mux_connect_args connect{8200, 37};
    ASSERT_EQ(request(hal, HAL_MUX_CONNECT, &connect), 0);
    hal_mux_value_args write{8201, 0xD5};
    ASSERT_EQ(request(hal, HAL_MUX_WRITE, &write), 0);

    // "drive 37 0x5a" changes what input 37 carries, so the second "mux 8200" shows 0x5A where the
    // first showed the undriven 0xFF. "log hal 1" lists only the newest request, the write with
    // 213, which is 0xD5. 16384 is one past the highest channel, 16383.
    EXPECT_EQ(transcript({"mux 8200", "drive 37 0x5a", "mux 8200", "mux 8201", "mux 9000", "log hal 1",
                          "clock", "mux 16384"}),
              "> mux 8200\n"
              "output 8200: connected to 37, carries 0xFF\n"
              "ok\n"
              "> drive 37 0x5a\n"
              "ok\n"
              "> mux 8200\n"
              "output 8200: connected to 37, carries 0x5A\n"
              "ok\n"
              "> mux 8201\n"
              "output 8201: constant 0xD5, carries 0xD5\n"
              "ok\n"
              "> mux 9000\n"
              "output 9000: disabled, carries 0xFF\n"
              "ok\n"
              "> log hal 1\n"
              "HAL_MUX_WRITE output=8201 value=213 -> 0\n"
              "ok\n"
              "> clock\n"
              "bus clock source 4\n"
              "ok\n"
              "> mux 16384\n"
              "error: bad number '16384' (0..16383)\n");
}

// The board status of the monitoring requests: set through the socket, read
// by the requests; the LED octet the other way round.
TEST_F(ControlCommands, SetTheDipAndPowerAndShowTheLeds)
{
    Fd hal = open("/dev/hal");
    // The LED octet goes in through the device and comes out through the "led" command, while dip
    // and power go the other way. "power 256" fails the 0..255 range and leaves 4 in place.
    uint8_t led = 0x30;
    ASSERT_EQ(request(hal, HAL_LED_WRITE, &led), 0);
    EXPECT_EQ(transcript({"dip", "dip 165", "power 4", "led", "power 256"}),
              "> dip\ndip 0\nok\n"
              "> dip 165\ndip 165\nok\n"
              "> power 4\npower 4\nok\n"
              "> led\nled 0x30\nok\n"
              "> power 256\nerror: bad number '256' (0..255)\n");
    // The monitoring requests read back exactly what the commands set: 165 and 4.
    uint8_t dip = 0, power = 0;
    ASSERT_EQ(request(hal, HAL_DIP_READ, &dip), 0);
    ASSERT_EQ(request(hal, HAL_POWER_READ, &power), 0);
    EXPECT_EQ(dip, 165);
    EXPECT_EQ(power, 4);
}

TEST_F(ControlCommands, InjectEventsThatReachTheReaders)
{
    // Every reader is made ready first: a DTMF detector on timeslot 5 with id 3, CAS running on
    // trunk 1 with channel 5 open and tx 0xD, and an SS7 HDLC channel that has sent one frame. The
    // injected events then have somewhere to go.
    Fd dtmf = open("/dev/dtmf", O_RDONLY | O_NONBLOCK);
    dtmf_enable_params enable{5, 3};
    ASSERT_EQ(request(dtmf, DTMF_ENABLE_DETECTOR, &enable), 0);
    Fd cas = open("/dev/e1-cas");
    ASSERT_EQ(requestValue(cas, CAS_OPEN_TRUNK, 1), 0);
    cas_channel_config config{{1, 5, 0, 0xD, {0, 0}}, 0};
    ASSERT_EQ(request(cas, CAS_CONFIG_CHANNEL, &config), 0);
    Fd mcc = open("/dev/mcc/ctl");
    mcc_alloc_params params{MCC_TYPE_SS7, 512, 0, 1, 4};
    ASSERT_EQ(request(mcc, MCC_ALLOCATE, &params), 0);
    uint8_t frame[] = {0x01, 0xFE};
    ASSERT_EQ(Board::write(mcc.lowlevel_fd(), frame, sizeof frame), 2);

    // Timeslot 6 has no detector, so its digit is refused. CAS channel 1/6 is not open, so its
    // change is kept rather than reported. "e1 2 ais" alarms trunk 2 alone yet prints all four
    // trunks. The hex in "hdlc" may mix cases, and "sent 12288" shows the frame written before the
    // transcript.
    EXPECT_EQ(transcript({"dtmf 5 7", "dtmf 6 7", "cas 1 5 9", "cas 1 6 9", "e1 2 ais", "hdlc 12288 0a0B",
                          "sent 12288", "channels"}),
              "> dtmf 5 7\n"
              "ok\n"
              "> dtmf 6 7\n"
              "error: no detector runs on timeslot 6\n"
              "> cas 1 5 9\n"
              "reported\n"
              "ok\n"
              "> cas 1 6 9\n"
              "kept: the channel is not open\n"
              "ok\n"
              "> e1 2 ais\n"
              "trunk 0 normal slips=0 lossBF=0 lossCarrier=0 ais=0 rai=0 tclk=0\n"
              "trunk 1 normal slips=0 lossBF=0 lossCarrier=0 ais=0 rai=0 tclk=0\n"
              "trunk 2 ais slips=0 lossBF=0 lossCarrier=0 ais=1 rai=0 tclk=0\n"
              "trunk 3 normal slips=0 lossBF=0 lossCarrier=0 ais=0 rai=0 tclk=0\n"
              "ok\n"
              "> hdlc 12288 0a0B\n"
              "ok\n"
              "> sent 12288\n"
              "01FE\n"
              "ok\n"
              "> channels\n"
              "12288 type=3 packet_size=512 held=no sent=1 received=1\n"
              "ok\n");

    // Each injected event arrives as a record. The digit carries the detector's id 3, the CAS
    // change carries the new rx 9 beside the configured tx 0xD, and the HDLC octets come out as
    // the command gave them.
    dtmf_event digit = readRecord<dtmf_event>(dtmf);
    EXPECT_EQ(digit.code, 7u);
    EXPECT_EQ(digit.id, 3u);
    cas_channel change = readRecord<cas_channel>(cas);
    EXPECT_EQ(change.rx, 9);
    EXPECT_EQ(change.tx, 0xD);
    EXPECT_EQ(readOnce(mcc).octets, (std::vector<uint8_t>{0x0A, 0x0B}));
}

// A line's frame follows the switch: it reaches the HDLC channel only once
// the channel's output is connected to the line's timeslot.
TEST_F(ControlCommands, ALineFrameReachesTheChannelsTheSwitchConnects)
{
    Fd mcc = open("/dev/mcc/ctl");
    mcc_alloc_params params{MCC_TYPE_SS7, 512, 0, 1, 4};
    ASSERT_EQ(request(mcc, MCC_ALLOCATE, &params), 0);
    // No switch output carries input 37 to the channel yet, so the frame reaches no channel.
    EXPECT_EQ(Board::Sim::command(board, "carry 37 0102"), "reached 0\nok\n");
    Fd hal = open("/dev/hal");
    hal_mux_connect_args connect{12288, 37};
    ASSERT_EQ(request(hal, HAL_MUX_CONNECT, &connect), 0);
    // Once output 12288 is connected to input 37, the same frame reaches the one channel.
    EXPECT_EQ(Board::Sim::command(board, "carry 37 0102"), "reached 1\nok\n");
    EXPECT_EQ(readOnce(mcc).octets, (std::vector<uint8_t>{0x01, 0x02}));
    // An odd number of hex digits is refused before anything is sent.
    EXPECT_EQ(Board::Sim::command(board, "carry 37 01x"), "error: a frame is pairs of hex digits\n");
}

TEST_F(ControlCommands, SetFaultsOnDevices)
{
    // "absent" takes the short device name and makes open fail. "heal" takes the full path and
    // clears the fault.
    EXPECT_EQ(Board::Sim::command(board, "absent dsp on"), "ok\n");
    EXPECT_FALSE(open("/dev/dsp").is_valid());
    EXPECT_EQ(Board::Sim::command(board, "heal /dev/dsp"), "ok\n");

    // "always" keeps the failure for every HAL_SPI_READ, so both requests below fail. The read
    // fault is given as a number, and the read that follows returns -EIO.
    EXPECT_EQ(Board::Sim::command(board, "fail hal HAL_SPI_READ ENODEV always"), "ok\n");
    EXPECT_EQ(Board::Sim::command(board, "fail hal read 5 2"), "ok\n");
    Fd hal = open("/dev/hal");
    hal_spi_args spi{0, 0x33, 0xFF};
    EXPECT_EQ(request(hal, HAL_SPI_READ, &spi), -ENODEV);
    EXPECT_EQ(request(hal, HAL_SPI_READ, &spi), -ENODEV);
    EXPECT_EQ(readOnce(hal).count, -EIO);

    // Each refusal names the word it could not take: an unknown request, error name, device or
    // command, too few arguments for spi, and an empty line.
    EXPECT_EQ(transcript({"fail hal HAL_BOGUS EIO", "fail hal read ENOSUCH", "fail nodevice open EIO", "frobnicate",
                          "spi 3", ""}),
              "> fail hal HAL_BOGUS EIO\n"
              "error: /dev/hal knows no request 'HAL_BOGUS'\n"
              "> fail hal read ENOSUCH\n"
              "error: no error number 'ENOSUCH'\n"
              "> fail nodevice open EIO\n"
              "error: no device 'nodevice'\n"
              "> frobnicate\n"
              "error: no command 'frobnicate' (try help)\n"
              "> spi 3\n"
              "error: usage: spi <line> <register> [value]\n"
              "> \n"
              "error: empty command\n");
}

// The endpoint itself, served by the event loop under a root of the test's own.
class ControlEndpointTest : public SimulatedBoardTest {
protected:
    // The root covers the whole test, so the socket and the watchdog node are made inside the
    // temporary directory.
    testsupport::TempDir root;
    testsupport::ScopedRoot scoped{root.path()};
};

// Returns a closed Fd when the connection fails, so callers check is_valid(). On success the
// socket is made non-blocking, so reads inside runUntil loops return at once instead of stalling
// the loop that serves the endpoint.
Fd connectTo(const std::string& path)
{
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy stops one byte short of the array, so the zeroed last byte stays a terminator. A
    // longer path is cut short and names a different node.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd.lowlevel_fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        fd.close();
    else
        fd.NonBlock();
    return fd;
}

TEST_F(ControlEndpointTest, AnswersCommandLinesOverItsOwnerOnlySocket)
{
    ControlEndpoint endpoint(board);
    ASSERT_TRUE(endpoint.start());
    // The socket node must exist under the path root with owner-only permissions, 0600.
    std::string path = Platform::path(ControlEndpoint::SocketPath);
    struct stat node;
    ASSERT_EQ(stat(path.c_str(), &node), 0);
    EXPECT_TRUE(S_ISSOCK(node.st_mode));
    EXPECT_EQ(node.st_mode & 0777, 0600u);

    Fd client = connectTo(path);
    ASSERT_TRUE(client.is_valid());
    // One command split over two writes, then two in one write.
    ASSERT_EQ(::write(client.lowlevel_fd(), "mu", 2), 2);
    ASSERT_TRUE(testsupport::runUntil([&] { return endpoint.clients() == 1; }));
    std::string rest = "x 8200\nclock\nnope\n";
    ASSERT_EQ(::write(client.lowlevel_fd(), rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));

    std::string answer;
    // Reads whatever is waiting without blocking. It ends the wait once the last answer, the error
    // for "nope", has arrived, and the answers come back in command order.
    auto collect = [&] {
        char buffer[512];
        ssize_t n;
        while ((n = ::read(client.lowlevel_fd(), buffer, sizeof buffer)) > 0)
            answer.append(buffer, static_cast<size_t>(n));
        return answer.find("error: ") != std::string::npos;
    };
    ASSERT_TRUE(testsupport::runUntil(collect));
    EXPECT_EQ(answer,
              "output 8200: disabled, carries 0xFF\nok\n"
              "bus clock source 4\nok\n"
              "error: no command 'nope' (try help)\n");

    // Stopping the endpoint removes its socket node as well as closing it.
    endpoint.stop();
    EXPECT_NE(stat(path.c_str(), &node), 0) << "the socket is removed";
}

TEST_F(ControlEndpointTest, DropsAClientWhoseLineHasNoEnd)
{
    ControlEndpoint endpoint(board);
    ASSERT_TRUE(endpoint.start());
    Fd client = connectTo(Platform::path(ControlEndpoint::SocketPath));
    // The line is longer than MaxLine and never ends, so the endpoint drops the client.
    // MSG_NOSIGNAL keeps the send from raising SIGPIPE if the endpoint has already closed.
    std::string endless(ControlEndpoint::MaxLine + 100, 'x');
    ASSERT_GT(::send(client.lowlevel_fd(), endless.data(), endless.size(), MSG_NOSIGNAL), 0);
    char octet;
    // A read of 0 is the end of stream that shows the endpoint closed the connection.
    ASSERT_TRUE(testsupport::runUntil([&] { return ::read(client.lowlevel_fd(), &octet, 1) == 0; }));
}

TEST_F(ControlEndpointTest, MakesNoNodesWithoutARootOfItsOwn)
{
    // An empty root makes both the endpoint and the watchdog node refuse to start, and the reason
    // goes to standard error.
    testsupport::ScopedRoot none("");
    testsupport::Capture errors(std::cerr);
    ControlEndpoint endpoint(board);
    WatchdogNode node(board.watchdog());
    EXPECT_FALSE(endpoint.start());
    EXPECT_FALSE(node.start());
    EXPECT_NE(errors.text().find("no path root of its own"), std::string::npos);
}

// The event loop writes to the watchdog node as to the board's device.
TEST_F(ControlEndpointTest, HandsWhatTheLoopWritesToTheWatchdog)
{
    WatchdogNode node(board.watchdog());
    ASSERT_TRUE(node.start());
    // The script ends the loop from its callback. Run therefore starts the watchdog, pings it at
    // least once and stops it. drain hands the node's pending writes to the simulated watchdog
    // before its command list is read.
    testsupport::DpcScript stopAtOnce([](int) { multiplexer.terminate(); });
    multiplexer.run(true, true);
    node.drain();
    std::deque<std::string> commands = board.watchdog().commands();
    ASSERT_GE(commands.size(), 3u);
    EXPECT_EQ(commands.front(), "START");
    EXPECT_EQ(commands[1], "PING");
    EXPECT_EQ(commands.back(), "STOP");
    EXPECT_FALSE(board.watchdog().running());
}

// The command-line client, as README tells a person to use it.
TEST_F(ControlEndpointTest, TheClientProgramPrintsTheAnswerAndExitsByIt)
{
    ControlEndpoint endpoint(board);
    ASSERT_TRUE(endpoint.start());
    struct Case {
        std::vector<std::string> words;
        int status;
        std::string output;
    } cases[] = {
        {{"mux", "8200"}, 0, "output 8200: disabled, carries 0xFF\nok\n"},
        {{"dtmf", "5", "7"}, 1, "error: no detector runs on timeslot 5\n"},
    };
    for (const Case& c : cases) {
        testsupport::Pipe output;
        // The child sends its standard output into the pipe and finds the socket through
        // KELVORD_ROOT. _exit(127) runs only if execv fails, and keeps the child out of the
        // parent's test code.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            dup2(output.out.lowlevel_fd(), 1);
            setenv("KELVORD_ROOT", root.path().c_str(), 1);
            std::vector<char*> argv{const_cast<char*>(BOARD_SIM_CLIENT)};
            for (const std::string& word : c.words)
                argv.push_back(const_cast<char*>(word.c_str()));
            argv.push_back(nullptr);
            execv(BOARD_SIM_CLIENT, argv.data());
            _exit(127);
        }
        int status = -1;
        // waitpid is polled with WNOHANG inside runUntil, so the loop keeps serving the endpoint
        // while the child waits for its answer. A blocking wait would leave the child unanswered.
        // The exit status follows the answer: 0 after "ok", 1 after an error.
        ASSERT_TRUE(testsupport::runUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, 5000));
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        EXPECT_EQ(output.take(), c.output);
    }
}

} // namespace
