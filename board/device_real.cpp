/*
 * Carries out the device seam's calls as direct system calls; only open changes its input, passing
 * the path through Platform::path first.
 */
#include "board/device_real.h"

#include "platform/paths.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace Board::Real {

int open(const char* path, int flags)
{
    // O_CLOEXEC keeps board descriptors out of any program this process later executes.
    return ::open(Platform::path(path).c_str(), flags | O_CLOEXEC);
}

int ioctl(int fd, unsigned long request, void* record)
{
    return ::ioctl(fd, request, record);
}

int ioctlValue(int fd, unsigned long request, unsigned long value)
{
    return ::ioctl(fd, request, value);
}

int netIoctl(int fd, unsigned long request, void* record)
{
    return ::ioctl(fd, request, record);
}

ssize_t read(int fd, void* buffer, size_t length)
{
    return ::read(fd, buffer, length);
}

ssize_t write(int fd, const void* buffer, size_t length)
{
    return ::write(fd, buffer, length);
}

bool hungUp(int fd)
{
    pollfd entry{fd, 0, 0};
    // Zero timeout and no requested events: true only when poll reports hang-up or an invalid
    // descriptor; a failed poll gives false.
    return ::poll(&entry, 1, 0) == 1 && (entry.revents & (POLLHUP | POLLNVAL));
}

} // namespace Board::Real
