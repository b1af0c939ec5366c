#ifndef KELVORD_BOARD_DEVICE_REAL_H
#define KELVORD_BOARD_DEVICE_REAL_H

#include <sys/types.h>

#include <cstddef>

// The board's own drivers: the seam's calls as plain system calls. Always
// compiled, so that the board's build never meets a backend that has rotted
// unseen; only a build with KELVORD_BOARD=real routes the seam here.
namespace Board::Real {

int open(const char* path, int flags);
int ioctl(int fd, unsigned long request, void* record);
int ioctlValue(int fd, unsigned long request, unsigned long value);
int netIoctl(int fd, unsigned long request, void* record);
ssize_t read(int fd, void* buffer, size_t length);
ssize_t write(int fd, const void* buffer, size_t length);
bool hungUp(int fd);

} // namespace Board::Real

#endif
