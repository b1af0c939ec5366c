#ifndef KELVORD_BENCH_SIGLINK_LINK_BENCH_SUPPORT_H
#define KELVORD_BENCH_SIGLINK_LINK_BENCH_SUPPORT_H

// What the link-engine benchmarks share: a carrier that keeps every frame,
// a stack that counts what reaches its top, and the hand-over of frames
// between two ends until the line is quiet.

#include "board/hdlc.h"
#include "protocol/protocol.h"

#include <deque>

namespace linkbench {

class Wire : public GenericHDLC {
public:
    bool hdlc_transmit(Packet& frame) override
    {
        frames.push_back(frame);
        return true;
    }
    bool is_open() const override { return true; }
    bool is_ready() const override { return true; }
    std::deque<Packet> frames;
};

class Stack : public ProtocolsList {
public:
    void on_message(Packet&) override { ++received; }
    unsigned long received = 0;
};

template <class End>
void hand_over(End& from, End& to)
{
    while (!from.wire.frames.empty()) {
        Packet frame = from.wire.frames.front();
        from.wire.frames.pop_front();
        to.engine()->on_hdlc_receive(frame);
    }
}

template <class End>
void pump(End& a, End& b)
{
    while (!a.wire.frames.empty() || !b.wire.frames.empty()) {
        hand_over(a, b);
        hand_over(b, a);
    }
}

} // namespace linkbench

#endif
