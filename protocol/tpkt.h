#ifndef KELVORD_PROTOCOL_TPKT_H
#define KELVORD_PROTOCOL_TPKT_H

#include "framework/log_rate_limit.h"
#include "framework/timer.h"
#include "protocol/protocol.h"

// TPKT framing (RFC 1006) of a byte stream: the upper layer of every message
// link, above the stream-socket layer.
//
// A frame is 03 00, the 16-bit big-endian length of the whole frame (header
// included) and the payload, 0 to 65531 octets.
//
// Down: message() pushes the 4 header octets into the head room the stack
// reserved and hands the packet on; the payload is not copied.
//
// Up: receive() runs every octet of a received packet, whatever its size and
// cut, through the state machine below, copying payload octets once into a
// frame packet that is handed up when complete:
//
//   state   octet                       action                          next
//   idle    3                           -                               wait_r
//   idle    other                       skipped, resynchronising        idle
//   wait_r  0                           resynchronisation reported      len_1
//   wait_r  other                       both octets skipped, resync.    idle
//   len_1   any                         length := octet                 len_2
//   len_2   length 0..3                 "TPKT too small "               idle
//   len_2   length 4                    empty frame handed up           idle
//   len_2   payload fits a frame packet fresh frame packet              body
//   len_2   payload does not fit        "TPKT length too big, ..."      ignore
//   body    up to what is missing       appended; complete: handed up   body/idle
//   ignore  up to what is missing       skipped                         ignore/idle
//
// Resynchronisation is octet by octet, but reported once per run of skipped
// octets, when the next frame header starts (03 00) or the packet ends:
// "bad TPKT packet start." or "bad TPKT reserved." (for what started the
// run) with the count of octets skipped. A frame still incomplete 3000 ms after the last received
// packet is dropped (" TPKT packet timeout."); the timer runs exactly while
// the machine is outside idle between packets.
//
// Every line that received octets can cause goes through one rate limit, so
// a peer sending garbage as fast as it can writes about a line a second.
//
// A layer above that deactivates the stack from inside the delivery of a
// frame ends the parsing of the packet: its remaining octets are dropped and
// no timer is armed.
//
// When the pool has no buffer for a frame, its payload is skipped like an
// oversized one and counted: the link stays up and later frames get through.
class Tpkt_protocol : public Protocol {
public:
    enum State { idle = 0, wait_r = 1, len_1 = 2, len_2 = 3, body = 4, ignore = 5 };

    static constexpr unsigned header_size = 4;
    // The most a 16-bit length that counts the header can describe.
    static constexpr unsigned max_payload = 0xFFFF - header_size;
    static constexpr unsigned reassembly_timeout = 3000;

    Tpkt_protocol() = default;
    ~Tpkt_protocol() override;

    // 4 octets of head room for the header, none at the tail.
    void local_prepare_head(Packet& p) override;
    void local_prepare_tail(Packet& p) override;
    // Only resets the machine: activation stops at this layer.
    void local_activate() override;
    // Resets, then reports the success "TPKT deactivated" down the stack.
    void local_deactivate() override;
    // Frames the packet and transmits it. A payload over max_payload cannot be
    // described by the length field: it is refused with an error line and
    // not sent.
    void message(Packet& p) override;
    // Consumes every octet of `p`; it is empty afterwards.
    void receive(Packet& p) override;

    // Drops a frame under way, stops the timer, back to idle.
    void reset();
    void next_state(State s) { state_ = s; }
    State state() const { return state_; }

    // Frames skipped because the pool had no buffer for them.
    unsigned dropped_frames() const { return drops_.drops(); }
    // Messages refused by message() for being too long.
    unsigned refused_messages() const { return refused_; }

private:
    void receive_idle(Packet& p);
    void receive_wait_r(Packet& p);
    void receive_len_1(Packet& p);
    void receive_len_2(Packet& p);
    void receive_body(Packet& p);
    void receive_ignore(Packet& p);
    void on_timeout(Timer*);
    // Counts an octet skipped while looking for a frame start; `reason` is
    // the line of the run when this octet starts one.
    void skip(unsigned octets, const char* reason);
    // Writes the line of the run of skipped octets, if any, and ends the run.
    void report_skipped();

    // Hands the frame up; the machine is idle before the call, so a layer
    // above may reset or deactivate the stack from inside it.
    void deliver();

    Protocol_name_str name_{"TPKT"};
    unsigned remaining_ = 0;
    Timer timer_;
    State state_ = idle;
    Packet frame_;
    PacketDropReport drops_;
    unsigned refused_ = 0;
    unsigned skipped_ = 0;
    const char* skip_reason_ = nullptr;
    // Counts the deactivations, so that receive() sees one made from inside
    // a delivery.
    unsigned deactivations_ = 0;
    LogRateLimit log_limit_;
};

#endif
