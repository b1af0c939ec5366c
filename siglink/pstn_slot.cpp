/*
 * Runs one PSTN signalling link as a protocol stack over one HDLC channel. The constructor reads
 * the create parameters, picks the layer-2 engine (SS7::SLC, ISDN::LAPD or ISDN::LAPD_NT) and
 * makes it the stack's layer, or adds no layer when neither SS7 nor ISDN parameters are given. The
 * connect hooks fill the channel parameters and activate the channel, then the stack. Engine up
 * and down callbacks send link records to the controller and then raise OnActivated or
 * OnDeactivated. A self-rearming timer sends the records every UpdatePeriodMs, and the factory
 * passes trunk-state signals to the slots of the matching trunk kind.
 */
#include "siglink/pstn_slot.h"

#include "siglink/lapd_nt.h"
#include "siglink/link_records.h"
#include "siglink/ss7_slc.h"

#include <iostream>

PstnSlot::PstnSlot(const LGCP::PstnParams& params)
{
    // The slot takes the channel's events before any engine exists; the handlers below forward
    // them to whichever engine is chosen.
    hdlc_.bind(this);
    if (const LGCP::SS7Params* ss7 = params.find_ss7()) {
        unsigned trunk = unsigned(ss7->get_trunk().getValue());
        slc_ = new SS7::SLC;
        // Setting engineNotify_ makes the channel's receive, error and ready events go straight to
        // the SLC rather than through the stack.
        engineNotify_ = slc_;
        slc_->hdlc(&hdlc_);
        slc_->set_linkno(trunk);
        slc_->set_slc(unsigned(ss7->get_slc().getValue()));
        slc_->set_dpc(unsigned(ss7->get_dpc().getValue()));
        slc_->set_opc(unsigned(ss7->get_opc().getValue()));
        slc_->set_emergency(ss7->get_emergency());
        add_protocol_tail(slc_);
        hdlc_.trunk(trunk);
        // The parameters count trunks from 1 and trunkIndex_ counts from 0, as trunk-state signals
        // do: trunk 3 gives index 2, which OnTrunkStatus compares with the signal's trunk number.
        trunkIndex_ = trunk - 1;
        mode_ = SS7;
    } else if (const LGCP::IsdnParams* isdn = params.find_isdn()) {
        unsigned trunk = unsigned(isdn->get_trunk().getValue());
        unsigned log = unsigned(isdn->get_log().getValue());
        bool bri = isdn->get_type() == LGCP::IsdnType::bri;
        bool network = isdn->get_side().network_isSelected();
        if (bri && network) {
            // The network side sends and receives through the protocol path
            // (transmit() and receive() of this stack); it is given the
            // channel's trace trunk and the trunk index as the user side is.
            lapdNt_ = new ISDN::LAPD_NT;
            lapdNt_->set_log(log);
            add_protocol_tail(lapdNt_);
            mode_ = BRINetwork;
        } else {
            // The LAPD is built as the user side and then set to the configured side at once. A
            // PRI network side therefore also runs on ISDN::LAPD; only the BRI network side uses
            // LAPD_NT.
            lapd_ = new ISDN::LAPD(ISDN::Side::user, 0);
            engineNotify_ = lapd_;
            lapd_->hdlc(&hdlc_);
            lapd_->set_side(network ? ISDN::Side::network : ISDN::Side::user);
            lapd_->set_linkno(trunk);
            lapd_->set_log(log);
            // Registers the slot so that LAPD flow changes reach OnLAPD_FlowStatusChange.
            lapd_->BindNotify(this);
            if (bri)
                lapd_->change_to_bri();
            mode_ = bri ? BRIUser : PRI;
            add_protocol_tail(lapd_);
        }
        // Log level and trunk are set on the channel for all three ISDN modes, including LAPD_NT.
        hdlc_.logLevel(log);
        hdlc_.trunk(trunk);
        trunkIndex_ = trunk - 1;
    }
    // cas: no engine, an empty stack, mode SS7.
    updateTimer_.set(UpdatePeriodMs, &PstnSlot::OnUpdateTimer, this);
}

PstnSlot::~PstnSlot()
{
    // The channel goes first, so that no event reaches an engine being
    // deleted; the engine leaves the stack as it is deleted.
    hdlc_.deactivate();
    hdlc_.unbind();
    delete slc_;
    delete lapd_;
    delete lapdNt_;
    // Cancelling the timer keeps OnUpdateTimer from running after the engines have been deleted.
    updateTimer_.reset();
}

// ---- connections

