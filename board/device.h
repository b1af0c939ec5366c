#ifndef KELVORD_BOARD_DEVICE_H
#define KELVORD_BOARD_DEVICE_H

#include <sys/types.h>

#include <cstddef>

// The one seam between the gateway and the board's drivers. Everything that
// opens a board device ("/dev/hal", "/dev/mcc/ctl", "/dev/dtmf", ...), issues
// one of its requests or reads and writes its records goes through these five
// calls, and is the same code on the board and on a development machine.
//
// Which board stands behind them is chosen when the program is built (CMake
// option KELVORD_BOARD): "real" makes them the plain system calls; "sim", the
// default, hands them to the simulated board of board/sim/, whose devices give
// out real descriptors (one end of a local socket pair each), so that poll,
// dup, Fd and non-blocking reads behave as with a driver.
//
// Results follow the system calls: -1 with errno on failure.
namespace Board {

// Opens the device at its fixed system path (under the path root of
// platform/paths.h), with open(2) flags; the descriptor is always
// close-on-exec.
int open(const char* path, int flags);

// A driver request whose argument is a record passed by pointer (or nothing:
// pass nullptr for a request without argument).
int ioctl(int fd, unsigned long request, void* record);

// A driver request whose argument is the integer itself (a trunk, a timeslot,
// a mask): kept apart from the record form, so that a number is never taken
// for a pointer or the other way round.
int ioctlValue(int fd, unsigned long request, unsigned long value);

// An interface request (SIOCGIFINDEX, SIOCGIFFLAGS, SIOCSIFFLAGS, SIOCWANDEV)
// on an AF_INET datagram socket, with the 32-octet interface request record:
// on the simulated board it reaches the simulated network interfaces.
int netIoctl(int fd, unsigned long request, void* record);

ssize_t read(int fd, void* buffer, size_t length);
ssize_t write(int fd, const void* buffer, size_t length);

// Whether the driver behind the descriptor went away (the board
// power-cycled, the driver reloaded), which the driver shows by hanging the
// descriptor up. Every use of a device asks first, so the simulated board
// answers from its own index, with no system call.
bool hungUp(int fd);

// Starts what the board needs on the event loop, before the loop runs: on
// the simulated board its control socket and watchdog node (see
// board/sim/control.h); on the real board nothing. False when something could
// not be started, which a line on the error stream tells.
bool start();

// Whether this build drives the simulated board.
bool simulated();

} // namespace Board

#endif
