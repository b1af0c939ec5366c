#ifndef KELVORD_BOARD_SIM_TONE_ENGINE_H
#define KELVORD_BOARD_SIM_TONE_ENGINE_H

#include "board/sim/device.h"
#include "board/sim/hal.h"
#include "board/tonec_driver.h"

#include <cstdint>
#include <map>
#include <string>

namespace Board::Sim {

// "/dev/dtmf": the tone engine. Per timeslot it keeps the detector (its
// settings, whether it runs and its detection id), the IVA detector, the echo
// canceller, DTMF rejection, the tone generator and the last SELCAL dialled.
// A detected event is a 16-octet record {code, timeslot, timestamp, id} read
// from the device, made only while the timeslot's DTMF or IVA detector runs.
class ToneEngine : public Device {
public:
    static constexpr uint32_t Timeslots = 1024;

    struct Generator {
        uint16_t freq1 = 0, freq2 = 0, amp1 = 0, amp2 = 0;
        bool off() const { return freq1 == 0 && freq2 == 0 && amp1 == 0 && amp2 == 0; }
        bool silent() const { return amp1 == 0 && amp2 == 0; }
    };

    struct Timeslot {
        bool configured = false;
        dtmf_configure_params settings{};
        bool detector = false;
        uint32_t detectionId = 0;
        bool iva = false;
        int32_t ivaLevel = 0;
        bool echoCanceller = false;
        bool rejection = false;
        Generator generator;
        unsigned long tonesDialled = 0;   // DTMF_DIAL requests taken
        std::string selcal;               // the signs of the last SELCAL_DIAL
        uint16_t selcalAmplitude = 0;
    };

    ToneEngine();

    // The switch that feeds the timeslots; the simulated board attaches its
    // own. A timeslot is the switch channel of the same number: it hears
    // what the switch connects to that output.
    void attachSwitch(Hal& hal) { hal_ = &hal; }
    // The timeslots that hear the switch input now, ascending; none without
    // a switch. A test of a slot kind makes its events through these, so
    // that a slot whose connect is missing hears nothing.
    std::vector<uint32_t> hearing(uint32_t input) const;

    // The timeslot's state (a timeslot never touched reads as after power-on).
    Timeslot timeslot(uint32_t timeslot) const;

    // The detector hears `code` on the timeslot: while a detector runs there,
    // a record with its detection id goes to every reader. The timestamp is
    // the driver's time, by default the loop clock's milliseconds. Returns
    // whether a record was made.
    bool detect(uint32_t timeslot, uint32_t code);
    bool detect(uint32_t timeslot, uint32_t code, uint32_t timestamp);
    // The tone `code` sounds on the switch input: every timeslot that hears
    // it detects it. Returns how many records were made.
    unsigned sound(uint32_t input, uint32_t code);
    // Queues any record as it stands (a stale id, an unknown timeslot).
    unsigned inject(const dtmf_event& event) { return broadcast(&event, sizeof event); }
    unsigned inject(const void* octets, size_t length) { return broadcast(octets, length); }

protected:
    int serve(OpenFile& file, const RequestInfo& request, void* record, unsigned long value) override;
    void reset() override;

private:
    Hal* hal_ = nullptr;
    std::map<uint32_t, Timeslot> timeslots_;
};

} // namespace Board::Sim

#endif
