#ifndef KELVORD_SIGLINK_HDLC_SLOT_H
#define KELVORD_SIGLINK_HDLC_SLOT_H

#include "board/hdlc.h"
#include "framework/log_rate_limit.h"
#include "framework/timer.h"
#include "messages/lgcp.h"
#include "protocol/clean_queue.h"
#include "protocol/packet.h"
#include "slots/slot.h"
#include "slots/slot_factory.h"

#include <cstdint>
#include <iosfwd>

// The frame of the HDLC package slot on its channel (the channel adds and
// checks the flags and the frame check sequence):
//
//   octets 0-1  station address, big-endian
//   octet  2    control: sent txSeq << 5 | rxSeq (bits 4-3 zero);
//               received, only bits 7-5 are read (the peer's sequence)
//   octets 3..  body: one package, unchanged
//
// Bit 7 of body octet 1 (frame octet 4) of a received frame says whether the
// collected bodies go to the controller at once (clear) or 100 ms later
// (set). Octets a short frame lacks read as 0: no octet past the frame is
// ever read, and a frame too short to carry the flag flushes at once.
struct HdlcPackageFrame {
    static constexpr unsigned HeaderOctets = 3;

    uint16_t address = 0;
    uint8_t control = 0;
    unsigned bodyOffset = HeaderOctets;  // where the body starts (may be the end)
    bool flushNow = true;

    static HdlcPackageFrame decode(const unsigned char* octets, unsigned length);
    // The peer's sequence number.
    unsigned sequence() const { return control >> 5; }
};

// The HDLC package slot: the controller talks through one HDLC channel to a
// device answering to a 16-bit station address, with no layer-2 engine. The
// packages of an hdlcPackages ioctl are framed and queued (120 at most), and
// written in order whenever the channel takes frames; received frames with
// the slot's address are collected and go back in one hdlcPackages signal.
// The channel is activated by a connection in either direction (priority 1:
// its own hooks are called) and by activate; the channel counters go to the
// controller every 3000 ms.
//
//   created (channel closed) --connect--> active --disconnect--> closed
//   (queued frames wait) --activate--> active again
//   collected --frame with flag clear--> flushed at once
//   collected --frame with flag set--> flushed 100 ms after the first such
class HdlcSlot : public Slot, public HDLC::Notify {
public:
    static constexpr unsigned UpdatePeriodMs = 3000;
    static constexpr unsigned FlushDelayMs = 100;
    static constexpr unsigned QueueSize = 120;

    explicit HdlcSlot(const LGCP::HdlcParams& params);
    ~HdlcSlot() override;

    // Slot.
    void OnTrunkStatus(unsigned trunk, const ACP::TrunkState::NamedNumber& state) override;
    bool IActivate(const TERM::TermActivateParams& params) override;
    bool IDeactivate() override;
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

    // "HdlcSlot[<trunk index>/*]: "
    void PutHeader(std::ostream& os) const;

    const HDLC& channel() const { return hdlc_; }
    unsigned queued() const { return txQueue_.count(); }
    unsigned collected() const { return unsigned(pending_.get_hdlcPackages().size()); }
    uint16_t address() const { return address_; }

private:
    void setUp(const char* hook, uint32_t rxChannel);
    void tearDown(const char* hook);
    void iactivate();
    void transmitPacket(Packet& packet);
    void enqResponce(Packet& frame);
    void flushResponce();
    void UpdateHDLC_Statistics();
    void OnUpdateTimer();
    bool tracing() const;

    HDLC hdlc_;
    LGCP::IoctlResponse pending_;
    unsigned trunkIndex_ = 0;
    Timer updateTimer_;
    Timer flushTimer_;
    CleanQueue<Packet, QueueSize> txQueue_;
    uint16_t address_ = 0;
    uint8_t txSeq_ = 0;
    uint8_t rxSeq_ = 0;
    LogRateLimit dropLimit_;
};

class HdlcSlotFactory : public SlotFactory {
public:
    static HdlcSlotFactory& instance();

    const char* GetName() const override;
    Slot* INewSlot(const LGCP::CreateParams& params) override;
    void Query(LGCP::Resources& resources) override;
    void SelfSignal(const LGCP::Signal& signal) override;
};

#endif
