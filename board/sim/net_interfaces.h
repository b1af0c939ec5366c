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
//
// The board's driver puts the interface's TDM channel into the settings that
// IF_GET_IFACE returns, as a native int at data octets 12-15. IF_PROTO_HDLC
// carries the raw HDLC settings {encoding, parity}, which are kept.
class NetInterfaces {
public:
    struct Interface {
        int index = 0;
        uint16_t flags = 0;
        // What IF_GET_IFACE returns: the interface type and its settings.
        unsigned ifaceType = 0x1004;  // IF_IFACE_E1
        std::vector<uint8_t> ifaceData = std::vector<uint8_t>(16);
        unsigned protocol = 0x2000;  // IF_PROTO_HDLC
        uint16_t encoding = 0;       // of the last IF_PROTO_HDLC
        uint16_t parity = 0;

        void setChannel(int32_t channel);
    };

    // Adds or replaces an interface; its index is kept when it existed.
    void set(const std::string& name, uint16_t flags);
    Interface* find(const std::string& name);
    void remove(const std::string& name);
    void clear() { interfaces_.clear(); }
    const std::map<std::string, Interface>& all() const { return interfaces_; }
    // Every request served, oldest first: "SIOCGIFFLAGS hdlc0 -> 0",
    // "SIOCSIFFLAGS hdlc0 0x10 -> 0", "SIOCWANDEV IF_GET_IFACE hdlc0 -> 0",
    // "SIOCWANDEV IF_PROTO_HDLC hdlc0 {0, 0} -> 0".
    const std::vector<std::string>& log() const { return log_; }
    void clearLog() { log_.clear(); }
    // The next `times` requests of this name ("SIOCGIFFLAGS",
    // "SIOCWANDEV IF_PROTO_PPP", ...) fail with `error` and change nothing;
    // a negative count: until cleared.
    void failRequest(const std::string& name, int error, int times = 1);
    void clearFaults() { faults_.clear(); }

    int request(unsigned long request, void* ifreq);

private:
    struct Fault {
        int error = 0;
        int times = 0;
    };
    // The error a request of this name fails with now; 0 when none.
    int strike(const std::string& name);

    std::map<std::string, Interface> interfaces_;
    std::map<std::string, Fault> faults_;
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
