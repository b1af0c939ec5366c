#ifndef KELVORD_SIGLINK_ISDN_SLOT_H
#define KELVORD_SIGLINK_ISDN_SLOT_H

#include "board/hdlc.h"
#include "framework/event.h"
#include "framework/fd.h"
#include "framework/log_rate_limit.h"
#include "messages/lgcp.h"
#include "protocol/protocol.h"
#include "siglink/lapd.h"
#include "slots/slot.h"
#include "slots/slot_factory.h"

#include <iosfwd>

// The ISDN D-channel slot: ISDN LAPD on a channel of the multi-channel HDLC
// controller that the slot opens, reads and writes itself. It is the LAPD's
// frame carrier (GenericHDLC) and its own protocol stack with the LAPD as the
// only layer; the network side runs the same engine with its side set, never
// the BRI network-side engine. The switch connects its channel like any other
// slot's (priority 0, the default hooks).
//
//   descriptor   ready   polled for
//   open         no      POLLIN|POLLOUT     after creation, after EAGAIN
//   open         yes     POLLIN             after a writable event
//   closed       no      -                  after a hang-up or a read error
//
// Layer-3 messages travel as userData; the link information goes to the
// controller when the link comes up or goes down, before the signal. No
// ioctl is served; flow changes and trunk states are not reported.
class IsdnSlot : public Slot, public ProtocolsFamily, public ISDN::LAPD::Notify, public GenericHDLC {
public:
    // Takes a copy of the opened and allocated channel and the configured
    // engine, which the stack owns from now on.
    IsdnSlot(const Fd& channel, ISDN::LAPD* lapd);
    ~IsdnSlot() override;

    // Slot.
    bool IActivate(const TERM::TermActivateParams& params) override;
    bool IDeactivate() override;
    bool IUserData(const std::vector<char>& octets) override;
    bool Ioctl(const LGCP::IoctlParams& params) override;
    bool IOnOutputStream() override;
    bool IOnInputStream() override;
    int IGetTransmitChannel() override;
    int IGetReceiveChannel() override;
    const char* GetName() const override;

    // GenericHDLC, for the LAPD.
    bool hdlc_transmit(Packet& frame) override;
    bool is_open() const override;
    bool is_ready() const override;

    // The stack.
    void on_activated(Protocol* layer) override;
    void on_deactivated(Protocol* layer, Protocol_status status) override;
    void on_message(Packet& p) override;
    void transmit(Packet& p) override;

    void OnLAPD_FlowStatusChange(ISDN::LAPD* lapd) override;

    ISDN::LAPD& lapd() const { return *lapd_; }

private:
    void OnEvent(int fd, short revents);
    // One frame from the channel to the LAPD. An interrupted read is made
    // again; a frame the packet pool cannot hold is read and dropped. False
    // when the channel is lost.
    bool read_frame(int fd);
    // The channel is gone: stop watching it and take the link down.
    void lost(const char* why);
    void UpdateISDN_Statistics();

    int timeslot_;
    Event event_;
    ISDN::LAPD* lapd_;
    bool ready_ = false;
    unsigned deactivations_ = 0;
    PacketDropReport drops_;
    // The controller's messages dropped for want of a buffer.
    LogRateLimit dropLines_;
};

class IsdnFactory : public SlotFactory {
public:
    static IsdnFactory& instance();

    const char* GetName() const override;
    Slot* INewSlot(const LGCP::CreateParams& params) override;
    void Query(LGCP::Resources& resources) override;

    // "mcc/isdn: "
    void PutHeader(std::ostream& os) const;
};

#endif
