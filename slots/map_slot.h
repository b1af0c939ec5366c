#ifndef KELVORD_SLOTS_MAP_SLOT_H
#define KELVORD_SLOTS_MAP_SLOT_H

#include "slots/slot.h"
#include "slots/slot_factory.h"

#include <array>

// Shared-bus slots: a pair of timeslots on the shared TDM buses, which the
// switch reaches as channels 8192..10239 (16 buses of 128 channels).
//
//   receive channel   a bus timeslot this board drives: a switch output,
//                     carrying whatever is connected to the slot
//   transmit channel  a bus timeslot this board listens to: a switch input
//                     other slots can be connected to
//
// Either may be absent (-1); a slot without a direction cannot be linked in
// that direction. On creation the slot announces its receiver, then its
// transmitter. On destruction the board stops driving the receive timeslot;
// the transmit timeslot needs no switch request.
//
// The factory keeps one owner per bus channel, both directions in one table:
// a slot that wants a channel another slot owns destroys that slot first
// (with two lines on the error stream), so two slots never use a bus channel
// at once.

// 8192 + 128 x bus + channel.
int GetMapTimeSlot(const LGCP::SharedChannel& channel);

class MapSlot : public Slot {
public:
    static constexpr int None = -1;

    MapSlot(int tx, int rx);

    void IAfterCreate() override;
    bool IBeforeDestroy() override;
    bool IOnOutputStream() override;
    bool IOnInputStream() override;
    int IGetTransmitChannel() override;
    int IGetReceiveChannel() override;
    const char* GetName() const override;

private:
    int tx_;
    int rx_;
};

class MapFactory : public SlotFactory {
public:
    static constexpr int FirstChannel = 8192;
    static constexpr unsigned Channels = 2048;

    // The gateway's factory, built on the first call.
    static MapFactory& instance();
    // Tests build factories of their own.
    MapFactory();

    const char* GetName() const override;
    Slot* INewSlot(const LGCP::CreateParams& params) override;
    // Bus channels are not counted as resources.
    void Query(LGCP::Resources& resources) override;

    // Makes the slot the owner of its channels, receive channel first,
    // destroying the slots that owned them.
    void AllocateMapSlot(MapSlot* slot);
    // Gives up the slot's channels and stops driving its receive timeslot.
    void ReleaseMapSlot(MapSlot* slot);

    // The owner of the bus channel (switch channel - 8192), none when free.
    MapSlot* owner(unsigned index) const { return index < Channels ? owners_[index] : nullptr; }

private:
    void Allocate(int channel, MapSlot* slot);

    std::array<MapSlot*, Channels> owners_{};
};

#endif
