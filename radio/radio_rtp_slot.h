#ifndef KELVORD_RADIO_RADIO_RTP_SLOT_H
#define KELVORD_RADIO_RADIO_RTP_SLOT_H

#include "board/rtp_ext_driver.h"
#include "mediaslots/rtp_slot.h"
#include "messages/term.h"
#include "radio/radio_control.h"

#include <memory>

// An RTP slot that also carries the radio signalling of its channel: it owns
// one radio control and is that control's listener.
//
//   created        the control is built (and starts its channel), bound to
//                  the slot, traces off, its status timer as the end asks
//   IAfterCreate   the RTP streams announced; the radio status of the create
//                  becomes the radio state (the status timer announces it)
//   ioctl rtpExt   zurk: handed to the control, always success;
//                  ed-137: unsupported
//   ioctl encoder-/decoder-mode
//                  the radio channel detached, the RTP session restarted,
//                  then attached again; a failed restart leaves it detached
//   far-end packet every accepted packet -> signal rtpExt
//   IBeforeDestroy the radio channel detached, then the RTP session ended
class RtpZURKSlot : public RtpSlot, public IZurkRadioControlNotify {
public:
    RtpZURKSlot(int channel, Fd session, const rtp_connection_params& params);
    ~RtpZURKSlot() override;

    void SetRadioStatus(const TERM::ZurkRadioStatus& status) { status_ = status; }
    const TERM::ZurkRadioStatus& radioStatus() const { return status_; }
    ZurkRadioControl* control() const { return control_.get(); }

    void IAfterCreate() override;
    bool IBeforeDestroy() override;
    bool Ioctl(const LGCP::IoctlParams& params) override;
    const char* GetName() const override;
    void ZurkRadioControlNotify(const TERM::RtpRadioRequest& request) override;

protected:
    // Takes the control, binds it to this slot and sets it up for its end.
    void Adopt(std::unique_ptr<ZurkRadioControl> control, bool timer, ZurkRadioControl::RadioControlMode mode);

private:
    TERM::ZurkRadioStatus status_;
    std::unique_ptr<ZurkRadioControl> control_;
};

// The gateway end, the one the factory builds.
class RtpZURKRadioGWSlot : public RtpZURKSlot {
public:
    // Extension attach: the control opens "/dev/rtp_ext" and attaches it to
    // this slot's RTP session.
    RtpZURKRadioGWSlot(int channel, Fd session, const rtp_connection_params& params,
                       const rtp_ext_attach_session_params& attach, const rtp_ext_init_params& init, bool timer);
    // Init only: the extension channel without a session.
    RtpZURKRadioGWSlot(int channel, Fd session, const rtp_connection_params& params,
                       const rtp_ext_init_params& init);
    // RTP attach: this slot's session attached to another process's.
    RtpZURKRadioGWSlot(int channel, Fd session, const rtp_connection_params& params,
                       const rtp_attach_session_params& attach);
    const char* GetName() const override;
};

// The workstation end; nothing in the gateway builds it.
class RtpZURKRadioWSSlot : public RtpZURKSlot {
public:
    RtpZURKRadioWSSlot(int channel, Fd session, const rtp_connection_params& params,
                       const rtp_ext_attach_session_params& attach, const rtp_ext_init_params& init);
    RtpZURKRadioWSSlot(int channel, Fd session, const rtp_connection_params& params,
                       const rtp_ext_init_params& init);
    RtpZURKRadioWSSlot(int channel, Fd session, const rtp_connection_params& params,
                       const rtp_attach_session_params& attach);
    const char* GetName() const override;
};

#endif
