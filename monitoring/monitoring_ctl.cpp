/*
 * Runs the board monitoring service as one static instance. The constructor hooks the device's
 * open callback, arms the three check timers and binds the deferred full push. Each timer callback
 * runs its checks and then re-arms itself. A display command is merged into the holder first,
 * then, by its alternative, it changes LEDs or is pushed to the SNMP agents. Every LED change goes
 * through ledState, which is written whole to the driver after each change.
 */
#include "monitoring/monitoring_ctl.h"

#include "board/device.h"
#include "board/hal_driver.h"
#include "framework/config/inifile.h"

#include <fcntl.h>

#include <ostream>

MonitoringCtl& MonitoringCtl::instance()
{
    static MonitoringCtl ctl;
    return ctl;
}

MonitoringCtl::MonitoringCtl() : hal("/dev/hal", O_RDWR, "monitoring: ")
{
    // A first open switches every LED off; a driver that came back after
    // going away is told the LEDs the service holds, as it knows nothing.
    hal.opened = [this](bool again) {
        if (!again)
            ledState = 0;
        uint8_t octet = ledState;
        halRequest(HAL_LED_WRITE, octet);
    };
    // The background timer starts at bkgFirst; its callback re-arms it at bkgPeriod.
    bkgTimer.set(bkgFirst, &MonitoringCtl::onBkgCheckTimer, this);
    powerTimer.set(powerPeriod, &MonitoringCtl::onPowerCheckTimer, this);
    controllerTimer.set(controllerPeriod, &MonitoringCtl::onControllerCheckTimer, this);
    sendDpc.Bind(this, &MonitoringCtl::OnDpcSend);
}

MonitoringCtl::~MonitoringCtl()
{
    // The agent links are unbound first, and the LEDs are switched off only while the device is
    // still open.
    snmpAgents.UnBind();
    if (hal.is_open()) {
        ledState = 0;
        uint8_t octet = 0;
        halRequest(HAL_LED_WRITE, octet);
        hal.close();
    }
    sendDpc.Deactivate();
}

void MonitoringCtl::Configure(IniFile::File& file)
{
    snmpAgents.CreateInstances(file["snmpagent"]);
    snmpAgents.Bind(this);
}

void MonitoringCtl::PutHeader(std::ostream& os) const
{
    os << "monitoring: ";
}

void MonitoringCtl::onBkgCheckTimer()
{
    doVersionsCheck();
    doConfigCheck();
    doFramerCheck();
    bkgTimer.set(bkgPeriod, &MonitoringCtl::onBkgCheckTimer, this);
}

void MonitoringCtl::onPowerCheckTimer()
{
    doPowerCheck();
    doDipCheck();
    doNetIfCheck();
    powerTimer.set(powerPeriod, &MonitoringCtl::onPowerCheckTimer, this);
}

void MonitoringCtl::onControllerCheckTimer()
{
    doControllerCheck();
    controllerTimer.set(controllerPeriod, &MonitoringCtl::onControllerCheckTimer, this);
}

void MonitoringCtl::OnConnect()
{
    // The power check sends the signal itself on a change, so the controller
    // may hear it twice; it must hear it at least once per connect.
    doPowerCheck();
    sendPowerStatus();
    doControllerCheck();
}

void MonitoringCtl::OnDisconnect()
{
    holder.ClearControllerFiles();
    doControllerCheck();
}

bool MonitoringCtl::OnCommand(const LGCP::Command& command)
{
    // Commands without a display part return false and are left to other handling; every display
    // command is answered with success.
    const LGCP::DisplayParams* display = command.find_display();
    if (!display)
        return false;
    OnDisplayCMD(*display);
    Success();
    return true;
}

void MonitoringCtl::OnDisplayCMD(const LGCP::DisplayParams& params)
{
    // The holder takes the command before any push or LED change below runs.
    holder.setDisplayStatus(params);
    if (const LGCP::FramerInfo* framer = params.find_framer()) {
        setFramerLed(*framer);
    } else if (const LGCP::BoardInfo* board = params.find_board()) {
        if (const LGCP::BoardStatusParams* status = board->find_boardStatus())
            sendSnmpBoardStatus(*status);
    } else if (const LGCP::EmPhoneInfo* phone = params.find_emPhone()) {
        if (const LGCP::EmPhoneStatusParams* status = phone->find_phoneStatus())
            sendSnmpEmPhoneStatus(*status);
    } else if (params.snmpTrapReceivers_isSelected()) {
        sendSnmpTrapReceivers();
    } else if (params.controller_isSelected()) {
        sendSnmpControllerStatus();
    } else if (params.termCounter_isSelected()) {
        sendSnmpRouterTermCnt();
        sendSnmpControllerTermCnt();
        sendSnmpServerTermCnt();
        sendSnmpBoardTermCnt();
    } else if (const MON::SnmpSetCommands* commands = params.find_snmp_set()) {
        sendSnmpCommands(*commands);
    }
}

bool MonitoringCtl::IsOpen()
{
    return hal.open();
}

bool MonitoringCtl::halRequest(unsigned long request, uint8_t& octet)
{
    // A closed device is not opened here and gives false. A failing ioctl reports the loss through
    // hal.lost().
    if (!hal.is_open())
        return false;
    if (Board::ioctl(hal.fd(), request, &octet) >= 0)
        return true;
    hal.lost();
    return false;
}

int MonitoringCtl::setFramerLed(const LGCP::FramerInfo& info)
{
    if (!IsOpen())
        return -1;
    const long e1 = long(info.get_e1().getValue());
    // Only framers 0 to 3 have LEDs; any other number, like a device that cannot be opened, gives
    // -1.
    if (e1 < 0 || e1 > 3)
        return -1;
    // For example, e1 = 2 gives link bit 1 << 4 = 0x10 and line bit 2 << 4 = 0x20.
    const uint8_t link = uint8_t(1u << (2 * e1));
    const uint8_t line = uint8_t(2u << (2 * e1));
    const LGCP::FramerInfoData& data = info.get_info();
    if (const ASN1::BOOLEAN* up = data.find_link()) {
        // The link LED is an alarm: lit while the link is down.
        if (bool(*up))
            ledState &= uint8_t(~link);
        else
            ledState |= link;
    } else if (const ASN1::BOOLEAN* up = data.find_line()) {
        // A line coming up shows its link as down until a link report says
        // otherwise; a line already up keeps its link LED.
        if (bool(*up)) {
            if (!(ledState & line))
                ledState |= link;
            ledState |= line;
        } else {
            // A line going down clears both of its LEDs.
            ledState &= uint8_t(~(line | link));
        }
    }
    // A copy is handed over, since the request takes the octet by reference.
    uint8_t octet = ledState;
    return halRequest(HAL_LED_WRITE, octet) ? 0 : -1;
}

void MonitoringCtl::sendPowerStatus()
{
    LGCP::Signal signal;
    signal.select_power() = holder.getPowerStatus();
    SendSignal(signal);
}

void MonitoringCtl::OnSnmpAgentConnect(std::string const&)
{
    // Only the push is scheduled here; OnDpcSend runs it later.
    sendDpc.Activate();
}
