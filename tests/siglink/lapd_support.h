/*
 * Helpers for driving one LAPD engine with no real line. Wire keeps each transmitted frame as
 * bytes, Stack records what the engine passes up as text events, and Link puts an engine between
 * the two. Tests feed frames in with Link::rx, read frames and events back with sent() and
 * events(), each of which empties its queue, and move time with advance(), which runs the
 * multiplexer so that due timers fire. hex() turns frames into the space-separated text the tests
 * compare.
 */
#ifndef KELVORD_TESTS_SIGLINK_LAPD_SUPPORT_H
#define KELVORD_TESTS_SIGLINK_LAPD_SUPPORT_H

#include "board/hdlc.h"
#include "framework/manual_clock.h"
#include "framework/multiplexer.h"
#include "siglink/lapd.h"

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace lapdtest {

using Bytes = std::vector<uint8_t>;

// Two upper-case digits per octet, single spaces between, e.g. {0x00, 0x81, 0x7F} gives "00 81
// 7F"; octet holds a space, two digits and the terminator, and zero length gives an empty string.
inline std::string hex(const uint8_t* data, size_t length)
{
    std::string out;
    char octet[4];
    for (size_t i = 0; i < length; ++i) {
        std::snprintf(octet, sizeof octet, i ? " %02X" : "%02X", unsigned(data[i]));
        out += octet;
    }
    return out;
}
inline std::string hex(const Bytes& b) { return hex(b.data(), b.size()); }
inline std::string hex(const Packet& p)
{
    // Reading through a const reference calls the const members data() and length().
    const Packet& c = p;
    return hex(c.data(), c.length());
}

inline Packet packet(const Bytes& octets, unsigned headroom = 0)
{
    // Reserves headroom octets ahead of the data, then copies the octets into the space put()
    // returns; an empty vector leaves the packet with no data.
    Packet p;
    p.reserve_head(headroom);
    if (!octets.empty())
        std::copy(octets.begin(), octets.end(), p.put(unsigned(octets.size())));
    return p;
}

// The carrier of one engine: keeps what it is given, or refuses it.
class Wire : public GenericHDLC {
public:
    bool hdlc_transmit(Packet& frame) override
    {
        // With accept false the frame is neither stored nor taken and false is returned;
        // is_ready() reports the same flag.
        if (!accept)
            return false;
        const Packet& f = frame;
        sent.emplace_back(f.data(), f.data() + f.length());
        return true;
    }
    bool is_open() const override { return true; }
    bool is_ready() const override { return accept; }

    // The frames sent since the last call, as hex lines.
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        for (const Bytes& b : sent)
            out.push_back(hex(b));
        sent.clear();
        return out;
    }

    bool accept = true;
    std::deque<Bytes> sent;
};

// The stack the engine is the only layer of; it writes what reaches it, in
// order, into `events`.
class Stack : public ProtocolsList {
public:
    void on_activated(Protocol*) override { note("up"); }
    void on_deactivated(Protocol*, Protocol_status s) override
    {
        // Events read "down +" or "down -" followed by the status text, e.g. "down -link error
        // (T202 expired N202 times)".
        note(std::string("down ") + (s->success() ? "+" : "-") + s->message());
    }
    void on_message(Packet& p) override
    {
        note("msg " + hex(p));
        if (onMessage)
            onMessage(p);
    }
    void on_status(Protocol_status s) override { note("status " + s->message()); }

    void note(const std::string& e)
    {
        events.push_back(e);
        if (journal)
            *journal << prefix << e << "\n";
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        // Swapping hands over every event and leaves the list empty, so each call returns only
        // what came since the last.
        out.swap(events);
        return out;
    }

    std::vector<std::string> events;
    std::ostringstream* journal = nullptr;
    std::string prefix;
    std::function<void(Packet&)> onMessage;
};

// One engine in its stack on a wire.
struct Link {
    explicit Link(ISDN::Side::type side, bool bri = false, unsigned log = 0)
    {
        // The engine is constructed as user and then switched to the requested side.
        lapd = new ISDN::LAPD(ISDN::Side::user, 0);
        lapd->set_side(side);
        lapd->set_log(log);
        lapd->hdlc(&wire);
        lapd->seed_ri(0x1234);
        if (bri)
            lapd->change_to_bri();
        stack.add_protocol_tail(lapd);
    }

    void rx(const Bytes& frame)
    {
        Packet p = packet(frame);
        lapd->on_hdlc_receive(p);
    }
    void send(const Bytes& info)
    {
        Packet p;
        // Both layers prepare the packet's head before the information octets are appended.
        stack.prepare_head(p);
        lapd->prepare_head(p);
        for (uint8_t b : info)
            p.put8(b);
        lapd->message(p);
    }
    unsigned state() const { return lapd->variables().state; }
    std::vector<std::string> sent() { return wire.take(); }
    unsigned outgoing() const { return lapd->outgoing(); }
    unsigned unacknowledged() const { return lapd->unacknowledged(); }
    std::vector<std::string> events() { return stack.take(); }
    std::string timers() const
    {
        const auto& v = lapd->variables();
        std::string out;
        if (v.T200running)
            out += "T200 ";
        if (v.T202running)
            out += "T202 ";
        if (v.T203running)
            out += "T203 ";
        // Names of the running timers separated by spaces, e.g. "T200 T202", or "-" when none
        // runs; substr drops the trailing space.
        return out.empty() ? "-" : out.substr(0, out.size() - 1);
    }

    Wire wire;
    Stack stack;
    ISDN::LAPD* lapd;
};

// Lets the loop's manual clock run and fires the timers due meanwhile, in
// steps of one millisecond less than the shortest timer, so that each
// expiry fires at its time.
inline void advance(Mux::ManualClock& clock, unsigned ms)
{
    while (ms > 0) {
        // At most 500 ms per step, with one multiplexer pass after each, e.g. 1200 ms runs as 500,
        // 500 and 200.
        unsigned step = ms < 500 ? ms : 500;
        clock.advance(step);
        multiplexer.pass(0);
        ms -= step;
    }
}

} // namespace lapdtest

#endif
