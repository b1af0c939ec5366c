#ifndef KELVORD_BOARD_HWMUX_H
#define KELVORD_BOARD_HWMUX_H

#include "framework/fd.h"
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
// operation that can open it; every successful open first disables all 2048
// shared-bus outputs. Every message goes to the log stream, prefixed "hwMux: ".
class HwMux {
public:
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

    void PutHeader(std::ostream& os) const;

private:
    // Records `value` for a shared-bus output; nothing for any other.
    void record(int output, uint16_t value);

    Fd fd_;
    std::array<uint16_t, Outputs> table_;
    uint32_t refresh_ = 0;
    Dpc dpc_;
};

// Prints the present call stack (at most 10 frames) on standard output: a
// diagnostic aid that nothing calls.
void print_trace();

#endif
