/*
 * Maps trunk slots onto fixed switch channels, with one slot per timeslot in each trunk factory. A
 * factory accepts only create parameters for its own trunk and range. Take destroys any slot
 * already on the timeslot, then builds the new one on base plus timeslot, and the slot's
 * IBeforeDestroy frees its entry through ReleaseTrunkSlot.
 */
#include "slots/trunk_slot.h"

#include "slots/slots.h"

#include <iostream>

// ---- E1 timeslot

TrunkSlot::TrunkSlot(int channel) : channel_(unsigned(channel)) {}

unsigned TrunkSlot::GetTrunk()
{
    // E1 channel 37 is trunk 1 (37 / 32), timeslot 5 (37 % 32).
    return channel_ / TrunkFactory::TimeSlots;
}

unsigned TrunkSlot::GetTrunkTimeSlot()
{
    return GetTimeSlot();
}

unsigned TrunkSlot::GetTimeSlot()
{
    return channel_ % TrunkFactory::TimeSlots;
}

void TrunkSlot::IAfterCreate()
{
    OnChangeOutputStream(true);
    OnChangeInputStream(true);
}

bool TrunkSlot::IBeforeDestroy()
{
    // Nothing is left pending, so true lets Destroy end the release at once; the entry is freed
    // only while the slot is tied to a factory.
    if (SlotFactory* factory = GetSlotFactory())
        static_cast<TrunkFactory*>(factory)->ReleaseTrunkSlot(this);
    return true;
}

bool TrunkSlot::IOnOutputStream()
{
    return true;
}

bool TrunkSlot::IOnInputStream()
{
    return true;
}

int TrunkSlot::IGetTransmitChannel()
{
    return int(channel_);
}

int TrunkSlot::IGetReceiveChannel()
{
    return int(channel_);
}

const char* TrunkSlot::GetName() const
{
    return "trunk";
}

// ---- BRI channel

TrunkBRISlot::TrunkBRISlot(int channel) : TrunkSlot(channel) {}

unsigned TrunkBRISlot::GetTrunk()
{
    // BRI channel 6 is trunk 1 (6 / 4), channel 2 (6 % 4).
    return channel() / TrunkBRIFactory::Channels;
}

unsigned TrunkBRISlot::GetTimeSlot()
{
    return channel() % TrunkBRIFactory::Channels;
}

const char* TrunkBRISlot::GetName() const
{
    return "trunkBRI";
}

// ---- Factories

TrunkFactory::TrunkFactory(unsigned trunk, unsigned base) : trunk_(trunk), base_(base) {}

const char* TrunkFactory::GetName() const
{
    return "Trunks";
}

template <class Make>
Slot* TrunkFactory::Take(unsigned timeslot, Make make)
{
    // Destroy runs the old slot's IBeforeDestroy, which clears this entry; an old slot that is
    // already releasing is refused by Destroy, and its entry is overwritten below.
    if (TrunkSlot* old = slots_[timeslot]) {
        std::cerr << "trunk-slot: two slots require the same timeslot, remove old." << std::endl;
        std::cerr << " old slot " << *old << std::endl;
        // Its release frees the entry.
        Slots::instance().Destroy(old);
    }
    TrunkSlot* slot = make(base_ + timeslot);
    slots_[timeslot] = slot;
    return slot;
}

Slot* TrunkFactory::INewSlot(const LGCP::CreateParams& params)
{
    if (!params.trunk_isSelected())
        return nullptr;
    const LGCP::TrunkParams& trunk = params.get_trunk();
    unsigned timeslot = trunk.get_timeslot().getValue();
    // Another trunk number or a timeslot of 32 or more yields nullptr, so the create is offered to
    // the next factory.
    if (trunk.get_trunk().getValue() != trunk_ || timeslot >= TimeSlots)
        return nullptr;
    return Take(timeslot, [](unsigned channel) { return new TrunkSlot(int(channel)); });
}

void TrunkFactory::Query(LGCP::Resources&) {}

void TrunkFactory::ReleaseTrunkSlot(TrunkSlot* slot)
{
    unsigned timeslot = slot->GetTimeSlot();
    // The identity check keeps a slot that no longer holds the entry from clearing the entry of
    // the slot that replaced it.
    if (timeslot < TimeSlots && slots_[timeslot] == slot)
        slots_[timeslot] = nullptr;
}

TrunkBRIFactory::TrunkBRIFactory(unsigned trunk, unsigned base) : TrunkFactory(trunk, base) {}

const char* TrunkBRIFactory::GetName() const
{
    return "TrunksBRI";
}

Slot* TrunkBRIFactory::INewSlot(const LGCP::CreateParams& params)
{
    if (!params.trunk_bri_isSelected())
        return nullptr;
    const LGCP::TrunkParams& trunk = params.get_trunk_bri();
    unsigned channel = trunk.get_timeslot().getValue();
    if (trunk.get_trunk().getValue() != this->trunk() || channel >= Channels)
        return nullptr;
    return Take(channel, [](unsigned switchChannel) { return new TrunkBRISlot(int(switchChannel)); });
}
