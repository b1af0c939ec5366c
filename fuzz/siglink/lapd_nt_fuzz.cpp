// Random frames and requests into the network side of a basic-rate D
// channel. The input is a script of one-octet commands, most followed by
// their operands:
//
//   cmd & 7   0  a raw frame: length octet, then the octets
//             1  a TEI management frame: Ri (2 octets), message type, Ai
//             2  a frame for a terminal: TEI, C/R in cmd bit 3, control
//                octets (2), then (cmd >> 4) octets of information
//             3  a Q.931 message from above: length octet, then the octets
//             4  activate, 5  deactivate
//             6  let (cmd >> 3) * 250 ms pass, firing the timers due
//             7  the trace level becomes (cmd >> 3) % 3
//
// No command may crash, read or write out of bounds, or break the links'
// limits (window, busy queue, V(A) <= V(S)); the packet pool must be whole
// afterwards.

#include "framework/manual_clock.h"
#include "framework/multiplexer.h"
#include "link_fuzz_support.h"
#include "siglink/lapd_nt.h"

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <streambuf>
#include <vector>

namespace {

class Discard : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
};

class Stack : public ProtocolsList {
public:
    void transmit(Packet& frame) override { sent += frame.length(); }
    void on_message(Packet& p) override { received += p.length(); }
    unsigned long sent = 0;
    unsigned long received = 0;
};

void check(const ISDN::LAPD_NT& nt)
{
    for (unsigned i = 0; i < ISDN::LAPD_NT::Users; ++i) {
        const ISDN::LAPD_NT_user& user = nt.user(i);
        if (user.state() > ISDN::LAPD_NT_user::wait_answer || user.held() > ISDN::LAPD_NT_user::MaxHeld
            || user.unacknowledged() > ISDN::LAPD_NT_user::WindowSize || user.vs() > 127 || user.va() > 127
            || user.vr() > 127)
            abort();
        if (user.is_assigned() && user.unacknowledged() != unsigned(user.vs() - user.va()) % 128)
            abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Discard discard;
    static std::ostream quiet(&discard);
    std::clog.rdbuf(quiet.rdbuf());
    std::cout.rdbuf(quiet.rdbuf());
    static Mux::ManualClock clock;

    const unsigned free = PacketPool::free_count();
    {
        Stack stack;
        auto* nt = new ISDN::LAPD_NT;
        stack.add_protocol_tail(nt);
        size_t at = 0;
        auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
        // A frame the pool had no buffer for is lost before the engine.
        auto deliver = [&](Packet frame) {
            if (!frame.null())
                nt->receive(frame);
        };
        while (at < size) {
            uint8_t cmd = next();
            switch (cmd & 7) {
            case 0: {
                unsigned length = next();
                deliver(linkfuzz::packetOf(linkfuzz::take(data, size, at, length)));
                break;
            }
            case 1: {
                std::vector<uint8_t> octets{0xFC, 0xFF, 0x03, 0x0F};
                for (int i = 0; i < 4; ++i)
                    octets.push_back(next());
                deliver(linkfuzz::packetOf(octets));
                break;
            }
            case 2: {
                std::vector<uint8_t> octets{uint8_t(cmd & 8 ? 0x02 : 0x00), uint8_t(next() | 0x01), next(), next()};
                for (uint8_t octet : linkfuzz::take(data, size, at, cmd >> 4))
                    octets.push_back(octet);
                deliver(linkfuzz::packetOf(octets));
                break;
            }
            case 3: {
                unsigned length = next();
                Packet msg = linkfuzz::packetOf(linkfuzz::take(data, size, at, length), &stack);
                if (!msg.null())
                    nt->message(msg);
                break;
            }
            case 4:
                nt->activate();
                break;
            case 5:
                nt->deactivate();
                break;
            case 6:
                clock.advance((cmd >> 3) * 250u);
                multiplexer.pass(0);
                break;
            case 7:
                nt->set_log((cmd >> 3) % 3);
                break;
            }
            check(*nt);
        }
    }
    if (PacketPool::free_count() != free)
        abort();
    return 0;
}
