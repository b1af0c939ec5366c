/*
 * The gateway and workstation ends of ZurkRadioControl, each passing its End to the shared
 * ZurkRadio functions. The gateway's SendRadioStatus is called by the status timer and repeats up
 * to four announcements, one per resend clock.
 */
#include "radio/radio_control_ends.h"

using ZurkRadio::End;

int ZurkRadioGWControl::PutProtoFromRadioToChan(ZurkRadioState const& state)
{
    return ZurkRadio::PutProtoFromRadioToChan(End::gateway, radioState_, state);
}

int ZurkRadioGWControl::PutProtoFromChanToRadio(ZurkRadioState const& state)
{
    return ZurkRadio::PutProtoFromChanToRadio(End::gateway, channelState_, state);
}

int ZurkRadioGWControl::AccessFormChanToRadio(ZurkRadioState const& state)
{
    return ZurkRadio::AccessFormChanToRadio(End::gateway, radioState_, state) ? 1 : 0;
}

int ZurkRadioGWControl::EncodeProto(ZurkRadioState const& state, sig_proto& packet)
{
    return ZurkRadio::EncodeProto(End::gateway, state, packet);
}

int ZurkRadioGWControl::SendRadioStatus(unsigned long now)
{
    const uint32_t clockNow = static_cast<uint32_t>(now);
    ZurkRadioState& s = radioState_;
    // The first row is the flag while PTT is down, the selective-call transmission when a caller
    // id is set, and otherwise the plain transmission.
    int first = !s.flag_p ? WM_FLAG : (s.caller_id[0] != 0 ? WM_SEL_CALL_TRANS : WM_TRANS);
    const struct {
        int kind;
        bool wanted;
    } rows[resendClocks] = {
        {first, true},
        {WM_CHAN, s.channel_id >= 0 && s.freq >= 0.0f},
        {WM_SELECT_RC_CHAN, s.rc_interface >= 0 && s.rc_channel >= 0},
        {WM_STANDBY, s.standby_state >= 0 && s.standby_group >= 0 && s.standby_receiver_state >= 0},
    };
    for (int row = 0; row < resendClocks; ++row) {
        // A clock ahead of now (the clock stepped) counts as due.
        int32_t elapsed = Elapsed(clockNow, resendClock_[row]);
        // A row is sent when it is wanted and its clock is at least 1000 ms old or ahead of now.
        // Example: a clock 1500 ms old is sent and restamped.
        if (!rows[row].wanted || (elapsed >= 0 && elapsed <= 999))
            continue;
        // The kind is written into radioState_ itself and stays there after the loop.
        s.type = rows[row].kind;
        sig_proto packet;
        sig_proto_init(&packet);
        if (EncodeProto(s, packet) == 0) {
            SendProtoToChan(packet);
            // The clock is restamped only after a successful encode, so a failed row is tried
            // again on the next timer pass.
            resendClock_[row] = clockNow;
        }
    }
    return 0;
}

int ZurkRadioWSControl::PutProtoFromRadioToChan(ZurkRadioState const& state)
{
    return ZurkRadio::PutProtoFromRadioToChan(End::workstation, radioState_, state);
}

int ZurkRadioWSControl::PutProtoFromChanToRadio(ZurkRadioState const& state)
{
    return ZurkRadio::PutProtoFromChanToRadio(End::workstation, channelState_, state);
}

int ZurkRadioWSControl::EncodeProto(ZurkRadioState const& state, sig_proto& packet)
{
    return ZurkRadio::EncodeProto(End::workstation, state, packet);
}
