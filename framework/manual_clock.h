#ifndef KELVORD_FRAMEWORK_MANUAL_CLOCK_H
#define KELVORD_FRAMEWORK_MANUAL_CLOCK_H

#include "framework/clock.h"

namespace Mux {

// A clock that moves only when told to, for tests and simulations. While one
// exists it is the loop's time source; its destruction puts back the source
// that was installed before. Loop time and time of day both read its value.
class ManualClock : public TimeSource {
public:
    // 2004-03-01 12:00:00 UTC, a time of day that prints the same everywhere.
    static constexpr long defaultStart = 1078142400;

    ManualClock();
    explicit ManualClock(const timeval& start);
    ~ManualClock() override;

    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    void set(const timeval& now) { now_ = now; }
    // Sets the time to `ms` milliseconds after the epoch: Mux::milliseconds()
    // then reads the low 32 bits of `ms`.
    void setMilliseconds(unsigned long long ms);
    // Moves the time by `ms` milliseconds; a negative count steps it back.
    void advance(long long ms) { advanceMicroseconds(ms * 1000); }
    void advanceMicroseconds(long long us);

    const timeval& now() const { return now_; }

    void loopTime(timeval& t) override { t = now_; }
    void timeOfDay(timeval& t) override { t = now_; }

private:
    timeval now_;
    TimeSource* previous_;
};

} // namespace Mux

#endif
