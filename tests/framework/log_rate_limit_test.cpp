/*
 * Checks LogRateLimit against Mux::ManualClock: pass() admits one call per interval, which is one
 * second unless given, and held() reports the calls refused since the last one admitted.
 */
#include "framework/log_rate_limit.h"

#include "framework/manual_clock.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Writes "line N" through the limit for every call that passes.
struct Source {
    // held() prints nothing when no line was refused; otherwise it prints the count in brackets
    // after the number.
    void line(int n)
    {
        if (limit.pass())
            out << "line " << n << limit.held() << "\n";
    }
    LogRateLimit limit;
    std::ostringstream out;
};

TEST(LogRateLimit, WritesOneLinePerSecondAndCountsTheOnesHeldBack)
{
    Mux::ManualClock clock;
    Source source;
    source.line(1);
    for (int n = 2; n <= 1000; ++n)
        source.line(n);
    clock.advance(999);
    source.line(1001);
    clock.advance(1);
    source.line(1002);
    clock.advance(5000);
    source.line(1003);
    EXPECT_EQ(source.out.str(), "line 1\nline 1002 (1000 similar lines held back)\nline 1003\n");
    EXPECT_EQ(source.limit.totalHeld(), 1000u);
}

TEST(LogRateLimit, KeepsItsPaceAcrossTheWrapOfTheLoopClock)
{
    Mux::ManualClock clock;
    // The clock starts 100 ms before the 32-bit count wraps. The call 500 ms later is held, and
    // the one 1000 ms after the first passes even though the count has wrapped in between.
    clock.advance(0xFFFFFFFFu - 100);
    Source source;
    source.line(1);
    clock.advance(500);
    source.line(2);
    clock.advance(500);
    source.line(3);
    EXPECT_EQ(source.out.str(), "line 1\nline 3 (1 similar lines held back)\n");
}

TEST(LogRateLimit, TakesItsIntervalFromTheSource)
{
    Mux::ManualClock clock;
    LogRateLimit limit(10);
    EXPECT_TRUE(limit.pass());
    clock.advance(9);
    EXPECT_FALSE(limit.pass());
    clock.advance(1);
    EXPECT_TRUE(limit.pass());
    EXPECT_EQ(limit.held().count, 1u);
}

} // namespace
