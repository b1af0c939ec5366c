#ifndef KELVORD_MONITORING_MONITORING_CTL_H
#define KELVORD_MONITORING_MONITORING_CTL_H

#include "board/device_file.h"
#include "core/ctrl_server.h"
#include "framework/timer.h"
#include "messages/lgcp.h"
#include "messages/mon.h"
#include "monitoring/data_holder.h"
#include "monitoring/snmp_agent.h"
#include "monitoring/snmp_agent_ctrl.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace IniFile {
class File;
}

// The board monitoring service: the last service of the command server. It
// watches the board on three timers, keeps what it finds in its status holder
// (which publishes it as files under "/var/monitoring/"), takes the
// controller's display command, drives the eight E1 LEDs through "/dev/hal",
// tells the controller the power status, and pushes every value that changes
// to the SNMP agent links it owns.
//
//   timer / call          checks, in order                         period
//   background            versions, configuration archive, framers 1000 ms, then 60000 ms
//   power                 power, DIP switch, network interfaces    2000 ms
//   controller            controller                               5000 ms
//   OnConnect             power; the power signal; controller
//   OnDisconnect          controller files cleared; controller
//   agent link connects   one full push of every value, deferred
//
// Each period runs from the end of the callback. "/dev/hal" is opened at its
// first use (a missing device makes the LED, DIP and power work do nothing,
// silently, and the next use tries again); opening it switches every LED off.
//
// The LED octet holds two bits per E1 framer e: bit 2e its link LED (lit
// while the link is down), bit 2e+1 its line LED (lit while the line is up).
//
// Every display command is answered with success: the controller only
// reports, and a status file that cannot be written is the board's business,
// which the holder logs.
class MonitoringCtl : public CtrlSrv::Service, public ISnmpAgentNotify {
public:
    static constexpr unsigned bkgFirst = 1000;
    static constexpr unsigned bkgPeriod = 60000;
    static constexpr unsigned powerPeriod = 2000;
    static constexpr unsigned controllerPeriod = 5000;

    // The item ids of the values pushed to the agents.
    enum Item : int {
        driverBuild = 0,
        softwareBuild = 1,
        powerStatusItem = 2,
        controllerStatusItem = 3,
        gatewayDip = 4,
        gatewayConfigVersion = 5,
        boardStatusItem = 6,
        boardVersion = 7,
        boardType = 8,
        phonePanelSV = 9,
        routerTermCnt = 17,
        controllerTermCnt = 18,
        serverTermCnt = 19,
        boardTermCnt = 20,
        framerCarrier = 21,
        statusBuildVersion = 27,
        statusFPGAVersion = 28,
        statusBootVersion = 29,
        statusBoardVersion = 30,
        netIfName = 31,
        netIfAdmin = 32,
        netIfOper = 33,
    };

    static MonitoringCtl& instance();

    // Public for tests, which build their own on a path root of their own.
    MonitoringCtl();
    ~MonitoringCtl() override;

    // The agent links of section "snmpagent" (none without it) are made and
    // start connecting; the service hears of each connect.
    void Configure(IniFile::File& file);

    void OnConnect() override;
    void OnDisconnect() override;
    bool OnCommand(const LGCP::Command& command) override;
    void OnSnmpAgentConnect(std::string const& name) override;

    void OnDisplayCMD(const LGCP::DisplayParams& params);
    // The result of the LED request (callers need not look).
    int setFramerLed(const LGCP::FramerInfo& info);
    // Whether "/dev/hal" is open, opening it when it is not.
    bool IsOpen();
    void sendPowerStatus();

    // The checks.
    void doPowerCheck();
    void doDipCheck();
    void doNetIfCheck();
    void doVersionsCheck();
    void doConfigCheck();
    void doFramerCheck();
    void doControllerCheck();

    // The pushers: each queues its values on the agent links.
    void sendSnmpDriverBuild();
    void sendSnmpSoftwareBuild();
    void sendSnmpPowerStatus();
    void sendSnmpControllerStatus();
    void sendSnmpGatewayDip();
    void sendSnmpGatewayConfigVersion();
    void sendSnmpStatusBuildVersion();
    void sendSnmpStatusFPGAVersion();
    void sendSnmpStatusBootVersion();
    void sendSnmpStatusBoardVersion();
    void sendSnmpBoardStatus(const LGCP::BoardStatusParams& record);
    void sendSnmpBoardStatuses();
    void sendSnmpEmPhoneStatus(const LGCP::EmPhoneStatusParams& record);
    void sendSnmpEmPhoneStatuses();
    void sendSnmpRouterTermCnt();
    void sendSnmpControllerTermCnt();
    void sendSnmpServerTermCnt();
    void sendSnmpBoardTermCnt();
    void sendSnmpFramerStatus(const FramerDataHolder& framer);
    void sendSnmpFramerStatus();
    void sendSnmpNetIfStatus(const NetIfDataHolder& netIf);
    void sendSnmpNetIfStatus();
    void sendSnmpTrapReceivers();
    void sendSnmpCommands();
    void sendSnmpCommands(const MON::SnmpSetCommands& commands);
    // The full push.
    void OnDpcSend();

    // The driver version text of a first line of "/proc/voice/version":
    // "<2nd> [<3rd> <4th>]", "<2nd> [<3rd>]", or "none".
    static std::string driverVersionText(const char* line);
    // The configuration archive name's version and stamp, each left as it
    // was when the name does not hold it. False for a name that is no archive.
    static bool parseConfigName(const char* name, uint32_t& version, uint64_t& stamp);

    MonitoringDataHolder& getHolder() { return holder; }
    SnmpAgentCtrl& getAgents() { return snmpAgents; }
    uint8_t getLedState() const { return ledState; }
    bool isPushPending() const { return sendDpc.IsActive(); }

    // "monitoring: "
    void PutHeader(std::ostream& os) const;

private:
    void onBkgCheckTimer();
    void onPowerCheckTimer();
    void onControllerCheckTimer();
    // One octet request on "/dev/hal"; false when it failed.
    bool halRequest(unsigned long request, uint8_t& octet);
    void sendTermCnt(int owner, int item);

    Board::DeviceFile hal;
    MonitoringDataHolder holder;
    SnmpAgentCtrl snmpAgents;
    Timer bkgTimer;
    Timer powerTimer;
    Timer controllerTimer;
    uint8_t ledState = 0;
    Dpc sendDpc;
};

#endif
