#ifndef KELVORD_BENCH_CORE_LOOPBACK_GATEWAY_H
#define KELVORD_BENCH_CORE_LOOPBACK_GATEWAY_H

// A command server on a loopback TCP port with a controller connected to it,
// both on this thread: exchange() sends a batch of frames and drives the loop
// pass by pass until as many answers are back. The services are bound by the
// benchmark before connect().

#include "asn1/coder_env.h"
#include "control/acceptor_net.h"
#include "core/ctrl_server.h"
#include "framework/multiplexer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <iterator>
#include <string>
#include <vector>

namespace bench {

// The TPKT frame of a controller message in aligned PER.
inline std::string frame(const LGCP::Message& message)
{
    std::vector<char> octets;
    ASN1::CoderEnv env(ASN1::CoderEnv::PER);
    ASN1::encode(message, &env, std::back_inserter(octets));
    size_t total = octets.size() + 4;
    return std::string{char(3), char(0), char(total >> 8), char(total & 0xFF)} + std::string(octets.begin(), octets.end());
}

class LoopbackGateway {
public:
    LoopbackGateway() = default;
    ~LoopbackGateway()
    {
        if (controller >= 0)
            ::close(controller);
        server.Deactivate();
    }
    LoopbackGateway(const LoopbackGateway&) = delete;
    LoopbackGateway& operator=(const LoopbackGateway&) = delete;

    // Opens the port on 127.0.0.1 and connects the controller; false when
    // the loopback connection cannot be made.
    bool connect()
    {
        auto* acceptor = new Control::AcceptorNetCheckConnection(0, false);
        Control::AccessPolicy policy;
        policy.bind = INet4::Addr(std::string("127.0.0.1"));
        acceptor->SetAccessPolicy(policy);
        server.Activate(acceptor);
        unsigned short port = acceptor->ListeningAddress().port();

        controller = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        setsockopt(controller, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(controller, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
            return false;
        while (!acceptor->IsConnected())
            multiplexer.pass(10);
        return true;
    }

    // Sends the commands and runs the loop until as many answers are back;
    // signals the gateway sends on its own are not counted.
    bool exchange(const std::string& commands, unsigned count)
    {
        if (::send(controller, commands.data(), commands.size(), MSG_NOSIGNAL) != ssize_t(commands.size()))
            return false;
        unsigned answered = 0;
        while (answered < count) {
            // Waiting in poll, as the daemon does, rather than spinning: every
            // pass has its fixed cost (the switch refresh among it), and a
            // busy loop would count passes a real gateway never makes.
            multiplexer.pass(1);
            char buffer[65536];
            ssize_t got = recv(controller, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got == 0)
                return false;
            if (got > 0)
                pending.append(buffer, size_t(got));
            while (pending.size() >= 4) {
                size_t total = (size_t(static_cast<unsigned char>(pending[2])) << 8) | static_cast<unsigned char>(pending[3]);
                if (total < 4)
                    return false;
                if (pending.size() < total)
                    break;
                if (isAnswer(pending.substr(4, total - 4)))
                    ++answered;
                pending.erase(0, total);
            }
        }
        return true;
    }

    CtrlSrv::Server server;

private:
    static bool isAnswer(const std::string& payload)
    {
        LGCP::Message message;
        ASN1::CoderEnv env(ASN1::CoderEnv::PER);
        return ASN1::decode(payload.data(), payload.data() + payload.size(), &env, message, true) &&
               !message.get_pdu().signal_isSelected();
    }

    int controller = -1;
    std::string pending;
};

} // namespace bench

#endif
