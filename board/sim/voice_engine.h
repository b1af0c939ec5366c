#ifndef KELVORD_BOARD_SIM_VOICE_ENGINE_H
#define KELVORD_BOARD_SIM_VOICE_ENGINE_H

#include "board/dsproc_driver.h"
#include "board/sim/device.h"
#include "board/sim/hal.h"

#include <cstdint>
#include <map>

namespace Board::Sim {

// "/dev/dsp": the voice-processing engine. It tells its interface version,
// and per timeslot keeps which features run under which id (VAD, SD, the two
// mutes, BSS, NG), the VAD settings, the delays, the receive gain and the tone
// filters. An event is a 24-octet record {timeslot, id, type, body}; the
// engine makes VAD, SD and BSS records only while that feature runs (with its
// id), tone-filter records for a filter that is configured and enabled, and
// flags records at any time (id 0).
class VoiceEngine : public Device {
public:
    static constexpr uint32_t Timeslots = 1024;
    // The features DSPROC_ENABLE and DSPROC_DISABLE switch.
    static constexpr uint32_t Switchable =
        DSPROC_VAD | DSPROC_SD | DSPROC_MUTE_RX | DSPROC_MUTE_TX | DSPROC_BSS | DSPROC_NG;

    struct Feature {
        bool on = false;
        uint32_t id = 0;
    };

    struct ToneFilter {
        uint8_t enabled = 0;
        uint16_t durationMs = 0;
        uint8_t level = 0;
    };

    struct Timeslot {
        std::map<uint32_t, Feature> features;     // by feature code
        bool vadConfigured = false;
        dsproc_configure_params vad{};            // the last VAD configuration as sent
        bool sdConfigured = false;
        uint32_t rxDelay = 0, txDelay = 0;
        uint8_t rxGain = 0;
        std::map<uint16_t, ToneFilter> toneFilters;  // by frequency

        bool on(uint32_t feature) const;
        uint32_t id(uint32_t feature) const;
    };

    VoiceEngine();

    // The switch that feeds the timeslots; the simulated board attaches its
    // own. A timeslot is the switch channel of the same number: it hears
    // what the switch connects to that output.
    void attachSwitch(Hal& hal) { hal_ = &hal; }
    // The timeslots that hear the switch input now, ascending; none without
    // a switch. A test of a slot kind makes its events through these, so
    // that a slot whose connect is missing hears nothing.
    std::vector<uint32_t> hearing(uint32_t input) const;

    int version() const { return version_; }
    void setVersion(int version) { version_ = version; }
    Timeslot timeslot(uint32_t timeslot) const;

    // The engine reports an event on the timeslot when the feature that makes
    // it runs there (see above); each returns whether a record was made.
    // `dirMask` bit 0 says vad_rx is reported, bit 1 vad_tx.
    bool vad(uint32_t timeslot, uint32_t dirMask, int32_t rx, int32_t tx);
    bool signal(uint32_t timeslot, int32_t sdRx);
    bool bss(uint32_t timeslot, float score);
    bool tone(uint32_t timeslot, uint16_t frequency, bool present);
    bool flags(uint32_t timeslot, uint32_t flags, uint32_t mask);
    // Queues any record as it stands.
    unsigned inject(const dsproc_event& event) { return broadcast(&event, sizeof event); }
    unsigned inject(const void* octets, size_t length) { return broadcast(octets, length); }

protected:
    int serve(OpenFile& file, const RequestInfo& request, void* record, unsigned long value) override;
    void reset() override;

private:
    Hal* hal_ = nullptr;
    int configure(Timeslot& ts, const dsproc_configure_params& params);
    bool emit(uint32_t timeslot, uint32_t id, uint32_t type, const void* body, size_t length);

    int version_ = 2;
    std::map<uint32_t, Timeslot> timeslots_;
};

} // namespace Board::Sim

#endif
