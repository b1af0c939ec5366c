#ifndef KELVORD_BOARD_SIM_HAL_H
#define KELVORD_BOARD_SIM_HAL_H

#include "board/hal_driver.h"
#include "board/sim/device.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace Board::Sim {

// "/dev/hal": the TDM switch, the bus clock and the SPI bus of the eight BRI
// line interfaces.
//
// The switch holds one state per output channel: disabled (it drives
// nothing), a constant octet, or connected to an input channel. The octet
// present on a channel is what this board drives there, or else what the
// outside drives there (the line, another board on the shared bus: set with
// drive()), or else 0xFF, the level of an undriven bus. An output connected
// to an input carries the octet present on that input.
//
// The board status: the DIP switch, the power supply code and the E1 LED
// octet of the monitoring service.
//
// The SPI bus reaches a register file of 256 octets per line; a board built
// without SPI fails every SPI request with ENODEV.
//
// Everything that travels over the TDM side of the board follows the switch
// as on the board: a frame or a block of a stream put on a switch input
// (carry) reaches the parties listening on the outputs that are connected to
// that input now, and nothing else. The parties are the simulated devices on
// the switch (an HDLC controller channel listens on its own output, an RTP
// or mixer channel would on its own) and the outside of the board (a line
// end on a trunk timeslot's output, which puts what the line sends on that
// timeslot's input). The DSP engines ask which of their timeslots hear an
// input (destinations). So a slot kind that forgets its connect hears nothing.
class Hal : public Device {
public:
    // A party on an output of the switch.
    class Listener {
    public:
        virtual ~Listener() = default;
        // Octets that reached `output` from the input it is connected to.
        virtual void carried(uint32_t output, const std::vector<uint8_t>& octets) = 0;
    };

    static constexpr uint32_t Channels = HAL_MUX_CHANNELS;  // switch channels 0..16383
    static constexpr unsigned ClockSources = 8;
    static constexpr unsigned FreeRunningClock = 4;
    static constexpr unsigned SpiLines = 8;

    enum class Mode { Disabled, Constant, Connected };
    struct Output {
        Mode mode = Mode::Disabled;
        uint32_t value = 0;  // the constant octet, or the input it is connected to
    };

    Hal();

    Output output(uint32_t channel) const;
    // The octet now present on the channel, as HAL_MUX_READ reports it.
    uint8_t present(uint32_t channel) const;
    // The octet the outside drives on the channel; -1 drives nothing.
    void drive(uint32_t channel, int octet);

    // The input an output is connected to now; none for an output that is
    // disabled or plays a constant.
    std::optional<uint32_t> source(uint32_t output) const;
    // The outputs connected to the input now, ascending; those below `below`.
    std::vector<uint32_t> destinations(uint32_t input, uint32_t below = Channels) const;
    // Makes `listener` the party on the output (null: none). One party an
    // output; the parties stay over power-on, as wiring does.
    void listen(uint32_t output, Listener* listener);
    // Puts the octets on the input: every party on an output connected to it
    // gets them. Returns how many did.
    unsigned carry(uint32_t input, const std::vector<uint8_t>& octets);

    unsigned clockSource() const { return clock_; }
    // How many clock sources the driver accepts (ClockSources after
    // power-on): a board revision may offer more than the eight it names.
    void setClockSources(unsigned count) { clockSources_ = count; }

    bool spiPresent() const { return spi_; }
    void setSpiPresent(bool present) { spi_ = present; }
    uint8_t spiRegister(unsigned line, uint8_t reg) const { return registers_.at(line)[reg]; }
    void setSpiRegister(unsigned line, uint8_t reg, uint8_t value) { registers_.at(line)[reg] = value; }

    // The board status the monitoring requests read, and the LED octet last
    // written. After power-on: DIP 0, both supplies (code 3), LEDs off.
    uint8_t dip() const { return dip_; }
    void setDip(uint8_t value) { dip_ = value; }
    uint8_t power() const { return power_; }
    void setPower(uint8_t code) { power_ = code; }
    uint8_t led() const { return led_; }

protected:
    int serve(OpenFile& file, const RequestInfo& request, void* record, unsigned long value) override;
    void reset() override;

private:
    uint8_t present(uint32_t channel, unsigned depth) const;

    std::vector<Output> outputs_;
    std::map<uint32_t, Listener*> listeners_;
    std::vector<int16_t> driven_;
    unsigned clock_ = FreeRunningClock;
    unsigned clockSources_ = ClockSources;
    bool spi_ = true;
    std::array<std::array<uint8_t, 256>, SpiLines> registers_{};
    uint8_t dip_ = 0;
    uint8_t power_ = 3;
    uint8_t led_ = 0;
};

} // namespace Board::Sim

#endif
