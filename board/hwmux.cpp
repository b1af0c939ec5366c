/*
 * Passes the switch operations to the device as ioctl requests. Each operation first checks its
 * channels in OnSwitch, then opens the device if needed through IsOpened. It records the new state
 * in the shadow table before sending the request, so the table keeps what was asked even when the
 * driver refuses. A failed request drops the descriptor through Failed. The next open then runs
 * OnOpened, and Reapply sends the table again. The deferred call OnDPC re-disables recorded
 * outputs in slices. Lines of failed or refused requests pass the rate limiter, and each appends
 * the limiter's held() count.
 */
#include "board/hwmux.h"

#include "board/device.h"
#include "board/hal_driver.h"
#include "framework/diag/ext.h"
#include "framework/error.h"

#include <execinfo.h>
#include <fcntl.h>
#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

namespace {

const char* const device = "/dev/hal";

} // namespace

HwMux& HwMux::instance()
{
    static HwMux mux;
    return mux;
}

// The table and octets are filled before the first open, so OnOpened and Reapply find every output
// disabled with the idle octet.
HwMux::HwMux() : file_(device, O_RDWR, "hwMux: ", "can't open device: ")
{
    table_.fill(Disabled);
    octets_.fill(HalIdleOctet);
    // The lambda captures this. HwMux can be neither copied nor assigned, and file_ is its own
    // member, so the pointer lives as long as the callback's owner.
    file_.opened = [this](bool again) { OnOpened(again); };
    std::clog << ext::header(this) << "init" << std::endl;
    IsOpened();
    dpc_.Bind(this, &HwMux::OnDPC);
}

// Members go in reverse order: the deferred call is released, then the
// descriptor closed.
HwMux::~HwMux() = default;

void HwMux::PutHeader(std::ostream& os) const
{
    os << "hwMux: ";
}

bool HwMux::IsOpened()
{
    return file_.open();
}

void HwMux::OnOpened(bool again)
{
    std::clog << ext::header(this) << (again ? "device opened again" : "device opened") << std::endl;
    if (again) {
        Reapply();
    } else {
        // The driver may come up with outputs driving the shared bus: silence
        // all of them before the first connection is made.
        for (int i = 0; i < Outputs && file_.is_open(); ++i) {
            hal_mux_disable_args args{};
            args.output = uint32_t(FirstOutput + i);
            if (Board::ioctl(file_.fd(), HAL_MUX_DISABLE, &args) < 0)
                file_.lost();
            // The entry becomes Disabled even when the request failed, so a later Reapply sends
            // the disable again.
            table_[size_t(i)] = Disabled;
        }
    }
    // OnDPC increments before use, so the first run after an open starts at entry 1 and reaches
    // entry 0 last.
    refresh_ = 0;
    dpc_.Activate();
    // Every open, first or again, holds the calling thread for 500 microseconds.
    std::this_thread::sleep_for(std::chrono::microseconds(500));
}

void HwMux::Reapply()
{
    // What the old driver was told went with it: every shared-bus output
    // gets back what the table holds.
    for (int i = 0; i < Outputs && file_.is_open(); ++i) {
        const uint32_t output = uint32_t(FirstOutput + i);
        int result;
        // Example: an entry of 300 is neither marker, so Reapply connects input 300 to that
        // output.
        if (table_[size_t(i)] == Disabled) {
            hal_mux_disable_args args{output};
            result = Board::ioctl(file_.fd(), HAL_MUX_DISABLE, &args);
        } else if (table_[size_t(i)] == Constant) {
            hal_mux_value_args args{output, octets_[size_t(i)]};
            result = Board::ioctl(file_.fd(), HAL_MUX_WRITE, &args);
        } else {
            hal_mux_connect_args args{output, table_[size_t(i)]};
            result = Board::ioctl(file_.fd(), HAL_MUX_CONNECT, &args);
        }
        // lost() closes the descriptor, which ends the loop through is_open(). The outputs not yet
        // reached are covered when the next open runs Reapply again.
        if (result < 0)
            file_.lost();
    }
}

bool HwMux::OnSwitch(const char* operation, int first, int second)
{
    // second defaults to 0, so a single-channel operation is judged on first alone.
    if (IsChannel(first) && IsChannel(second))
        return true;
    if (lines_.pass())
        std::clog << ext::header(this) << operation << " refused: channel " << (IsChannel(first) ? second : first)
                  << " is not on the switch" << lines_.held() << std::endl;
    return false;
}

bool HwMux::Failed()
{
    // lost() may change errno; restoring it keeps errno describing the failed request after Failed
    // returns.
    const int error = errno;
    file_.lost();
    errno = error;
    return lines_.pass();
}

void HwMux::record(int output, uint16_t value, uint8_t octet)
{
    if (!IsShared(output))
        return;
    // The index is the output minus 8192, so output 8200 is entry 8.
    table_[size_t(output - FirstOutput)] = value;
    octets_[size_t(output - FirstOutput)] = octet;
}

