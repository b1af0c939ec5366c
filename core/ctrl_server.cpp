/*
 * Connects the controller link to the bound services. OnMessage PER-decodes a frame, and Process
 * stores its seq and slot in seq_ and slot_, resets state_ and offers the command to each service
 * in bind order until one claims it. Services answer through Success, Error or delayResponse,
 * which consult state_ and build a response with the stored seq and slot. Responses and signals
 * both end in SendMsg, which PER-encodes and hands the octets to the link. slot_ goes back to
 * NoSlot after each frame, so an answer sent later must use delayedSuccess with saved values.
 */
#include "core/ctrl_server.h"

#include "asn1/coder_env.h"
#include "asn1/constructed.h"
#include "framework/diag/ext.h"

#include <iostream>
#include <iterator>

CtrlSrv::Server ctrlServer;

namespace CtrlSrv {

// ---- Service

bool Service::CheckServer() const
{
    if (server_)
        return true;
    std::cerr << "CtrlSrv::Service error! service not connected to server." << std::endl;
    return false;
}

void Service::Success()
{
    if (CheckServer())
        server_->Success();
}

void Service::Error(LGCP::ErrorCause::NamedNumber cause)
{
    if (CheckServer())
        server_->Error(cause);
}

void Service::SendSignal(const LGCP::Signal& signal)
{
    if (!CheckServer())
        return;
    // Services other than the sender see the signal first, in bind order; the server's own
    // overload then takes the slot of the command being processed.
    for (Service* other : server_->services())
        if (other != this)
            other->OnSignal(signal);
    server_->SendSignal(signal);
}

void Service::SendSignal(unsigned slot, const LGCP::Signal& signal)
{
    if (!CheckServer())
        return;
    for (Service* other : server_->services())
        if (other != this)
            other->OnSignal(signal);
    server_->SendSignal(slot, signal);
}

unsigned Service::GetSlot() const
{
    return CheckServer() ? server_->GetSlot() : NoSlot;
}

bool Service::IsSlotPresent() const
{
    return CheckServer() && server_->IsSlotPresent();
}

Seq Service::delayResponse()
{
    return CheckServer() ? server_->delayResponse() : Seq();
}

void Service::delayedSuccess(unsigned slot, Seq seq)
{
    if (CheckServer())
        server_->delayedSuccess(slot, seq);
}

bool Service::CheckServerConnection(bool& connected) const
{
    return server_ && server_->CheckServerConnection(connected);
}

// ---- Server

Server::~Server()
{
    Deactivate();
}

void Server::Bind(Service* service)
{
    services_.push_back(service);
    service->server_ = this;
}

bool Server::Activate(Control::Service* link)
{
    // Stops and deletes any earlier link, with every service told OnDisconnect, before the new one
    // is taken.
    Deactivate();
    link_ = link;
    link_->service_name("server");
    link_->Bind(this);
    // The link is kept even when its Activate fails, and is deleted at the next Deactivate.
    return link_->Activate();
}

void Server::Deactivate()
{
    if (!link_)
        return;
    link_->Deactivate();
    // Called here directly, so services hear the disconnect whether a controller was connected or
    // not.
    OnDisconnect();
    link_->UnBind();
    delete link_;
    link_ = nullptr;
}

void Server::OnConnect()
{
    std::clog << ext::header(this) << "controller connect." << std::endl;
    for (Service* service : services_)
        service->OnConnect();
    SetAvgStatTimer();
}

void Server::OnDisconnect()
{
    for (Service* service : services_)
        service->OnDisconnect();
    statTimer_.reset();
}

void Server::SetAvgStatTimer()
{
    statTimer_.set(avg_stat_period, &Server::OnUpdateAvgStat, this);
}

void Server::OnMessage(const char* data, int length)
{
    LGCP::Message message;
    ASN1::CoderEnv env(ASN1::CoderEnv::PER);
    if (!ASN1::decode(data, data + length, &env, message, true)) {
        // A controller sending garbage must not fill the log.
        if (decodeErrors_.pass())
            std::cerr << ext::header(this) << "receive fail: decode error!" << decodeErrors_.held() << std::endl
                      << " msg: " << ext::hex(data, unsigned(length)) << std::endl;
    } else {
        Process(message);
    }
    // Cleared after every frame, decoded or not, so GetSlot and the slot-less SendSignal outside a
    // command find no slot.
    slot_ = NoSlot;
}

void Server::Process(const LGCP::Message& message)
{
    // The seq is taken before any check, so even the unexpectedMsgType and invalidSlot answers
    // carry it.
    state_ = ResponseState::none;
    seq_.present = message.seq_isPresent();
    if (seq_.present)
        seq_.value = unsigned(message.get_seq().getValue());

    if (!message.get_pdu().command_isSelected()) {
        Error(LGCP::ErrorCause::unexpectedMsgType);
        return;
    }
    slot_ = NoSlot;
    if (message.slot_isPresent()) {
        unsigned slot = message.get_slot().getValue();
        // Slot 1023 is accepted; 1024 gets invalidSlot, sent without a slot because slot_ was just
        // cleared.
        if (slot > 1023) {
            Error(LGCP::ErrorCause::invalidSlot);
            return;
        }
        slot_ = slot;
    }

    const LGCP::Command& command = message.get_pdu().get_command();
    bool claimed = false;
    // The first service that claims the command ends the search; later ones never see it.
    for (Service* service : services_) {
        if (service->OnCommand(command)) {
            claimed = true;
            break;
        }
    }
    if (!claimed) {
        Error(LGCP::ErrorCause::unexpectedMsgType);
    } else if (state_ == ResponseState::none) {
        std::cerr << ext::header(this) << "software error: server do NOT send ack!!!" << std::endl;
        std::cerr << ext::header(this) << "please report this error to technical support." << std::endl;
        Error(LGCP::ErrorCause::internal);
    }
}

void Server::Success()
{
    // Only the first answer can be a success; Error is refused only after an earlier error, so an
    // error may follow a success already sent.
    if (state_ != ResponseState::none)
        return;
    state_ = ResponseState::success;
    Respond(seq_, slot_, nullptr);
}

void Server::Error(LGCP::ErrorCause::NamedNumber cause)
{
    if (state_ == ResponseState::error)
        return;
    state_ = ResponseState::error;
    Respond(seq_, slot_, &cause);
}

Seq Server::delayResponse()
{
    // Marks the command answered without sending, which silences the internal error in Process and
    // any later Success; Error still gets through.
    state_ = ResponseState::success;
    return seq_;
}

void Server::delayedSuccess(unsigned slot, Seq seq)
{
    // Ignores state_ and the current command: the saved seq and slot go out as given.
    Respond(seq, slot, nullptr);
}

void Server::Respond(Seq seq, unsigned slot, const LGCP::ErrorCause::NamedNumber* cause)
{
    LGCP::Message message;
    if (seq.present)
        message.set_seq(int(seq.value));
    if (slot != NoSlot)
        message.set_slot(slot);
    LGCP::Response& response = message.set_pdu().select_response();
    if (cause)
        response.select_error(*cause);
    else
        response.select_success();
    SendMsg(message);
}

void Server::SendSignal(const LGCP::Signal& signal)
{
    SendSignal(slot_, signal);
}

void Server::SendSignal(unsigned slot, const LGCP::Signal& signal)
{
    LGCP::Message message;
    if (slot != NoSlot)
        message.set_slot(slot);
    message.set_pdu().select_signal(signal);
    SendMsg(message);
}

namespace {

// What a message is, for a line about it: the names of its nested
// selections, "signal rtpExt" or "response error". Its values are left out:
// they may come from a peer, in any number.
std::string kindOf(const LGCP::Message& message)
{
    std::string kind;
    const ASN1::AbstractData* part = &message.get_pdu();
    // Deep enough for every kind the controller protocol has.
    for (int depth = 0; depth < 4; ++depth) {
        const auto* choice = dynamic_cast<const ASN1::CHOICE*>(part);
        const char* name = choice ? choice->getSelectionName() : nullptr;
        // Stops at the first part that is not a CHOICE or has no selection name, leaving "message"
        // when nothing was named.
        if (!name)
            break;
        if (!kind.empty())
            kind += ' ';
        kind += name;
        part = choice->getSelection();
    }
    return kind.empty() ? "message" : kind;
}

} // namespace

void Server::SendMsg(const LGCP::Message& message)
{
    std::vector<char> octets;
    octets.reserve(200);
    ASN1::CoderEnv env(ASN1::CoderEnv::PER);
    // After a failed encode nothing is sent, yet Success or Error has already set state_, so the
    // command counts as answered.
    if (!ASN1::encode(message, &env, std::back_inserter(octets))) {
        // A peer's values can make the same message fail again and again
        // (far-end radio packets out of the module's range, say).
        if (encodeErrors_.pass()) {
            std::cerr << ext::header(this) << "send fail: encode error! " << kindOf(message);
            if (message.slot_isPresent())
                std::cerr << " slot " << message.get_slot().getValue();
            std::cerr << encodeErrors_.held() << std::endl;
        }
        return;
    }
    // The link is checked after encoding, so an encode error is reported even with no link.
    if (!link_) {
        std::cerr << ext::header(this) << "send fail: Service not attached!" << std::endl;
        return;
    }
    link_->Send(octets.data(), int(octets.size()));
}

bool Server::CheckServerConnection(bool& connected) const
{
    if (!link_)
        return false;
    connected = link_->IsConnected();
    return true;
}

void Server::OnHeartbeatTimeout()
{
    if (link_)
        link_->Disconnect();
}

void Server::PutHeader(std::ostream& os) const
{
    if (!link_)
        os << "ctrl [null]: ";
    else if (link_->IsConnected())
        os << "ctrl [" << link_->GetAddr() << "]: ";
    else
        os << "ctrl [not connected]: ";
}

} // namespace CtrlSrv
