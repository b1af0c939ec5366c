/*
 * Keeps the monitoring service's last known values and publishes each change as a file.
 * Construction records the path root and empties the top level of the monitoring folder. It then
 * sets impossible starting values, finds the board's own address, framers and interfaces, and
 * makes the monitoring folders. The dip, power and config setters compare, store, and rewrite
 * their file through SaveStatusToFile, which opens the path and runs a member-pointer saver on it.
 * The version setters only compare and store.
 */
#include "monitoring/data_holder.h"

#include "asn1/value.h"
#include "framework/net.h"
#include "framework/process.h"
#include "monitoring/status_files.h"
#include "platform/paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <list>

using Monitoring::directoryMode;
using Monitoring::logLine;
using Monitoring::writeText;

const char* const MonitoringDataHolder::monitoringDirectory = "/var/monitoring/";
const char* const MonitoringDataHolder::termCountersDirectory = "/var/monitoring/term_cnts/";
const char* const MonitoringDataHolder::controllersDirectory = "/var/monitoring/controller/";

namespace {

// Returns true only on a difference, so a repeated reading of the same text is not pushed again.
bool storeText(std::string& field, std::string text)
{
    if (field == text)
        return false;
    field = std::move(text);
    return true;
}

} // namespace

MonitoringDataHolder::MonitoringDataHolder()
{
    // Recorded first so the destructor can tell whether the process is still under the same root.
    builtRoot = Platform::root();
    // Clearing comes before the folders are made: it removes empty top-level folders, so running
    // it after would delete a freshly made, empty term_cnts.
    ClearMonitorFiles();

    // Values outside what any reading gives, so the first reading of every
    // source counts as a change.
    selfControllerStatus = HSP::ControllerStatus::unknown;
    controllerPid = -1;
    powerStatus = LGCP::POWERStatus::unknown;
    dipValue = -1;
    configStamp = ~uint64_t(0);
    configVersion = ~uint32_t(0);

    findSelfAddress();
    findFramers();
    findNetIfs();

    CheckForMonDir(monitoringDirectory);
    CheckForMonDir(termCountersDirectory);
}

MonitoringDataHolder::~MonitoringDataHolder()
{
    // A holder that outlives the path root it was built under (a test's,
    // ended before the process) leaves the tree now in use alone.
    if (Platform::root() == builtRoot)
        ClearMonitorFiles();
}

void MonitoringDataHolder::findSelfAddress()
{
    std::list<INet4::Addr> addresses;
    Net::ifconfig(addresses, Net::ifconfig_private);
    if (!addresses.empty()) {
        selfAddress = addresses.front();
        selfAddress.port(0);
    } else {
        selfAddress.Assign(htonl(INADDR_LOOPBACK));
    }
}

void MonitoringDataHolder::findFramers()
{
    // Each status path that exists gives a framer numbered one above its path index: path 0
    // becomes framer 1, path 3 becomes framer 4.
    for (int n = 0; n < framerPaths; ++n) {
        std::string path = FramerDataHolder::statusDirectory + std::to_string(n);
        struct stat status;
        if (stat(Platform::path(path).c_str(), &status) == 0)
            framers.emplace_back(n + 1, path);
    }
}

void MonitoringDataHolder::findNetIfs()
{
    std::vector<NetIfSampler::Interface> found;
    // When the interfaces cannot be listed, the holder has none and the interface check does
    // nothing.
    if (!NetIfSampler::current().interfaces(lastInterfaceIndex, found))
        return;
    // Entries whose index lies outside 0 to lastInterfaceIndex are dropped.
    for (const NetIfSampler::Interface& entry : found)
        if (entry.index >= 0 && entry.index <= lastInterfaceIndex)
            netIfs.emplace_back(entry.index, entry.name);
}

bool MonitoringDataHolder::setDipValue(int value)
{
    if (value == dipValue)
        return false;
    dipValue = value;
    SaveStatusToFile("/var/monitoring/dip", &MonitoringDataHolder::DipStatusSaver, nullptr);
    return true;
}

