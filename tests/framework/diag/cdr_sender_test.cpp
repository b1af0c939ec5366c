/*
 * Checks that CDR_Sender::Sender::SendTo sends one record to each host:port word of a
 * whitespace-separated list. Collector sockets on loopback play the receivers and read back
 * exactly what arrived. Empty lists and malformed words must not make the call return false;
 * malformed words are reported on std::cerr instead.
 */
#include "framework/diag/cdr_sender.h"

#include "tests/framework/test_support.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

// A UDP socket on a free loopback port that stands for a record collector.
class Collector {
public:
    Collector()
    {
        mSocket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // sin_port is left zero, so bind picks a free port; getsockname then reads the chosen port
        // back so that mAddress names the real port.
        bind(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(mSocket, reinterpret_cast<sockaddr*>(&address), &length);
        mAddress = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    }
    ~Collector() { close(mSocket); }

    const std::string& address() const { return mAddress; }

    // The next datagram, or "<none>" when nothing arrives within `waitMs`.
    std::string receive(int waitMs = 2000)
    {
        pollfd ready{mSocket, POLLIN, 0};
        if (poll(&ready, 1, waitMs) != 1)
            return "<none>";
        char buffer[2048];
        ssize_t length = recv(mSocket, buffer, sizeof buffer, 0);
        return length < 0 ? "<error>" : std::string(buffer, static_cast<size_t>(length));
    }

private:
    int mSocket;
    std::string mAddress;
};

TEST(CallRecordSender, SendsTheRecordToEveryAddressOfTheList)
{
    Collector first, second;
    CDR_Sender::Sender sender;
    // The length-taking constructor keeps the embedded zero byte, so the check only passes if all
    // 10 bytes are sent and not just the text before the zero.
    const std::string record("call 1\0end", 10);
    // A blank, a tab and a newline all separate words, and the first address is listed twice, so
    // first must get two copies and second exactly one.
    EXPECT_TRUE(sender.SendTo(record, first.address() + " \t" + second.address() + "\n" +
                                          first.address()));
    EXPECT_EQ(first.receive(), record);
    EXPECT_EQ(first.receive(), record);
    EXPECT_EQ(second.receive(), record);
    // A zero wait confirms that second got no extra copy.
    EXPECT_EQ(second.receive(0), "<none>");
}

TEST(CallRecordSender, SendsNothingToAnEmptyList)
{
    testsupport::Capture errors(std::cerr);
    CDR_Sender::Sender sender;
    // Both an empty list and a whitespace-only list return true and write nothing to std::cerr.
    EXPECT_TRUE(sender.SendTo("record", ""));
    EXPECT_TRUE(sender.SendTo("record", " \t\n "));
    EXPECT_EQ(errors.text(), "");
}

TEST(CallRecordSender, SkipsWordsThatNameNoAddressWithAPort)
{
    Collector collector;
    CDR_Sender::Sender sender;
    testsupport::Capture errors(std::cerr);
    // Nothing here is sent anywhere but to the collector.
    EXPECT_TRUE(sender.SendTo("r", "bogus 127.0.0.1 " + collector.address() + " 127.0.0.1:port"));
    EXPECT_EQ(collector.receive(), "r");
    EXPECT_EQ(collector.receive(0), "<none>");
    const std::string text = errors.text();
    EXPECT_NE(text.find("cdr: address \"bogus\" skipped\n"), std::string::npos) << text;
    EXPECT_NE(text.find("cdr: address \"127.0.0.1\" skipped\n"), std::string::npos) << text;
    EXPECT_NE(text.find("cdr: address \"127.0.0.1:port\" skipped\n"), std::string::npos) << text;
}

} // namespace
