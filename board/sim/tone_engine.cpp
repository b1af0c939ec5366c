/*
 * Simulates the tone engine: serve() takes the timeslot from every request and updates that slot's
 * Timeslot in timeslots_, which is created on the first request for it. detect() turns a code into
 * a dtmf_event broadcast to readers, but only while the slot's DTMF or IVA detector runs. sound()
 * asks the attached switch which timeslots hear an input and calls detect() on each of them.
 * reset() forgets every slot.
 */
#include "board/sim/tone_engine.h"

#include "framework/clock.h"

#include <cerrno>

namespace Board::Sim {

ToneEngine::ToneEngine()
    : Device("/dev/dtmf", {
          {DTMF_CONFIGURE_DETECTOR, "DTMF_CONFIGURE_DETECTOR", Argument::Record,
           "timeslot:u32 twist:u32 ratio:u32 silence:u32 noise:u32"},
          {DTMF_ENABLE_DETECTOR, "DTMF_ENABLE_DETECTOR", Argument::Record, "timeslot:u32 id:u32"},
          {DTMF_DISABLE_DETECTOR, "DTMF_DISABLE_DETECTOR", Argument::Value, "timeslot"},
          {DTMF_DIAL, "DTMF_DIAL", Argument::Record, "timeslot:u32 freq1:u16 freq2:u16 amp1:u16 amp2:u16"},
          {CHANNEL_LMS_ON, "CHANNEL_LMS_ON", Argument::Value, "timeslot"},
          {CHANNEL_LMS_OFF, "CHANNEL_LMS_OFF", Argument::Value, "timeslot"},
          {DTMF_REJECTION_ENABLE, "DTMF_REJECTION_ENABLE", Argument::Value, "timeslot"},
          {DTMF_REJECTION_DISABLE, "DTMF_REJECTION_DISABLE", Argument::Value, "timeslot"},
          {IVA_DETECTOR_ENABLE, "IVA_DETECTOR_ENABLE", Argument::Value, "timeslot"},
          {IVA_DETECTOR_DISABLE, "IVA_DETECTOR_DISABLE", Argument::Value, "timeslot"},
          {IVA_CONFIGURE_DETECTOR, "IVA_CONFIGURE_DETECTOR", Argument::Record, "timeslot:u32 det_lvl_dB:i32"},
          {SELCAL_DIAL, "SELCAL_DIAL", Argument::Record, "timeslot:u32 amp:u16 signs:c4 -:x2"},
      })
{
}

void ToneEngine::reset()
{
    timeslots_.clear();
}

ToneEngine::Timeslot ToneEngine::timeslot(uint32_t timeslot) const
{
    auto it = timeslots_.find(timeslot);
    // A copy is returned; an untouched slot gives a default Timeslot and is not created.
    return it == timeslots_.end() ? Timeslot{} : it->second;
}

bool ToneEngine::detect(uint32_t timeslot, uint32_t code)
{
    return detect(timeslot, code, Mux::milliseconds());
}

bool ToneEngine::detect(uint32_t timeslot, uint32_t code, uint32_t timestamp)
{
    Timeslot state = this->timeslot(timeslot);
    // Either detector is enough; with only IVA running the id is whatever DTMF_ENABLE_DETECTOR
    // last set, 0 if it never ran.
    if (!state.detector && !state.iva)
        return false;
    dtmf_event event{code, timeslot, timestamp, state.detectionId};
    // True only when at least one reader took the record.
    return broadcast(&event, sizeof event) > 0;
}

int ToneEngine::serve(OpenFile&, const RequestInfo& request, void* record, unsigned long value)
{
    // Every argument starts with the timeslot, or is the timeslot.
    uint32_t number = static_cast<uint32_t>(value);
    // A Value argument is cut to 32 bits, so the full value is checked as well; otherwise 2^32+5
    // would pass as timeslot 5.
    if (request.argument == Argument::Record)
        number = *static_cast<const uint32_t*>(record);
    if (number >= Timeslots || (request.argument == Argument::Value && value >= Timeslots))
        return -EINVAL;
    // operator[] creates the slot's state on its first valid request.
    Timeslot& ts = timeslots_[number];

    switch (request.number) {
    case DTMF_CONFIGURE_DETECTOR:
        ts.configured = true;
        ts.settings = *static_cast<const dtmf_configure_params*>(record);
        return 0;
    case DTMF_ENABLE_DETECTOR: {
        const auto* params = static_cast<const dtmf_enable_params*>(record);
        ts.detector = true;
        ts.detectionId = params->id;
        return 0;
    }
    case DTMF_DISABLE_DETECTOR:
        ts.detector = false;
        return 0;
    case DTMF_DIAL: {
        const auto* params = static_cast<const dtmf_dial_params*>(record);
        // Each dial replaces the generator and counts, even an all-zero one, which off() then
        // reports.
        ts.generator = Generator{params->freq1, params->freq2, params->amp1, params->amp2};
        ++ts.tonesDialled;
        return 0;
    }
    case CHANNEL_LMS_ON:
    case CHANNEL_LMS_OFF:
        ts.echoCanceller = request.number == CHANNEL_LMS_ON;
        return 0;
    case DTMF_REJECTION_ENABLE:
    case DTMF_REJECTION_DISABLE:
        ts.rejection = request.number == DTMF_REJECTION_ENABLE;
        return 0;
    case IVA_DETECTOR_ENABLE:
    case IVA_DETECTOR_DISABLE:
        ts.iva = request.number == IVA_DETECTOR_ENABLE;
        return 0;
    case IVA_CONFIGURE_DETECTOR:
        ts.ivaLevel = static_cast<const iva_configure_params*>(record)->det_lvl_dB;
        return 0;
    case SELCAL_DIAL: {
        const auto* params = static_cast<const selcal_dial_params*>(record);
        // Copies exactly the record's sign octets, NUL octets included.
        ts.selcal.assign(params->signs, sizeof params->signs);
        ts.selcalAmplitude = params->amp;
        return 0;
    }
    }
    return -ENOTTY;
}

std::vector<uint32_t> ToneEngine::hearing(uint32_t input) const
{
    // The switch's destinations among the 1024 timeslots; with no switch attached, none, so
    // sound() makes no records.
    return hal_ ? hal_->destinations(input, Timeslots) : std::vector<uint32_t>{};
}

unsigned ToneEngine::sound(uint32_t input, uint32_t code)
{
    unsigned made = 0;
    for (uint32_t timeslot : hearing(input))
        made += detect(timeslot, code) ? 1 : 0;
    return made;
}

} // namespace Board::Sim
