#ifndef KELVORD_BOARD_CLOCK_SERVICE_H
#define KELVORD_BOARD_CLOCK_SERVICE_H

#include "core/ctrl_server.h"
#include "board/device_file.h"

#include <iosfwd>

namespace LGCP { class ClockCfg; }

// The clock source of the board's TDM buses, chosen by the controller's
// clockCfg command through "/dev/hal" (a descriptor of its own, apart from
// the switch's):
//
//   clkSel0   bextEn    source    selects
//   internal  any       any       4, the board's own free-running clock
//   external  enabled   n >= 0    n
//   external  enabled   n < 0     nothing
//   external  disabled  any       5
//
// Every controller connect and every loss of the controller (also the
// orderly stop) puts the buses back on the free-running clock. With control
// disabled (--disable-clock) the device is never opened, connects and losses
// change nothing and clockCfg is refused as unsupported. A clockCfg is
// otherwise answered with success whatever the driver did: a device that
// cannot be opened takes the clock-master role from every BRI line, a refusal
// is only logged. Every line of the service goes to the error stream,
// prefixed "clkctl: ".
//
// A driver that goes away (board/device_file.h) is opened anew at the next
// use, which first selects again the source last selected.
class BusCtl : public CtrlSrv::Service {
public:
    static constexpr int FreeRunningSource = 4;

    // The gateway's service, built on the first call.
    static BusCtl& instance();

    // Tests may build services of their own. The device is opened at the
    // first request, not here.
    BusCtl();

    // "clock control disabled." on the log stream; for the life of the
    // service.
    void DisableControl();
    bool IsControlEnabled() const { return enabled_; }

    void OnConnect() override;
    void OnDisconnect() override;
    // Claims clockCfg only.
    bool OnCommand(const LGCP::Command& command) override;

    // The value {internal, disabled, -1}: source 4.
    void SetDefaultClock();
    void SetClockSrc(const LGCP::ClockCfg& cfg);
    // One HW_CLOCK_SELECT with the source as it is.
    void DrvSetClkSrc(int source);
    // Whether the device is open, opening it while control is enabled.
    bool IsOpen();

    // The name of a source for the log; null beyond the eight the board names.
    static const char* getclksrc_text(int source);

    // "clkctl: "
    void PutHeader(std::ostream& os) const;

private:
    Board::DeviceFile file_;
    bool enabled_ = true;
    // The source last selected; -1 for none yet.
    int source_ = -1;
};

#endif
