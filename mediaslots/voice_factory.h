#ifndef KELVORD_MEDIASLOTS_VOICE_FACTORY_H
#define KELVORD_MEDIASLOTS_VOICE_FACTORY_H

#include "framework/fd.h"
#include "messages/lgcp.h"
#include "messages/term.h"
#include "slots/slot.h"
#include "slots/slot_factory.h"

#include <iosfwd>
#include <string>
#include <vector>

// Voice slots move recorded speech between a switch timeslot and the outside:
// a player sends audio into the timeslot, from a TCP stream or from phrase
// files; a recorder streams the audio of the timeslot to a TCP peer. Each owns
// one transparent channel of the multi-channel controller ("/dev/mcc/ctl"),
// whose switch channel is its timeslot; the audio passes through the
// channel's descriptor by plain reads and writes.

class PlaySlotGeneric;
class RecordSlot;

// The base of every voice slot.
class VoiceSlot : public Slot {
};

// "10.0.0.5:5000": the peer text the asynchronous connect takes.
std::string dhost2str(const TERM::HostAddress& host);

class VoiceFactory : public SlotFactory {
public:
    // The gateway's factory, built on the first call.
    static VoiceFactory& instance();
    // Tests build factories of their own.
    VoiceFactory() = default;

    const char* GetName() const override;
    // A record or player create; nothing for any other create, nor when the
    // channel cannot be set up or the peer address is not a dotted quad.
    Slot* INewSlot(const LGCP::CreateParams& params) override;
    // Voice channels are not reported.
    void Query(LGCP::Resources& resources) override;

    Slot* CreatePlay(const LGCP::PlayerParams& params);
    Slot* CreateRecord(const std::string& address);

    // A slot leaves its list; the slots call these from IBeforeDestroy.
    void OnDestroy(RecordSlot* slot);
    void OnDestroy(PlaySlotGeneric* slot);

    const std::vector<RecordSlot*>& recorders() const { return recorders_; }
    const std::vector<PlaySlotGeneric*>& players() const { return players_; }

    // "voice/mcc[0]: "
    void PutHeader(std::ostream& os) const;

private:
    // The descriptor of a newly allocated transparent channel, opened with
    // `flags` and allocated with the thresholds given; invalid after a logged
    // failure. `timeslot` is its switch channel.
    Fd OpenChannel(int flags, const char* direction, uint32_t rxThreshold, uint32_t txThreshold, int& timeslot);
    bool CheckAddress(const TERM::HostAddress& host);

    unsigned number = 0;
    std::vector<RecordSlot*> recorders_;
    std::vector<PlaySlotGeneric*> players_;
};

#endif
