/*
 * Holds the radio state and converts it to and from the sig_proto wire packet. It also merges
 * received states into the channel's or the radio's state and decides which far-end commands may
 * act. DecodeProto and EncodeProto handle the packet side: the header is copied for every type,
 * and the body follows the type. MergeCommand applies GW_ commands and MergeState applies WM_
 * reports, and the two Put functions choose between them by end, in opposite ways. A type of 0 or
 * less means a full state, which both merges copy whole.
 */
#include "radio/radio_state.h"

#include <cstring>

ZurkRadioState::ZurkRadioState()
{
    // Every field, padding included, starts at zero so that copies compare
    // octet for octet; then the fields whose default is not zero.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    // In AccessFormChanToRadio a lower priority number wins over the radio's current one.
    priority = 15;
    squelsh = zurk_radio_not_set;
    rte = zurk_radio_not_set;
    standby_state = zurk_radio_not_set;
    standby_group = zurk_radio_not_set;
    standby_receiver_state = zurk_radio_not_set;
}

bool isPTTCommand(int type)
{
    // These types carry a PTT claim in their header: the flag, PTT and sel-call commands, and the
    // flag, trans and sel-call-trans reports.
    switch (type) {
    case GW_FLAG:
    case GW_FLAG_PTT:
    case GW_SEL_CALL:
    case WM_FLAG:
    case WM_TRANS:
    case WM_SEL_CALL_TRANS:
        return true;
    default:
        return false;
    }
}

bool isDefaultInitCommand(int type)
{
    // A type of 0 or less is a full state, as both DecodeASN functions produce. It is never a
    // single packet.
    return type <= 0;
}

