/*
 * Tests Profile::Point timing points and Measure, with a manual clock so that every duration is
 * exact. A point is listed under Profile::mRoot while it is alive, and Profile::dump prints that
 * list newest first. Printing a point shows min, max, avg and counter in decimal, even on a hex
 * stream.
 */
#include "framework/diag/measure.h"
#include "framework/diag/profile.h"

#include "framework/manual_clock.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

std::string text(const Profile::Point& point)
{
    std::ostringstream os;
    // std::hex is set to check that the figures still print in decimal.
    os << std::hex << point;
    return os.str();
}

TEST(TimingPoint, PrintsMinimumMaximumNewestSampleAndCountInDecimal)
{
    Mux::ManualClock clock;
    Profile::Point point("send");
    EXPECT_EQ(text(point), "[send]: min=0 max=0 avg=0 counter=0");

    point.begin();
    clock.advanceMicroseconds(250);
    point.end();
    EXPECT_EQ(text(point), "[send]: min=250 max=250 avg=250 counter=1");

    // After samples of 250, 100, 400 and 300, the avg field shows 300, the last sample taken.
    for (long long us : {100, 400, 300}) {
        point.begin();
        clock.advanceMicroseconds(us);
        point.end();
    }
    EXPECT_EQ(text(point), "[send]: min=100 max=400 avg=300 counter=4");
}

TEST(TimingPoint, MeasuresAcrossTheMicrosecondClocksWrap)
{
    // The clock starts 6 microseconds before the 32-bit microsecond counter wraps, so 4294967290 +
    // 16 wraps to 10, yet the measure still reports 16.
    Mux::ManualClock clock(Mux::timeval(4294, 967290));
    ASSERT_EQ(Mux::microseconds(), 4294967290u);
    Measure measure;
    measure.begin();
    clock.advanceMicroseconds(16);
    measure.end();
    EXPECT_EQ(measure.newest(), 16u);
    EXPECT_EQ(measure.count(), 1u);
    EXPECT_FALSE(measure.empty());

    std::ostringstream os;
    os << measure;
    EXPECT_EQ(os.str(), "min=16 max=16 avg=16 counter=1");
}

TEST(TimingPoint, TheRegistryListsLivePointsNewestFirst)
{
    Profile::Point first("first");
    std::ostringstream os;
    {
        Profile::Point second("second");
        Profile::Point third("third");
        Profile::dump(os);
    }
    EXPECT_EQ(os.str(), "[third]: min=0 max=0 avg=0 counter=0\n"
                        "[second]: min=0 max=0 avg=0 counter=0\n"
                        "[first]: min=0 max=0 avg=0 counter=0\n");
    os.str("");
    Profile::dump(os);
    EXPECT_EQ(os.str(), "[first]: min=0 max=0 avg=0 counter=0\n");
}

TEST(TimingPoint, DestroyingAPointInTheMiddleKeepsTheOthersListed)
{
    auto middle = std::make_unique<Profile::Point>("middle");
    Profile::Point last("last");
    // Destroying the middle point must unlink it, which leaves last at the head with no next.
    middle.reset();
    ASSERT_EQ(Profile::mRoot, &last);
    EXPECT_EQ(last.next(), nullptr);
}

} // namespace
