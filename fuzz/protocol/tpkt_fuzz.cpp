// TPKT reassembly of arbitrary bytes, cut into packets as the first octet
// says; every frame that comes out is framed again and must come out of a
// second receiver unchanged. The pool must be whole again afterwards.

#include "framework/manual_clock.h"
#include "framework/multiplexer.h"
#include "protocol/tpkt.h"

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <streambuf>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

class Discard : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
};

class Receiver : public ProtocolsFamily {
public:
    Receiver() { tpkt = static_cast<Tpkt_protocol*>(add_protocol_tail(new Tpkt_protocol)); }
    void on_message(Packet& p) override
    {
        const Packet& view = p;
        frames.push_back(view.empty() ? Bytes() : Bytes(view.data(), view.tail()));
    }
    void transmit(Packet& p) override
    {
        const Packet& view = p;
        wire.insert(wire.end(), view.data(), view.tail());
    }
    void feed(const unsigned char* data, size_t size)
    {
        // The target holds a buffer or two at a time: an empty pool is a leak.
        Packet p;
        if (!p.reserve_head(0))
            abort();
        for (size_t i = 0; i < size; ++i)
            p.put8(data[i]);
        receive(p);
    }

    Tpkt_protocol* tpkt;
    std::vector<Bytes> frames;
    Bytes wire;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Discard discard;
    static std::ostream quiet(&discard);
    std::clog.rdbuf(quiet.rdbuf());
    static Mux::ManualClock clock;

    if (size == 0)
        return 0;
    const unsigned free = PacketPool::free_count();
    {
        // 0 feeds octet by octet; n > 0 cuts every n octets, and every cut
        // with bit 7 set lets the reassembly time run out.
        unsigned cut = data[0] & 0x7F;
        bool expire = data[0] & 0x80;
        ++data;
        --size;

        Receiver first;
        size_t at = 0;
        while (at < size) {
            size_t step = cut == 0 ? 1 : std::min<size_t>(cut, size - at);
            first.feed(data + at, step);
            at += step;
            if (expire) {
                clock.advance(Tpkt_protocol::reassembly_timeout);
                multiplexer.pass(0);
            }
        }

        Receiver second;
        for (const Bytes& frame : first.frames) {
            if (frame.size() > Tpkt_protocol::max_payload)
                abort();
            Packet p;
            second.prepare_head(p);
            if (p.null())
                abort();
            for (unsigned char b : frame)
                p.put8(b);
            second.message(p);
        }
        second.feed(second.wire.data(), second.wire.size());
        if (second.frames != first.frames)
            abort();
    }
    if (PacketPool::free_count() != free)
        abort();
    return 0;
}
