#ifndef KELVORD_PLATFORM_PATHS_H
#define KELVORD_PLATFORM_PATHS_H

#include <string>

// Every fixed absolute path of the daemon ("/var/run/", "/dev/misc/gw-wd",
// "/dev/log", "/usr/local/etc/server.conf", the board's devices, ...) is opened
// through this one place. On the board the root is "/", so the paths stand as
// they are; on a development machine or in a test the root is a directory of
// its own, taken from the environment variable KELVORD_ROOT, so that nothing
// touches the machine's real /var, /dev or /usr/local.
namespace Platform {

// The root directory without a trailing slash; empty means "/".
const std::string& root();

// Replaces the root for the rest of the process (tests that run in-process).
void setRoot(const std::string& directory);

// The path to open for the system path `absolute`, which must start with '/'.
// A relative path is returned unchanged: it names no fixed place of the system.
std::string path(const std::string& absolute);

} // namespace Platform

#endif
