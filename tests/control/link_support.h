#ifndef KELVORD_TESTS_CONTROL_LINK_SUPPORT_H
#define KELVORD_TESTS_CONTROL_LINK_SUPPORT_H

#include "control/service.h"
#include "framework/fd.h"
#include "framework/multiplexer.h"
#include "tests/framework/test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// An owner that writes what it is told into a transcript: "connect",
// "message <text>", "disconnect". A test may hook an action to each.
class Recorder : public Control::Notify {
public:
    void OnConnect() override
    {
        log.push_back("connect");
        if (onConnect)
            onConnect();
    }
    void OnDisconnect() override
    {
        log.push_back("disconnect");
        if (onDisconnect)
            onDisconnect();
    }
    void OnMessage(const char* data, int length) override
    {
        log.push_back("message " + std::string(data, size_t(length)));
        if (onMessage)
            onMessage(std::string(data, size_t(length)));
    }
    // The transcript so far, emptied.
    std::vector<std::string> take() { return std::exchange(log, {}); }

    std::vector<std::string> log;
    std::function<void()> onConnect;
    std::function<void()> onDisconnect;
    std::function<void(const std::string&)> onMessage;
};

inline std::string frame(const std::string& payload)
{
    size_t total = payload.size() + 4;
    return std::string{char(3), char(0), char(total >> 8), char(total & 0xFF)} + payload;
}

inline sockaddr_in loopback(unsigned short port, const char* address = "127.0.0.1")
{
    sockaddr_in record{};
    record.sin_family = AF_INET;
    record.sin_port = htons(port);
    inet_pton(AF_INET, address, &record.sin_addr);
    return record;
}

// The test's end of a TCP connection to 127.0.0.1, optionally from another
// loopback source address.
struct Client {
    explicit Client(unsigned short port, const char* source = nullptr)
    {
        socket = Fd(::socket(AF_INET, SOCK_STREAM, 0));
        if (source) {
            sockaddr_in from = loopback(0, source);
            EXPECT_EQ(bind(socket.lowlevel_fd(), reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
        }
        sockaddr_in to = loopback(port);
        connected = connect(socket.lowlevel_fd(), reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
        socket.NonBlock();
    }
    // "127.0.0.1:port" of this end, as the acceptor names it.
    std::string name() const
    {
        sockaddr_in self{};
        socklen_t size = sizeof self;
        getsockname(socket.lowlevel_fd(), reinterpret_cast<sockaddr*>(&self), &size);
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &self.sin_addr, text, sizeof text);
        return std::string(text) + ":" + std::to_string(ntohs(self.sin_port));
    }
    void send(const std::string& bytes)
    {
        EXPECT_EQ(::send(socket.lowlevel_fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    std::string take()
    {
        std::string bytes;
        char buffer[4096];
        ssize_t count;
        while ((count = recv(socket.lowlevel_fd(), buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
            bytes.append(buffer, size_t(count));
        return bytes;
    }
    // Whether this end sees the connection closed (end of stream or reset)
    // within `ms` milliseconds.
    bool closed(int ms = 200)
    {
        pollfd entry{socket.lowlevel_fd(), POLLIN, 0};
        if (poll(&entry, 1, ms) != 1)
            return false;
        char c;
        ssize_t count = recv(socket.lowlevel_fd(), &c, 1, MSG_DONTWAIT | MSG_PEEK);
        return count == 0 || (count < 0 && errno != EAGAIN);
    }
    // Closes with a reset instead of an orderly end.
    void reset()
    {
        linger option{1, 0};
        setsockopt(socket.lowlevel_fd(), SOL_SOCKET, SO_LINGER, &option, sizeof option);
        socket.close();
    }

    Fd socket;
    bool connected = false;
};

// A listening socket on 127.0.0.1 and a port the system chose.
struct Listener {
    explicit Listener(int type = SOCK_STREAM)
    {
        socket = Fd(::socket(AF_INET, type, 0));
        sockaddr_in address = loopback(0);
        socklen_t size = sizeof address;
        EXPECT_EQ(bind(socket.lowlevel_fd(), reinterpret_cast<sockaddr*>(&address), size), 0);
        if (type == SOCK_STREAM) {
            EXPECT_EQ(listen(socket.lowlevel_fd(), 8), 0);
        }
        getsockname(socket.lowlevel_fd(), reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
    }
    Fd accept() { return Fd(::accept(socket.lowlevel_fd(), nullptr, nullptr)); }

    Fd socket;
    unsigned short port = 0;
};

// A port on 127.0.0.1 that nobody listens on (closed again at once).
inline unsigned short closedPort()
{
    Listener probe;
    return probe.port;
}

// Runs a few loop passes, each waiting at most a few milliseconds of real
// time for the sockets; a manual clock does not move meanwhile.
inline void settle(int passes = 4)
{
    for (int i = 0; i < passes; ++i)
        multiplexer.pass(20);
}

} // namespace testsupport

#endif
