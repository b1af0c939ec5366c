/*
 * Carries a recorder through its recordings. Creation announces the receiver, and each input
 * stream starts a TCP connect. A successful connect starts a copy from the channel to the socket.
 * The end of either the connect or the copy goes to StopRecording, which drops both and answers
 * the controller with a stopRecording cause. The slot itself stays until the controller destroys
 * it.
 */
#include "mediaslots/voice_recorder.h"

#include "asn1/value.h"

#include <iostream>

RecordSlot::RecordSlot(const std::string& address, int timeslot, const Fd& channel)
    : timeslot(timeslot), device(channel), addr(address)
{
}

void RecordSlot::IAfterCreate()
{
    // The controller learns the timeslot right after the create's answer.
    OnChangeInputStream(true);
}

bool RecordSlot::IBeforeDestroy()
{
    // The factory, when the slot has one, hears of the destruction before it happens.
    if (auto* factory = static_cast<VoiceFactory*>(GetSlotFactory()))
        factory->OnDestroy(this);
    return true;
}

int RecordSlot::IGetReceiveChannel()
{
    return timeslot;
}

const char* RecordSlot::GetName() const
{
    return "recorder";
}

void RecordSlot::PutHeader(std::ostream& os) const
{
    os << GetName() << "[" << timeslot << "]: ";
}

bool RecordSlot::IOnInputStream()
{
    // A connect still pending goes with its replacement.
    connect = std::make_unique<ASync::Connect>();
    connect->Bind(&RecordSlot::OnConnect, this);
    connect->Start(addr, ConnectTimeout);
    return true;
}

void RecordSlot::OnConnect(ASync::Connect::Status::Type status, Fd socket)
{
    if (status != ASync::Connect::Status::Connected) {
        PutHeader(std::clog);
        std::clog << "connection to " << ASN1::logEscaped(addr) << " fail." << std::endl;
        StopRecording(LGCP::StopRecordingCause::connectionFail);
        return;
    }
    PutHeader(std::clog);
    std::clog << "connected to " << ASN1::logEscaped(addr) << "." << std::endl;
    // The connect is dropped from inside its own completion call, and the socket it produced is
    // used only after that.
    connect.reset();
    // An older recording's copy goes, and with it its connection.
    copy = std::make_unique<ASync::Copy>();
    ASync::Copy::EventsParams masks;
    masks.source = POLLIN;
    masks.destination = POLLOUT;
    // No flush wait, unlike the players' copies: the copy ends as soon as the last read data has
    // been written.
    masks.flush = 0;
    copy->set_events(masks);
    copy->Bind(&RecordSlot::OnRecordComplete, this);
    // The channel is the source and the TCP socket is the destination, so audio only flows from
    // the timeslot to the peer.
    copy->Start(device, socket);
}

void RecordSlot::OnRecordComplete(ASync::Copy::Status::Type status)
{
    LGCP::StopRecordingCause::NamedNumber cause;
    // Only a clean end counts as userRequest; every other copy status becomes connectionAborted.
    if (status == ASync::Copy::Status::Done) {
        PutHeader(std::clog);
        std::clog << "connection to " << ASN1::logEscaped(addr) << " closed." << std::endl;
        cause = LGCP::StopRecordingCause::userRequest;
    } else {
        PutHeader(std::cerr);
        std::cerr << "record aborted" << std::endl;
        cause = LGCP::StopRecordingCause::connectionAborted;
    }
    StopRecording(cause);
}

void RecordSlot::StopRecording(LGCP::StopRecordingCause::NamedNumber cause)
{
    // Either may be the caller: each completion call is its machine's last act.
    copy.reset();
    connect.reset();
    // The controller learns of the end only through this ioctl response; the recorder stays and
    // can record again on the next input stream.
    OnIoctlResponse(LGCP::IoctlResponse(LGCP::IoctlResponse::stopRecording::id, cause));
}
