#ifndef KELVORD_TESTS_BOARD_SIM_SIM_SUPPORT_H
#define KELVORD_TESTS_BOARD_SIM_SIM_SUPPORT_H

#include "board/device.h"
#include "board/sim/board.h"
#include "framework/fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace simtest {

// Every test starts on a board fresh from power-on, before the fixture's own
// members open their devices.
class SimulatedBoardTest : public ::testing::Test {
protected:
    SimulatedBoardTest() { board.powerCycle(); }

    // A device opened through the seam, as the gateway opens it.
    static Fd open(const char* path, int flags = O_RDWR | O_NONBLOCK) { return Fd(Board::open(path, flags)); }

    Board::Sim::SimulatedBoard& board = Board::Sim::board();
};

// The events poll reports at once.
inline short ready(const Fd& fd, short events = POLLIN | POLLOUT)
{
    pollfd p{fd.lowlevel_fd(), events, 0};
    return ::poll(&p, 1, 0) == 1 ? p.revents : 0;
}

// One read through the seam: the octets it returned, or -errno.
struct ReadResult {
    ssize_t count;
    std::vector<uint8_t> octets;
};

inline ReadResult readOnce(const Fd& fd, size_t length = 256)
{
    std::vector<uint8_t> buffer(length);
    ssize_t n = Board::read(fd.lowlevel_fd(), buffer.data(), buffer.size());
    if (n < 0)
        return {-errno, {}};
    buffer.resize(static_cast<size_t>(n));
    return {n, buffer};
}

// A whole record through the seam; fails the test when another size came.
template <class Record>
Record readRecord(const Fd& fd)
{
    Record record{};
    ssize_t n = Board::read(fd.lowlevel_fd(), &record, sizeof record);
    EXPECT_EQ(n, static_cast<ssize_t>(sizeof record));
    return record;
}

// The result of a request, or -errno when it failed.
inline int request(const Fd& fd, unsigned long number, void* record)
{
    int result = Board::ioctl(fd.lowlevel_fd(), number, record);
    return result < 0 ? -errno : result;
}

inline int requestValue(const Fd& fd, unsigned long number, unsigned long value)
{
    int result = Board::ioctlValue(fd.lowlevel_fd(), number, value);
    return result < 0 ? -errno : result;
}

} // namespace simtest

#endif
