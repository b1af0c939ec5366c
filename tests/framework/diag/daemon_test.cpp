/*
 * Tests Daemon::Init in forked children. Standard error, output and log must reach the fixture's
 * logger socket as records, each stream with its own priority. A long name must be cut, output
 * must go to /dev/null when no logger listens, and log-file mode must write hourly files. Each
 * test goes through DaemonStart::daemonise, which reaps the forked child and then reads what the
 * detached process left in the socket or in files. The fixture's fixed clock and UTC zone make
 * every time stamp predictable.
 */
#include "framework/diag/daemon.h"

#include "tests/framework/diag/log_sink.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

namespace {

class DaemonStart : public LogSink::Fixture {
protected:
    // Forks a process that daemonises with `params` and then runs `body`; the
    // detached process ends by itself after `body`.
    void daemonise(const Daemon::Params& params, const std::function<void()>& body)
    {
        // The child must never return into the test framework; _exit ends it without running
        // atexit handlers that belong to the parent.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Daemon::Init(params);
            body();
            _exit(0);
        }
        int status = 0;
        // Only the direct child is reaped; the daemonised process runs on and is seen only through
        // what it writes.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // daemon() leaves through its parent's exit, with status 0.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    // The content of `path` once it holds `size` bytes or more (or after two seconds).
    std::string await(const std::string& path, size_t size)
    {
        std::string content;
        // The file is read at most 200 times, 10 ms apart; if it is still short, it is returned as
        // it is so that the comparison shows what was there.
        for (int i = 0; i < 200 && content.size() < size; ++i) {
            std::ifstream in(path, std::ios::binary);
            content.assign(std::istreambuf_iterator<char>(in), {});
            if (content.size() < size)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return content;
    }

    static Daemon::Params sysLog(const std::string& name)
    {
        Daemon::Params params;
        params.name = name;
        return params;
    }
};

TEST_F(DaemonStart, SendsTheThreeStreamsToTheSystemLogger)
{
    openLogger();
    daemonise(sysLog("kvd-T211209-1250"), [] {
        std::cerr << "abc" << std::endl;
        std::cout << "Starting server [T211209-1250], port=20001" << std::endl;
        std::clog << "one\ntwo\n";
        std::clog << "three\n" << std::flush;
        // Raw writes to the standard descriptors reach the logger as they are.
        ssize_t ignored = write(STDOUT_FILENO, "raw\n", 4);
        (void)ignored;
    });

    // Each flush gives one datagram, in writing order. The cerr record has priority 27 (facility 3
    // times 8 plus level 3) and the cout record 29 (level 5). The three clog lines share one
    // datagram at 31 (level 7) because nothing leaves before the flush.
    const std::string error = receive();
    const std::string notice = receive();
    EXPECT_EQ(error, record(27, "kvd-T211209-1250: abc"));
    EXPECT_EQ(notice, record(29, "kvd-T211209-1250: Starting server [T211209-1250], port=20001"));
    EXPECT_EQ(receive(), record(31, "kvd-T211209-1250: one") + record(31, "kvd-T211209-1250: two") +
                             record(31, "kvd-T211209-1250: three"));
    EXPECT_EQ(receive(), "raw\n");

    // Only the cerr and cout datagrams are dissected; the facility.level pairs 3.3 and 3.5 confirm
    // that the priorities decode as intended.
    const std::vector<LogSink::Dissected> seen = LogSink::dissect({error, notice}, root);
    ASSERT_EQ(seen.size(), 2u) << "tshark read no syslog message";
    EXPECT_EQ(seen[0].facility + "." + seen[0].level, "3.3");
    EXPECT_EQ(seen[0].message, std::string(LogSink::stamp) + "kvd-T211209-1250: abc");
    EXPECT_EQ(seen[1].facility + "." + seen[1].level, "3.5");
    EXPECT_EQ(seen[1].timestamp, "Dec  9 12:50:07");
    EXPECT_EQ(seen[1].message, std::string(LogSink::stamp) +
                                   "kvd-T211209-1250: Starting server [T211209-1250], port=20001");
}

TEST_F(DaemonStart, CutsALongIdentity)
{
    openLogger();
    const std::string name(100, 'n');
    daemonise(sysLog(name), [] { std::cout << "x" << std::endl; });
    // The 100-character name reaches the record cut to its first 79 characters.
    EXPECT_EQ(receive(), record(29, name.substr(0, 79) + ": x"));
}

TEST_F(DaemonStart, GoesOnWithoutALogger)
{
    const std::string report = root + "/report";
    // No socket is bound at the logger path, so descriptors 1 and 2 both point at /dev/null; the
    // child writes their link targets into report for the parent to read.
    daemonise(sysLog("kvd-test"), [report] {
        std::cerr << "lost" << std::endl;
        char out[64] = {}, err[64] = {};
        ssize_t ignored = readlink("/proc/self/fd/1", out, sizeof out - 1);
        ignored = readlink("/proc/self/fd/2", err, sizeof err - 1);
        (void)ignored;
        std::ofstream(report) << out << ' ' << err << '\n';
    });
    EXPECT_EQ(await(report, 1), "/dev/null /dev/null\n");
}

TEST_F(DaemonStart, WritesHourlyLogFilesInLogFileMode)
{
    Daemon::Params params;
    params.mode = Daemon::LogFileMode;
    // In log-file mode, the name field gives the directory for the log files.
    params.name = root;
    daemonise(params, [] {
        std::cout << "notice" << std::endl;
        std::cerr << "error" << std::endl;
    });
    // Each line starts with minutes:seconds:microseconds of the fixed clock (zero microseconds
    // here), and the file is named for its hour.
    const std::string expected = "50:07:00000: notice\n50:07:00000: error\n";
    EXPECT_EQ(await(root + "/2021_12_09-12.log", expected.size()), expected);
}

} // namespace
