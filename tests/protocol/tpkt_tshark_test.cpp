// The framing the link writes to a real TCP connection, read back by tshark's
// TPKT dissector: an oracle that owes nothing to our own decoder.

#include "protocol/strm_protocol.h"
#include "protocol/tpkt.h"

#include "tests/framework/capture_support.h"
#include "tests/framework/test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// A child process whose standard error the test reads.
class Child {
public:
    explicit Child(std::vector<std::string> args)
    {
        int err[2];
        if (pipe(err) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(err[1]);
        err_ = err[0];
    }
    ~Child()
    {
        stop();
        if (err_ >= 0)
            ::close(err_);
    }

    // Reads standard error until `text` shows up; false when the child ends
    // or `ms` pass first.
    bool await(const std::string& text, int ms)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (pid_ > 0 && seen_.find(text) == std::string::npos) {
            int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                 std::chrono::steady_clock::now())
                               .count());
            pollfd entry{err_, POLLIN, 0};
            if (left <= 0 || poll(&entry, 1, left) <= 0)
                return false;
            char buffer[512];
            ssize_t n = ::read(err_, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            seen_.append(buffer, size_t(n));
        }
        return pid_ > 0;
    }

    // Interrupts the child, as a person stopping a capture would, and reaps it.
    void stop()
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGINT);
        int status;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    bool started() const { return pid_ > 0; }
    const std::string& seen() const { return seen_; }

private:
    pid_t pid_ = -1;
    int err_ = -1;
    std::string seen_;
};

using testsupport::put16;
using testsupport::put32;

// A classic pcap of one IPv4 TCP segment from port `from` to port `to`
// carrying `payload`, for when this machine does not let us capture.
void write_pcap(const std::string& path, unsigned short from, unsigned short to, const std::string& payload)
{
    std::string tcp;
    put16(tcp, from);
    put16(tcp, to);
    put32(tcp, 1);       // sequence
    put32(tcp, 0);       // acknowledgement
    put16(tcp, 0x5018);  // header of 5 words, PSH and ACK
    put16(tcp, 65535);   // window
    put32(tcp, 0);       // checksum (not checked) and urgent pointer
    std::string ip;
    put16(ip, 0x4500);
    put16(ip, unsigned(20 + tcp.size() + payload.size()));
    put32(ip, 0x40000000);  // id 0, don't fragment
    put16(ip, 0x4006);      // ttl 64, TCP
    put16(ip, 0);           // checksum (not checked)
    put32(ip, 0x7F000001);
    put32(ip, 0x7F000001);
    std::string record = ip + tcp + payload;

    // Link type 228: raw IPv4.
    std::ofstream(path, std::ios::binary) << testsupport::pcapHeader(228)
                                          << testsupport::pcapRecord(1078142400, record);
}

// The stack of a link that only sends.
class Sender : public ProtocolsFamily {
public:
    explicit Sender(Fd socket)
    {
        add_protocol_tail(new StrmProtocol(socket));
        add_protocol_tail(new Tpkt_protocol);
    }
    void send(const std::string& payload)
    {
        Packet p;
        prepare_head(p);
        std::copy(payload.begin(), payload.end(), p.put(unsigned(payload.size())));
        message(p);
    }
};

TEST(TpktOnTheWire, TsharkReadsTheFramesTheLinkWrites)
{
    testsupport::TempDir dir;

    Fd listener(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener.lowlevel_fd(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener.lowlevel_fd(), 1), 0);
    socklen_t size = sizeof address;
    getsockname(listener.lowlevel_fd(), reinterpret_cast<sockaddr*>(&address), &size);
    const unsigned short port = ntohs(address.sin_port);
    const std::string capture = dir.path() + "/link.pcap";

    // Capture on the loopback device when this machine lets us.
    Child tshark({"tshark", "-i", "lo", "-f", "tcp port " + std::to_string(port), "-w", capture, "-F", "pcap"});
    bool capturing = tshark.started() && tshark.await("Capture started", 15000);

    Fd client(socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_EQ(connect(client.lowlevel_fd(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    Fd server(accept(listener.lowlevel_fd(), nullptr, nullptr));
    ASSERT_TRUE(server.is_valid());
    client.NonBlock();

    const std::vector<std::string> payloads = {"hello", "", std::string(3000, 'p'), "12345"};
    {
        Sender link(client);
        link.activate();
        for (const std::string& payload : payloads)
            link.send(payload);
    }
    client.close();

    std::string received;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(server.lowlevel_fd(), buffer, sizeof buffer)) > 0)
        received.append(buffer, size_t(n));
    ASSERT_EQ(received.size(), 9u + 4 + 3004 + 9);

    if (capturing) {
        // The capture hands packets to its file in batches: wait until the
        // file holds at least the octets sent.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::error_code ignored;
        while (std::filesystem::file_size(capture, ignored) < 24 + received.size() &&
               std::chrono::steady_clock::now() < deadline)
            usleep(20 * 1000);
        tshark.stop();
    } else {
        tshark.stop();
        std::cout << "capture on lo is not possible here (" << tshark.seen()
                  << "); decoding a pcap of the received octets instead" << std::endl;
        write_pcap(capture, 40000, port, received);
    }

    std::string fields = testsupport::runCommand(
        "tshark -r " + capture + " -d tcp.port==" + std::to_string(port) +
        ",tpkt -Y tpkt -T fields -E occurrence=a -E aggregator=, -e tpkt.version -e tpkt.reserved -e tpkt.length "
        "2>/dev/null");
    // One line per segment that holds frames; a segment with several frames
    // lists each field's values joined by ",".
    std::vector<std::string> versions, reserved, lengths;
    std::istringstream lines(fields);
    std::string line;
    auto split = [](const std::string& values, std::vector<std::string>& into) {
        std::istringstream in(values);
        std::string value;
        while (std::getline(in, value, ','))
            into.push_back(value);
    };
    while (std::getline(lines, line)) {
        std::istringstream columns(line);
        std::string v, r, l;
        std::getline(columns, v, '\t');
        std::getline(columns, r, '\t');
        std::getline(columns, l, '\t');
        split(v, versions);
        split(r, reserved);
        split(l, lengths);
    }
    EXPECT_EQ(lengths, (std::vector<std::string>{"9", "4", "3004", "9"}))
        << fields << (capturing ? "(captured)" : "(written)") << tshark.seen();
    EXPECT_EQ(versions, (std::vector<std::string>(4, "3"))) << fields;
    EXPECT_EQ(reserved, (std::vector<std::string>(4, "0"))) << fields;
}

} // namespace
