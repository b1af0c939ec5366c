/*
 * Serves the loop's two readings through an installable TimeSource, falling back to a static
 * SystemTimeSource over CLOCK_MONOTONIC and gettimeofday. mux_settimeofday fills the cache
 * (g_tv_time plus a private time of day) and mux_cleartime empties it; each reader takes a zero
 * g_tv_time to mean no cache and then asks the source. The rest is arithmetic on timeval, a period
 * timer, and an fd_set wrapper whose tracked highest descriptor feeds select's first argument.
 */
#include "framework/clock.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ostream>

namespace Mux {
namespace {

class SystemTimeSource : public TimeSource {
public:
    void loopTime(timeval& t) override
    {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        t.tv_sec = now.tv_sec;
        t.tv_usec = now.tv_nsec / 1000;
    }

    void timeOfDay(timeval& t) override { gettimeofday(&t, nullptr); }
};

TimeSource* installed = nullptr;
timeval cachedTimeOfDay;

int64_t totalMicroseconds(const timeval& t)
{
    return int64_t(t.tv_sec) * 1000000 + t.tv_usec;
}

} // namespace

timeval g_tv_time;

TimeSource& systemTimeSource()
{
    static SystemTimeSource source;
    return source;
}

TimeSource* setTimeSource(TimeSource* source)
{
    TimeSource* previous = installed;
    installed = source;
    return previous;
}

TimeSource& timeSource()
{
    return installed ? *installed : systemTimeSource();
}

void mux_settimeofday()
{
    timeSource().loopTime(g_tv_time);
    timeSource().timeOfDay(cachedTimeOfDay);
}

void mux_cleartime()
{
    g_tv_time = timeval();
    cachedTimeOfDay = timeval();
}

void mux_gettimeofday(timeval& t)
{
    // The zero loop time is the flag for both caches; the cached time of day is not checked
    // itself.
    if (g_tv_time.is_zero())
        timeSource().timeOfDay(t);
    else
        t = cachedTimeOfDay;
}

int gettimeval(timeval& t)
{
    mux_gettimeofday(t);
    return 0;
}

void loopTime(timeval& t)
{
    if (g_tv_time.is_zero())
        timeSource().loopTime(t);
    else
        t = g_tv_time;
}

unsigned milliseconds()
{
    timeval t;
    loopTime(t);
    // Goes through 64 bits before the cut to 32: 5,000,000,123 us gives 5,000,000 ms, and larger
    // values keep only their low 32 bits.
    return unsigned(uint64_t(totalMicroseconds(t)) / 1000);
}

unsigned microseconds()
{
    timeval t;
    loopTime(t);
    return unsigned(totalMicroseconds(t));
}

time_t seconds()
{
    timeval t;
    mux_gettimeofday(t);
    return t.tv_sec;
}

timeval make_from_usec(unsigned us)
{
    return timeval(us / 1000000, us % 1000000);
}

timeval make_from_msec(unsigned ms)
{
    return timeval(ms / 1000, (ms % 1000) * 1000);
}

int timevalset(timeval& t, unsigned long long ms)
{
    t.tv_sec = ms / 1000;
    t.tv_usec = (ms % 1000) * 1000;
    return 0;
}

int timevaladd(timeval& a, const timeval& b)
{
    // Carries whole seconds: {1, 700000} + {2, 600000} sums 1,300,000 us and gives {4, 300000}.
    long sum = a.tv_usec + b.tv_usec;
    a.tv_sec = a.tv_sec + b.tv_sec + sum / 1000000;
    a.tv_usec = sum % 1000000;
    return 0;
}

int timevalsub(timeval& a, const timeval& b)
{
    // The added second keeps the difference non-negative for inputs with tv_usec below 1,000,000,
    // so / and % never see a negative value; the "- 1" takes it back. {5, 200000} - {2, 700000}:
    // 500,000, giving {2, 500000}; {5, 700000} - {2, 200000}: 1,500,000, giving {3, 500000}.
    long difference = a.tv_usec - b.tv_usec + 1000000;
    a.tv_sec = a.tv_sec - b.tv_sec - 1 + difference / 1000000;
    a.tv_usec = difference % 1000000;
    return 0;
}

int timevaladd2(const timeval& a, const timeval& b, timeval& out)
{
    out = a;
    return timevaladd(out, b);
}

int timevalsub2(const timeval& a, const timeval& b, timeval& out)
{
    out = a;
    return timevalsub(out, b);
}

unsigned long long timevaldiff(const timeval& a, const timeval& b)
{
    if (b < a)
        return 0;
    // Each part truncates toward zero: from {1, 900000} to {2, 100000} is 1000 + (-800) = 200 ms.
    return (int64_t(b.tv_sec) - a.tv_sec) * 1000 + (int64_t(b.tv_usec) - a.tv_usec) / 1000;
}

std::string timevaltostring(const timeval& t)
{
    char date[64] = "";
    tm local;
    time_t seconds = t.tv_sec;
    if (localtime_r(&seconds, &local))
        strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
    char text[96];
    snprintf(text, sizeof text, "%s.%06ld", date, long(t.tv_usec));
    return text;
}

int timeval_timer::init(const timeval& from, int ms)
{
    start = from;
    period = ms;
    return 0;
}

int timeval_timer::init_now(const timeval& from)
{
    start = from;
    return 0;
}

bool timeval_timer::is_expired(const timeval& now) const
{
    // Strictly more than the period: with start 0 and period 100, now at 100 ms is not expired, at
    // 101 ms it is.
    return period >= 1 && timevaldiff(start, now) > static_cast<unsigned long long>(period);
}

int timeval_timer::inc()
{
    timeval step;
    // Moves the start by one period rather than to now, so a timer far behind expires again on the
    // next check: start 0, period 100, now 350 stays expired until three calls bring the start to
    // 300.
    timevalset(step, static_cast<unsigned long long>(period));
    return timevaladd(start, step);
}

bool Set::add(int fd)
{
    if (fd < 0 || fd >= FD_SETSIZE)
        return false;
    FD_SET(fd, &set_);
    if (fd > highest_)
        highest_ = fd;
    return true;
}

void Set::remove(int fd)
{
    if (!is_set(fd))
        return;
    FD_CLR(fd, &set_);
    // Walks down to the next descriptor still set, or to -1 once the set is empty, which makes
    // get() return null.
    while (highest_ >= 0 && !FD_ISSET(highest_, &set_))
        --highest_;
}

bool Set::is_set(int fd) const
{
    return fd >= 0 && fd <= highest_ && FD_ISSET(fd, &set_);
}

void Set::clear()
{
    FD_ZERO(&set_);
    highest_ = -1;
}

int max_fd(Set& a, Set& b, Set& c)
{
    return std::max(max_fd(a, b), c.highest());
}

int max_fd(Set& a, Set& b)
{
    return std::max(a.highest(), b.highest());
}

int select(Set& r, Set& w, Set& e, timeval& t)
{
    // An empty set contributes -1, so nfds is the highest descriptor of the three sets plus one,
    // or 0 when all are empty.
    return ::select(max_fd(r, w, e) + 1, r.get(), w.get(), e.get(), &t);
}

int select(Set& r, Set& w, Set& e)
{
    return ::select(max_fd(r, w, e) + 1, r.get(), w.get(), e.get(), nullptr);
}

int select(Set& r, Set& w)
{
    return ::select(max_fd(r, w) + 1, r.get(), w.get(), nullptr, nullptr);
}

int select(Set& r)
{
    return ::select(r.highest() + 1, r.get(), nullptr, nullptr, nullptr);
}

int select_rd(Set& r, timeval& t)
{
    return ::select(r.highest() + 1, r.get(), nullptr, nullptr, &t);
}

int select_wr(Set& w, timeval& t)
{
    return ::select(w.highest() + 1, nullptr, w.get(), nullptr, &t);
}

} // namespace Mux

std::ostream& timestamp(std::ostream& os)
{
    Mux::timeval now;
    Mux::mux_gettimeofday(now);
    time_t seconds = now.tv_sec;
    tm local;
    char text[32];
    if (localtime_r(&seconds, &local) && strftime(text, sizeof text, "%d/%m %H:%M:%S", &local))
        os << text;
    return os;
}