bool MonitoringDataHolder::setPowerStatus(const LGCP::POWERStatus& status)
{
    // Power statuses are compared by their integer values.
    if (status.asInt() == powerStatus.asInt())
        return false;
    powerStatus = status;
    SaveStatusToFile("/var/monitoring/powerstatus", &MonitoringDataHolder::PowerStatusSaver, nullptr);
    return true;
}

bool MonitoringDataHolder::setConfigVersion(uint32_t version, uint64_t stamp)
{
    if (version == configVersion && stamp == configStamp)
        return false;
    configVersion = version;
    configStamp = stamp;
    SaveStatusToFile("/var/monitoring/config_version", &MonitoringDataHolder::ConfigVersionSaver, nullptr);
    return true;
}

bool MonitoringDataHolder::setBuildVersion(std::string text)
{
    return storeText(buildVersion, std::move(text));
}

bool MonitoringDataHolder::setFPGAVersion(std::string text)
{
    return storeText(fpgaVersion, std::move(text));
}

bool MonitoringDataHolder::setBootVersion(std::string text)
{
    return storeText(bootVersion, std::move(text));
}

bool MonitoringDataHolder::setBoardVersion(std::string text)
{
    return storeText(boardVersion, std::move(text));
}

int MonitoringDataHolder::updateControllerPID()
{
    // The stored pid is handed to the search and replaced by its result.
    controllerPid = find_proc_by_name("controller", controllerPid);
    return controllerPid;
}

void MonitoringDataHolder::SaveStatusToFile(const char* path, Saver saver, const SaveStatusArg* arg)
{
    // "e": the descriptor must not leak into the modem and fax programs.
    std::FILE* file = std::fopen(Platform::path(path).c_str(), "we");
    if (!file) {
        int error = errno;
        logLine(fileFailures, std::clog, "FAIL create temporary file <", ASN1::logEscaped(path), "> with code=", error);
        return;
    }
    (this->*saver)(file, arg);
    // The stream's error flag is read before fclose, which frees the stream; errno is saved with
    // it.
    bool failed = std::ferror(file) != 0;
    int error = errno;
    // A close failure counts only when writing had not already failed, so the logged code is that
    // of the first failure.
    if (std::fclose(file) != 0 && !failed) {
        failed = true;
        error = errno;
    }
    if (failed)
        logLine(fileFailures, std::clog, "FAIL write status file <", ASN1::logEscaped(path), "> with code=", error);
}

void MonitoringDataHolder::CheckForMonDir(const char* path)
{
    // A folder that already opens is left as it is.
    if (Monitoring::directoryOpens(path))
        return;
    if (mkdir(Platform::path(path).c_str(), directoryMode) != 0) {
        int error = errno;
        logLine(fileFailures, std::clog, "FAIL create monitoring catalog <", ASN1::logEscaped(path), "> with code=", error);
    }
}

void MonitoringDataHolder::ClearMonitorFiles()
{
    // Only the top level: the files below its directories survive a restart.
    Monitoring::removeEntries(monitoringDirectory, [](const std::string&) { return true; });
}

void MonitoringDataHolder::DipStatusSaver(std::FILE* file, const SaveStatusArg*)
{
    writeText(file, std::to_string(dipValue));
}

void MonitoringDataHolder::PowerStatusSaver(std::FILE* file, const SaveStatusArg*)
{
    int number = powerStatus.asInt();
    // Values 1 to 3 are written as that digit; any other number, such as 7, is written as "0".
    writeText(file, std::string(1, char('0' + (number >= 1 && number <= 3 ? number : 0))));
}

void MonitoringDataHolder::ConfigVersionSaver(std::FILE* file, const SaveStatusArg*)
{
    // With no line end, version 0x1a and stamp 5 give "0000001a-0000000000000005".
    std::fprintf(file, "%08x-%016llx", unsigned(configVersion), static_cast<unsigned long long>(configStamp));
}
