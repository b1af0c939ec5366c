/*
 * Simulates two E1 drivers. Maintenance answers per-trunk sync-status reads and stores the TCLK
 * mask and clock source it is given. Cas tracks which trunks run CAS, which channels are open, and
 * the bits each channel transmits and receives. Each constructor hands Device its request table,
 * whose layouts drive the log text; Device calls serve with the record or value in that form, and
 * calls reset at power-on. Tests drive the line side through setAlarm, addSlips and lineChange,
 * and a change on an open channel of a running trunk reaches readers as a record through
 * broadcast.
 */
#include "board/sim/e1.h"

#include <cerrno>

namespace Board::Sim {

Maintenance::Maintenance()
    : Device("/dev/maintenance", {
          {E1_GET_SYNC_STATUS, "E1_GET_SYNC_STATUS", Argument::Record,
           "trunk:u32 -:x32 slips:u32 loss_bf:u32 loss_carrier:u32 ais:u32 rai:u32 -:x20 state:u32"},
          {E1_SELECT_CLOCK, "E1_SELECT_CLOCK", Argument::Value, "source"},
          {E1_SET_TCLK, "E1_SET_TCLK", Argument::Value, "mask:u32"},
      })
{
}

void Maintenance::reset()
{
    framers_ = {};
    tclk_ = 0;
    clock_ = 0;
}

// Every flag is rewritten, so a previous alarm is cleared: setAlarm(2, Ais) leaves ais 1, the
// other three flags 0 and state 3, while Normal clears all four flags. at() throws for a trunk
// past the last.
void Maintenance::setAlarm(unsigned trunk, State state)
{
    Sync& sync = framers_.at(trunk);
    sync.lossBF = state == LossBF;
    sync.lossCarrier = state == LossCarrier;
    sync.ais = state == Ais;
    sync.rai = state == Rai;
    sync.state = state;
}

int Maintenance::serve(OpenFile&, const RequestInfo& request, void* record, unsigned long value)
{
    switch (request.number) {
    case E1_GET_SYNC_STATUS: {
        auto* status = static_cast<e1_sync_status*>(record);
        // The trunk comes from the caller's record, and the answer is written back into that
        // record; the trunk is checked here because the index below is unchecked.
        if (status->trunk >= E1_TRUNKS)
            return -EINVAL;
        const Sync& sync = framers_[status->trunk];
        status->slips = sync.slips;
        status->loss_bf = sync.lossBF;
        status->loss_carrier = sync.lossCarrier;
        status->ais = sync.ais;
        status->rai = sync.rai;
        status->state = sync.state;
        return 0;
    }
    case E1_SET_TCLK:
        // One bit per trunk; bits beyond the fourth trunk select nothing.
        tclk_ = static_cast<uint32_t>(value);
        return 0;
    // Any value is stored, truncated to 32 bits, with no range check against a count of sources.
    case E1_SELECT_CLOCK:
        clock_ = static_cast<uint32_t>(value);
        return 0;
    }
    // Reached by a table entry that this switch does not handle.
    return -ENOTTY;
}

Cas::Cas()
    : Device("/dev/e1-cas", {
          {CAS_OPEN_TRUNK, "CAS_OPEN_TRUNK", Argument::Value, "trunk"},
          {CAS_CLOSE_TRUNK, "CAS_CLOSE_TRUNK", Argument::Value, "trunk"},
          {CAS_SET, "CAS_SET", Argument::Record, "path:u32 timeslot:u32 rx:u8 tx:u8 -:x2"},
          {CAS_GET, "CAS_GET", Argument::Record, "path:u32 timeslot:u32 rx:u8 tx:u8 -:x2"},
          {CAS_CONFIG_CHANNEL, "CAS_CONFIG_CHANNEL", Argument::Record,
           "path:u32 timeslot:u32 rx:u8 tx:u8 -:x2 close:u32"},
      })
{
}

void Cas::reset()
{
    // Stops every trunk and closes every channel, with both bit sets at zero.
    running_ = {};
    channels_ = {};
}

bool Cas::lineChange(unsigned trunk, unsigned timeslot, uint8_t rx)
{
    Channel& channel = channels_.at(trunk).at(timeslot);
    // Only the low four bits are kept, so rx 0x1A stores 0x0A; they are stored even when nothing
    // is reported, so a later CAS_GET sees them.
    channel.rx = rx & 0x0F;
    if (!running_[trunk] || !channel.open)
        return false;
    // Value-initialised so the record's unused octets go out as zero.
    cas_channel event{};
    event.path = trunk;
    event.timeslot = timeslot;
    event.rx = channel.rx;
    event.tx = channel.tx;
    // True only when at least one open file queued the record.
    return broadcast(&event, sizeof event) > 0;
}

int Cas::configure(const cas_channel_config& config)
{
    const cas_channel& c = config.channel;
    // Timeslots 0 and 16 can never be opened. Argument errors are checked before the running
    // check, so a bad record on a stopped trunk still gets EINVAL.
    if (c.path >= E1_TRUNKS || c.timeslot >= E1_TIMESLOTS || c.timeslot == 0 || c.timeslot == 16
        || config.close > 1 || c.tx > 0x0F)
        return -EINVAL;
    if (!running_[c.path])
        return -ENODEV;
    Channel& channel = channels_[c.path][c.timeslot];
    // Closing a channel that is not open fails with ENODEV, and opening an open one just replaces
    // its tx bits; rx survives both.
    if (config.close) {
        if (!channel.open)
            return -ENODEV;
        channel.open = false;
        channel.tx = 0;
    } else {
        channel.open = true;
        channel.tx = c.tx;
    }
    return 0;
}

int Cas::serve(OpenFile&, const RequestInfo& request, void* record, unsigned long value)
{
    switch (request.number) {
    case CAS_OPEN_TRUNK:
        if (value >= E1_TRUNKS)
            return -EINVAL;
        // Starting a running trunk again changes nothing.
        running_[value] = true;
        return 0;
    case CAS_CLOSE_TRUNK:
        if (value >= E1_TRUNKS)
            return -EINVAL;
        // Unlike opening, closing a stopped trunk fails with ENODEV. Closing also closes every
        // channel on the trunk and clears their tx bits, keeping rx.
        if (!running_[value])
            return -ENODEV;
        running_[value] = false;
        for (Channel& channel : channels_[value]) {
            channel.open = false;
            channel.tx = 0;
        }
        return 0;
    case CAS_CONFIG_CHANNEL:
        return configure(*static_cast<cas_channel_config*>(record));
    case CAS_SET:
    case CAS_GET: {
        auto* c = static_cast<cas_channel*>(record);
        // Timeslots 0 and 16 pass this range check but can never be open, so requests on them end
        // in ENODEV.
        if (c->path >= E1_TRUNKS || c->timeslot >= E1_TIMESLOTS)
            return -EINVAL;
        Channel& channel = channels_[c->path][c->timeslot];
        if (!running_[c->path] || !channel.open)
            return -ENODEV;
        if (request.number == CAS_SET) {
            if (c->tx > 0x0F)
                return -EINVAL;
            channel.tx = c->tx;
            return 0;
        }
        // CAS_GET answers in the caller's record.
        c->rx = channel.rx;
        c->tx = channel.tx;
        return 0;
    }
    }
    return -ENOTTY;
}

} // namespace Board::Sim
