/*
 * Simulates the board watchdog device, which accepts no requests and admits a write only when its
 * octets are exactly one of the three commands. Written frames wait on the open files until drain
 * passes them to take. Every getter and every completed write runs drain, so the counters reflect
 * all writes made so far.
 */
#include "board/sim/watchdog.h"

#include <cerrno>

namespace Board::Sim {

Watchdog::Watchdog() : Device("/dev/misc/gw-wd", {}) {}

void Watchdog::reset()
{
    running_ = false;
    starts_ = pings_ = stops_ = 0;
    commands_.clear();
}

bool Watchdog::take(const std::string& command)
{
    if (command == "START") {
        running_ = true;
        ++starts_;
    } else if (command == "PING") {
        ++pings_;
    } else if (command == "STOP") {
        running_ = false;
        ++stops_;
    } else {
        return false;
    }
    commands_.push_back(command);
    // At most KeptCommands entries are kept, dropping the oldest; the counters are not capped.
    if (commands_.size() > KeptCommands)
        commands_.pop_front();
    return true;
}

void Watchdog::drain()
{
    std::vector<uint8_t> frame;
    for (const auto& file : files())
        while (file->receive(frame))
            take(std::string(frame.begin(), frame.end()));
}

bool Watchdog::running()
{
    drain();
    return running_;
}

unsigned long Watchdog::starts()
{
    drain();
    return starts_;
}

unsigned long Watchdog::pings()
{
    drain();
    return pings_;
}

unsigned long Watchdog::stops()
{
    drain();
    return stops_;
}

std::deque<std::string> Watchdog::commands()
{
    drain();
    return commands_;
}

int Watchdog::serve(OpenFile&, const RequestInfo&, void*, unsigned long)
{
    return -ENOTTY;
}

int Watchdog::admitWrite(OpenFile&, const void* data, size_t length)
{
    std::string text(static_cast<const char*>(data), length);
    // The comparison covers the whole length, so "PING\n" or "ping" is refused.
    return text == "START" || text == "PING" || text == "STOP" ? 0 : -EINVAL;
}

void Watchdog::written(OpenFile&)
{
    drain();
}

} // namespace Board::Sim
