// The real kelvord against a hostile local program and a hostile
// controller's texts: a flood of idle dial-in connections under a low
// descriptor limit, and texts that would forge log lines of their own.

#include "messages/lgcp.h"
#include "messages/term.h"
#include "tests/daemon/kelvord_support.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace kelvordtest;
using Clock = std::chrono::steady_clock;

// The dial-in port the support gave the gateway in its configuration.
unsigned short authPort(const Kelvord& gateway)
{
    const std::string config = readFile(gateway.path("usr/local/etc/server.conf"));
    const size_t at = config.find("authport = ");
    return at == std::string::npos ? 0 : static_cast<unsigned short>(std::stoul(config.substr(at + 11)));
}

// Loop passes so far, from the status report: the deferred calls run twice
// in every pass.
long loopPasses(const Kelvord& gateway)
{
    const std::string report = gateway.path("var/log/server-status");
    std::filesystem::remove(report);
    if (::kill(gateway.pid, SIGUSR2) != 0 ||
        !eventually([&] { return readFile(report).find("+\n\n") != std::string::npos; }, 10000))
        return -1;
    const std::string text = readFile(report);
    const size_t line = text.find("dpc transition measurement");
    const size_t at = text.find("counter=", line);
    return at == std::string::npos ? -1 : std::stol(text.substr(at + 8)) / 2;
}

// A connection being made to 127.0.0.1:`port`, not waited for.
Fd connectingTo(unsigned short port)
{
    Fd socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
    sockaddr_in to = loopback(port);
    ::connect(socket.lowlevel_fd(), reinterpret_cast<sockaddr*>(&to), sizeof to);
    return socket;
}

// A REQUEST of the dial-in server, written here word by word in host order:
// length 140, type 1, the session, then user name and password in fields of
// 64 octets.
std::string requestRecord(uint32_t session, const std::string& user)
{
    std::string record(140, '\0');
    const uint32_t words[] = {140, 1, session};
    std::memcpy(&record[0], words, sizeof words);
    record.replace(12, user.size(), user);
    record.replace(76, 2, "pw");
    return record;
}

// The ping's answer, and how long it took.
Clock::duration ping(Controller& controller, unsigned seq)
{
    const auto start = Clock::now();
    const Strings answer = controller.exchange({"seq " + std::to_string(seq) + " ping"}, 1, 10000);
    EXPECT_EQ(answer, Strings{"seq " + std::to_string(seq) + " success"});
    return Clock::now() - start;
}

