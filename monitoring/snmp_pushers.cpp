// The value pushers of the monitoring service: every value it knows, as the
// text an SNMP agent takes, queued under its item id and row index.

#include "framework/diag/version.h"
#include "monitoring/monitoring_ctl.h"
#include "platform/paths.h"

#include <cstdio>
#include <cstring>
#include <list>
#include <string>
#include <vector>

namespace {

// A number as its 32 bits unsigned: -1 is 4294967295.
std::string unsignedText(long long value)
{
    // Truncated to 32 bits and then read as unsigned: 4294967296 gives 0.
    return std::to_string(static_cast<unsigned int>(value));
}

std::string decimalText(long long value)
{
    // Printed as int, so only values that fit in an int print unchanged.
    return std::to_string(static_cast<int>(value));
}

std::string flagText(bool value)
{
    return value ? "1" : "0";
}

} // namespace

std::string MonitoringCtl::driverVersionText(const char* line)
{
    // Runs of spaces separate the tokens; each token then loses the white
    // space at both its ends, and may become empty.
    std::vector<std::string> tokens;
    // For "drv 3.4 x86 smp\n" the tokens are drv, 3.4, x86 and smp, with the newline trimmed,
    // giving "3.4 [x86 smp]". For "drv 3.4 x86 \n" the fourth token is empty, giving "3.4 [x86 ]".
    const char* at = line;
    while (*at) {
        while (*at == ' ')
            ++at;
        // Only trailing spaces were left, and they add no token.
        if (!*at)
            break;
        const char* end = std::strchr(at, ' ');
        if (!end)
            end = at + std::strlen(at);
        std::string token(at, end);
        static const char white[] = " \t\n\r\f\v";
        size_t first = token.find_first_not_of(white);
        // A token that is only white space, such as a lone trailing "\n", becomes empty but is
        // still counted.
        token = first == std::string::npos ? std::string() : token.substr(first, token.find_last_not_of(white) - first + 1);
        tokens.push_back(token);
        at = end;
    }
    // The first token is never shown, and tokens past the fourth are dropped.
    if (tokens.size() >= 4)
        return tokens[1] + " [" + tokens[2] + " " + tokens[3] + "]";
    if (tokens.size() == 3)
        return tokens[1] + " [" + tokens[2] + "]";
    return "none";
}

void MonitoringCtl::sendSnmpDriverBuild()
{
    // The "e" mode is glibc's close-on-exec flag; when the file cannot be opened, nothing is
    // queued.
    std::FILE* in = std::fopen(Platform::path("/proc/voice/version").c_str(), "re");
    if (!in)
        return;
    // fgets reads at most 127 characters of the first line, and only that line is used.
    char line[128] = {};
    if (std::fgets(line, sizeof line, in))
        snmpAgents.Send(driverBuild, driverVersionText(line));
    std::fclose(in);
}

void MonitoringCtl::sendSnmpSoftwareBuild()
{
    snmpAgents.Send(softwareBuild, Version::current.tag());
}

void MonitoringCtl::sendSnmpPowerStatus()
{
    // The status goes through asInt and prints unsigned, so a negative value prints as its 32-bit
    // two's complement.
    snmpAgents.Send(powerStatusItem, unsignedText(holder.getPowerStatus().asInt()));
}

void MonitoringCtl::sendSnmpControllerStatus()
{
    snmpAgents.Send(controllerStatusItem, unsignedText(holder.getSelfControllerStatus().asInt()));
}

void MonitoringCtl::sendSnmpGatewayDip()
{
    snmpAgents.Send(gatewayDip, unsignedText(holder.getDipValue()));
}

void MonitoringCtl::sendSnmpGatewayConfigVersion()
{
    snmpAgents.Send(gatewayConfigVersion, unsignedText(holder.getConfigVersion()));
}

void MonitoringCtl::sendSnmpStatusBuildVersion()
{
    snmpAgents.Send(statusBuildVersion, holder.getBuildVersion());
}

void MonitoringCtl::sendSnmpStatusFPGAVersion()
{
    snmpAgents.Send(statusFPGAVersion, holder.getFPGAVersion());
}

void MonitoringCtl::sendSnmpStatusBootVersion()
{
    snmpAgents.Send(statusBootVersion, holder.getBootVersion());
}

void MonitoringCtl::sendSnmpStatusBoardVersion()
{
    snmpAgents.Send(statusBoardVersion, holder.getBoardVersion());
}

void MonitoringCtl::sendSnmpBoardStatus(const LGCP::BoardStatusParams& record)
{
    // Board rows use the controller's position as it is, unlike phone ids.
    const int index = record.get_position().getValue();
    snmpAgents.Send(boardStatusItem, index, decimalText(record.get_status().asInt()));
    snmpAgents.Send(boardVersion, index, std::string(record.get_version()));
    snmpAgents.Send(boardType, index, decimalText(record.get_type().asInt()));
}

void MonitoringCtl::sendSnmpBoardStatuses()
{
    for (const LGCP::BoardStatusParams& record : holder.GetBoardStatus())
        sendSnmpBoardStatus(record);
}

