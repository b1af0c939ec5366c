#include "core/startup.h"

#include "framework/multiplexer.h"
#include "framework/timer.h"
#include "tests/framework/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

using testsupport::Capture;
using testsupport::readFile;
using testsupport::ScopedRoot;
using testsupport::TempDir;

struct SignalFixture {
    SignalFixture()
    {
        Startup::InstallSignalHandlers();
        signals.Bind(&Startup::CheckSignals);
        signals.Activate();
    }
    ~SignalFixture() { Startup::stopRequested = 0; }

    TempDir root;
    ScopedRoot scoped{root.path()};
    Dpc signals;
};

TEST(Startup, WritesOneStatusReportForTheSigusr2sBeforeTheNextLoopPass)
{
    SignalFixture fixture;
    std::filesystem::create_directories(fixture.root.path() + "/var/log");
    std::string report = fixture.root.path() + "/var/log/server-status";
    fixture.root.write("var/log/server-status", std::string(100000, '~'));

    errno = EDOM;
    ASSERT_EQ(std::raise(SIGUSR2), 0);
    ASSERT_EQ(std::raise(SIGUSR2), 0);
    EXPECT_EQ(errno, EDOM);
    multiplexer.pass(0);
    std::string text = readFile(report);
    EXPECT_EQ(text.rfind("server status information.\nversion : ", 0), 0u) << text;
    EXPECT_NE(text.find("\ndpc transition measurement (min/max/cur/counter): "), std::string::npos) << text;
    // Rewritten from the start.
    EXPECT_EQ(text.find('~'), std::string::npos);

    std::filesystem::remove(report);
    multiplexer.pass(0);
    EXPECT_FALSE(std::filesystem::exists(report));
}

// What the other requests leave on the streams at the next pass; the status
// report here has no folder to go to. The update line is followed by what
// the slot factories say when asked for their resources, and which of them
// exist depends on whether start-up has built them yet in this process (it
// builds them for good): only the line and its being once are this test's.
TEST(Startup, ActsOnTheOtherRequestsAtTheNextLoopPass)
{
    struct Row {
        int signal;
        std::ostream& stream;
        const char* text;
    } rows[] = {
        {SIGUSR2, std::cerr, "dump status error\n"},
        {SIGHUP, std::clog, "update hardware resources\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        SignalFixture fixture;
        Capture captured(row.stream);
        ASSERT_EQ(std::raise(row.signal), 0);
        multiplexer.pass(0);
        multiplexer.pass(0);
        std::string text = captured.text();
        EXPECT_EQ(text.rfind(row.text, 0), 0u) << text;
        EXPECT_EQ(text.find(row.text, 1), std::string::npos) << text;
    }
}

// The loop clears its stop flag when it starts: a SIGTERM during start-up
// must stop it all the same, at its first pass.
TEST(Startup, StopsTheLoopForASigtermThatCameBeforeItRan)
{
    SignalFixture fixture;
    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_EQ(Startup::stopRequested, 1);

    struct Rescue {
        void Fire()
        {
            fired = true;
            multiplexer.terminate();
            // Wakes up the poll of this same pass, which has no timer left.
            std::raise(SIGHUP);
        }
        bool fired = false;
    } rescue;
    Timer timer;
    timer.set(300, &Rescue::Fire, &rescue);
    multiplexer.run(false, true);
    EXPECT_FALSE(rescue.fired);
}

} // namespace
