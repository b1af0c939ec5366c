/*
 * The text command interface that drives the simulated board, and the two event-loop endpoints
 * that feed it: a Unix stream socket for command lines and a named pipe standing for the watchdog
 * node. A client's line is split on whitespace, matched by its first word against the command
 * table, checked for its word count, and given to a handler that parses its arguments through
 * Arguments, acts on the board's devices, writes any report and returns an error text. command()
 * then closes the reply with "ok" or "error: ...". Words the table does not know go on to the
 * line-end, RTP-extension and network-interface command sets in turn. start() builds both
 * endpoints once and fits the mixer and modem engines before either starts.
 */
#include "board/sim/control.h"

#include "board/sim/line_end.h"
#include "board/sim/mixer.h"
#include "board/sim/net_interfaces.h"

#include "board/sim/backend.h"
#include "board/sim/modem_engine.h"
#include "framework/error.h"
#include "platform/paths.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <sstream>

namespace Board::Sim {
namespace {

using Words = std::vector<std::string>;

// A number in decimal, or in hex after "0x"; false unless the whole word is
// one and it lies in [min, max].
bool number(const std::string& word, long long min, long long max, long long& out)
{
    if (word.empty())
        return false;
    // Hex needs at least one digit after the prefix: "0x" alone has size 2, so it is read as
    // decimal, strtoll stops at 'x' and the word is refused.
    bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    const char* begin = word.c_str() + (hex ? 2 : 0);
    // strtoll would skip leading whitespace, so a word whose digits start with a space is refused
    // here rather than read.
    if (*begin == '\0' || std::isspace(static_cast<unsigned char>(*begin)))
        return false;
    char* end = nullptr;
    // errno is cleared so that an ERANGE seen below comes from this call; a value beyond long long
    // sets it.
    errno = 0;
    long long value = std::strtoll(begin, &end, hex ? 16 : 10);
    // A word with trailing text is refused: for "12ab", end stops at 'a'.
    if (errno != 0 || *end != '\0' || value < min || value > max)
        return false;
    out = value;
    return true;
}

// Reads argument `index` as a number in [min, max], or says what is wrong.
class Arguments {
public:
    // Keeps a reference to the words, so it must not outlive them; at() throws std::out_of_range
    // past the end, so handlers ask only for indices the word counts checked in command() allow,
    // or check words.size() first.
    explicit Arguments(const Words& words) : words_(words) {}
    bool get(size_t index, long long min, long long max, long long& out)
    {
        if (number(words_.at(index), min, max, out))
            return true;
        // Only the first failure's text is kept, and that is what the handler returns.
        if (error.empty())
            error = "bad number '" + words_.at(index) + "' (" + std::to_string(min) + ".." + std::to_string(max) + ")";
        return false;
    }
    // The bounds the caller gives must fit T, since the value is then cast without a check: for
    // example a uint8_t register is read with 0..255.
    template <class T>
    bool get(size_t index, long long min, long long max, T& out)
    {
        long long value;
        if (!get(index, min, max, value))
            return false;
        out = static_cast<T>(value);
        return true;
    }
    // Accepts three spellings for each answer; anything else fails and keeps an error text.
    bool flag(size_t index, bool& out)
    {
        const std::string& word = words_.at(index);
        if (word == "on" || word == "yes" || word == "1") {
            out = true;
            return true;
        }
        if (word == "off" || word == "no" || word == "0") {
            out = false;
            return true;
        }
        if (error.empty())
            error = "say on or off, not '" + word + "'";
        return false;
    }

