/*
 * Simulates the voice-processing device for tests. The constructor registers four requests with
 * their argument kinds and record layouts, and serve applies them to per-timeslot state in
 * timeslots_. The event methods read that state to decide whether to broadcast a dsproc_event to
 * the open files. timeslot() never creates an entry, while serve creates one for any valid
 * timeslot number it touches.
 */
#include "board/sim/voice_engine.h"

#include <cerrno>
#include <cstring>

namespace Board::Sim {

VoiceEngine::VoiceEngine()
    : Device("/dev/dsp", {
          {DSPROC_CONFIGURE, "DSPROC_CONFIGURE", Argument::Record, "timeslot:u32 feature:u32 settings:x12"},
          {DSPROC_ENABLE, "DSPROC_ENABLE", Argument::Record, "timeslot:u32 id:u32 mask:u32"},
          {DSPROC_DISABLE, "DSPROC_DISABLE", Argument::Record, "timeslot:u32 id:u32 mask:u32"},
          {DSPROC_GET_VERSION, "DSPROC_GET_VERSION", Argument::Value, "value"},
      })
{
}

void VoiceEngine::reset()
{
    // Matches the member initialiser, so a reset engine reports the same version as a new one.
    version_ = 2;
    timeslots_.clear();
}

bool VoiceEngine::Timeslot::on(uint32_t feature) const
{
    auto it = features.find(feature);
    return it != features.end() && it->second.on;
}

uint32_t VoiceEngine::Timeslot::id(uint32_t feature) const
{
    auto it = features.find(feature);
    return it == features.end() ? 0 : it->second.id;
}

VoiceEngine::Timeslot VoiceEngine::timeslot(uint32_t timeslot) const
{
    auto it = timeslots_.find(timeslot);
    // An unknown timeslot yields an empty copy with no features and no tone filters, so every
    // event method except flags returns false for it.
    return it == timeslots_.end() ? Timeslot{} : it->second;
}

bool VoiceEngine::emit(uint32_t timeslot, uint32_t id, uint32_t type, const void* body, size_t length)
{
    // Value-initialised so that body octets past `length` go out as zero.
    dsproc_event event{};
    event.timeslot = timeslot;
    event.id = id;
    event.type = type;
    std::memcpy(event.body.octets, body, length);
    // True only when broadcast reports a count above zero.
    return broadcast(&event, sizeof event) > 0;
}

bool VoiceEngine::vad(uint32_t timeslot, uint32_t dirMask, int32_t rx, int32_t tx)
{
    Timeslot ts = this->timeslot(timeslot);
    if (!ts.on(DSPROC_VAD))
        return false;
    dsproc_vad_body body{dirMask, rx, tx};
    return emit(timeslot, ts.id(DSPROC_VAD), DSPROC_VAD, &body, sizeof body);
}

bool VoiceEngine::signal(uint32_t timeslot, int32_t sdRx)
{
    Timeslot ts = this->timeslot(timeslot);
    if (!ts.on(DSPROC_SD))
        return false;
    return emit(timeslot, ts.id(DSPROC_SD), DSPROC_SD, &sdRx, sizeof sdRx);
}

bool VoiceEngine::bss(uint32_t timeslot, float score)
{
    Timeslot ts = this->timeslot(timeslot);
    if (!ts.on(DSPROC_BSS))
        return false;
    dsproc_bss_event body{score};
    return emit(timeslot, ts.id(DSPROC_BSS), DSPROC_BSS, &body, sizeof body);
}

bool VoiceEngine::tone(uint32_t timeslot, uint16_t frequency, bool present)
{
    Timeslot ts = this->timeslot(timeslot);
    auto filter = ts.toneFilters.find(frequency);
    // Tone records depend on the filter map alone, not on the features map: a filter never
    // configured, or configured with en 0, gives false. They carry id 0.
    if (filter == ts.toneFilters.end() || !filter->second.enabled)
        return false;
    dsproc_tone_event body{};
    body.freq = frequency;
    body.presence = present;
    return emit(timeslot, 0, DSPROC_TONE_FILTER, &body, sizeof body);
}

bool VoiceEngine::flags(uint32_t timeslot, uint32_t flags, uint32_t mask)
{
    dsproc_flags_event body{flags, mask};
    return emit(timeslot, 0, DSPROC_FLAGS, &body, sizeof body);
}

int VoiceEngine::configure(Timeslot& ts, const dsproc_configure_params& params)
{
    switch (params.feature) {
    case DSPROC_VAD:
        ts.vadConfigured = true;
        // The whole record is kept, timeslot and feature fields included.
        ts.vad = params;
        return 0;
    case DSPROC_SD:
        ts.sdConfigured = true;
        return 0;
    case DSPROC_DELAYS:
        ts.rxDelay = params.settings.delays.rx;
        ts.txDelay = params.settings.delays.tx;
        return 0;
    case DSPROC_RX_GAIN:
        ts.rxGain = params.settings.rx_gain.gain_dB;
        return 0;
    case DSPROC_TONE_FILTER: {
        const dsproc_tone_filter_settings& filter = params.settings.tone_filter;
        ts.toneFilters[filter.freq] = ToneFilter{filter.en, filter.dur_th_msec, filter.det_lvl_dB};
        return 0;
    }
    }
    // The entry serve created for this call remains, empty if it was new.
    return -EINVAL;
}

int VoiceEngine::serve(OpenFile&, const RequestInfo& request, void* record, unsigned long value)
{
    // A version request must carry argument 0; any other value gets EINVAL instead of the version.
    if (request.number == DSPROC_GET_VERSION)
        return value == 0 ? version_ : -EINVAL;

    // Every other request begins with the timeslot, so the first u32 is read before the layout is
    // known.
    uint32_t number = *static_cast<const uint32_t*>(record);
    if (number >= Timeslots)
        return -EINVAL;

    if (request.number == DSPROC_CONFIGURE)
        return configure(timeslots_[number], *static_cast<const dsproc_configure_params*>(record));

    const auto* params = static_cast<const dsproc_switch_params*>(record);
    bool enable = request.number == DSPROC_ENABLE;
    // Example: a disable with mask DSPROC_SD|DSPROC_TONE_FILTER and id 0 turns SD off and clears
    // every tone filter; the same mask on an enable is refused.
    uint32_t allowed = enable ? Switchable : Switchable | DSPROC_TONE_FILTER;
    // An enable names its features' new id, never 0; a disable names none.
    if (params->mask == 0 || (params->mask & ~allowed) || (enable == (params->id == 0)))
        return -EINVAL;
    Timeslot& ts = timeslots_[number];
    // The bit walks through powers of two up to Switchable's value, which reaches its highest bit;
    // the tone-filter bit is skipped here and handled after the loop.
    for (uint32_t bit = 1; bit <= Switchable; bit <<= 1) {
        if (!(params->mask & bit & Switchable))
            continue;
        Feature& feature = ts.features[bit];
        feature.on = enable;
        // A disable leaves the old id in place, so id() still returns it while on() is false.
        if (enable)
            feature.id = params->id;
    }
    if (!enable && (params->mask & DSPROC_TONE_FILTER))
        ts.toneFilters.clear();
    return 0;
}

std::vector<uint32_t> VoiceEngine::hearing(uint32_t input) const
{
    return hal_ ? hal_->destinations(input, Timeslots) : std::vector<uint32_t>{};
}

} // namespace Board::Sim
