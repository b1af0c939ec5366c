/*
 * Keeps the board mixer's units in step with the driver and sends the driver the requests that
 * wire mixer inputs to outputs. Every request goes through mixer_ctl, which opens the device for
 * that call alone. RefreshResources runs on every resource query: it walks the driver's unit list,
 * keeps the units it finds again, creates and resets new ones, and aborts the slots of vanished
 * units once the list is rebuilt. Query then reports one row per unit with the refresh's minima. A
 * Mixer turns TDM channel descriptions into driver addresses and clears, sets and adds the inputs
 * of its outputs; it deletes itself once it is dead and no slot stands on it.
 */
#include "mediaslots/mixer_factory.h"

#include "board/device.h"
#include "board/device_paths.h"
#include "framework/error.h"
#include "framework/fd.h"
#include "mediaslots/mixer_slot.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iostream>

namespace Mixer {

int mixer_ctl(Board::RequestNumber request, void* argument)
{
    int fd = Board::open(GetMixerDevName(), O_RDONLY);
    if (fd < 0)
        return -1;
    int result = Board::ioctl(fd, request, argument);
    // errno is saved across close, so the caller's Errno reports the ioctl's failure, not close's.
    int error = errno;
    ::close(fd);
    errno = error;
    return result;
}

// ---- The unit

Mixer::Mixer(MixerFactory& factory, int id) : factory_(factory), id_(id) {}

void Mixer::PutHeader(std::ostream& os) const
{
    os << "mixer [" << id_ << "]: ";
}

bool Mixer::CheckForDestroy()
{
    // A unit stays while it is alive or while any slot stands on it.
    if (!slots_.empty() || !dead_)
        return false;
    delete this;
    return true;
}

bool Mixer::Channel2Slot(const LGCP::MixerChannel& channel, mix_slot& slot) const
{
    // The slot is zeroed first, so even a failed translation leaves defined fields, with dev_no
    // set.
    slot = mix_slot{};
    slot.dev_no = id_;
    const ASN1::INTEGER* tdm = channel.find_tdm();
    // Only TDM channels translate; any other channel kind gives false.
    if (!tdm)
        return false;
    slot.type = MIX_TYPE_TDM;
    slot.number = tdm->getValue();
    return true;
}

int Mixer::channel2timeslot(int number)
{
    mix_slot slot{id_, MIX_TYPE_TDM, number};
    // The driver returns the timeslot as the ioctl's result; a negative result means refusal.
    int timeslot = mixer_ctl(MIX_TDM, &slot);
    if (timeslot < 0) {
        Errno error;
        PutHeader(std::cerr);
        std::cerr << "MIX_TDM" << " dev_no=" << id_ << " type=" << MIX_TYPE_TDM << " number=" << number
                  << " fail : " << error << std::endl;
        return -1;
    }
    return timeslot;
}

bool Mixer::ClearTX(const LGCP::MixerChannel& channel)
{
    mix_slot slot;
    if (!Channel2Slot(channel, slot)) {
        PutHeader(std::clog);
        std::clog << "ClearTX error: translation fail" << std::endl;
        return false;
    }
    if (mixer_ctl(MIX_RX_CLEAR, &slot) < 0) {
        Errno error;
        PutHeader(std::cerr);
        std::cerr << "MIX_RX_CLEAR" << " dev_no=" << slot.dev_no << " type=" << slot.type << " number=" << slot.number
                  << " fail : " << error << std::endl;
        return false;
    }
    return true;
}

bool Mixer::SetTX(const LGCP::MixerOutParams& params)
{
    // The output is cleared first, so the inputs given replace the old set. An empty input list
    // leaves the output silent.
    if (!ClearTX(params.get_channel()))
        return false;
    for (const LGCP::MixerInput& input : params.get_inputs()) {
        mix_rx_params add{};
        // The output is translated again for each input, because every MIX_RX_ADD carries both
        // addresses.
        if (!Channel2Slot(params.get_channel(), add.rx)) {
            PutHeader(std::cerr);
            std::cerr << "SetTX error: translation fail [1]" << std::endl;
            return false;
        }
        if (!Channel2Slot(input.get_channel(), add.tx)) {
            PutHeader(std::cerr);
            std::cerr << "SetTX error: translation fail [2]" << std::endl;
            return false;
        }
        add.gain = input.get_gain().getValue();
        if (!AddInput(add))
            return false;
    }
    return true;
}

bool Mixer::AddInput(mix_rx_params& add)
{
    if (mixer_ctl(MIX_RX_ADD, &add) >= 0)
        return true;
    Errno error;
    PutHeader(std::cerr);
    std::cerr << "MIX_RX_ADD" << " fail : " << error << std::endl;
    return false;
}

void Mixer::Reset()
{
    PutHeader(std::clog);
    std::clog << "clear all inputs" << std::endl;
    int failures = 0;
    // tdm_channels is the minimum over the units reported so far in the running refresh; -1 runs
    // no iteration.
    for (int n = 0; n < factory_.tdm_channels(); ++n) {
        mix_slot slot{id_, MIX_TYPE_TDM, n};
        if (mixer_ctl(MIX_RX_CLEAR, &slot) < 0)
            ++failures;
    }
    if (failures > 0) {
        PutHeader(std::cerr);
        std::cerr << "reset fail: " << failures << " errors." << std::endl;
    }
}

void Mixer::Clear()
{
    // A copy: a signal must not find the list changing under it.
    std::vector<MixerSlot*> standing = slots_;
    for (MixerSlot* slot : standing)
        slot->OnAbort(0);
    // This unit is already dead here. When the aborts left no slot, it deletes itself now;
    // otherwise the last slot's UnRegister does so.
    CheckForDestroy();
}

// ---- The factory

MixerFactory& MixerFactory::instance()
{
    static MixerFactory factory;
    return factory;
}

MixerFactory::MixerFactory() = default;

MixerFactory::~MixerFactory()
{
    for (Mixer* unit : units_) {
        // Units with slots survive the factory and go with their last slot.
        unit->setDead(true);
        unit->CheckForDestroy();
    }
}

const char* MixerFactory::GetName() const
{
    return "Mixer";
}

void MixerFactory::PutHeader(std::ostream& os) const
{
    os << "mixer: ";
}

Mixer* MixerFactory::findMixer(int id) const
{
    for (Mixer* unit : units_)
        if (!unit->isDead() && unit->id() == id)
            return unit;
    return nullptr;
}

Slot* MixerFactory::INewSlot(const LGCP::CreateParams& params)
{
    if (const LGCP::MixerOutParams* out = params.find_mixerOut()) {
        Mixer* unit = findMixer(out->get_unit().getValue());
        // An unknown or dead unit id makes no slot.
        return unit ? unit->New(*out) : nullptr;
    }
    if (const LGCP::MixerInParams* in = params.find_mixerIn()) {
        Mixer* unit = findMixer(in->get_unit().getValue());
        return unit ? unit->New(*in) : nullptr;
    }
    return nullptr;
}

void MixerFactory::Query(LGCP::Resources& resources)
{
    RefreshResources();
    auto& rows = resources.set_mixer();
    rows.clear();
    // A minimum of -1 is reported as 0.
    auto count = [](int minimum) { return minimum < 0 ? 0 : minimum; };
    for (const Mixer* unit : units_) {
        LGCP::MixerResources_subtype row;
        row.set_unit(unit->id());
        // Inputs and outputs both get the smallest TDM count, not the unit's own.
        row.set_tdm_inputs(count(minTdmChannels_));
        row.set_tdm_outputs(count(minTdmChannels_));
        row.set_mixer_inputs(count(minMixerInputs_));
        row.set_dpu_per_mixer(DpuPerMixer);
        row.set_dpu_per_ec(DpuPerEc);
        row.set_dpu_per_lms(DpuPerLms);
        rows.push_back(row);
    }
}

void MixerFactory::RefreshResources()
{
    // Any unit the driver does not report again stays dead.
    for (Mixer* unit : units_)
        unit->setDead(true);
    mix_unit_info info{};
    // The walk starts at id -1; info then carries the last unit returned into the next request.
    info.id = -1;
    minMixerInputs_ = -1;
    minTdmChannels_ = -1;
    // Only the units reported by this refresh count toward the limit: the
    // units it no longer finds leave the list below, so a full list does not
    // keep the driver from being asked. New units join the list after the
    // survivors, in the order found.
    std::vector<Mixer*> fresh;
    for (size_t reported = 0; reported < MaxUnits; ++reported) {
        if (mixer_ctl(MIX_UNIT_INFO, &info) < 0)
            break;
        // For example, units with 32 and 16 TDM channels give a minimum of 16.
        minMixerInputs_ = minMixerInputs_ < 0 ? info.mixer_inputs : std::min(minMixerInputs_, info.mixer_inputs);
        minTdmChannels_ = minTdmChannels_ < 0 ? info.tdm_channels : std::min(minTdmChannels_, info.tdm_channels);
        auto known = [&](Mixer* unit) { return unit->id() == info.id; };
        auto found = std::find_if(units_.begin(), units_.end(), known);
        if (found != units_.end()) {
            (*found)->setDead(false);
            continue;
        }
        // An id reported twice in one refresh makes only one unit.
        if (std::find_if(fresh.begin(), fresh.end(), known) != fresh.end())
            continue;
        Mixer* unit = new Mixer(*this, info.id);
        fresh.push_back(unit);
        // A new unit is reset before it joins units_.
        unit->Reset();
    }
    std::vector<Mixer*> vanished;
    auto dead = [](Mixer* unit) { return unit->isDead(); };
    std::copy_if(units_.begin(), units_.end(), std::back_inserter(vanished), dead);
    // Vanished units leave the list here but are not deleted; their Clear below deletes those
    // without slots.
    units_.erase(std::remove_if(units_.begin(), units_.end(), dead), units_.end());
    units_.insert(units_.end(), fresh.begin(), fresh.end());
    // The list is whole before any slot hears of its unit's end.
    for (Mixer* unit : vanished)
        unit->Clear();
    QueryDriverVersion();
}

void MixerFactory::QueryDriverVersion()
{
    Fd voice(Board::open(GetVoiceDevName(), O_RDONLY));
    if (!voice.is_valid()) {
        Errno error;
        std::cerr << "device \"" << GetVoiceDevName() << "\" open fail: " << error << std::endl;
        return;
    }
    voice_version version{};
    if (Board::ioctl(voice.lowlevel_fd(), VOICE_GET_VERSION, &version) == -1) {
        // A failed open above leaves the flag as it was; only a refused request clears it.
        drvVersionValid_ = false;
        return;
    }
    drvVersionValid_ = true;
    drvVersion_ = version;
}

} // namespace Mixer
