/*
 * Simulates the conference mixer device: units keyed by id, and for each unit a map from output
 * channel to its inputs and their gains. serve() decodes each request record and validates every
 * named channel with check() against the units map. Only then does it read or edit outputs_. Units
 * come from reset() and from the mixunit command through setUnit and removeUnit, and both drop the
 * unit's outputs, so no input outlives the unit's shape. mixerEngine() creates the single engine
 * lazily and fits it to the board. The two command functions print or reshape its state.
 */
#include "board/sim/mixer.h"

#include "board/hal_driver.h"
#include "board/sim/board.h"

#include <cerrno>
#include <cstdlib>
#include <ostream>

namespace Board::Sim {

MixerEngine::MixerEngine()
    : Device("/dev/mixer", {
          {MIX_RX_CLEAR, "MIX_RX_CLEAR", Argument::Record, "dev_no:i32 type:i32 number:i32"},
          {MIX_RX_ADD, "MIX_RX_ADD", Argument::Record,
           "rx_dev:i32 rx_type:i32 rx:i32 tx_dev:i32 tx_type:i32 tx:i32 gain:i32"},
          {MIX_RX_REMOVE, "MIX_RX_REMOVE", Argument::Record,
           "rx_dev:i32 rx_type:i32 rx:i32 tx_dev:i32 tx_type:i32 tx:i32 -:x4"},
          {MIX_TDM, "MIX_TDM", Argument::Record, "dev_no:i32 type:i32 number:i32"},
          {MIX_UNIT_INFO, "MIX_UNIT_INFO", Argument::Record, "id:i32 tdm_channels:i32 reserved:i32 mixer_inputs:i32"},
      })
{
    // Starts from the power-on state, so a freshly built engine already lists unit 0.
    reset();
}

uint32_t MixerEngine::defaultFirstTimeslot(int32_t id)
{
    // Units of up to 32 channels side by side in the 256 timeslots after the
    // RTP engine's; further units share them.
    return FirstTimeslot + (uint32_t(id) * 32) % 256;
}

void MixerEngine::reset()
{
    units_.clear();
    outputs_.clear();
    // Unit 0 has 32 TDM channels, reserved word 0 and 64 mixer inputs, on timeslots 768..799.
    setUnit(Unit{0, 32, 0, 64, FirstTimeslot});
}

void MixerEngine::setUnit(const Unit& unit)
{
    units_[unit.id] = unit;
    // The outputs are cleared even when only the channel count changed, so no stored output number
    // can lie past the new tdmChannels.
    outputs_.erase(unit.id);
}

void MixerEngine::removeUnit(int32_t id)
{
    units_.erase(id);
    outputs_.erase(id);
}

MixerEngine::Inputs MixerEngine::inputs(int32_t unit, int32_t output) const
{
    auto outputs = outputs_.find(unit);
    if (outputs == outputs_.end())
        return {};
    auto found = outputs->second.find(output);
    // Returns a copy, so callers cannot alter the engine's state through it.
    return found == outputs->second.end() ? Inputs{} : found->second;
}

std::map<int32_t, MixerEngine::Inputs> MixerEngine::outputs(int32_t unit) const
{
    auto found = outputs_.find(unit);
    return found == outputs_.end() ? std::map<int32_t, Inputs>{} : found->second;
}

int MixerEngine::check(const mix_slot& slot) const
{
    auto unit = units_.find(slot.dev_no);
    if (unit == units_.end())
        return -ENODEV;
    // Only TDM channels exist on the mixer, numbered 0..tdmChannels-1; a unit with 0 channels
    // therefore rejects every channel.
    if (slot.type != MIX_TYPE_TDM || slot.number < 0 || slot.number >= unit->second.tdmChannels)
        return -EINVAL;
    return 0;
}

int MixerEngine::serve(OpenFile&, const RequestInfo& request, void* record, unsigned long)
{
    switch (request.number) {
    case MIX_UNIT_INFO: {
        auto* info = static_cast<mix_unit_info*>(record);
        // This is the iteration cursor. A negative id starts at the lowest unit; otherwise
        // upper_bound finds the first id above it, so a unit removed between calls does not stop
        // the walk. With units {0, 5}: -1 gives 0, 0 gives 5, 5 gives ENODEV.
        auto next = info->id < 0 ? units_.begin() : units_.upper_bound(info->id);
        if (next == units_.end())
            return -ENODEV;
        const Unit& unit = next->second;
        *info = mix_unit_info{unit.id, unit.tdmChannels, unit.reserved, unit.mixerInputs};
        return 0;
    }
    case MIX_TDM: {
        const auto* slot = static_cast<const mix_slot*>(record);
        if (int error = check(*slot))
            return error;
        // The answer is the switch channel itself: unit 0 based at 768 answers 773 for channel 5.
        return int(units_.at(slot->dev_no).firstTimeslot) + slot->number;
    }
    case MIX_RX_CLEAR: {
        const auto* slot = static_cast<const mix_slot*>(record);
        if (int error = check(*slot))
            return error;
        // operator[] creates an empty entry for a unit with no outputs yet; erasing an absent
        // output is a no-op, so clearing an empty output succeeds.
        outputs_[slot->dev_no].erase(slot->number);
        return 0;
    }
    case MIX_RX_ADD:
    case MIX_RX_REMOVE: {
        const auto* params = static_cast<const mix_rx_params*>(record);
        if (int error = check(params->rx))
            return error;
        if (int error = check(params->tx))
            return error == -ENODEV ? -EINVAL : error;
        auto& outputs = outputs_[params->rx.dev_no];
        Channel channel{params->tx.dev_no, params->tx.type, params->tx.number};
        if (request.number == MIX_RX_REMOVE) {
            auto found = outputs.find(params->rx.number);
            // map::erase by key returns the count erased, so 0 means the channel was not an input
            // of this output.
            if (found == outputs.end() || !found->second.erase(channel))
                return -ENOENT;
            // An emptied output is dropped, so outputs() lists only outputs that have inputs.
            if (found->second.empty())
                outputs.erase(found);
            return 0;
        }
        Inputs& inputs = outputs[params->rx.number];
        // Adding an input that already exists only updates its gain and needs no free input slot.
        if (!inputs.count(channel)) {
            size_t used = 0;
            // The limit counts inputs over every output of the receiving unit. With 64 mixer
            // inputs, once 64 are taken anywhere on the unit, any new input fails.
            for (const auto& [output, taken] : outputs)
                used += taken.size();
            if (used >= size_t(units_.at(params->rx.dev_no).mixerInputs)) {
                // operator[] above created this output; it is erased again when the rejected add
                // would have been its first input.
                if (inputs.empty())
                    outputs.erase(params->rx.number);
                return -ENOSPC;
            }
        }
        inputs[channel] = params->gain;
        return 0;
    }
    }
    return -ENOTTY;
}

MixerEngine& mixerEngine()
{
    // The static reference binds on the first call only; fit receives the unique_ptr, so the board
    // holds the engine from then on.
    static MixerEngine& engine = board().fit(std::make_unique<MixerEngine>());
    return engine;
}

namespace {

// A whole word as a number in [min, max].
bool integer(const std::string& word, long long min, long long max, int32_t& out)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    // Base 0 accepts decimal, 0x-prefixed hex and leading-zero octal.
    long long value = std::strtoll(word.c_str(), &end, 0);
    // Rejects overflow (errno), trailing text such as "12x", and values outside [min, max] before
    // narrowing to int32_t.
    if (errno != 0 || *end != '\0' || value < min || value > max)
        return false;
    out = int32_t(value);
    return true;
}

} // namespace

