#ifndef KELVORD_FRAMEWORK_CLOCK_H
#define KELVORD_FRAMEWORK_CLOCK_H

#include <sys/select.h>
#include <sys/time.h>

#include <ctime>
#include <iosfwd>
#include <string>

// The clock of the event loop.
//
// Two readings are kept apart. The loop time drives every timer and duration
// measure: it is read from a steady clock by default, so stepping the system
// time (an operator, NTP) never fires a timer early or holds it back for hours.
// The time of day is what is shown or sent: log records, time stamps, texts.
//
// Both are read through one replaceable time source. Tests install a
// Mux::ManualClock (framework/manual_clock.h) to set and advance time at will,
// across the 32-bit millisecond wrap or backwards, without waiting.
//
// In the loop's cached mode Mux::mux_settimeofday() stores both readings once
// per pass and every reading in between returns the stored values.
namespace Mux {

struct timeval : ::timeval {
    timeval() : ::timeval{0, 0} {}
    timeval(long seconds, long microseconds) : ::timeval{seconds, microseconds} {}
    bool is_zero() const { return tv_sec == 0 && tv_usec == 0; }
};

inline bool operator==(const timeval& a, const timeval& b)
{
    return a.tv_sec == b.tv_sec && a.tv_usec == b.tv_usec;
}
inline bool operator!=(const timeval& a, const timeval& b) { return !(a == b); }
inline bool operator<(const timeval& a, const timeval& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_usec < b.tv_usec);
}

// Where the clock reads the time.
class TimeSource {
public:
    virtual ~TimeSource() = default;
    // The loop time: steady, never stepped with the time of day.
    virtual void loopTime(timeval& t) = 0;
    // The wall-clock time of day.
    virtual void timeOfDay(timeval& t) = 0;
};

// The machine's clocks: CLOCK_MONOTONIC for the loop, gettimeofday for the day.
TimeSource& systemTimeSource();

// Installs a source (null restores the machine's) and returns the previous one.
TimeSource* setTimeSource(TimeSource* source);
TimeSource& timeSource();

// The cached loop time; zero while nothing is cached.
extern timeval g_tv_time;

// Stores the current loop time and time of day as the cache.
void mux_settimeofday();
// Empties the cache: every reading asks the time source again.
void mux_cleartime();

// The time of day: the cached one when the cache is set, otherwise the source's.
void mux_gettimeofday(timeval& t);
int gettimeval(timeval& t);
// The loop time: the cached one when the cache is set, otherwise the source's.
void loopTime(timeval& t);

// Loop time in milliseconds, wrapping every 2^32 ms (about 49.7 days). Compare
// two readings only by their signed 32-bit difference.
unsigned milliseconds();
// Loop time in microseconds, wrapping every 2^32 us (about 71.6 minutes).
unsigned microseconds();
// The seconds of the time of day.
time_t seconds();

timeval make_from_usec(unsigned us);
timeval make_from_msec(unsigned ms);
int timevalset(timeval& t, unsigned long long ms);
int timevaladd(timeval& a, const timeval& b);
int timevalsub(timeval& a, const timeval& b);
int timevaladd2(const timeval& a, const timeval& b, timeval& out);
int timevalsub2(const timeval& a, const timeval& b, timeval& out);
// Milliseconds from a to b; 0 when b is earlier than a.
unsigned long long timevaldiff(const timeval& a, const timeval& b);
// Local time as "2004-03-01 12:00:05.000250".
std::string timevaltostring(const timeval& t);

// A period over time values: expired once more than the period has passed
// since the start. A period below 1 never expires.
struct timeval_timer {
    timeval start;
    int period = 0;

    int init(const timeval& from, int ms);
    int init_now(const timeval& from);
    bool is_expired(const timeval& now) const;
    int inc();
};

// A descriptor set for select(). Descriptors outside 0..FD_SETSIZE-1 cannot be
// held by an fd_set: add() refuses them instead of writing past its end.
class Set {
public:
    Set() { clear(); }

    bool add(int fd);
    void remove(int fd);
    bool is_set(int fd) const;
    void clear();

    // The set, or null when it holds no descriptor.
    fd_set* get() { return highest_ < 0 ? nullptr : &set_; }
    int highest() const { return highest_; }

private:
    fd_set set_;
    int highest_;
};

int max_fd(Set& a, Set& b, Set& c);
int max_fd(Set& a, Set& b);
int select(Set& r, Set& w, Set& e, timeval& t);
int select(Set& r, Set& w, Set& e);
int select(Set& r, Set& w);
int select(Set& r);
int select_rd(Set& r, timeval& t);
int select_wr(Set& w, timeval& t);

} // namespace Mux

// Writes the local time of day as "01/03 12:00:05"; nothing when it cannot be
// read or converted.
std::ostream& timestamp(std::ostream& os);

#endif
