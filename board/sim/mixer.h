#ifndef KELVORD_BOARD_SIM_MIXER_H
#define KELVORD_BOARD_SIM_MIXER_H

#include "board/mixer_driver.h"
#include "board/sim/device.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace Board::Sim {

class SimulatedBoard;

// "/dev/mixer": the conference mixer. It holds units, listed by MIX_UNIT_INFO
// in ascending id order (the record's id names the unit before: -1 the
// first; an id that vanished meanwhile continues with the next higher one).
// A unit's TDM channel n sits on the switch channel firstTimeslot + n, which
// MIX_TDM answers. Each output (a TDM channel of the unit) keeps its inputs,
// channels with their gains, as MIX_RX_CLEAR, MIX_RX_ADD and MIX_RX_REMOVE
// leave them; an input added again takes the new gain.
//
// A request naming no unit fails with ENODEV; a channel kind other than TDM
// or a channel number out of the unit's range with EINVAL; an add beyond the
// unit's mixer inputs (counted over all its outputs) with ENOSPC; a removal
// of a channel that is no input of the output with ENOENT. The mixer carries
// no audio: a test reads what it was told.
class MixerEngine : public Device {
public:
    // Within the timeslots of the tone and voice-processing engines, past the
    // RTP engine's, so that the mixer channels get their detectors too.
    static constexpr uint32_t FirstTimeslot = 768;

    struct Unit {
        int32_t id = 0;
        int32_t tdmChannels = 0;
        int32_t reserved = 0;  // the word MIX_UNIT_INFO carries unread
        int32_t mixerInputs = 0;
        uint32_t firstTimeslot = FirstTimeslot;
    };
    // An input of an output: the channel {unit, kind, number} and its gain.
    using Channel = std::tuple<int32_t, int32_t, int32_t>;
    using Inputs = std::map<Channel, int32_t>;

    MixerEngine();

    // Units appear, change and vanish; a unit set anew loses its outputs.
    void setUnit(const Unit& unit);
    void removeUnit(int32_t id);
    const std::map<int32_t, Unit>& units() const { return units_; }
    // The inputs of a unit's output; none for an output never added to.
    Inputs inputs(int32_t unit, int32_t output) const;
    // The outputs of a unit that have inputs, ascending.
    std::map<int32_t, Inputs> outputs(int32_t unit) const;
    // The default timeslot base of a unit set without one.
    static uint32_t defaultFirstTimeslot(int32_t id);

protected:
    int serve(OpenFile& file, const RequestInfo& request, void* record, unsigned long value) override;
    void reset() override;

private:
    // 0, or minus the error of a request naming this channel.
    int check(const mix_slot& slot) const;

    std::map<int32_t, Unit> units_;
    std::map<int32_t, std::map<int32_t, Inputs>> outputs_;
};

// The process's mixer, fitted to the simulated board on first use.
MixerEngine& mixerEngine();

// Control commands:
//   mixer                                         the units, then every output with inputs
//   mixunit <id> <tdm> <inputs> [word] [first]    a unit appears (or is set anew)
//   mixunit <id> none                             a unit vanishes
std::string mixerCommand(SimulatedBoard& board, const std::vector<std::string>& words, std::ostream& out);
std::string mixunitCommand(SimulatedBoard& board, const std::vector<std::string>& words, std::ostream& out);

} // namespace Board::Sim

#endif
