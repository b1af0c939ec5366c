#ifndef KELVORD_MEDIASLOTS_MODEM_HDLC_SLOT_H
#define KELVORD_MEDIASLOTS_MODEM_HDLC_SLOT_H

#include "mediaslots/modem_slot.h"

#include <string>

// The digital modem: the PPP daemon straight on one of the board's generic
// HDLC interfaces (hdlcN), which the factory hands out.
//
// A stream start while no daemon runs reads the interface's physical
// settings (SIOCWANDEV IF_GET_IFACE; the driver gives the TDM channel as the
// int at data octets 12-15), switches it to PPP (IF_PROTO_PPP) and starts the
// daemon on it with "/usr/local/etc/ppp/ioptions". A failing request is only
// logged: no signal, the slot stays, and the next stream start tries again.
// Deletion brings the interface down and back to raw HDLC {0, 0}.
//
// The dial-in server knows the slot under session id -1.
class HdlcModemSlot : public ModemSlot {
public:
    static constexpr const char* options = "/usr/local/etc/ppp/ioptions";
    // The octets IF_GET_IFACE may fill.
    static constexpr unsigned settingsSize = 128;
    static constexpr unsigned channelOffset = 12;

    HdlcModemSlot(const TERM::ModemParams& params, const std::string& interfaceName);
    ~HdlcModemSlot() override;
    static ModemSlot* make(const TERM::ModemParams& params, const std::string& interfaceName)
    {
        return new HdlcModemSlot(params, interfaceName);
    }

    bool IOnOutputStream() override;
    bool IOnInputStream() override;
    int IGetTransmitChannel() override { return channel_; }
    int IGetReceiveChannel() override { return channel_; }
    const char* GetName() const override { return "digital-modem"; }
    int modem_id() const override { return -1; }
    void unbind() override;

    const std::string& deviceName() const { return interface_; }
    int channel() const { return channel_; }
    void initModem();

private:
    void restore();
    // SIOCWANDEV with the protocol and four zero octets of settings (raw
    // HDLC {encoding 0, parity 0}; PPP has none); logs `failure` when it fails.
    bool setProtocol(int socket, unsigned protocol, const char* failure);

    int channel_ = -1;
    std::string interface_;
};

#endif