// "unit 0 tdm 32 inputs 64 word 0 timeslots 768..799", then per output with
// inputs "unit 0 output 5 inputs 0/0/7:32767 0/0/3:100" (unit/kind/number:gain).
std::string mixerCommand(SimulatedBoard&, const std::vector<std::string>&, std::ostream& out)
{
    MixerEngine& mixer = mixerEngine();
    for (const auto& [id, unit] : mixer.units())
        out << "unit " << id << " tdm " << unit.tdmChannels << " inputs " << unit.mixerInputs << " word "
            << unit.reserved << " timeslots " << unit.firstTimeslot << ".."
            << int64_t(unit.firstTimeslot) + unit.tdmChannels - 1 << '\n';
    // Units print in ascending id, each unit's outputs ascending, and inputs in tuple order.
    for (const auto& [id, unit] : mixer.units()) {
        for (const auto& [output, inputs] : mixer.outputs(id)) {
            out << "unit " << id << " output " << output << " inputs";
            for (const auto& [channel, gain] : inputs)
                out << ' ' << std::get<0>(channel) << '/' << std::get<1>(channel) << '/' << std::get<2>(channel)
                    << ':' << gain;
            out << '\n';
        }
    }
    return {};
}

std::string mixunitCommand(SimulatedBoard&, const std::vector<std::string>& words, std::ostream&)
{
    MixerEngine& mixer = mixerEngine();
    // Default-initialised, so the reserved word stays 0 when it is omitted.
    MixerEngine::Unit unit;
    if (words.size() < 2 || !integer(words[1], 0, 0x7FFFFFFF, unit.id))
        return "bad unit id";
    if (words.size() == 3 && words[2] == "none") {
        if (!mixer.units().count(unit.id))
            return "no unit " + words[1];
        mixer.removeUnit(unit.id);
        return {};
    }
    // The default base is computed up front and is overwritten only when a fifth word supplies
    // one.
    int32_t first = int32_t(MixerEngine::defaultFirstTimeslot(unit.id));
    if (words.size() < 4 || !integer(words[2], 0, HAL_MUX_CHANNELS, unit.tdmChannels)
        || !integer(words[3], 0, 0x7FFFFFFF, unit.mixerInputs)
        || (words.size() > 4 && !integer(words[4], -0x80000000ll, 0x7FFFFFFF, unit.reserved))
        || (words.size() > 5 && !integer(words[5], 0, HAL_MUX_CHANNELS - 1, first)))
        return "usage: mixunit <id> <tdm> <inputs> [word] [first timeslot] | <id> none";
    // Checks the defaulted base as well as a given one: a first timeslot of 768 with 32 channels
    // needs its last timeslot, 799, below HAL_MUX_CHANNELS.
    if (int64_t(first) + unit.tdmChannels > int64_t(HAL_MUX_CHANNELS))
        return "the unit's timeslots pass the switch's last channel";
    unit.firstTimeslot = uint32_t(first);
    // Replacing an existing id drops all outputs and inputs of that unit.
    mixer.setUnit(unit);
    return {};
}

} // namespace Board::Sim
