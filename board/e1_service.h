#ifndef KELVORD_BOARD_E1_SERVICE_H
#define KELVORD_BOARD_E1_SERVICE_H

#include "board/e1_driver.h"
#include "core/ctrl_server.h"
#include "framework/event.h"
#include "board/device_file.h"
#include "framework/fd.h"
#include "framework/log_rate_limit.h"
#include "framework/timer.h"

#include <array>
#include <cstdint>
#include <iosfwd>

namespace LGCP { class CasChannel; class IoctlParams; class TrunkCfg; }

// The board's four E1 trunks:
//
//   status   "/dev/maintenance" --E1_GET_SYNC_STATUS--> trunkStatus signals,
//            the four trunks at every controller connect and every 1000 ms
//            from the first connect on, with or without a controller
//   TCLK     trunkCfg sets or clears the trunk's bit of the transmit-clock
//            mask (set: slave), written with E1_SET_TCLK; 0 at every connect
//   CAS      "/dev/e1-cas": the ioctl commands without a slot number carry
//            the controller's CAS commands; every outcome and every change of
//            a channel's received bits read from the device goes back as a
//            cas signal without a slot number:
//
//     timeslot  rx             tx     meaning
//     0         0              0      CAS started on the trunk (or already running)
//     0         1              0      CAS stopped on the trunk
//     0         negative       0      starting or stopping failed with that result
//     1..31     received bits  sent   a change, or the state read back
//     1..31     negative       0      the channel operation failed
//     1..31     -1             1      the channel was closed
//
// trunkCfg and the ioctl commands are answered with success whatever they
// held and whatever the devices did; a malformed CAS command (a path outside
// 0..3, a trunk where CAS does not run, a set or get of a timeslot outside
// 0..31) has no effect at all. A device that cannot be opened is tried again,
// silently, at its next use. The loss of the controller changes nothing: the
// poll and CAS go on.
//
// A driver that goes away (board/device_file.h) is opened anew at the next
// use, which re-applies what the service holds: the transmit-clock mask and
// the framers' clock source on the maintenance device, the trunks where CAS
// runs on the CAS device (a trunk that cannot be started again is reported
// with its result and no longer runs). A CAS read that fails other than for
// want of a record gives the device up until the next use, so that a broken
// descriptor never keeps the loop busy.
class E1Ctl : public CtrlSrv::Service {
public:
    static constexpr unsigned PollPeriod = 1000;

    // The gateway's service, built on the first call.
    static E1Ctl& instance();

    // Opens nothing; tests may build their own.
    E1Ctl();

    void OnConnect() override;
    void OnDisconnect() override {}
    // Claims trunkCfg and ioctl, answering both with success.
    bool OnCommand(const LGCP::Command& command) override;

    void OnCheckStatus(Timer*);
    void SetTimer();
    // The trunkStatus signals of the four trunks.
    void SendStatus();
    void SetMode(const LGCP::TrunkCfg& cfg);
    void UpdateTclk();
    // Whether "/dev/maintenance" is open, opening it when it is not.
    bool IsOpen();
    // Whether "/dev/e1-cas" is open, opening and watching it when it is not.
    bool CheckOpenCas();

    void HandleCas(const LGCP::IoctlParams& params);
    void HandleCasOpen(const cas_channel& channel, int bits);
    void HandleCasClose(const cas_channel& channel);
    void HandleCasSet(const cas_channel& channel, int bits);
    void HandleCasGet(const cas_channel& channel);
    // One CAS event record per readiness report.
    void OnUpdateCas(int fd, short events);
    void SendCASSignal(int path, int timeslot, int rx, int tx);
    void SendCASTrunkStatus(int path, int status);

    // E1_SELECT_CLOCK, when the maintenance device is open.
    void select_source(int source);
    static void Assign(LGCP::CasChannel& target, const cas_channel& source);

    uint32_t TclkMask() const { return tclk_; }
    bool IsCasRunning(unsigned trunk) const { return trunk < E1_TRUNKS && casTrunk_[trunk] != 0; }

    // "E1: "
    void PutHeader(std::ostream& os) const;

private:
    static bool goodPath(uint32_t path) { return path < E1_TRUNKS; }
    // The channel read back with CAS_GET and signalled.
    void SendCasState(const cas_channel& channel);

    static bool goodTimeslot(uint32_t timeslot) { return timeslot < 32; }
    void OnMaintenanceOpened(bool again);
    void OnCasOpened(bool again);
    // After a failed request on the CAS device: true when its driver went
    // away, the descriptor and its event then given up.
    bool CasLost();
    void DropCas();

    Board::DeviceFile maintenance_;
    Timer statusTimer_;
    Board::DeviceFile cas_;
    Event casEvent_;
    std::array<uint32_t, E1_TRUNKS> casTrunk_{};
    uint32_t tclk_ = 0;
    // The framers' clock source last selected; -1 for none.
    int source_ = -1;
    LogRateLimit lines_;
};

#endif
