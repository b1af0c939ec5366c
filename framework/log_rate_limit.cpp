/*
 * Decides on each call whether a rate-limited line may be written. When one passes, the count of
 * lines held back since the last written line moves into held_.
 */
#include "framework/log_rate_limit.h"

#include "framework/clock.h"

#include <ostream>

bool LogRateLimit::pass()
{
    const unsigned now = Mux::milliseconds();
    // The unsigned difference stays correct across a wrap of the millisecond clock.
    if (passed_ && unsigned(now - last_) < interval_) {
        ++holding_;
        ++total_;
        return false;
    }
    passed_ = true;
    last_ = now;
    held_ = holding_;
    holding_ = 0;
    return true;
}

std::ostream& operator<<(std::ostream& os, LogRateLimit::Held held)
{
    if (held.count)
        os << " (" << held.count << " similar lines held back)";
    return os;
}
