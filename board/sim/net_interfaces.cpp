/*
 * Simulates the kernel's interface ioctls for HDLC network interfaces, keyed by name. request()
 * first names the ioctl, then checks in order: an unknown request fails with ENOTTY, an unknown
 * name with ENODEV, and a queued fault from failRequest with its own error. Only after all three
 * checks does it read or change the Interface. Every call, failures included, appends one line to
 * log_ through served(), which also sets errno and returns -1 as ioctl does. netIoctl routes the
 * seam's calls to the process-wide instance, and netifCommand lets the control socket list, add
 * and remove interfaces.
 */
#include "board/sim/net_interfaces.h"

#include "board/sim/backend.h"

#include <linux/if.h>
#include <linux/sockios.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>

namespace Board::Sim {

void NetInterfaces::set(const std::string& name, uint16_t flags)
{
    auto found = interfaces_.find(name);
    if (found == interfaces_.end()) {
        Interface fresh;
        // Indexes count up from 10: the first name gets 10, the next 11. A name removed and set
        // again gets a fresh index.
        fresh.index = nextIndex_++;
        found = interfaces_.emplace(name, fresh).first;
    }
    // On an existing name only the flags change; its type, settings and protocol are kept.
    found->second.flags = flags;
}

NetInterfaces::Interface* NetInterfaces::find(const std::string& name)
{
    auto found = interfaces_.find(name);
    return found == interfaces_.end() ? nullptr : &found->second;
}

void NetInterfaces::remove(const std::string& name)
{
    interfaces_.erase(name);
}

void NetInterfaces::Interface::setChannel(int32_t channel)
{
    // Makes room for octets 12-15 even if ifaceData was shrunk.
    if (ifaceData.size() < 16)
        ifaceData.resize(16);
    std::memcpy(ifaceData.data() + 12, &channel, sizeof channel);
}

void NetInterfaces::failRequest(const std::string& name, int error, int times)
{
    faults_[name] = Fault{error, times};
}

int NetInterfaces::strike(const std::string& name)
{
    auto found = faults_.find(name);
    // A count of 0 means the fault is used up; a negative count is never decremented, so it fails
    // every time.
    if (found == faults_.end() || found->second.times == 0)
        return 0;
    if (found->second.times > 0)
        --found->second.times;
    return found->second.error;
}

namespace {

const char* wanName(unsigned type)
{
    switch (type) {
    case IF_GET_IFACE:
        return "SIOCWANDEV IF_GET_IFACE";
    case IF_GET_PROTO:
        return "SIOCWANDEV IF_GET_PROTO";
    case IF_PROTO_HDLC:
        return "SIOCWANDEV IF_PROTO_HDLC";
    case IF_PROTO_PPP:
        return "SIOCWANDEV IF_PROTO_PPP";
    default:
        // Any other type in IF_PROTO_HDLC..IF_PROTO_HDLC+0xFF is treated as a protocol setter.
        return type >= IF_PROTO_HDLC && type < IF_PROTO_HDLC + 0x100 ? "SIOCWANDEV set protocol" : "SIOCWANDEV";
    }
}

} // namespace

int NetInterfaces::request(unsigned long request, void* record)
{
    auto* ifr = static_cast<ifreq*>(record);
    // ifr_name need not be terminated when it fills IFNAMSIZ, so strnlen bounds the copy.
    std::string name(ifr->ifr_name, strnlen(ifr->ifr_name, IFNAMSIZ));
    Interface* interface = find(name);
    std::string what;
    switch (request) {
    case SIOCGIFINDEX:
        what = "SIOCGIFINDEX";
        break;
    case SIOCGIFFLAGS:
        what = "SIOCGIFFLAGS";
        break;
    case SIOCSIFFLAGS:
        what = "SIOCSIFFLAGS";
        break;
    case SIOCWANDEV:
        what = wanName(ifr->ifr_settings.type);
        break;
    default:
        what = "?";
        break;
    }
    std::string shown = what + ' ' + name;
    // shown is captured by reference, so text appended before the call (the SIOCSIFFLAGS flags,
    // the HDLC settings) reaches the log line.
    auto served = [&](int error) {
        log_.push_back(shown + " -> " + (error ? std::strerror(error) : "0"));
        if (error) {
            errno = error;
            return -1;
        }
        return 0;
    };
    if (what == "?")
        return served(ENOTTY);
    if (!interface)
        return served(ENODEV);
    // Faults are keyed by the logged request name, e.g. "SIOCWANDEV IF_PROTO_PPP", and fire before
    // anything is changed.
    if (int error = strike(what))
        return served(error);
    switch (request) {
    case SIOCGIFINDEX:
        ifr->ifr_ifindex = interface->index;
        return served(0);
    case SIOCGIFFLAGS:
        ifr->ifr_flags = short(interface->flags);
        return served(0);
    case SIOCSIFFLAGS: {
        interface->flags = uint16_t(ifr->ifr_flags);
        char flags[16];
        std::snprintf(flags, sizeof flags, " 0x%x", unsigned(interface->flags));
        shown += flags;
        return served(0);
    }
    default:
        break;
    }
    if_settings& settings = ifr->ifr_settings;
    switch (settings.type) {
    case IF_GET_IFACE:
        settings.type = interface->ifaceType;
        // A short buffer still gets the type and the needed size written back: size 8 against 16
        // octets returns 16 with ENOBUFS.
        if (settings.size < interface->ifaceData.size()) {
            settings.size = unsigned(interface->ifaceData.size());
            return served(ENOBUFS);
        }
        settings.size = unsigned(interface->ifaceData.size());
        std::memcpy(settings.ifs_ifsu.raw_hdlc, interface->ifaceData.data(), interface->ifaceData.size());
        return served(0);
    case IF_GET_PROTO:
        settings.type = interface->protocol;
        return served(0);
    case IF_PROTO_HDLC: {
        // The kernel copies the raw HDLC settings from the caller.
        raw_hdlc_proto raw;
        // The caller's size must cover the whole raw_hdlc_proto before it is read.
        if (settings.size < sizeof raw)
            return served(ENOBUFS);
        std::memcpy(&raw, settings.ifs_ifsu.raw_hdlc, sizeof raw);
        interface->protocol = settings.type;
        interface->encoding = raw.encoding;
        interface->parity = raw.parity;
        shown += " {" + std::to_string(raw.encoding) + ", " + std::to_string(raw.parity) + "}";
        return served(0);
    }
    default:
        // Other protocol values store only the type; no settings record is read for them.
        if (settings.type >= IF_PROTO_HDLC && settings.type < IF_PROTO_HDLC + 0x100) {
            interface->protocol = settings.type;
            return served(0);
        }
        // Types outside the protocol range, such as an interface-setting type, fail here.
        return served(EINVAL);
    }
}

NetInterfaces& netInterfaces()
{
    // A function-local static, created on first use and shared by netIoctl and the command.
    static NetInterfaces interfaces;
    return interfaces;
}

int netIoctl(int, unsigned long request, void* record)
{
    return netInterfaces().request(request, record);
}

namespace {
const char* const netifSyntax = "netif [<name> <flags>|none]";
} // namespace

bool netifCommand(const std::vector<std::string>& words, std::ostream& out, std::string& error)
{
    // False tells the caller that the words belong to another command.
    if (words.empty() || words[0] != "netif")
        return false;
    NetInterfaces& interfaces = netInterfaces();
    if (words.size() == 1) {
        for (const auto& [name, interface] : interfaces.all())
            out << name << " index=" << interface.index << " flags=0x" << std::hex << interface.flags
                << " protocol=0x" << interface.protocol << std::dec << '\n';
        // std::dec restores decimal after each line, so later output is not left in hex.
        return true;
    }
    if (words.size() == 3 && words[2] == "none") {
        // Removing an unknown name succeeds silently.
        interfaces.remove(words[1]);
        return true;
    }
    if (words.size() == 3) {
        char* end = nullptr;
        unsigned long flags = std::strtoul(words[2].c_str(), &end, 0);
        // The name must leave room for the terminator within IFNAMSIZ, and flags must fit 16 bits,
        // written in any strtoul base-0 form.
        if (*end || flags > 0xffff || words[1].size() >= IFNAMSIZ) {
            error = std::string("usage: ") + netifSyntax;
            return true;
        }
        interfaces.set(words[1], uint16_t(flags));
        return true;
    }
    error = std::string("usage: ") + netifSyntax;
    return true;
}

void netifCommandUsage(std::ostream& out)
{
    out << netifSyntax << '\n';
}

} // namespace Board::Sim