size_t count(const std::string& text, const std::string& part)
{
    size_t found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

class KelvordHostile : public ::testing::Test {
protected:
    void TearDown() override
    {
        const std::string err = gateway.err();
        EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
        EXPECT_EQ(err.find("runtime error:"), std::string::npos) << err;
    }

    Kelvord gateway{"[modem]\nauthtimeout = 1000\n"};
};

// 2,000 connections to the dial-in port that say nothing, against a gateway
// whose descriptors run out long before: the loop does not spin (a readable
// listener it cannot accept from is left alone for a while), idle
// connections are closed, the controller's pings are answered at once
// meanwhile, and a genuine dial-in client is served after the flood.
// A sanitized gateway cannot be run out of descriptors: UBSan's check of a
// type it has not met yet opens a pipe to read the object's table, and with
// none left it reports a sound object as broken and stops the gateway.
TEST_F(KelvordHostile, TheDialInPortSurvivesAFloodOfIdleConnections)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizers' checks need descriptors";
#endif
    // 2,000 connections, or as many as this process may open when its hard
    // limit is lower: still far more than the gateway is left with.
    rlimit own{};
    ::getrlimit(RLIMIT_NOFILE, &own);
    rlimit raised = own;
    raised.rlim_cur = raised.rlim_max == RLIM_INFINITY ? 4096 : std::min<rlim_t>(raised.rlim_max, 4096);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &raised), 0);
    const size_t connections = std::min<size_t>(2000, size_t(raised.rlim_cur) - 200);
    ASSERT_GE(connections, 500u);

    gateway.start();
    ASSERT_TRUE(gateway.ready()) << gateway.err();
    const unsigned short port = authPort(gateway);
    ASSERT_NE(port, 0);
    Controller controller(gateway.port);
    ASSERT_TRUE(controller.connected);
    LGCP::Message create;
    TERM::ModemParams& modem = command(create, 1, 3).select_create().select_modem();
    modem.set_cid("100");
    modem.set_cdid("200");
    controller.send(create);
    ASSERT_EQ(controller.receive(1), Strings{"seq 1 slot 3 success"});

    // A few descriptors above those the gateway holds now.
    int highest = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(gateway.pid) + "/fd"))
        highest = std::max(highest, std::stoi(entry.path().filename().string()));
    const rlimit low{rlim_t(highest + 12), rlim_t(highest + 12)};
    ASSERT_EQ(::prlimit(gateway.pid, RLIMIT_NOFILE, &low, nullptr), 0);

    const long before = loopPasses(gateway);
    ASSERT_GE(before, 0);
    std::vector<Fd> flood;
    for (size_t i = 0; i < connections; ++i)
        flood.push_back(connectingTo(port));
    Clock::duration slowest{};
    for (unsigned seq = 2; seq < 22; ++seq) {
        slowest = std::max(slowest, ping(controller, seq));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_LT(slowest, std::chrono::milliseconds(1000));
    // By now the connections taken have timed out: the report has a
    // descriptor to be written with.
    const long after = loopPasses(gateway);
    ASSERT_GE(after, 0) << "no status report: the gateway holds no descriptor to write it";
    // The loop wakes for the pings, the timers and the connections it
    // takes, a few hundred times in these seconds; a spinning one, hundreds
    // of thousands of times.
    EXPECT_LT(after - before, 20000) << "loop passes in about 3 s";

    // The connections it took have been closed for saying nothing.
    size_t closed = 0;
    for (const Fd& socket : flood) {
        char octet;
        if (::recv(socket.lowlevel_fd(), &octet, 1, MSG_DONTWAIT) == 0)
            ++closed;
    }
    EXPECT_GT(closed, 0u);
    const std::string err = gateway.err();
    EXPECT_NE(err.find("can't accept connection: Too many open files, waiting..."), std::string::npos) << err;
    EXPECT_LE(count(err, "incoming auth connection from"), 20u);
    flood.clear();

    // A genuine client once the flood is over: it may wait for the listener
    // to be polled again, and for the kernel to take its connection.
    Fd client = connectingTo(port);
    pollfd writable{client.lowlevel_fd(), POLLOUT, 0};
    ASSERT_EQ(::poll(&writable, 1, 20000), 1);
    const std::string request = requestRecord(0xFFFFFFFF, "alice");
    ASSERT_EQ(::send(client.lowlevel_fd(), request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
    EXPECT_TRUE(eventually(
        [&] {
            controller.receive(1, 20);
            return std::any_of(controller.signals.begin(), controller.signals.end(), [](const std::string& signal) {
                return signal.find("slot 3 signal modemProceeding") != std::string::npos;
            });
        },
        20000))
        << gateway.err();
    ping(controller, 30);
}

// Texts of the controller holding a newline and a NUL: a T.38 engine's
// address, an RTP address (a value of the create, in its trace) and a phrase
// name. Each reaches the log on its own line, escaped; no line of the log
// is one the controller wrote.
TEST_F(KelvordHostile, NoLogLineCanBeForgedByTheControllersTexts)
{
    gateway.start();
    ASSERT_TRUE(gateway.ready()) << gateway.err();
    Controller controller(gateway.port);
    ASSERT_TRUE(controller.connected);
    const std::string forged = "\n<3>kvd: forged ";

    LGCP::Message t38;
    t38Create(t38, 1, 1, "10.0.0.2" + forged + "address");
    controller.send(t38);

    LGCP::Message rtp;
    TERM::RtpParams& stream = command(rtp, 2, 2).select_create().select_rtp().set_codecRTP();
    stream.set_payload(TERM::Payload::ptG729);
    stream.set_dhost().set_iaddr() = std::string("127.0.0.1\0", 10) + forged + "value";
    stream.set_dhost().set_port(40000);
    stream.set_ssrc(1);
    controller.send(rtp);

    LGCP::Message player;
    LGCP::PlayerParams_file& file = command(player, 3, 3).select_create().select_voice().select_player().select_file();
    file.set_name().push_back(ASN1::IA5String("../" + forged + "name"));
    file.set_repeat(1);
    controller.send(player);
    controller.receive(3, 5000);
    EXPECT_EQ(controller.exchange({"seq 4 ping"}, 1), Strings{"seq 4 success"});

    const std::string log = gateway.out() + gateway.err();
    std::istringstream lines(log);
    size_t escaped = 0;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_NE(line.rfind("<3>kvd: forged", 0), 0u) << log;
        if (line.find("\\x0A<3>kvd: forged ") != std::string::npos)
            ++escaped;
    }
    EXPECT_EQ(count(log, "<3>kvd: forged "), escaped) << log;
    for (const char* what : {"address", "value", "name"})
        EXPECT_NE(log.find(std::string("\\x0A<3>kvd: forged ") + what), std::string::npos) << what << "\n" << log;
    EXPECT_NE(log.find("127.0.0.1\\x00\\x0A<3>kvd: forged value"), std::string::npos) << log;
}

} // namespace
