/*
 * Tests SysLogManager, a syslog client that formats records into a batch and sends them to the
 * fixture's socket at the root's /dev/log. syslog() only queues a record, and sendmsg() sends the
 * queued batch; a batch also leaves by itself once it grows past its size or record limit. The
 * tests cover the record format, priority and ident rules, truncation, batching, console and
 * standard error copies, reconnection, the stream-socket fallback, and counting records that the
 * logger would not take.
 */
#include "framework/diag/syslog.h"

#include "tests/framework/diag/log_sink.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

namespace {

class SysLogClient : public LogSink::Fixture {
protected:
    SysLogManager manager;
};

TEST_F(SysLogClient, SendsTheRecordAsTheLoggerExpectsIt)
{
    openLogger();
    // LOG_NDELAY connects during openlog, so connected() can be checked before any record is
    // written.
    manager.openlog("kvd-T211209-1250", LOG_NDELAY, 0);
    ASSERT_TRUE(manager.connected());
    manager.syslog(29, "%s", "Starting server [T211209-1250], port=20001");
    EXPECT_EQ(receive(0), "<none>") << "a record waits for sendmsg()";
    EXPECT_GT(manager.sendmsg(), 0);

    const std::string datagram = receive();
    // A record is <priority>, the fixed-clock stamp, the ident and ": ", then the text and a
    // terminating zero byte; no newline is added.
    EXPECT_EQ(datagram, std::string("<29>Dec  9 12:50:07 kvd-T211209-1250: Starting server "
                                    "[T211209-1250], port=20001") + '\0');

    const std::vector<LogSink::Dissected> seen = LogSink::dissect({datagram}, root);
    ASSERT_EQ(seen.size(), 1u) << "tshark read no syslog message";
    EXPECT_EQ(seen[0].facility, "3");
    EXPECT_EQ(seen[0].level, "5");
    EXPECT_EQ(seen[0].timestamp, "Dec  9 12:50:07");
    EXPECT_EQ(seen[0].message,
              "Dec  9 12:50:07 kvd-T211209-1250: Starting server [T211209-1250], port=20001");
}

TEST_F(SysLogClient, BuildsPriorityIdentAndProcessId)
{
    struct Case {
        const char* ident;
        int options;
        int facility;
        int priority;
        std::string expected;
    };
    const std::string pid = std::to_string(getpid());
    // Priority 11 is the user facility 1 times 8 plus error level 3, and 131 is LOG_LOCAL0's
    // facility 16 times 8 plus 3. An empty ident leaves out both the name and its colon.
    const Case cases[] = {
        {"id", 0, 0, LOG_DAEMON | LOG_ERR, record(27, "id: text")},
        // No facility in the priority: the default one, the user facility...
        {"id", 0, 0, LOG_ERR, record(11, "id: text")},
        // ...or the one given to openlog.
        {"id", 0, LOG_LOCAL0, LOG_ERR, record(131, "id: text")},
        {"id", LOG_PID, 0, LOG_DEBUG | LOG_DAEMON, record(31, "id[" + pid + "]: text")},
        {"", 0, 0, LOG_NOTICE | LOG_DAEMON, record(29, "text")},
    };
    openLogger();
    for (const Case& c : cases) {
        // A fresh client per case keeps the ident, options and facility of one case from carrying
        // over into the next.
        SysLogManager client;
        client.openlog(c.ident, c.options | LOG_NDELAY, c.facility);
        client.syslog(c.priority, "%s", "text");
        client.sendmsg();
        EXPECT_EQ(receive(), c.expected) << c.ident << " " << c.priority;
    }
}

TEST_F(SysLogClient, CutsALongRecordAtItsBuffer)
{
    openLogger();
    manager.openlog("id", LOG_NDELAY, 0);
    manager.syslog(LOG_DAEMON | LOG_ERR, "%s", std::string(3000, 'x').c_str());
    manager.sendmsg();
    const std::string datagram = receive();
    // The record is cut to recordSize: a 24-byte header, x's up to the last byte, and the zero in
    // that last byte.
    ASSERT_EQ(datagram.size(), SysLogManager::recordSize);
    EXPECT_EQ(datagram.substr(0, 24), "<27>Dec  9 12:50:07 id: ");
    EXPECT_EQ(datagram.find_first_not_of('x', 24), SysLogManager::recordSize - 1);
    EXPECT_EQ(datagram.back(), '\0');
}

TEST_F(SysLogClient, BatchesRecordsIntoOneDatagram)
{
    openLogger();
    manager.openlog("id", LOG_NDELAY, 0);
    manager.syslog(LOG_DAEMON | LOG_DEBUG, "%s", "one");
    manager.syslog(LOG_DAEMON | LOG_DEBUG, "%s", "two");
    manager.syslog(LOG_DAEMON | LOG_DEBUG, "%s", "");
    manager.sendmsg();
    EXPECT_EQ(receive(), record(31, "id: one") + record(31, "id: two") + record(31, "id: "));
    // sendmsg returns 0 for an empty batch.
    EXPECT_EQ(manager.sendmsg(), 0) << "an empty batch sends nothing";
    EXPECT_EQ(receive(0), "<none>");
}

TEST_F(SysLogClient, SendsAFullBatchByItself)
{
    openLogger();
    manager.openlog("id", LOG_NDELAY, 0);

    // Records of 1024 bytes: the batch leaves once it holds more than 12288.
    const std::string long_text(999, 'y');
    // The 1024 bytes are 4 for "<31>", 16 for the stamp, 4 for "id: ", 999 of text and 1 zero
    // byte.
    ASSERT_EQ(record(31, "id: " + long_text).size(), 1024u);
    for (int i = 0; i < 12; ++i)
        manager.syslog(LOG_DAEMON | LOG_DEBUG, "%s", long_text.c_str());
    EXPECT_EQ(receive(0), "<none>");
    // Twelve records make 12288 bytes and stay queued; the thirteenth takes the batch past the
    // limit, and all 13 leave together without a call to sendmsg.
    manager.syslog(LOG_DAEMON | LOG_DEBUG, "%s", long_text.c_str());
    EXPECT_EQ(receive(0).size(), 13 * record(31, "id: " + long_text).size());

    // Short records: the batch leaves with its 256th record.
    for (unsigned i = 0; i < SysLogManager::maxRecords - 1; ++i)
        manager.syslog(LOG_DAEMON | LOG_DEBUG, "%u", i % 10);
    EXPECT_EQ(receive(0), "<none>");
    manager.syslog(LOG_DAEMON | LOG_DEBUG, "%s", "last");
    const std::string batch = receive(0);
    EXPECT_EQ(std::count(batch.begin(), batch.end(), '\0'), 256);
    EXPECT_EQ(batch.substr(batch.size() - 9), "id: last" + std::string(1, '\0'));
}

TEST_F(SysLogClient, WithoutALoggerDropsRecordsOrWritesTheConsole)
{
    const std::string console = root + "/dev/console";
    std::ofstream(console).close();

    // No socket is bound yet, so openlog leaves fd() at -1 and the record goes nowhere.
    manager.openlog("id", LOG_NDELAY, 0);
    EXPECT_EQ(manager.fd(), -1);
    manager.syslog(LOG_DAEMON | LOG_ERR, "%s", "lost");
    manager.sendmsg();

    // The null ident keeps "id". With LOG_CONS, a record that cannot be delivered is written to
    // the root's console file without priority or stamp and ends with CR LF.
    manager.openlog(nullptr, LOG_CONS, 0);
    manager.syslog(LOG_DAEMON | LOG_ERR, "%s", "to the console");
    std::ifstream in(console, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "id: to the console\r\n");

    // Every new record tries again, and reaches a logger that has appeared.
    openLogger();
    manager.syslog(LOG_DAEMON | LOG_ERR, "%s", "found");
    manager.sendmsg();
    EXPECT_TRUE(manager.connected());
    EXPECT_EQ(receive(), record(27, "id: found"));
}

TEST_F(SysLogClient, ReachesALoggerThatWasRestarted)
{
    openLogger();
    manager.openlog("id", LOG_NDELAY, 0);
    manager.syslog(LOG_DAEMON | LOG_ERR, "%s", "before");
    manager.sendmsg();
    EXPECT_EQ(receive(), record(27, "id: before"));

    // The old socket is closed and a new one is bound at the same path, so the next send has to
    // reach a socket the manager never connected to.
    openLogger(); // a new socket at the same path
    manager.syslog(LOG_DAEMON | LOG_ERR, "%s", "after");
    EXPECT_GT(manager.sendmsg(), 0);
    EXPECT_EQ(receive(), record(27, "id: after"));
}

TEST_F(SysLogClient, FallsBackToAStreamSocket)
{
    // A datagram connection to a listening stream socket fails, so openlog ends up connected by a
    // stream, and accept takes that pending connection.
    openLogger(SOCK_STREAM);
    manager.openlog("id", LOG_NDELAY, 0);
    ASSERT_TRUE(manager.connected());
    const int connection = accept(logger, nullptr, nullptr);
    ASSERT_GE(connection, 0);

    manager.syslog(LOG_DAEMON | LOG_NOTICE, "%s", "one");
    manager.syslog(LOG_DAEMON | LOG_NOTICE, "%s", "two");
    EXPECT_GT(manager.sendmsg(), 0);
    // Over the stream, records keep their zero terminators, which separate them in the byte flow.
    EXPECT_EQ(receiveFrom(connection, 2000), record(29, "id: one") + record(29, "id: two"));
    close(connection);

    // closelog() goes back to datagrams.
    manager.closelog();
    openLogger();
    manager.openlog("id", LOG_NDELAY, 0);
    manager.syslog(LOG_DAEMON | LOG_NOTICE, "%s", "three");
    manager.sendmsg();
    EXPECT_EQ(receive(), record(29, "id: three"));
}

TEST_F(SysLogClient, CopiesRecordsToStandardErrorOnRequest)
{
    openLogger();
    const std::string copy = root + "/stderr";
    // Standard error goes to a file only for these calls and is restored before the checks, so
    // gtest's own output is not captured.
    const int saved = dup(STDERR_FILENO);
    const int file = open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(file, STDERR_FILENO);
    close(file);

    manager.openlog("id", LOG_PERROR | LOG_NDELAY, 0);
    manager.syslog(LOG_DAEMON | LOG_ERR, "%s", "plain");
    manager.syslog(LOG_DAEMON | LOG_ERR, "%s", "ended\n");
    manager.sendmsg();

    dup2(saved, STDERR_FILENO);
    close(saved);
    std::ifstream in(copy, std::ios::binary);
    // The copy on standard error adds a newline only when the text has none, while the records
    // sent keep the text unchanged.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "id: plain\nid: ended\n");
    EXPECT_EQ(receive(), record(27, "id: plain") + record(27, "id: ended\n"));
}

} // namespace

