/*
 * Gives every slot kind its default hooks, its log printing, its signals to the controller, its
 * stream announcements, its release steps and its lists of logical links. Each signal operation
 * wraps its value in an LGCP::Signal and passes it to Slots::instance() with the slot's number.
 * Before a stream is withdrawn, the links that use it are cut. LogicalConnect and
 * LogicalDisconnect keep each source's receivers_ sorted by address, so both can find a slot by
 * binary search.
 */
#include "slots/slot.h"

#include "messages/term.h"
#include "messages/zurkgw.h"
#include "slots/connect.h"
#include "slots/slot_factory.h"
#include "slots/slots.h"

#include <algorithm>
#include <functional>
#include <iomanip>
#include <iostream>

Slot::Slot() = default;

Slot::~Slot()
{
    // The usual case: a slot already cut from every link has nothing to undo.
    if (!source_ && receivers_.empty())
        return;
    // The slot kind is gone already: no GetName() here.
    std::cerr << "slot: internal error!!! slot ";
    PutSlotNumber(std::cerr, number_);
    std::cerr << " deleted while connected" << std::endl;
    // The slot leaves its source's list first. Then each receiver's source pointer is nulled, so
    // no receiver keeps pointing at this deleted slot.
    LogicalDisconnect();
    for (Slot* receiver : receivers_)
        receiver->source_ = nullptr;
}

// ---- Defaults of the hooks.

unsigned Slot::GetTrunk()
{
    return NoTrunk;
}

unsigned Slot::GetTrunkTimeSlot()
{
    return NoTrunk;
}

void Slot::OnTrunkStatus(unsigned, const ACP::TrunkState::NamedNumber&) {}

void Slot::IAfterCreate() {}

bool Slot::IBeforeDestroy()
{
    return true;
}

bool Slot::IActivate(const TERM::TermActivateParams&)
{
    return false;
}

bool Slot::IDeactivate()
{
    return false;
}

bool Slot::IUserData(const std::vector<char>&)
{
    return false;
}

bool Slot::Ioctl(const LGCP::IoctlParams&)
{
    return false;
}

int Slot::GetConnectionPriority()
{
    return 0;
}

bool Slot::IHwConnectTransmitter(Slot& receiver)
{
    // Both hooks pass the transmitter first, so the same switch connection is made whichever side
    // of the link runs it.
    return MuxConnect(*this, receiver);
}

bool Slot::IHwConnectReceiver(Slot& transmitter)
{
    return MuxConnect(transmitter, *this);
}

bool Slot::IHwDisconnectTransmitter(Slot& receiver)
{
    // The connection feeds the receiver's switch output, so it is freed through the receiver.
    return MuxDisconnect(receiver);
}

bool Slot::IHwDisconnectReceiver(Slot&)
{
    return MuxDisconnect(*this);
}

bool Slot::IOnOutputStream()
{
    return false;
}

bool Slot::IOnInputStream()
{
    return false;
}

void Slot::IOnOutputRelease() {}

void Slot::IOnInputRelease() {}

int Slot::IGetTransmitChannel()
{
    return -1;
}

int Slot::IGetReceiveChannel()
{
    return -1;
}

// ---- Printing.

void PutSlotNumber(std::ostream& os, unsigned number)
{
    // Slot 7 prints as 07.
    if (number < Slots::Size)
        os << std::setw(2) << std::setfill('0') << number << std::setfill(' ');
    else if (number == Slot::NoNumber)
        os << "na";
    else
        os << "i" << number;
}

void Slot::Put(std::ostream& os) const
{
    PutSlotNumber(os, number_);
    os << ":" << GetName();
}

std::ostream& operator<<(std::ostream& os, const Slot& slot)
{
    slot.Put(os);
    return os;
}

// ---- Signals.

void Slot::SendSignal(const LGCP::Signal& signal)
{
    Slots::instance().SendSignal(number_, signal);
}

void Slot::OnTonecEvent(const LGCP::TonecEvent& event)
{
    SendSignal(LGCP::Signal(LGCP::Signal::tonec::id, event));
}

void Slot::OnNumber(const std::string& number)
{
    SendSignal(LGCP::Signal(LGCP::Signal::number::id, number));
}

void Slot::OnModem(const TERM::ModemProceeding& proceeding)
{
    SendSignal(LGCP::Signal(LGCP::Signal::modemProceeding::id, proceeding));
}

void Slot::OnModem(const TERM::ModemInformation& information)
{
    SendSignal(LGCP::Signal(LGCP::Signal::modemInformation::id, information));
}

