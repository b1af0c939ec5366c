/*
 * Tests the seam that routes open, read, write and ioctl either to a simulated board device or on
 * to the system. The checks cover close-on-exec, poll and duplicated descriptors sharing one open
 * file, and open, request, read and write faults injected per device. They also cover checking a
 * request's number and argument form, the bounded request log ring, power cycles and descriptor
 * numbers that are reused. A final table check makes each device's record layouts agree with the
 * sizes its request numbers encode. Each test starts on a freshly power-cycled board and reads
 * results back through device accessors and request logs.
 */
#include "board/e1_driver.h"
#include "board/hal_driver.h"
#include "board/mcc_driver.h"
#include "board/modem_driver.h"
#include "board/sim/mixer.h"
#include "board/sim/modem_engine.h"
#include "board/tonec_driver.h"
#include "tests/board/sim/sim_support.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>

namespace {

using namespace simtest;
using Board::Sim::Argument;
using Board::Sim::Device;

// Adds nothing to the base fixture; each test starts from its power cycle.
class Seam : public SimulatedBoardTest {};

TEST_F(Seam, GivesRealDescriptorsThatPollAndDuplicateLikeADevice)
{
    Fd mcc = open("/dev/mcc/ctl");
    ASSERT_TRUE(mcc.is_valid());
    EXPECT_TRUE(Board::simulated());
    // The seam opens every device descriptor with close-on-exec set.
    EXPECT_NE(fcntl(mcc.lowlevel_fd(), F_GETFD) & FD_CLOEXEC, 0);
    // Both events are asked for, but only POLLOUT is reported because nothing is queued yet.
    EXPECT_EQ(ready(mcc), POLLOUT);  // nothing to read yet, room to write

    mcc_alloc_params params{MCC_TYPE_SS7, 512, 0, 1, 4};
    ASSERT_EQ(request(mcc, MCC_ALLOCATE, &params), 0);
    int channel = request(mcc, MCC_TIMESLOT, nullptr);
    ASSERT_GE(channel, 0);

    // A duplicate reaches the same open file, so the same controller channel.
    Fd copy = mcc;
    EXPECT_NE(copy.lowlevel_fd(), mcc.lowlevel_fd());
    // The duplicate has its own number yet reaches the same channel.
    EXPECT_EQ(request(copy, MCC_TIMESLOT, nullptr), channel);

    // A non-blocking read with nothing queued says so.
    EXPECT_EQ(readOnce(mcc).count, -EAGAIN);
    ASSERT_TRUE(board.mcc().receive(channel, {0x01, 0x02}));
    // A queued frame makes the duplicate readable as well.
    EXPECT_EQ(ready(copy, POLLIN), POLLIN);
    EXPECT_EQ(readOnce(copy).octets, (std::vector<uint8_t>{0x01, 0x02}));
}

TEST_F(Seam, OpensFailAsTheDeviceIsToldTo)
{
    EXPECT_FALSE(open("/dev/no-such-device").is_valid());
    EXPECT_EQ(errno, ENOENT);

    // An absent device fails to open just as an unknown path does.
    board.hal().setAbsent(true);
    EXPECT_FALSE(open("/dev/hal").is_valid());
    EXPECT_EQ(errno, ENOENT);

    board.hal().failOpen(EBUSY);
    EXPECT_FALSE(open("/dev/hal").is_valid());
    EXPECT_EQ(errno, EBUSY);

    board.hal().clearFaults();
    EXPECT_TRUE(open("/dev/hal").is_valid());
    // Only the open that succeeded is counted, not the two that failed.
    EXPECT_EQ(board.hal().opens(), 1u);
}

TEST_F(Seam, RefusesRequestsTheDriverDoesNotKnowOrGetsInTheWrongForm)
{
    Fd dtmf = open("/dev/dtmf", O_RDONLY | O_NONBLOCK);
    dtmf_enable_params enable{3, 1};
    struct Case {
        const char* what;
        int result;
        int expected;
    } cases[] = {
        {"unknown number", request(dtmf, 0x40044208, &enable), -ENOTTY},
        {"record request without its record", request(dtmf, DTMF_ENABLE_DETECTOR, nullptr), -EFAULT},
        {"record request given a number", requestValue(dtmf, DTMF_ENABLE_DETECTOR, 3), -EFAULT},
        {"number request given a record", request(dtmf, DTMF_DISABLE_DETECTOR, &enable), -EINVAL},
        {"a well-formed request", requestValue(dtmf, DTMF_DISABLE_DETECTOR, 3), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.what;

    // Each one is in the log with its outcome; the refused ones changed nothing.
    ASSERT_EQ(board.toneEngine().requests().size(), 5u);
    EXPECT_EQ(board.toneEngine().requestLines().front(), "request 0x40044208 -> -1 (Inappropriate ioctl for device)");
    // The enable request never succeeded, so the detector on timeslot 3 stays off.
    EXPECT_FALSE(board.toneEngine().timeslot(3).detector);
}

TEST_F(Seam, FailsAChosenRequestTheChosenNumberOfTimesWithoutTouchingState)
{
    Fd hal = open("/dev/hal");
    // The next two HAL_MUX_WRITE requests fail with EIO and leave the board unchanged.
    board.hal().failRequest(HAL_MUX_WRITE, EIO, 2);
    hal_mux_value_args write{8200, 0x33};
    EXPECT_EQ(request(hal, HAL_MUX_WRITE, &write), -EIO);
    EXPECT_EQ(request(hal, HAL_MUX_WRITE, &write), -EIO);
    // 0xFF is the output's power-on value; the failed writes left it as it was.
    EXPECT_EQ(board.hal().present(8200), 0xFF);
    hal_mux_disable_args other{8201};
    EXPECT_EQ(request(hal, HAL_MUX_DISABLE, &other), 0) << "other requests are not affected";
    // The two failures are used up, so the third write takes effect.
    EXPECT_EQ(request(hal, HAL_MUX_WRITE, &write), 0);
    EXPECT_EQ(board.hal().present(8200), 0x33);

    // A count of -1 fails every read until clearFaults, as the three failures below show.
    board.hal().failRequest(HAL_MUX_READ, ENXIO, -1);
    hal_mux_value_args read{8200, 255};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(request(hal, HAL_MUX_READ, &read), -ENXIO);
    board.hal().clearFaults();
    EXPECT_EQ(request(hal, HAL_MUX_READ, &read), 0);
    EXPECT_EQ(read.value, 0x33u);

    // The log shows the record as it came in, so value=51 is 0x33, and the successful read still
    // logs value=255 although it returned 0x33.
    EXPECT_EQ(board.hal().requestLines(), (std::vector<std::string>{
        "HAL_MUX_WRITE output=8200 value=51 -> -1 (Input/output error)",
        "HAL_MUX_WRITE output=8200 value=51 -> -1 (Input/output error)",
        "HAL_MUX_DISABLE output=8201 -> 0",
        "HAL_MUX_WRITE output=8200 value=51 -> 0",
        "HAL_MUX_READ channel=8200 value=255 -> -1 (No such device or address)",
        "HAL_MUX_READ channel=8200 value=255 -> -1 (No such device or address)",
        "HAL_MUX_READ channel=8200 value=255 -> -1 (No such device or address)",
        "HAL_MUX_READ channel=8200 value=255 -> 0",
    }));
}

TEST_F(Seam, FailsReadsAndWritesOnDemandAndByAccessMode)
{
    Fd mcc = open("/dev/mcc/ctl");
    mcc_alloc_params params{MCC_TYPE_DATA, 512, 0, 1, 1};
    ASSERT_EQ(request(mcc, MCC_ALLOCATE, &params), 0);
    uint32_t channel = request(mcc, MCC_TIMESLOT, nullptr);
    ASSERT_TRUE(board.mcc().receive(channel, {0x7E}));

    // The injected read error is one-shot, and the queued frame stays for the next read.
    board.mcc().failRead(EIO);
    EXPECT_EQ(readOnce(mcc).count, -EIO);
    EXPECT_EQ(readOnce(mcc).octets, std::vector<uint8_t>{0x7E}) << "the frame waited through the failed read";

    board.mcc().failWrite(EINTR);
    uint8_t frame[] = {1, 2, 3};
    EXPECT_EQ(Board::write(mcc.lowlevel_fd(), frame, sizeof frame), -1);
    EXPECT_EQ(errno, EINTR);
    // The EINTR fault is also one-shot; takeSent finding one frame shows that the failed write
    // sent nothing.
    EXPECT_EQ(Board::write(mcc.lowlevel_fd(), frame, sizeof frame), 3);
    EXPECT_EQ(board.mcc().takeSent(channel).size(), 1u);

    Fd dtmf = open("/dev/dtmf", O_RDONLY | O_NONBLOCK);
    // Access mode is enforced: a read-only open cannot write, and a write-only open cannot read.
    EXPECT_EQ(Board::write(dtmf.lowlevel_fd(), frame, sizeof frame), -1);
    EXPECT_EQ(errno, EBADF);
    Fd watchdog = open("/dev/misc/gw-wd", O_WRONLY);
    EXPECT_EQ(readOnce(watchdog).count, -EBADF);
}

TEST_F(Seam, LeavesDescriptorsOfNoDeviceToTheSystem)
{
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    Fd in(pipe_ends[0]), out(pipe_ends[1]);
    hal_mux_disable_args args{1};
    // A pipe is no board device, so the system itself refuses the ioctl.
    EXPECT_EQ(request(out, HAL_MUX_DISABLE, &args), -ENOTTY);
    EXPECT_EQ(Board::write(out.lowlevel_fd(), "ab", 2), 2);
    EXPECT_EQ(readOnce(in).octets, (std::vector<uint8_t>{'a', 'b'}));
    // An invalid descriptor also goes to the system, which reports EBADF.
    EXPECT_EQ(Board::ioctl(-1, HAL_MUX_DISABLE, &args), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST_F(Seam, APowerCycleEndsEveryOpenFile)
{
    Fd hal = open("/dev/hal");
    hal_mux_value_args write{8200, 0x33};
    ASSERT_EQ(request(hal, HAL_MUX_WRITE, &write), 0);
    board.powerCycle();
    // After a power cycle the old open file reads as end of file and is no longer a device.
    EXPECT_EQ(readOnce(hal).count, 0) << "end of file";
    EXPECT_EQ(request(hal, HAL_MUX_WRITE, &write), -ENOTTY);
    // Outputs return to their power-on value and the request log is emptied.
    EXPECT_EQ(board.hal().present(8200), 0xFF);
    EXPECT_TRUE(board.hal().requests().empty());
}

TEST_F(Seam, ForgetsAnOpenFileWhenItsLastDescriptorCloses)
{
    Fd first = open("/dev/hal");
    Fd copy = first;
    // The count is of open files, not descriptors, so it falls to zero only when the duplicate
    // closes too.
    EXPECT_EQ(board.hal().openFiles(), 1u);
    first.close();
    EXPECT_EQ(board.hal().openFiles(), 1u);
    copy.close();
    EXPECT_EQ(board.hal().openFiles(), 0u);
}

TEST_F(Seam, KeepsTheNewestRequestsWithinTheLogLimit)
{
    Fd hal = open("/dev/hal");
    board.hal().setRequestLogLimit(2);
    for (uint32_t output : {1u, 2u, 3u}) {
        hal_mux_disable_args args{output};
        request(hal, HAL_MUX_DISABLE, &args);
    }
    ASSERT_EQ(board.hal().requests().size(), 2u);
    EXPECT_EQ(board.hal().requests().front().as<hal_mux_disable_args>().output, 2u);
    // requests(number) keeps only entries of that request number, still in log order.
    EXPECT_EQ(board.hal().requests(HAL_MUX_DISABLE).back().as<hal_mux_disable_args>().output, 3u);
}

TEST_F(Seam, TheLogRingKeepsItsOrderThroughClearsAndNewLimits)
{
    Fd hal = open("/dev/hal");
    auto outputs = [&] {
        std::vector<uint32_t> seen;
        for (const auto& entry : board.hal().requests())
            seen.push_back(entry.as<hal_mux_disable_args>().output);
        return seen;
    };
    auto disable = [&](std::initializer_list<uint32_t> list) {
        for (uint32_t output : list) {
            hal_mux_disable_args args{output};
            request(hal, HAL_MUX_DISABLE, &args);
        }
    };
    // Traced: limit 3, outputs 1 and 2 are logged and then cleared, and 3 to 7 leave 5, 6, 7.
    // Raising the limit to 4 and adding 8 and 9 drops 5, leaving 6, 7, 8, 9. A limit of 0 keeps
    // nothing.
    board.hal().setRequestLogLimit(3);
    disable({1, 2});
    board.hal().clearRequests();
    disable({3, 4, 5, 6, 7});
    EXPECT_EQ(outputs(), (std::vector<uint32_t>{5, 6, 7}));
    board.hal().setRequestLogLimit(4);
    disable({8, 9});
    EXPECT_EQ(outputs(), (std::vector<uint32_t>{6, 7, 8, 9}));
    board.hal().setRequestLogLimit(0);
    disable({10});
    EXPECT_TRUE(board.hal().requests().empty());
}

// The board finds an open by its descriptor number without asking the
// system; a number closed and given out again must name its new owner.
TEST_F(Seam, ADescriptorNumberGivenOutAgainNamesItsNewOwner)
{
    Fd hal = open("/dev/hal");
    int number = hal.lowlevel_fd();
    hal.close();
    Fd tone = open("/dev/dtmf");
    // The system hands out the lowest free number, so the dtmf open reuses the closed hal number.
    ASSERT_EQ(tone.lowlevel_fd(), number) << "the lowest free number comes back";
    EXPECT_EQ(Board::ioctlValue(tone.lowlevel_fd(), DTMF_DISABLE_DETECTOR, 5), 0);
    EXPECT_EQ(board.toneEngine().requests().size(), 1u);
    // The request went to the tone engine, the number's new owner, and none of it reached the
    // closed hal open.
    EXPECT_TRUE(board.hal().requests().empty());
    tone.close();

    // Now a plain socket under the number: reads and writes, which look at the
    // descriptor anyway, pass it to the system.
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
    Fd mine(pair[0]), other(pair[1]);
    // The number is free again after tone.close, so the socket's first end takes it.
    ASSERT_EQ(mine.lowlevel_fd(), number);
    EXPECT_EQ(Board::write(other.lowlevel_fd(), "xy", 2), 2);
    EXPECT_EQ(readOnce(mine).octets, (std::vector<uint8_t>{'x', 'y'}));
    EXPECT_TRUE(board.toneEngine().requests().size() == 1u) << "the engine saw nothing of it";
}

// Every record layout of every device covers exactly the record its request
// number encodes, so the log never shows fields that are not there. The
// modem engine's numbers are older than the encoding: they carry no direction
// and size 0 whatever record they point to, and there the layout alone says
// what the log shows, so it must cover the driver's record.
TEST_F(Seam, RecordLayoutsMatchTheSizesTheRequestNumbersEncode)
{
    // The devices fitted on first use, so that the check does not depend on
    // the tests that ran before it.
    Board::Sim::modemEngine();
    Board::Sim::mixerEngine();
    // The expected layout size for each modem request whose number encodes no size.
    const std::map<Board::RequestNumber, size_t> withoutSize = {
        {MDM_ANSWER, sizeof(mdm_request)},    {MDM_ORIGINATE, sizeof(mdm_request)},
        {MDM_SET_DDM, sizeof(mdm_request)},   {MDM_RESET_DMP, sizeof(mdm_request)},
        {MDM_FAX_ORIGINATE, sizeof(mdm_request)}, {MDM_SET_DMP, sizeof(mdm_param_request)},
    };
    size_t checkedWithoutSize = 0;
    for (Device* device : board.devices()) {
        for (const Board::Sim::RequestInfo& info : device->requestTable()) {
            // Only requests that take a record have a layout to check.
            if (info.argument != Argument::Record)
                continue;
            SCOPED_TRACE(device->path() + ' ' + info.name);
            const size_t layout = Board::Sim::layoutSize(info.layout);
            if (Board::requestSize(info.number) != 0) {
                // When the number encodes a size, the layout must cover exactly that many octets.
                EXPECT_EQ(layout, Board::requestSize(info.number));
            } else {
                // A size-less number must also carry no direction and must be one of the listed
                // modem requests.
                EXPECT_EQ(Board::requestDirection(info.number), 0u);
                ASSERT_EQ(withoutSize.count(info.number), 1u) << "only the modem engine's numbers lack a size";
                EXPECT_EQ(layout, withoutSize.at(info.number));
                ++checkedWithoutSize;
            }
        }
    }
    // Counts the size-less requests found across all tables; the count must equal the number
    // listed.
    EXPECT_EQ(checkedWithoutSize, withoutSize.size());
}

TEST_F(Seam, ShowsEveryKindOfFieldInTheLog)
{
    Fd dtmf = open("/dev/dtmf", O_RDONLY);
    // The quote and the control octet in signs should come out in the log as \x escapes.
    selcal_dial_params selcal{12, 12000, {'A', 'B', '"', '\x01'}, {0, 0}};
    iva_configure_params iva{12, -20};
    ASSERT_EQ(request(dtmf, SELCAL_DIAL, &selcal), 0);
    ASSERT_EQ(request(dtmf, IVA_CONFIGURE_DETECTOR, &iva), 0);
    ASSERT_EQ(requestValue(dtmf, CHANNEL_LMS_ON, 12), 0);
    EXPECT_EQ(board.toneEngine().requestLines(), (std::vector<std::string>{
        "SELCAL_DIAL timeslot=12 amp=12000 signs=\"AB\\x22\\x01\" -> 0",
        "IVA_CONFIGURE_DETECTOR timeslot=12 det_lvl_dB=-20 -> 0",
        "CHANNEL_LMS_ON timeslot=12 -> 0",
    }));

    // Integers passed by value read as their own type, whatever the width of
    // the host's long: a C int -1, a 32-bit mask with its top bit set.
    Board::Sim::ModemEngine& modems = Board::Sim::modemEngine();
    Fd mctl = open("/dev/mctl");
    // An unsigned long of -1 is logged as a C int -1.
    ASSERT_EQ(requestValue(mctl, MDM_ENUM, static_cast<unsigned long>(-1)), 0);
    EXPECT_EQ(modems.requestLines(), std::vector<std::string>{"MDM_ENUM previous=-1 -> 0"});
    Fd maintenance = open("/dev/maintenance");
    // A 32-bit mask with its top bit set is logged unsigned, as 2147483648.
    ASSERT_EQ(requestValue(maintenance, E1_SET_TCLK, UINT32_C(0x80000000)), 0);
    EXPECT_EQ(board.maintenance().requestLines(), std::vector<std::string>{"E1_SET_TCLK mask=2147483648 -> 0"});
}

} // namespace
