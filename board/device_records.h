#ifndef KELVORD_BOARD_DEVICE_RECORDS_H
#define KELVORD_BOARD_DEVICE_RECORDS_H

#include "board/device.h"
#include "framework/error.h"
#include "framework/event.h"

#include <cerrno>
#include <cstddef>
#include <iostream>

namespace Board {

// Reads the fixed-size event records that a non-blocking board device queues
// ("/dev/dtmf", "/dev/dsp"), each straight into a typed record, and hands each
// whole one to `handle`, until the device has none left: one readiness drains
// the queue. A read error or a short record ends the pass with a line on the
// error stream ("fail to read from <name>: ...") and leaves the event
// registered, so the next readiness starts again; end of file means the device
// has gone, and the event lets go of it, which left registered would be
// readable on every pass.
template <class Record, class Handle>
void readRecords(Event& event, const char* name, Handle handle)
{
    for (;;) {
        Record record{};
        ssize_t n = Board::read(event.lowlevel_fd(), &record, sizeof record);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            Errno error;
            std::cerr << "fail to read from " << name << ": " << error << std::endl;
            return;
        }
        if (n == 0) {
            std::cerr << "fail to read from " << name << ": end of file, device closed" << std::endl;
            event.Release();
            return;
        }
        if (static_cast<size_t>(n) < sizeof record) {
            std::cerr << "fail to read from " << name << ": short record of " << n << " octets dropped" << std::endl;
            return;
        }
        handle(record);
    }
}

} // namespace Board

#endif
