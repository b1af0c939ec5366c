/*
 * Runs one configured link to an SNMP agent. Activate reads the block, builds the address, and
 * starts a ConnectorNet bound back to this object, whose callbacks then drive the link. A command
 * is wrapped in a MON message, PER-encoded and written. Each write re-arms the ping timer, and the
 * timer's expiry sends a ping through the same path. Each write also checks how long the agent has
 * been silent. A received frame refreshes lastReceived before it is decoded, and decoded responses
 * and signals reach handlers that do nothing.
 */
#include "monitoring/snmp_agent.h"

#include "asn1/coder_env.h"
#include "control/connector_net.h"
#include "framework/clock.h"
#include "monitoring/status_files.h"

#include <cstdlib>
#include <iostream>
#include <vector>

const IniFile::Symbol<SnmpAgentInstance::MonitoringAddressType> SnmpAgentInstance::monitoringAddressTypes[] = {
    {"zurkgw", zurkgw},
    {"zurkgw.qv", zurkgwQv},
    {"zelq", zelq},
    {nullptr, none},
};

SnmpAgentInstance::SnmpAgentInstance() = default;

SnmpAgentInstance::~SnmpAgentInstance()
{
    // The instance owns the connector made in Activate; the pointer stays null when Activate
    // stopped early.
    delete service;
    pingTimer.reset();
}

void SnmpAgentInstance::Activate(IniFile::SubSection& config)
{
    std::string host;
    IniFile::Reader reader("snmpagent: ", std::cerr);
    reader.mRequired.add(&host, "host");
    reader.mRequired.add(&name, "name");
    // The kind is read from the same "name" key as the name and matched against
    // monitoringAddressTypes.
    reader.mRequired.add(&addressType, "name", monitoringAddressTypes);
    if (!reader.parse(config))
        return;

    // "a.b.c.d:port": the port is whatever decimal number follows the first
    // colon (0 when none does); no colon, no port and no link.
    std::string::size_type colon = host.find(':');
    // With npos as the length, substr takes the whole host, so a host without a colon still sets
    // the address.
    if (!address.Assign(host.substr(0, colon))) {
        // Never the all-zero address that would reach this host.
        std::cerr << "snmpagent: agent " << name << ": host \"" << host
                  << "\" is not an IPv4 address; the agent is not connected" << std::endl;
        return;
    }
    if (colon == std::string::npos)
        return;
    long port = std::strtol(host.c_str() + colon + 1, nullptr, 10);
    if (port < 0)
        return;
    // Ports past 65535 wrap: 70000 becomes 4464.
    address.port(static_cast<unsigned short>(port % 65536));

    // The connector and the log name use the address as parsed, not the host text.
    std::string dotted = address.GetStrAddr();
    auto* connector = new Control::ConnectorNet(dotted, address.port());
    service = connector;
    logName = "snmpagent." + name + " " + dotted + ":" + std::to_string(address.port());
    service->service_name(logName);
    // Bound before Activate, so this object gets OnConnect and OnMessage from the first event on.
    service->Bind(this);
    service->Activate();
}

void SnmpAgentInstance::Command(MON::Command const& command)
{
    MON::Message message;
    message.set_pdu().select_command(command);
    Send(message);
}

void SnmpAgentInstance::Send(MON::Message const& message)
{
    // An idle or unconnected link drops the message before it is encoded.
    if (!service || !service->IsConnected())
        return;
    ASN1::CoderEnv env(ASN1::CoderEnv::PER);
    std::vector<char> octets;
    if (!ASN1::encode(message, &env, std::back_inserter(octets))) {
        std::clog << logName << ": encode MON message fail!!!" << std::endl;
        return;
    }
    service->Send(octets.data(), static_cast<int>(octets.size()));
    // Because the timer is re-armed on every write, a ping goes out only after pingInterval ms
    // without any other write.
    SetPingTimer();

    uint32_t now = Mux::milliseconds();
    // Unsigned subtraction stays right across the 32-bit millisecond wrap: lastReceived 0xFFFFF000
    // and now 0x00001000 give 8192.
    uint32_t elapsed = now - lastReceived;
    // Signed: a reception stamped after `now` (a clock step) is no silence.
    if (elapsed <= 0x7FFFFFFFu && static_cast<int32_t>(elapsed) > receiveTimeout) {
        std::clog << logName << ": ping timeout !!!" << " now=" << now << " stamp=" << lastReceived << std::endl;
        service->Disconnect();
    }
}

void SnmpAgentInstance::SetPingTimer()
{
    pingTimer.set(pingInterval, &SnmpAgentInstance::OnPingTimer, this);
}

void SnmpAgentInstance::OnPingTimer(Timer*)
{
    MON::Command ping;
    ping.select_ping();
    Command(ping);
}

void SnmpAgentInstance::OnConnect()
{
    std::clog << logName << ": connected." << std::endl;
    // Stamped here so the first silence check counts from the connect, not from a reception on an
    // earlier connection.
    lastReceived = Mux::milliseconds();
    if (listener)
        listener->OnSnmpAgentConnect(name);
}

void SnmpAgentInstance::OnDisconnect()
{
    std::clog << logName << ": connection lost, reset snmpagent instance" << std::endl;
    // Stops pings while the link is down; the next write re-arms the timer through SetPingTimer.
    pingTimer.reset();
}

void SnmpAgentInstance::OnMessage(char const* data, int length)
{
    // Any frame is a sign of life, also one that does not decode.
    lastReceived = Mux::milliseconds();
    MON::Message message;
    ASN1::CoderEnv env(ASN1::CoderEnv::PER);
    // A negative length is rejected before data + length is formed.
    if (length < 0 || !ASN1::decode(data, data + length, &env, message, true)) {
        Monitoring::logLine(receiveErrors, std::cerr, logName, ": receive : decode error!");
        return;
    }
    OnMessage(message);
}

void SnmpAgentInstance::OnMessage(MON::Message const& message)
{
    MON::PDU const& pdu = message.get_pdu();
    switch (pdu.currentSelection()) {
    case MON::PDU::response::id:
        OnResponse(pdu.get_response());
        break;
    case MON::PDU::signal::id:
        OnSignal(pdu.get_signal());
        break;
    default:
        Monitoring::logLine(receiveErrors, std::cerr, logName, ": receive unknown message type");
        break;
    }
}
