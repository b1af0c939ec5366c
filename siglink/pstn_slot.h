#ifndef KELVORD_SIGLINK_PSTN_SLOT_H
#define KELVORD_SIGLINK_PSTN_SLOT_H

#include "board/hdlc.h"
#include "framework/log_rate_limit.h"
#include "framework/timer.h"
#include "messages/acp.h"
#include "messages/lgcp.h"
#include "protocol/protocol.h"
#include "siglink/lapd.h"
#include "slots/slot.h"
#include "slots/slot_factory.h"

namespace SS7 {
class SLC;
}
namespace ISDN {
class LAPD_NT;
}

// The PSTN signalling slot: one signalling link of the public network on one
// HDLC channel of the multi-channel controller. The slot is its own protocol
// stack holding one layer-2 engine as its only layer, by mode:
//
//   mode          engine           channel mode   hooks used to connect
//   SS7 (0)       SS7::SLC         SS7            receive side only
//   PRI (1)       ISDN::LAPD       PRI            receive side only
//   BRI user (2)  ISDN::LAPD       BRI            both sides
//   BRI net (3)   ISDN::LAPD_NT    BRI            both sides
//   cas           none (mode 0)    SS7            receive side only
//
//   created --connect (SS7, PRI: receive side; BRI: both sides)--> channel
//     activated, stack activated --engine up--> records, "activated"
//   up --deactivate, disconnect, engine falls--> records, "deactivated"
//   any --activate--> channel reallocated, stack activated
//
// Layer-3 messages travel as userData both ways. The link records go to the
// controller every 3000 ms and when the engine goes up or down; LAPD flow
// changes are reported; state changes of the slot's own kind of trunk reach
// the SS7 engine.
//
// SS7::SLC and ISDN::LAPD write their frames to the channel themselves and
// get its events through `engineNotify`. The network side of BRI
// (ISDN::LAPD_NT) sends through the protocol path instead: its frames reach
// this stack's transmit(), which writes them to the channel, and the
// channel's frames go to its receive().
class PstnSlot : public Slot, public ProtocolsFamily, public ISDN::LAPD::Notify, public HDLC::Notify {
public:
    enum Mode : uint32_t { SS7 = 0, PRI = 1, BRIUser = 2, BRINetwork = 3 };
    static constexpr unsigned UpdatePeriodMs = 3000;

    explicit PstnSlot(const LGCP::PstnParams& params);
    ~PstnSlot() override;

    // Slot.
    void OnTrunkStatus(unsigned trunk, const ACP::TrunkState::NamedNumber& state) override;
    bool IActivate(const TERM::TermActivateParams& params) override;
    bool IDeactivate() override;
    bool IUserData(const std::vector<char>& octets) override;
    bool Ioctl(const LGCP::IoctlParams& params) override;
    int GetConnectionPriority() override;
    bool IHwConnectTransmitter(Slot& peer) override;
    bool IHwConnectReceiver(Slot& peer) override;
    bool IHwDisconnectTransmitter(Slot& peer) override;
    bool IHwDisconnectReceiver(Slot& peer) override;
    bool IOnOutputStream() override;
    bool IOnInputStream() override;
    const char* GetName() const override;

    // HDLC::Notify.
    void on_hdlc_receive(Packet& frame) override;
    void on_hdlc_error(HDLC::Notify::Cause::Type cause) override;
    void on_hdlc_ready() override;

    // The stack.
    void on_activated(Protocol* layer) override;
    void on_deactivated(Protocol* layer, Protocol_status status) override;
    void on_message(Packet& p) override;
    void transmit(Packet& p) override;

    // ISDN::LAPD::Notify.
    void OnLAPD_FlowStatusChange(ISDN::LAPD* lapd) override;

    Mode mode() const { return mode_; }
    unsigned trunkIndex() const { return trunkIndex_; }
    // The kind of trunk whose states concern the link: BRI for the two BRI
    // sides, E1 for SS7, PRI and cas. E1 trunks and BRI lines are numbered
    // from 0 alike, so a trunk number alone does not say whose state it is.
    ACP::TrunkType::NamedNumber trunkType() const { return bri() ? ACP::TrunkType::bri : ACP::TrunkType::e1; }
    const HDLC& channel() const { return hdlc_; }
    SS7::SLC* slc() const { return slc_; }
    ISDN::LAPD* lapd() const { return lapd_; }
    ISDN::LAPD_NT* lapdNt() const { return lapdNt_; }

private:
    void iactivate();
    void UpdateHDLC_Statistics();
    void UpdateISDN_Statistics();
    void UpdateSS7_Statistics();
    void OnUpdateTimer();
    bool bri() const { return mode_ == BRIUser || mode_ == BRINetwork; }

    HDLC hdlc_;
    Mode mode_ = SS7;
    unsigned trunkIndex_ = 0;
    SS7::SLC* slc_ = nullptr;
    ISDN::LAPD* lapd_ = nullptr;
    ISDN::LAPD_NT* lapdNt_ = nullptr;
    HDLC::Notify* engineNotify_ = nullptr;
    ACP::TrunkState::NamedNumber lastTrunkState_ = ACP::TrunkState::unknown;
    Timer updateTimer_;
    // The controller's messages dropped for want of a buffer.
    LogRateLimit dropLines_;
};

class PstnFactory : public SlotFactory {
public:
    static PstnFactory& instance();

    const char* GetName() const override;
    Slot* INewSlot(const LGCP::CreateParams& params) override;
    void Query(LGCP::Resources& resources) override;
    void SelfSignal(const LGCP::Signal& signal) override;
};

#endif
