#ifndef KELVORD_MEDIASLOTS_MIXER_FACTORY_H
#define KELVORD_MEDIASLOTS_MIXER_FACTORY_H

#include "board/mixer_driver.h"
#include "board/voice_driver.h"
#include "messages/lgcp.h"
#include "slots/slot_factory.h"

#include <cstdint>
#include <iosfwd>
#include <vector>

// The board's conference mixer "/dev/mixer", offered to the controller as the
// slot kinds "mixer tdm input" and "mixer tdm output" (mediaslots/mixer_slot.h).
//
// The factory keeps the list of the engine's units, refreshed on every
// resource query (so that no mixer slot can be made before the first one):
//
//   refresh   every known unit marked dead; MIX_UNIT_INFO from id -1 until
//             the driver has no further unit (or reported 100 this time);
//             the minima of TDM channels and mixer inputs taken over the
//             units reported; a unit reported again is alive, a new id gets
//             a new unit whose outputs 0 .. min(tdm) - 1 are cleared; every
//             unit left dead aborts its slots and leaves the list
//   report    one row per unit, each with the minima (not the unit's own
//             counts) and the engine's fixed costs 770, 17 and 24
//
// A unit never owns its slots (the slot table does); the factory owns the
// units it lists. A unit that vanished while slots still stand on it is
// owned by those slots and goes with the last of them; an id that returns
// later gets a new unit, and the old slots stay on the old one.
namespace Mixer {

class MixerSlot;
class MixerFactory;
class TdmInput;
class TdmOutput;

// One request on "/dev/mixer": the device is opened for this request alone
// and closed again, errno kept as the request left it. -1 when the device
// does not open.
int mixer_ctl(Board::RequestNumber request, void* argument);

// One unit of the engine.
class Mixer {
public:
    Mixer(MixerFactory& factory, int id);
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    int id() const { return id_; }
    bool isDead() const { return dead_; }
    const std::vector<MixerSlot*>& slots() const { return slots_; }

    // The slot kinds (mediaslots/mixer_slot.cpp): a new slot registered on
    // this unit, or none.
    MixerSlot* New(const LGCP::MixerInParams& params);
    MixerSlot* New(const LGCP::MixerOutParams& params);
    // What a slot's destruction releases on the engine; the slot leaves the
    // unit, which may delete itself then: the caller must not touch it after.
    void Release(TdmInput& slot);
    void Release(TdmOutput& slot);

    MixerSlot* Register(MixerSlot* slot);
    // The slot leaves the unit; a dead unit without slots deletes itself.
    void UnRegister(MixerSlot* slot);
    // Deletes the unit when it is dead and no slot stands on it; true when
    // it did.
    bool CheckForDestroy();

    // The address of a mixer channel of this unit; false for a channel that
    // is no TDM channel.
    bool Channel2Slot(const LGCP::MixerChannel& channel, mix_slot& slot) const;
    // The switch channel of the unit's TDM channel; -1 when the driver
    // refuses.
    int channel2timeslot(int number);
    // Removes every input of the output.
    bool ClearTX(const LGCP::MixerChannel& channel);
    // Clears the output, then adds the inputs in order; inputs added before
    // a failure stay added.
    bool SetTX(const LGCP::MixerOutParams& params);
    // MIX_RX_ADD; a refusal is logged.
    bool AddInput(mix_rx_params& add);
    // Clears the outputs 0 .. min(tdm) - 1, as a new unit must be.
    void Reset();
    // The unit has vanished: every slot on it gets an abort signal.
    void Clear();

    // "mixer [3]: "
    void PutHeader(std::ostream& os) const;

private:
    // The factory marks its units dead and alive; a unit is deleted only by
    // itself, in CheckForDestroy.
    friend class MixerFactory;
    ~Mixer() = default;
    void setDead(bool dead) { dead_ = dead; }

    // The TDM channel a slot may stand on (below every unit's channel count)
    // and its timeslot; false when there is none.
    bool place(const LGCP::MixerChannel& requested, int& channel, int& timeslot);

    MixerFactory& factory_;
    int id_;
    bool dead_ = false;
    std::vector<MixerSlot*> slots_;
};

class MixerFactory : public SlotFactory {
public:
    // The most units the factory lists.
    static constexpr size_t MaxUnits = 100;
    // The engine's fixed costs, as the resource report gives them.
    static constexpr int DpuPerMixer = 770;
    static constexpr int DpuPerEc = 17;
    static constexpr int DpuPerLms = 24;

    static MixerFactory& instance();
    MixerFactory();
    // Deletes the units no slot stands on; the others go with their last slot.
    ~MixerFactory() override;

    const char* GetName() const override;
    Slot* INewSlot(const LGCP::CreateParams& params) override;
    void Query(LGCP::Resources& resources) override;

    // The first live unit with the id, or none.
    Mixer* findMixer(int id) const;
    // The smallest TDM channel count over the units of the last refresh; -1
    // when it found none.
    int tdm_channels() const { return minTdmChannels_; }
    int mixer_inputs() const { return minMixerInputs_; }
    const std::vector<Mixer*>& units() const { return units_; }

    void RefreshResources();
    // Asks "/dev/voice" for its version words, which are kept unread.
    void QueryDriverVersion();
    bool driverVersionValid() const { return drvVersionValid_; }
    const voice_version& driverVersion() const { return drvVersion_; }

    // "mixer: "
    void PutHeader(std::ostream& os) const;

private:
    bool drvVersionValid_ = false;
    voice_version drvVersion_{};
    int minMixerInputs_ = -1;
    int minTdmChannels_ = -1;
    std::vector<Mixer*> units_;
};

} // namespace Mixer

#endif
