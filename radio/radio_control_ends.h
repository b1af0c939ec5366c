#ifndef KELVORD_RADIO_RADIO_CONTROL_ENDS_H
#define KELVORD_RADIO_RADIO_CONTROL_ENDS_H

#include "radio/radio_control.h"

// The two ends of the radio signalling, on the radio control.
//
// The gateway end (the radio) takes the workstation's GW_ commands, applying
// the access rule (while somebody talks only the talker or a higher priority
// PTT claim acts), and reports the radio's state with WM_ packets: on the
// controller's behalf, and about once a second on its own for four kinds,
// each re-sent only when its last send is a full second old:
//
//   clock   kind                                            sent when
//   first   WM_FLAG (no PTT), WM_SEL_CALL_TRANS (caller     always
//           ID), else WM_TRANS
//   second  WM_CHAN                                         channel_id, freq >= 0
//   third   WM_SELECT_RC_CHAN                               rc_interface, rc_channel >= 0
//   fourth  WM_STANDBY                                      the standby values >= 0
//
// The workstation end sends GW_ commands, takes every WM_ report and
// announces nothing.

class ZurkRadioGWControl : public ZurkRadioControl {
public:
    using ZurkRadioControl::ZurkRadioControl;

    int PutProtoFromRadioToChan(ZurkRadioState const& state) override;
    int PutProtoFromChanToRadio(ZurkRadioState const& state) override;
    int AccessFormChanToRadio(ZurkRadioState const& state) override;
    int EncodeProto(ZurkRadioState const& state, sig_proto& packet) override;
    int SendRadioStatus(unsigned long now) override;
};

class ZurkRadioWSControl : public ZurkRadioControl {
public:
    using ZurkRadioControl::ZurkRadioControl;

    int PutProtoFromRadioToChan(ZurkRadioState const& state) override;
    int PutProtoFromChanToRadio(ZurkRadioState const& state) override;
    int EncodeProto(ZurkRadioState const& state, sig_proto& packet) override;
};

#endif
