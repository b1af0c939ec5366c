/*
 * Binds one radio control to an RTP slot and routes the slot's lifecycle and ioctls through it.
 * The base slot owns the control, adopts it in the subclass constructors, and serves as its
 * listener, forwarding every reported request as a radio event. After creation it sends the
 * create's status to the control. Before destruction, and around an encoder or decoder restart, it
 * detaches the control from the session. The gateway and workstation subclasses differ only in the
 * control class, its mode, and whether the status timer runs.
 */
#include "radio/radio_rtp_slot.h"

#include "radio/radio_control_ends.h"

#include <utility>

RtpZURKSlot::RtpZURKSlot(int channel, Fd session, const rtp_connection_params& params)
    : RtpSlot(channel, std::move(session), params)
{
}

// The control goes first: it stops its status timer and lets go of the
// extension channel before the RTP session it is attached to ends.
RtpZURKSlot::~RtpZURKSlot()
{
    control_.reset();
}

void RtpZURKSlot::Adopt(std::unique_ptr<ZurkRadioControl> control, bool timer, ZurkRadioControl::RadioControlMode mode)
{
    // The control is bound before any setting, so it has its listener when the timer or mode
    // starts it working.
    control_ = std::move(control);
    control_->Bind(this);
    control_->SetDebug(false);
    control_->SetTimerEnable(timer);
    control_->SetRadioControlMode(mode);
}

const char* RtpZURKSlot::GetName() const
{
    return "rtp ext ZURK";
}

void RtpZURKSlot::IAfterCreate()
{
    // The base announces the RTP streams first. The stored status then goes to the control as a
    // full state.
    RtpSlot::IAfterCreate();
    if (control_)
        control_->SendASNToChan(status_);
}

bool RtpZURKSlot::IBeforeDestroy()
{
    // The radio channel is detached while the RTP session it uses still exists.
    if (control_)
        control_->RtpExtStop();
    RtpSlot::IBeforeDestroy();
    return true;
}

bool RtpZURKSlot::Ioctl(const LGCP::IoctlParams& params)
{
    // A slot without a control behaves as a plain RTP slot.
    if (!control_)
        return RtpSlot::Ioctl(params);
    if (const TERM::RadioModifier* modifier = params.find_rtpExt()) {
        const TERM::ZurkRadioModifier* zurk = modifier->find_zurk();
        // An rtpExt modifier without the zurk alternative fails. Otherwise the result is the
        // control's.
        return zurk && control_->SendASNToChan(*zurk);
    }
    if (params.find_encoder_mode() || params.find_decoder_mode()) {
        // The control detaches before the base restarts the session. If the restart fails, it
        // stays detached and false is returned.
        control_->RtpExtStop();
        if (!RtpSlot::Ioctl(params))
            return false;
        // The restart opened a new session descriptor: attach to that one,
        // never to a number that was closed and may name something else now.
        control_->SetRtpSession(session());
        return control_->RtpExtStart(false);
    }
    return RtpSlot::Ioctl(params);
}

void RtpZURKSlot::ZurkRadioControlNotify(const TERM::RtpRadioRequest& request)
{
    // Each request the control reports reaches the slot's radio event, which signals it onward.
    OnRtpRadioEvent(request);
}

namespace {

// The attach record names the slot's own session descriptor, which lives as
// long as the slot (the factory's is closed when creation ends).
rtp_ext_attach_session_params ownSession(rtp_ext_attach_session_params attach, const Fd& session)
{
    // The record is a copy, so only its descriptor is replaced with this slot's session. All other
    // fields stay as given.
    attach.fd_rtp = session.lowlevel_fd();
    return attach;
}

} // namespace

RtpZURKRadioGWSlot::RtpZURKRadioGWSlot(int channel, Fd session, const rtp_connection_params& params,
                                       const rtp_ext_attach_session_params& attach,
                                       const rtp_ext_init_params& init, bool timer)
    : RtpZURKSlot(channel, std::move(session), params)
{
    // The extension attach is the only gateway variant whose status timer follows the caller's
    // choice.
    Adopt(std::make_unique<ZurkRadioGWControl>(channel, ownSession(attach, RtpSlot::session()), init), timer,
          ZurkRadioControl::gatewayMode);
}

RtpZURKRadioGWSlot::RtpZURKRadioGWSlot(int channel, Fd session, const rtp_connection_params& params,
                                       const rtp_ext_init_params& init)
    : RtpZURKSlot(channel, std::move(session), params)
{
    // With no session to attach to, the status timer stays off.
    Adopt(std::make_unique<ZurkRadioGWControl>(init), false, ZurkRadioControl::gatewayMode);
}

RtpZURKRadioGWSlot::RtpZURKRadioGWSlot(int channel, Fd session, const rtp_connection_params& params,
                                       const rtp_attach_session_params& attach)
    : RtpZURKSlot(channel, std::move(session), params)
{
    // The RTP attach joins this slot's session to the other process's, with the timer off.
    Adopt(std::make_unique<ZurkRadioGWControl>(channel, RtpSlot::session(), attach), false,
          ZurkRadioControl::gatewayMode);
}

const char* RtpZURKRadioGWSlot::GetName() const
{
    return "rtp ext ZURK (GW)";
}

RtpZURKRadioWSSlot::RtpZURKRadioWSSlot(int channel, Fd session, const rtp_connection_params& params,
                                       const rtp_ext_attach_session_params& attach,
                                       const rtp_ext_init_params& init)
    : RtpZURKSlot(channel, std::move(session), params)
{
    // The workstation end never runs the status timer, in any of its three variants.
    Adopt(std::make_unique<ZurkRadioWSControl>(channel, ownSession(attach, RtpSlot::session()), init), false,
          ZurkRadioControl::workstationMode);
}

RtpZURKRadioWSSlot::RtpZURKRadioWSSlot(int channel, Fd session, const rtp_connection_params& params,
                                       const rtp_ext_init_params& init)
    : RtpZURKSlot(channel, std::move(session), params)
{
    Adopt(std::make_unique<ZurkRadioWSControl>(init), false, ZurkRadioControl::workstationMode);
}

RtpZURKRadioWSSlot::RtpZURKRadioWSSlot(int channel, Fd session, const rtp_connection_params& params,
                                       const rtp_attach_session_params& attach)
    : RtpZURKSlot(channel, std::move(session), params)
{
    Adopt(std::make_unique<ZurkRadioWSControl>(channel, RtpSlot::session(), attach), false,
          ZurkRadioControl::workstationMode);
}

const char* RtpZURKRadioWSSlot::GetName() const
{
    return "rtp ext ZURK (WS)";
}
