// The board checks of the monitoring service: each reads one source, hands
// the value to the holder and, when the holder reports a change, pushes it on.

#include "board/device.h"
#include "board/hal_driver.h"
#include "core/traces.h"
#include "monitoring/monitoring_ctl.h"
#include "platform/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

// The longest leading hexadecimal number of at most `limit` characters of
// `text`; false when there is none.
template <class Number>
bool leadingHex(const char* text, size_t limit, Number& out)
{
    Number value = 0;
    size_t digits = 0;
    for (; digits < limit && std::isxdigit(static_cast<unsigned char>(text[digits])); ++digits) {
        char c = text[digits];
        unsigned digit = c <= '9' ? unsigned(c - '0') : unsigned((c | 0x20) - 'a' + 10);
        value = Number(value << 4) | Number(digit);
    }
    if (digits == 0)
        return false;
    out = value;
    return true;
}

void traceFileError(const char* what, const std::string& path, int error)
{
    if (traces.monitoring.internal)
        std::clog << what << '"' << path << "\" errno=\"" << std::strerror(error) << '"' << std::endl;
}

} // namespace

void MonitoringCtl::doPowerCheck()
{
    uint8_t code = 0;
    if (!IsOpen() || !halRequest(HAL_POWER_READ, code))
        return;
    static const LGCP::POWERStatus::NamedNumber byCode[] = {
        LGCP::POWERStatus::both, LGCP::POWERStatus::standby, LGCP::POWERStatus::main, LGCP::POWERStatus::both};
    LGCP::POWERStatus status(code < 4 ? byCode[code] : LGCP::POWERStatus::unknown);
    if (!holder.setPowerStatus(status))
        return;
    if (traces.monitoring.internal)
        std::clog << "New power status - " << status << std::endl;
    sendPowerStatus();
    sendSnmpPowerStatus();
}

void MonitoringCtl::doDipCheck()
{
    uint8_t value = 0;
    if (!IsOpen() || !halRequest(HAL_DIP_READ, value) || !holder.setDipValue(value))
        return;
    if (traces.monitoring.internal)
        std::clog << "New dip - " << unsigned(value) << std::endl;
    sendSnmpGatewayDip();
}

void MonitoringCtl::doNetIfCheck()
{
    for (NetIfDataHolder& netIf : holder.GetNetIfs())
        if (netIf.updateNetIf())
            sendSnmpNetIfStatus(netIf);
}

void MonitoringCtl::doVersionsCheck()
{
    struct VersionFile {
        const char* path;
        bool (MonitoringDataHolder::*set)(std::string);
        void (MonitoringCtl::*push)();
        const char* trace;
    };
    static const VersionFile files[] = {
        {"/var/version", &MonitoringDataHolder::setBuildVersion, &MonitoringCtl::sendSnmpStatusBuildVersion,
         "BuildVersion - "},
        {"/var/u-boot-version", &MonitoringDataHolder::setBootVersion, &MonitoringCtl::sendSnmpStatusBootVersion,
         "BootVersion - "},
        {"/var/fpga-version", &MonitoringDataHolder::setFPGAVersion, &MonitoringCtl::sendSnmpStatusFPGAVersion,
         "FPGAVersion - "},
        {"/var/board-version", &MonitoringDataHolder::setBoardVersion, &MonitoringCtl::sendSnmpStatusBoardVersion,
         "BoardVersion - "},
    };
    for (const VersionFile& file : files) {
        std::FILE* in = std::fopen(Platform::path(file.path).c_str(), "re");
        if (!in)
            continue;
        // The first line, its line end kept when it fits.
        char text[256] = {};
        if (!std::fgets(text, 255, in))
            text[0] = '\0';
        std::fclose(in);
        if (traces.monitoring.internal)
            std::clog << file.trace << text << std::endl;
        if ((holder.*file.set)(text))
            (this->*file.push)();
    }
}

bool MonitoringCtl::parseConfigName(const char* name, uint32_t& version, uint64_t& stamp)
{
    static const char prefix[] = "config.";
    static const char skipped[] = "config.2save.tar.bz2";
    if (std::strncmp(name, prefix, sizeof prefix - 1) != 0 || std::strncmp(name, skipped, sizeof skipped - 1) == 0)
        return false;
    // "<8 hex digits of the version><separator><16 hex digits of the stamp>".
    const char* rest = name + sizeof prefix - 1;
    size_t length = strnlen(rest, 25);
    leadingHex(rest, length < 8 ? length : 8, version);
    if (length > 9)
        leadingHex(rest + 9, length - 9, stamp);
    return true;
}

void MonitoringCtl::doConfigCheck()
{
    uint32_t version = 0;
    uint64_t stamp = 0;
    // The entries are judged through the directory's descriptor: the
    // daemon's working directory is not the check's to change.
    DIR* dir = opendir(Platform::path("/usr/local/etc/").c_str());
    if (!dir)
        return;
    while (const dirent* entry = readdir(dir)) {
        struct stat status;
        if (fstatat(dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode))
            continue;
        if (!parseConfigName(entry->d_name, version, stamp))
            continue;
        if (holder.setConfigVersion(version, stamp))
            sendSnmpGatewayConfigVersion();
    }
    closedir(dir);
}

void MonitoringCtl::doFramerCheck()
{
    for (FramerDataHolder& framer : holder.GetFramers()) {
        const std::string& path = framer.statusPath();
        int fd = ::open(Platform::path(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            traceFileError("Error open file: ", path, errno);
            continue;
        }
        unsigned char text[1024];
        ssize_t got = ::read(fd, text, sizeof text);
        int error = got < 0 ? errno : 0;
        ::close(fd);
        if (got <= 0) {
            traceFileError("Error read file: ", path, error);
            continue;
        }
        if (framer.setFramerStatus(text, size_t(got)))
            sendSnmpFramerStatus(framer);
    }
}

void MonitoringCtl::doControllerCheck()
{
    bool connected = false;
    HSP::ControllerStatus status;
    if (CheckServerConnection(connected) && connected)
        status = holder.getSelfControllerStatus();
    else
        status = holder.updateControllerPID() > 0 ? HSP::ControllerStatus::notconnection
                                                  : HSP::ControllerStatus::notrun;
    LGCP::ControllerInfo info;
    // The plain dotted quad, as a controller names the gateway in a display:
    // the holder keeps one entry per host text, so any other form would make
    // the gateway's own status a second entry the display never changes.
    info.set_host().set_iaddr(holder.getSelfHostAddress().GetStrAddr());
    info.set_status(status);
    if (holder.setControllerStatus(info))
        sendSnmpControllerStatus();
}
