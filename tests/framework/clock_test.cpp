/*
 * Tests the time layer against a ManualClock. While a ManualClock is alive it replaces the
 * process-wide time source, and when destroyed it puts the previous source back. Readings are
 * checked as 32-bit wrapping millisecond and microsecond counts. They are held once stored by
 * mux_settimeofday and become live again after mux_cleartime. Further cases cover timeval carry
 * arithmetic, millisecond differences, the repeating timer, UTC text formatting under a fixture
 * that swaps TZ, and the descriptor set wrapper around fd_set and select.
 */
#include "framework/clock.h"
#include "framework/manual_clock.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>

namespace Mux {
// Declared inside Mux so googletest finds it by argument-dependent lookup, and failure messages
// show both fields instead of raw bytes.
void PrintTo(const timeval& t, std::ostream* os)
{
    *os << "(" << t.tv_sec << " s, " << t.tv_usec << " us)";
}
} // namespace Mux

namespace {

using Mux::timeval;

// Local time in UTC for the texts, restored afterwards.
class InUtc : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The value is copied into savedTz before setenv runs, because the pointer getenv returns
        // may not stay valid once the environment changes.
        const char* tz = getenv("TZ");
        // Kept apart from savedTz so that an unset TZ is restored as unset rather than as an empty
        // value.
        hadTz = tz != nullptr;
        if (tz)
            savedTz = tz;
        setenv("TZ", "UTC", 1);
        // tzset makes the C library reread TZ; without it, local-time conversions could keep the
        // previous zone.
        tzset();
    }
    void TearDown() override
    {
        if (hadTz)
            setenv("TZ", savedTz.c_str(), 1);
        else
            unsetenv("TZ");
        // Reread after restoring so that later tests see the original zone again.
        tzset();
    }

private:
    bool hadTz = false;
    std::string savedTz;
};

struct ReadingCase {
    timeval time;
    unsigned milliseconds;
    unsigned microseconds;
};

TEST(LoopClock, ReadingsAreTheLow32BitsOfTheTimeInMillisecondsAndMicroseconds)
{
    // 4294967.295999 s is 4294967295 ms and 4294967295999 us, and the low 32 bits of both are
    // 4294967295. One more microsecond makes both counts exact multiples of 2^32, so both readings
    // are 0. For -1 s, the microsecond count -1000000 wraps to 4293967296.
    const ReadingCase cases[] = {
        {timeval(0, 0), 0, 0},
        {timeval(5, 999999), 5999, 5999999},
        {timeval(4294967, 295999), 4294967295u, 4294967295u},
        {timeval(4294967, 296000), 0, 0},
        {timeval(1078142400, 123456), 105608827u, 2529612352u},
        // A time before the epoch: signed product, unsigned division.
        {timeval(-1, 0), 1271309319u, 4293967296u},
    };
    // The clock stays installed for the whole loop, so each set changes what every Mux reading
    // returns.
    Mux::ManualClock clock;
    for (const ReadingCase& c : cases) {
        clock.set(c.time);
        EXPECT_EQ(Mux::milliseconds(), c.milliseconds) << c.time.tv_sec << "." << c.time.tv_usec;
        EXPECT_EQ(Mux::microseconds(), c.microseconds) << c.time.tv_sec << "." << c.time.tv_usec;
    }
}

TEST(LoopClock, WrapsAt32BitsAndStepsBackUnderAManualClock)
{
    Mux::ManualClock clock;
    // (1 << 32) - 5 ms reads as 4294967291. Advancing 10 gives 4294967301, whose low 32 bits are
    // 5. Subtracting the readings and casting to int32_t recovers the step of 10 across the wrap,
    // and -10 after stepping back 20.
    clock.setMilliseconds((1ull << 32) - 5);
    unsigned before = Mux::milliseconds();
    EXPECT_EQ(before, 4294967291u);

    clock.advance(10);
    unsigned after = Mux::milliseconds();
    EXPECT_EQ(after, 5u);
    EXPECT_EQ(int32_t(after - before), 10);

    clock.advance(-20);
    EXPECT_EQ(Mux::milliseconds(), 4294967281u);
    EXPECT_EQ(int32_t(Mux::milliseconds() - before), -10);

    clock.set(timeval(10, 200));
    // Microsecond steps borrow from the seconds: 10 s 200 us minus 300 us is 9 s 999900 us.
    clock.advanceMicroseconds(-300);
    EXPECT_EQ(clock.now(), timeval(9, 999900));
}

