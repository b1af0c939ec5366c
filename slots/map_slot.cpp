/*
 * Creates shared-bus slots from map create parameters and records which slot owns each bus
 * channel. INewSlot turns each present bus and channel pair into a switch channel with
 * GetMapTimeSlot and refuses any outside the 2048-entry owner table. AllocateMapSlot then claims
 * the channels, destroying any previous owner through the slot-table service. When a slot is
 * destroyed, IBeforeDestroy passes it to ReleaseMapSlot, which disables its receive output and
 * clears its owner entries.
 */
#include "slots/map_slot.h"

#include "board/hwmux.h"
#include "slots/slots.h"

#include <iostream>

int GetMapTimeSlot(const LGCP::SharedChannel& channel)
{
    // Bus 2, channel 5 gives 8192 + 256 + 5 = 8453.
    return MapFactory::FirstChannel + 128 * int(channel.get_bus().getValue()) + int(channel.get_channel().getValue());
}

// ---- Slot

MapSlot::MapSlot(int tx, int rx) : tx_(tx), rx_(rx) {}

void MapSlot::IAfterCreate()
{
    if (rx_ != None)
        OnChangeInputStream(true);
    if (tx_ != None)
        OnChangeOutputStream(true);
}

bool MapSlot::IBeforeDestroy()
{
    // A slot without a factory owns no table entries, so it has nothing to release.
    if (SlotFactory* factory = GetSlotFactory())
        static_cast<MapFactory*>(factory)->ReleaseMapSlot(this);
    return true;
}

bool MapSlot::IOnOutputStream()
{
    return tx_ != None;
}

bool MapSlot::IOnInputStream()
{
    return rx_ != None;
}

int MapSlot::IGetTransmitChannel()
{
    return tx_;
}

int MapSlot::IGetReceiveChannel()
{
    return rx_;
}

const char* MapSlot::GetName() const
{
    return "map";
}

// ---- Factory

MapFactory& MapFactory::instance()
{
    static MapFactory factory;
    return factory;
}

MapFactory::MapFactory() = default;

const char* MapFactory::GetName() const
{
    return "Map";
}

Slot* MapFactory::INewSlot(const LGCP::CreateParams& params)
{
    if (!params.map_isSelected())
        return nullptr;
    const LGCP::MapParams& map = params.get_map();
    int tx = map.transmitter_isPresent() ? GetMapTimeSlot(map.get_transmitter()) : MapSlot::None;
    int rx = map.receiver_isPresent() ? GetMapTimeSlot(map.get_receiver()) : MapSlot::None;
    // The coder keeps bus and channel within their ranges; a record built in
    // the process is not checked, and its channel must not index past the table.
    for (int channel : {tx, rx}) {
        // Casting the difference to unsigned turns a channel below 8192 into a huge value, so one
        // comparison rejects both ends: 8191 and 10240 both fail.
        if (channel != MapSlot::None && unsigned(channel - FirstChannel) >= Channels) {
            std::cerr << "map-slot: no bus channel " << channel << std::endl;
            return nullptr;
        }
    }
    auto* slot = new MapSlot(tx, rx);
    // Any slot that held these channels is destroyed before the new slot is returned.
    AllocateMapSlot(slot);
    return slot;
}

void MapFactory::Query(LGCP::Resources&) {}

void MapFactory::Allocate(int channel, MapSlot* slot)
{
    MapSlot*& entry = owners_[unsigned(channel - FirstChannel)];
    // Only another slot is displaced. A slot that uses one channel in both directions finds itself
    // there on its second Allocate and keeps the entry.
    if (entry && entry != slot) {
        std::cerr << "map-slot: two slots require the same ipc-slot, remove old." << std::endl;
        std::cerr << "new slot " << *slot << " <-> old slot " << *entry << std::endl;
        // Its release frees every entry it holds, this one included.
        Slots::instance().Destroy(entry);
    }
    // This runs after the old owner's release, which nulled the entry, so the new slot ends up as
    // the owner.
    entry = slot;
}

void MapFactory::AllocateMapSlot(MapSlot* slot)
{
    if (slot->IGetReceiveChannel() != MapSlot::None)
        Allocate(slot->IGetReceiveChannel(), slot);
    if (slot->IGetTransmitChannel() != MapSlot::None)
        Allocate(slot->IGetTransmitChannel(), slot);
}

void MapFactory::ReleaseMapSlot(MapSlot* slot)
{
    int rx = slot->IGetReceiveChannel();
    int tx = slot->IGetTransmitChannel();
    if (rx != MapSlot::None) {
        unsigned index = unsigned(rx - FirstChannel);
        std::clog << "map: disable map channel " << index << std::endl;
        HwMux::instance().Disable(rx);
        // An entry held by another slot is logged and then cleared anyway.
        if (owners_[index] != slot)
            std::cerr << "map-slot: internal error! MapFactory::ReleaseMapSlot() code 1" << std::endl;
        owners_[index] = nullptr;
    }
    // A slot on one bus channel in both directions has given it up above.
    if (tx != MapSlot::None && tx != rx) {
        unsigned index = unsigned(tx - FirstChannel);
        if (owners_[index] != slot)
            std::cerr << "map-slot: internal error! MapFactory::ReleaseMapSlot() code 2" << std::endl;
        owners_[index] = nullptr;
    }
}
