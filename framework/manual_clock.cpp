/*
 * Keeps a settable timeval and installs itself as the time source while it lives. Destruction
 * restores the previous source, so clocks must be destroyed in the reverse order of their
 * creation.
 */
#include "framework/manual_clock.h"

namespace Mux {

ManualClock::ManualClock() : ManualClock(timeval(defaultStart, 0)) {}

ManualClock::ManualClock(const timeval& start) : now_(start), previous_(setTimeSource(this)) {}

ManualClock::~ManualClock()
{
    setTimeSource(previous_);
}

void ManualClock::setMilliseconds(unsigned long long ms)
{
    timevalset(now_, ms);
}

void ManualClock::advanceMicroseconds(long long us)
{
    long long total = (long long)now_.tv_sec * 1000000 + now_.tv_usec + us;
    long long seconds = total / 1000000;
    long long rest = total % 1000000;
    // Division truncates toward zero. For example, 0.2 s moved by -0.5 s gives 0 s with -300000
    // us, which is corrected to -1 s plus 700000 us.
    if (rest < 0) {
        rest += 1000000;
        --seconds;
    }
    now_ = timeval(seconds, rest);
}

} // namespace Mux