void Slot::OnActivated()
{
    SendSignal(LGCP::Signal(LGCP::Signal::activated::id, ASN1::Null()));
}

void Slot::OnDeactivated()
{
    SendSignal(LGCP::Signal(LGCP::Signal::deactivated::id, LGCP::DeactivateCause::networkError));
}

void Slot::OnAbort(int code)
{
    SendSignal(LGCP::Signal(LGCP::Signal::abort::id, code));
}

void Slot::OnUserData(const std::vector<char>& octets)
{
    SendSignal(LGCP::Signal(LGCP::Signal::userData::id, octets));
}

void Slot::OnChangeInputStream(bool active)
{
    // A call that repeats the current state sends no signal.
    if (inputStream_ == active)
        return;
    LGCP::Stream stream;
    if (active) {
        stream.select_active(IGetReceiveChannel());
    } else {
        stream.select_inactive();
        // The slot is cut from its source while the stream still counts as active, and only then
        // marked inactive.
        Disconnect(*this);
    }
    inputStream_ = active;
    SendSignal(LGCP::Signal(LGCP::Signal::receiver::id, stream));
}

void Slot::OnChangeOutputStream(bool active)
{
    if (outputStream_ == active)
        return;
    LGCP::Stream stream;
    if (active) {
        stream.select_active(IGetTransmitChannel());
    } else {
        stream.select_inactive();
        // The original count bounds the loop because each Disconnect is expected to take the front
        // receiver out of the list. A list that empties before the count runs out is logged, and
        // the loop ends.
        for (size_t n = receivers_.size(); n > 0; --n) {
            if (receivers_.empty()) {
                std::cerr << "mux: internal error: expected slots not exists." << std::endl;
                break;
            }
            Disconnect(*receivers_.front());
        }
    }
    // The flag is set before the signal, so the state already matches what the controller is told.
    outputStream_ = active;
    SendSignal(LGCP::Signal(LGCP::Signal::transmitter::id, stream));
}

void Slot::OnIoctlResponse(const LGCP::IoctlResponse& response)
{
    SendSignal(LGCP::Signal(LGCP::Signal::ioctl::id, response));
}

void Slot::OnRtpRadioEvent(const TERM::RtpRadioRequest& request)
{
    SendSignal(LGCP::Signal(LGCP::Signal::rtpExt::id, request));
}

void Slot::OnVADEvent(const LGCP::VADEvent& event)
{
    SendSignal(LGCP::Signal(LGCP::Signal::vad::id, event));
}

void Slot::OnProtoZurkEvent(const ZURKGW::ProtoZurkPackets& packets)
{
    SendSignal(LGCP::Signal(LGCP::Signal::protoZurk::id, packets));
}

void Slot::OnSDEvent(const LGCP::SDEvent& event)
{
    SendSignal(LGCP::Signal(LGCP::Signal::sd::id, event));
}

void Slot::OnRtpEvent(const LGCP::RtpEvent& event)
{
    SendSignal(LGCP::Signal(LGCP::Signal::rtp::id, event));
}

// ---- Release.

bool Slot::BeforeDestroy()
{
    // When IBeforeDestroy returns false, the slot stays in its factory's list until on_release
    // removes it.
    if (!IBeforeDestroy())
        return false;
    if (factory_)
        factory_->Remove(this);
    else
        std::cerr << "slot: internal error!!! BeforeDestroy() not connected to factory" << std::endl;
    return true;
}

void Slot::on_release()
{
    // A call on a slot that is not being destroyed does nothing.
    if (!releasing_)
        return;
    if (factory_)
        factory_->Remove(this);
    // This call answers any deferred destroy and deletes the slot, so it comes last.
    Slots::instance().on_release(this);
}

// ---- Logical links.

void Slot::LogicalConnect(Slot& source)
{
    source_ = &source;
    // std::less gives pointers a total order. The equality test keeps a repeated connect from
    // adding the slot twice.
    auto at = std::lower_bound(source.receivers_.begin(), source.receivers_.end(), this, std::less<Slot*>());
    if (at == source.receivers_.end() || *at != this)
        source.receivers_.insert(at, this);
}

void Slot::LogicalDisconnect()
{
    if (!source_)
        return;
    auto& list = source_->receivers_;
    auto at = std::lower_bound(list.begin(), list.end(), this, std::less<Slot*>());
    // A slot missing from the list is passed over; source_ is cleared either way.
    if (at != list.end() && *at == this)
        list.erase(at);
    source_ = nullptr;
}
