/*
 * Drives the E1 framers' maintenance device and the CAS device for the gateway. A self-rearming
 * timer reads each trunk's synchronisation record into trunkStatus signals, trunkCfg edits the
 * transmit-clock mask, and the CAS ioctl commands become CAS_* requests whose outcome, or the
 * channel state read back with CAS_GET, goes out through SendCASSignal. Both devices are
 * DeviceFile objects whose opened callbacks re-apply held state after a reopen: the mask and clock
 * source on one, the running trunks on the other. casTrunk_ records where CAS runs and gates
 * close, set and get.
 */
#include "board/e1_service.h"

#include "board/device.h"
#include "board/device_paths.h"
#include "framework/diag/ext.h"
#include "framework/error.h"
#include "messages/acp.h"

#include <fcntl.h>
#include <poll.h>

#include <cerrno>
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
    // Trunk 2 gives 0x4; trunk 40 gives 0, so SetMode leaves the mask unchanged for it.
    return trunk >= 0 && trunk < 32 ? uint32_t(1) << trunk : 0;
}

} // namespace

E1Ctl& E1Ctl::instance()
{
    static E1Ctl service;
    return service;
}

E1Ctl::E1Ctl()
    : maintenance_(GetMaintenance(), O_RDWR | O_NONBLOCK, "E1: "), cas_(casDevice, O_RDWR | O_NONBLOCK, "E1: ")
{
    // The callbacks capture this; they are members' callbacks, so they never outlive the service.
    maintenance_.opened = [this](bool again) { OnMaintenanceOpened(again); };
    cas_.opened = [this](bool again) { OnCasOpened(again); };
}

void E1Ctl::OnMaintenanceOpened(bool again)
{
    // On a first open nothing is re-applied here; the mask is written by OnConnect and SetMode.
    if (!again)
        return;
    // The new driver knows nothing of what the old one was told.
    UpdateTclk();
    // source_ stays -1 until select_source is called, and then no E1_SELECT_CLOCK is sent.
    if (source_ >= 0)
        select_source(source_);
}

void E1Ctl::OnCasOpened(bool again)
{
    std::clog << ext::header(this) << "cas interface opened!" << std::endl;
    // Bound and scheduled on every open, the first included, because a lost or dropped device
    // released the event.
    casEvent_.Bind("E1/Cas", &E1Ctl::OnUpdateCas, this);
    casEvent_.Schedule(cas_.handle(), POLLIN);
    if (!again)
        return;
    // The loop ends early once a failed start gave the device up through CasLost, so later trunks
    // are not tried; each failed trunk is cleared and reported with its negative result.
    for (uint32_t trunk = 0; trunk < E1_TRUNKS && cas_.is_open(); ++trunk) {
        if (!casTrunk_[trunk])
            continue;
        int result = Board::ioctlValue(cas_.fd(), CAS_OPEN_TRUNK, trunk);
        std::clog << ext::header(this) << "open cas signalling on trunk(" << trunk << ") again - ";
        if (result < 0) {
            std::clog << "fail(" << result << ")" << std::endl;
            casTrunk_[trunk] = 0;
            SendCASTrunkStatus(int(trunk), result);
            CasLost();
        } else {
            std::clog << "ok" << std::endl;
        }
    }
}

bool E1Ctl::CasLost()
{
    // Only a driver that went away releases the event; a descriptor still open keeps being polled.
    if (!cas_.lost())
        return false;
    casEvent_.Release();
    return true;
}

void E1Ctl::DropCas()
{
    casEvent_.Release();
    cas_.close();
}

void E1Ctl::PutHeader(std::ostream& os) const
{
    os << "E1: ";
}

void E1Ctl::OnConnect()
{
    // The mask is reset to 0 and written, so slave bits left by an earlier controller are cleared
    // before the new one sends trunkCfg.
    SendStatus();
    SetTimer();
    tclk_ = 0;
    UpdateTclk();
    CheckOpenCas();
}

bool E1Ctl::OnCommand(const LGCP::Command& command)
{
    // Both commands are answered with success whatever the devices did.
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
    // Re-armed on each expiry, so the poll repeats every PollPeriod ms.
    SetTimer();
}

void E1Ctl::SetTimer()
{
    statusTimer_.set(PollPeriod, &E1Ctl::OnCheckStatus, this);
}

bool E1Ctl::IsOpen()
{
    return maintenance_.open();
}

