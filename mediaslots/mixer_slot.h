#ifndef KELVORD_MEDIASLOTS_MIXER_SLOT_H
#define KELVORD_MEDIASLOTS_MIXER_SLOT_H

#include "board/dsproc_receiver.h"
#include "board/tonec_receiver.h"
#include "mediaslots/mixer_factory.h"
#include "slots/dsp_ioctl.h"
#include "slots/slot.h"

// The two slot kinds on a unit of the conference mixer, each tied to one TDM
// channel of the unit and so to one channel of the TDM switch (its
// timeslot), on which it carries the tone/DTMF and the voice-processing
// receivers:
//
//   "mixer tdm input"   a receiver only: what its source sends reaches the
//                       unit's channel, and (with a summator) is added at
//                       full weight to the inputs of that output; detects
//                       DTMF, fax and IVA tones, VAD, SD, BSS, tone filters
//   "mixer tdm output"  a source only: sends the weighted sum of the inputs
//                       its create named; generates tones and DTMF strings,
//                       reports a string's end and the tone filters and
//                       flags, drops the other detectors' events
//
//   create    the unit checks the channel against the smallest channel
//             count of the units, asks the driver for its timeslot, and
//             programs the engine (the summator link of an input; the
//             output's cleared inputs and its list)
//   destroy   the timeslot is disabled in the switch; a DTMF string being
//             sent is silenced and cut; the input leaves its summator, the
//             output is cleared; the slot leaves its unit; then the
//             receivers switch off what they left on
//   unit gone an abort signal (code 0); the slot stays until destroyed and
//             its release then meets the driver's refusals, which are logged
namespace Mixer {

class MixerSlot : public Slot {
protected:
    MixerSlot() = default;
    // A slot still on its unit when deleted leaves it here.
    ~MixerSlot() override;

private:
    friend class Mixer;
    // The unit the slot stands on, until it has left it.
    Mixer* unit_ = nullptr;
};

// What both kinds share: a TDM channel of the unit, its timeslot, the two
// receivers on it with the ioctls the kind takes, and the events both report.
class TdmSlot : public MixerSlot, protected Hardware::TonecReceiver, protected Hardware::DSProcReceiver {
public:
    int channel() const { return channel_; }
    int timeslot() const { return timeslot_; }

protected:
    TdmSlot(Mixer& mixer, int channel, int timeslot, DspIoctl::Set ioctls);
    // The receivers switch off what they left on.
    ~TdmSlot() override;

    // The timeslot is disabled in the switch, then the kind's release.
    bool IBeforeDestroy() override;
    bool Ioctl(const LGCP::IoctlParams& params) override;
    unsigned tonec_timeslot() const override;
    unsigned dsproc_timeslot() const override;
    void dsproc_tone_flt_event(const ::dsproc_tone_event* event) override;
    void dsproc_flags_event(const ::dsproc_flags_event* event) override;

    // A DTMF string being sent is silenced and cut, without its end reported.
    void endString();
    // What the unit releases of the kind on the engine.
    virtual void release() = 0;

    Mixer& mixer_;
    const int channel_;
    const int timeslot_;

private:
    const DspIoctl::Set ioctls_;
};

class TdmInput : public TdmSlot {
public:
    TdmInput(Mixer& mixer, int channel, int timeslot);

    bool IOnInputStream() override { return true; }
    int IGetReceiveChannel() override { return timeslot_; }
    const char* GetName() const override { return "mixer tdm input"; }

    // The output this input was added to; -1 for none.
    int summator() const { return summator_; }

protected:
    void release() override;
    void tonec_event(const Hardware::TonecReceiver::Params& params) override { processTonecEvent(params); }
    void dsproc_vad_event(const Hardware::DSProcVADEvent& event) override { processVADEvent(event); }
    void dsproc_bss_event(const ::dsproc_bss_event* event) override { processBSSEvent(event); }
    void dsproc_sd_event(const Hardware::DSProcSDEvent& event) override { processSDEvent(event); }

private:
    friend class Mixer;

    bool summatorTdm_ = false;
    int summator_ = -1;
};

// The unit hands an output out only as a slot.
class TdmOutput : private TdmSlot {
public:
    TdmOutput(Mixer& mixer, int channel, int timeslot);

protected:
    bool IOnOutputStream() override { return true; }
    int IGetTransmitChannel() override { return timeslot_; }
    const char* GetName() const override { return "mixer tdm output"; }
    void release() override;

    // Its detectors hear only the sum it sends: their events are dropped.
    void tonec_event(const Hardware::TonecReceiver::Params&) override {}
    void tone_gen_complete() override { processToneGenEvent(); }
    void dsproc_vad_event(const Hardware::DSProcVADEvent&) override {}
    void dsproc_bss_event(const ::dsproc_bss_event*) override {}
    void dsproc_sd_event(const Hardware::DSProcSDEvent&) override {}

private:
    friend class Mixer;
};

} // namespace Mixer

#endif
