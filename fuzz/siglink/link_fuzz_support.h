#ifndef KELVORD_FUZZ_SIGLINK_LINK_FUZZ_SUPPORT_H
#define KELVORD_FUZZ_SIGLINK_LINK_FUZZ_SUPPORT_H

// What the link-engine fuzz targets share: a stream that swallows every
// line, a carrier that keeps a bounded number of frames or refuses them all,
// and a stack that counts the octets passed up to it.

#include "board/hdlc.h"
#include "protocol/protocol.h"

#include <deque>
#include <streambuf>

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