TEST(LoopClock, AManualClockPutsBackTheSourceItReplaced)
{
    // Captured before any ManualClock exists, so this is the default machine source that is
    // checked at the end.
    Mux::TimeSource& before = Mux::timeSource();
    {
        Mux::ManualClock outer;
        {
            // Nested clocks stack: the inner one replaces outer, and its destruction hands the
            // source back to outer, not to the machine source.
            Mux::ManualClock inner(timeval(7, 0));
            EXPECT_EQ(&Mux::timeSource(), &inner);
            EXPECT_EQ(Mux::seconds(), 7);
        }
        EXPECT_EQ(&Mux::timeSource(), &outer);
    }
    EXPECT_EQ(&Mux::timeSource(), &before);
    EXPECT_EQ(&before, &Mux::systemTimeSource());
}

TEST(LoopClock, CachedModeHoldsEveryReadingUntilTheNextStore)
{
    Mux::ManualClock clock(timeval(1000, 500000));
    // Stores the current reading. Later readings return it until the next store, even though the
    // clock moves on by 2500 ms.
    Mux::mux_settimeofday();
    clock.advance(2500);

    EXPECT_EQ(Mux::milliseconds(), 1000500u);
    EXPECT_EQ(Mux::microseconds(), 1000500000u);
    EXPECT_EQ(Mux::seconds(), 1000);
    timeval t;
    EXPECT_EQ(Mux::gettimeval(t), 0);
    EXPECT_EQ(t, timeval(1000, 500000));

    Mux::mux_settimeofday();
    // The second store picks up the advance: 1000500 + 2500 = 1003000.
    EXPECT_EQ(Mux::milliseconds(), 1003000u);

    // Clearing zeroes g_tv_time, which puts readings back on the live clock, so the next 1 ms
    // advance shows at once.
    Mux::mux_cleartime();
    clock.advance(1);
    EXPECT_TRUE(Mux::g_tv_time.is_zero());
    EXPECT_EQ(Mux::milliseconds(), 1003001u);
}

TEST(LoopClock, TheMachineSourceReadsTheMonotonicClockForTheLoopAndTheTimeOfDayForTexts)
{
    timespec monotonic;
    clock_gettime(CLOCK_MONOTONIC, &monotonic);
    ::timeval day;
    gettimeofday(&day, nullptr);

    timeval loop;
    // loopTime follows CLOCK_MONOTONIC, while gettimeval and seconds follow the time of day. The
    // two-second allowance absorbs the time that passes between the calls.
    Mux::loopTime(loop);
    EXPECT_LE(monotonic.tv_sec, loop.tv_sec);
    EXPECT_LE(loop.tv_sec, monotonic.tv_sec + 2);

    timeval shown;
    Mux::gettimeval(shown);
    EXPECT_LE(day.tv_sec, shown.tv_sec);
    EXPECT_LE(shown.tv_sec, day.tv_sec + 2);
    EXPECT_LE(day.tv_sec, Mux::seconds());

    // Live readings move on by themselves.
    unsigned first = Mux::microseconds();
    usleep(2000);
    // Unsigned subtraction still gives the elapsed count if the 32-bit reading wraps during the
    // sleep.
    EXPECT_GE(Mux::microseconds() - first, 2000u);
}

// Add and Sub change their first operand in place and return 0. Add2 and Sub2 write to a third
// value and leave both inputs alone.
enum class Op { Add, Sub, Add2, Sub2 };

