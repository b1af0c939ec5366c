// Random frame sequences into a user-side and a network-side LAPD engine at
// once. The input is a script of one-octet commands, most followed by their
// operands:
//
//   cmd & 7   0  a raw frame: length octet, then the octets, to the engine cmd bit 3 picks
//             1  deliver up to (cmd >> 4) + 1 frames each engine sent to the other
//             2  drop the frames each engine sent
//             3  a DL-DATA request of (cmd >> 4) octets
//             4  DL-ESTABLISH, 5  DL-RELEASE
//             6  let (cmd >> 4) * 250 ms pass, firing the timers due
//             7  the carrier refuses (bit 4) or takes frames again, then is ready
//
// The first octet chooses primary or basic rate and the trace level. No
// command may crash, read or write out of bounds, or break the engine's
// limits; the packet pool must be whole afterwards.

#include "framework/manual_clock.h"
#include "framework/multiplexer.h"
#include "link_fuzz_support.h"
#include "siglink/lapd.h"

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <vector>

namespace {

using linkfuzz::deliver;

struct Side {
    Side(ISDN::Side::type side, bool bri, unsigned log)
    {
        lapd = new ISDN::LAPD(side, log);
        lapd->hdlc(&wire);
        lapd->seed_ri(0);
        if (bri)
            lapd->change_to_bri();
        stack.add_protocol_tail(lapd);
    }
    void check() const
    {
        if (lapd->unacknowledged() > ISDN::LAPD::AckQueueSize || lapd->outgoing() > ISDN::LAPD::OutQueueSize
            || lapd->variables().state > 7)
            abort();
    }

    ISDN::LAPD* engine() const { return lapd; }
    linkfuzz::Wire<64> wire;
    linkfuzz::Stack stack;
    ISDN::LAPD* lapd;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static linkfuzz::Discard discard;
    static std::ostream quiet(&discard);
    std::clog.rdbuf(quiet.rdbuf());
    std::cout.rdbuf(quiet.rdbuf());
    static Mux::ManualClock clock;

    if (size == 0)
        return 0;
    const unsigned free = PacketPool::free_count();
    {
        bool bri = data[0] & 1;
        unsigned log = (data[0] >> 1) % 5;
        Side user(ISDN::Side::user, bri, log);
        Side net(ISDN::Side::network, bri, log);
        size_t at = 1;
        auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
        while (at < size) {
            uint8_t cmd = next();
            Side& side = cmd & 8 ? net : user;
            switch (cmd & 7) {
            case 0: {
                unsigned length = next();
                Packet frame = linkfuzz::packetOf(linkfuzz::take(data, size, at, length));
                if (!frame.null())
                    side.lapd->on_hdlc_receive(frame);
                break;
            }
            case 1:
                deliver(user, net, (cmd >> 4) + 1u);
                deliver(net, user, (cmd >> 4) + 1u);
                break;
            case 2:
                user.wire.frames.clear();
                net.wire.frames.clear();
                break;
            case 3: {
                std::vector<uint8_t> octets;
                for (unsigned i = 0; i < unsigned(cmd >> 4); ++i)
                    octets.push_back(uint8_t(i));
                Packet msg = linkfuzz::packetOf(octets, &side.stack);
                if (!msg.null())
                    side.lapd->message(msg);
                break;
            }
            case 4:
                side.lapd->activate();
                break;
            case 5:
                side.lapd->deactivate();
                break;
            case 6:
                clock.advance((cmd >> 4) * 250);
                multiplexer.pass(0);
                break;
            case 7:
                side.wire.accept = !(cmd & 0x10);
                if (side.wire.accept)
                    side.lapd->on_hdlc_ready();
                break;
            }
            user.check();
            net.check();
        }
        ACP::IsdnLinkInfo info;
        user.lapd->GetInfo(info);
        net.lapd->GetInfo(info);
    }
    if (PacketPool::free_count() != free)
        abort();
    return 0;
}
