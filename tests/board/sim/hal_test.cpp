/*
 * Exercises the simulated HAL device's time-slot switch, bus clock and SPI register files through
 * driver requests, and checks each result against the model's view. HalDevice wraps each request
 * in a helper that fills the argument record and returns the request's result, or for reads the
 * octet. drive() on the model plays the outside world putting an octet on an input. The tests
 * cover how an output's mode decides what it carries, chains and rings of connections, the channel
 * and value ranges, and a board without SPI.
 */
#include "board/hal_driver.h"
#include "tests/board/sim/sim_support.h"

namespace {

using namespace simtest;
using Mode = Board::Sim::Hal::Mode;

class HalDevice : public SimulatedBoardTest {
protected:
    int connect(uint32_t output, uint32_t input)
    {
        hal_mux_connect_args args{output, input};
        return request(hal, HAL_MUX_CONNECT, &args);
    }
    int disable(uint32_t output)
    {
        hal_mux_disable_args args{output};
        return request(hal, HAL_MUX_DISABLE, &args);
    }
    int write(uint32_t output, uint32_t value)
    {
        hal_mux_value_args args{output, value};
        return request(hal, HAL_MUX_WRITE, &args);
    }
    // The octet HAL_MUX_READ returns, or -errno.
    int read(uint32_t channel)
    {
        // 255 goes in as the value, and the request overwrites it with the octet read. The log
        // test below relies on that starting value.
        hal_mux_value_args args{channel, 255};
        int result = request(hal, HAL_MUX_READ, &args);
        return result < 0 ? result : static_cast<int>(args.value);
    }
    int spi(Board::RequestNumber number, uint8_t line, uint8_t reg, uint8_t value)
    {
        hal_spi_args args{line, reg, value};
        return request(hal, number, &args);
    }

