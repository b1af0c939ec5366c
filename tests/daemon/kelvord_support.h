// The real kelvord binary, started on a free loopback port with a root
// directory of its own, and the test as its controller and as the outside of
// its simulated board: what the end-to-end tests share.
#ifndef KELVORD_TESTS_DAEMON_KELVORD_SUPPORT_H
#define KELVORD_TESTS_DAEMON_KELVORD_SUPPORT_H

#include "framework/fd.h"
#include "messages/lgcp.h"
#include "messages/term.h"
#include "tests/core/controller_support.h"
#include "tests/framework/test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#ifndef KELVORD_BINARY
#error "KELVORD_BINARY names the daemon under test"
#endif

namespace kelvordtest {

using testsupport::readFile;
using testsupport::TempDir;
using Strings = std::vector<std::string>;

// Polls `done` every few milliseconds for at most `ms`.
inline bool eventually(const std::function<bool()>& done, int ms = 3000)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline sockaddr_in loopback(unsigned short port, const char* address = "127.0.0.1")
{
    sockaddr_in record{};
    record.sin_family = AF_INET;
    record.sin_port = htons(port);
    inet_pton(AF_INET, address, &record.sin_addr);
    return record;
}

// Ports on 127.0.0.1 that were free a moment ago, all different: the probes
// are held until every one is chosen.
inline std::vector<unsigned short> freePorts(size_t count)
{
    std::vector<Fd> probes;
    std::vector<unsigned short> ports;
    for (size_t i = 0; i < count; ++i) {
        probes.emplace_back(::socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in address = loopback(0);
        socklen_t size = sizeof address;
        bind(probes.back().lowlevel_fd(), reinterpret_cast<sockaddr*>(&address), size);
        getsockname(probes.back().lowlevel_fd(), reinterpret_cast<sockaddr*>(&address), &size);
        ports.push_back(ntohs(address.sin_port));
    }
    return ports;
}

inline unsigned short freePort()
{
    return freePorts(1).front();
}

// One run of the daemon: its root, its output files and its process.
class Kelvord {
public:
    explicit Kelvord(const std::string& config = "")
    {
        for (const char* folder : {"var/run", "var/log", "usr/local/etc", "dev/misc"})
            std::filesystem::create_directories(std::filesystem::path(root.path()) / folder);
        // Listening on loopback only: tests talk to nothing else. The dial-in
        // listener gets a free port of its own, so that gateways of tests
        // running side by side do not meet on the fixed one (nor the next
        // controller port on one the system would choose for it).
        const std::vector<unsigned short> ports = freePorts(2);
        port = ports[0];
        root.write("usr/local/etc/server.conf",
                   "[modem]\nauthport = " + std::to_string(ports[1]) + "\n[controller]\nbind = 127.0.0.1\n" + config);
    }
    ~Kelvord()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        // A daemon started with -D is not our child: a test that failed
        // before stopping it must not leave it running.
        std::ifstream pidFile(root.path() + "/var/run/server.pid");
        int daemon = 0;
        if (pidFile >> daemon && daemon > 1 && daemon != pid) {
            std::ifstream cmdline("/proc/" + std::to_string(daemon) + "/cmdline");
            std::string command((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
            if (command.find("kelvord") != std::string::npos)
                ::kill(daemon, SIGKILL);
        }
    }

    // Starts the daemon with these arguments after the port.
    void start(const Strings& more = {})
    {
        Strings args{KELVORD_BINARY, "--port", std::to_string(port)};
        args.insert(args.end(), more.begin(), more.end());
        spawn(args);
    }

    void spawn(const Strings& args)
    {
        pid = fork();
        if (pid == 0) {
            int out = open(path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open(path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, STDOUT_FILENO);
            dup2(err, STDERR_FILENO);
            setenv("KELVORD_ROOT", root.path().c_str(), 1);
            std::vector<char*> argv;
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }

    // Waits for the end of the process: its exit status, or -1 when it did not
    // end in time or ended by a signal.
    int exitStatus(int ms = 3000)
    {
        int status = 0;
        bool ended = eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, ms);
        if (!ended)
            return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Starts the program as a daemon: its pid, read from its pid file, or -1.
    pid_t startDaemon()
    {
        start({"-D"});
        EXPECT_EQ(exitStatus(), 0);
        std::string text;
        if (!ready() || !eventually([&] { return !(text = readFile(path("var/run/server.pid"))).empty(); }))
            return -1;
        return pid_t(std::stol(text));
    }

    // Stops the daemon with SIGTERM: whether it stopped in order, removing
    // its pid file (if not, it is killed).
    bool stopDaemon(pid_t daemon)
    {
        if (daemon <= 0 || ::kill(daemon, SIGTERM) != 0)
            return false;
        bool stopped = eventually([&] { return !std::filesystem::exists(path("var/run/server.pid")); });
        if (!stopped)
            ::kill(daemon, SIGKILL);
        return stopped;
    }

    // Start-up is over once the simulated board's control socket exists: it
    // is made after the controller port listens, just before the loop runs.
    bool ready() { return eventually([&] { return std::filesystem::exists(path("var/run/board-sim")); }); }

    std::string path(const std::string& name) const { return root.path() + "/" + name; }
    std::string out() const { return readFile(path("out")); }
    std::string err() const { return readFile(path("err")); }

    TempDir root;
    unsigned short port = 0;
    pid_t pid = -1;
};

// The controller's end of a TCP connection to the daemon.
class Controller {
public:
    explicit Controller(unsigned short port, const char* source = "127.0.0.1")
    {
        socket = Fd(::socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in from = loopback(0, source);
        bind(socket.lowlevel_fd(), reinterpret_cast<sockaddr*>(&from), sizeof from);
        sockaddr_in to = loopback(port);
        connected = connect(socket.lowlevel_fd(), reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }

    void send(const Strings& messages)
    {
        std::string bytes;
        for (const std::string& message : messages)
            bytes += testsupport::frame(message);
        EXPECT_EQ(::send(socket.lowlevel_fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }

    // The next `count` frames (fewer when they do not come in time, or the
    // connection ends). Signals the gateway sends on its own, such as the
    // trunk statuses of every connect and every second, go to `signals`.
    Strings receive(size_t count, int ms = 2000)
    {
        Strings texts;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (texts.size() < count) {
            for (const std::string& payload : testsupport::takeFrames(stream)) {
                std::string text = testsupport::describe(payload);
                bool signal = text.find("signal ") != std::string::npos;
                (signal ? signals : texts).push_back(text);
                if (signal)
                    signalFrames.push_back(payload);
            }
            if (texts.size() >= count || !read(deadline))
                break;
        }
        return texts;
    }

    // Whether the daemon closes the connection within `ms`, with nothing more sent.
    bool closed(int ms = 2000)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (read(deadline)) {
        }
        return ended;
    }

    Strings exchange(const Strings& messages, size_t answers, int ms = 2000)
    {
        send(messages);
        return receive(answers, ms);
    }

    // Sends one message that the short texts cannot write.
    void send(const LGCP::Message& message)
    {
        std::string bytes = testsupport::tpkt(testsupport::encode(message));
        EXPECT_EQ(::send(socket.lowlevel_fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }

    Fd socket;
    bool connected = false;
    Strings signals;
    // The payloads of those signals, for a closer look.
    Strings signalFrames;

private:
    // Reads what arrives until the deadline; false once nothing more can come.
    bool read(std::chrono::steady_clock::time_point deadline)
    {
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                           .count());
        pollfd entry{socket.lowlevel_fd(), POLLIN, 0};
        if (left <= 0 || poll(&entry, 1, left) != 1)
            return false;
        char buffer[4096];
        ssize_t count = recv(socket.lowlevel_fd(), buffer, sizeof buffer, 0);
        if (count <= 0) {
            ended = true;
            return false;
        }
        stream.append(buffer, size_t(count));
        return true;
    }

    std::string stream;
    bool ended = false;
};

// One command on the simulated board's control socket; its answer without
// the closing "ok".
inline std::string board(const Kelvord& gateway, const std::string& line)
{
    std::string path = gateway.path("var/run/board-sim");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return "socket path too long";
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    Fd socket(::socket(AF_UNIX, SOCK_STREAM, 0));
    if (connect(socket.lowlevel_fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return "cannot reach the board";
    std::string request = line + "\n";
    ::send(socket.lowlevel_fd(), request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[512];
    ssize_t count;
    while (answer.find("ok\n") == std::string::npos && answer.find("error: ") == std::string::npos &&
           (count = ::read(socket.lowlevel_fd(), buffer, sizeof buffer)) > 0)
        answer.append(buffer, size_t(count));
    size_t end = answer.rfind("ok\n");
    return end == std::string::npos ? answer : answer.substr(0, end);
}

// A command for the slot, to be filled in.
inline LGCP::Command& command(LGCP::Message& message, unsigned seq, unsigned slot)
{
    message.set_seq(seq);
    message.set_slot(slot);
    return message.set_pdu().select_command();
}

// An RTP create without an SSRC: G.729 to 127.0.0.1:40000 from port 65535,
// so that the RTCP socket takes any free port.
inline LGCP::CreateRtpParams& rtpCreate(LGCP::Message& message, unsigned seq, unsigned slot)
{
    LGCP::CreateRtpParams& params = command(message, seq, slot).select_create().select_rtp();
    TERM::RtpParams& rtp = params.set_codecRTP();
    rtp.set_payload(TERM::Payload::ptG729);
    rtp.set_dhost().set_iaddr() = "127.0.0.1";
    rtp.set_dhost().set_port(40000);
    rtp.set_shost().set_iaddr() = "127.0.0.1";
    rtp.set_shost().set_port(65535);
    return params;
}

// A T.38 engine's create: from 127.0.0.1:6000 to `address`:5000, packets of
// 160 octets, thresholds 2 and 3, no arguments of the controller's.
inline LGCP::T38Soft& t38Create(LGCP::Message& message, unsigned seq, unsigned slot,
                                const std::string& address = "127.0.0.1")
{
    LGCP::T38Soft& t38 = command(message, seq, slot).select_create().select_t38soft();
    t38.set_dhost().set_iaddr(address);
    t38.set_dhost().set_port(5000);
    t38.set_shost().set_iaddr("127.0.0.1");
    t38.set_shost().set_port(6000);
    t38.set_rx_packet_size(160);
    t38.set_rx_threshold(2);
    t38.set_tx_threshold(3);
    t38.set_args();
    return t38;
}
} // namespace kelvordtest

#endif
