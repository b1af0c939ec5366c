/*
 * Drives a server fixture with a manual clock to check three things about the heartbeat service.
 * It leaves a controller alone until its first command. It then closes the connection 120000 ms
 * after the last command that reached the services, logging the timeout on the clog stream. It
 * stops watching when the controller or the server goes.
 */
#include "core/heartbeat.h"

#include "framework/manual_clock.h"
#include "tests/core/server_fixture.h"
#include "tests/framework/test_support.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <iostream>
#include <string>
#include <vector>

namespace {

using testsupport::Capture;
using testsupport::ServerFixture;
using Strings = std::vector<std::string>;

// Whether the controller's end sees the connection closed.
bool closed(ServerFixture& fixture)
{
    // Runs the loop first so that a timeout already due has closed the gateway's end; then a
    // zero-timeout poll plus a read of 0 octets means end of stream, while pending data or nothing
    // readable both give false.
    fixture.received();
    pollfd entry{fixture.controller.lowlevel_fd(), POLLIN, 0};
    if (poll(&entry, 1, 0) != 1)
        return false;
    char octet;
    return ::read(fixture.controller.lowlevel_fd(), &octet, 1) == 0;
}

TEST(HeartBeat, LeavesAControllerAloneUntilItsFirstCommand)
{
    Mux::ManualClock clock;
    ServerFixture fixture;
    clock.advance(10 * 60 * 1000);
    EXPECT_FALSE(closed(fixture));
    EXPECT_FALSE(fixture.heartbeat.IsWatching());
}

// Only commands that reach the services count as signs of life, whoever
// claims them; frames the server answers by itself do not.
TEST(HeartBeat, DropsTheControllerAfter120000MsWithoutACommand)
{
    Mux::ManualClock clock;
    ServerFixture fixture;
    Capture log(std::clog);

    EXPECT_EQ(fixture.exchange({"ping"}), Strings{"success"});
    for (int i = 0; i < 3; ++i) {
        clock.advance(119000);
        EXPECT_EQ(fixture.exchange({"seq 1 query"}), Strings{"seq 1 error unexpectedMsgType"});
        EXPECT_FALSE(closed(fixture));
    }
    // The last query reached the services at 357000 ms and none of the next three frames does, so
    // the deadline stays at 357000 + 120000 and the 100000 + 19999 ms below leave exactly 1 ms.
    clock.advance(100000);
    EXPECT_EQ(fixture.exchange({"bytes 01", "seq 2 success", "seq 3 slot 1024 ping"}),
              (Strings{"seq 2 error unexpectedMsgType", "seq 3 error invalidSlot"}));
    clock.advance(19999);
    EXPECT_FALSE(closed(fixture));
    EXPECT_EQ(log.text().find("heartbeat timeout!!!"), std::string::npos);

    clock.advance(1);
    EXPECT_TRUE(closed(fixture));
    EXPECT_NE(log.text().find("heartbeat timeout!!!\n"), std::string::npos);
    EXPECT_EQ(fixture.takeNotes(), (Strings{"A query", "B query", "A query", "B query", "A query", "B query",
                                            "A disconnect", "B disconnect"}));
    EXPECT_FALSE(fixture.heartbeat.IsWatching());

    // The next controller is taken at once and starts unwatched.
    fixture.controller = fixture.link->Connect();
    EXPECT_EQ(fixture.exchange({"seq 4 slot 9 ping"}), Strings{"seq 4 slot 9 success"});
    EXPECT_TRUE(fixture.heartbeat.IsWatching());
}

TEST(HeartBeat, StopsWatchingWhenTheControllerGoes)
{
    Mux::ManualClock clock;
    ServerFixture fixture;
    Capture log(std::clog);
    fixture.exchange({"ping"});
    fixture.server.Deactivate();
    EXPECT_FALSE(fixture.heartbeat.IsWatching());
    clock.advance(200000);
    // One pass lets any armed timer fire, so the log stays free of the timeout line only if
    // deactivation disarmed the heartbeat.
    multiplexer.pass(0);
    EXPECT_EQ(log.text().find("heartbeat timeout!!!"), std::string::npos);
}

} // namespace
