#ifndef KELVORD_TESTS_SIGLINK_SS7_SUPPORT_H
#define KELVORD_TESTS_SIGLINK_SS7_SUPPORT_H

#include "lapd_support.h"
#include "siglink/ss7_slc.h"

#include <sstream>
#include <string>
#include <vector>

namespace ss7test {

using lapdtest::Bytes;
using lapdtest::hex;
using Lines = std::vector<std::string>;
using SS7::SLC;

// "FF FF 01 00" -> the octets.
inline Bytes octets(const std::string& text)
{
    Bytes out;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        out.push_back(uint8_t(std::stoul(word, nullptr, 16)));
    return out;
}

// One engine in its stack on a wire that keeps what it is given.
struct Ss7Link {
    Ss7Link()
    {
        slc = new SLC;
        slc->hdlc(&wire);
        stack.add_protocol_tail(slc);
    }

    void rx(const Bytes& frame)
    {
        Packet p = lapdtest::packet(frame);
        slc->on_hdlc_receive(p);
    }
    void rx(const std::string& frame) { rx(octets(frame)); }
    // An MSU from the layer above, `length` octets counting up from `first`.
    void send(const Bytes& msu)
    {
        Packet p;
        stack.prepare_head(p);
        for (uint8_t b : msu)
            p.put8(b);
        slc->message(p);
    }
    void send(unsigned length, uint8_t first)
    {
        Bytes msu;
        for (unsigned i = 0; i < length; ++i)
            msu.push_back(uint8_t(first + i));
        send(msu);
    }
    unsigned state() const { return slc->get_state_id(); }
    Lines sent() { return wire.take(); }
    Lines events() { return stack.take(); }

    lapdtest::Wire wire;
    lapdtest::Stack stack;
    SLC* slc;
};

} // namespace ss7test

#endif
