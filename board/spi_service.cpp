/*
 * Drives the eight line interfaces through register reads and writes on "/dev/hal" and reports
 * their status to the controller. Every line operation passes prepare first. prepare gives up once
 * SPI is known absent and otherwise reopens the device when needed. Each successful open runs
 * OnOpened, which sets every line up again. status polls the eight status registers, turns each
 * into a trunkStatus signal, and reschedules itself on timer_.
 */
#include "board/spi_service.h"

#include "board/device.h"
#include "board/hal_driver.h"
#include "messages/acp.h"

#include <fcntl.h>

#include <cerrno>
#include <iostream>

namespace {

const char* const device = "/dev/hal";

// Bits of the status register.
constexpr unsigned StatusCarrier = 0x01;
constexpr unsigned StatusFrame = 0x04;
constexpr unsigned StatusSlip = 0x20;
constexpr unsigned StatusAlarms = 0xC0;
constexpr unsigned StatusRai = 0x80;
constexpr unsigned StatusNormal = 0xC0;

constexpr unsigned Disable = 0x80;
constexpr unsigned Enable = 0x00;
constexpr unsigned ClockSlave = 0x30;
constexpr unsigned ClockMaster = 0x38;

// No carrier wins over everything, then no frame, then the two alarm bits decide. Example: 0x45
// has carrier and frame with alarm bits 0x40, so it gives ais; 0xC5 gives normal and 0x85 gives
// rai.
ACP::TrunkState::NamedNumber lineState(unsigned status)
{
    if (!(status & StatusCarrier))
        return ACP::TrunkState::lossCarrier;
    if (!(status & StatusFrame))
        return ACP::TrunkState::lossBF;
    switch (status & StatusAlarms) {
    case StatusRai:
        return ACP::TrunkState::rai;
    case StatusNormal:
        return ACP::TrunkState::normal;
    default:
        return ACP::TrunkState::ais;
    }
}

} // namespace

spiCtrl& spiCtrl::instance()
{
    static spiCtrl service;
    return service;
}

spiCtrl::spiCtrl() : file_(device, O_RDWR, "spi: ")
{
    file_.opened = [this](bool again) { OnOpened(again); };
    init_device_and_channels();
}

spiCtrl::~spiCtrl()
{
    if (!file_.is_open())
        return;
    // Polling stops first, so no poll runs while the lines are being disabled.
    timer_.reset();
    // A driver gone meanwhile is not opened again for this.
    for (int line = 0; line < Lines && file_.is_open(); ++line)
        disable_channel(line);
    if (file_.is_open())
        clock(-1);
    file_.close();
}

void spiCtrl::OnOpened(bool again)
{
    for (int line = 0; line < Lines; ++line) {
        init_channel(line);
        enable_channel(line);
    }
    // Only a reopen restores the clock master; the first open, from the constructor, has none to
    // restore.
    if (again && master_ >= 0)
        clock(master_);
}

bool spiCtrl::noSpi(int error)
{
    if (error != ENODEV)
        return false;
    spi_ = false;
    timer_.reset();
    std::clog << "spi: hal without spi" << std::endl;
    return true;
}

void spiCtrl::write(unsigned line, unsigned reg, unsigned value)
{
    if (!file_.is_open() || !spi_)
        return;
    hal_spi_args args{uint8_t(line), uint8_t(reg), uint8_t(value)};
    if (Board::ioctl(file_.fd(), HAL_SPI_WRITE, &args) >= 0)
        return;
    // ENODEV turns SPI off for good; any other failure is logged and the descriptor is marked
    // lost, so a later operation opens it anew.
    if (!noSpi(errno)) {
        std::clog << "spi: write error: channel=" << line << " addr=" << reg << " data=" << value << std::endl;
        file_.lost();
    }
}

int spiCtrl::read(unsigned line, unsigned reg)
{
    if (!file_.is_open() || !spi_)
        return 0;
    hal_spi_args args{uint8_t(line), uint8_t(reg), 0xFF};
    int result = Board::ioctl(file_.fd(), HAL_SPI_READ, &args);
    // Only the low octet of the result is the register content. A failed read gives 0, which
    // status reads as a line without carrier.
    if (result >= 0)
        return result & 0xFF;
    if (!noSpi(errno)) {
        std::clog << "spi: read error: channel=" << line << " addr=" << reg << std::endl;
        file_.lost();
    }
    return 0;
}

