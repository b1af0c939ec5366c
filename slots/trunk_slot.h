#ifndef KELVORD_SLOTS_TRUNK_SLOT_H
#define KELVORD_SLOTS_TRUNK_SLOT_H

#include "slots/slot.h"
#include "slots/slot_factory.h"

#include <array>

// Trunk slots: one timeslot of an E1 trunk or one channel of a BRI trunk.
//
// A trunk timeslot is a fixed switch channel, so the slot has no driver work
// of its own: it announces both streams when it is made (transmitter, then
// receiver, both active with its channel), gives its channel to the connect
// logic in both directions, and tells a signalling slot connected to it which
// trunk and timeslot it sits on.
//
//   E1   channel 32 x trunk + timeslot (trunks 0..3, timeslots 0..31)
//   BRI  channel  4 x trunk + channel  (trunks 0..7, channels 0..3)
//
// The two ranges overlap (BRI trunk 1 channel 1 and E1 trunk 0 timeslot 5 are
// both switch channel 5); each kind uses its numbers as they stand.
//
// Every trunk has a factory of its own, a static object of the program. The
// factory keeps one entry per timeslot: a create for a timeslot that already
// has a slot destroys that slot first (with two lines on the error stream),
// so two slots never share a timeslot.
class TrunkSlot : public Slot {
public:
    explicit TrunkSlot(int channel);

    unsigned GetTrunk() override;
    unsigned GetTrunkTimeSlot() override;
    void IAfterCreate() override;
    bool IBeforeDestroy() override;
    bool IOnOutputStream() override;
    bool IOnInputStream() override;
    int IGetTransmitChannel() override;
    int IGetReceiveChannel() override;
    const char* GetName() const override;

    // The timeslot within the trunk, the index of the factory's entry.
    virtual unsigned GetTimeSlot();

protected:
    unsigned channel() const { return channel_; }

private:
    unsigned channel_;
};

// The base is virtual so that a BRI slot is one TrunkSlot whichever way it is
// reached.
class TrunkBRISlot : public virtual TrunkSlot {
public:
    explicit TrunkBRISlot(int channel);

    unsigned GetTrunk() override;
    unsigned GetTimeSlot() override;
    const char* GetName() const override;
};

class TrunkFactory : public SlotFactory {
public:
    static constexpr unsigned TimeSlots = 32;

    // `base` is the switch channel of timeslot 0.
    TrunkFactory(unsigned trunk, unsigned base);

    const char* GetName() const override;
    Slot* INewSlot(const LGCP::CreateParams& params) override;
    // Trunk timeslots are not counted as resources.
    void Query(LGCP::Resources& resources) override;

    // Frees the slot's entry; called by the slot as it is destroyed.
    virtual void ReleaseTrunkSlot(TrunkSlot* slot);

    unsigned trunk() const { return trunk_; }
    unsigned base() const { return base_; }
    // The slot on the timeslot, none when it is free.
    TrunkSlot* slotAt(unsigned timeslot) const { return timeslot < TimeSlots ? slots_[timeslot] : nullptr; }

protected:
    // The entry of the timeslot, freed first when another slot holds it; then
    // a slot of `make` on base + timeslot takes the entry.
    template <class Make>
    Slot* Take(unsigned timeslot, Make make);

private:
    // Not owned: the slot-table service owns the slots.
    std::array<TrunkSlot*, TimeSlots> slots_{};
    unsigned trunk_;
    unsigned base_;
};

// Uses the first four entries of the table.
class TrunkBRIFactory : public virtual TrunkFactory {
public:
    static constexpr unsigned Channels = 4;

    TrunkBRIFactory(unsigned trunk, unsigned base);

    const char* GetName() const override;
    Slot* INewSlot(const LGCP::CreateParams& params) override;
};

#endif
