#ifndef KELVORD_BOARD_SIM_BACKEND_H
#define KELVORD_BOARD_SIM_BACKEND_H

#include <sys/types.h>

#include <cstddef>

// The seam's calls on the simulated board (see board/device.h). A descriptor
// that belongs to no simulated device is read and written as it is, and
// refuses every driver request with ENOTTY, as a file that is no device does.
namespace Board::Sim {

int open(const char* path, int flags);
int ioctl(int fd, unsigned long request, void* record);
int ioctlValue(int fd, unsigned long request, unsigned long value);
// Interface requests reach the simulated interfaces (board/sim/net_interfaces.h).
int netIoctl(int fd, unsigned long request, void* record);
ssize_t read(int fd, void* buffer, size_t length);
ssize_t write(int fd, const void* buffer, size_t length);
// A power cycle ends every open file: its descriptor is then no device.
bool hungUp(int fd);

// Joins the event loop: the control socket and the watchdog node of
// board/sim/control.h, under the path root. False when either could not be
// made (a line on the error stream says why).
bool start();

} // namespace Board::Sim

#endif
