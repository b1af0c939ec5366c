#ifndef KELVORD_TESTS_FRAMEWORK_DIAG_LOG_SINK_H
#define KELVORD_TESTS_FRAMEWORK_DIAG_LOG_SINK_H

#include "framework/manual_clock.h"
#include "tests/framework/test_support.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace LogSink {

// 2021-12-09 12:50:07 UTC: the time of the records below.
constexpr long recordTime = 1639054207;
// How the records of that time start after their priority.
constexpr const char* stamp = "Dec  9 12:50:07 ";

// A root directory of its own with "/dev/log" in it, a datagram socket that
// stands for the system logger, and a clock fixed at `recordTime` in UTC.
class Fixture : public ::testing::Test {
protected:
    Fixture() : clock(Mux::timeval(recordTime, 0)), root(directory.path()), scopedRoot(root)
    {
        setenv("TZ", "UTC", 1);
        tzset();
        mkdir((root + "/dev").c_str(), 0755);
    }

    ~Fixture() override { closeLogger(); }

    std::string loggerPath() const { return root + "/dev/log"; }

    // Binds the stand-in logger; SOCK_STREAM makes a listening one.
    void openLogger(int type = SOCK_DGRAM)
    {
        closeLogger();
        logger = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
        ASSERT_GE(logger, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", loggerPath().c_str());
        ASSERT_EQ(bind(logger, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        if (type == SOCK_STREAM) {
            ASSERT_EQ(listen(logger, 1), 0);
        }
    }

    void closeLogger()
    {
        if (logger >= 0)
            close(logger);
        logger = -1;
        unlink(loggerPath().c_str());
    }

    // The next datagram, or "<none>" when nothing arrives within `waitMs`.
    std::string receive(int waitMs = 2000) { return receiveFrom(logger, waitMs); }

    static std::string receiveFrom(int fd, int waitMs)
    {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, waitMs) != 1)
            return "<none>";
        std::vector<char> buffer(65536);
        ssize_t length = recv(fd, buffer.data(), buffer.size(), 0);
        return length < 0 ? "<error>" : std::string(buffer.data(), static_cast<size_t>(length));
    }

    // A whole record as the logger receives it, with its zero byte.
    static std::string record(int priority, const std::string& identAndText)
    {
        return "<" + std::to_string(priority) + ">" + stamp + identAndText + std::string(1, '\0');
    }

    Mux::ManualClock clock;
    testsupport::TempDir directory;
    const std::string root;
    testsupport::ScopedRoot scopedRoot;
    int logger = -1;
};

// What tshark's syslog dissector reads from one datagram sent to port 514.
struct Dissected {
    std::string facility;
    std::string level;
    std::string timestamp;
    std::string message;
};

// Dissects each datagram with tshark: each becomes the UDP payload of one IPv4
// packet in a capture file of raw IP frames.
inline std::vector<Dissected> dissect(const std::vector<std::string>& datagrams,
                                      const std::string& directory)
{
    const std::string capture = directory + "/syslog.pcap";
    std::ofstream out(capture, std::ios::binary);
    auto put32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    put32(0xa1b2c3d4); // host-order pcap header
    put16(2);
    put16(4);
    put32(0);
    put32(0);
    put32(65535);
    put32(101); // raw IP
    for (const std::string& payload : datagrams) {
        const uint16_t udpLength = static_cast<uint16_t>(8 + payload.size());
        const uint16_t ipLength = static_cast<uint16_t>(20 + udpLength);
        const unsigned char header[28] = {
            0x45, 0, uint8_t(ipLength >> 8), uint8_t(ipLength), 0, 0, 0, 0, 64, 17, 0, 0,
            127, 0, 0, 1, 127, 0, 0, 1,
            0x9c, 0x40, 0x02, 0x02, uint8_t(udpLength >> 8), uint8_t(udpLength), 0, 0};
        put32(0);
        put32(0);
        put32(ipLength);
        put32(ipLength);
        out.write(reinterpret_cast<const char*>(header), sizeof header);
        out << payload;
    }
    out.close();

    const std::string command = "tshark -r '" + capture +
                                "' -T fields -E separator=/t -e syslog.facility -e syslog.level"
                                " -e syslog.timestamp_rfc3164 -e syslog.msg 2>/dev/null";
    std::vector<Dissected> result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        std::istringstream fields(text);
        Dissected d;
        std::getline(fields, d.facility, '\t');
        std::getline(fields, d.level, '\t');
        std::getline(fields, d.timestamp, '\t');
        std::getline(fields, d.message);
        result.push_back(d);
    }
    pclose(pipe);
    return result;
}

} // namespace LogSink

#endif