namespace {

// A logger that does not read fills its queue; the client must go on without
// waiting, count what the logger did not take and say so once it takes
// records again.
TEST_F(SysLogClient, NeverWaitsForALoggerThatDoesNotReadAndTellsWhatWasLost)
{
    openLogger();
    manager.openlog("id", LOG_NDELAY, 0);
    ASSERT_TRUE(manager.connected());
    // The socket is non-blocking, so a full receive queue makes sends fail at once instead of
    // waiting.
    const int flags = fcntl(manager.fd(), F_GETFL);
    EXPECT_NE(flags & O_NONBLOCK, 0);

    const std::string text(200, 'x');
    const unsigned sent = 5000;
    // Sending 5000 records of 200 bytes, one datagram each, to a socket nobody reads makes some
    // sends fail.
    for (unsigned i = 0; i < sent; ++i) {
        manager.syslog(LOG_DAEMON | LOG_ERR, "%s", text.c_str());
        manager.sendmsg();
    }
    ASSERT_GT(manager.dropped(), 0u);
    EXPECT_TRUE(manager.connected()) << "a full logger is no lost logger";

    unsigned received = 0;
    // Draining with zero waits counts every delivered datagram, and together with the dropped
    // count this must account for all 5000.
    while (receive(0) != "<none>")
        ++received;
    EXPECT_EQ(received + manager.dropped(), sent);

    const unsigned dropped = manager.dropped();
    manager.syslog(LOG_DAEMON | LOG_ERR, "%s", "again");
    EXPECT_GT(manager.sendmsg(), 0);
    // Once sending works again, a notice with priority 12 (user facility 1, warning level 4)
    // reporting the count comes first, then the queued record, and the count is reset to zero.
    EXPECT_EQ(receive(), record(12, "id: " + std::to_string(dropped) +
                                        " log records dropped: the system logger did not take them"));
    EXPECT_EQ(receive(), record(27, "id: again"));
    EXPECT_EQ(manager.dropped(), 0u);
}

} // namespace
