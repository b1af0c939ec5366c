/*
 * Caps log lines to linesPerSecond per one-second window of the mux clock. The window is a single
 * static that line() rolls over and reset() clears.
 */
#include "monitoring/log_limit.h"

#include "framework/clock.h"

#include <ostream>

namespace Monitoring {
namespace {

struct Window {
    bool open = false;
    unsigned start = 0;
    unsigned lines = 0;
    unsigned dropped = 0;
};

Window& window()
{
    static Window current;
    return current;
}

} // namespace

std::ostream* LogLimit::line(std::ostream& out)
{
    Window& w = window();
    unsigned now = Mux::milliseconds();
    // A clock that went backwards, seen as a negative difference, also opens a new window. The
    // unsigned subtraction keeps a wrap of the counter harmless.
    if (!w.open || int(now - w.start) >= 1000 || int(now - w.start) < 0) {
        if (w.dropped != 0)
            out << "monitoring: " << w.dropped << " log lines dropped" << std::endl;
        w = Window();
        w.open = true;
        w.start = now;
    }
    if (w.lines >= linesPerSecond) {
        ++w.dropped;
        return nullptr;
    }
    ++w.lines;
    return &out;
}

void LogLimit::reset()
{
    window() = Window();
}

} // namespace Monitoring
