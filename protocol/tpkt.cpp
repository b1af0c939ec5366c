/*
 * Frames outgoing payloads with a 4-octet header and reassembles incoming frames from a byte
 * stream. receive() dispatches each octet run to one handler per state. The handlers share
 * remaining_, frame_ and the skipped-octet run. deliver() hands complete frames up. A timer armed
 * at the end of each receive drops a frame left incomplete. A deactivation counter lets receive
 * stop when delivery takes the stack down.
 */
#include "protocol/tpkt.h"

#include "framework/diag/profile.h"

#include <cstring>
#include <iostream>

Tpkt_protocol::~Tpkt_protocol()
{
    // Stops any pending timer, whose callback is bound to this object.
    timer_.reset();
}

void Tpkt_protocol::local_prepare_head(Packet& p)
{
    p.reserve_head(header_size);
}

void Tpkt_protocol::local_prepare_tail(Packet& p)
{
    p.reserve_tail(0);
}

void Tpkt_protocol::local_activate()
{
    reset();
}

void Tpkt_protocol::local_deactivate()
{
    // The counter change is what a receive() in progress checks after each delivery.
    ++deactivations_;
    reset();
    on_deactivate(new Protocol_status_success(this, "TPKT deactivated"));
}

void Tpkt_protocol::reset()
{
    timer_.reset();
    frame_.clear();
    remaining_ = 0;
    skipped_ = 0;
    skip_reason_ = nullptr;
    state_ = idle;
}

// ---- down

void Tpkt_protocol::message(Packet& p)
{
    unsigned n = p.length();
    if (n > max_payload) {
        ++refused_;
        std::cerr << "TPKT: message of " << n << " octets refused, a frame carries at most " << max_payload
                  << std::endl;
        return;
    }
    static Profile::Point point("Tpkt_protocol::message");
    point.begin();
    // Each push prepends, so the wire order is 03 00 and then the length. Example: a 10-octet
    // payload gets the length 14, giving 03 00 00 0E.
    p.push16_b(static_cast<unsigned short>(n + header_size));
    p.push8(0);
    p.push8(3);
    point.end();
    transmit(p);
}

// ---- up

void Tpkt_protocol::receive(Packet& p)
{
    // The octets are taken out of `p`; a shared packet must be copied first,
    // and without a buffer for the copy its octets are lost to this stream.
    if (p.use_count() > 1 && !p.unshare()) {
        drops_.report("TPKT", p.length());
        p.clear();
        reset();
        return;
    }
    const unsigned deactivations = deactivations_;
    while (!p.empty()) {
        // The check runs before each step, because any step may deliver a frame.
        if (deactivations_ != deactivations) {
            // The stack went down inside a delivery: the rest of the read
            // belongs to a connection that has ended.
            p.clear();
            return;
        }
        switch (state_) {
        case idle: receive_idle(p); break;
        case wait_r: receive_wait_r(p); break;
        case len_1: receive_len_1(p); break;
        case len_2: receive_len_2(p); break;
        case body: receive_body(p); break;
        case ignore: receive_ignore(p); break;
        }
    }
    if (deactivations_ != deactivations)
        return;
    report_skipped();
    // The timer runs only while a frame or header is half received, counted again from each
    // packet.
    if (state_ == idle)
        timer_.reset();
    else
        timer_.set(reassembly_timeout, &Tpkt_protocol::on_timeout, this);
}

void Tpkt_protocol::receive_idle(Packet& p)
{
    if (p.pull8() == 3)
        next_state(wait_r);
    else
        skip(1, " bad TPKT packet start.");
}

void Tpkt_protocol::receive_wait_r(Packet& p)
{
    if (p.pull8() == 0) {
        report_skipped();
        next_state(len_1);
    } else {
        // Both the 03 and the octet that followed it count as skipped, and neither is rechecked as
        // a frame start.
        skip(2, " bad TPKT reserved.");
        next_state(idle);
    }
}

void Tpkt_protocol::receive_len_1(Packet& p)
{
    remaining_ = p.pull8();
    next_state(len_2);
}

void Tpkt_protocol::receive_len_2(Packet& p)
{
    // Example: the octets 00 0E give length 14, so the payload is 10.
    unsigned length = remaining_ * 256 + p.pull8();
    if (length < header_size) {
        if (log_limit_.pass())
            std::clog << "TPKT too small " << length << log_limit_.held() << std::endl;
        next_state(idle);
        return;
    }
    unsigned payload = length - header_size;
    frame_.clear();
    if (!frame_.reserve_head(0)) {
        drops_.report("TPKT", payload);
        // remaining_ is set so that ignore consumes exactly the payload octets of this frame.
        remaining_ = payload;
        next_state(payload ? ignore : idle);
        return;
    }
    if (payload > frame_.tailroom()) {
        if (log_limit_.pass())
            std::clog << "TPKT length too big, received = " << payload << " max = " << frame_.tailroom()
                      << log_limit_.held() << std::endl;
        frame_.clear();
        remaining_ = payload;
        next_state(ignore);
        return;
    }
    remaining_ = payload;
    if (payload == 0)
        deliver();
    else
        next_state(body);
}

void Tpkt_protocol::receive_body(Packet& p)
{
    // Takes the smaller of what the packet holds and what the frame lacks. Example: 4 octets
    // missing and 6 received leave 2 octets for the next state.
    unsigned n = p.length() < remaining_ ? p.length() : remaining_;
    std::memcpy(frame_.put(n), p.pull(n), n);
    remaining_ -= n;
    if (remaining_ == 0)
        deliver();
}

void Tpkt_protocol::receive_ignore(Packet& p)
{
    unsigned n = p.length() < remaining_ ? p.length() : remaining_;
    p.pull(n);
    remaining_ -= n;
    if (remaining_ == 0)
        next_state(idle);
}

void Tpkt_protocol::deliver()
{
    Packet frame = frame_;
    // frame_ is cleared before the hand-up, so the copy is the only handle on the frame being
    // delivered.
    frame_.clear();
    next_state(idle);
    on_message(frame);
}

void Tpkt_protocol::on_timeout(Timer*)
{
    if (log_limit_.pass())
        std::clog << " TPKT packet timeout." << log_limit_.held() << std::endl;
    reset();
}

void Tpkt_protocol::skip(unsigned octets, const char* reason)
{
    // A run keeps the reason of its first octet.
    if (skipped_ == 0)
        skip_reason_ = reason;
    skipped_ += octets;
}

void Tpkt_protocol::report_skipped()
{
    if (skipped_ == 0)
        return;
    if (log_limit_.pass())
        std::clog << *this << skip_reason_ << " " << skipped_ << " octets skipped." << log_limit_.held() << std::endl;
    skipped_ = 0;
    skip_reason_ = nullptr;
}
