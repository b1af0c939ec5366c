// Random signal-unit sequences into two SS7 level-2 engines at once, in every
// state they reach. The input is a script of one-octet commands, most
// followed by their operands:
//
//   cmd & 7   0  a raw frame: length octet, then the octets, to the engine cmd bit 3 picks
//             1  deliver up to (cmd >> 4) + 1 signal units each engine sent to the other
//             2  drop the signal units each engine sent
//             3  an MSU from above of (cmd >> 4) * 5 octets
//             4  activation, 5  deactivation (bit 4: trunk down instead)
//             6  let (cmd >> 4) * 500 ms pass, firing the timers due
//             7  the carrier refuses (bit 4) or takes frames again, then is ready
//
// The first octet sets the trace switches of both engines and their
// emergency flags. No command may crash, read or write out of bounds, or
// break the engine's limits; the packet pool must be whole afterwards.

#include "framework/manual_clock.h"
#include "framework/multiplexer.h"
#include "link_fuzz_support.h"
#include "siglink/ss7_slc.h"

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <vector>

namespace {

using linkfuzz::deliver;

struct End {
    explicit End(uint8_t setup)
    {
        slc = new SS7::SLC;
        slc->hdlc(&wire);
        SS7::SLC::Trace& t = slc->trace;
        t.state = t.raw_receive = t.raw_transmit = t.mtp_transmit = t.mtp_receive = t.mtp_activate = t.timers =
            t.msu_processing = (setup & 1) != 0;
        slc->set_emergency((setup & 2) != 0);
        stack.add_protocol_tail(slc);
    }
    void check() const
    {
        if (slc->outstanding() > SS7::SLC::MaxOutstanding || slc->tb_count() > SS7::SLC::TBSize
            || slc->get_state_id() > SS7::SLC::State::worked || slc->get_bsn() > 127)
            abort();
    }

    SS7::SLC* engine() const { return slc; }
    linkfuzz::Wire<512> wire;
    linkfuzz::Stack stack;
    SS7::SLC* slc;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static linkfuzz::Discard discard;
    static std::ostream quiet(&discard);
    std::clog.rdbuf(quiet.rdbuf());
    std::cerr.rdbuf(quiet.rdbuf());
    static Mux::ManualClock clock;

    if (size == 0)
        return 0;
    const unsigned free = PacketPool::free_count();
    {
        End a(data[0]);
        End b(uint8_t(data[0] >> 2));
        size_t at = 1;
        auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
        while (at < size) {
            uint8_t cmd = next();
            End& end = cmd & 8 ? b : a;
            switch (cmd & 7) {
            case 0: {
                unsigned length = next();
                Packet frame = linkfuzz::packetOf(linkfuzz::take(data, size, at, length));
                if (!frame.null())
                    end.slc->on_hdlc_receive(frame);
                break;
            }
            case 1:
                deliver(a, b, (cmd >> 4) + 1u);
                deliver(b, a, (cmd >> 4) + 1u);
                break;
            case 2:
                a.wire.frames.clear();
                b.wire.frames.clear();
                break;
            case 3: {
                std::vector<uint8_t> octets;
                for (unsigned i = 0; i < unsigned(cmd >> 4) * 5; ++i)
                    octets.push_back(uint8_t(i));
                Packet msu = linkfuzz::packetOf(octets, &end.stack);
                if (!msu.null())
                    end.slc->message(msu);
                break;
            }
            case 4:
                end.slc->activate();
                break;
            case 5:
                if (cmd & 0x10)
                    end.slc->OnTrunkHardStatus(false);
                else
                    end.slc->deactivate();
                break;
            case 6:
                clock.advance((cmd >> 4) * 500);
                multiplexer.pass(0);
                break;
            case 7:
                end.wire.accept = !(cmd & 0x10);
                if (end.wire.accept)
                    end.slc->on_hdlc_ready();
                break;
            }
            a.check();
            b.check();
        }
        a.slc->statistics();
        b.slc->statistics();
    }
    if (PacketPool::free_count() != free)
        abort();
    return 0;
}