    Fd hal = open("/dev/hal", O_RDWR);
};

TEST_F(HalDevice, SwitchOutputsStartDisabledAndReadTheUndrivenLevel)
{
    // The channels sampled run from the bottom to the top of the switch, 0 to 16383.
    for (uint32_t channel : {0u, 37u, 8192u, 10239u, 16383u}) {
        EXPECT_EQ(board.hal().output(channel).mode, Mode::Disabled);
        EXPECT_EQ(read(channel), 0xFF);
    }
}

TEST_F(HalDevice, AnOutputCarriesItsConstantOrTheOctetOfItsInput)
{
    // Connected, the output carries its input's octet. A constant then replaces the connection and
    // the output carries 0xD5 regardless of input 37.
    board.hal().drive(37, 0x5A);  // the line delivers 0x5A on trunk timeslot 37
    ASSERT_EQ(connect(8200, 37), 0);
    EXPECT_EQ(board.hal().output(8200).mode, Mode::Connected);
    EXPECT_EQ(board.hal().output(8200).value, 37u);
    EXPECT_EQ(read(8200), 0x5A);

    ASSERT_EQ(write(8200, HAL_MUX_IDLE_OCTET), 0);
    EXPECT_EQ(board.hal().output(8200).mode, Mode::Constant);
    EXPECT_EQ(read(8200), 0xD5);

    // Another board drives the shared-bus timeslot once this one lets go.
    board.hal().drive(8200, 0x11);
    EXPECT_EQ(read(8200), 0xD5);
    ASSERT_EQ(disable(8200), 0);
    EXPECT_EQ(read(8200), 0x11);
    board.hal().drive(8200, -1);
    EXPECT_EQ(read(8200), 0xFF);
}

TEST_F(HalDevice, ConnectionsFollowChainsAndARingDrivesNothing)
{
    board.hal().drive(5, 0x42);
    ASSERT_EQ(connect(8192, 5), 0);
    ASSERT_EQ(connect(8193, 8192), 0);
    EXPECT_EQ(read(8193), 0x42);

    // Each output feeds the other and nothing drives the ring, so it reads the undriven 0xFF.
    ASSERT_EQ(connect(8300, 8301), 0);
    ASSERT_EQ(connect(8301, 8300), 0);
    EXPECT_EQ(read(8300), 0xFF);
}

// The bus test writes a run of octets and reads the same run back.
TEST_F(HalDevice, ReadsBackTheOctetsWrittenOnARunOfSharedBusChannels)
{
    const uint8_t pattern[] = {0x67, 0xC6, 0x69};
    for (uint32_t i = 0; i < 3; ++i)
        ASSERT_EQ(write(8458 + i, pattern[i]), 0);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(read(8458 + i), pattern[i]);
    // The value word comes back through the record the caller passed.
    const std::vector<Board::Sim::LoggedRequest> reads = board.hal().requests(HAL_MUX_READ);
    ASSERT_FALSE(reads.empty());
    // The log stores the record as it went in, so the read's value is still the 255 placed there
    // before the request.
    EXPECT_EQ(reads.front().as<hal_mux_value_args>().value, 255u) << "the log keeps the record as it went in";
}

TEST_F(HalDevice, RefusesChannelsAndValuesOutsideTheSwitch)
{
    // Channel 16384 and above and values of 0x100 and above are refused, and a refused request
    // leaves the outputs disabled.
    EXPECT_EQ(connect(16384, 1), -EINVAL);
    EXPECT_EQ(connect(1, 16384), -EINVAL);
    EXPECT_EQ(disable(0xFFFFFFFF), -EINVAL);
    EXPECT_EQ(write(8200, 0x100), -EINVAL);
    EXPECT_EQ(read(20000), -EINVAL);
    EXPECT_EQ(board.hal().output(1).mode, Mode::Disabled);
    EXPECT_EQ(board.hal().output(8200).mode, Mode::Disabled);
    // The bus test's highest channel is inside.
    EXPECT_EQ(write(10366, 0x01), 0);
}

TEST_F(HalDevice, SelectsTheBusClockSource)
{
    // Source 8 is refused and source 2 stays selected.
    EXPECT_EQ(board.hal().clockSource(), 4u) << "free-running after power-on";
    hw_clock_select_args source{2};
    EXPECT_EQ(request(hal, HW_CLOCK_SELECT, &source), 0);
    EXPECT_EQ(board.hal().clockSource(), 2u);
    source.source = 8;
    EXPECT_EQ(request(hal, HW_CLOCK_SELECT, &source), -EINVAL);
    EXPECT_EQ(board.hal().clockSource(), 2u);
}

TEST_F(HalDevice, KeepsARegisterFileForEachOfTheEightLines)
{
    EXPECT_EQ(spi(HAL_SPI_WRITE, 2, 0x57, 0x38), 0);
    EXPECT_EQ(board.hal().spiRegister(2, 0x57), 0x38);
    EXPECT_EQ(spi(HAL_SPI_READ, 2, 0x57, 0xFF), 0x38) << "the content is the request's result";
    EXPECT_EQ(spi(HAL_SPI_READ, 3, 0x57, 0xFF), 0);

    board.hal().setSpiRegister(7, 0x33, 0xC5);  // line 7 in sync
    EXPECT_EQ(spi(HAL_SPI_READ, 7, 0x33, 0xFF), 0xC5);

    EXPECT_EQ(spi(HAL_SPI_WRITE, 8, 0x32, 0x80), -EINVAL);
    EXPECT_EQ(spi(HAL_SPI_READ, 8, 0x33, 0xFF), -EINVAL);
}

TEST_F(HalDevice, ABoardWithoutSpiFailsEverySpiRequestWithNoDevice)
{
    // Without SPI every SPI request fails with -ENODEV and writes nothing, while the switch
    // requests still work.
    board.hal().setSpiPresent(false);
    EXPECT_EQ(spi(HAL_SPI_WRITE, 0, 0x32, 0x00), -ENODEV);
    EXPECT_EQ(spi(HAL_SPI_READ, 0, 0x33, 0xFF), -ENODEV);
    EXPECT_EQ(board.hal().spiRegister(0, 0x32), 0);
    EXPECT_EQ(connect(8192, 1), 0) << "the switch works on";
}

} // namespace
