/*
 * Lists the host's IPv4 interface addresses and reads or sets the host name. ifconfig reads the
 * kernel's interface list over a datagram socket and passes each IPv4 record through
 * ifconfig_selects, which checks the listed address against the mode bits. It then asks for each
 * chosen interface's address again and appends that answer.
 */
#include "framework/net.h"

#include "framework/fd.h"

#include <net/if.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace Net {
namespace {

bool inNetwork(uint32_t address, uint32_t network, int prefix)
{
    uint32_t mask = ~uint32_t(0) << (32 - prefix);
    return (address & mask) == network;
}

// The kernel's interface list. Its records are sizeof(ifreq) long, which
// differs between targets (40 octets here, 32 on the board), so the buffer is
// counted in records; a list that fills it may have been cut short and is read
// again into a larger one.
bool readInterfaceList(int sock, std::vector<ifreq>& records)
{
    records.assign(16, ifreq());
    for (;;) {
        ifconf list;
        list.ifc_len = int(records.size() * sizeof(ifreq));
        list.ifc_req = records.data();
        if (ioctl(sock, SIOCGIFCONF, &list) < 0)
            return false;
        size_t length = size_t(list.ifc_len);
        if (length < records.size() * sizeof(ifreq) || records.size() >= 4096) {
            records.resize(length / sizeof(ifreq));
            return true;
        }
        records.assign(records.size() * 2, ifreq());
    }
}

} // namespace

std::string hostname()
{
    char name[512];
    if (gethostname(name, sizeof name) != 0)
        return std::string();
    // gethostname need not terminate a name that fills the buffer, so the last octet is forced to
    // zero.
    name[sizeof name - 1] = '\0';
    return name;
}

int hostname(const std::string& name)
{
    return sethostname(name.c_str(), name.size());
}

bool ifconfig_selects(const char* name, uint32_t address, ifconfig_mode_t mode)
{
    if (mode == 0)
        return true;
    if ((mode & ifconfig_nonloopback) && strcasecmp(name, "lo") != 0)
        return true;
    if ((mode & ifconfig_linklocal) && inNetwork(address, 0xA9FE0000, 16))
        return true;
    return (mode & ifconfig_private) &&
           (inNetwork(address, 0xC0A80000, 16) || inNetwork(address, 0xAC100000, 12) ||
            inNetwork(address, 0x0A000000, 8));
}

int ifconfig(std::list<INet4::Addr>& out, ifconfig_mode_t mode)
{
    Fd sock(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!sock)
        return -1;
    std::vector<ifreq> records;
    if (!readInterfaceList(sock.lowlevel_fd(), records))
        return -1;

    int count = 0;
    for (const ifreq& record : records) {
        if (record.ifr_addr.sa_family != AF_INET)
            continue;
        sockaddr_in listed;
        std::memcpy(&listed, &record.ifr_addr, sizeof listed);
        // ifr_name has no terminator when a name fills all IFNAMSIZ octets; the extra zeroed octet
        // ends it for strcasecmp.
        char name[IFNAMSIZ + 1] = {};
        std::memcpy(name, record.ifr_name, IFNAMSIZ);
        if (!ifconfig_selects(name, ntohl(listed.sin_addr.s_addr), mode))
            continue;

        ifreq query = {};
        std::memcpy(query.ifr_name, record.ifr_name, IFNAMSIZ);
        // The address is asked for again by name; an interface that answers with an error is
        // skipped and not counted.
        if (ioctl(sock.lowlevel_fd(), SIOCGIFADDR, &query) < 0)
            continue;
        sockaddr_in current;
        std::memcpy(&current, &query.ifr_addr, sizeof current);
        INet4::Addr address;
        address.Assign(current.sin_addr.s_addr);
        out.push_back(address);
        ++count;
    }
    return count;
}

} // namespace Net