struct ArithmeticCase {
    Op op;
    timeval a;
    timeval b;
    timeval expected;
};

TEST(TimevalArithmetic, AddsAndSubtractsWithMicrosecondCarry)
{
    // 1.6 s plus 2.5 s carries into 4.1 s. 10 s 200 us minus 3 s 500 us borrows into 6 s 999700
    // us. 3 s minus 5 s gives -2 s with zero microseconds.
    const ArithmeticCase cases[] = {
        {Op::Add, timeval(1, 600000), timeval(2, 500000), timeval(4, 100000)},
        {Op::Add, timeval(1, 0), timeval(0, 999999), timeval(1, 999999)},
        {Op::Sub, timeval(10, 200), timeval(3, 500), timeval(6, 999700)},
        {Op::Sub, timeval(10, 500), timeval(3, 200), timeval(7, 300)},
        {Op::Sub, timeval(3, 0), timeval(5, 0), timeval(-2, 0)},
        {Op::Add2, timeval(0, 999999), timeval(0, 1), timeval(1, 0)},
        {Op::Sub2, timeval(6, 0), timeval(5, 999999), timeval(0, 1)},
    };
    for (const ArithmeticCase& c : cases) {
        timeval a = c.a;
        const timeval b = c.b;
        timeval out;
        switch (c.op) {
        case Op::Add: EXPECT_EQ(Mux::timevaladd(a, b), 0); out = a; break;
        case Op::Sub: EXPECT_EQ(Mux::timevalsub(a, b), 0); out = a; break;
        case Op::Add2: Mux::timevaladd2(c.a, b, out); break;
        case Op::Sub2: Mux::timevalsub2(c.a, b, out); break;
        }
        EXPECT_EQ(out, c.expected) << "case " << (&c - cases);
    }
}

TEST(TimevalArithmetic, DifferenceIsMillisecondsForwardAndZeroBackward)
{
    // The cases match truncating both ends to whole milliseconds before subtracting. A 1 us gap
    // gives 6000 - 5999 = 1, and 1 s to 3.002999 s gives 3002 - 1000 = 2002. A later or equal
    // start gives 0, and the 5000000 s span needs more than 32 bits.
    struct {
        timeval from, to;
        unsigned long long ms;
    } const cases[] = {
        {timeval(5, 999999), timeval(6, 0), 1},
        {timeval(6, 0), timeval(5, 999999), 0},
        {timeval(6, 500), timeval(6, 400), 0},
        {timeval(6, 400), timeval(6, 400), 0},
        {timeval(1, 0), timeval(3, 2999), 2002},
        {timeval(0, 0), timeval(5000000, 0), 5000000000ull},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Mux::timevaldiff(c.from, c.to), c.ms) << "case " << (&c - cases);
}

TEST(TimevalArithmetic, BuildsValuesFromCounts)
{
    // 4294967295 us splits into 4294 s 967295 us, while the same count in milliseconds gives
    // 4294967 s 295000 us. timevalset overwrites the old 99 s 99 us with 7200001 ms, which is 7200
    // s 1000 us.
    EXPECT_EQ(Mux::make_from_usec(4294967295u), timeval(4294, 967295));
    EXPECT_EQ(Mux::make_from_msec(4294967295u), timeval(4294967, 295000));
    timeval t(99, 99);
    EXPECT_EQ(Mux::timevalset(t, 7200001ull), 0);
    EXPECT_EQ(t, timeval(7200, 1000));
    EXPECT_TRUE(timeval().is_zero());
    EXPECT_FALSE(timeval(0, 1).is_zero());
}

