#ifndef KELVORD_BOARD_DEVICE_FILE_H
#define KELVORD_BOARD_DEVICE_FILE_H

#include "framework/fd.h"
#include "framework/log_rate_limit.h"

#include <functional>
#include <string>

namespace Board {

// A front's descriptor of one board device, and the one rule every front
// follows when the driver behind it goes away (the board power-cycled, the
// driver reloaded):
//
//   open()            opens the device when it is not open, or when the
//                     driver went away since (so that the request of this
//                     use reaches the new one); after every
//                     successful open the front's `opened` hook runs, told
//                     whether the device had been open before: a new driver
//                     knows nothing of what the old one was told, so the
//                     front re-applies what it holds
//   open fails        "<who><failure text><error>" when the front gives a
//                     failure text, rate-limited: the next use tries again,
//                     and uses come from peers
//   lost()            after a failed request: whether the driver went away,
//                     which it shows by hanging up the descriptor; then the
//                     descriptor is closed with "<who><path>: driver gone,
//                     reopened at the next use" and the next use opens anew
//   ended()           the same for a read that found the end of the file
//
// A front never retries on a dead descriptor: one failed request shows the
// loss, so nothing spins on a driver that is not there.
class DeviceFile {
public:
    // `who` heads the lines ("hwMux: "); `flags` are the open(2) flags; a
    // null `openFailure` keeps failed opens silent.
    DeviceFile(const char* path, int flags, std::string who, const char* openFailure = nullptr);

    bool open();
    bool is_open() const { return fd_.is_valid(); }
    int fd() const { return fd_.lowlevel_fd(); }
    const Fd& handle() const { return fd_; }
    void close() { fd_.close(); }

    // Keeps errno as the failed request left it.
    bool lost();
    void ended();

    // Runs after each successful open; `again` is false for the first.
    std::function<void(bool again)> opened;

    // Opens so far.
    unsigned opens() const { return opens_; }

private:
    bool hungUp() const;
    void drop();

    const char* path_;
    int flags_;
    std::string who_;
    const char* openFailure_;
    Fd fd_;
    unsigned opens_ = 0;
    LogRateLimit openFailures_;
};

} // namespace Board

#endif
