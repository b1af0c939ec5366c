/*
 * Runs the digital modem's PPP daemon on one generic HDLC interface. A stream start reads the
 * interface's physical settings to learn its TDM channel, switches the interface to PPP and starts
 * the daemon through the base's pppd_exec. Deletion kills the daemon, brings the interface down
 * and sets raw HDLC back. Each step opens its own short-lived datagram socket for the interface
 * requests through Board::netIoctl, and every failure is only logged.
 */
#include "mediaslots/modem_hdlc_slot.h"

#include "board/device.h"
#include "framework/fd.h"
#include "mediaslots/modem_factory.h"

#include <linux/if.h>
#include <linux/sockios.h>
#include <sys/socket.h>

#include <cstring>
#include <iostream>

namespace {

// The interface request for the slot's interface, everything else zero.
ifreq interfaceRequest(const std::string& name)
{
    ifreq request;
    std::memset(&request, 0, sizeof request);
    // The copy takes at most size-1 octets, so the zeroed last octet always terminates the name; a
    // longer name is cut.
    std::strncpy(request.ifr_name, name.c_str(), sizeof request.ifr_name - 1);
    return request;
}

Fd datagramSocket()
{
    // The socket only serves as a handle for the interface requests; close-on-exec keeps it out of
    // any program started while it is open.
    return Fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
}

} // namespace

HdlcModemSlot::HdlcModemSlot(const TERM::ModemParams& params, const std::string& interfaceName)
    : ModemSlot(params), interface_(interfaceName)
{
}

HdlcModemSlot::~HdlcModemSlot()
{
    // The daemon goes before its interface is taken down.
    pppd_kill();
    // pppd_kill sets the killed flag, so the base destructor does not signal the daemon a second
    // time; restore runs whether or not a daemon was running.
    restore();
}

void HdlcModemSlot::unbind()
{
    // The factory drops the slot from its lists and puts its interface back at the end of the free
    // list.
    GetSlotFactory().ReleaseModemSlot(this);
}

bool HdlcModemSlot::IOnOutputStream()
{
    // Both stream directions call the same start; the second finds the daemon running and does
    // nothing. True is returned even when the start fails.
    initModem();
    return true;
}

bool HdlcModemSlot::IOnInputStream()
{
    initModem();
    return true;
}

void HdlcModemSlot::initModem()
{
    if (pppd_executing())
        return;
    Fd socket = datagramSocket();
    if (!socket.is_valid())
        return;
    ifreq request = interfaceRequest(interface_);
    // The driver fills what it has of the physical settings.
    alignas(8) unsigned char settings[settingsSize] = {};
    request.ifr_settings.type = IF_GET_IFACE;
    request.ifr_settings.size = settingsSize;
    request.ifr_settings.ifs_ifsu.te1 = reinterpret_cast<te1_settings*>(settings);
    if (Board::netIoctl(socket.lowlevel_fd(), SIOCWANDEV, &request) != 0) {
        PutHeader(std::cerr);
        std::cerr << "SIOCWANDEV/IF_GET_IFACE fail!" << std::endl;
        return;
    }
    int32_t channel;
    // memcpy reads the int at octets 12-15 whatever the buffer's alignment; channel_ then serves
    // as both the transmit and the receive channel.
    std::memcpy(&channel, settings + channelOffset, sizeof channel);
    channel_ = channel;

    // PPP takes no settings of its own: four zero octets.
    if (!setProtocol(socket.lowlevel_fd(), IF_PROTO_PPP, "SIOCWANDEV/IF_PROTO_PPP fail!"))
        return;
    pppd_exec(interface_.c_str(), options);
}

void HdlcModemSlot::restore()
{
    Fd socket = datagramSocket();
    if (!socket.is_valid())
        return;
    ifreq request = interfaceRequest(interface_);
    // The flags are read first, so clearing IFF_UP leaves every other flag as it was.
    if (Board::netIoctl(socket.lowlevel_fd(), SIOCGIFFLAGS, &request) == -1) {
        PutHeader(std::cerr);
        std::cerr << "SIOCGIFFLAGS fail!!!" << std::endl;
        return;
    }
    request.ifr_flags &= ~IFF_UP;
    if (Board::netIoctl(socket.lowlevel_fd(), SIOCSIFFLAGS, &request) == -1) {
        PutHeader(std::cerr);
        std::cerr << "SIOCSIFFLAGS fail!!!" << std::endl;
        return;
    }
    // The kernel's defaults of raw HDLC: encoding and parity 0.
    setProtocol(socket.lowlevel_fd(), IF_PROTO_HDLC, "SIOCWANDEV/IF_PROTO_HDLC fail!");
}

bool HdlcModemSlot::setProtocol(int socket, unsigned protocol, const char* failure)
{
    // Zero-initialized, it gives raw HDLC encoding 0 and parity 0, and the same four octets serve
    // as PPP's empty settings.
    raw_hdlc_proto settings{};
    ifreq request = interfaceRequest(interface_);
    request.ifr_settings.type = protocol;
    request.ifr_settings.size = sizeof settings;
    request.ifr_settings.ifs_ifsu.raw_hdlc = &settings;
    if (Board::netIoctl(socket, SIOCWANDEV, &request) == 0)
        return true;
    PutHeader(std::cerr);
    std::cerr << failure << std::endl;
    return false;
}
