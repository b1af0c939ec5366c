// Arbitrary byte streams from an SNMP agent, as the link's TPKT layer takes
// them apart, into the agent link's receive path: every frame is decoded as a
// MON message and dispatched. Nothing may read past a frame, crash or leak,
// and the packet pool must be whole again afterwards.

#include "framework/manual_clock.h"
#include "framework/multiplexer.h"
#include "monitoring/snmp_agent.h"
#include "protocol/tpkt.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <vector>

namespace {

class Discard : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
};

// The link's stack without its socket: TPKT over the fed octets, each frame
// handed to the link as the controller-style service would.
class Receiver : public ProtocolsFamily {
public:
    explicit Receiver(SnmpAgentInstance& link) : link_(link) { add_protocol_tail(new Tpkt_protocol); }
    void on_message(Packet& p) override
    {
        const Packet& view = p;
        // An exact-size copy, so that a read past the frame is seen.
        std::vector<char> frame(view.data(), view.tail());
        link_.OnMessage(frame.data(), static_cast<int>(frame.size()));
    }
    void transmit(Packet&) override {}
    void feed(const unsigned char* data, size_t size)
    {
        // The target holds a buffer or two at a time: an empty pool is a leak.
        Packet p;
        if (!p.reserve_head(0))
            abort();
        // At most 255 octets at a time: one packet always holds them.
        unsigned char* room = p.put(static_cast<unsigned>(size));
        std::memcpy(room, data, size);
        receive(p);
    }

private:
    SnmpAgentInstance& link_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Discard discard;
    static std::ostream quiet(&discard);
    std::clog.rdbuf(quiet.rdbuf());
    std::cerr.rdbuf(quiet.rdbuf());
    static Mux::ManualClock clock;

    if (size == 0)
        return 0;
    const unsigned free = PacketPool::free_count();
    {
        // The first octet cuts the stream every n octets (0: octet by octet).
        unsigned cut = data[0];
        ++data;
        --size;
        SnmpAgentInstance link;
        Receiver receiver(link);
        for (size_t at = 0; at < size;) {
            size_t step = cut == 0 ? 1 : std::min<size_t>(cut, size - at);
            receiver.feed(data + at, step);
            at += step;
            clock.advance(1000);
        }
        multiplexer.pass(0);
    }
    if (PacketPool::free_count() != free)
        abort();
    return 0;
}
