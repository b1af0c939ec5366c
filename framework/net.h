#ifndef KELVORD_FRAMEWORK_NET_H
#define KELVORD_FRAMEWORK_NET_H

#include "framework/inet4.h"

#include <cstdint>
#include <list>
#include <string>

namespace Net {

// Which interface addresses ifconfig() takes: an address is taken when any set
// bit selects it; no bit set takes every IPv4 address.
using ifconfig_mode_t = unsigned;
constexpr ifconfig_mode_t ifconfig_nonloopback = 1; // interfaces not named "lo"
constexpr ifconfig_mode_t ifconfig_linklocal = 2;   // 169.254.0.0/16
constexpr ifconfig_mode_t ifconfig_private = 4;     // 10/8, 172.16/12, 192.168/16

// The host name; empty when it cannot be read.
std::string hostname();
int hostname(const std::string& name);

// Appends the selected IPv4 interface addresses (port 0) in the kernel's
// interface order and returns how many it appended, or -1 when no socket can
// be opened or the interface list cannot be read.
int ifconfig(std::list<INet4::Addr>& out, ifconfig_mode_t mode);

// Whether `mode` selects the interface `name` holding `address` (host order).
bool ifconfig_selects(const char* name, uint32_t address, ifconfig_mode_t mode);

} // namespace Net

#endif
