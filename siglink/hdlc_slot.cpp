/*
 * Carries controller packages over one HDLC channel to a device with a 16-bit station address.
 * Ioctl frames each package behind the address and a control octet that holds the two 3-bit
 * sequence numbers, and queues it in txQueue_. transmitPacket and the channel's ready notice empty
 * that queue in order while the channel accepts frames. Received frames go through
 * HdlcPackageFrame::decode; bodies that carry the slot's address collect in pending_ and go to the
 * controller in one response, either at once or when the flush timer runs out, as the frame's flag
 * decides. A repeating timer reports the channel counters.
 */
#include "siglink/hdlc_slot.h"

#include "core/traces.h"
#include "framework/diag/ext.h"
#include "siglink/link_records.h"

#include <iostream>

// ---- the frame

HdlcPackageFrame HdlcPackageFrame::decode(const unsigned char* octets, unsigned length)
{
    // Octets past the frame read as 0, so a frame of two octets decodes with a control of 0 and
    // flushNow true.
    auto at = [&](unsigned i) -> uint8_t { return i < length ? octets[i] : 0; };
    HdlcPackageFrame frame;
    frame.address = uint16_t(at(0) << 8 | at(1));
    frame.control = at(2);
    // Clamping keeps the body empty rather than starting past the end of a frame shorter than the
    // header.
    frame.bodyOffset = length < HeaderOctets ? length : HeaderOctets;
    frame.flushNow = (at(HeaderOctets + 1) & 0x80) == 0;
    return frame;
}

// ---- the slot

HdlcSlot::HdlcSlot(const LGCP::HdlcParams& params)
{
    // Binding first makes the channel's notices reach this slot.
    hdlc_.bind(this);
    unsigned trunk = unsigned(params.get_trunk().getValue());
    address_ = uint16_t(params.get_address().getValue());
    hdlc_.trunk(trunk);
    // Trace headers show the trunk counted from 0, e.g. trunk 1 is shown as index 0.
    trunkIndex_ = trunk - 1;
    hdlc_.logLevel(unsigned(params.get_log().getValue()));
    if (tracing())
        std::clog << ext::header(this) << "trunk=" << trunkIndex_ << ", address=" << address_ << std::endl;
    updateTimer_.set(UpdatePeriodMs, &HdlcSlot::OnUpdateTimer, this);
    // pending_ starts as an empty package list, ready for enqResponce.
    pending_.select_hdlcPackages();
}

HdlcSlot::~HdlcSlot()
{
    // Collected bodies are dropped unsent; queued frames go back to the pool.
    hdlc_.deactivate();
    hdlc_.unbind();
    // Resetting both timers keeps their callbacks from reaching the deleted slot.
    flushTimer_.reset();
    updateTimer_.reset();
}

bool HdlcSlot::tracing() const
{
    return traces.signalling.hdlc;
}

void HdlcSlot::PutHeader(std::ostream& os) const
{
    os << "HdlcSlot[" << trunkIndex_ << "/*]: ";
}

void HdlcSlot::OnTrunkStatus(unsigned, const ACP::TrunkState::NamedNumber&) {}

int HdlcSlot::GetConnectionPriority()
{
    return 1;
}

bool HdlcSlot::IOnOutputStream()
{
    return true;
}

bool HdlcSlot::IOnInputStream()
{
    return true;
}

const char* HdlcSlot::GetName() const
{
    return "hdlc-slot";
}

// ---- the channel

void HdlcSlot::setUp(const char* hook, uint32_t rxChannel)
{
    if (tracing())
        std::clog << ext::header(this) << hook << std::endl;
    HDLC::Params params = hdlc_.params();
    params.rxChannel = rxChannel;
    // PRI data: the channel receives from and sends to rxChannel.
    params.mode = HDLC::PRI;
    hdlc_.params(params);
    // With no channel the slot stays closed; IActivate can open it later.
    if (params.rxChannel != HDLC::NoChannel)
        iactivate();
}

bool HdlcSlot::IHwConnectReceiver(Slot& peer)
{
    // The slot receives from what the peer transmits on; the transmitter hook below uses the
    // peer's receive channel instead.
    setUp("IHwConnectReceiver", uint32_t(peer.GetTransmitChannel()));
    return true;
}

bool HdlcSlot::IHwConnectTransmitter(Slot& peer)
{
    setUp("IHwConnectTransmitter", uint32_t(peer.GetReceiveChannel()));
    return true;
}

void HdlcSlot::tearDown(const char* hook)
{
    if (tracing())
        std::clog << ext::header(this) << hook << std::endl;
}

bool HdlcSlot::IHwDisconnectReceiver(Slot& peer)
{
    tearDown("IHwDisconnectReceiver");
    // The base hook runs before the channel is closed.
    bool done = Slot::IHwDisconnectReceiver(peer);
    hdlc_.deactivate();
    return done;
}

bool HdlcSlot::IHwDisconnectTransmitter(Slot& peer)
{
    tearDown("IHwDisconnectTransmitter");
    bool done = Slot::IHwDisconnectTransmitter(peer);
    hdlc_.deactivate();
    return done;
}

void HdlcSlot::iactivate()
{
    if (tracing())
        std::clog << ext::header(this) << "Try to activate HDCL, params.tdm = " << int(hdlc_.params().rxChannel)
                  << std::endl;
    if (!hdlc_.activate()) {
        // A refused activation is reported as deactivated, so the controller hears about the
        // failure.
        OnDeactivated();
        return;
    }
    if (tracing())
        std::clog << ext::header(this) << "HDLC activated successfully" << std::endl;
}

