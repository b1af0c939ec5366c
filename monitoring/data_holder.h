#ifndef KELVORD_MONITORING_DATA_HOLDER_H
#define KELVORD_MONITORING_DATA_HOLDER_H

#include "framework/inet4.h"
#include "framework/log_rate_limit.h"
#include "messages/hsp.h"
#include "messages/lgcp.h"
#include "messages/mon.h"
#include "messages/term.h"
#include "monitoring/framer_status.h"
#include "monitoring/netif_status.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

// The memory of the monitoring service: the last known value of everything
// the board checks read and everything the controller reports with its
// display command, and whether a new value differs from it. Each change is
// published as a small file under "/var/monitoring/" for the other programs
// of the board:
//
//   dip                      DIP switch value in decimal
//   powerstatus              one digit: 0 unknown, 1 standby, 2 main, 3 both
//   config_version           "%08x-%016llx": configuration version and stamp
//   board<position>          three lines: status, version octets, type
//   emphone<id>              eight lines: panel, control and FPGA versions,
//                            status, power, mode, hook and base states
//   term_cnts/router         the counter in decimal (so controller, server,
//   term_cnts/board<id>      and one per extension board)
//   controller/<ip>/status   the controller status number
//   controller/self          link to the directory of the gateway's own address
//   <section>/<index>/<name> the text of a named value set by the controller
//
// Only the board and phone files end their lines with 0x0A. The files are rewritten in
// place (truncated, then written), so a reader may see one half-written. The
// top level of "/var/monitoring/" is emptied when the holder is built and when
// it goes, so the top-level files describe only the running process; what
// lies in the subdirectories outlives it.
//
// All paths here are system paths; they are opened under the path root.
class MonitoringDataHolder {
public:
    // What a status saver is given: nothing (it reads the holder), a record
    // or text to write, or a counter value, which is kept whole.
    using SaveStatusArg = std::variant<std::monostate, const LGCP::BoardStatusParams*,
                                       const LGCP::EmPhoneStatusParams*, const HSP::ControllerStatus*, long long>;
    using Saver = void (MonitoringDataHolder::*)(std::FILE* file, const SaveStatusArg* arg);

    static const char* const monitoringDirectory;  // "/var/monitoring/"
    static const char* const termCountersDirectory; // "/var/monitoring/term_cnts/"
    static const char* const controllersDirectory;  // "/var/monitoring/controller/"
    // Framers are looked for at the driver's paths 0 to 3, interfaces at the
    // kernel's indices 0 to 15.
    static constexpr int framerPaths = 4;
    static constexpr int lastInterfaceIndex = 15;

    MonitoringDataHolder();
    ~MonitoringDataHolder();

    MonitoringDataHolder(const MonitoringDataHolder&) = delete;
    MonitoringDataHolder& operator=(const MonitoringDataHolder&) = delete;

    // The board's own values: on a difference the value is stored, its file
    // rewritten and true returned, also when the file could not be written.
    bool setDipValue(int value);
    bool setPowerStatus(const LGCP::POWERStatus& status);
    bool setConfigVersion(uint32_t version, uint64_t stamp);
    // Versions are only stored: no file.
    bool setBuildVersion(std::string text);
    bool setFPGAVersion(std::string text);
    bool setBootVersion(std::string text);
    bool setBoardVersion(std::string text);

    // The display command's records.
    void setDisplayStatus(const LGCP::DisplayParams& params);
    void setBoardStatus(const LGCP::BoardInfo& info);
    void setEmPhoneInfo(const LGCP::EmPhoneInfo& info);
    void setTermCounter(const LGCP::TermCounter& counter);
    void setSnmpTrapReceivers(const ASN1::SEQUENCE_OF<ASN1::IA5String>& receivers);
    void setSnmpCommands(const MON::SnmpSetCommands& commands);
    // A framer display only drives the LEDs: nothing is kept.
    void setFramerStatusChanged(const LGCP::FramerInfo& info);
    // True when the status recorded for that host changed and the host is the
    // gateway's own address.
    bool setControllerStatus(const LGCP::ControllerInfo& info);

    void CheckForMonControllerDir(const INet4::Addr& address);
    // Removes the "board*" files and forgets the board records: the
    // controller that reported them is gone.
    void ClearControllerFiles();

