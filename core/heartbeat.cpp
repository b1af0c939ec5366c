/*
 * Keeps one function-local instance of a ping service: every command offered rearms a 120000 ms
 * watchdog, only ping is claimed and answered with success, and expiry asks the server to drop the
 * controller link.
 */
#include "core/heartbeat.h"

#include <iostream>

HeartBeatCtl& HeartBeatCtl::instance()
{
    static HeartBeatCtl heartbeat;
    return heartbeat;
}

void HeartBeatCtl::OnDisconnect()
{
    timer_.reset();
}

bool HeartBeatCtl::OnCommand(const LGCP::Command& command)
{
    ResetTimeOut();
    if (!command.ping_isSelected())
        return false;
    Success();
    return true;
}

void HeartBeatCtl::ResetTimeOut()
{
    timer_.set(timeout, &HeartBeatCtl::OnHeartbeatTimeout, this);
}

void HeartBeatCtl::OnHeartbeatTimeout(Timer*)
{
    std::clog << "heartbeat timeout!!!" << std::endl;
    if (CheckServer())
        server()->OnHeartbeatTimeout();
}

void HeartBeatCtl::PutHeader(std::ostream& os) const
{
    os << "heartbeat: ";
}