int HwMux::State(int output) const
{
    return IsShared(output) ? table_[size_t(output - FirstOutput)] : -1;
}

bool HwMux::Connect(int input, int output)
{
    if (!OnSwitch("connect", input, output))
        return false;
    if (!IsOpened()) {
        if (lines_.pass())
            std::clog << ext::header(this) << "ERROR not opened" << lines_.held() << std::endl;
        return false;
    }
    // Recording before the request keeps the wanted connection in the table when the driver
    // refuses, so a reopen's Reapply tries it again.
    record(output, uint16_t(input));
    hal_mux_connect_args args{};
    args.output = uint32_t(output);
    args.input = uint32_t(input);
    if (Board::ioctl(file_.fd(), HAL_MUX_CONNECT, &args) < 0) {
        Errno error;
        if (Failed())
            std::clog << ext::header(this) << "connect " << input << " -> " << output << " failed: " << error
                      << lines_.held() << std::endl;
        return false;
    }
    return true;
}

bool HwMux::Disconnect(int output)
{
    if (!OnSwitch("disconnect", output) || !IsOpened())
        return false;
    // Disconnect records Constant with the idle octet, so Reapply plays 0xD5 on this output,
    // whereas a Disable entry drives nothing.
    record(output, Constant, HAL_MUX_IDLE_OCTET);
    hal_mux_value_args args{};
    args.channel = uint32_t(output);
    args.value = HAL_MUX_IDLE_OCTET;
    if (Board::ioctl(file_.fd(), HAL_MUX_WRITE, &args) < 0) {
        Errno error;
        if (Failed())
            std::clog << ext::header(this) << "disconnect failed " << output << " : " << error << lines_.held()
                      << std::endl;
        return false;
    }
    return true;
}

bool HwMux::Disable(int output)
{
    if (!OnSwitch("disable", output) || !IsOpened())
        return false;
    record(output, Disabled);
    hal_mux_disable_args args{};
    args.output = uint32_t(output);
    if (Board::ioctl(file_.fd(), HAL_MUX_DISABLE, &args) < 0) {
        Errno error;
        if (Failed())
            std::clog << ext::header(this) << "disable failed " << output << " : " << error << lines_.held()
                      << std::endl;
        return false;
    }
    return true;
}

bool HwMux::Write(int output, unsigned char value)
{
    if (!OnSwitch("write", output) || !IsOpened())
        return false;
    record(output, Constant, value);
    hal_mux_value_args args{};
    args.channel = uint32_t(output);
    args.value = value;
    if (Board::ioctl(file_.fd(), HAL_MUX_WRITE, &args) < 0) {
        Errno error;
        if (Failed())
            std::clog << ext::header(this) << "write failed " << output << " <- 0x" << std::hex << unsigned(value)
                      << std::dec << " : " << error << lines_.held() << std::endl;
        return false;
    }
    return true;
}

int HwMux::Read(int channel)
{
    if (!OnSwitch("read", channel) || !IsOpened())
        return 255;
    hal_mux_value_args args{};
    args.channel = uint32_t(channel);
    // The field is preset, so the failure line prints 255 when the driver leaves it unfilled.
    args.value = 255;
    if (Board::ioctl(file_.fd(), HAL_MUX_READ, &args) < 0) {
        Errno error;
        if (Failed())
            std::clog << ext::header(this) << "read failed " << channel << " -> 0x" << std::hex << args.value
                      << std::dec << " : " << error << lines_.held() << std::endl;
        // A refused channel, a closed device and a failed read all give 255, which a caller cannot
        // tell from a real octet of 255.
        return 255;
    }
    return int(args.value & 0xFF);
}

void HwMux::OnDPC()
{
    // A driver that went away stops the run at its first failed request.
    for (unsigned i = 0; i < RefreshSlice && file_.is_open(); ++i) {
        // refresh_ cycles 1, 2, ..., 2047, 0. With 128 entries a run, one sweep of all 2048 takes
        // 16 runs.
        refresh_ = (refresh_ + 1) % Outputs;
        RefreshChannel(int(refresh_));
    }
}

void HwMux::RefreshChannel(int index)
{
    // Only entries recorded as Disabled are sent again; connected outputs and outputs playing a
    // constant are left alone.
    if (table_[size_t(index)] != Disabled || !file_.is_open())
        return;
    hal_mux_disable_args args{};
    args.output = uint32_t(FirstOutput + index);
    if (Board::ioctl(file_.fd(), HAL_MUX_DISABLE, &args) < 0)
        file_.lost();
}

void print_trace()
{
    void* frames[10];
    int count = backtrace(frames, 10);
    // backtrace_symbols returns one allocated block, freed by one free(). When it returns null,
    // only the count line is printed.
    char** symbols = backtrace_symbols(frames, count);
    std::printf("Obtained %zd stack frames.\n", ssize_t(count));
    for (int i = 0; symbols && i < count; ++i)
        std::printf("%s\n", symbols[i]);
    std::free(symbols);
}
