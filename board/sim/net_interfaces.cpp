#include "board/sim/net_interfaces.h"

#include "board/sim/backend.h"

#include <linux/if.h>
#include <linux/sockios.h>

#include <cerrno>
#include <cstring>
#include <ostream>

namespace Board::Sim {

void NetInterfaces::set(const std::string& name, uint16_t flags)
{
    auto found = interfaces_.find(name);
    if (found == interfaces_.end()) {
        Interface fresh;
        fresh.index = nextIndex_++;
        found = interfaces_.emplace(name, fresh).first;
    }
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

namespace {

int served(std::vector<std::string>& log, const char* name, const std::string& interface, int error)
{
    log.push_back(std::string(name) + ' ' + interface + " -> " + (error ? std::strerror(error) : "0"));
    if (error) {
        errno = error;
        return -1;
    }
    return 0;
}

} // namespace

int NetInterfaces::request(unsigned long request, void* record)
{
    auto* ifr = static_cast<ifreq*>(record);
    std::string name(ifr->ifr_name, strnlen(ifr->ifr_name, IFNAMSIZ));
    Interface* interface = find(name);
    switch (request) {
    case SIOCGIFINDEX:
        if (interface)
            ifr->ifr_ifindex = interface->index;
        return served(log_, "SIOCGIFINDEX", name, interface ? 0 : ENODEV);
    case SIOCGIFFLAGS:
        if (interface)
            ifr->ifr_flags = short(interface->flags);
        return served(log_, "SIOCGIFFLAGS", name, interface ? 0 : ENODEV);
    case SIOCSIFFLAGS:
        if (interface)
            interface->flags = uint16_t(ifr->ifr_flags);
        return served(log_, "SIOCSIFFLAGS", name, interface ? 0 : ENODEV);
    case SIOCWANDEV: {
        if (!interface)
            return served(log_, "SIOCWANDEV", name, ENODEV);
        if_settings& settings = ifr->ifr_settings;
        if (settings.type == IF_GET_IFACE) {
            settings.type = interface->ifaceType;
            if (settings.size < interface->ifaceData.size()) {
                settings.size = unsigned(interface->ifaceData.size());
                return served(log_, "SIOCWANDEV IF_GET_IFACE", name, ENOBUFS);
            }
            std::memcpy(settings.ifs_ifsu.raw_hdlc, interface->ifaceData.data(), interface->ifaceData.size());
            return served(log_, "SIOCWANDEV IF_GET_IFACE", name, 0);
        }
        if (settings.type == IF_GET_PROTO) {
            settings.type = interface->protocol;
            return served(log_, "SIOCWANDEV IF_GET_PROTO", name, 0);
        }
        if (settings.type >= IF_PROTO_HDLC && settings.type < IF_PROTO_HDLC + 0x100) {
            interface->protocol = settings.type;
            return served(log_, "SIOCWANDEV set protocol", name, 0);
        }
        return served(log_, "SIOCWANDEV", name, EINVAL);
    }
    default:
        return served(log_, "?", name, ENOTTY);
    }
}

NetInterfaces& netInterfaces()
{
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
    if (words.empty() || words[0] != "netif")
        return false;
    NetInterfaces& interfaces = netInterfaces();
    if (words.size() == 1) {
        for (const auto& [name, interface] : interfaces.all())
            out << name << " index=" << interface.index << " flags=0x" << std::hex << interface.flags
                << " protocol=0x" << interface.protocol << std::dec << '\n';
        return true;
    }
    if (words.size() == 3 && words[2] == "none") {
        interfaces.remove(words[1]);
        return true;
    }
    if (words.size() == 3) {
        char* end = nullptr;
        unsigned long flags = std::strtoul(words[2].c_str(), &end, 0);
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
