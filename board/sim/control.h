#ifndef KELVORD_BOARD_SIM_CONTROL_H
#define KELVORD_BOARD_SIM_CONTROL_H

#include "board/sim/board.h"
#include "framework/event.h"
#include "framework/fd.h"

#include <memory>
#include <string>
#include <vector>

// How a person or a test script reaches the simulated board of a running
// gateway.
//
//   control socket "/var/run/board-sim" (under the path root), served by the
//   gateway's own event loop: a local stream socket taking one command per
//   line ("dtmf 5 7", "mux 8200", "log hal 20") and answering each with
//   lines of text closed by "ok" or "error: <why>" (see command()).
//
//   watchdog node "/dev/misc/gw-wd" (under the path root): a named pipe that
//   the event loop opens and writes "START", "PING" and "STOP" to; what
//   arrives is handed to the simulated watchdog. The board keeps a write end
//   of its own open, so that the pipe never reports a hang-up to its reader
//   between two writers.
//
// Both are made only under a path root of its own: a simulation never puts
// nodes into the machine's real /var or /dev.
namespace Board::Sim {

// Carries out one command line on the board. The answer is zero or more lines,
// then "ok" or "error: <why>", each ended by a line end.
std::string command(SimulatedBoard& board, const std::string& line);

class ControlEndpoint {
public:
    static constexpr const char* SocketPath = "/var/run/board-sim";
    static constexpr size_t MaxClients = 16;
    static constexpr size_t MaxLine = 4096;

    explicit ControlEndpoint(SimulatedBoard& board) : board_(board) {}
    ~ControlEndpoint() { stop(); }
    ControlEndpoint(const ControlEndpoint&) = delete;
    ControlEndpoint& operator=(const ControlEndpoint&) = delete;

    // Listens on the socket under the path root (owner-only access) and joins
    // the event loop; false, with a line on the error stream, when it cannot.
    bool start();
    // Drops every client, stops listening and removes the socket.
    void stop();
    size_t clients() const { return clients_.size(); }

private:
    class Client {
    public:
        Client(ControlEndpoint& owner, Fd socket);
        void OnEvent(int fd, short revents);
        bool gone() const { return !event_.IsActive(); }

    private:
        void flush();

        ControlEndpoint& owner_;
        Event event_;
        std::string input_;
        std::string output_;
    };

    void OnAccept(int fd, short revents);
    void reclaim();

    SimulatedBoard& board_;
    Event listener_;
    std::string path_;
    std::vector<std::unique_ptr<Client>> clients_;
};

class WatchdogNode {
public:
    static constexpr const char* NodePath = "/dev/misc/gw-wd";

    explicit WatchdogNode(Watchdog& watchdog) : watchdog_(watchdog) {}
    ~WatchdogNode() { stop(); }
    WatchdogNode(const WatchdogNode&) = delete;
    WatchdogNode& operator=(const WatchdogNode&) = delete;

    // Makes the named pipe under the path root (or takes the one there) and
    // joins the event loop; false, with a line on the error stream, when it
    // cannot.
    bool start();
    void stop();
    // Hands what the pipe holds to the watchdog.
    void drain();

private:
    void OnReadable(int fd, short revents);

    Watchdog& watchdog_;
    Event reader_;
    Fd keeper_;
    std::string pending_;
};

} // namespace Board::Sim

#endif
