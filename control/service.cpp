/*
 * Implements the message link: a StrmProtocol with a Tpkt_protocol above it, driven by a small
 * state machine. Transports hand sockets to Take, which attaches them and activates the stack. The
 * stack reports an end through on_deactivated, which only marks the state and arms a deferred
 * call. OnDeactivateDPC then decides from the state whether the transport resumes, and tells the
 * owner. Send checks state and length, copies the message into a packet and passes it down the
 * stack.
 */
#include "control/service.h"

#include "framework/diag/profile.h"
#include "protocol/strm_protocol.h"
#include "protocol/tpkt.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstring>
#include <iostream>

namespace Control {

Service::Service()
{
    // strm_ is kept to forward the name, counters and release; added first, it is the bottom
    // layer, with TPKT above.
    strm_ = new StrmProtocol;
    add_protocol_tail(strm_);
    add_protocol_tail(new Tpkt_protocol);
    dpc_.Bind(this, &Service::OnDeactivateDPC);
}

Service::~Service() = default;

bool Service::Activate()
{
    // Stopping first makes Activate a restart: whatever the transport held is dropped before
    // ImplActivate runs.
    Deactivate();
    state_ = State::Connecting;
    if (ImplActivate())
        return true;
    // Whatever the transport made before it failed goes with it.
    ImplDeactivate();
    state_ = State::Idle;
    return false;
}

void Service::Deactivate()
{
    ImplDeactivate();
    state_ = State::Idle;
}

void Service::Disconnect()
{
    // A second deactivate is not issued while going down, so the report is armed once per
    // connection.
    if (state_ == State::Deactivating)
        return;
    // The report of the stack reaches on_deactivated within this call.
    deactivate();
}

void Service::Send(const char* data, int length)
{
    switch (state_) {
    case State::Deactivating:
        return;
    case State::Connected:
        break;
    // Idle and Connecting land here.
    default:
        // Services send what devices report whether a peer is there or not.
        if (log_ && ignored_.pass())
            std::cerr << "Control::Service::Send() ignore Send request in " << state_ << " state." << ignored_.held()
                      << std::endl;
        return;
    }
    // A length of 65532 or of -1 is refused, while 0 passes and sends an empty frame.
    if (length < 0 || unsigned(length) > Tpkt_protocol::max_payload) {
        if (log_)
            std::cerr << "Control::Service::Send() refuse message of " << length
                      << " octets, a frame carries at most " << Tpkt_protocol::max_payload << "." << std::endl;
        return;
    }

    static Profile::Point copying("Control::Service::Send [1]");
    static Profile::Point writing("Control::Service::Send [2]");
    copying.begin();
    Packet p;
    prepare_head(p);
    // A null packet, or one with too little room, drops the message without touching the
    // connection.
    if (p.null() || p.tailroom() < unsigned(length)) {
        copying.end();
        if (log_)
            std::cerr << "Control::Service::Send() no packet buffer, message of " << length << " octets dropped."
                      << std::endl;
        return;
    }
    unsigned char* into = p.put(unsigned(length));
    // The copy is skipped for an empty message, so the data pointer is not read at all.
    if (length > 0)
        std::memcpy(into, data, size_t(length));
    copying.end();
    writing.begin();
    // A write failure shows as the connection ending inside this call.
    message(p);
    writing.end();
}

void Service::service_name(const std::string& name)
{
    strm_->service_name(name);
}

const std::string& Service::service_name() const
{
    return strm_->service_name();
}

unsigned Service::GetOverflowCounter() const
{
    return strm_->GetOverflowCounter();
}

const Measure& Service::get_read_measure() const
{
    return strm_->get_read_measure();
}

const Measure& Service::get_write_measure() const
{
    return strm_->get_write_measure();
}

void Service::Release()
{
    strm_->release();
}

void Service::Take(Fd socket, const std::string& peer_text)
{
    // A socket handed over while Deactivating is dropped with this call's Fd.
    if (state_ == State::Deactivating)
        return;
    peer_text_ = peer_text;
    // Set before activate(), so a failure reported during activation finds Connected, moves to
    // Deactivating and is not overwritten afterwards.
    state_ = State::Connected;
    strm_->attach(socket);
    // Activation stops at the TPKT layer: on_activated is not reached.
    activate();
    if (notify_)
        notify_->OnConnect();
}

void Service::on_message(Packet& p)
{
    // Without an owner, or while going down, frames are dropped.
    if (state_ == State::Deactivating || !notify_)
        return;
    const Packet& frame = p;
    // A null packet reaches the owner as an empty string with its length.
    notify_->OnMessage(frame.null() ? "" : reinterpret_cast<const char*>(frame.data()), int(frame.length()));
}

void Service::on_activated(Protocol*) {}

void Service::on_deactivated(Protocol*, Protocol_status)
{
    if (log_)
        std::cerr << "control connection " << peer_text_ << " closed." << std::endl;
    // A link its owner has stopped stays stopped: the report finds it Idle.
    if (state_ != State::Idle)
        state_ = State::Deactivating;
    // Deferred, so OnDisconnect never runs inside Send, a handler or Disconnect.
    dpc_.Activate();
}

void Service::OnDeactivateDPC()
{
    // Disarmed first, so the end of a later connection can arm it again.
    dpc_.Deactivate();
    switch (state_) {
    case State::Idle:
        // Deactivated by its owner: stays down, and whatever the transport
        // still held for the ended connection goes.
        ImplDeactivate();
        break;
    case State::Deactivating:
        // Back to Connecting before ImplOnDisconnect, so the connector's retry and the next Take
        // find a live link.
        state_ = State::Connecting;
        ImplOnDisconnect();
        break;
    case State::Connecting:
    case State::Connected:
        // Activated anew since: that activation owns the state and the
        // transport.
        break;
    }
    if (notify_)
        notify_->OnDisconnect();
}

const char* GetTextNotation(Service::State::Type state)
{
    switch (state) {
    case Service::State::Idle: return "Idle";
    case Service::State::Connecting: return "Connecting";
    case Service::State::Deactivating: return "Deactivating";
    case Service::State::Connected: return "Connected";
    }
    return "Unknown";
}

std::ostream& operator<<(std::ostream& os, Service::State::Type state)
{
    return os << GetTextNotation(state);
}

// ---- ServiceNet

void ServiceNet::Connected(Fd socket, const INet4::Addr& peer)
{
    if (GetState() == State::Deactivating)
        return;
    // A failing option is only logged; the connection is still taken.
    int on = 1;
    if (setsockopt(socket.lowlevel_fd(), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0 && LogOn())
        std::cerr << "fail set keepalive to control socket." << std::endl;
    if (setsockopt(socket.lowlevel_fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0 && LogOn())
        std::cerr << "fail to turn off Nagle algorithm." << std::endl;
    peer_ = peer;
    Take(std::move(socket), peer.GetString());
}

} // namespace Control
