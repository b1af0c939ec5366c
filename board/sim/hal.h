#ifndef KELVORD_BOARD_SIM_HAL_H
#define KELVORD_BOARD_SIM_HAL_H

#include "board/hal_driver.h"
#include "board/sim/device.h"

#include <array>
#include <cstdint>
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
// The SPI bus reaches a register file of 256 octets per line; a board built
// without SPI fails every SPI request with ENODEV.
class Hal : public Device {
public:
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

    unsigned clockSource() const { return clock_; }
    // How many clock sources the driver accepts (ClockSources after
    // power-on): a board revision may offer more than the eight it names.
    void setClockSources(unsigned count) { clockSources_ = count; }

    bool spiPresent() const { return spi_; }
    void setSpiPresent(bool present) { spi_ = present; }
    uint8_t spiRegister(unsigned line, uint8_t reg) const { return registers_.at(line)[reg]; }
    void setSpiRegister(unsigned line, uint8_t reg, uint8_t value) { registers_.at(line)[reg] = value; }

protected:
    int serve(OpenFile& file, const RequestInfo& request, void* record, unsigned long value) override;
    void reset() override;

private:
    uint8_t present(uint32_t channel, unsigned depth) const;

    std::vector<Output> outputs_;
    std::vector<int16_t> driven_;
    unsigned clock_ = FreeRunningClock;
    unsigned clockSources_ = ClockSources;
    bool spi_ = true;
    std::array<std::array<uint8_t, 256>, SpiLines> registers_{};
};

} // namespace Board::Sim

#endif