void E1Ctl::SendStatus()
{
    if (!IsOpen())
        return;
    LGCP::Signal signal;
    ACP::TrunkStatus& status = signal.select_trunkStatus();
    // One signal is reused; every field is set again before each send. A failed read skips the
    // trunk, and a lost driver skips all remaining trunks.
    for (unsigned trunk = 0; trunk < E1_TRUNKS; ++trunk) {
        e1_sync_status sync{};
        sync.trunk = trunk;
        if (Board::ioctl(maintenance_.fd(), E1_GET_SYNC_STATUS, &sync) < 0) {
            Errno error;
            std::cerr << ext::header(this) << "synchronization status read fail, trunk = " << trunk
                      << " cause = " << error << std::endl;
            if (maintenance_.lost())
                return;
            continue;
        }
        status.set_trunk(int(trunk));
        // The record's state codes as listed in e1_driver.h: 0 normal through 6 disabled.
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
    // A negative trunk is ignored; the command is still answered with success.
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
    // E1_SET_TCLK takes the mask as the integer argument itself, not by pointer.
    if (Board::ioctlValue(maintenance_.fd(), E1_SET_TCLK, tclk_) < 0) {
        Errno error;
        std::cerr << ext::header(this) << "fail to set TCLK [cause=" << error << "]" << std::endl;
        // The result of lost() is not needed: the next IsOpen reopens and OnMaintenanceOpened
        // re-applies the mask.
        maintenance_.lost();
        return;
    }
    std::clog << ext::header(this) << "TCLT = 0x" << std::hex << tclk_ << std::dec << std::endl;
}

void E1Ctl::select_source(int source)
{
    // Stored even while the device is closed, so that a later reopen re-applies it.
    source_ = source;
    if (!IsOpen())
        return;
    if (Board::ioctlValue(maintenance_.fd(), E1_SELECT_CLOCK, unsigned(source)) < 0) {
        std::cerr << ext::header(this) << "fail to set clock source" << std::endl;
        maintenance_.lost();
    }
}

bool E1Ctl::CheckOpenCas()
{
    return cas_.open();
}

void E1Ctl::HandleCas(const LGCP::IoctlParams& params)
{
    // A command other than cas, or one arriving while the device cannot be opened, has no effect.
    if (!CheckOpenCas() || !params.cas_isSelected())
        return;
    const LGCP::CasCommand& command = params.get_cas();
    cas_channel channel{};
    // A negative path converts to a large unsigned value, which goodPath then rejects.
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
    // A trunk is started once; a repeated open reports status 0 without a request. Otherwise the
    // CAS_OPEN_TRUNK result itself is the trunk status, negative on failure.
    if (!casTrunk_[channel.path]) {
        int result = Board::ioctlValue(cas_.fd(), CAS_OPEN_TRUNK, channel.path);
        if (result < 0)
            CasLost();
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
    // Opening timeslot 0 or 16 only starts CAS on the trunk; neither is configured as a channel.
    if (channel.timeslot == AlignmentTimeslot || channel.timeslot == SignallingTimeslot)
        return;

    cas_channel_config config{};
    config.channel = channel;
    config.channel.rx = 0;
    // Only the low four signalling bits are sent: 0x1D becomes 0xD.
    config.channel.tx = uint8_t(bits & CasBits);
    config.close = 0;
    int result = Board::ioctl(cas_.fd(), CAS_CONFIG_CHANNEL, &config);
    if (result < 0) {
        CasLost();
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
    // Closing timeslot 0 stops CAS on the whole trunk. A result of 0 is reported as 1, so that
    // "stopped" differs from "started" (0); on a negative result the trunk is still marked as
    // running.
    if (channel.timeslot == AlignmentTimeslot) {
        int result = Board::ioctlValue(cas_.fd(), CAS_CLOSE_TRUNK, channel.path);
        if (result < 0)
            CasLost();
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
    int result = Board::ioctl(cas_.fd(), CAS_CONFIG_CHANNEL, &config);
    if (result < 0) {
        CasLost();
        SendCASSignal(path, int(channel.timeslot), result, 0);
    } else {
        // rx -1 with tx 1 is the "channel closed" report.
        SendCASSignal(path, int(channel.timeslot), -1, 1);
    }
}

void E1Ctl::HandleCasSet(const cas_channel& channel, int bits)
{
    // Set and get need CAS running on the trunk and a timeslot below 32.
    if (!goodPath(channel.path) || !casTrunk_[channel.path] || !goodTimeslot(channel.timeslot))
        return;
    cas_channel set = channel;
    set.rx = 0;
    set.tx = uint8_t(bits & CasBits);
    int result = Board::ioctl(cas_.fd(), CAS_SET, &set);
    if (result < 0) {
        CasLost();
        SendCASSignal(int(channel.path), int(channel.timeslot), result, 0);
        return;
    }
    SendCasState(channel);
}

void E1Ctl::HandleCasGet(const cas_channel& channel)
{
    if (!goodPath(channel.path) || !casTrunk_[channel.path] || !goodTimeslot(channel.timeslot))
        return;
    SendCasState(channel);
}

void E1Ctl::SendCasState(const cas_channel& channel)
{
    cas_channel state = channel;
    state.rx = 0;
    state.tx = 0;
    int result = Board::ioctl(cas_.fd(), CAS_GET, &state);
    if (result < 0) {
        CasLost();
        SendCASSignal(int(channel.path), int(channel.timeslot), result, 0);
    } else {
        SendCASSignal(int(channel.path), int(channel.timeslot), state.rx, state.tx);
    }
}

void E1Ctl::OnUpdateCas(int, short events)
{
    // Other readiness reports are ignored.
    if (!(events & (POLLIN | POLLHUP | POLLERR)))
        return;
    cas_channel event{};
    // One 12-octet record per report. A short read, or EAGAIN, EWOULDBLOCK or EINTR, leaves the
    // device open for the next report.
    ssize_t count = Board::read(cas_.fd(), &event, sizeof event);
    if (count == ssize_t(sizeof event)) {
        SendCASSignal(int(event.path), int(event.timeslot), event.rx, event.tx);
    } else if (count == 0) {
        // The driver has gone: a descriptor at its end would be reported
        // ready for ever. The next use opens the device again.
        std::clog << ext::header(this) << "cas interface closed!" << std::endl;
        casEvent_.Release();
        cas_.ended();
    } else if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        // A descriptor whose reads fail stays ready: polled on, it would
        // keep the loop busy. Given up until the next use.
        Errno error;
        // lines_ limits how often this line is written when the failure repeats.
        if (lines_.pass())
            std::clog << ext::header(this) << "cas interface read fail: " << error << ", closed" << lines_.held()
                      << std::endl;
        DropCas();
    }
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
    // A trunk's status travels as timeslot 0 with the status in rx and tx 0.
    SendCASSignal(path, 0, status, 0);
}

// Copies only path and timeslot; the signalling bits are not carried.
void E1Ctl::Assign(LGCP::CasChannel& target, const cas_channel& source)
{
    target.set_path(int(source.path));
    target.set_timeslot(int(source.timeslot));
}
