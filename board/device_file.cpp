/*
 * Keeps one reopenable board-device descriptor: open() reopens after a hang-up, lost() and ended()
 * close a dead descriptor so the next open() starts fresh, and the opened hook lets the owner
 * re-apply its settings to a new driver. Each call keeps errno as the failing step left it.
 */
#include "board/device_file.h"

#include "board/device.h"
#include "framework/error.h"

#include <cerrno>
#include <iostream>

namespace Board {

DeviceFile::DeviceFile(const char* path, int flags, std::string who, const char* openFailure)
    : path_(path), flags_(flags), who_(std::move(who)), openFailure_(openFailure)
{
}

bool DeviceFile::open()
{
    // A use finds a driver that went away before its request does, so that
    // the request reaches the new one.
    if (fd_.is_valid() && !hungUp())
        return true;
    // A valid descriptor here is hung up; drop logs the loss and closes it.
    if (fd_.is_valid())
        drop();
    Fd fd(Board::open(path_, flags_));
    if (!fd.is_valid()) {
        // Captured before logging, which may change errno; restored below so the caller sees the
        // open's own error.
        Errno error;
        if (openFailure_ && openFailures_.pass())
            std::clog << who_ << openFailure_ << error << openFailures_.held() << std::endl;
        errno = error.value();
        return false;
    }
    fd_ = std::move(fd);
    // False only for the very first successful open.
    const bool again = opens_ > 0;
    ++opens_;
    if (opened)
        opened(again);
    // The hook may use the device and lose it again, so the result is re-read, not assumed true.
    return fd_.is_valid();
}

bool DeviceFile::hungUp() const
{
    // The hang-up query must not disturb the errno of the request being examined.
    const int saved = errno;
    const bool gone = Board::hungUp(fd_.lowlevel_fd());
    errno = saved;
    return gone;
}

bool DeviceFile::lost()
{
    // A live, connected descriptor is left alone: the failure was the request's, not a lost
    // driver.
    if (!fd_.is_valid() || !hungUp())
        return false;
    const int saved = errno;
    drop();
    errno = saved;
    return true;
}

void DeviceFile::ended()
{
    if (fd_.is_valid())
        drop();
}

void DeviceFile::drop()
{
    std::clog << who_ << path_ << ": driver gone, reopened at the next use" << std::endl;
    fd_.close();
}

} // namespace Board
