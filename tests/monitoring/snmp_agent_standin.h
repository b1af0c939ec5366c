#ifndef KELVORD_TESTS_MONITORING_SNMP_AGENT_STANDIN_H
#define KELVORD_TESTS_MONITORING_SNMP_AGENT_STANDIN_H

#include "framework/fd.h"
#include "framework/multiplexer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace testsupport {

// An SNMP agent process as the gateway meets it: a TCP server on 127.0.0.1
// and a port the system chose, which takes the TPKT frames of one connection
// apart and keeps their payloads. It is driven by pump(), between loop passes
// of the gateway under test, and never blocks.
//
//   silent     answers nothing
//   answering  answers every frame with a ping response (success)
//   garbage    answers every frame with a frame that holds no MON message
class SnmpAgentStandIn {
public:
    enum Mode { silent, answering, garbage };

    // The aligned PER of {pdu response: ping: success} and a frame of octets
    // that no MON message starts with (a choice index beyond the root).
    static std::string pingResponse() { return std::string("\x58", 1); }
    static std::string junk() { return std::string("\xFF\xFF\xFF", 3); }

    static std::string frame(const std::string& payload)
    {
        size_t total = payload.size() + 4;
        return std::string{char(3), char(0), char(total >> 8), char(total & 0xFF)} + payload;
    }

    explicit SnmpAgentStandIn(Mode m = silent) : mode(m)
    {
        listener = Fd(::socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        bind(listener.lowlevel_fd(), reinterpret_cast<sockaddr*>(&address), size);
        listen(listener.lowlevel_fd(), 4);
        listener.NonBlock();
        getsockname(listener.lowlevel_fd(), reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
    }

    std::string host() const { return "127.0.0.1:" + std::to_string(port); }

    // Accepts a waiting connection, reads what has arrived, keeps each whole
    // frame and answers it as the mode says. An end of stream closes this end.
    void pump()
    {
        if (!connection.is_valid()) {
            Fd accepted(::accept(listener.lowlevel_fd(), nullptr, nullptr));
            if (!accepted.is_valid())
                return;
            accepted.NonBlock();
            connection = accepted;
            ++connections;
            pending.clear();
        }
        char buffer[4096];
        for (;;) {
            ssize_t count = ::recv(connection.lowlevel_fd(), buffer, sizeof buffer, 0);
            if (count > 0) {
                pending.append(buffer, size_t(count));
                stream.append(buffer, size_t(count));
                continue;
            }
            if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                connection.close();
                ++closes;
            }
            break;
        }
        while (pending.size() >= 4) {
            size_t length = (size_t((unsigned char)pending[2]) << 8) | (unsigned char)pending[3];
            if (pending[0] != 3 || length < 4) {
                badFraming = true;
                pending.clear();
                break;
            }
            if (pending.size() < length)
                break;
            frames.push_back(pending.substr(4, length - 4));
            pending.erase(0, length);
            if (mode == answering)
                send(frame(pingResponse()));
            else if (mode == garbage)
                send(frame(junk()));
        }
    }

    void send(const std::string& bytes)
    {
        if (connection.is_valid())
            ::send(connection.lowlevel_fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    bool connected() const { return connection.is_valid(); }
    void drop() { connection.close(); }

    // Loop passes of the gateway with a pump after each; a manual clock does
    // not move meanwhile.
    void settle(int passes = 6)
    {
        for (int i = 0; i < passes; ++i) {
            multiplexer.pass(10);
            pump();
        }
    }

    std::vector<std::string> takeFrames() { return std::exchange(frames, {}); }

    Mode mode;
    unsigned short port = 0;
    Fd listener;
    Fd connection;
    std::string pending;
    // Every octet received, over all connections: for the framing oracle.
    std::string stream;
    std::vector<std::string> frames;
    int connections = 0;
    int closes = 0;
    bool badFraming = false;
};

} // namespace testsupport

#endif
