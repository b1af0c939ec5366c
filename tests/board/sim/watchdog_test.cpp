/*
 * Checks the simulated watchdog behind /dev/misc/gw-wd, which takes text commands written to its
 * descriptor and keeps its run state and counts. The fixture writes through the board's own write
 * and turns a failure into a negative errno, so byte counts and errors compare as one value.
 */
#include "tests/board/sim/sim_support.h"

#include <unistd.h>

#include <string>

namespace {

using namespace simtest;

class WatchdogDevice : public SimulatedBoardTest {
protected:
    ssize_t say(const Fd& fd, const std::string& text)
    {
        // errno is read right after the call, so nothing in between can overwrite it.
        ssize_t n = Board::write(fd.lowlevel_fd(), text.data(), text.size());
        return n < 0 ? -errno : n;
    }
};

TEST_F(WatchdogDevice, StartsIsPingedAndStops)
{
    Fd watchdog = open("/dev/misc/gw-wd", O_WRONLY);
    EXPECT_FALSE(board.watchdog().running());
    EXPECT_EQ(say(watchdog, "START"), 5);
    EXPECT_TRUE(board.watchdog().running());
    EXPECT_EQ(say(watchdog, "PING"), 4);
    EXPECT_EQ(say(watchdog, "PING"), 4);
    EXPECT_EQ(say(watchdog, "STOP"), 4);
    EXPECT_FALSE(board.watchdog().running());
    EXPECT_EQ(board.watchdog().pings(), 2u);
    // An unknown command fails with EINVAL.
    EXPECT_EQ(say(watchdog, "REBOOT"), -EINVAL);
    // The refused REBOOT is absent, so only accepted commands are recorded.
    EXPECT_EQ(board.watchdog().commands(), (std::deque<std::string>{"START", "PING", "PING", "STOP"}));
}

TEST_F(WatchdogDevice, TakesWhatIsWrittenPastTheSeamWhenAsked)
{
    Fd watchdog = open("/dev/misc/gw-wd", O_WRONLY);
    // The plain libc write still reaches the simulated device.
    ASSERT_EQ(::write(watchdog.lowlevel_fd(), "START", 5), 5);
    ASSERT_EQ(::write(watchdog.lowlevel_fd(), "PING", 4), 4);
    EXPECT_TRUE(board.watchdog().running());
    EXPECT_EQ(board.watchdog().starts(), 1u);
    EXPECT_EQ(board.watchdog().pings(), 1u);
}

} // namespace