void spiCtrl::init_device_and_channels()
{
    if (!spi_)
        return;
    // Open still, or opened anew (and set up) after its driver went away.
    if (file_.is_open() && file_.open())
        return;
    std::clog << "spi: try init" << std::endl;
    // The lines are set up by the open's hook.
    if (!file_.open())
        std::clog << "spi: /dev/hal open fail" << std::endl;
}

bool spiCtrl::prepare(int line, const char* operation, bool noneAllowed)
{
    if (!spi_)
        return false;
    if (!goodLine(line) && !(noneAllowed && line == -1)) {
        std::clog << "spi: bad channel for " << operation << " " << line << std::endl;
        return false;
    }
    init_device_and_channels();
    return true;
}

void spiCtrl::init_channel(int line)
{
    if (!prepare(line, "init"))
        return;
    // Each line is first disabled, then configured and set to clock slave, followed by four more
    // registers in table order; enable_channel turns it on afterwards.
    static const unsigned setup[][2] = {
        {RegEnable, Disable}, {RegConfig, 0x08}, {RegClock, ClockSlave}, {0x34, 0x60},
        {0x35, 0x00},         {0x36, 0x00},      {0x37, 0x00},
    };
    for (const auto& entry : setup)
        write(unsigned(line), entry[0], entry[1]);
    std::clog << "spi: init channel " << line << std::endl;
}

void spiCtrl::enable_channel(int line)
{
    if (!prepare(line, "enable"))
        return;
    write(unsigned(line), RegEnable, Enable);
    std::clog << "spi: enable channel " << line << std::endl;
}

void spiCtrl::disable_channel(int line)
{
    if (!prepare(line, "disable"))
        return;
    write(unsigned(line), RegEnable, Disable);
    std::clog << "spi: disable channel " << line << std::endl;
}

void spiCtrl::clock(int line)
{
    if (!prepare(line, "set clock master", true))
        return;
    master_ = line;
    // Every line becomes slave before the new master is set, so two lines are never master at
    // once. master_ is recorded before the writes, so a reopen repeats the choice.
    for (int each = 0; each < Lines; ++each)
        write(unsigned(each), RegClock, ClockSlave);
    if (line == -1) {
        std::clog << "spi: clock master disabled" << std::endl;
        return;
    }
    write(unsigned(line), RegClock, ClockMaster);
    std::clog << "spi: set clock master on channel " << line << std::endl;
}

void spiCtrl::status()
{
    if (!spi_)
        return;
    // A poll is a use: a driver that went away is opened anew here.
    init_device_and_channels();
    // One signal object serves all eight lines; every field is set again before each send.
    LGCP::Signal signal;
    ACP::TrunkStatus& trunk = signal.select_trunkStatus();
    for (int line = 0; line < Lines; ++line) {
        unsigned value = unsigned(read(unsigned(line), RegStatus));
        int slips = 0;
        if (!(value & StatusSlip)) {
            slip_ = false;
        } else if (!slip_) {
            slip_ = true;
            slips = 1;
        }
        trunk.set_trunk(line);
        trunk.set_state(lineState(value));
        trunk.set_slips(slips);
        // The loss counters always go out as zero; only state and slips vary.
        trunk.set_lossBF(0);
        trunk.set_lossCarrier(0);
        trunk.set_lossAIS(0);
        trunk.set_lossRAI(0);
        trunk.set_type(ACP::TrunkType::bri);
        SendSignal(signal);
    }
    timer_.set(PollPeriod, &spiCtrl::status, this);
}

void spiCtrl::OnConnect()
{
    // The first poll comes PollPeriod after the connect, and only with the device open and SPI
    // present.
    if (file_.is_open() && spi_)
        timer_.set(PollPeriod, &spiCtrl::status, this);
}

void spiCtrl::OnDisconnect()
{
    timer_.reset();
}
