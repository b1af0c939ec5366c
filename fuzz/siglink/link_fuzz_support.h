#ifndef KELVORD_FUZZ_SIGLINK_LINK_FUZZ_SUPPORT_H
#define KELVORD_FUZZ_SIGLINK_LINK_FUZZ_SUPPORT_H

// What the link-engine fuzz targets share: a stream that swallows every
// line, a carrier that keeps a bounded number of frames or refuses them all,
// a stack that counts the octets passed up to it, and the packets the
// targets build from their scripts.

#include "board/hdlc.h"
#include "protocol/protocol.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <streambuf>
#include <vector>

namespace linkfuzz {

class Discard : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
};

template <unsigned Limit>
class Wire : public GenericHDLC {
public:
    bool hdlc_transmit(Packet& frame) override
    {
        if (!accept || frames.size() >= Limit)
            return false;
        frames.push_back(frame);
        return true;
    }
    bool is_open() const override { return true; }
    bool is_ready() const override { return accept; }

    bool accept = true;
    std::deque<Packet> frames;
};

class Stack : public ProtocolsList {
public:
    void on_message(Packet& p) override { received += p.length(); }
    unsigned long received = 0;
};

// A packet of the pool holding `octets`, with the head room `stack` asks for
// (none without a stack). Null when the pool has no buffer left, as the
// engines' queues and the wires can hold more than the pool: the target then
// loses the frame or message, as a receive path or the layer above does.
inline Packet packetOf(const std::vector<uint8_t>& octets, Protocol* stack = nullptr)
{
    Packet p;
    if (stack)
        stack->prepare_head(p);
    else
        p.reserve_head(0);
    if (!p.null())
        for (uint8_t octet : octets)
            p.put8(octet);
    return p;
}

// Up to `length` octets of the script from `at` on, fewer at its end.
inline std::vector<uint8_t> take(const uint8_t* data, size_t size, size_t& at, unsigned length)
{
    std::vector<uint8_t> octets;
    while (length-- > 0 && at < size)
        octets.push_back(data[at++]);
    return octets;
}

// Hands up to `count` frames the one end sent to the other end's engine.
template <class End>
void deliver(End& from, End& to, unsigned count)
{
    while (count-- > 0 && !from.wire.frames.empty()) {
        Packet frame = from.wire.frames.front();
        from.wire.frames.pop_front();
        to.engine()->on_hdlc_receive(frame);
    }
}

} // namespace linkfuzz

#endif
