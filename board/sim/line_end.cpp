/*
 * Connects the simulated board's controller channels to the outside through line ends, one per
 * output switch channel. LineEnds owns each LineEnd in a map keyed by output channel, and arms its
 * deferred call whenever a line end is added. pump() takes what each connected controller channel
 * has sent and hands it to send(), which passes it to a wired line end, to a socket peer, or to
 * nothing. Frames coming back go through arrive() to enter(), which gives them to every controller
 * channel the switch connects to the line end's input. Both directions pass through crossLoses()
 * for capture and loss on demand, and the control-socket commands at the end parse words into
 * these calls.
 */
#include "board/sim/line_end.h"

#include "framework/clock.h"
#include "framework/error.h"
#include "framework/fd.h"
#include "platform/paths.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <poll.h>

namespace Board::Sim {

// ---- one line end

LineEnd::LineEnd(LineEnds& owner, uint32_t output, uint32_t input)
    : owner_(owner), output_(output), input_(input)
{
}

LineEnd::~LineEnd()
{
    // Undoes any wire and closes the socket, so a partner never keeps a pointer to this line end
    // once it is destroyed.
    detach();
}

std::string LineEnd::attachment() const
{
    // A wire is reported ahead of a socket; listen() and wire() both call detach() first, so a
    // line end never has both at once.
    if (wired_)
        return "wire " + std::to_string(wired_->output());
    if (listener_.IsActive())
        return peer_.IsActive() ? "socket (peer connected)" : "socket";
    return "none";
}

void LineEnd::detach()
{
    // The partner's back pointer is cleared too, so after this neither end refers to the other.
    if (wired_) {
        wired_->wired_ = nullptr;
        wired_ = nullptr;
    }
    stopSocket();
}

void LineEnd::stopSocket()
{
    // The socket file is unlinked only while a listener is active, so a line end that never
    // listened removes nothing from disk.
    peer_.Release();
    if (listener_.IsActive()) {
        listener_.Release();
        ::unlink(path_.c_str());
    }
    path_.clear();
}

void LineEnd::wire(LineEnd* other)
{
    // Detaching first also unwires this end's old partner; a null or self target leaves this end
    // with nothing beyond it.
    detach();
    if (!other || other == this)
        return;
    // The other end loses its earlier wire or socket as well, so each end of a wire points only at
    // the other.
    other->detach();
    wired_ = other;
    other->wired_ = this;
}

bool LineEnd::listen(std::string& error)
{
    detach();
    if (Platform::root().empty()) {
        error = "no path root of its own (KELVORD_ROOT): no socket made";
        return false;
    }
    // The path is Platform::path of SocketFolder followed by the channel number, e.g. ending in
    // board-sim-line/5 for output 5.
    std::string path = Platform::path(SocketFolder + std::to_string(output_));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL copied below, hence >=: a path exactly as long
    // as sun_path is refused.
    if (path.size() >= sizeof address.sun_path) {
        error = "socket path too long: " + path;
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    std::error_code ignored;
    // A failure to make the folder is ignored here; bind() then fails and the error reports its
    // errno.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    // A socket left by an earlier run is replaced; anything else there is not.
    struct stat existing;
    // lstat does not follow a symlink, so a link at the path is left alone and bind fails on it.
    if (lstat(path.c_str(), &existing) == 0 && S_ISSOCK(existing.st_mode))
        ::unlink(path.c_str());
    // SOCK_SEQPACKET keeps message boundaries, so each recv and send below carries exactly one
    // frame; nonblocking, so accept and recv never stall the event loop.
    Fd socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // The line is as private as the control socket: owner only.
    mode_t saved = ::umask(0177);
    bool bound = socket && ::bind(socket.lowlevel_fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::umask(saved);
    // A backlog of 1 fits the one-peer rule; on failure the Fd closes the socket while errno still
    // holds the cause.
    if (!bound || ::listen(socket.lowlevel_fd(), 1) != 0) {
        error = "cannot listen on " + path + ": " + std::strerror(errno);
        return false;
    }
    // path_ is set only on success, so stopSocket() unlinks only a path this end bound.
    path_ = path;
    listener_.Bind("board-sim::LineEnd::OnListen", &LineEnd::OnListen, this);
    listener_.Schedule(std::move(socket), POLLIN);
    return true;
}

void LineEnd::OnListen(int fd, short revents)
{
    // Only a readable listener has a connection to accept; other events on it are ignored.
    if (!(revents & POLLIN))
        return;
    // The peer gets the same close-on-exec and nonblocking flags as the listener; a failed accept
    // leaves the current peer in place.
    Fd peer(::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!peer)
        return;
    // One outside program at a time: a newcomer replaces the one before, as
    // a line plugged into another terminal would.
    peer_.Bind("board-sim::LineEnd::OnPeer", &LineEnd::OnPeer, this);
    peer_.Schedule(std::move(peer), POLLIN);
}

void LineEnd::OnPeer(int fd, short revents)
{
    if (revents & POLLIN) {
        // One byte more than the largest packet, so an oversized message still shows up longer
        // than any packet size and the controller channel refuses it, rather than receiving it cut
        // down to a size it would accept.
        uint8_t buffer[Mcc::MaxPacketSize + 1];
        // At most ReadBurst (64) messages per wake, so one busy peer cannot starve the loop;
        // whatever remains keeps the descriptor readable for the next pass.
        for (unsigned i = 0; i < ReadBurst; ++i) {
            ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                arrive(std::vector<uint8_t>(buffer, buffer + n));
                continue;
            }
            // Zero means the peer closed; any error other than EAGAIN or EINTR also drops the
            // peer, while those two just end the burst until the next event.
            if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                peer_.Release();
                return;
            }
            break;
        }
    }
    // Hang-up is handled after the read, so frames the peer sent before closing still arrive.
    if (revents & (POLLHUP | POLLERR | POLLNVAL))
        peer_.Release();
}

bool LineEnd::tap(const std::string& file, unsigned linkType, std::string& error)
{
    // The stream's error state is cleared along with the close, so an earlier failed open does not
    // spoil this one; an empty name only stops the capture.
    tap_.close();
    tap_.clear();
    if (file.empty())
        return true;
    if (Platform::root().empty()) {
        error = "no path root of its own (KELVORD_ROOT): no capture made";
        return false;
    }
    // trunc starts the file afresh, so tapping again to the same name discards the earlier
    // capture.
    tap_.open(Platform::path(file), std::ios::binary | std::ios::trunc);
    if (!tap_) {
        error = "cannot write " + Platform::path(file);
        return false;
    }
    // The pcap file header in this machine's order; readers take either order.
    struct {
        uint32_t magic = 0xA1B2C3D4;
        uint16_t major = 2;
        uint16_t minor = 4;
        int32_t zone = 0;
        uint32_t sigfigs = 0;
        uint32_t snaplen = 65535;
        uint32_t network = 0;
    } header;
    // The link type chosen by the command, 147 for lapd or 140 for mtp2.
    header.network = linkType;
    // The header is written as it lies in memory, in this machine's byte order, and flushed at
    // once so a reader can open the file right away.
    tap_.write(reinterpret_cast<const char*>(&header), sizeof header);
    tap_.flush();
    return true;
}

void LineEnd::capture(const std::vector<uint8_t>& frame)
{
    // send() and arrive() call this for every frame; without an open capture nothing is written.
    if (!tap_.is_open())
        return;
    Mux::timeval now;
    Mux::mux_gettimeofday(now);
    // A record holds seconds, microseconds, captured length and original length; both lengths are
    // the whole frame because nothing is cut, and the seconds are cut to 32 bits.
    uint32_t record[4] = {uint32_t(now.tv_sec), uint32_t(now.tv_usec), uint32_t(frame.size()),
                          uint32_t(frame.size())};
    tap_.write(reinterpret_cast<const char*>(record), sizeof record);
    tap_.write(reinterpret_cast<const char*>(frame.data()), std::streamsize(frame.size()));
    // Flushed per frame, so that a reader sees the capture while it grows.
    tap_.flush();
}

bool LineEnd::crossLoses(const std::vector<uint8_t>& frame, Way way)
{
    capture(frame);
    // A loss aimed one way lets frames going the other way pass without using up the count; e.g.
    // after lose 2 out, an arriving frame passes, then the next two sent frames are dropped and
    // lost becomes 2.
    if (lose_ == 0 || (loseWay_ != Way::Both && loseWay_ != way))
        return false;
    --lose_;
    ++counters_.lost;
    return true;
}

void LineEnd::send(const std::vector<uint8_t>& frame)
{
    // out counts every frame handed to this end, before any loss, refusal or lack of attachment.
    ++counters_.out;
    if (crossLoses(frame, Way::Out))
        return;
    // On a wire the frame goes to the partner's arrive(), which counts it there and applies that
    // end's own loss setting.
    if (wired_) {
        wired_->arrive(frame);
    } else if (peer_.IsActive()) {
        // A send that does not take the whole frame, including EAGAIN when the peer's queue is
        // full, drops it and counts it as refused; MSG_NOSIGNAL keeps a vanished peer from raising
        // SIGPIPE.
        if (::send(peer_.lowlevel_fd(), frame.data(), frame.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
            != ssize_t(frame.size()))
            ++counters_.refused;
    } else {
        ++counters_.unattached;
    }
}

void LineEnd::arrive(const std::vector<uint8_t>& frame)
{
    ++counters_.in;
    if (crossLoses(frame, Way::In))
        return;
    // delivered grows by however many controller channels took the frame, zero or several, so it
    // can differ from in.
    counters_.delivered += owner_.enter(input_, frame);
}

// ---- all line ends

LineEnds::LineEnds(SimulatedBoard& board) : board_(board)
{
    // The deferred call runs pump(); add() activates it and remove() deactivates it once no line
    // end is left.
    dpc_.Bind(this, &LineEnds::pump);
}

LineEnds::~LineEnds()
{
    // Wires point across line ends: undo them before any of them goes.
    for (auto& [output, end] : ends_)
        end->detach();
}

LineEnd& LineEnds::add(uint32_t output, uint32_t input)
{
    // operator[] makes an empty slot for a new output; an existing line end is returned as it is,
    // keeping its old input channel even if another is given.
    auto& slot = ends_[output];
    if (!slot)
        slot = std::make_unique<LineEnd>(*this, output, input);
    dpc_.Activate();
    return *slot;
}

LineEnd* LineEnds::find(uint32_t output)
{
    auto it = ends_.find(output);
    return it == ends_.end() ? nullptr : it->second.get();
}

bool LineEnds::remove(uint32_t output)
{
    auto it = ends_.find(output);
    if (it == ends_.end())
        return false;
    // Erasing destroys the LineEnd, whose destructor unwires its partner and closes its socket.
    ends_.erase(it);
    if (ends_.empty())
        dpc_.Deactivate();
    return true;
}

std::vector<uint32_t> LineEnds::outputs() const
{
    std::vector<uint32_t> out;
    for (const auto& [output, end] : ends_)
        out.push_back(output);
    return out;
}

void LineEnds::pump()
{
    Hal& hal = board_.hal();
    Mcc& mcc = board_.mcc();
    // Collected first: handing a frame over may change the line ends' wiring
    // or the switch (a test's reaction to it).
    std::vector<std::pair<uint32_t, std::vector<Mcc::Frame>>> leaving;
    for (auto& [output, end] : ends_) {
        Hal::Output source = hal.output(output);
        // source.value is the switch channel feeding this output; mcc.channel() is non-null only
        // when a controller channel is allocated there, and it drains that channel's writes so
        // takeSent() sees them.
        if (source.mode != Hal::Mode::Connected || !mcc.channel(source.value))
            continue;
        std::vector<Mcc::Frame> frames = mcc.takeSent(source.value);
        if (!frames.empty())
            leaving.emplace_back(output, std::move(frames));
    }
    for (auto& [output, frames] : leaving)
        for (const Mcc::Frame& frame : frames)
            if (LineEnd* end = find(output))
                end->send(frame);
}

unsigned LineEnds::enter(uint32_t input, const std::vector<uint8_t>& frame)
{
    Hal& hal = board_.hal();
    Mcc& mcc = board_.mcc();
    unsigned taken = 0;
    // Each allocated controller channel whose output the switch connects to this input is offered
    // the frame; e.g. two channels both fed from input 7 give taken 2, and a channel whose reader
    // refuses the frame is not counted.
    for (uint32_t channel : mcc.channels()) {
        Hal::Output source = hal.output(channel);
        if (source.mode == Hal::Mode::Connected && source.value == input && mcc.receive(channel, frame))
            ++taken;
    }
    return taken;
}

LineEnds& lineEnds(SimulatedBoard& board)
{
    // One LineEnds per board, made on the first call and kept for the rest of the process.
    static std::map<SimulatedBoard*, std::unique_ptr<LineEnds>> all;
    auto& ends = all[&board];
    if (!ends)
        ends = std::make_unique<LineEnds>(board);
    return *ends;
}

LineEnds& lineEnds()
{
    return lineEnds(board());
}

// ---- control-socket commands

namespace {

using Words = std::vector<std::string>;

// Base 0 accepts decimal, 0x hex or leading-zero octal; an empty word, trailing characters,
// overflow or any value of Hal::Channels or more is refused, e.g. "0x10" gives 16 while "10a"
// fails.
bool channelNumber(const std::string& word, uint32_t& out, std::string& error)
{
    char* end = nullptr;
    errno = 0;
    unsigned long value = word.empty() ? 0 : std::strtoul(word.c_str(), &end, 0);
    if (word.empty() || *end != '\0' || errno != 0 || value >= Hal::Channels) {
        error = "bad switch channel '" + word + "' (0.." + std::to_string(Hal::Channels - 1) + ")";
        return false;
    }
    out = uint32_t(value);
    return true;
}

LineEnd* existing(LineEnds& lines, const std::string& word, std::string& error)
{
    uint32_t channel;
    if (!channelNumber(word, channel, error))
        return nullptr;
    LineEnd* end = lines.find(channel);
    if (!end)
        error = "no line end on " + word;
    return end;
}

// minWords and maxWords count the verb too, so "wire" needs exactly three words.
struct LineCommand {
    const char* name;
    const char* usage;
    size_t minWords;
    size_t maxWords;
};

const LineCommand lineCommands[] = {
    {"line", "line <output> [<input>] [socket]", 2, 4},
    {"unline", "unline <output>", 2, 2},
    {"wire", "wire <output> <output>|none", 3, 3},
    {"lose", "lose <output> <frames> [in|out]", 3, 4},
    {"tap", "tap <output> lapd|mtp2 <file>|off", 3, 4},
    {"lines", "lines", 1, 1},
};

} // namespace

void lineCommandUsage(std::ostream& out)
{
    for (const LineCommand& c : lineCommands)
        out << c.usage << '\n';
}

bool lineCommand(LineEnds& lines, const Words& words, std::ostream& out, std::string& error)
{
    const LineCommand* command = nullptr;
    // An unknown verb returns false, so another command set can try the same words.
    for (const LineCommand& c : lineCommands)
        if (!words.empty() && words[0] == c.name)
            command = &c;
    if (!command)
        return false;
    // Once a verb is recognised the call returns true even on failure, with error carrying the
    // reason.
    if (words.size() < command->minWords || words.size() > command->maxWords) {
        error = std::string("usage: ") + command->usage;
        return true;
    }
    const std::string verb = words[0];
    if (verb == "line") {
        uint32_t output, input;
        if (!channelNumber(words[1], output, error))
            return true;
        input = output;
        bool socket = words.back() == "socket";
        size_t numbers = words.size() - (socket ? 1 : 0);
        if (numbers == 3 && !channelNumber(words[2], input, error))
            return true;
        if (numbers > 3) {
            error = std::string("usage: ") + command->usage;
            return true;
        }
        // With socket, the bound path is printed for the outside program to connect to.
        LineEnd& end = lines.add(output, input);
        if (socket) {
            if (!end.listen(error))
                return true;
            out << end.socketPath() << '\n';
        }
    } else if (verb == "unline") {
        uint32_t output;
        if (channelNumber(words[1], output, error) && !lines.remove(output))
            error = "no line end on " + words[1];
    } else if (verb == "wire") {
        LineEnd* end = existing(lines, words[1], error);
        if (!end)
            return true;
        // "none" undoes whatever wire or socket this end has; otherwise both channels must already
        // have line ends.
        if (words[2] == "none") {
            end->detach();
        } else if (LineEnd* other = existing(lines, words[2], error)) {
            if (other == end)
                error = "a line end cannot be wired to itself";
            else
                end->wire(other);
        }
    } else if (verb == "lose") {
        LineEnd* end = existing(lines, words[1], error);
        char* stop = nullptr;
        // Base 10 here, unlike channel numbers; the count must be all digits and at most 1000000,
        // and it replaces any count still pending.
        unsigned long frames = std::strtoul(words[2].c_str(), &stop, 10);
        LineEnd::Way way = LineEnd::Way::Both;
        if (words.size() == 4)
            way = words[3] == "in" ? LineEnd::Way::In : words[3] == "out" ? LineEnd::Way::Out : LineEnd::Way::Both;
        // An unknown way word is first mapped to Both, then reported as an error, so it never
        // reaches lose().
        if (end && (words[2].empty() || *stop != '\0' || frames > 1000000))
            error = "bad frame count '" + words[2] + "'";
        else if (end && words.size() == 4 && words[3] != "in" && words[3] != "out")
            error = "a loss strikes frames going in or out, not '" + words[3] + "'";
        else if (end)
            end->lose(unsigned(frames), way);
    } else if (verb == "tap") {
        LineEnd* end = existing(lines, words[1], error);
        if (!end)
            return true;
        // "tap N off" passes an empty name, which makes tap() close the capture without opening a
        // new one.
        if (words[2] == "off" && words.size() == 3) {
            end->tap("", 0, error);
        } else if (words.size() == 4 && (words[2] == "lapd" || words[2] == "mtp2")) {
            // The capture goes under the path root, like every file the
            // simulation writes: a command cannot aim it anywhere else.
            if (words[3].find("..") != std::string::npos) {
                error = "a capture file name may not leave the path root";
                return true;
            }
            // The name gets a leading slash before Platform::path joins it to the root; e.g. "tap
            // 5 lapd cap.pcap" writes cap.pcap under the root with link type 147.
            end->tap("/" + words[3], words[2] == "lapd" ? LineEnd::LinkTypeLapd : LineEnd::LinkTypeMtp2, error);
        } else {
            error = std::string("usage: ") + command->usage;
        }
    } else {
        // One line per line end in output order, e.g. "5 in=5 socket out=3 arrived=1 delivered=1
        // lost=0 unattached=0 refused=0 losing=0".
        for (uint32_t output : lines.outputs()) {
            LineEnd* end = lines.find(output);
            const LineEnd::Counters& c = end->counters();
            out << output << " in=" << end->input() << ' ' << end->attachment() << " out=" << c.out
                << " arrived=" << c.in << " delivered=" << c.delivered << " lost=" << c.lost
                << " unattached=" << c.unattached << " refused=" << c.refused << " losing=" << end->losing()
                << '\n';
        }
    }
    return true;
}

} // namespace Board::Sim
