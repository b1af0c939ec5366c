#ifndef KELVORD_MEDIASLOTS_VOICE_RECORDER_H
#define KELVORD_MEDIASLOTS_VOICE_RECORDER_H

#include "framework/async.h"
#include "framework/fd.h"
#include "mediaslots/voice_factory.h"

#include <iosfwd>
#include <memory>
#include <string>

// A recorder streams the audio reaching the timeslot of its own transparent
// channel, unchanged, to a TCP peer. It announces its receiver at creation;
// each connection of a source to it (while it has none) opens a new TCP
// connection and starts a new recording:
//
//   idle --source connected--> connecting --connected--> recording
//   connecting --refused/failed/5000 ms--> idle    stopRecording connectionFail
//   recording --peer gone, write error--> idle      stopRecording connectionAborted
//   recording --end of the channel's data--> idle   stopRecording userRequest
//
// Disconnecting the source does not stop a recording, and a recorder never
// sends an abort: it stays until the controller destroys it, which ends the
// connection without a stopRecording.
class RecordSlot : public VoiceSlot {
public:
    static constexpr unsigned ConnectTimeout = 5000;

    // Takes a duplicate of the allocated channel.
    RecordSlot(const std::string& address, int timeslot, const Fd& channel);

    void IAfterCreate() override;
    bool IBeforeDestroy() override;
    bool IOnInputStream() override;
    int IGetReceiveChannel() override;
    const char* GetName() const override;

    const std::string& address() const { return addr; }
    // "recorder[12289]: "
    void PutHeader(std::ostream& os) const;

private:
    void OnConnect(ASync::Connect::Status::Type status, Fd socket);
    void OnRecordComplete(ASync::Copy::Status::Type status);
    void StopRecording(LGCP::StopRecordingCause::NamedNumber cause);

    int timeslot;
    Fd device;
    std::string addr;
    std::unique_ptr<ASync::Copy> copy;
    std::unique_ptr<ASync::Connect> connect;
};

#endif