bool HdlcSlot::IActivate(const TERM::TermActivateParams&)
{
    iactivate();
    return true;
}

bool HdlcSlot::IDeactivate()
{
    // Sends the counters now and starts the 3000 ms period again.
    OnUpdateTimer();
    return true;
}

void HdlcSlot::on_hdlc_error(HDLC::Notify::Cause::Type)
{
    std::clog << ext::header(this) << "on_hdlc_error" << std::endl;
}

// ---- sending

bool HdlcSlot::Ioctl(const LGCP::IoctlParams& params)
{
    const auto* packages = params.find_hdlcPackages();
    if (!packages)
        return false;
    for (const LGCP::HdlcPackage& package : *packages) {
        const auto& body = package.get_body();
        // Shifting by 5 and masking to 8 bits keeps only the low three bits of txSeq_, e.g. txSeq_
        // 9 and rxSeq_ 3 give 0x23, sequence 1.
        uint8_t control = uint8_t((rxSeq_ | txSeq_ << 5) & 0xFF);
        ++txSeq_;
        Packet packet;
        // A package may wait in the queue: it leaves the pool's reserve alone.
        if (!Packet::may_queue() || !packet.reserve_head(0)
            || packet.tailroom() < HdlcPackageFrame::HeaderOctets + body.size()) {
            // A package without a buffer is skipped, but its sequence number is still used up.
            if (dropLimit_.pass())
                std::clog << ext::header(this) << "no buffer for a package of " << body.size()
                          << " octets, dropped" << dropLimit_.held() << std::endl;
            continue;
        }
        packet.put16_b(address_);
        packet.put8(control);
        for (char octet : body)
            packet.put8(uint8_t(octet));
        if (tracing())
            std::clog << ext::header(this) << "enqueue package: " << packet << std::endl;
        transmitPacket(packet);
    }
    return true;
}

void HdlcSlot::transmitPacket(Packet& packet)
{
    txQueue_.put(packet);
    // Writing starts here only if the channel is ready; otherwise the queue waits for
    // on_hdlc_ready.
    if (!txQueue_.empty() && hdlc_.is_ready())
        on_hdlc_ready();
}

void HdlcSlot::on_hdlc_ready()
{
    Packet frame;
    while (txQueue_.preview(&frame)) {
        // A refused frame stays at the head and is tried again on the next ready notice, so the
        // order is kept.
        if (!hdlc_.hdlc_transmit(frame))
            return;
        txQueue_.get(&frame);
        if (tracing())
            std::clog << ext::header(this) << "on_hdlc_ready " << frame << std::endl;
    }
}

// ---- receiving

void HdlcSlot::on_hdlc_receive(Packet& frame)
{
    if (tracing())
        std::clog << ext::header(this) << "on_hdlc_receive " << frame << std::endl;
    enqResponce(frame);
}

void HdlcSlot::enqResponce(Packet& frame)
{
    const Packet& octets = frame;
    HdlcPackageFrame decoded = HdlcPackageFrame::decode(octets.data(), octets.length());
    // Frames for other addresses add nothing and leave rxSeq_ alone, but their flag still decides
    // the flush.
    if (decoded.address == address_) {
        rxSeq_ = uint8_t(decoded.sequence());
        const unsigned char* body = octets.data() + decoded.bodyOffset;
        LGCP::HdlcPackage package;
        package.set_body(std::vector<char>(body, octets.data() + octets.length()));
        pending_.ref_hdlcPackages().push_back(package);
    }
    if (decoded.flushNow) {
        flushTimer_.reset();
        flushResponce();
    } else if (!flushTimer_.is_running()) {
        flushTimer_.set(FlushDelayMs, &HdlcSlot::flushResponce, this);
    }
}

void HdlcSlot::flushResponce()
{
    auto& packages = pending_.ref_hdlcPackages();
    if (tracing())
        std::clog << ext::header(this) << "flushResponce: " << packages.size() << std::endl;
    // An empty collection sends nothing.
    if (!packages.empty())
        OnIoctlResponse(pending_);
    // Selecting the list again readies pending_ for the next collection.
    pending_.select_hdlcPackages();
}

// ---- statistics

void HdlcSlot::UpdateHDLC_Statistics()
{
    OnIoctlResponse(Siglink::hdlcLinkInfo(hdlc_.statistics()));
}

void HdlcSlot::OnUpdateTimer()
{
    updateTimer_.set(UpdatePeriodMs, &HdlcSlot::OnUpdateTimer, this);
    UpdateHDLC_Statistics();
}

// ---- factory

HdlcSlotFactory& HdlcSlotFactory::instance()
{
    static HdlcSlotFactory factory;
    return factory;
}

const char* HdlcSlotFactory::GetName() const
{
    return "HdlcSlotFactory";
}

Slot* HdlcSlotFactory::INewSlot(const LGCP::CreateParams& params)
{
    if (traces.signalling.hdlc)
        std::clog << "\n\nHdlcSlotFactory.INewSlot\n\n\n";
    const LGCP::HdlcParams* hdlc = params.find_hdlcParams();
    // Without HDLC parameters no slot is made.
    return hdlc ? new HdlcSlot(*hdlc) : nullptr;
}

void HdlcSlotFactory::Query(LGCP::Resources&) {}

void HdlcSlotFactory::SelfSignal(const LGCP::Signal& signal)
{
    Siglink::passTrunkStatus(*this, signal);
}
