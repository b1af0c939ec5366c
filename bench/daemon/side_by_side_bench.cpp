// Pings per second of the real kelvord program on the simulated board, side by
// side with a minimal poll() TPKT echo server: what the gateway's road costs
// beside the least a server on this machine can do with the same frames.
//
// Both servers run as processes of their own on loopback TCP; the controller
// end is this program, the same for both: it sends a batch of ping commands,
// reads TPKT frames until as many answers are back and decodes each (an echo
// answers with the ping itself, the gateway with its response; the gateway's
// own signals, such as the trunk statuses of every second, are not counted).
// Each iteration runs one batch against each server in turn, so that both see
// the same machine at the same moment; the counters give both rates and their
// ratio (gateway / echo). The figures swing with the machine's load: compare
// medians of repetitions (--benchmark_repetitions=5). KELVORD_BENCH_BINARY
// names another kelvord to measure (an older build, say) instead of this
// build's.

#include "asn1/coder_env.h"
#include "messages/lgcp.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#ifndef KELVORD_BINARY
#error "KELVORD_BINARY names the daemon to measure"
#endif

namespace {

using Clock = std::chrono::steady_clock;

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

// A listening socket on 127.0.0.1 at a port the kernel picks.
int listenOnLoopback(unsigned short& port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// The echo server's whole life, in the child: one connection at a time, every
// complete TPKT frame written back as it came, one write per read.
[[noreturn]] void echoServer(int listener)
{
    std::vector<pollfd> fds{{listener, POLLIN, 0}};
    std::string pending;
    char buffer[65536];
    for (;;) {
        if (::poll(fds.data(), fds.size(), -1) < 0)
            _exit(1);
        if (fds[0].revents & POLLIN) {
            int peer = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (peer >= 0 && fds.size() == 1) {
                int on = 1;
                setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                fds.push_back({peer, POLLIN, 0});
                pending.clear();
            } else if (peer >= 0) {
                ::close(peer);
            }
        }
        if (fds.size() > 1 && fds[1].revents) {
            ssize_t got = ::read(fds[1].fd, buffer, sizeof buffer);
            if (got <= 0 && !(got < 0 && errno == EAGAIN)) {
                ::close(fds[1].fd);
                fds.pop_back();
                continue;
            }
            if (got > 0)
                pending.append(buffer, size_t(got));
            size_t whole = 0;
            while (pending.size() - whole >= 4) {
                size_t total = (size_t(uint8_t(pending[whole + 2])) << 8) | uint8_t(pending[whole + 3]);
                if (total < 4 || pending.size() - whole < total)
                    break;
                whole += total;
            }
            if (whole > 0) {
                (void)!::send(fds[1].fd, pending.data(), whole, MSG_NOSIGNAL);
                pending.erase(0, whole);
            }
        }
    }
}

// One server process and the controller's connection to it.
class Peer {
public:
    ~Peer()
    {
        if (socket_ >= 0)
            ::close(socket_);
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (!root_.empty())
            std::filesystem::remove_all(root_);
    }

    bool startEcho()
    {
        unsigned short port = 0;
        int listener = listenOnLoopback(port);
        if (listener < 0)
            return false;
        pid_ = fork();
        if (pid_ == 0)
            echoServer(listener);
        ::close(listener);
        return pid_ > 0 && connect(port);
    }

    // The daemon on a root of its own, as scripts/run starts it.
    bool startGateway()
    {
        char pattern[] = "/tmp/kelvord-bench-XXXXXX";
        if (!mkdtemp(pattern))
            return false;
        root_ = pattern;
        for (const char* folder : {"var/run", "var/log", "var/monitoring", "usr/local/etc", "dev/misc"})
            std::filesystem::create_directories(root_ + "/" + folder);
        {
            FILE* config = fopen((root_ + "/usr/local/etc/server.conf").c_str(), "w");
            if (!config)
                return false;
            fputs("[controller]\nbind = 127.0.0.1\n", config);
            fclose(config);
        }
        unsigned short port = 0;
        int probe = listenOnLoopback(port);
        if (probe < 0)
            return false;
        ::close(probe);
        pid_ = fork();
        if (pid_ == 0) {
            int out = ::open((root_ + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            setenv("KELVORD_ROOT", root_.c_str(), 1);
            std::string portText = std::to_string(port);
            const char* binary = getenv("KELVORD_BENCH_BINARY");
            if (!binary || !*binary)
                binary = KELVORD_BINARY;
            execl(binary, binary, "--port", portText.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid_ > 0 && connect(port);
    }

    // Sends the batch and reads until `count` answers are back.
    bool exchange(const std::string& batch, unsigned count)
    {
        if (::send(socket_, batch.data(), batch.size(), MSG_NOSIGNAL) != ssize_t(batch.size()))
            return false;
        unsigned answered = 0;
        char buffer[65536];
        while (answered < count) {
            ssize_t got = ::recv(socket_, buffer, sizeof buffer, 0);
            if (got <= 0)
                return false;
            pending_.append(buffer, size_t(got));
            size_t at = 0;
            while (pending_.size() - at >= 4) {
                size_t total = (size_t(uint8_t(pending_[at + 2])) << 8) | uint8_t(pending_[at + 3]);
                if (total < 4)
                    return false;
                if (pending_.size() - at < total)
                    break;
                if (isAnswer(pending_.data() + at + 4, total - 4))
                    ++answered;
                at += total;
            }
            pending_.erase(0, at);
        }
        return true;
    }

private:
    bool connect(unsigned short port)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The daemon listens once its start-up is through.
        for (int attempt = 0; attempt < 500; ++attempt) {
            socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (::connect(socket_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
                int on = 1;
                setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                // One ping answered: the link is through the gateway's accept.
                return exchange(pingFrame(1), 1);
            }
            ::close(socket_);
            socket_ = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    static bool isAnswer(const char* payload, size_t length)
    {
        LGCP::Message message;
        ASN1::CoderEnv env(ASN1::CoderEnv::PER);
        return ASN1::decode(payload, payload + length, &env, message, true) && !message.get_pdu().signal_isSelected();
    }

    pid_t pid_ = -1;
    int socket_ = -1;
    std::string root_;
    std::string pending_;
};

// range(0): pings sent together before waiting for their answers.
void BM_GatewayBesideEcho(benchmark::State& state)
{
    const unsigned inFlight = unsigned(state.range(0));
    Peer echo;
    Peer gateway;
    if (!echo.startEcho() || !gateway.startGateway()) {
        state.SkipWithError("a server did not start");
        return;
    }
    std::string batch;
    for (unsigned i = 0; i < inFlight; ++i)
        batch += pingFrame(int(i + 1));
    Clock::duration echoTime{}, gatewayTime{};
    for (auto _ : state) {
        auto start = Clock::now();
        bool echoed = echo.exchange(batch, inFlight);
        auto middle = Clock::now();
        bool answered = gateway.exchange(batch, inFlight);
        auto end = Clock::now();
        if (!echoed || !answered) {
            state.SkipWithError("a link ended");
            break;
        }
        echoTime += middle - start;
        gatewayTime += end - middle;
    }
    double pings = double(state.iterations()) * inFlight;
    double echoRate = pings / std::chrono::duration<double>(echoTime).count();
    double gatewayRate = pings / std::chrono::duration<double>(gatewayTime).count();
    state.counters["echo_pings_per_s"] = echoRate;
    state.counters["gateway_pings_per_s"] = gatewayRate;
    state.counters["ratio"] = gatewayRate / echoRate;
}
BENCHMARK(BM_GatewayBesideEcho)->Arg(1)->Arg(16)->UseRealTime();

} // namespace
