// board-sim: talks to the simulated board of a running gateway through its
// control socket under the path root (KELVORD_ROOT).
//
//     board-sim dtmf 5 7          one command; exit 0 on "ok", 1 on "error: ..."
//     board-sim                   one command per line from standard input
//
// Exit status 2 when the gateway's socket cannot be reached.

#include "board/sim/control.h"
#include "platform/paths.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

namespace {

int connectToBoard()
{
    std::string path = Platform::path(Board::Sim::ControlEndpoint::SocketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        std::cerr << "board-sim: socket path too long: " << path << std::endl;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::cerr << "board-sim: cannot reach " << path << ": " << std::strerror(errno) << std::endl;
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// Sends one command and prints its answer; true when it ended with "ok".
bool ask(int fd, const std::string& line, std::string& pending, bool& lost)
{
    std::string request = line + '\n';
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        lost = true;
        return false;
    }
    for (;;) {
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string answer = pending.substr(0, end);
            pending.erase(0, end + 1);
            std::cout << answer << '\n';
            if (answer == "ok")
                return true;
            if (answer.compare(0, 7, "error: ") == 0)
                return false;
        }
        char buffer[4096];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            lost = true;
            return false;
        }
        pending.append(buffer, static_cast<size_t>(n));
    }
}

} // namespace

int main(int argc, char** argv)
{
    int fd = connectToBoard();
    if (fd < 0)
        return 2;
    std::string pending;
    bool lost = false;
    bool ok = true;
    if (argc > 1) {
        std::string line = argv[1];
        for (int i = 2; i < argc; ++i)
            line += std::string(" ") + argv[i];
        ok = ask(fd, line, pending, lost);
    } else {
        for (std::string line; !lost && std::getline(std::cin, line);)
            if (line.find_first_not_of(" \t") != std::string::npos)
                ok = ask(fd, line, pending, lost) && ok;
    }
    ::close(fd);
    if (lost) {
        std::cerr << "board-sim: the gateway closed the connection" << std::endl;
        return 2;
    }
    std::cout.flush();
    return ok ? 0 : 1;
}