namespace ZurkRadio {

namespace {

// The text part of the caller ID field, without its final zero.
constexpr unsigned caller_id_text = sig_proto_caller_id_size - 1;

// A standby state octet of the far end: 255 is the -1 ("not set", the
// controller's not-use) that went out as its low 8 bits.
int32_t standbyFromOctet(uint8_t octet)
{
    // Octet 255 becomes "not set", and every other octet stays as it is: 1 stays 1, and 254 stays
    // 254.
    return octet == 0xFF ? zurk_radio_not_set : octet;
}

void callerIdFromPacket(const unsigned char* area, ZurkRadioState& state)
{
    std::memset(state.caller_id, 0, sizeof state.caller_id);
    // All text octets are copied and the length field is not read. A shorter ID padded with zeros
    // ends at its first zero when read back.
    std::memcpy(state.caller_id, area, caller_id_text);
}

void callerIdToPacket(const ZurkRadioState& state, unsigned char* area, uint8_t& length)
{
    // The length is the number of characters before the first zero, at most caller_id_text. The
    // cleared area leaves every unused octet at zero.
    const size_t count = strnlen(state.caller_id, caller_id_text);
    std::memset(area, 0, sig_proto_caller_id_size);
    std::memcpy(area, state.caller_id, count);
    length = static_cast<uint8_t>(count);
}

uint8_t octet(int32_t value)
{
    // Only the low 8 bits are kept: -1 becomes 255, which standbyFromOctet reads back as "not
    // set", and 300 becomes 44.
    return static_cast<uint8_t>(value);
}

} // namespace

int DecodeProto(const sig_proto& packet, ZurkRadioState& state)
{
    // The header and all flags are copied for every type, so an unknown type returns -1 with the
    // header already in the state.
    state.type = static_cast<int32_t>(packet.type);
    state.priority = static_cast<int32_t>(packet.priority);
    state.status = packet.status;
    state.sender_addr = packet.sender_addr;
    state.sender_ssrc = packet.sender_ssrc;
    state.flag_t = packet.flag_t;
    state.flag_p = packet.flag_p;
    state.flag_r = packet.flag_r;
    state.flag_s = packet.flag_s;
    state.flag_b = packet.flag_b;
    state.flag_rv = packet.flag_rv;
    state.flag_sh = packet.flag_sh;
    state.flag_rs = packet.flag_rs;
    state.flag_pw = packet.flag_pw;
    state.flag_c = packet.flag_c;

    // Only the union member that belongs to the type is read. The flag-only types carry nothing
    // beyond the header.
    switch (packet.type) {
    case GW_FLAG:
    case GW_FLAG_PTT:
    case GW_FLAG_BSS:
    case GW_FLAG_RV:
    case GW_FLAG_SH:
    case GW_FLAG_PW:
    case GW_FLAG_RS:
    case WM_FLAG:
        break;
    case GW_ADJUST_CHAN:
        state.channel_id = static_cast<int32_t>(packet.gw_adjust_chan.id);
        state.freq = packet.gw_adjust_chan.freq;
        break;
    case GW_SEL_CALL:
        callerIdFromPacket(packet.gw_sel_call.callerID, state);
        break;
    case GW_SELECT_RC_CHAN:
        state.rc_interface = packet.gw_select_rc_chan.interface;
        state.rc_channel = packet.gw_select_rc_chan.channel;
        break;
    case WM_SELECT_RC_CHAN:
        state.rc_interface = packet.wm_select_rc_chan.interface;
        state.rc_channel = packet.wm_select_rc_chan.channel;
        break;
    case GW_ADJUST_SQUELSHE:
        state.squelsh = packet.gw_adjust_squelsh.squelsh;
        break;
    case GW_ADJUST_RTE:
        state.rte = packet.gw_adjust_rte.rte;
        break;
    case GW_ADJUST_STANDBY:
        state.standby_state = standbyFromOctet(packet.gw_adjust_standby.state);
        break;
    case WM_TRANS:
        state.session_addr = packet.wm_trans.session_addr;
        state.ssrc = packet.wm_trans.ssrc;
        break;
    case WM_RADIO_QUALITY:
        state.radio_quality = packet.wm_radio_quality.radio_quality;
        break;
    case WM_CHAN:
        state.channel_id = static_cast<int32_t>(packet.wm_chan.id);
        state.freq = packet.wm_chan.freq;
        state.squelsh = packet.wm_chan.squelsh;
        state.rte = packet.wm_chan.rte;
        break;
    case WM_SEL_CALL_TRANS:
        state.session_addr = packet.wm_sel_call_trans.session_addr;
        state.ssrc = packet.wm_sel_call_trans.ssrc;
        callerIdFromPacket(packet.wm_sel_call_trans.callerID, state);
        break;
    case WM_STANDBY:
        // The group is a plain number 0..255; only the two states have a
        // "not set" value.
        state.standby_state = standbyFromOctet(packet.wm_standby.state);
        state.standby_group = packet.wm_standby.group;
        state.standby_receiver_state = standbyFromOctet(packet.wm_standby.receiver_state);
        break;
    default:
        return -1;
    }
    return 0;
}

namespace {

void headerToPacket(const ZurkRadioState& state, sig_proto& packet)
{
    packet.type = static_cast<uint32_t>(state.type);
    packet.sender_addr = state.sender_addr;
    packet.sender_ssrc = state.sender_ssrc;
    packet.priority = static_cast<uint32_t>(state.priority);
    packet.flag_t = state.flag_t;
    packet.flag_p = state.flag_p;
    packet.flag_r = state.flag_r;
    packet.flag_s = state.flag_s;
    packet.flag_b = state.flag_b;
    packet.flag_rv = state.flag_rv;
    packet.flag_sh = state.flag_sh;
    packet.flag_rs = state.flag_rs;
    packet.flag_pw = state.flag_pw;
    packet.flag_c = state.flag_c;
    packet.status = state.status;
}

// The WM_ state reports of the gateway end.
int encodeGateway(const ZurkRadioState& state, sig_proto& packet)
{
    switch (state.type) {
    case WM_FLAG:
        return 0;
    case WM_TRANS:
        packet.wm_trans.session_addr = state.session_addr;
        packet.wm_trans.ssrc = state.ssrc;
        return 0;
    case WM_RADIO_QUALITY:
        packet.wm_radio_quality.radio_quality = state.radio_quality;
        return 0;
    case WM_CHAN:
        packet.wm_chan.id = static_cast<uint32_t>(state.channel_id);
        packet.wm_chan.freq = state.freq;
        packet.wm_chan.squelsh = octet(state.squelsh);
        packet.wm_chan.rte = octet(state.rte);
        return 0;
    case WM_SEL_CALL_TRANS:
        packet.wm_sel_call_trans.session_addr = state.session_addr;
        packet.wm_sel_call_trans.ssrc = state.ssrc;
        callerIdToPacket(state, packet.wm_sel_call_trans.callerID, packet.wm_sel_call_trans.callerID_length);
        return 0;
    case WM_SELECT_RC_CHAN:
        packet.wm_select_rc_chan.interface = octet(state.rc_interface);
        packet.wm_select_rc_chan.channel = octet(state.rc_channel);
        return 0;
    case WM_STANDBY:
        packet.wm_standby.state = octet(state.standby_state);
        packet.wm_standby.group = octet(state.standby_group);
        packet.wm_standby.receiver_state = octet(state.standby_receiver_state);
        return 0;
    default:
        return -1;
    }
}

// The GW_ commands of the workstation end.
int encodeWorkstation(const ZurkRadioState& state, sig_proto& packet)
{
    switch (state.type) {
    case GW_FLAG:
    case GW_FLAG_PTT:
    case GW_FLAG_BSS:
    case GW_FLAG_RV:
    case GW_FLAG_SH:
    case GW_FLAG_PW:
    case GW_FLAG_RS:
        return 0;
    case GW_ADJUST_CHAN:
        packet.gw_adjust_chan.id = static_cast<uint32_t>(state.channel_id);
        packet.gw_adjust_chan.freq = state.freq;
        return 0;
    case GW_SEL_CALL:
        callerIdToPacket(state, packet.gw_sel_call.callerID, packet.gw_sel_call.callerID_length);
        return 0;
    case GW_SELECT_RC_CHAN:
        packet.gw_select_rc_chan.interface = octet(state.rc_interface);
        packet.gw_select_rc_chan.channel = octet(state.rc_channel);
        return 0;
    case GW_ADJUST_SQUELSHE:
        packet.gw_adjust_squelsh.squelsh = octet(state.squelsh);
        return 0;
    case GW_ADJUST_RTE:
        packet.gw_adjust_rte.rte = octet(state.rte);
        return 0;
    case GW_ADJUST_STANDBY:
        packet.gw_adjust_standby.state = octet(state.standby_state);
        return 0;
    default:
        return -1;
    }
}

} // namespace

int EncodeProto(End end, const ZurkRadioState& state, sig_proto& packet)
{
    // The packet starts from sig_proto_init's defaults, then receives the header, then the type's
    // body. The gateway end encodes only WM_ reports and the workstation end only GW_ commands.
    // Any other type returns -1 with the header already filled.
    sig_proto_init(&packet);
    headerToPacket(state, packet);
    return end == End::gateway ? encodeGateway(state, packet) : encodeWorkstation(state, packet);
}

void MergeCommand(ZurkRadioState& into, const ZurkRadioState& from)
{
    // The gateway applies a command. The type and priority are always copied, a single-flag
    // command changes only its own flag, GW_FLAG changes all six settable flags, and a full state
    // changes everything listed. flag_r, flag_t, flag_s, flag_c and status are never touched here.
    const int type = from.type;
    const bool full = isDefaultInitCommand(type);
    auto flagCommand = [full, type](int single) { return full || type == GW_FLAG || type == single; };

    into.type = from.type;
    into.priority = from.priority;
    // Only a full state, GW_FLAG or GW_FLAG_PTT changes flag_p, so a GW_SEL_CALL with flag_p set
    // changes only the caller ID.
    if (flagCommand(GW_FLAG_PTT))
        into.flag_p = from.flag_p;
    if (flagCommand(GW_FLAG_BSS))
        into.flag_b = from.flag_b;
    if (flagCommand(GW_FLAG_RV))
        into.flag_rv = from.flag_rv;
    if (flagCommand(GW_FLAG_SH))
        into.flag_sh = from.flag_sh;
    if (flagCommand(GW_FLAG_PW))
        into.flag_pw = from.flag_pw;
    if (flagCommand(GW_FLAG_RS))
        into.flag_rs = from.flag_rs;
    if (full || type == GW_ADJUST_CHAN) {
        into.channel_id = from.channel_id;
        into.freq = from.freq;
    }
    if (full || type == GW_SEL_CALL)
        std::memcpy(into.caller_id, from.caller_id, sizeof into.caller_id);
    if (full || type == GW_SELECT_RC_CHAN) {
        into.rc_interface = from.rc_interface;
        into.rc_channel = from.rc_channel;
    }
    if (full || type == GW_ADJUST_SQUELSHE)
        into.squelsh = from.squelsh;
    if (full || type == GW_ADJUST_RTE)
        into.rte = from.rte;
    if (full || type == GW_ADJUST_STANDBY)
        into.standby_state = from.standby_state;
}

void MergeState(End end, ZurkRadioState& into, const ZurkRadioState& from)
{
    // A report always copies the whole header, flags included. The body fields are copied only for
    // their own type or for a full state, so WM_FLAG changes the header alone.
    const int type = from.type;
    const bool full = isDefaultInitCommand(type);

    into.type = from.type;
    into.priority = from.priority;
    into.status = from.status;
    into.flag_p = from.flag_p;
    into.flag_b = from.flag_b;
    into.flag_r = from.flag_r;
    into.flag_t = from.flag_t;
    into.flag_s = from.flag_s;
    into.flag_sh = from.flag_sh;
    into.flag_pw = from.flag_pw;
    into.flag_rv = from.flag_rv;
    into.flag_rs = from.flag_rs;
    into.flag_c = from.flag_c;
    if (full || type == WM_CHAN) {
        into.channel_id = from.channel_id;
        into.freq = from.freq;
        into.rte = from.rte;
        into.squelsh = from.squelsh;
    }
    if (full || type == WM_SELECT_RC_CHAN) {
        into.rc_interface = from.rc_interface;
        into.rc_channel = from.rc_channel;
    }
    // WM_TRANS changes the session only at the gateway end. WM_SEL_CALL_TRANS and a full state
    // change it at both ends.
    if (full || type == WM_SEL_CALL_TRANS || (end == End::gateway && type == WM_TRANS)) {
        into.session_addr = from.session_addr;
        into.ssrc = from.ssrc;
    }
    if (full || type == WM_RADIO_QUALITY)
        into.radio_quality = from.radio_quality;
    if (full || type == WM_STANDBY) {
        into.standby_state = from.standby_state;
        into.standby_group = from.standby_group;
        into.standby_receiver_state = from.standby_receiver_state;
    }
}

int PutProtoFromChanToRadio(End end, ZurkRadioState& channelState, const ZurkRadioState& received)
{
    // The sender of what the far end asked for is its talker, unless the
    // state itself names another.
    channelState.session_addr = received.sender_addr;
    // For the gateway, MergeCommand leaves the session fields alone, so the sender stays as the
    // talker. MergeState can replace it with the session a report names.
    channelState.ssrc = received.sender_ssrc;
    if (end == End::gateway)
        MergeCommand(channelState, received);
    else
        MergeState(end, channelState, received);
    // The merge is done in either case. -1 only marks a full state (type of 0 or less), and 0
    // marks a single packet.
    return isDefaultInitCommand(received.type) ? -1 : 0;
}

int PutProtoFromRadioToChan(End end, ZurkRadioState& radioState, const ZurkRadioState& state)
{
    // The roles swap: the gateway takes what its radio sends as state, and the workstation takes
    // what it sends as commands.
    if (end == End::gateway)
        MergeState(end, radioState, state);
    else
        MergeCommand(radioState, state);
    return isDefaultInitCommand(state.type) ? -1 : 0;
}

bool AccessFormChanToRadio(End end, const ZurkRadioState& radioState, const ZurkRadioState& received)
{
    if (end == End::workstation)
        return true;
    // Suppose radio A talks at priority 5. B's GW_FLAG_PTT at priority 3 with flag_p set passes.
    // B's at priority 5, or B's GW_FLAG_BSS, passes only if B's address equals A's.
    if (radioState.flag_p == 0)
        return true; // nobody talks
    if (isPTTCommand(received.type) && received.priority < radioState.priority && received.flag_p != 0)
        return true; // a higher priority takes the radio
    return radioState.session_addr == received.sender_addr; // the talker itself
}

} // namespace ZurkRadio
