/*
 * Owns one descriptor per Fd object and closes it when the handle is destroyed or reassigned. A
 * copy gets its own close-on-exec duplicate from fcntl, and a move hands the number over and
 * leaves -1 behind. Free functions set the blocking and close-on-exec flags on raw numbers, and
 * pass reads, writes and closes through to a handle's descriptor.
 */
#include "framework/fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

Fd::Fd(int fd) : fd_(fd)
{
    // A negative number is kept as the empty state, and fcntl is not called on it.
    if (fd_ >= 0)
        SetCloexec(fd_, true);
}

// A copy of an empty handle stays empty, because dup returns -1 for it.
Fd::Fd(const Fd& other) : fd_(other.dup()) {}

Fd::Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Fd& Fd::operator=(const Fd& other)
{
    if (this != &other) {
        // The self-check above keeps a self-assignment from closing the descriptor it is about to
        // duplicate.
        close();
        fd_ = other.dup();
    }
    return *this;
}

Fd& Fd::operator=(Fd&& other) noexcept
{
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

// A handle that goes out of scope between a failed call and the log line that
// reports it must not change the error number that line prints.
Fd::~Fd()
{
    if (fd_ >= 0) {
        int saved = errno;
        ::close(fd_);
        errno = saved;
    }
}

int Fd::dup() const
{
    if (fd_ < 0)
        return -1;
    // F_DUPFD_CLOEXEC sets close-on-exec in the same call, so there is no moment when a plain copy
    // exists; it returns -1 with errno set on failure.
    return fcntl(fd_, F_DUPFD_CLOEXEC, 0);
}

int Fd::close()
{
    if (fd_ < 0) {
        errno = EBADF;
        return -1;
    }
    // The member is cleared before ::close runs, so the handle reads empty even when close reports
    // an error.
    return ::close(std::exchange(fd_, -1));
}

bool Fd::open(const char* path, int flags)
{
    close();
    // O_CLOEXEC is added to whatever flags the caller gives. On failure fd_ holds -1 and errno
    // tells why.
    fd_ = ::open(path, flags | O_CLOEXEC);
    return fd_ >= 0;
}

bool Fd::NonBlock()
{
    return fd_ >= 0 && NonBlockMode(fd_);
}

bool NonBlockMode(int fd)
{
    int flags = fcntl(fd, F_GETFL);
    return flags != -1 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) != -1;
}

bool BlockMode(int fd)
{
    int flags = fcntl(fd, F_GETFL);
    return flags != -1 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != -1;
}

void SetCloexec(int fd, bool on)
{
    int flags = fcntl(fd, F_GETFD);
    if (flags != -1)
        fcntl(fd, F_SETFD, on ? flags | FD_CLOEXEC : flags & ~FD_CLOEXEC);
}

ssize_t read(Fd& fd, void* buffer, unsigned length)
{
    return ::read(fd.lowlevel_fd(), buffer, length);
}

ssize_t write(Fd& fd, const void* buffer, unsigned length)
{
    return ::write(fd.lowlevel_fd(), buffer, length);
}

int close(Fd& fd)
{
    return fd.close();
}
