#ifndef KELVORD_CORE_HEARTBEAT_H
#define KELVORD_CORE_HEARTBEAT_H

#include "core/ctrl_server.h"
#include "framework/timer.h"

#include <iosfwd>

// The first service of the command server: it answers ping and watches the
// controller. Every command that reaches the services (ping or not, claimed
// by a later service or by none) restarts a 120000 ms watchdog; on expiry
// "heartbeat timeout!!!" goes to the log stream and the controller link is
// dropped, so that a hung or vanished controller frees the gateway for the
// next one. A connect arms nothing: a controller that never sends a command
// is left alone. Frames that never reach the services (undecodable, not a
// command, slot above 1023) do not count as a sign of life.
class HeartBeatCtl : public CtrlSrv::Service {
public:
    static constexpr unsigned timeout = 120000;

    static HeartBeatCtl& instance();

    HeartBeatCtl() = default;

    void OnConnect() override {}
    // Stops the watchdog.
    void OnDisconnect() override;
    bool OnCommand(const LGCP::Command& command) override;

    void ResetTimeOut();
    bool IsWatching() const { return timer_.is_running(); }

    // "heartbeat: "
    void PutHeader(std::ostream& os) const;

private:
    void OnHeartbeatTimeout(Timer*);

    Timer timer_;
};

#endif