    // The file writer: opens `path` for writing, creating or truncating it,
    // and runs the saver on it; a file that cannot be opened is logged.
    void SaveStatusToFile(const char* path, Saver saver, const SaveStatusArg* arg);
    // Makes the directory `path` unless it is there; a failure is logged.
    void CheckForMonDir(const char* path);
    // Removes the entries directly under "/var/monitoring/": files, links
    // and empty directories.
    void ClearMonitorFiles();

    int updateControllerPID();

    const INet4::Addr& getSelfHostAddress() const { return selfAddress; }
    const HSP::ControllerStatus& getSelfControllerStatus() const { return selfControllerStatus; }
    const LGCP::POWERStatus& getPowerStatus() const { return powerStatus; }
    int32_t getDipValue() const { return dipValue; }
    uint32_t getConfigVersion() const { return configVersion; }
    uint64_t getConfigStamp() const { return configStamp; }
    const std::string& getBuildVersion() const { return buildVersion; }
    const std::string& getFPGAVersion() const { return fpgaVersion; }
    const std::string& getBootVersion() const { return bootVersion; }
    const std::string& getBoardVersion() const { return boardVersion; }
    const std::vector<LGCP::ControllerInfo>& GetControllers() const { return controllers; }
    const std::vector<LGCP::BoardStatusParams>& GetBoardStatus() const { return boards; }
    const std::vector<LGCP::EmPhoneStatusParams>& GetEmPhoneStatus() const { return phones; }
    const std::vector<LGCP::TermCounter>& GetTermCounters() const { return termCounters; }
    const std::vector<std::string>& GetTrapHosts() const { return trapHosts; }
    const MON::SnmpSetCommands& GetSnmpCommands() const { return snmpCommands; }
    std::vector<FramerDataHolder>& GetFramers() { return framers; }
    const std::vector<FramerDataHolder>& GetFramers() const { return framers; }
    std::vector<NetIfDataHolder>& GetNetIfs() { return netIfs; }
    const std::vector<NetIfDataHolder>& GetNetIfs() const { return netIfs; }

    // The status savers.
    void DipStatusSaver(std::FILE* file, const SaveStatusArg* arg);
    void PowerStatusSaver(std::FILE* file, const SaveStatusArg* arg);
    void ConfigVersionSaver(std::FILE* file, const SaveStatusArg* arg);
    void BoardStatusSaver(std::FILE* file, const SaveStatusArg* arg);
    void PhoneStatusSaver(std::FILE* file, const SaveStatusArg* arg);
    void TermCounterSaver(std::FILE* file, const SaveStatusArg* arg);
    void ControllerStatusSaver(std::FILE* file, const SaveStatusArg* arg);
    void StringParamSaver(std::FILE* file, const SaveStatusArg* arg);

private:
    void findSelfAddress();
    void findFramers();
    void findNetIfs();
    void mergeBoard(const LGCP::BoardStatusParams& record);
    void mergePhone(const LGCP::EmPhoneStatusParams& record);
    void mergeSnmpCommand(const MON::SnmpSetCommand& command);
    void writeSnmpCommand(const MON::SnmpSetCommand& command);

    std::string builtRoot;
    // The failures of the status files, and the trace lines that follow the
    // controller's reports.
    LogRateLimit fileFailures;
    LogRateLimit traceLines;
    INet4::Addr selfAddress;
    HSP::ControllerStatus selfControllerStatus;
    int controllerPid;
    std::vector<LGCP::ControllerInfo> controllers;
    LGCP::POWERStatus powerStatus;
    std::vector<LGCP::BoardStatusParams> boards;
    std::vector<LGCP::EmPhoneStatusParams> phones;
    std::vector<LGCP::TermCounter> termCounters;
    std::vector<std::string> trapHosts;
    int32_t dipValue;
    uint64_t configStamp;
    uint32_t configVersion;
    std::string buildVersion;
    std::string fpgaVersion;
    std::string bootVersion;
    std::string boardVersion;
    MON::SnmpSetCommands snmpCommands;
    std::string snmpValue;
    std::vector<FramerDataHolder> framers;
    std::vector<NetIfDataHolder> netIfs;
};

#endif
