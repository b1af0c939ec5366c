#ifndef KELVORD_CORE_CTRL_SERVER_H
#define KELVORD_CORE_CTRL_SERVER_H

#include "control/service.h"
#include "framework/log_rate_limit.h"
#include "framework/timer.h"
#include "messages/lgcp.h"

#include <iosfwd>
#include <string>
#include <vector>

// The controller-command server: between the controller link and the
// services that carry out the controller's commands.
//
//   link --frame--> OnMessage: PER-decode one LGCP::Message
//        not decoded        "receive fail: decode error!" and the bytes (rate-limited);
//                           no answer
//        not a command      error unexpectedMsgType
//        slot above 1023    error invalidSlot (without the slot)
//        otherwise          OnCommand of each bound service in bind order, until
//                           one claims it; nobody: unexpectedMsgType; claimed
//                           but neither answered nor deferred: internal
//   services --Success/Error/SendSignal--> PER-encode --> link (TPKT)
//        not encoded        "send fail: encode error!" with the message's kind
//                           (rate-limited); nothing sent
//
// Every answer repeats the command's seq and slot, each only when the command
// had it. Signals carry a slot (the command's while one is processed, or the
// one given) and never a seq.
//
// The response state belongs to the command being processed:
//
//   state    Success()          Error(cause)       delayResponse()
//   none     send success; ok   send error; error  ok, nothing sent
//   ok       nothing            send error; error  ok
//   error    nothing            nothing            ok
//
// A service that answers once its OnCommand has returned keeps what
// delayResponse() gave it and answers with delayedSuccess(slot, seq): by then
// the server's fields belong to another command, or to none.
namespace CtrlSrv {

class Server;

// No slot number: a command without one, or no command being processed.
constexpr unsigned NoSlot = 0xFFFFFFFF;

// The sequence number of a command. The controller may leave it out, and an
// answer to such a command carries none, however late it is sent.
struct Seq {
    bool present = false;
    unsigned value = 0;

    bool operator==(const Seq& other) const
    {
        return present == other.present && (!present || value == other.value);
    }
    bool operator!=(const Seq& other) const { return !(*this == other); }
};

// The base of every controller-command service. A service is bound to one
// server (Server::Bind) and is offered every command in bind order.
class Service {
public:
    Service() = default;
    virtual ~Service() = default;
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // A controller has connected; the controller has gone (also at the orderly
    // stop, whether one was connected or not).
    virtual void OnConnect() = 0;
    virtual void OnDisconnect() = 0;
    // True claims the command: the service then answers it, now or deferred.
    virtual bool OnCommand(const LGCP::Command& command) = 0;
    // A signal another service of the same server is about to send.
    virtual void OnSignal(const LGCP::Signal&) {}

    // The answers to the command being processed.
    void Success();
    void Error(LGCP::ErrorCause::NamedNumber cause);
    // Offered first to OnSignal of every other service of the server, in bind
    // order, then sent: with the slot of the command being processed (none
    // when there is no such command or slot), or with the given slot.
    void SendSignal(const LGCP::Signal& signal);
    void SendSignal(unsigned slot, const LGCP::Signal& signal);

    // The slot number of the command being processed; NoSlot when there is
    // none or the service is not bound.
    unsigned GetSlot() const;
    bool IsSlotPresent() const;

    // The answer will come later: nothing is sent now, and the server does not
    // take the command for unanswered. Gives the command's sequence number
    // (none when unbound) for the later delayedSuccess.
    Seq delayResponse();
    // The success of a deferred command, with exactly this slot (NoSlot: none)
    // and seq, whatever is being processed meanwhile.
    void delayedSuccess(unsigned slot, Seq seq);

    // False when unbound (no line) or when the server has no link; else true,
    // with `connected` telling whether a controller is connected.
    bool CheckServerConnection(bool& connected) const;
    // Whether the service is bound; when it is not, a line on the error stream.
    bool CheckServer() const;

protected:
    Server* server() const { return server_; }
    // A controller's value for a log line: secrets masked, cut short with a
    // mark where it cannot be written; never fails, never touches a stream.
    static std::string LogText(const ASN1::AbstractData& value) { return ASN1::logText(value); }

private:
    friend class Server;
    Server* server_ = nullptr;
};

class Server : public Control::Notify {
public:
    // Statistics timer of each connection.
    static constexpr unsigned avg_stat_period = 5000;

    Server() = default;
    // Deactivate().
    ~Server() override;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Appends the service to the bind order. Services are never unbound and
    // stay their owners'.
    void Bind(Service* service);
    const std::vector<Service*>& services() const { return services_; }

    // Takes the link (deleting it at Deactivate), names it "server", becomes
    // its listener and starts it: what the link's Activate() gives.
    bool Activate(Control::Service* link);
    // Stops and deletes the link, running every service's OnDisconnect on the
    // way, whether a controller was connected or not. Nothing without a link.
    void Deactivate();
    Control::Service* link() const { return link_; }

    // Control::Notify.
    void OnConnect() override;
    void OnDisconnect() override;
    void OnMessage(const char* data, int length) override;

    void Success();
    void Error(LGCP::ErrorCause::NamedNumber cause);
    Seq delayResponse();
    void delayedSuccess(unsigned slot, Seq seq);
    void SendSignal(const LGCP::Signal& signal);
    void SendSignal(unsigned slot, const LGCP::Signal& signal);

    unsigned GetSlot() const { return slot_; }
    bool IsSlotPresent() const { return slot_ != NoSlot; }
    bool CheckServerConnection(bool& connected) const;

    // The heartbeat found the controller silent: drops the connection (the
    // link then listens for the next controller).
    void OnHeartbeatTimeout();

    void SetAvgStatTimer();

    // "ctrl [null]: " without a link, "ctrl [<peer>]: " while connected,
    // "ctrl [not connected]: " otherwise.
    void PutHeader(std::ostream& os) const;

private:
    enum class ResponseState { none = 0, success = 1, error = 2 };

    void Process(const LGCP::Message& message);
    // A response to the command being processed.
    void Respond(Seq seq, unsigned slot, const LGCP::ErrorCause::NamedNumber* cause);
    void SendMsg(const LGCP::Message& message);
    void OnUpdateAvgStat() {}

    std::vector<Service*> services_;
    Control::Service* link_ = nullptr;
    Seq seq_;
    unsigned slot_ = NoSlot;
    ResponseState state_ = ResponseState::none;
    Timer statTimer_;
    LogRateLimit decodeErrors_;
    LogRateLimit encodeErrors_;
};

} // namespace CtrlSrv

// The gateway's one command server; start-up binds the services and
// activates it with the controller acceptor.
extern CtrlSrv::Server ctrlServer;

#endif
