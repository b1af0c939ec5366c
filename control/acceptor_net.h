#ifndef KELVORD_CONTROL_ACCEPTOR_NET_H
#define KELVORD_CONTROL_ACCEPTOR_NET_H

#include "control/acceptor.h"
#include "control/access_policy.h"
#include "control/service.h"

namespace Control {

// The controller link's transport: listens on a TCP port and serves one peer
// at a time (see Acceptor). By default it listens on every local address and
// takes any peer; an AccessPolicy narrows both, and a peer it does not allow
// is refused with a line naming it, whether a connection stands or not.
class AcceptorNet : public Acceptor<ServiceNet> {
public:
    AcceptorNet();
    explicit AcceptorNet(int port);
    // `log` off silences every line of the link and of this acceptor.
    AcceptorNet(int port, bool log);

    // Takes effect at the next bind (the next Activate()) for the address,
    // at once for the peers.
    void SetAccessPolicy(const AccessPolicy& policy) { policy_ = policy; }
    const AccessPolicy& GetAccessPolicy() const { return policy_; }

    unsigned short GetPort() const { return port_; }
    // The address the listening socket is bound to, with the port the
    // system chose for port 0; 0.0.0.0:0 while not bound.
    INet4::Addr ListeningAddress() const;

protected:
    int OpenSocket() override;
    int BindTo(int fd) override;
    Fd AcceptPeer(int fd, INet4::Addr& peer) override;
    bool Admit(const INet4::Addr& peer) override;

private:
    unsigned short port_ = 0;
    AccessPolicy policy_;
};

// The kernel's view of a TCP connection, as the connection check reads it.
// Tests replace it to play a dead link.
class TcpProbe {
public:
    struct Info {
        unsigned char state;    // TCP_ESTABLISHED is 1
        unsigned char ca_state; // congestion avoidance: Open is 0
    };

    virtual ~TcpProbe() = default;
    // TCP_INFO; false, errno set, when the query fails.
    virtual bool GetInfo(int fd, Info& info);
    // The pending socket error, which reading clears; false, errno set, when
    // the query fails.
    virtual bool GetPendingError(int fd, int& error);
    // Keep-alive on, with the idle time and interval in seconds and the
    // count of unanswered probes; failures go unnoticed.
    virtual void SetKeepAlive(int fd, int idle, int interval, int count);

    // The one that asks the kernel.
    static TcpProbe& system();
};

// The acceptor of the controller port: an AcceptorNet that checks the
// standing connection every 1000 ms and drops it when the kernel reports it
// no longer established or in error. When a newcomer has been refused it
// watches closely: fast keep-alive probing, and a drop once the congestion
// state has been abnormal at two checks, so that a controller that lost its
// old connection can take over instead of waiting for it to time out.
//
//   check state      event                                  action                              next
//   Idle             refusal                                countdown 2, fast keep-alive        CheckConnection
//   CheckConnection  refusal                                nothing                             CheckConnection
//   CheckConnection  check: congestion state Open           normal keep-alive                   Idle
//   CheckConnection  check: abnormal, countdown left        countdown lowered                   CheckConnection
//   CheckConnection  check: abnormal, countdown spent       " closed: tcp socket change ca_state."  drop
//   either           check: not established, socket error   the matching line                   drop
//   either           drop                                   normal keep-alive, Disconnect()     Idle
class AcceptorNetCheckConnection : public AcceptorNet {
public:
    enum class CheckConnectionState { Idle = 0, CheckConnection = 1 };

    static constexpr unsigned check_period = 1000;
    static constexpr int countdown_start = 2;

    AcceptorNetCheckConnection();
    explicit AcceptorNetCheckConnection(int port);
    AcceptorNetCheckConnection(int port, bool log);
    ~AcceptorNetCheckConnection() override;

    // Null restores the kernel's.
    void SetProbe(TcpProbe* probe) { probe_ = probe ? probe : &TcpProbe::system(); }
    CheckConnectionState GetCheckState() const { return check_state_; }

    void CheckConnection();

protected:
    bool ImplActivate() override;
    void ImplDeactivate() override;
    void ImplOnDisconnect() override;
    void ImplRefuseConnection() override;
    void ImplConnected(Fd socket) override;

    void SetupKeepAlive(bool fast);
    void OnCheckConnectionTimeout(Timer*) { CheckConnection(); }

private:
    Timer check_;
    Fd connection_;
    CheckConnectionState check_state_ = CheckConnectionState::Idle;
    int countdown_ = 0;
    TcpProbe* probe_ = &TcpProbe::system();
};

} // namespace Control

#endif