TEST(TimevalTimer, ExpiresOnlyOnceMoreThanAPositivePeriodHasPassed)
{
    Mux::timeval_timer timer;
    // The period is in milliseconds from a start of 10 s. Exactly 1000 ms later the timer is not
    // expired; 1 ms more and it is.
    timer.init(timeval(10, 0), 1000);
    EXPECT_FALSE(timer.is_expired(timeval(11, 0)));
    EXPECT_TRUE(timer.is_expired(timeval(11, 1000)));

    // inc moves start forward by one period, not to the current time. init_now keeps the period,
    // so after changing it to 2500 ms, 1.9 s plus 2500 ms gives 4.4 s.
    EXPECT_EQ(timer.inc(), 0);
    EXPECT_EQ(timer.start, timeval(11, 0));
    timer.init_now(timeval(1, 900000));
    EXPECT_EQ(timer.period, 1000);
    timer.period = 2500;
    timer.inc();
    EXPECT_EQ(timer.start, timeval(4, 400000));

    // A zero or negative period never expires, however late the checked time.
    for (int period : {0, -5}) {
        timer.init(timeval(0, 0), period);
        EXPECT_FALSE(timer.is_expired(timeval(100000, 0))) << period;
    }
}

using TimevalText = InUtc;

TEST_F(TimevalText, ShowsLocalDateTimeAndMicroseconds)
{
    EXPECT_EQ(Mux::timevaltostring(timeval(0, 5)), "1970-01-01 00:00:00.000005");
    EXPECT_EQ(Mux::timevaltostring(timeval(1078142405, 250)), "2004-03-01 12:00:05.000250");
}

TEST_F(TimevalText, TimestampWritesDayMonthAndTimeOfDay)
{
    // The 999999 us do not round the shown second up to 06, and timestamp writes the day before
    // the month.
    Mux::ManualClock clock(timeval(Mux::ManualClock::defaultStart + 5, 999999));
    std::ostringstream os;
    timestamp(os) << "|";
    EXPECT_EQ(os.str(), "01/03 12:00:05|");
}

TEST(DescriptorSet, RefusesDescriptorsAnFdSetCannotHold)
{
    Mux::Set set;
    // An empty set hands out nullptr rather than a pointer to an empty fd_set.
    EXPECT_EQ(set.get(), nullptr);
    // -1 and FD_SETSIZE lie outside an fd_set's range and are refused; FD_SETSIZE - 1 is the
    // largest descriptor accepted.
    EXPECT_FALSE(set.add(-1));
    EXPECT_FALSE(set.add(FD_SETSIZE));
    EXPECT_FALSE(set.is_set(FD_SETSIZE));
    EXPECT_EQ(set.highest(), -1);

    EXPECT_TRUE(set.add(FD_SETSIZE - 1));
    EXPECT_TRUE(set.add(3));
    EXPECT_EQ(set.highest(), FD_SETSIZE - 1);
    // highest falls back to the next largest member. Once the set is empty it returns -1, and get
    // returns nullptr again.
    set.remove(FD_SETSIZE - 1);
    EXPECT_EQ(set.highest(), 3);
    set.remove(3);
    EXPECT_EQ(set.highest(), -1);
    EXPECT_EQ(set.get(), nullptr);
}

TEST(DescriptorSet, SelectReportsTheReadyDescriptors)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    Mux::Set readers, writers, none;
    readers.add(fds[0]);
    writers.add(fds[1]);
    EXPECT_EQ(Mux::max_fd(readers, writers, none), std::max(fds[0], fds[1]));

    timeval zero;
    // A zero timeout only polls: the read end of an empty pipe is not ready, while its write end
    // is.
    EXPECT_EQ(Mux::select_rd(readers, zero), 0);

    // Reset before the second poll so that it also uses a zero timeout, whatever the first call
    // left in the value.
    zero = timeval();
    EXPECT_EQ(Mux::select_wr(writers, zero), 1);
    EXPECT_TRUE(writers.is_set(fds[1]));

    ASSERT_EQ(write(fds[1], "x", 1), 1);
    // Added again so the blocking select watches the read end; with a byte already written, it
    // returns at once with one ready descriptor.
    readers.add(fds[0]);
    EXPECT_EQ(Mux::select(readers), 1);
    EXPECT_TRUE(readers.is_set(fds[0]));
    close(fds[0]);
    close(fds[1]);
}

} // namespace