    std::string error;

private:
    const Words& words_;
};

// Prints only the low octet as "0x" and two uppercase digits: 300 (0x12C) prints as 0x2C.
std::string octet(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFF);
    return text;
}

// Two uppercase hex digits per octet with no separators, so {0x01, 0xAB} gives "01AB"; the same
// form hexFrame parses back.
std::string hexFrame(const std::vector<uint8_t>& frame)
{
    std::string text;
    char pair[4];
    for (uint8_t octet : frame) {
        std::snprintf(pair, sizeof pair, "%02X", octet);
        text += pair;
    }
    return text;
}

// "hal" and "mcc/ctl" stand for "/dev/hal" and "/dev/mcc/ctl".
Device* deviceNamed(SimulatedBoard& board, const std::string& name, std::string& error)
{
    // A name starting with '/' (or an empty one) is used as given; any other gets "/dev/" in
    // front.
    Device* device = board.device(name.empty() || name[0] == '/' ? name : "/dev/" + name);
    if (!device)
        error = "no device '" + name + "'";
    return device;
}

// Takes a symbolic name from the table or a plain number in 1..4095, decimal or hex; 0 means the
// word is neither, and no real error number is 0.
int errorNumber(const std::string& word)
{
    static const struct {
        const char* name;
        int value;
    } names[] = {
        {"EPERM", EPERM},   {"ENOENT", ENOENT}, {"EINTR", EINTR},   {"EIO", EIO},       {"ENXIO", ENXIO},
        {"EBADF", EBADF},   {"EAGAIN", EAGAIN}, {"ENOMEM", ENOMEM}, {"EACCES", EACCES}, {"EFAULT", EFAULT},
        {"EBUSY", EBUSY},   {"ENODEV", ENODEV}, {"EINVAL", EINVAL}, {"ENOSPC", ENOSPC}, {"ENOTTY", ENOTTY},
        {"EPIPE", EPIPE},   {"EMSGSIZE", EMSGSIZE}, {"ETIMEDOUT", ETIMEDOUT},
    };
    for (const auto& name : names)
        if (word == name.name)
            return name.value;
    long long value;
    return number(word, 1, 4095, value) ? static_cast<int>(value) : 0;
}

// Each name's index is the Maintenance::State value that e1 casts it to and prints from, so this
// order must match that enum.
const char* const stateNames[] = {"normal", "lossBF", "lossCarrier", "ais", "rai", "unknown", "disabled"};

using Handler = std::string (*)(SimulatedBoard& board, const Words& words, std::ostream& out);

// One row of the command table; command() refuses a line whose word count lies outside [minWords,
// maxWords] before the handler sees it.
struct Command {
    const char* name;
    const char* usage;
    size_t minWords;  // the command's own word included
    size_t maxWords;
    Handler handler;
};

// Declared ahead because the table below names it, while help itself walks that table.
std::string help(SimulatedBoard&, const Words&, std::ostream& out);

// One line per device with its open files, opens and logged request count; the open-failure code
// appears only when one is set.
std::string devices(SimulatedBoard& board, const Words&, std::ostream& out)
{
    for (Device* device : board.devices()) {
        out << device->path() << " open=" << device->openFiles() << " opens=" << device->opens()
            << " requests=" << device->requests().size();
        if (device->openError())
            out << " open-fails=" << std::strerror(device->openError());
        out << '\n';
    }
    return {};
}

std::string log(SimulatedBoard& board, const Words& words, std::ostream& out)
{
    std::string error;
    Device* device = deviceNamed(board, words[1], error);
    Arguments args(words);
    size_t count = 20;
    // Reports the missing device first; only with a device found can the count be the fault.
    if (!device || (words.size() > 2 && !args.get(2, 1, 100000, count)))
        return device ? args.error : error;
    std::vector<std::string> lines = device->requestLines();
    for (size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
        out << lines[i] << '\n';
    return {};
}

std::string clear(SimulatedBoard& board, const Words& words, std::ostream&)
{
    std::string error;
    Device* device = deviceNamed(board, words[1], error);
    if (device)
        device->clearRequests();
    return error;
}

std::string absent(SimulatedBoard& board, const Words& words, std::ostream&)
{
    std::string error;
    Device* device = deviceNamed(board, words[1], error);
    Arguments args(words);
    bool yes;
    if (!device || !args.flag(2, yes))
        return device ? args.error : error;
    device->setAbsent(yes);
    return {};
}

// Sets a fault on a device: on its opens, its reads or writes, or on one request found by name;
// the count defaults to one and "always" passes -1.
std::string fail(SimulatedBoard& board, const Words& words, std::ostream&)
{
    std::string error;
    Device* device = deviceNamed(board, words[1], error);
    if (!device)
        return error;
    // The error number comes before the count is read, so an unknown name is reported even when
    // the count is also bad.
    int code = errorNumber(words[3]);
    if (code == 0)
        return "no error number '" + words[3] + "'";
    int times = 1;
    Arguments args(words);
    if (words.size() > 4 && words[4] == "always")
        times = -1;
    else if (words.size() > 4 && !args.get(4, 0, 1000000, times))
        return args.error;
    const std::string& what = words[2];
    // open, read and write are matched before request names, so these words never reach the
    // request lookup; an open fault takes no count.
    if (what == "open") {
        device->failOpen(code);
    } else if (what == "read") {
        device->failRead(code, times);
    } else if (what == "write") {
        device->failWrite(code, times);
    } else if (const RequestInfo* info = device->requestInfo(what)) {
        device->failRequest(info->number, code, times);
    } else {
        return device->path() + " knows no request '" + what + "'";
    }
    return {};
}

std::string heal(SimulatedBoard& board, const Words& words, std::ostream&)
{
    std::string error;
    Device* device = deviceNamed(board, words[1], error);
    if (device)
        device->clearFaults();
    return error;
}

std::string powercycle(SimulatedBoard& board, const Words&, std::ostream&)
{
    board.powerCycle();
    return {};
}

// Shows what a switch output does (off, a constant octet, or the input it is connected to) and the
// octet it carries now.
std::string mux(SimulatedBoard& board, const Words& words, std::ostream& out)
{
    Arguments args(words);
    uint32_t channel;
    if (!args.get(1, 0, Hal::Channels - 1, channel))
        return args.error;
    Hal::Output output = board.hal().output(channel);
    out << "output " << channel << ": ";
    switch (output.mode) {
    case Hal::Mode::Disabled:
        out << "disabled";
        break;
    case Hal::Mode::Constant:
        out << "constant " << octet(output.value);
        break;
    case Hal::Mode::Connected:
        out << "connected to " << output.value;
        break;
    }
    out << ", carries " << octet(board.hal().present(channel)) << '\n';
    return {};
}

std::string drive(SimulatedBoard& board, const Words& words, std::ostream&)
{
    Arguments args(words);
    uint32_t channel;
    int value = -1;
    // "none" passes -1 to the switch in place of an octet.
    if (!args.get(1, 0, Hal::Channels - 1, channel) || (words[2] != "none" && !args.get(2, 0, 255, value)))
        return args.error;
    board.hal().drive(channel, value);
    return {};
}

std::string clock(SimulatedBoard& board, const Words&, std::ostream& out)
{
    out << "bus clock source " << board.hal().clockSource() << '\n';
    return {};
}

std::string spi(SimulatedBoard& board, const Words& words, std::ostream& out)
{
    Arguments args(words);
    unsigned line;
    uint8_t reg, value;
    // Without a value this only reads the register; with one it sets it first, and the line
    // printed then shows the value read back.
    if (!args.get(1, 0, Hal::SpiLines - 1, line) || !args.get(2, 0, 255, reg)
        || (words.size() > 3 && !args.get(3, 0, 255, value)))
        return args.error;
    if (words.size() > 3)
        board.hal().setSpiRegister(line, reg, value);
    out << "line " << line << " register " << octet(reg) << " = " << octet(board.hal().spiRegister(line, reg)) << '\n';
    return {};
}

std::string spibus(SimulatedBoard& board, const Words& words, std::ostream&)
{
    Arguments args(words);
    bool present;
    if (!args.flag(1, present))
        return args.error;
    board.hal().setSpiPresent(present);
    return {};
}

// The board status of the monitoring requests: set the DIP switch or the
// power code, read the LED octet.
// Shows a status octet of the switch device, setting it first when a value is given.
std::string statusOctet(const Words& words, std::ostream& out, uint8_t (Hal::*get)() const, void (Hal::*set)(uint8_t),
                        Hal& hal)
{
    Arguments args(words);
    uint8_t value;
    if (words.size() > 1 && !args.get(1, 0, 255, value))
        return args.error;
    if (words.size() > 1)
        (hal.*set)(value);
    // The command's own word names the reply, so dip and power share this text.
    out << words[0] << ' ' << unsigned((hal.*get)()) << '\n';
    return {};
}

std::string dip(SimulatedBoard& board, const Words& words, std::ostream& out)
{
    return statusOctet(words, out, &Hal::dip, &Hal::setDip, board.hal());
}

std::string power(SimulatedBoard& board, const Words& words, std::ostream& out)
{
    return statusOctet(words, out, &Hal::power, &Hal::setPower, board.hal());
}

std::string led(SimulatedBoard& board, const Words&, std::ostream& out)
{
    out << "led " << octet(board.hal().led()) << '\n';
    return {};
}

// With a trunk and state, sets that trunk's alarm first; every trunk's sync counters and clock bit
// are then listed either way.
std::string e1(SimulatedBoard& board, const Words& words, std::ostream& out)
{
    Arguments args(words);
    Maintenance& framers = board.maintenance();
    if (words.size() == 3) {
        unsigned trunk;
        if (!args.get(1, 0, E1_TRUNKS - 1, trunk))
            return args.error;
        unsigned state = 0;
        // A linear search of the state names; reaching 7 means no name matched.
        while (state < 7 && words[2] != stateNames[state])
            ++state;
        if (state == 7)
            return "no trunk state '" + words[2] + "'";
        framers.setAlarm(trunk, static_cast<Maintenance::State>(state));
    }
    for (unsigned trunk = 0; trunk < E1_TRUNKS; ++trunk) {
        const Maintenance::Sync& sync = framers.sync(trunk);
        // A state past the table prints as "?" rather than indexing beyond it.
        out << "trunk " << trunk << ' ' << (sync.state < 7 ? stateNames[sync.state] : "?") << " slips=" << sync.slips
            << " lossBF=" << sync.lossBF << " lossCarrier=" << sync.lossCarrier << " ais=" << sync.ais
            << " rai=" << sync.rai << " tclk=" << ((framers.tclkMask() >> trunk) & 1) << '\n';
    }
    return {};
}

std::string slip(SimulatedBoard& board, const Words& words, std::ostream&)
{
    Arguments args(words);
    unsigned trunk;
    // A slip count defaults to one.
    uint32_t count = 1;
    if (!args.get(1, 0, E1_TRUNKS - 1, trunk) || (words.size() > 2 && !args.get(2, 0, 1000000, count)))
        return args.error;
    board.maintenance().addSlips(trunk, count);
    return {};
}

std::string cas(SimulatedBoard& board, const Words& words, std::ostream& out)
{
    Arguments args(words);
    unsigned trunk, timeslot;
    uint8_t bits;
    // The bits are four-bit signalling values, 0..15.
    if (!args.get(1, 0, E1_TRUNKS - 1, trunk) || !args.get(2, 0, E1_TIMESLOTS - 1, timeslot)
        || !args.get(3, 0, 15, bits))
        return args.error;
    // The change is reported only to an open channel; otherwise the reply says it was kept.
    bool reported = board.cas().lineChange(trunk, timeslot, bits);
    out << (reported ? "reported" : "kept: the channel is not open") << '\n';
    return {};
}

std::string dtmf(SimulatedBoard& board, const Words& words, std::ostream&)
{
    Arguments args(words);
    uint32_t timeslot, code;
    if (!args.get(1, 0, ToneEngine::Timeslots - 1, timeslot) || !args.get(2, 0, 0xFFFFFFFFll, code))
        return args.error;
    if (!board.toneEngine().detect(timeslot, code))
        return "no detector runs on timeslot " + words[1];
    return {};
}

// A VAD direction: a number, or "-" for a direction the event does not report.
std::string vad(SimulatedBoard& board, const Words& words, std::ostream&)
{
    Arguments args(words);
    uint32_t timeslot;
    // -1 stays for a direction given as "-", and the mask below tells the engine which are real.
    int32_t rx = -1, tx = -1;
    if (!args.get(1, 0, VoiceEngine::Timeslots - 1, timeslot) || (words[2] != "-" && !args.get(2, -1, 0x7FFFFFFF, rx))
        || (words[3] != "-" && !args.get(3, -1, 0x7FFFFFFF, tx)))
        return args.error;
    // Bit 0 marks rx given and bit 1 tx: "vad 3 - 5" gives mask 2 with rx left at -1.
    uint32_t mask = (words[2] != "-" ? 1 : 0) | (words[3] != "-" ? 2 : 0);
    if (!board.voiceEngine().vad(timeslot, mask, rx, tx))
        return "VAD does not run on timeslot " + words[1];
    return {};
}

std::string sd(SimulatedBoard& board, const Words& words, std::ostream&)
{
    Arguments args(words);
    uint32_t timeslot;
    int32_t value;
    // The value spans the full signed 32-bit range.
    if (!args.get(1, 0, VoiceEngine::Timeslots - 1, timeslot) || !args.get(2, -0x80000000ll, 0x7FFFFFFF, value))
        return args.error;
    if (!board.voiceEngine().signal(timeslot, value))
        return "SD does not run on timeslot " + words[1];
    return {};
}

std::string bss(SimulatedBoard& board, const Words& words, std::ostream&)
{
    Arguments args(words);
    uint32_t timeslot;
    if (!args.get(1, 0, VoiceEngine::Timeslots - 1, timeslot))
        return args.error;
    char* end = nullptr;
    // The whole word must be one float; strtof also accepts forms such as "1e3" or "-0.5".
    float score = std::strtof(words[2].c_str(), &end);
    if (*end != '\0' || words[2].empty())
        return "bad score '" + words[2] + "'";
    if (!board.voiceEngine().bss(timeslot, score))
        return "BSS does not run on timeslot " + words[1];
    return {};
}

std::string tonefilter(SimulatedBoard& board, const Words& words, std::ostream&)
{
    Arguments args(words);
    uint32_t timeslot;
    uint16_t frequency;
    bool present;
    if (!args.get(1, 0, VoiceEngine::Timeslots - 1, timeslot) || !args.get(2, 0, 0xFFFF, frequency)
        || !args.flag(3, present))
        return args.error;
    if (!board.voiceEngine().tone(timeslot, frequency, present))
        return "no tone filter on " + words[2] + " Hz on timeslot " + words[1];
    return {};
}

std::string flags(SimulatedBoard& board, const Words& words, std::ostream&)
{
    Arguments args(words);
    uint32_t timeslot, value, mask;
    if (!args.get(1, 0, VoiceEngine::Timeslots - 1, timeslot) || !args.get(2, 0, 0xFFFFFFFFll, value)
        || !args.get(3, 0, 0xFFFFFFFFll, mask))
        return args.error;
    // A false answer here means no reader holds "/dev/dsp", so there is nowhere to send the flags.
    if (!board.voiceEngine().flags(timeslot, value, mask))
        return "nobody reads /dev/dsp";
    return {};
}

// The octets of a frame given as pairs of hex digits; false when it is not.
bool hexFrame(const std::string& hex, Mcc::Frame& frame)
{
    // Odd length or a non-hex character refuses the whole frame; the octets are appended to
    // `frame`, and "0aFF" gives {0x0A, 0xFF}.
    if (hex.size() % 2 != 0 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    for (size_t i = 0; i < hex.size(); i += 2)
        frame.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return true;
}

std::string hdlc(SimulatedBoard& board, const Words& words, std::ostream&)
{
    Arguments args(words);
    uint32_t channel;
    if (!args.get(1, 0, 0xFFFFFFFFll, channel))
        return args.error;
    Mcc::Frame frame;
    if (!hexFrame(words[2], frame))
        return "a frame is pairs of hex digits";
    // The channel may refuse a frame, for instance while held; the reply then says so.
    if (!board.mcc().receive(channel, frame))
        return "channel " + words[1] + " cannot take that frame now";
    return {};
}

// A frame put on a switch input, as a line sends it on its timeslot: it
// reaches what the switch connects to that input now.
std::string carry(SimulatedBoard& board, const Words& words, std::ostream& out)
{
    Arguments args(words);
    uint32_t input;
    if (!args.get(1, 0, Hal::Channels - 1, input))
        return args.error;
    Mcc::Frame frame;
    if (!hexFrame(words[2], frame))
        return "a frame is pairs of hex digits";
    // Prints what the switch reports the frame reached from that input.
    out << "reached " << board.hal().carry(input, frame) << '\n';
    return {};
}

std::string channels(SimulatedBoard& board, const Words&, std::ostream& out)
{
    Mcc& mcc = board.mcc();
    for (uint32_t switchChannel : mcc.channels()) {
        // Only switch channels that channels() lists are looked up, so the pointer is used without
        // a check.
        const Mcc::Channel* channel = mcc.channel(switchChannel);
        out << switchChannel << " type=" << channel->params.type << " packet_size=" << channel->params.packet_size
            << " held=" << (channel->held ? "yes" : "no") << " sent=" << channel->sentCount
            << " received=" << channel->receivedCount << '\n';
    }
    return {};
}

std::string sent(SimulatedBoard& board, const Words& words, std::ostream& out)
{
    Arguments args(words);
    uint32_t channel;
    if (!args.get(1, 0, 0xFFFFFFFFll, channel))
        return args.error;
    // An unknown switch channel is refused before its sent frames are asked for; each frame then
    // prints as one line of hex.
    if (!board.mcc().channel(channel))
        return "no channel on switch channel " + words[1];
    for (const Mcc::Frame& frame : board.mcc().takeSent(channel))
        out << hexFrame(frame) << '\n';
    return {};
}

std::string hold(SimulatedBoard& board, const Words& words, std::ostream&)
{
    Arguments args(words);
    uint32_t channel;
    bool held;
    if (!args.get(1, 0, 0xFFFFFFFFll, channel) || !args.flag(2, held))
        return args.error;
    if (!board.mcc().channel(channel))
        return "no channel on switch channel " + words[1];
    // A held channel is one the hdlc command may find unable to take a frame.
    board.mcc().hold(channel, held);
    return {};
}

// Audio for the reader of a transparent channel, as the timeslot would bring
// it: the octets in blocks of the channel's packet size; "end" ends it.
std::string audio(SimulatedBoard& board, const Words& words, std::ostream&)
{
    Arguments args(words);
    uint32_t channel;
    if (!args.get(1, 0, 0xFFFFFFFFll, channel))
        return args.error;
    const Mcc::Channel* found = board.mcc().channel(channel);
    // Audio goes only to a channel opened as transparent; any other type, or none, is refused.
    if (!found || found->params.type != MCC_TYPE_TRANSPARENT)
        return "no transparent channel on switch channel " + words[1];
    // "end" is checked before parsing, so it is never taken for hex; it fails when nobody reads
    // the channel.
    if (words[2] == "end")
        return board.mcc().endData(channel) ? std::string() : "nobody reads channel " + words[1];
    Mcc::Frame octets;
    // An empty block is refused, since it would carry no audio.
    if (!hexFrame(words[2], octets) || octets.empty())
        return "audio is pairs of hex digits";
    if (!board.mcc().receive(channel, octets))
        return "channel " + words[1] + " cannot take that audio now";
    return {};
}

// The RTP engine's sessions, one line each by TDM channel.
std::string rtp(SimulatedBoard& board, const Words&, std::ostream& out)
{
    for (const auto& [tdm, session] : board.rtpEngine().sessions())
        out << "tdm " << tdm << " rx_pt " << session.params.rx_pt << " tx_pt " << session.params.tx_pt << " input "
            << (session.input ? "on" : "off") << " pd " << (session.pd ? std::to_string(session.pdTimeout) : "off")
            << '\n';
    return {};
}

// An event record of the session on the TDM channel: "rtpevent 8192 1 5 300"
// queues a whole record {type, value, timeout}; "rtpevent 8192 raw 0102" the
// octets as given, "rtpevent 8192 raw -" an empty record.
std::string rtpevent(SimulatedBoard& board, const Words& words, std::ostream&)
{
    Arguments args(words);
    int32_t tdm;
    if (!args.get(1, 0, Hal::Channels - 1, tdm))
        return args.error;
    if (words[2] == "raw") {
        Mcc::Frame octets;
        // The raw form takes exactly four words; "-" leaves the octets empty, so the session is
        // given a record of length zero.
        if (words.size() != 4 || (words[3] != "-" && !hexFrame(words[3], octets)))
            return "raw takes pairs of hex digits or -";
        if (!board.rtpEngine().inject(tdm, octets.data(), octets.size()))
            return "no session on tdm " + words[1] + " can take it";
        return {};
    }
    uint32_t type, value, timeout;
    if (words.size() != 5 || !args.get(2, 0, 0xFFFFFFFFll, type) || !args.get(3, 0, 0xFFFFFFFFll, value)
        || !args.get(4, 0, 0xFFFFFFFFll, timeout))
        return args.error.empty() ? "usage: rtpevent <tdm> <type> <value> <timeout>" : args.error;
    if (!board.rtpEngine().event(tdm, type, value, timeout))
        return "no session on tdm " + words[1] + " can take it";
    return {};
}

// The free channels "/dev/voice" answers for a codec id.
std::string capacity(SimulatedBoard& board, const Words& words, std::ostream&)
{
    Arguments args(words);
    int32_t codec;
    int free;
    // The free count may be -1.
    if (!args.get(1, 0, 0x7FFFFFFF, codec) || !args.get(2, -1, 0x7FFFFFFF, free))
        return args.error;
    board.voiceCodecs().setCapacity(codec, free);
    return {};
}

std::string watchdog(SimulatedBoard& board, const Words&, std::ostream& out)
{
    Watchdog& watchdog = board.watchdog();
    out << (watchdog.running() ? "running" : "stopped") << " starts=" << watchdog.starts()
        << " pings=" << watchdog.pings() << " stops=" << watchdog.stops() << '\n';
    return {};
}

// Searched in order by command(); the word counts include the command's own word, and the mixer
// handlers come from board/sim/mixer.h.
const Command commands[] = {
    {"help", "help", 1, 1, help},
    {"devices", "devices", 1, 1, devices},
    {"log", "log <device> [count]", 2, 3, log},
    {"clear", "clear <device>", 2, 2, clear},
    {"absent", "absent <device> on|off", 3, 3, absent},
    {"fail", "fail <device> open|read|write|<REQUEST> <errno> [times|always]", 4, 5, fail},
    {"heal", "heal <device>", 2, 2, heal},
    {"powercycle", "powercycle", 1, 1, powercycle},
    {"mux", "mux <output>", 2, 2, mux},
    {"drive", "drive <channel> <octet>|none", 3, 3, drive},
    {"clock", "clock", 1, 1, clock},
    {"spi", "spi <line> <register> [value]", 3, 4, spi},
    {"spibus", "spibus on|off", 2, 2, spibus},
    {"dip", "dip [value]", 1, 2, dip},
    {"power", "power [code]", 1, 2, power},
    {"led", "led", 1, 1, led},
    {"e1", "e1 [<trunk> normal|lossBF|lossCarrier|ais|rai|unknown|disabled]", 1, 3, e1},
    {"slip", "slip <trunk> [count]", 2, 3, slip},
    {"cas", "cas <trunk> <timeslot> <bits>", 4, 4, cas},
    {"dtmf", "dtmf <timeslot> <code>", 3, 3, dtmf},
    {"vad", "vad <timeslot> <rx>|- <tx>|-", 4, 4, vad},
    {"sd", "sd <timeslot> <value>", 3, 3, sd},
    {"bss", "bss <timeslot> <score>", 3, 3, bss},
    {"tonefilter", "tonefilter <timeslot> <frequency> on|off", 4, 4, tonefilter},
    {"flags", "flags <timeslot> <flags> <mask>", 4, 4, flags},
    {"hdlc", "hdlc <switch-channel> <hex octets>", 3, 3, hdlc},
    {"carry", "carry <switch-input> <hex octets>", 3, 3, carry},
    {"channels", "channels", 1, 1, channels},
    {"sent", "sent <switch-channel>", 2, 2, sent},
    {"hold", "hold <switch-channel> on|off", 3, 3, hold},
    {"audio", "audio <switch-channel> <hex octets>|end", 3, 3, audio},
    {"watchdog", "watchdog", 1, 1, watchdog},
    {"rtp", "rtp", 1, 1, rtp},
    {"rtpevent", "rtpevent <tdm> <type> <value> <timeout> | <tdm> raw <hex octets>|-", 4, 5, rtpevent},
    {"capacity", "capacity <codec id> <free channels>", 3, 3, capacity},
    {"mixer", "mixer", 1, 1, mixerCommand},
    {"mixunit", "mixunit <id> <tdm> <inputs> [word] [first timeslot] | <id> none", 3, 6, mixunitCommand},
};

std::string help(SimulatedBoard&, const Words&, std::ostream& out)
{
    for (const Command& command : commands)
        out << command.usage << '\n';
    // The other command sets print their own usage after the table's.
    lineCommandUsage(out);
    rtpExtCommandUsage(out);
    netifCommandUsage(out);
    return {};
}

} // namespace

std::string command(SimulatedBoard& board, const std::string& line)
{
    Words words;
    std::istringstream in(line);
    // Splitting on whitespace never yields an empty word, so handlers can index any word within
    // the counts.
    for (std::string word; in >> word;)
        words.push_back(word);
    if (words.empty())
        return "error: empty command\n";
    for (const Command& command : commands) {
        if (words[0] != command.name)
            continue;
        // A name in the table is answered here even when another command set also knows it.
        if (words.size() < command.minWords || words.size() > command.maxWords)
            return std::string("error: usage: ") + command.usage + '\n';
        std::ostringstream out;
        std::string error = command.handler(board, words, out);
        // Whatever the handler wrote comes before the closing ok or error line, so every reply
        // ends in a newline.
        return out.str() + (error.empty() ? "ok\n" : "error: " + error + '\n');
    }
    std::ostringstream out;
    std::string error;
    // These return true when they recognise the words, having filled `out` and `error`; a later
    // set is tried only when the earlier ones do not.
    if (lineCommand(lineEnds(board), words, out, error) || rtpExtCommand(board.rtpExt(), words, out, error))
        return out.str() + (error.empty() ? "ok\n" : "error: " + error + '\n');
    if (netifCommand(words, out, error))
        return out.str() + (error.empty() ? "ok\n" : "error: " + error + '\n');
    return "error: no command '" + words[0] + "' (try help)\n";
}

namespace {

// Makes the folders of a node's path under the root.
bool makeParent(const std::string& path)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    return !error;
}

bool haveOwnRoot(const char* what)
{
    // Without a path root of its own nothing is made, and one line on the error stream names what
    // was skipped.
    if (!Platform::root().empty())
        return true;
    std::cerr << "board-sim: no path root of its own (KELVORD_ROOT): " << what << " not made" << std::endl;
    return false;
}

} // namespace

bool ControlEndpoint::start()
{
    // A second start while listening is a success with nothing to do.
    if (listener_.IsActive())
        return true;
    if (!haveOwnRoot("control socket"))
        return false;
    path_ = Platform::path(SocketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path needs room for the path and its terminator, hence the >= comparison.
    if (path_.size() >= sizeof address.sun_path) {
        std::cerr << "board-sim: control socket path too long: " << path_ << std::endl;
        return false;
    }
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    // The result is not checked here; a missing folder shows up when bind fails.
    makeParent(path_);
    // A socket left by an earlier run is replaced; anything else there is not.
    struct stat existing;
    // lstat does not follow a symbolic link, so only a socket at the path itself is removed; any
    // other file makes bind fail.
    if (lstat(path_.c_str(), &existing) == 0 && S_ISSOCK(existing.st_mode))
        ::unlink(path_.c_str());

    Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // Only the owner may drive the board: the socket is made owner-only.
    mode_t saved = ::umask(0177);
    bool bound = socket && ::bind(socket.lowlevel_fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::umask(saved);
    if (!bound || ::listen(socket.lowlevel_fd(), 4) != 0) {
        std::cerr << "board-sim: cannot listen on " << path_ << ": " << Errno() << std::endl;
        return false;
    }
    // From Schedule on, the listener owns the socket, and stop() releases it.
    listener_.Bind("board-sim::OnAccept", &ControlEndpoint::OnAccept, this);
    listener_.Schedule(std::move(socket), POLLIN);
    return true;
}

void ControlEndpoint::stop()
{
    // Clients are dropped before the listener; the socket file is unlinked only when this endpoint
    // was listening on it.
    clients_.clear();
    if (listener_.IsActive()) {
        listener_.Release();
        ::unlink(path_.c_str());
    }
}

void ControlEndpoint::reclaim()
{
    // erase returns the next element, so the loop walks each client once while removing those that
    // have left.
    for (auto it = clients_.begin(); it != clients_.end();)
        it = (*it)->gone() ? clients_.erase(it) : it + 1;
}

void ControlEndpoint::OnAccept(int fd, short revents)
{
    // Runs on every wakeup of the listener, so clients released since the last one are freed here.
    reclaim();
    if (!(revents & POLLIN))
        return;
    Fd client(::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    // A connection past MaxClients is accepted and then not kept.
    if (!client || clients_.size() >= MaxClients)
        return;
    clients_.push_back(std::make_unique<Client>(*this, std::move(client)));
}

ControlEndpoint::Client::Client(ControlEndpoint& owner, Fd socket) : owner_(owner)
{
    event_.Bind("board-sim::Client", &Client::OnEvent, this);
    event_.Schedule(std::move(socket), POLLIN);
}

// A client that leaves, or sends a line too long, is released here and freed
// by the endpoint's next accept, never inside its own call.
void ControlEndpoint::Client::OnEvent(int fd, short revents)
{
    if (revents & (POLLIN | POLLHUP | POLLERR)) {
        char buffer[1024];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        // End of file (0) or any error other than EAGAIN releases the client; EAGAIN with no data
        // still goes on to flush.
        if (n <= 0 && !(n < 0 && errno == EAGAIN)) {
            event_.Release();
            return;
        }
        if (n > 0)
            input_.append(buffer, static_cast<size_t>(n));
        size_t end;
        // Each complete line is answered in arrival order and its reply appended; a line without
        // its newline stays for the next read.
        while ((end = input_.find('\n')) != std::string::npos) {
            output_ += command(owner_.board_, input_.substr(0, end));
            input_.erase(0, end + 1);
        }
        // Checked after complete lines are taken, so only an unterminated remainder longer than
        // MaxLine ends the client.
        if (input_.size() > MaxLine) {
            event_.Release();
            return;
        }
    }
    // Runs on POLLOUT wakeups too, sending output the socket took only in part before.
    flush();
}

void ControlEndpoint::Client::flush()
{
    while (!output_.empty()) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; a short send leaves the rest in
        // output_ for the next wakeup.
        ssize_t n = ::send(event_.lowlevel_fd(), output_.data(), output_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0) {
            if (n < 0 && errno != EAGAIN)
                event_.Release();
            break;
        }
        output_.erase(0, static_cast<size_t>(n));
    }
    // POLLOUT is asked for only while output waits, so a writable socket does not wake the loop
    // for nothing.
    if (event_.IsActive())
        event_.SetEvents(output_.empty() ? POLLIN : POLLIN | POLLOUT);
}

bool WatchdogNode::start()
{
    if (reader_.IsActive())
        return true;
    if (!haveOwnRoot("watchdog node"))
        return false;
    std::string path = Platform::path(NodePath);
    makeParent(path);
    struct stat existing;
    // A missing node is made as an owner-only FIFO; an existing FIFO is reused, and any other file
    // there is refused.
    if (lstat(path.c_str(), &existing) != 0) {
        if (::mkfifo(path.c_str(), 0600) != 0) {
            std::cerr << "board-sim: cannot make the watchdog node " << path << ": " << Errno() << std::endl;
            return false;
        }
    } else if (!S_ISFIFO(existing.st_mode)) {
        std::cerr << "board-sim: " << path << " is there and no named pipe: watchdog node not made" << std::endl;
        return false;
    }
    // The reader is opened first: by POSIX a nonblocking open of a FIFO for writing fails with
    // ENXIO while no reader has it open.
    Fd reader(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (reader)
        keeper_ = Fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (!reader || !keeper_) {
        std::cerr << "board-sim: cannot open the watchdog node " << path << ": " << Errno() << std::endl;
        keeper_.close();
        return false;
    }
    reader_.Bind("board-sim::Watchdog", &WatchdogNode::OnReadable, this);
    reader_.Schedule(std::move(reader), POLLIN);
    return true;
}

void WatchdogNode::stop()
{
    // Words already in the pipe are delivered before the reader is released.
    drain();
    reader_.Release();
    keeper_.close();
    pending_.clear();
}

void WatchdogNode::OnReadable(int, short revents)
{
    if (revents & POLLIN)
        drain();
}

// The pipe keeps no boundaries between writes: its bytes are cut into the
// watchdog's words again, a word cut short waiting for the rest.
void WatchdogNode::drain()
{
    if (!reader_.IsActive())
        return;
    char buffer[512];
    ssize_t n;
    // The reader is nonblocking, so this reads until the pipe is empty (EAGAIN) or ends.
    while ((n = ::read(reader_.lowlevel_fd(), buffer, sizeof buffer)) > 0)
        pending_.append(buffer, static_cast<size_t>(n));
    static const std::string words[] = {"START", "PING", "STOP"};
    while (!pending_.empty()) {
        bool taken = false, partial = false;
        for (const std::string& word : words) {
            // A word at the front is taken and removed: from "PINGSTA", PING goes to the watchdog
            // and "STA" is kept as the start of START.
            if (pending_.compare(0, word.size(), word) == 0) {
                watchdog_.take(word);
                pending_.erase(0, word.size());
                taken = true;
                break;
            }
            // The rest is shorter than this word and matches its beginning, so more bytes may
            // complete it.
            if (pending_.size() < word.size() && word.compare(0, pending_.size(), pending_) == 0)
                partial = true;
        }
        if (taken)
            continue;
        if (partial)
            break;
        // From "XPING" the X is dropped and PING is taken on the next pass.
        pending_.erase(0, 1);  // no word of the watchdog starts here
    }
}

bool start()
{
    // Function statics: each endpoint is built on the first call and reused by later ones.
    static ControlEndpoint control(board());
    // The devices that are fitted on first use answer from the start.
    mixerEngine();
    static WatchdogNode watchdog(board().watchdog());
    // The modem engine is fitted on first use; the gateway's slots reach it
    // by its path only.
    modemEngine();
    // Both are started before the results are combined, so a failing control socket does not keep
    // the watchdog node from starting.
    bool controlStarted = control.start();
    bool watchdogStarted = watchdog.start();
    return controlStarted && watchdogStarted;
}

} // namespace Board::Sim
