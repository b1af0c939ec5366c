#include "board/e1_service.h"

#include "board/device.h"
#include "board/device_paths.h"
#include "framework/diag/ext.h"
#include "framework/error.h"
#include "messages/acp.h"

#include <fcntl.h>
#include <poll.h>

#include <iostream>

namespace {

const char* const casDevice = "/dev/e1-cas";

// Timeslot 0 carries the frame alignment and 16 the signalling multiframe:
// neither is a channel of its own.
constexpr uint32_t AlignmentTimeslot = 0;
constexpr uint32_t SignallingTimeslot = 16;

constexpr int CasBits = 0x0F;

// The bit of a trunk in the transmit-clock mask; none for a trunk the mask
// cannot hold.
constexpr uint32_t tclkBit(int trunk)
{
    return trunk >= 0 && trunk < 32 ? uint32_t(1) << trunk : 0;
}

} // namespace

E1Ctl& E1Ctl::instance()
{
    static E1Ctl service;
    return service;
}

void E1Ctl::PutHeader(std::ostream& os) const
{
    os << "E1: ";
}

void E1Ctl::OnConnect()
{
    SendStatus();
    SetTimer();
    tclk_ = 0;
    UpdateTclk();
    CheckOpenCas();
}

bool E1Ctl::OnCommand(const LGCP::Command& command)
{
    if (command.trunkCfg_isSelected()) {
        SetMode(command.get_trunkCfg());
        Success();
        return true;
    }
    if (command.ioctl_isSelected()) {
        HandleCas(command.get_ioctl());
        Success();
        return true;
    }
    return false;
}

void E1Ctl::OnCheckStatus(Timer*)
{
    SendStatus();
    CheckOpenCas();
    SetTimer();
}

void E1Ctl::SetTimer()
{
    statusTimer_.set(PollPeriod, &E1Ctl::OnCheckStatus, this);
}

bool E1Ctl::IsOpen()
{
    if (maintenance_.is_valid())
        return true;
    maintenance_ = Fd(Board::open(GetMaintenance(), O_RDWR | O_NONBLOCK));
    return maintenance_.is_valid();
}

void E1Ctl::SendStatus()
{
    if (!IsOpen())
        return;
    LGCP::Signal signal;
    ACP::TrunkStatus& status = signal.select_trunkStatus();
    for (unsigned trunk = 0; trunk < E1_TRUNKS; ++trunk) {
        e1_sync_status sync{};
        sync.trunk = trunk;
        if (Board::ioctl(maintenance_.lowlevel_fd(), E1_GET_SYNC_STATUS, &sync) < 0) {
            Errno error;
            std::cerr << ext::header(this) << "synchronization status read fail, trunk = " << trunk
                      << " cause = " << error << std::endl;
            continue;
        }
        status.set_trunk(int(trunk));
        status.set_state().setFromInt(int(sync.state));
        status.set_slips(int(sync.slips));
        status.set_lossBF(int(sync.loss_bf));
        status.set_lossCarrier(int(sync.loss_carrier));
        status.set_lossAIS(int(sync.ais));
        status.set_lossRAI(int(sync.rai));
        status.set_name("");
        status.set_clockMaster(false);
        status.set_type(ACP::TrunkType::e1);
        SendSignal(signal);
    }
}

void E1Ctl::SetMode(const LGCP::TrunkCfg& cfg)
{
    int trunk = cfg.get_trunk().getValue();
    if (trunk < 0)
        return;
    if (cfg.get_mode().is_slave())
        tclk_ |= tclkBit(trunk);
    else
        tclk_ &= ~tclkBit(trunk);
    UpdateTclk();
}

void E1Ctl::UpdateTclk()
{
    if (!IsOpen())
        return;
    if (Board::ioctlValue(maintenance_.lowlevel_fd(), E1_SET_TCLK, tclk_) < 0) {
        Errno error;
        std::cerr << ext::header(this) << "fail to set TCLK [cause=" << error << "]" << std::endl;
        return;
    }
    std::clog << ext::header(this) << "TCLT = 0x" << std::hex << tclk_ << std::dec << std::endl;
}

void E1Ctl::select_source(int source)
{
    if (!IsOpen())
        return;
    if (Board::ioctlValue(maintenance_.lowlevel_fd(), E1_SELECT_CLOCK, unsigned(source)) < 0)
        std::cerr << ext::header(this) << "fail to set clock source" << std::endl;
}

bool E1Ctl::CheckOpenCas()
{
    if (cas_.is_valid())
        return true;
    cas_ = Fd(Board::open(casDevice, O_RDWR | O_NONBLOCK));
    if (!cas_.is_valid())
        return false;
    std::clog << ext::header(this) << "cas interface opened!" << std::endl;
    casEvent_.Bind("E1/Cas", &E1Ctl::OnUpdateCas, this);
    casEvent_.Schedule(cas_, POLLIN);
    return true;
}

void E1Ctl::HandleCas(const LGCP::IoctlParams& params)
{
    if (!CheckOpenCas() || !params.cas_isSelected())
        return;
    const LGCP::CasCommand& command = params.get_cas();
    cas_channel channel{};
    channel.path = uint32_t(command.get_channel().get_path().getValue());
    channel.timeslot = uint32_t(command.get_channel().get_timeslot().getValue());
    const LGCP::CasCommandSignal& cmd = command.get_cmd();
    if (cmd.open_isSelected())
        HandleCasOpen(channel, cmd.get_open().getValue());
    else if (cmd.close_isSelected())
        HandleCasClose(channel);
    else if (cmd.set_isSelected())
        HandleCasSet(channel, cmd.get_set().getValue());
    else if (cmd.get_isSelected())
        HandleCasGet(channel);
}

