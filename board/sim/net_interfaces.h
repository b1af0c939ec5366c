#ifndef KELVORD_BOARD_SIM_NET_INTERFACES_H
#define KELVORD_BOARD_SIM_NET_INTERFACES_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Board::Sim {

// The board's generic HDLC network interfaces ("hdlc0", "hdlc1", ...), as the
// interface requests of a datagram socket see them through the seam
// (Board::netIoctl): SIOCGIFINDEX, SIOCGIFFLAGS, SIOCSIFFLAGS and SIOCWANDEV
// with IF_GET_IFACE (the interface type and its settings record), IF_GET_PROTO
// and the protocol requests (IF_PROTO_PPP, IF_PROTO_HDLC, ...), which set the
// protocol. An unknown name fails with ENODEV, as the kernel does.
class NetInterfaces {
public:
    struct Interface {
        int index = 0;
        uint16_t flags = 0;
        // What IF_GET_IFACE returns: the interface type and its settings.
        unsigned ifaceType = 0x1004;  // IF_IFACE_E1
        std::vector<uint8_t> ifaceData = std::vector<uint8_t>(16);
        unsigned protocol = 0x2000;  // IF_PROTO_HDLC
    };

    // Adds or replaces an interface; its index is kept when it existed.
    void set(const std::string& name, uint16_t flags);
    Interface* find(const std::string& name);
    void remove(const std::string& name);
    void clear() { interfaces_.clear(); }
    const std::map<std::string, Interface>& all() const { return interfaces_; }
    // Every request served, "SIOCGIFFLAGS hdlc0 -> 0", oldest first.
    const std::vector<std::string>& log() const { return log_; }

    int request(unsigned long request, void* ifreq);

private:
    std::map<std::string, Interface> interfaces_;
    int nextIndex_ = 10;
    std::vector<std::string> log_;
};

// The process's interfaces: none until a test or the control socket's
// "netif" command adds them.
NetInterfaces& netInterfaces();

// The control socket's "netif" command: true when `words` were one.
bool netifCommand(const std::vector<std::string>& words, std::ostream& out, std::string& error);
void netifCommandUsage(std::ostream& out);

} // namespace Board::Sim

#endif