bool PstnSlot::IHwConnectReceiver(Slot& peer)
{
    // The current parameters are copied, changed and written back, so fields set by the other
    // connect hook, such as txChannel, are kept.
    HDLC::Params params = hdlc_.params();
    if (mode_ == SS7 || mode_ == PRI) {
        // Unsigned: a peer without a trunk answers NoTrunk and is refused.
        unsigned trunk = peer.GetTrunk();
        // The limits are E1 trunks 0-3 and timeslots 0-31; anything outside them fails the
        // connection and changes nothing on the channel.
        if (trunk > 3) {
            std::cerr << "pstn-slot: invalid trunk number: " << trunk << std::endl;
            return false;
        }
        unsigned timeslot = peer.GetTrunkTimeSlot();
        if (timeslot > 31) {
            std::cerr << "pstn-slot: invalid timeslot: " << timeslot << std::endl;
            return false;
        }
        params.trunk = trunk;
        params.timeslot = timeslot;
    }
    params.mode = mode_ == SS7 ? HDLC::SS7 : mode_ == PRI ? HDLC::PRI : HDLC::BRI;
    params.rxChannel = uint32_t(peer.GetTransmitChannel());
    hdlc_.params(params);
    // SS7 and PRI activate on this hook alone. BRI waits until IHwConnectTransmitter has also set
    // txChannel, so whichever of the two hooks runs second activates the link.
    if (!bri() || params.txChannel != HDLC::NoChannel)
        iactivate();
    return true;
}

bool PstnSlot::IHwConnectTransmitter(Slot& peer)
{
    // In SS7 and PRI mode the channel sends on the timeslot it receives from.
    if (bri()) {
        HDLC::Params params = hdlc_.params();
        // The channel sends on the peer's receive channel, in the same way that rxChannel takes
        // the peer's transmit channel.
        params.txChannel = uint32_t(peer.GetReceiveChannel());
        hdlc_.params(params);
        if (params.rxChannel != HDLC::NoChannel)
            iactivate();
    }
    return true;
}

bool PstnSlot::IHwDisconnectReceiver(Slot& peer)
{
    // Every mode stops on a receive-side disconnect, because every mode connects through this
    // side.
    deactivate();
    return Slot::IHwDisconnectReceiver(peer);
}

bool PstnSlot::IHwDisconnectTransmitter(Slot& peer)
{
    if (bri())
        deactivate();
    return Slot::IHwDisconnectTransmitter(peer);
}

int PstnSlot::GetConnectionPriority()
{
    return 1;
}

bool PstnSlot::IOnOutputStream()
{
    return true;
}

bool PstnSlot::IOnInputStream()
{
    return true;
}

const char* PstnSlot::GetName() const
{
    return "pstn";
}

// ---- activation

void PstnSlot::iactivate()
{
    // If the channel cannot be allocated, the stack is not activated and the controller hears
    // "deactivated" straight away.
    if (!hdlc_.activate()) {
        OnDeactivated();
        return;
    }
    activate();
}

bool PstnSlot::IActivate(const TERM::TermActivateParams&)
{
    iactivate();
    return true;
}

bool PstnSlot::IDeactivate()
{
    deactivate();
    return true;
}

void PstnSlot::on_activated(Protocol*)
{
    // Records go out before the state report, so the controller sees the link's counters when it
    // learns the state.
    UpdateISDN_Statistics();
    UpdateSS7_Statistics();
    OnActivated();
}

void PstnSlot::on_deactivated(Protocol*, Protocol_status)
{
    UpdateISDN_Statistics();
    UpdateSS7_Statistics();
    // OnUpdateTimer also sends the HDLC record and rearms the timer, so the next periodic report
    // comes a full period after the fall.
    OnUpdateTimer();
    OnDeactivated();
}

// ---- messages

bool PstnSlot::IUserData(const std::vector<char>& octets)
{
    // An empty stack (cas) drops it.
    if (layers() > 0)
        Siglink::sendDown(*this, octets, dropLines_);
    return true;
}

void PstnSlot::on_message(Packet& p)
{
    // Messages the engine passes up leave the slot as userData to the controller.
    OnUserData(Siglink::octetsOf(p));
}

// SLC and LAPD write to the channel themselves, so this writes only frames that LAPD_NT passes
// down the stack.
void PstnSlot::transmit(Packet& p)
{
    // Only the BRI network side sends through the protocol path.
    if (lapdNt_)
        hdlc_.hdlc_transmit(p);
}

void PstnSlot::on_hdlc_receive(Packet& frame)
{
    // SLC and LAPD get frames directly. LAPD_NT gets them through the stack's receive(). With no
    // engine, frames are ignored.
    if (engineNotify_)
        engineNotify_->on_hdlc_receive(frame);
    else if (lapdNt_)
        receive(frame);
}

void PstnSlot::on_hdlc_error(HDLC::Notify::Cause::Type cause)
{
    if (engineNotify_)
        engineNotify_->on_hdlc_error(cause);
}

void PstnSlot::on_hdlc_ready()
{
    if (engineNotify_)
        engineNotify_->on_hdlc_ready();
}

// ---- requests and reports

