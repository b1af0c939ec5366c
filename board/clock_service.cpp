/*
 * Drives the TDM bus clock source through its own descriptor of "/dev/hal". Controller connects
 * and losses reset to the free-running source, clockCfg commands choose a source through
 * SetClockSrc, and every choice ends in DrvSetClkSrc, which records it and issues HW_CLOCK_SELECT.
 * The descriptor's reopen hook replays the recorded source, so a reloaded driver gets the last
 * selection back before the request that reopened it.
 */
#include "board/clock_service.h"

#include "asn1/value_notation.h"
#include "board/device.h"
#include "board/hal_driver.h"
#include "board/spi_service.h"
#include "framework/diag/ext.h"

#include <fcntl.h>

#include <iostream>
#include <sstream>

namespace {

const char* const device = "/dev/hal";

// The source selected when an external clock is chosen with bextEn disabled.
const int externalDisabledSource = 5;

// Indexed by source number; getclksrc_text bounds the index.
const char* const clockSourceNames[] = {"f0", "f1", "f2", "f3", "freerun", "X3", "?1", "?2"};

} // namespace

BusCtl& BusCtl::instance()
{
    static BusCtl service;
    return service;
}

BusCtl::BusCtl() : file_(device, O_RDWR, "clkctl: ")
{
    // The new driver knows nothing of the source the old one was told.
    file_.opened = [this](bool again) {
        // Only a reopen replays, and only after some source was selected; the first open has
        // nothing to restore.
        if (again && source_ >= 0)
            DrvSetClkSrc(source_);
    };
}

void BusCtl::PutHeader(std::ostream& os) const
{
    os << "clkctl: ";
}

void BusCtl::DisableControl()
{
    std::clog << "clock control disabled." << std::endl;
    enabled_ = false;
}

void BusCtl::OnConnect()
{
    if (enabled_)
        SetDefaultClock();
}

void BusCtl::OnDisconnect()
{
    if (enabled_)
        SetDefaultClock();
}

bool BusCtl::OnCommand(const LGCP::Command& command)
{
    if (!command.clockCfg_isSelected())
        return false;
    if (!enabled_) {
        // The command is still claimed (true), so no other service answers it.
        Error(LGCP::ErrorCause::unsupported);
        return true;
    }
    SetClockSrc(command.get_clockCfg());
    Success();
    return true;
}

void BusCtl::SetDefaultClock()
{
    LGCP::ClockCfg cfg;
    cfg.set_clkSel0(LGCP::ClkSel0::internal);
    cfg.set_bextEn(LGCP::BExtEn::disabled);
    cfg.set_source(-1);
    SetClockSrc(cfg);
}

void BusCtl::SetClockSrc(const LGCP::ClockCfg& cfg)
{
    if (!IsOpen()) {
        // Without the bus clock no BRI line may drive the clock either.
        spiCtrl::instance().clock(-1);
        std::cerr << ext::header(this) << "set clock source fail: code 1." << std::endl;
        return;
    }
    // Written into a string first: a value the writer cannot finish would
    // leave failbit set on the error stream.
    std::ostringstream text;
    text << cfg;
    std::cerr << ext::header(this) << "set clock source cmd: " << text.str() << std::endl;

    if (cfg.get_clkSel0().is_internal()) {
        DrvSetClkSrc(FreeRunningSource);
    } else if (cfg.get_bextEn().is_enabled()) {
        // A negative source selects nothing and leaves source_ as it was, yet the command is still
        // answered with success.
        int source = cfg.get_source().getValue();
        if (source >= 0)
            DrvSetClkSrc(source);
    } else {
        DrvSetClkSrc(externalDisabledSource);
    }
}

void BusCtl::DrvSetClkSrc(int source)
{
    if (!IsOpen()) {
        std::cerr << ext::header(this) << "device open error" << std::endl;
        return;
    }
    // Recorded before the request, so a source the driver refuses is still the one replayed after
    // a reopen.
    source_ = source;
    hw_clock_select_args args{};
    args.source = uint32_t(source);
    if (Board::ioctl(file_.fd(), HW_CLOCK_SELECT, &args) < 0) {
        std::cerr << ext::header(this) << "HW_CLOCK_SELECT fail." << std::endl;
        // Closes the descriptor only when the driver hung it up; a plain refusal keeps it open.
        file_.lost();
        return;
    }
    std::cerr << ext::header(this) << "clock source = ";
    // The driver may know sources the board's names do not cover.
    if (const char* name = getclksrc_text(source))
        std::cerr << name;
    else
        std::cerr << source;
    std::cerr << std::endl;
}

bool BusCtl::IsOpen()
{
    return enabled_ && file_.open();
}

const char* BusCtl::getclksrc_text(int source)
{
    // Eight names, so sources 0 to 7 have one and anything else is logged as a number.
    constexpr int names = int(sizeof clockSourceNames / sizeof clockSourceNames[0]);
    return source >= 0 && source < names ? clockSourceNames[source] : nullptr;
}
