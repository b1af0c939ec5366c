#ifndef KELVORD_TESTS_SIGLINK_LAPD_NT_SUPPORT_H
#define KELVORD_TESTS_SIGLINK_LAPD_NT_SUPPORT_H

#include "lapd_support.h"
#include "siglink/lapd_nt.h"

#include <functional>
#include <string>
#include <vector>

namespace lapdtest {

// The octets of a hex line as hex() writes it.
inline Bytes octets(const std::string& text)
{
    Bytes out;
    for (size_t at = 0; at + 1 < text.size(); at += 3)
        out.push_back(uint8_t(std::stoul(text.substr(at, 2), nullptr, 16)));
    return out;
}

// The network side as the only layer of its stack: what the layer transmits
// goes to `onTransmit` (a board channel) or is kept as hex lines, what it
// passes up is kept in `events`.
class NtStack : public Stack {
public:
    void transmit(Packet& frame) override
    {
        if (onTransmit) {
            onTransmit(frame);
            return;
        }
        sent.push_back(hex(frame));
    }
    std::vector<std::string> take_sent()
    {
        std::vector<std::string> out;
        out.swap(sent);
        return out;
    }

    std::vector<std::string> sent;
    std::function<void(Packet&)> onTransmit;
};

struct NtLink {
    explicit NtLink(unsigned log = 0)
    {
        nt = new ISDN::LAPD_NT;
        nt->set_log(log);
        stack.add_protocol_tail(nt);
    }
    void rx(const Bytes& frame)
    {
        Packet p = packet(frame);
        nt->receive(p);
    }
    // A Q.931 message from above, in a packet with the layer's head room.
    void send(const Bytes& q931)
    {
        Packet p;
        stack.prepare_head(p);
        for (uint8_t b : q931)
            p.put8(b);
        nt->message(p);
    }
    std::vector<std::string> sent() { return stack.take_sent(); }
    std::vector<std::string> events() { return stack.take(); }
    const ISDN::LAPD_NT_user& user(unsigned i) const { return nt->user(i); }

    NtStack stack;
    ISDN::LAPD_NT* nt;
};

} // namespace lapdtest

#endif
