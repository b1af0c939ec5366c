#ifndef KELVORD_FRAMEWORK_LOG_RATE_LIMIT_H
#define KELVORD_FRAMEWORK_LOG_RATE_LIMIT_H

#include <iosfwd>

// The rate limit of a log line that outside input can trigger once per unit
// of input: a bad octet run, a refused frame, a refused connection, a device
// record. A peer that sends garbage as fast as it can must not be able to
// fill the log, nor stall the loop on a slow logger, so at most one such line
// per interval (a second by default, on the loop clock) is written; the ones
// held back in between are counted, and the next line written says how many.
//
//     if (limit_.pass())
//         std::clog << "bad frame from " << peer << limit_.held() << std::endl;
//
// One limit per source of lines (a link, a device front): a flood on one
// link then does not silence another.
class LogRateLimit {
public:
    static constexpr unsigned defaultInterval = 1000;

    // What a written line appends: " (N similar lines held back)" when N
    // lines were held back before it, nothing otherwise.
    struct Held {
        unsigned count;
    };

    explicit LogRateLimit(unsigned interval = defaultInterval) : interval_(interval) {}

    // Whether the line may be written now; a line that may not is counted.
    bool pass();
    // The lines held back before the last line that passed.
    Held held() const { return Held{held_}; }
    // Every line held back so far.
    unsigned totalHeld() const { return total_; }

private:
    unsigned interval_;
    unsigned last_ = 0;
    bool passed_ = false;
    unsigned holding_ = 0;
    unsigned held_ = 0;
    unsigned total_ = 0;
};

std::ostream& operator<<(std::ostream& os, LogRateLimit::Held held);

#endif