bool PstnSlot::Ioctl(const LGCP::IoctlParams& params)
{
    // Requests are answered only in SS7 mode; every other mode returns false.
    if (!slc_)
        return false;
    if (params.ss7RqBSN_isSelected()) {
        LGCP::IoctlResponse response;
        response.select_ss7BSN(int(slc_->get_bsn()));
        OnIoctlResponse(response);
        return true;
    }
    if (const LGCP::SS7L2Log* log = params.find_ss7Log()) {
        SS7::SLC::Trace& trace = slc_->trace;
        trace.state = log->get_state();
        trace.raw_receive = log->get_raw_receive();
        trace.raw_transmit = log->get_raw_transmit();
        trace.mtp_transmit = log->get_mtp_transmit();
        trace.mtp_receive = log->get_mtp_receive();
        trace.mtp_activate = log->get_mtp_activate();
        trace.timers = log->get_timers();
        trace.msu_processing = log->get_msu_processing();
        return true;
    }
    return false;
}

void PstnSlot::UpdateHDLC_Statistics()
{
    OnIoctlResponse(Siglink::hdlcLinkInfo(hdlc_.statistics()));
}

void PstnSlot::UpdateISDN_Statistics()
{
    LGCP::IoctlResponse response;
    // isdnLinkInfo decides whether there is a record to send; nothing is sent when it returns
    // false or when there is no LAPD.
    if (lapd_ && Siglink::isdnLinkInfo(*lapd_, response))
        OnIoctlResponse(response);
}

void PstnSlot::UpdateSS7_Statistics()
{
    if (!slc_)
        return;
    const SS7::SLC::Counters& counters = *slc_->statistics();
    LGCP::IoctlResponse response;
    ACP::SS7LinkInfo& info = response.select_ss7LinkInfo();
    info.set_msuTxCount(int(counters.msuTxCount));
    info.set_msuRxCount(int(counters.msuRxCount));
    info.set_octetsTx(int(counters.octetsTx));
    info.set_octetsRx(int(counters.octetsRx));
    // Rates are always reported as 0; only counters and the engine state come from the SLC.
    info.set_speedRx(0);
    info.set_speedTx(0);
    info.set_overflowCntr(int(counters.overflowCntr));
    info.set_rtbSize(int(counters.rtbSize));
    info.set_repeatCntr(int(counters.repeatCntr));
    info.set_badSeqCntr(int(counters.badSeqCntr));
    info.set_ss7state(ACP::SS7State::NamedNumber(slc_->get_state_id()));
    OnIoctlResponse(response);
}

void PstnSlot::OnUpdateTimer()
{
    // The timer is rearmed before the records are built, which keeps the period going whether this
    // runs from the timer or from on_deactivated.
    updateTimer_.set(UpdatePeriodMs, &PstnSlot::OnUpdateTimer, this);
    UpdateHDLC_Statistics();
    UpdateISDN_Statistics();
    UpdateSS7_Statistics();
}

void PstnSlot::OnLAPD_FlowStatusChange(ISDN::LAPD* lapd)
{
    LGCP::IoctlResponse response;
    // A flow status of 1 is reported as congested; any other value is reported as normal.
    response.select_isdnLinkStatus(lapd->GetFlowStatus() == 1 ? LGCP::IsdnLinkStatus::congested
                                                               : LGCP::IsdnLinkStatus::normal);
    OnIoctlResponse(response);
}

void PstnSlot::OnTrunkStatus(unsigned trunk, const ACP::TrunkState::NamedNumber& state)
{
    // Only the slot's own trunk matters, and only in SS7 mode. A repeated state is dropped, and
    // because lastTrunkState_ starts as unknown, the first known state always gets through.
    if (trunk != trunkIndex_ || !slc_ || state == lastTrunkState_)
        return;
    lastTrunkState_ = state;
    slc_->OnTrunkHardStatus(state == ACP::TrunkState::normal);
}

// ---- factory

PstnFactory& PstnFactory::instance()
{
    // The single factory is built on the first call.
    static PstnFactory factory;
    return factory;
}

const char* PstnFactory::GetName() const
{
    return "PSTN";
}

Slot* PstnFactory::INewSlot(const LGCP::CreateParams& params)
{
    const LGCP::PstnParams* pstn = params.find_pstn();
    // Create parameters without PSTN parameters yield no slot.
    return pstn ? new PstnSlot(*pstn) : nullptr;
}

// This factory adds no resources to the query.
void PstnFactory::Query(LGCP::Resources&) {}

void PstnFactory::SelfSignal(const LGCP::Signal& signal)
{
    // The BRI line poll reports lines 0-7 under the numbers of E1 trunks 0-3:
    // a slot hears only the states of its own kind of trunk.
    const ACP::TrunkStatus* status = signal.find_trunkStatus();
    if (!status)
        return;
    unsigned trunk = unsigned(status->get_trunk().getValue());
    ACP::TrunkState::NamedNumber state = status->get_state();
    for (Slot* slot : slots()) {
        PstnSlot& pstn = static_cast<PstnSlot&>(*slot);
        if (status->get_type() == pstn.trunkType())
            pstn.OnTrunkStatus(trunk, state);
    }
}
