#ifndef KELVORD_BOARD_SPI_SERVICE_H
#define KELVORD_BOARD_SPI_SERVICE_H

#include "core/ctrl_server.h"
#include "board/device_file.h"
#include "framework/timer.h"

// The eight ISDN BRI line interfaces, whose registers are reached over the
// board's SPI bus through "/dev/hal" (a descriptor of the service's own).
//
//   construction      open the device; each line 0..7 initialised, then enabled
//   controller        the lines' status register polled every 1000 ms, one
//                     trunkStatus signal of type bri per line, from 1000 ms
//                     after the connect until the controller goes
//   bus clock         clock(line) makes one line, or none (-1), clock master
//   destruction       every line disabled, no clock master, device closed
//
// A device that cannot be opened is tried again before every later line
// operation and poll. A driver that goes away (board/device_file.h) is opened
// anew at the next of them, which sets the lines up again and gives the clock
// master back its role. A device that answers a request with ENODEV has no SPI bus: the
// service then stays idle for the life of the process ("spi: hal without
// spi" once). It claims no command. Every line goes to the log stream.
//
// The slip indication (bit 5 of the status register) is latched in one flag
// shared by all eight lines, tested and updated line by line in polling order:
// a line reports a slip only when the line polled before it showed none.
// Controllers have always seen the slips counted this way and may rely on it,
// so it is kept.
class spiCtrl : public CtrlSrv::Service {
public:
    static constexpr int Lines = 8;
    static constexpr unsigned PollPeriod = 1000;

    // Line-interface registers.
    static constexpr unsigned RegConfig = 0x30;
    static constexpr unsigned RegEnable = 0x32;
    static constexpr unsigned RegStatus = 0x33;
    static constexpr unsigned RegClock = 0x57;

    // The gateway's service, built on the first call.
    static spiCtrl& instance();

    // Opens the device and sets up the lines; tests may build their own.
    spiCtrl();
    ~spiCtrl() override;

    // One register write; nothing when the device is not open or has no SPI.
    void write(unsigned line, unsigned reg, unsigned value);
    // One register read: its content, or 0 when it cannot be read.
    int read(unsigned line, unsigned reg);

    // Opens the device when it is not open (and SPI is present), then
    // initialises and enables every line.
    void init_device_and_channels();
    void init_channel(int line);
    void enable_channel(int line);
    void disable_channel(int line);
    // Line 0..7 becomes the only clock master; -1: no line is.
    void clock(int line);
    // One poll of the eight lines; re-arms itself while SPI is present.
    void status();

    void OnConnect() override;
    void OnDisconnect() override;
    bool OnCommand(const LGCP::Command&) override { return false; }

    bool IsOpen() const { return file_.is_open(); }
    bool IsSpiPresent() const { return spi_; }
    bool IsPolling() const { return timer_.is_running(); }

private:
    bool goodLine(int line) const { return line >= 0 && line < Lines; }
    // What every line operation does first: nothing without SPI, the line
    // for a bad number (-1 may stand for none), then the device set up.
    bool prepare(int line, const char* operation, bool noneAllowed = false);
    // After a failed request: ENODEV means no SPI, for good.
    bool noSpi(int error);

    // After each open: every line set up and enabled, and on a reopen the
    // clock master given back its role.
    void OnOpened(bool again);

    Board::DeviceFile file_;
    Timer timer_;
    bool spi_ = true;
    bool slip_ = false;
    // The line last made clock master; -1 for none.
    int master_ = -1;
};

#endif