void E1Ctl::HandleCasOpen(const cas_channel& channel, int bits)
{
    if (!goodPath(channel.path))
        return;
    int path = int(channel.path);
    if (!casTrunk_[channel.path]) {
        int result = Board::ioctlValue(cas_.lowlevel_fd(), CAS_OPEN_TRUNK, channel.path);
        SendCASTrunkStatus(path, result);
        std::clog << ext::header(this) << "open cas signalling on trunk(" << path << ") - ";
        if (result < 0) {
            std::clog << "fail(" << result << ")" << std::endl;
            return;
        }
        std::clog << "ok" << std::endl;
        casTrunk_[channel.path] = 1;
    } else {
        SendCASTrunkStatus(path, 0);
    }
    if (channel.timeslot == AlignmentTimeslot || channel.timeslot == SignallingTimeslot)
        return;

    cas_channel_config config{};
    config.channel = channel;
    config.channel.rx = 0;
    config.channel.tx = uint8_t(bits & CasBits);
    config.close = 0;
    int result = Board::ioctl(cas_.lowlevel_fd(), CAS_CONFIG_CHANNEL, &config);
    if (result < 0) {
        SendCASSignal(path, int(channel.timeslot), result, 0);
        return;
    }
    SendCasState(channel);
}

void E1Ctl::HandleCasClose(const cas_channel& channel)
{
    if (!goodPath(channel.path) || !casTrunk_[channel.path])
        return;
    int path = int(channel.path);
    if (channel.timeslot == AlignmentTimeslot) {
        int result = Board::ioctlValue(cas_.lowlevel_fd(), CAS_CLOSE_TRUNK, channel.path);
        int status = result == 0 ? 1 : result;
        SendCASTrunkStatus(path, status);
        if (status >= 0)
            casTrunk_[channel.path] = 0;
        return;
    }
    if (channel.timeslot == SignallingTimeslot)
        return;

    cas_channel_config config{};
    config.channel = channel;
    config.channel.rx = 0;
    config.channel.tx = 0;
    config.close = 1;
    int result = Board::ioctl(cas_.lowlevel_fd(), CAS_CONFIG_CHANNEL, &config);
    if (result < 0)
        SendCASSignal(path, int(channel.timeslot), result, 0);
    else
        SendCASSignal(path, int(channel.timeslot), -1, 1);
}

void E1Ctl::HandleCasSet(const cas_channel& channel, int bits)
{
    if (!goodPath(channel.path) || !casTrunk_[channel.path])
        return;
    cas_channel set = channel;
    set.rx = 0;
    set.tx = uint8_t(bits & CasBits);
    int result = Board::ioctl(cas_.lowlevel_fd(), CAS_SET, &set);
    if (result < 0) {
        SendCASSignal(int(channel.path), int(channel.timeslot), result, 0);
        return;
    }
    SendCasState(channel);
}

void E1Ctl::HandleCasGet(const cas_channel& channel)
{
    if (!goodPath(channel.path) || !casTrunk_[channel.path])
        return;
    SendCasState(channel);
}

void E1Ctl::SendCasState(const cas_channel& channel)
{
    cas_channel state = channel;
    state.rx = 0;
    state.tx = 0;
    int result = Board::ioctl(cas_.lowlevel_fd(), CAS_GET, &state);
    if (result < 0)
        SendCASSignal(int(channel.path), int(channel.timeslot), result, 0);
    else
        SendCASSignal(int(channel.path), int(channel.timeslot), state.rx, state.tx);
}

void E1Ctl::OnUpdateCas(int, short events)
{
    if (!(events & (POLLIN | POLLHUP | POLLERR)))
        return;
    cas_channel event{};
    ssize_t count = read(cas_, &event, sizeof event);
    if (count == ssize_t(sizeof event)) {
        SendCASSignal(int(event.path), int(event.timeslot), event.rx, event.tx);
    } else if (count == 0) {
        // The driver has gone: a descriptor at its end would be reported
        // ready for ever. The next poll opens the device again.
        std::clog << ext::header(this) << "cas interface closed!" << std::endl;
        casEvent_.Release();
        cas_.close();
    }
}

ssize_t E1Ctl::read(Fd& fd, void* buffer, unsigned length)
{
    return Board::read(fd.lowlevel_fd(), buffer, length);
}

void E1Ctl::SendCASSignal(int path, int timeslot, int rx, int tx)
{
    LGCP::Signal signal;
    LGCP::CasSignalling& cas = signal.select_cas();
    cas.set_channel().set_path(path);
    cas.set_channel().set_timeslot(timeslot);
    cas.set_rx(rx);
    cas.set_tx(tx);
    SendSignal(signal);
}

void E1Ctl::SendCASTrunkStatus(int path, int status)
{
    SendCASSignal(path, 0, status, 0);
}

void E1Ctl::Assign(LGCP::CasChannel& target, const cas_channel& source)
{
    target.set_path(int(source.path));
    target.set_timeslot(int(source.timeslot));
}
