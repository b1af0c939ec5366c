#include "mediaslots/mixer_slot.h"

#include "board/hwmux.h"
#include "framework/error.h"

#include <algorithm>
#include <iostream>

namespace Mixer {

// ---- What the unit does for its slots

namespace {

// The summator link's weight: the input at full scale.
constexpr int32_t SummatorGain = 0x7fff;

} // namespace

bool Mixer::place(const LGCP::MixerChannel& requested, int& channel, int& timeslot)
{
    const ASN1::INTEGER* tdm = requested.find_tdm();
    if (!tdm || tdm->getValue() < 0 || tdm->getValue() >= factory_.tdm_channels())
        return false;
    channel = tdm->getValue();
    timeslot = channel2timeslot(channel);
    return timeslot >= 0;
}

MixerSlot* Mixer::New(const LGCP::MixerInParams& params)
{
    int channel, timeslot;
    if (!place(params.get_channel(), channel, timeslot))
        return nullptr;
    auto* slot = new TdmInput(*this, channel, timeslot);
    if (const LGCP::MixerChannel* summator = params.find_summator()) {
        // Zeroed first: no word of the request goes out unset.
        mix_rx_params add{};
        add.rx = mix_slot{id_, MIX_TYPE_TDM, -1};
        add.tx = mix_slot{id_, MIX_TYPE_TDM, channel};
        add.gain = SummatorGain;
        const ASN1::INTEGER* output = summator->find_tdm();
        if (output) {
            add.rx.number = output->getValue();
        } else {
            // The request still goes out, and the driver refuses the output
            // -1; the input stays without a summator.
            PutHeader(std::cerr);
            std::cerr << "wrong summator coding !" << std::endl;
        }
        if (AddInput(add) && output) {
            // Only a link the driver made is undone at the release.
            slot->summatorTdm_ = true;
            slot->summator_ = add.rx.number;
        }
    }
    if (const LGCP::EchoCancelMode* ecm = params.find_ecm())
        slot->echoCancel(ecm->get_ec() || ecm->get_es());
    return Register(slot);
}

MixerSlot* Mixer::New(const LGCP::MixerOutParams& params)
{
    if (!SetTX(params))
        return nullptr;
    // The inputs stay programmed when the channel is refused now.
    int channel, timeslot;
    if (!place(params.get_channel(), channel, timeslot))
        return nullptr;
    return Register(new TdmOutput(*this, channel, timeslot));
}

void Mixer::Release(TdmInput& slot)
{
    slot.endString();
    if (slot.summator_ >= 0) {
        mix_rx_params remove{};
        remove.rx = mix_slot{id_, MIX_TYPE_TDM, slot.summator_};
        remove.tx = mix_slot{id_, MIX_TYPE_TDM, slot.channel_};
        if (mixer_ctl(MIX_RX_REMOVE, &remove) < 0) {
            Errno error;
            PutHeader(std::cerr);
            std::cerr << "MIX_RX_REMOVE" << " rx.number=" << slot.summator_ << " tx.number=" << slot.channel_
                      << " fail : " << error << std::endl;
        }
    }
    UnRegister(&slot);
}

void Mixer::Release(TdmOutput& slot)
{
    slot.endString();
    PutHeader(std::clog);
    std::clog << "clear tdm output " << slot.channel_ << std::endl;
    mix_slot clear{id_, MIX_TYPE_TDM, slot.channel_};
    mixer_ctl(MIX_RX_CLEAR, &clear);
    UnRegister(&slot);
}

// Registration keeps the slot's way back to its unit, so that a slot deleted
// without its release still leaves the unit.
MixerSlot* Mixer::Register(MixerSlot* slot)
{
    slots_.push_back(slot);
    slot->unit_ = this;
    return slot;
}

void Mixer::UnRegister(MixerSlot* slot)
{
    slots_.erase(std::remove(slots_.begin(), slots_.end(), slot), slots_.end());
    slot->unit_ = nullptr;
    CheckForDestroy();
}

MixerSlot::~MixerSlot()
{
    if (unit_)
        unit_->UnRegister(this);
}

// ---- What both kinds share

TdmSlot::TdmSlot(Mixer& mixer, int channel, int timeslot, DspIoctl::Set ioctls)
    : mixer_(mixer), channel_(channel), timeslot_(timeslot), ioctls_(ioctls)
{
}

TdmSlot::~TdmSlot()
{
    Hardware::TonecReceiver::CleanBeforeDestroy();
    Hardware::DSProcReceiver::CleanBeforeDestroy();
}

bool TdmSlot::IBeforeDestroy()
{
    HwMux::instance().Disable(timeslot_);
    release();
    return true;
}

bool TdmSlot::Ioctl(const LGCP::IoctlParams& params)
{
    if (auto answer = DspIoctl::Serve(params, ioctls_, this, this))
        return *answer;
    return false;
}

void TdmSlot::endString()
{
    if (is_inDTMFTransmit()) {
        enableSilence();
        disableToneGenerator(true);
    }
}

unsigned TdmSlot::tonec_timeslot() const
{
    return unsigned(timeslot_);
}

unsigned TdmSlot::dsproc_timeslot() const
{
    return unsigned(timeslot_);
}

void TdmSlot::dsproc_tone_flt_event(const ::dsproc_tone_event* event)
{
    processToneFltEvent(event);
}

void TdmSlot::dsproc_flags_event(const ::dsproc_flags_event* event)
{
    processFlagsEvent(event);
}

// ---- The two kinds

TdmInput::TdmInput(Mixer& mixer, int channel, int timeslot)
    : TdmSlot(mixer, channel, timeslot, DspIoctl::MixerInput)
{
}

void TdmInput::release()
{
    mixer_.Release(*this);
}

TdmOutput::TdmOutput(Mixer& mixer, int channel, int timeslot)
    : TdmSlot(mixer, channel, timeslot, DspIoctl::MixerOutput)
{
}

void TdmOutput::release()
{
    mixer_.Release(*this);
}

} // namespace Mixer
