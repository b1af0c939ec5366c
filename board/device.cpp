/*
 * Forwards each device call to the backend chosen at build time, the simulated board or the real
 * system calls, so callers hold one code path. Only start differs beyond forwarding.
 */
#include "board/device.h"

#if KELVORD_BOARD_SIMULATED
#include "board/sim/backend.h"
namespace Backend = Board::Sim;
#else
#include "board/device_real.h"
namespace Backend = Board::Real;
#endif

namespace Board {

int open(const char* path, int flags)
{
    return Backend::open(path, flags);
}

int ioctl(int fd, unsigned long request, void* record)
{
    return Backend::ioctl(fd, request, record);
}

int ioctlValue(int fd, unsigned long request, unsigned long value)
{
    return Backend::ioctlValue(fd, request, value);
}

int netIoctl(int fd, unsigned long request, void* record)
{
    return Backend::netIoctl(fd, request, record);
}

ssize_t read(int fd, void* buffer, size_t length)
{
    return Backend::read(fd, buffer, length);
}

ssize_t write(int fd, const void* buffer, size_t length)
{
    return Backend::write(fd, buffer, length);
}

bool hungUp(int fd)
{
    return Backend::hungUp(fd);
}

bool start()
{
#if KELVORD_BOARD_SIMULATED
    // Starts the simulated board's own services before the event loop runs.
    return Board::Sim::start();
#else
    return true;
#endif
}

bool simulated()
{
    // The macro is 0 or non-zero at build time, so this is a constant answer.
    return KELVORD_BOARD_SIMULATED != 0;
}

} // namespace Board
