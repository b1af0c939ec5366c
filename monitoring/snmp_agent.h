#ifndef KELVORD_MONITORING_SNMP_AGENT_H
#define KELVORD_MONITORING_SNMP_AGENT_H

#include "control/service.h"
#include "framework/config/reader.h"
#include "framework/inet4.h"
#include "framework/log_rate_limit.h"
#include "framework/timer.h"
#include "messages/mon.h"

#include <cstdint>
#include <string>

// Told when an agent link has connected: the monitoring service answers with
// a full push of its values.
class ISnmpAgentNotify {
public:
    virtual ~ISnmpAgentNotify() = default;
    virtual void OnSnmpAgentConnect(std::string const& /*name*/) {}
};

// One outgoing link to an SNMP agent process, configured by one block of
// section "snmpagent" (keys "host" as "a.b.c.d:port" and "name"). It carries
// MON messages in aligned PER, one per TPKT frame; the gateway sends snmp-set
// batches, trap receiver lists and pings, and takes whatever comes back only
// as a sign of life:
//
//   state       event                         effect                                   next
//   Idle        Activate, host with a port    connector made and started               Connecting
//   Idle        Activate, no port/bad block   nothing (the reader says why)            Idle
//   Connecting  connector connects            ": connected.", lastReceived := now,     Connected
//                                             listener told
//   Connected   Send / Command                encoded, framed, written; ping timer
//                                             re-armed (5000 ms); when now - lastReceived
//                                             > 30000 ms (signed): ": ping timeout !!!"
//                                             and the link is disconnected
//   Connected   ping timer                    a ping command is sent (as above)
//   Connected   frame received                lastReceived := now; decoded; a command
//                                             from the agent logged, the rest ignored
//   Connected   connection ends               ": connection lost, ..." ping timer off  Connecting
//   not Conn.   Send / Command                dropped silently                         unchanged
//
// The silent agent is found only when something is sent: there is no timer
// of its own for the drop. As the ping leaves every 5000 ms, that is soon
// enough.
class SnmpAgentInstance : public Control::Notify {
public:
    // Bits: they also form the masks of the item table.
    enum MonitoringAddressType : int { none = 0, zurkgw = 1, zelq = 2, zurkgwQv = 4 };
    static const IniFile::Symbol<MonitoringAddressType> monitoringAddressTypes[];

    static constexpr unsigned pingInterval = 5000;
    static constexpr int32_t receiveTimeout = 30000;

    SnmpAgentInstance();
    ~SnmpAgentInstance() override;
    SnmpAgentInstance(const SnmpAgentInstance&) = delete;
    SnmpAgentInstance& operator=(const SnmpAgentInstance&) = delete;

    void Activate(IniFile::SubSection& config);

    void Bind(ISnmpAgentNotify* l) { listener = l; }
    void UnBind() { listener = nullptr; }

    void Command(MON::Command const& command);
    void Send(MON::Message const& message);
    void SetPingTimer();
    void OnPingTimer(Timer*);

    void OnConnect() override;
    void OnDisconnect() override;
    void OnMessage(char const* data, int length) override;

    MonitoringAddressType GetAddressType() const { return addressType; }
    std::string const& GetName() const { return name; }
    std::string const& GetLogName() const { return logName; }
    INet4::Addr const& GetAddress() const { return address; }
    // The link, or null while idle.
    Control::Service* GetService() const { return service; }
    bool IsConnected() const { return service && service->IsConnected(); }

private:
    void OnMessage(MON::Message const& message);
    void OnResponse(MON::Response const&) {}
    void OnSignal(MON::Signal const&) {}

    Control::Service* service = nullptr;
    MonitoringAddressType addressType = none;
    std::string name;
    std::string logName;
    INet4::Addr address;
    uint32_t lastReceived = 0;
    Timer pingTimer;
    ISnmpAgentNotify* listener = nullptr;
    // What the agent sends that cannot be taken.
    LogRateLimit receiveErrors;
};

#endif
