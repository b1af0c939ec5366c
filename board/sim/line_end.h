#ifndef KELVORD_BOARD_SIM_LINE_END_H
#define KELVORD_BOARD_SIM_LINE_END_H

#include "board/sim/board.h"
#include "framework/event.h"
#include "framework/timer.h"

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// The far side of the simulated board's HDLC channels: line ends.
//
// A line end stands on the outside of a switch channel that leaves the board
// (an E1 trunk timeslot, a BRI line's D channel). Frames follow the switch:
//
//   out   a frame the gateway writes on controller channel C leaves through
//         every line end whose output channel the switch connects to input C
//   in    a frame arriving at a line end enters every controller channel C
//         whose output the switch connects to the line end's input channel
//
// E1 timeslots send and receive on one switch channel; a BRI D channel may
// use two (the output the controller channel sends to, the input it receives
// from), so a line end has an output and an input channel, the same unless
// told otherwise.
//
// What lies beyond a line end is one of:
//   nothing     frames leaving are counted and forgotten
//   a socket    a local SOCK_SEQPACKET socket under the path root,
//               "/var/run/board-sim-line/<output channel>", for an outside
//               program: one frame per message, no FCS, one peer at a time
//   a wire      another line end: what leaves one arrives at the other
//
// Each line end can lose the next n frames that cross it (either way), and
// keep a pcap capture of every frame that crosses it (both ways, lost ones
// included, since the line saw them): link type 147 (USER0, for LAPD through
// a user DLT) or 140 (MTP2).
//
// Frames leave at the next run of the loop's deferred calls after the
// gateway wrote them: a deferred call drains the controller channels behind
// every line end. Everything runs on the gateway's own event loop.
namespace Board::Sim {

class LineEnds;

class LineEnd {
public:
    static constexpr const char* SocketFolder = "/var/run/board-sim-line/";
    static constexpr unsigned LinkTypeLapd = 147;
    static constexpr unsigned LinkTypeMtp2 = 140;
    // Frames read from the socket per readable event.
    static constexpr unsigned ReadBurst = 64;

    struct Counters {
        unsigned long out = 0;         // frames that left the board here
        unsigned long in = 0;          // frames that arrived here from outside
        unsigned long delivered = 0;   // arrivals taken by a controller channel
        unsigned long lost = 0;        // frames lost on demand
        unsigned long unattached = 0;  // frames that left with nothing beyond
        unsigned long refused = 0;     // frames the socket peer could not take
    };

    LineEnd(LineEnds& owner, uint32_t output, uint32_t input);
    ~LineEnd();
    LineEnd(const LineEnd&) = delete;
    LineEnd& operator=(const LineEnd&) = delete;

    uint32_t output() const { return output_; }
    uint32_t input() const { return input_; }
    const Counters& counters() const { return counters_; }
    // "socket", "wire <channel>" or "none".
    std::string attachment() const;

    // Listens on the socket path; an earlier wire or socket goes.
    bool listen(std::string& error);
    const std::string& socketPath() const { return path_; }
    bool peerConnected() const { return peer_.IsActive(); }
    // Wires this line end to another; either one's earlier attachment goes.
    void wire(LineEnd* other);
    void detach();
    // Which frames a loss strikes: those leaving the board, those arriving,
    // or whichever cross next.
    enum class Way { Out, In, Both };
    void lose(unsigned frames, Way way = Way::Both)
    {
        lose_ = frames;
        loseWay_ = way;
    }
    unsigned losing() const { return lose_; }
    // Starts (or, with an empty file name, stops) the capture.
    bool tap(const std::string& file, unsigned linkType, std::string& error);

    // A frame leaving the board here.
    void send(const std::vector<uint8_t>& frame);
    // A frame arriving from outside.
    void arrive(const std::vector<uint8_t>& frame);

private:
    void capture(const std::vector<uint8_t>& frame);
    bool crossLoses(const std::vector<uint8_t>& frame, Way way);
    void OnListen(int fd, short revents);
    void OnPeer(int fd, short revents);
    void stopSocket();

    LineEnds& owner_;
    uint32_t output_;
    uint32_t input_;
    Counters counters_;
    unsigned lose_ = 0;
    Way loseWay_ = Way::Both;
    LineEnd* wired_ = nullptr;
    std::string path_;
    Event listener_;
    Event peer_;
    std::ofstream tap_;
};

class LineEnds {
public:
    explicit LineEnds(SimulatedBoard& board);
    ~LineEnds();
    LineEnds(const LineEnds&) = delete;
    LineEnds& operator=(const LineEnds&) = delete;

    // The line end on that output channel, made when there is none (with the
    // input channel given, or the same channel).
    LineEnd& add(uint32_t output, uint32_t input);
    LineEnd& add(uint32_t channel) { return add(channel, channel); }
    LineEnd* find(uint32_t output);
    bool remove(uint32_t output);
    std::vector<uint32_t> outputs() const;

    // Moves what the controller channels behind the line ends have written.
    void pump();
    // Hands a frame that arrived from outside to the controller channels the
    // switch connects to `input`; how many took it.
    unsigned enter(uint32_t input, const std::vector<uint8_t>& frame);

    SimulatedBoard& board() { return board_; }

private:
    SimulatedBoard& board_;
    std::map<uint32_t, std::unique_ptr<LineEnd>> ends_;
    Dpc dpc_;
};

// The line ends of a simulated board, made on first use; lineEnds() those
// of the process's board.
LineEnds& lineEnds(SimulatedBoard& board);
LineEnds& lineEnds();

// The control-socket commands of the line ends ("line", "unline", "wire",
// "lose", "tap", "lines"): false when the words are none of them; otherwise
// true, with the answer's lines in `out` and `error` set when it failed.
bool lineCommand(LineEnds& lines, const std::vector<std::string>& words, std::ostream& out, std::string& error);
// Their usage lines for "help".
void lineCommandUsage(std::ostream& out);

} // namespace Board::Sim

#endif
