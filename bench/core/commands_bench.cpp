// Controller commands per second through the whole road: loopback TCP, TPKT,
// PER decoding, the services (the heartbeat answers ping), PER encoding of the
// response and its write. The controller's end runs on the same thread and
// the loop is driven pass by pass, so the figure is the gateway's own cost
// plus the kernel's loopback.

#include "control/acceptor_net.h"
#include "core/ctrl_server.h"
#include "core/heartbeat.h"
#include "framework/multiplexer.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

std::string pingFrame(int seq)
{
    LGCP::Message message;
    message.set_seq(seq);
    message.set_pdu().select_command().select_ping();
    std::vector<char> octets;
    ASN1::CoderEnv env(ASN1::CoderEnv::PER);
    ASN1::encode(message, &env, std::back_inserter(octets));
    size_t total = octets.size() + 4;
    return std::string{char(3), char(0), char(total >> 8), char(total & 0xFF)} + std::string(octets.begin(), octets.end());
}

class Gateway {
public:
    Gateway()
    {
        server.Bind(&heartbeat);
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
        connected = connect(controller, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
        while (connected && !acceptor->IsConnected())
            multiplexer.pass(10);
    }
    ~Gateway()
    {
        ::close(controller);
        server.Deactivate();
    }

    // Sends the commands and runs the loop until as many responses are back.
    bool exchange(const std::string& commands, unsigned count)
    {
        if (::send(controller, commands.data(), commands.size(), MSG_NOSIGNAL) != ssize_t(commands.size()))
            return false;
        unsigned answered = 0;
        while (answered < count) {
            multiplexer.pass(0);
            char buffer[65536];
            ssize_t got = recv(controller, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got == 0)
                return false;
            if (got > 0)
                pending.append(buffer, size_t(got));
            while (pending.size() >= 4) {
                size_t total = (size_t(static_cast<unsigned char>(pending[2])) << 8) | static_cast<unsigned char>(pending[3]);
                if (pending.size() < total)
                    break;
                pending.erase(0, total);
                ++answered;
            }
        }
        return true;
    }

    HeartBeatCtl heartbeat;
    CtrlSrv::Server server;
    int controller = -1;
    bool connected = false;
    std::string pending;
};

// range(0): commands sent together before waiting for their answers; 1 is
// one command in flight, as a controller that waits for each answer.
void BM_PingOverLoopback(benchmark::State& state)
{
    const unsigned inFlight = unsigned(state.range(0));
    Gateway gateway;
    if (!gateway.connected) {
        state.SkipWithError("no loopback connection");
        return;
    }
    std::string batch;
    for (unsigned i = 0; i < inFlight; ++i)
        batch += pingFrame(int(i + 1));
    for (auto _ : state) {
        if (!gateway.exchange(batch, inFlight)) {
            state.SkipWithError("the link ended");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * inFlight);
}
BENCHMARK(BM_PingOverLoopback)->Arg(1)->Arg(16)->Arg(256);

} // namespace
