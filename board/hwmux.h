#ifndef KELVORD_BOARD_HWMUX_H
#define KELVORD_BOARD_HWMUX_H

#include "board/device_file.h"
#include "board/hal_driver.h"
#include "framework/log_rate_limit.h"
#include "framework/timer.h"

#include <array>
#include <cstdint>
#include <iosfwd>

// The one front of the board's TDM switch, the time-slot interchange behind
// "/dev/hal". Every hardware link between two slots is made here, on switch
// channel numbers (E1 timeslots 32 x trunk + timeslot, shared-bus channels
// 8192 + 128 x bus + channel, ...).
//
// Besides passing requests to the driver, the switch keeps a shadow table of
// the 2048 shared-bus outputs 8192..10239, and on every run of the loop's
// deferred calls re-issues the disable request for the next 128 of them that
// it has recorded as disabled: a whole sweep takes 16 runs, so an output some
// other party drove onto the shared bus is silenced again within 8 passes.
// Outputs outside that range reach the driver but are not recorded.
//
// The device is opened at construction or, failing that, by the first later
// operation that can open it; the first successful open disables all 2048
// shared-bus outputs. A driver that goes away (board/device_file.h) is opened
// anew at the next operation, which first re-applies the shadow table: the
// shared-bus outputs get back their connections, constants and silence. The
// refresh stops at the first failed request rather than issuing 128 failing
// ones per run.
//
// Channels are checked once, here: an operation on a channel outside the
// board's switch (0 .. HAL_MUX_CHANNELS - 1) is refused with a line and
// reaches no driver, so no input recorded in the table can equal a marker
// value. Every message goes to the log stream, prefixed "hwMux: "; the ones
// a controller's commands can cause are rate-limited.
class HwMux {
public:
    // The switch's channels: 0 .. Channels - 1.
    static constexpr int Channels = int(HAL_MUX_CHANNELS);
    static constexpr int FirstOutput = 8192;
    static constexpr int Outputs = 2048;
    // Table values other than these are the input connected to the output.
    static constexpr uint16_t Disabled = 0xFFFF;
    static constexpr uint16_t Constant = 0xFFFE;  // the idle octet or a written value
    // Entries looked at per refresh run.
    static constexpr unsigned RefreshSlice = 128;

    // The gateway's switch, built (and opened) on the first call; it lives
    // until process exit.
    static HwMux& instance();

    // Tests and simulations may build a switch of their own.
    HwMux();
    ~HwMux();
    HwMux(const HwMux&) = delete;
    HwMux& operator=(const HwMux&) = delete;

    // Whether the device is open, opening it when it is not.
    bool IsOpened();

    // The output carries the octets of the input. False, with a log line, when
    // the device is not open, a channel is negative or the driver refuses.
    bool Connect(int input, int output);
    // The output plays the idle octet 0xD5.
    bool Disconnect(int output);
    // The output drives nothing.
    bool Disable(int output);
    // The output plays the octet.
    bool Write(int output, unsigned char value);
    // The octet present on the channel; 255 also when it cannot be read.
    int Read(int channel);
    // Nothing to do: kept for the callers that reset the board's fronts.
    void Reset() {}

    // One refresh run, and the refresh of one table entry; the deferred call
    // runs the first.
    void OnDPC();
    void RefreshChannel(int index);

    // The shadow entry of a shared-bus output: Disabled, Constant or the
    // connected input; -1 for an output outside 8192..10239, which the table
    // does not keep.
    int State(int output) const;
    bool IsShared(int output) const { return output >= FirstOutput && output < FirstOutput + Outputs; }
    static bool IsChannel(long long channel) { return channel >= 0 && channel < Channels; }

    void PutHeader(std::ostream& os) const;

private:
    // Records `value` (and the octet of a constant) for a shared-bus output;
    // nothing for any other.
    void record(int output, uint16_t value, uint8_t octet = HalIdleOctet);
    // After each open: the first silences every shared-bus output, a later
    // one re-applies the table.
    void OnOpened(bool again);
    void Reapply();
    // Whether the channels are the switch's; false with a line otherwise.
    bool OnSwitch(const char* operation, int first, int second = 0);
    // Whether the line of a failed request is to be written; the descriptor
    // goes when the driver did.
    bool Failed();

    static constexpr uint8_t HalIdleOctet = HAL_MUX_IDLE_OCTET;

    Board::DeviceFile file_;
    std::array<uint16_t, Outputs> table_;
    std::array<uint8_t, Outputs> octets_;
    uint32_t refresh_ = 0;
    Dpc dpc_;
    LogRateLimit lines_;
};

// Prints the present call stack (at most 10 frames) on standard output: a
// diagnostic aid that nothing calls.
void print_trace();

#endif
