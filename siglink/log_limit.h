#ifndef KELVORD_SIGLINK_LOG_LIMIT_H
#define KELVORD_SIGLINK_LOG_LIMIT_H

#include <cstdint>

namespace ISDN {

// How many lines a link writes per second for things that happen once per
// frame or request (a refused frame, a removed TEI, a full queue): a peer or
// a stuck carrier that repeats them by the thousand must not flood the log
// and stall the loop. The lines held back are counted, and the count is
// written once the next line may go.
class LogLimit {
public:
    static constexpr unsigned Lines = 20;
    static constexpr uint32_t WindowMs = 1000;

    // Whether a line may be written at `now` (loop milliseconds); `held`
    // receives how many were held back since the last line that went, to be
    // reported before it, and 0 otherwise.
    bool allow(uint32_t now, unsigned& held)
    {
        held = 0;
        if (!started_ || now - windowStart_ >= WindowMs) {
            started_ = true;
            windowStart_ = now;
            written_ = 0;
        }
        if (written_ >= Lines) {
            ++held_;
            return false;
        }
        ++written_;
        held = held_;
        held_ = 0;
        return true;
    }

private:
    bool started_ = false;
    uint32_t windowStart_ = 0;
    unsigned written_ = 0;
    unsigned held_ = 0;
};

} // namespace ISDN

#endif
