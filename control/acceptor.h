#ifndef KELVORD_CONTROL_ACCEPTOR_H
#define KELVORD_CONTROL_ACCEPTOR_H

#include "control/listen_watch.h"
#include "control/service.h"
#include "framework/fd.h"
#include "framework/log_rate_limit.h"
#include "framework/timer.h"

namespace Control {

// The listening half shared by the TCP and the local-socket acceptor: one
// peer at a time on one listening socket.
//
//   Activate()     socket, bind, listen, poll
//   no socket      "can't create socket:..." and a new try every 5000 ms
//   bind fails     "can't bind to socket: ..." and a new try every 5000 ms
//   listen fails   "can't listen socket: ..." and a new try, on a fresh socket, every 5000 ms
//   accept finds no descriptor or memory (EMFILE, ENFILE, ENOBUFS, ENOMEM)
//                  "can't accept connection: ..." (rate-limited); the socket
//                  is not polled for 5000 ms, as the waiting peer would make
//                  the loop spin (the rule of ListenWatch)
//   peer arrives   taken while no connection stands; refused while one does
//                  (the refusal lines rate-limited)
//   connection ends  nothing: the socket is still polled, the next peer is taken
//   Deactivate()   timer, event and listening socket released; a standing
//                  connection stays up
//
// `Link` is ServiceNet or ServiceUnix: it names the peer type and the
// Connected() that takes an accepted socket.
template <class Link>
class Acceptor : public Link {
public:
    using Peer = typename Link::Peer;

    // The wait before a new try at a socket, bind or accept that failed.
    static constexpr unsigned rebind_wait = ListenWatch::wait;

    ~Acceptor() override;

protected:
    explicit Acceptor(const char* event_name);

    bool ImplActivate() override;
    void ImplDeactivate() override;
    void ImplOnDisconnect() override {}

    // Hooks for derived acceptors: a peer refused while a connection stands,
    // and the socket of a peer just taken (after the link has it).
    virtual void ImplRefuseConnection() {}
    virtual void ImplConnected(Fd) {}

    // What differs between transports. OpenSocket: a new listening socket
    // with its options, or -1 with errno. BindTo: bind's result, errno set.
    // AcceptPeer: the next pending peer (invalid when none). Admit: whether a
    // peer may be taken at all; one refused here writes its own line.
    virtual int OpenSocket() = 0;
    virtual int BindTo(int fd) = 0;
    virtual Fd AcceptPeer(int fd, Peer& peer) = 0;
    virtual bool Admit(const Peer&) { return true; }

    void BindSocket();
    void OnTimeout(Timer*) { BindSocket(); }
    void OnSocketEvent(int fd, short revents);

    const Fd& listening_socket() const { return listening_; }

    // The lines of refused peers: any host that reaches the port can ask
    // for one per connection attempt.
    LogRateLimit refusals_;

private:
    bool Open();
    void RetryLater();

    Fd listening_;
    Timer rebind_;
    ListenWatch listen_;
};

} // namespace Control

#endif
