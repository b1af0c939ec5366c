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

HwMux::HwMux()
{
    table_.fill(Disabled);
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
    if (fd_.is_valid())
        return true;
    Fd fd(Board::open(device, O_RDWR));
    if (!fd.is_valid()) {
        Errno error;
        std::clog << ext::header(this) << "can't open device: " << error << std::endl;
        return false;
    }
    fd_ = std::move(fd);
    std::clog << ext::header(this) << "device opened" << std::endl;
    // The driver may come up with outputs driving the shared bus: silence all
    // of them before the first connection is made.
    for (int i = 0; i < Outputs; ++i) {
        hal_mux_disable_args args{};
        args.output = uint32_t(FirstOutput + i);
        Board::ioctl(fd_.lowlevel_fd(), HAL_MUX_DISABLE, &args);
        table_[size_t(i)] = Disabled;
    }
    refresh_ = 0;
    dpc_.Activate();
    std::this_thread::sleep_for(std::chrono::microseconds(500));
    return true;
}

void HwMux::record(int output, uint16_t value)
{
    if (IsShared(output))
        table_[size_t(output - FirstOutput)] = value;
}

int HwMux::State(int output) const
{
    return IsShared(output) ? table_[size_t(output - FirstOutput)] : -1;
}

bool HwMux::Connect(int input, int output)
{
    if (!IsOpened() || input < 0 || output < 0) {
        std::clog << ext::header(this) << "ERROR not opened" << std::endl;
        return false;
    }
    record(output, uint16_t(input));
    hal_mux_connect_args args{};
    args.output = uint32_t(output);
    args.input = uint32_t(input);
    if (Board::ioctl(fd_.lowlevel_fd(), HAL_MUX_CONNECT, &args) < 0) {
        Errno error;
        std::clog << ext::header(this) << "connect " << input << " -> " << output << " failed: " << error
                  << std::endl;
        return false;
    }
    return true;
}

bool HwMux::Disconnect(int output)
{
    if (!IsOpened() || output < 0)
        return false;
    record(output, Constant);
    hal_mux_value_args args{};
    args.channel = uint32_t(output);
    args.value = HAL_MUX_IDLE_OCTET;
    if (Board::ioctl(fd_.lowlevel_fd(), HAL_MUX_WRITE, &args) < 0) {
        Errno error;
        std::clog << ext::header(this) << "disconnect failed " << output << " : " << error << std::endl;
        return false;
    }
    return true;
}

bool HwMux::Disable(int output)
{
    if (!IsOpened() || output < 0)
        return false;
    record(output, Disabled);
    hal_mux_disable_args args{};
    args.output = uint32_t(output);
    if (Board::ioctl(fd_.lowlevel_fd(), HAL_MUX_DISABLE, &args) < 0) {
        Errno error;
        std::clog << ext::header(this) << "disable failed " << output << " : " << error << std::endl;
        return false;
    }
    return true;
}

bool HwMux::Write(int output, unsigned char value)
{
    if (!IsOpened() || output < 0)
        return false;
    record(output, Constant);
    hal_mux_value_args args{};
    args.channel = uint32_t(output);
    args.value = value;
    if (Board::ioctl(fd_.lowlevel_fd(), HAL_MUX_WRITE, &args) < 0) {
        Errno error;
        std::clog << ext::header(this) << "write failed " << output << " <- 0x" << std::hex << unsigned(value)
                  << std::dec << " : " << error << std::endl;
        return false;
    }
    return true;
}

int HwMux::Read(int channel)
{
    if (!IsOpened() || channel < 0)
        return 255;
    hal_mux_value_args args{};
    args.channel = uint32_t(channel);
    args.value = 255;
    if (Board::ioctl(fd_.lowlevel_fd(), HAL_MUX_READ, &args) < 0) {
        Errno error;
        std::clog << ext::header(this) << "read failed " << channel << " -> 0x" << std::hex << args.value
                  << std::dec << " : " << error << std::endl;
        return 255;
    }
    return int(args.value & 0xFF);
}

void HwMux::OnDPC()
{
    if (!fd_.is_valid())
        return;
    for (unsigned i = 0; i < RefreshSlice; ++i) {
        refresh_ = (refresh_ + 1) % Outputs;
        RefreshChannel(int(refresh_));
    }
}

void HwMux::RefreshChannel(int index)
{
    if (table_[size_t(index)] != Disabled)
        return;
    hal_mux_disable_args args{};
    args.output = uint32_t(FirstOutput + index);
    Board::ioctl(fd_.lowlevel_fd(), HAL_MUX_DISABLE, &args);
}

void print_trace()
{
    void* frames[10];
    int count = backtrace(frames, 10);
    char** symbols = backtrace_symbols(frames, count);
    std::printf("Obtained %zd stack frames.\n", ssize_t(count));
    for (int i = 0; symbols && i < count; ++i)
        std::printf("%s\n", symbols[i]);
    std::free(symbols);
}
