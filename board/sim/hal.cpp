/*
 * Serves the HAL requests against a model of the switch, bus clock, SPI register files and board
 * status. The switch is a per-channel Output table plus driven_, the octet the outside puts on
 * each channel (-1 for none). present() resolves what a channel carries by following connections,
 * and carry() hands octets to the listeners whose outputs are connected to an input at that
 * moment. Requests read or change this state through serve, tests use the setters directly, and
 * reset restores the power-on state while leaving listeners in place.
 */
#include "board/sim/hal.h"

#include "board/hal_driver.h"

#include <cerrno>

namespace Board::Sim {

Hal::Hal()
    : Device("/dev/hal", {
          {HAL_MUX_CONNECT, "HAL_MUX_CONNECT", Argument::Record, "output:u32 input:u32"},
          {HAL_MUX_DISABLE, "HAL_MUX_DISABLE", Argument::Record, "output:u32"},
          {HAL_MUX_WRITE, "HAL_MUX_WRITE", Argument::Record, "output:u32 value:u32"},
          {HAL_MUX_READ, "HAL_MUX_READ", Argument::Record, "channel:u32 value:u32"},
          {HW_CLOCK_SELECT, "HW_CLOCK_SELECT", Argument::Record, "source:u32"},
          {HAL_SPI_READ, "HAL_SPI_READ", Argument::Record, "line:u8 reg:u8 value:u8"},
          {HAL_SPI_WRITE, "HAL_SPI_WRITE", Argument::Record, "line:u8 reg:u8 value:u8"},
          {HAL_DIP_READ, "HAL_DIP_READ", Argument::Record, "value:u8"},
          {HAL_POWER_READ, "HAL_POWER_READ", Argument::Record, "value:u8"},
          {HAL_LED_WRITE, "HAL_LED_WRITE", Argument::Record, "value:u8"},
      })
{
    // The vectors start empty, so reset must size them before any request indexes them.
    reset();
}

void Hal::reset()
{
    outputs_.assign(Channels, Output{});
    // -1 on every channel: the outside drives nothing.
    driven_.assign(Channels, -1);
    clock_ = FreeRunningClock;
    // Undoes setClockSources and setSpiPresent as well as the selected clock.
    clockSources_ = ClockSources;
    spi_ = true;
    registers_ = {};
    dip_ = 0;
    power_ = 3;
    led_ = 0;
}

Hal::Output Hal::output(uint32_t channel) const
{
    // A channel past the last reads as disabled instead of throwing.
    return channel < Channels ? outputs_[channel] : Output{};
}

uint8_t Hal::present(uint32_t channel) const
{
    return present(channel, 0);
}

// A ring of connections drives nothing; the depth bound ends the walk round it.
uint8_t Hal::present(uint32_t channel, unsigned depth) const
{
    // Seventeen hops end the walk: with 5 connected to 6 and 6 connected to 5, depth reaches 17
    // and the answer is 0xFF.
    if (channel >= Channels || depth > 16)
        return 0xFF;
    const Output& out = outputs_[channel];
    switch (out.mode) {
    // A channel the board drives, whether constant or connected, hides whatever the outside drives
    // there.
    case Mode::Constant:
        return static_cast<uint8_t>(out.value);
    case Mode::Connected:
        // An input is resolved through that channel's own state, so a connection onto a disabled,
        // undriven channel reads 0xFF.
        return present(out.value, depth + 1);
    case Mode::Disabled:
        break;
    }
    return driven_[channel] >= 0 ? static_cast<uint8_t>(driven_[channel]) : 0xFF;
}

std::optional<uint32_t> Hal::source(uint32_t output) const
{
    // Also none for a channel past the last.
    if (output >= Channels || outputs_[output].mode != Mode::Connected)
        return std::nullopt;
    return outputs_[output].value;
}

std::vector<uint32_t> Hal::destinations(uint32_t input, uint32_t below) const
{
    std::vector<uint32_t> out;
    // The result is ascending because the scan is; `below` limits the scan to a low range of
    // outputs.
    for (uint32_t output = 0; output < Channels && output < below; ++output)
        if (outputs_[output].mode == Mode::Connected && outputs_[output].value == input)
            out.push_back(output);
    return out;
}

void Hal::listen(uint32_t output, Listener* listener)
{
    // A new listener replaces the output's previous one.
    if (listener)
        listeners_[output] = listener;
    else
        listeners_.erase(output);
}

unsigned Hal::carry(uint32_t input, const std::vector<uint8_t>& octets)
{
    // A party may stop listening from inside its call: walk a copy.
    std::vector<std::pair<uint32_t, Listener*>> reached;
    // The optional is compared with the input, so a listener on a disabled or constant output
    // never matches.
    for (const auto& [output, listener] : listeners_)
        if (source(output) == input)
            reached.emplace_back(output, listener);
    // A listener removed by an earlier call in this pass is still called, because the copy was
    // taken first.
    for (const auto& [output, listener] : reached)
        listener->carried(output, octets);
    return unsigned(reached.size());
}

void Hal::drive(uint32_t channel, int octet)
{
    // Any negative octet means none, and other values keep their low eight bits, so 0x1AB drives
    // 0xAB. Channels past the last are ignored.
    if (channel < Channels)
        driven_[channel] = static_cast<int16_t>(octet < 0 ? -1 : octet & 0xFF);
}

int Hal::serve(OpenFile&, const RequestInfo& request, void* record, unsigned long)
{
    switch (request.number) {
    case HAL_MUX_CONNECT: {
        auto* args = static_cast<hal_mux_connect_args*>(record);
        if (args->output >= Channels || args->input >= Channels)
            return -EINVAL;
        // Replaces whatever the output did before, whether a constant or another connection.
        outputs_[args->output] = Output{Mode::Connected, args->input};
        return 0;
    }
    case HAL_MUX_DISABLE: {
        auto* args = static_cast<hal_mux_disable_args*>(record);
        if (args->output >= Channels)
            return -EINVAL;
        outputs_[args->output] = Output{};
        return 0;
    }
    case HAL_MUX_WRITE: {
        auto* args = static_cast<hal_mux_value_args*>(record);
        // Only an octet can be played as a constant.
        if (args->channel >= Channels || args->value > 0xFF)
            return -EINVAL;
        outputs_[args->channel] = Output{Mode::Constant, args->value};
        return 0;
    }
    case HAL_MUX_READ: {
        auto* args = static_cast<hal_mux_value_args*>(record);
        if (args->channel >= Channels)
            return -EINVAL;
        // Reports the resolved octet, following connections, not the output's own setting.
        args->value = present(args->channel);
        return 0;
    }
    case HW_CLOCK_SELECT: {
        auto* args = static_cast<hw_clock_select_args*>(record);
        // Checked against the adjustable count, not against ClockSources.
        if (args->source >= clockSources_)
            return -EINVAL;
        clock_ = args->source;
        return 0;
    }
    case HAL_SPI_READ:
    case HAL_SPI_WRITE: {
        auto* args = static_cast<hal_spi_args*>(record);
        // A board without SPI answers ENODEV before the line is checked. reg is an octet, so it
        // always falls inside the 256-octet file.
        if (!spi_)
            return -ENODEV;
        if (args->line >= SpiLines)
            return -EINVAL;
        if (request.number == HAL_SPI_READ)
            return registers_[args->line][args->reg];
        registers_[args->line][args->reg] = args->value;
        return 0;
    }
    // Each status request moves a single octet through the record.
    case HAL_DIP_READ:
        *static_cast<uint8_t*>(record) = dip_;
        return 0;
    case HAL_POWER_READ:
        *static_cast<uint8_t*>(record) = power_;
        return 0;
    case HAL_LED_WRITE:
        led_ = *static_cast<const uint8_t*>(record);
        return 0;
    }
    return -ENOTTY;
}

} // namespace Board::Sim
