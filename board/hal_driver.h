#ifndef KELVORD_BOARD_HAL_DRIVER_H
#define KELVORD_BOARD_HAL_DRIVER_H

#include "board/request.h"

#include <cstddef>
#include <cstdint>

// The board's hardware driver "/dev/hal": the TDM switch, the bus clock and the
// SPI bus of the BRI line interfaces. Every argument is passed by pointer; its
// words and octets are in the host's byte order (big-endian on the board).

// TDM switch.
constexpr Board::RequestNumber HAL_MUX_CONNECT = 0x80084D02;
constexpr Board::RequestNumber HAL_MUX_DISABLE = 0x80044D03;
constexpr Board::RequestNumber HAL_MUX_WRITE = 0xC0084D04;
constexpr Board::RequestNumber HAL_MUX_READ = 0xC0084D05;
// Bus clock.
constexpr Board::RequestNumber HW_CLOCK_SELECT = 0x80044301;
// SPI bus of the BRI line interfaces: ENODEV means the board has no SPI bus.
constexpr Board::RequestNumber HAL_SPI_READ = 0xC0034203;
constexpr Board::RequestNumber HAL_SPI_WRITE = 0xC0034204;
// Board status of the monitoring service, one octet each, passed by address:
// the DIP switch value, the power supply code (0 and 3 both supplies, 1
// standby, 2 main, anything else unknown) and the E1 LED octet (two bits per
// framer e: bit 2e its link LED, bit 2e+1 its line LED).
constexpr Board::RequestNumber HAL_DIP_READ = 0xC0014205;
constexpr Board::RequestNumber HAL_POWER_READ = 0xC0014206;
constexpr Board::RequestNumber HAL_LED_WRITE = 0xC0014207;

// The switch's channels are 0 .. HAL_MUX_CHANNELS - 1; the driver refuses
// any other.
constexpr uint32_t HAL_MUX_CHANNELS = 16384;

// The octet an output plays when it is disconnected.
constexpr uint8_t HAL_MUX_IDLE_OCTET = 0xD5;

// HAL_MUX_CONNECT: the output carries the octets of the input timeslot.
struct hal_mux_connect_args {
    uint32_t output;
    uint32_t input;
};

// HAL_MUX_DISABLE: the output drives nothing.
struct hal_mux_disable_args {
    uint32_t output;
};

// HAL_MUX_WRITE: the output repeats the octet in the low 8 bits of `value`.
// HAL_MUX_READ: `value` goes in as 255 and comes back as the octet present on
// the channel, in its low 8 bits.
struct hal_mux_value_args {
    uint32_t channel;
    uint32_t value;
};

// HW_CLOCK_SELECT: the source the TDM buses take their clock from.
struct hw_clock_select_args {
    uint32_t source;
};

// HAL_SPI_WRITE writes `value` into the register; HAL_SPI_READ goes in with
// `value` 0xFF and returns the register's content as the request's result.
struct hal_spi_args {
    uint8_t line;
    uint8_t reg;
    uint8_t value;
};

static_assert(sizeof(hal_mux_connect_args) == Board::requestSize(HAL_MUX_CONNECT));
static_assert(offsetof(hal_mux_connect_args, input) == 4);
static_assert(sizeof(hal_mux_disable_args) == Board::requestSize(HAL_MUX_DISABLE));
static_assert(sizeof(hal_mux_value_args) == Board::requestSize(HAL_MUX_WRITE));
static_assert(sizeof(hal_mux_value_args) == Board::requestSize(HAL_MUX_READ));
static_assert(offsetof(hal_mux_value_args, value) == 4);
static_assert(sizeof(hw_clock_select_args) == Board::requestSize(HW_CLOCK_SELECT));
static_assert(sizeof(hal_spi_args) == Board::requestSize(HAL_SPI_READ));
static_assert(sizeof(hal_spi_args) == Board::requestSize(HAL_SPI_WRITE));
static_assert(offsetof(hal_spi_args, value) == 2);
static_assert(Board::requestSize(HAL_DIP_READ) == 1);
static_assert(Board::requestSize(HAL_POWER_READ) == 1);
static_assert(Board::requestSize(HAL_LED_WRITE) == 1);

#endif
