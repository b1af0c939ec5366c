#ifndef KELVORD_RADIO_RADIO_STATE_H
#define KELVORD_RADIO_RADIO_STATE_H

#include "radio/sig_proto.h"

#include <cstdint>

// The state of one radio channel, between the signalling packets of the
// RTP-extension channel and the controller's radio records.
//
// A radio control keeps two of these: the channel state (what the far end
// last asked for) and the radio state (what this end announces and reports
// to the controller). Every received packet becomes a fresh state
// (DecodeProto); every packet sent is built from one (EncodeProto); a state
// is merged into one of the two records by one of two rules:
//
//   command merge  the GW_ command types: the fields that the state's type
//                  commands (PTT and the other one-flag commands, channel
//                  and frequency, caller ID, remote channel, squelch, RTE,
//                  standby state)
//   state merge    the WM_ state types: every header flag and the status
//                  always, plus the fields that the state's type reports
//
// Both take `type` and `priority` first, and every field when the state is
// a full one (type 0 or below), which is how the controller's create status
// sets the radio state.
//
//   end           received from the channel          announced on the channel
//   gateway       into the channel state:            into the radio state:
//                 talker := sender, command merge    state merge
//   workstation   into the channel state:            into the radio state:
//                 talker := sender, state merge      command merge
//                 (only 133 or full replace talker)
//
// The gateway end sends only WM_ packets and the workstation end only GW_
// packets. At the gateway end the access rule decides whether a received
// packet may act at all: while somebody talks, only a strictly higher
// priority push-to-talk claim or the talker itself gets through.

// Numbers of the state fields that mean "not set"; on the wire they go out as
// the octet 255.
constexpr int32_t zurk_radio_not_set = -1;

struct ZurkRadioState {
    ZurkRadioState();

    int32_t type;     // packet type the state came from or is meant for; 0 or below: full
    int32_t priority; // smaller is higher
    uint32_t flag_p;  // push-to-talk: somebody talks on the radio
    uint32_t session_addr; // talker's session address, network byte order
    uint32_t ssrc;         // talker's RTP synchronisation source
    char caller_id[sig_proto_caller_id_size]; // terminated text of at most 255 characters
    uint32_t flag_b;
    uint32_t flag_r;
    uint32_t flag_t;
    uint32_t flag_s;
    uint32_t flag_sh;
    uint32_t flag_pw;
    uint32_t flag_rv;
    uint32_t flag_rs;
    uint32_t flag_c; // 0..3
    uint32_t status; // 0..511
    int32_t rc_interface;
    int32_t rc_channel;
    int32_t channel_id;
    float freq;
    int32_t squelsh; // numbers of the controller's enumerations, or not set
    int32_t rte;
    int32_t standby_state;
    int32_t standby_group;
    int32_t standby_receiver_state;
    float radio_quality;
    uint32_t sender_addr; // sender of the packet the state came from, network byte order
    uint32_t sender_ssrc;
};

// The packet types that carry a push-to-talk claim: 1, 3, 9, 129, 130, 133.
bool isPTTCommand(int type);
// A state that carries every field rather than one packet kind: 0 and below.
bool isDefaultInitCommand(int type);

namespace ZurkRadio {

// The two ends of a radio channel.
enum class End { gateway, workstation };

// A received packet into a fresh state: 0 for the 20 packet types, -1 for any
// other (the header fields are set all the same). A standby state octet 255
// is the far end's "not set" and becomes -1 again.
int DecodeProto(const sig_proto& packet, ZurkRadioState& state);

// A state into a packet of this end: 0 when the end sends the state's type,
// -1 otherwise (the packet then holds only the header fields).
int EncodeProto(End end, const ZurkRadioState& state, sig_proto& packet);

void MergeCommand(ZurkRadioState& into, const ZurkRadioState& from);
// At the workstation end a WM_TRANS leaves the talker as it is (the
// receiving end has just set it to the packet's sender); at the gateway end
// it names the talker like WM_SEL_CALL_TRANS.
void MergeState(End end, ZurkRadioState& into, const ZurkRadioState& from);

// A received state into the channel state; -1 for a full state, else 0.
int PutProtoFromChanToRadio(End end, ZurkRadioState& channelState, const ZurkRadioState& received);
// A state to be announced into the radio state; -1 for a full state (which is
// then not announced), else 0.
int PutProtoFromRadioToChan(End end, ZurkRadioState& radioState, const ZurkRadioState& state);

// Whether a received state may act on the radio. The workstation end
// accepts every sender.
bool AccessFormChanToRadio(End end, const ZurkRadioState& radioState, const ZurkRadioState& received);

} // namespace ZurkRadio

#endif