void MonitoringCtl::sendSnmpEmPhoneStatus(const LGCP::EmPhoneStatusParams& record)
{
    // Phones are numbered from 0 by the controller, rows from 1 by SNMP.
    const int index = int(static_cast<unsigned int>(record.get_id().getValue()) + 1u);
    // Listed in the column order of emPhonePanelSoftVer to emPhoneBaseStatus, because item++ below
    // gives them consecutive item ids starting at phonePanelSV. Reordering the list puts values
    // into other columns.
    const std::string texts[] = {
        std::string(record.get_panelSV()),
        std::string(record.get_ctrlSV()),
        std::string(record.get_fpgaSV()),
        decimalText(record.get_status().asInt()),
        decimalText(record.get_powerStatus().asInt()),
        decimalText(record.get_mode().asInt()),
        decimalText(record.get_hookStatus().asInt()),
        decimalText(record.get_baseStatus().asInt()),
    };
    int item = phonePanelSV;
    for (const std::string& text : texts)
        snmpAgents.Send(item++, index, text);
}

void MonitoringCtl::sendSnmpEmPhoneStatuses()
{
    for (const LGCP::EmPhoneStatusParams& record : holder.GetEmPhoneStatus())
        sendSnmpEmPhoneStatus(record);
}

void MonitoringCtl::sendTermCnt(int owner, int item)
{
    for (const LGCP::TermCounter& counter : holder.GetTermCounters()) {
        if (counter.get_owner().asInt() != owner)
            continue;
        // Counters that do not belong to a board fill row 0 of their column.
        int index = 0;
        if (owner == LGCP::TermCounterOwner::extBoard) {
            // A board's counter without its board cannot name its row.
            if (!counter.ownerId_isPresent())
                continue;
            index = counter.get_ownerId().getValue();
        }
        snmpAgents.Send(item, index, unsignedText(counter.get_cnt().getValue()));
    }
}

void MonitoringCtl::sendSnmpRouterTermCnt()
{
    sendTermCnt(LGCP::TermCounterOwner::router, routerTermCnt);
}

void MonitoringCtl::sendSnmpControllerTermCnt()
{
    sendTermCnt(LGCP::TermCounterOwner::controller, controllerTermCnt);
}

void MonitoringCtl::sendSnmpServerTermCnt()
{
    sendTermCnt(LGCP::TermCounterOwner::server, serverTermCnt);
}

void MonitoringCtl::sendSnmpBoardTermCnt()
{
    sendTermCnt(LGCP::TermCounterOwner::extBoard, boardTermCnt);
}

void MonitoringCtl::sendSnmpFramerStatus(const FramerDataHolder& framer)
{
    const int index = framer.framerNumber();
    // In the column order e1Connected to e1PosSlipCount, matched to consecutive ids starting at
    // framerCarrier by item++ below.
    const std::string texts[] = {
        flagText(framer.carrier()),
        framer.stateText(),
        flagText(framer.lossOfSignal()),
        flagText(framer.lossOfFrameAlignment()),
        decimalText(framer.slipNegative()),
        decimalText(framer.slipPositive()),
    };
    int item = framerCarrier;
    for (const std::string& text : texts)
        snmpAgents.Send(item++, index, text);
}

void MonitoringCtl::sendSnmpFramerStatus()
{
    for (const FramerDataHolder& framer : holder.GetFramers())
        sendSnmpFramerStatus(framer);
}

void MonitoringCtl::sendSnmpNetIfStatus(const NetIfDataHolder& netIf)
{
    const int index = netIf.ifIndex();
    // The row is the interface index kept from start-up, and the name sent is the one found then.
    snmpAgents.Send(netIfOper, index, decimalText(netIf.operStatus()));
    snmpAgents.Send(netIfAdmin, index, decimalText(netIf.adminStatus()));
    snmpAgents.Send(netIfName, index, netIf.ifName());
}

void MonitoringCtl::sendSnmpNetIfStatus()
{
    for (const NetIfDataHolder& netIf : holder.GetNetIfs())
        sendSnmpNetIfStatus(netIf);
}

void MonitoringCtl::sendSnmpTrapReceivers()
{
    const std::vector<std::string>& hosts = holder.GetTrapHosts();
    // Copied into a list for SendTrapsink; an empty host list sends no command.
    snmpAgents.SendTrapsink(std::list<std::string>(hosts.begin(), hosts.end()));
}

void MonitoringCtl::sendSnmpCommands()
{
    // The controller's own set list goes out at once, not through the batches.
    snmpAgents.Send(holder.GetSnmpCommands());
}

void MonitoringCtl::sendSnmpCommands(const MON::SnmpSetCommands& commands)
{
    snmpAgents.Send(commands);
}

// Pushes every known value. The trap receivers and the controller's set list go out at once. The
// queued item values leave only when snmpAgents runs its own flush on the next loop pass, so they
// arrive after both.
void MonitoringCtl::OnDpcSend()
{
    sendSnmpTrapReceivers();
    sendSnmpDriverBuild();
    sendSnmpSoftwareBuild();
    sendSnmpPowerStatus();
    sendSnmpControllerStatus();
    sendSnmpGatewayDip();
    sendSnmpGatewayConfigVersion();
    sendSnmpStatusBuildVersion();
    sendSnmpStatusFPGAVersion();
    sendSnmpStatusBootVersion();
    sendSnmpStatusBoardVersion();
    sendSnmpBoardStatuses();
    sendSnmpEmPhoneStatuses();
    sendSnmpRouterTermCnt();
    sendSnmpControllerTermCnt();
    sendSnmpServerTermCnt();
    sendSnmpBoardTermCnt();
    sendSnmpFramerStatus();
    sendSnmpNetIfStatus();
    sendSnmpCommands();
    sendDpc.Deactivate();
}
