/*
 * Tests two stream buffers. ManagedSysLogStreamBuf turns written lines into syslog records through
 * the global syslogManager. LogFileStreamBuf writes lines into hourly files with a time prefix.
 * SysLogStream binds the logger socket and opens the manager before its buffer is used, and closes
 * the manager afterwards. LogFiles reads the written files back from the fixture's root.
 */
#include "framework/diag/log_streams.h"

#include "framework/diag/syslog.h"
#include "tests/framework/diag/log_sink.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

namespace {

// An error stream over a managed buffer, as the daemon start sets it up.
class SysLogStream : public LogSink::Fixture {
protected:
    SysLogStream()
    {
        openLogger();
        // The buffers send through this global manager, so it must be open before err writes and
        // closed again in the destructor.
        syslogManager.openlog("kvd-test", LOG_NDELAY, 0);
    }
    ~SysLogStream() override { syslogManager.closelog(); }

    // Facility 3 and level 3 give every record from err the priority 3 * 8 + 3 = 27.
    ManagedSysLogStreamBuf buffer{3, 3};
    std::ostream err{&buffer};
};

TEST_F(SysLogStream, SendsOneRecordPerLine)
{
    err << "abc" << std::endl;
    const std::string datagram = receive();
    EXPECT_EQ(datagram, record(27, "kvd-test: abc"));

    const std::vector<LogSink::Dissected> seen = LogSink::dissect({datagram}, root);
    ASSERT_EQ(seen.size(), 1u) << "tshark read no syslog message";
    EXPECT_EQ(seen[0].facility, "3");
    EXPECT_EQ(seen[0].level, "3");
    EXPECT_EQ(seen[0].message, std::string(LogSink::stamp) + "kvd-test: abc");
}

TEST_F(SysLogStream, SendsTheLinesOfOneFlushInOneDatagram)
{
    ManagedSysLogStreamBuf debugBuffer(3, 7);
    std::ostream log(&debugBuffer);
    // The empty line between two and three still becomes a record with empty text, and all four
    // records leave in the one flush as a single datagram.
    log << "one\ntwo\n\nthree\n" << std::flush;
    EXPECT_EQ(receive(), record(31, "kvd-test: one") + record(31, "kvd-test: two") +
                             record(31, "kvd-test: ") + record(31, "kvd-test: three"));
}

TEST_F(SysLogStream, PassesPercentSignsUnchanged)
{
    // The text is not used as a format, so %s, %n and %d are sent literally.
    err << "100% %s %n %d" << std::endl;
    EXPECT_EQ(receive(), record(27, "kvd-test: 100% %s %n %d"));
}

TEST_F(SysLogStream, KeepsAPartialLineUntilItsEnd)
{
    // Flushing a partial line sends nothing; the text waits in the buffer.
    err << "abc" << std::flush;
    EXPECT_EQ(receive(0), "<none>");
    err << "def\nghi" << std::flush;
    // Complete lines and the partial rest leave together, each a record.
    EXPECT_EQ(receive(), record(27, "kvd-test: abcdef") + record(27, "kvd-test: ghi"));
    EXPECT_EQ(receive(0), "<none>");
}

TEST_F(SysLogStream, SendsAFullBufferWithoutALineEnd)
{
    // The buffer holds 16383 bytes; the next one pushes them out as one record,
    // cut to the size of a record.
    err << std::string(16383, 'x');
    EXPECT_EQ(receive(0), "<none>");
    // The y overflows the full buffer, so its 16383 bytes go out at once as one record cut to
    // SysLogManager::recordSize with a zero at its end, and y starts the next line.
    err << 'y';
    const std::string datagram = receive(0);
    ASSERT_EQ(datagram.size(), SysLogManager::recordSize);
    EXPECT_EQ(datagram.compare(0, 30, record(27, "kvd-test: xxxx"), 0, 30), 0);
    EXPECT_EQ(datagram.back(), '\0');
    err << std::endl;
    EXPECT_EQ(receive(), record(27, "kvd-test: y"));
}

TEST_F(SysLogStream, KeepsABufferThatTheCallerGives)
{
    char own[8];
    ManagedSysLogStreamBuf small(3, 3);
    // With the caller's 8-byte buffer, the 10-character line is split into records at the buffer
    // size, and each piece leaves as its own datagram.
    small.pubsetbuf(own, sizeof own);
    std::ostream out(&small);
    out << "abcdefghij\n" << std::flush;
    // Seven bytes fit: the eighth is kept for the terminating zero.
    EXPECT_EQ(receive(), record(27, "kvd-test: abcdefg"));
    EXPECT_EQ(receive(), record(27, "kvd-test: hij"));
}

class LogFiles : public LogSink::Fixture {
protected:
    std::string read(const std::string& name)
    {
        std::ifstream in(root + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(LogFiles, WriteOneFilePerHourWithTimedLines)
{
    // 2021-12-09 10:59:59.999000 UTC
    clock.set(Mux::timeval(1639047599, 999000));
    {
        LogFileStreamBuf buffer(root);
        std::ostream out(&buffer);
        out << "last line of ten o'clock" << std::endl;
        out << "begun" << std::flush;
        // The rest of a line goes where the line began.
        clock.set(Mux::timeval(1639047600, 100000));
        out << " and ended\n" << std::flush;
        // Adding 5 minutes and 9.000042 seconds to 00:00.100000 gives 05:09:100042 in the next
        // hour's file. Both later lines carry that one time, and b joins c across two flushes.
        clock.advanceMicroseconds(5 * 60 * 1000000LL + 9000042);
        out << "a\nb" << std::flush;
        out << "c\n" << std::flush;
    }
    EXPECT_EQ(read("2021_12_09-10.log"),
              "59:59:999000: last line of ten o'clock\n"
              "59:59:999000: begun and ended\n");
    EXPECT_EQ(read("2021_12_09-11.log"),
              "05:09:100042: a\n"
              "05:09:100042: bc\n");
}

} // namespace
