#ifndef KELVORD_CONTROL_SERVICE_H
#define KELVORD_CONTROL_SERVICE_H

#include "framework/fd.h"
#include "framework/inet4.h"
#include "framework/log_rate_limit.h"
#include "framework/timer.h"
#include "protocol/protocol.h"

#include <iosfwd>
#include <string>

class Measure;
class StrmProtocol;

// Message links: one peer over a stream socket, whole messages both ways.
//
// A link is a two-layer stack, the stream-socket layer at the bottom and TPKT
// framing on top. Its owner (a Control::Notify) hands it blocks of octets to
// send and is called back once per received frame, and when a connection
// comes and goes. How a connection is made is a transport's business: the TCP
// acceptor and connector, and their local-socket twins, derive from Service.
//
//   state            event                          effect                                 next
//   any              Activate()                     transport stopped, then started        Connecting
//                    ... the transport's start fails what it made released                Idle
//   any              Deactivate()                   transport stopped                      Idle
//   Connecting       transport hands over a socket  attach, stack up, OnConnect()          Connected
//   Deactivating     transport hands over a socket  ignored (its socket closes)            Deactivating
//   Connected        stack fails, or Disconnect()   stack down, "closed" line, report due  Deactivating
//   Connecting       Disconnect()                   the same (nothing to close)            Deactivating
//   Idle             Disconnect()                   the same                               Idle
//   Deactivating     Disconnect()                   nothing                                Deactivating
//   Deactivating     report (next loop pass)        transport resumes, OnDisconnect()      Connecting
//   Idle             report (next loop pass)        transport stays stopped, OnDisconnect() Idle
//   Connected        Send()                         framed and written                     Connected
//   Idle/Connecting  Send()                         "ignore Send request" line (rate-limited) unchanged
//   Deactivating     Send()                         dropped silently                       Deactivating
//
// The end of a connection always reaches the owner through a deferred call on
// the loop pass after the call that ended it, never from inside Send(), a
// handler or Disconnect(): owners delete slots from OnDisconnect() while they
// may still be walking lists. The owner may delete the link from inside
// OnDisconnect(), but not from inside OnConnect() or OnMessage().
//
// A link deactivated (or activated anew) between the end of a connection and
// its report stays as its owner left it: the report still reaches the owner,
// but it neither brings the link back to Connecting nor lets a connector dial.
// The state alone tells which: the report resumes the transport only from
// Deactivating.
namespace Control {

// What a link's owner implements.
class Notify {
public:
    virtual ~Notify() = default;
    // A connection stands.
    virtual void OnConnect() = 0;
    // A connection has ended (once per connection, on a later loop pass).
    virtual void OnDisconnect() = 0;
    // One received frame; the data is valid only during the call, an empty
    // frame gives length 0.
    virtual void OnMessage(const char* data, int length) = 0;
};

class Service : private ProtocolsFamily {
public:
    struct State {
        enum Type { Idle = 0, Connecting = 1, Deactivating = 2, Connected = 3 };
    };

    Service();
    // Closes a standing connection silently: no callback, no line.
    ~Service() override;

    // Stops the transport, then starts it; false (and Idle) when the
    // transport's start reports failure.
    bool Activate();
    // Stops the transport. A standing connection is the transport's affair:
    // the acceptors keep it, the connectors close it silently.
    void Deactivate();
    // Ends the connection; OnDisconnect() follows on the next loop pass.
    void Disconnect();
    // Sends one message as one frame while Connected. A length no frame can
    // describe (negative, or over 65531) is refused with a line, as is a
    // message that finds no packet buffer; the link stays up.
    void Send(const char* data, int length);

    void Bind(Notify* notify) { notify_ = notify; }
    void UnBind() { notify_ = nullptr; }

    void service_name(const std::string& name);
    const std::string& service_name() const;

    State::Type GetState() const { return state_; }
    bool IsConnected() const { return state_ == State::Connected; }
    // The peer's text: set by each connection and kept after it ends.
    const std::string& GetAddr() const { return peer_text_; }

    unsigned GetOverflowCounter() const;
    const Measure& get_read_measure() const;
    const Measure& get_write_measure() const;

    // Closes the connection's socket without any status, line or callback.
    void Release();

protected:
    // The transport: start (false when it cannot: it never stops the link
    // itself from inside its start), stop, and prepare for the next
    // connection after one has ended.
    virtual bool ImplActivate() = 0;
    virtual void ImplDeactivate() = 0;
    virtual void ImplOnDisconnect() = 0;

    // Makes `socket` the connection to the peer named `peer_text`: attaches
    // it, brings the stack up and tells the owner. Ignored while Deactivating.
    void Take(Fd socket, const std::string& peer_text);

    // Whether the link and its transport write their log lines.
    bool LogOn() const { return log_; }
    void SetLog(bool on) { log_ = on; }

private:
    void on_message(Packet& p) override;
    void on_activated(Protocol* layer) override;
    void on_deactivated(Protocol* layer, Protocol_status s) override;
    void OnDeactivateDPC();

    std::string peer_text_;
    bool log_ = true;
    State::Type state_ = State::Idle;
    LogRateLimit ignored_;
    Notify* notify_ = nullptr;
    StrmProtocol* strm_;
    Dpc dpc_;
};

// "Idle", "Connecting", "Deactivating", "Connected"; "Unknown" otherwise.
const char* GetTextNotation(Service::State::Type state);
std::ostream& operator<<(std::ostream& os, Service::State::Type state);

// What every TCP transport shares: the socket options of a connection and the
// peer's address.
class ServiceNet : public Service {
public:
    ServiceNet() = default;

    // A connected, non-blocking socket and its peer: keep-alive and no-delay
    // on, then the link takes it. Nothing happens while Deactivating.
    void Connected(Fd socket, const INet4::Addr& peer);
    const INet4::Addr& GetPeer() const { return peer_; }

    using Peer = INet4::Addr;

private:
    INet4::Addr peer_;
};

} // namespace Control

#endif
