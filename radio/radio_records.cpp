/*
 * Converts between the radio state and the controller's TERM radio records. A status record
 * carries every part of the state, and a modifier record carries one of twenty alternatives chosen
 * by packet type. Small helpers turn each common part (flags, frequency, remote channel, caller
 * ID, transmit data) into its record part and back, with decimals and addresses as text. A table
 * with one row per packet type pairs each alternative's selection test with an encoder and a
 * decoder. EncodeASN picks a row by the received state's type, and DecodeASN picks one by
 * whichever alternative the modifier holds.
 */
#include "radio/radio_records.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ZurkRadio {

namespace {

using Params = TERM::RadioModifierParams;

// ---- Texts.

// Texts are formatted into a cleared buffer of 256 characters, so a text
// has at most 255.
constexpr size_t text_buffer = 256;

std::string decimalText(float value)
{
    // The buffer is cleared first. snprintf cuts the text to 255 characters and always ends it
    // with a zero.
    char text[text_buffer] = {};
    // Six digits follow the point: 145.5f gives "145.500000". The width 4 only pads numbers
    // shorter than that, so -1.0f gives "-1.000000".
    std::snprintf(text, sizeof text, "%4.6f", double(value));
    return text;
}

float decimalOf(const std::string& text)
{
    // atof stops at the first character that does not fit a number, so "12.5MHz" reads as 12.5 and
    // "MHz" as 0.0. The double is then narrowed to float.
    return static_cast<float>(std::atof(text.c_str()));
}

std::string addressText(uint32_t address)
{
    // The cleared buffer means that a failed inet_ntop leaves an empty text.
    char text[text_buffer] = {};
    in_addr a;
    // s_addr is taken as already in network order, the same form inet_addr returns, so addressOf
    // followed by addressText gives back the same dotted text.
    a.s_addr = address;
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

// inet_addr: a text that is no address gives 255.255.255.255, as the
// controller's peers have always been told.
uint32_t addressOf(const std::string& text)
{
    return inet_addr(text.c_str());
}

void callerIdInto(const std::string& text, ZurkRadioState& state)
{
    // The buffer is cleared and then receives at most its size less one characters, so the ID
    // always ends with a zero. With a 16-octet buffer, a 20-character ID keeps its first 15.
    std::memset(state.caller_id, 0, sizeof state.caller_id);
    std::memcpy(state.caller_id, text.data(), std::min(text.size(), sizeof state.caller_id - 1));
}

std::string callerIdText(const ZurkRadioState& state)
{
    // strnlen stops at the first zero or one octet before the end, whichever comes first, so the
    // text stays bounded even when the buffer holds no zero.
    return std::string(state.caller_id, strnlen(state.caller_id, sizeof state.caller_id - 1));
}

// ---- Enumerations: a number that no value holds becomes the "not
// configured" value, which every controller understands and which encodes.

TERM::RadioSquelshe::NamedNumber squelsheOf(int32_t number)
{
    // Any number from no_config to on is cast to the enumeration. Anything outside that range, for
    // example a squelch of 9 from a far end, becomes no_config.
    if (number >= TERM::RadioSquelshe::no_config && number <= TERM::RadioSquelshe::on)
        return static_cast<TERM::RadioSquelshe::NamedNumber>(number);
    return TERM::RadioSquelshe::no_config;
}

TERM::RadioRTE::NamedNumber rteOf(int32_t number)
{
    // The same check for RTE: only numbers from no_config to j3e pass, and everything else becomes
    // no_config.
    if (number >= TERM::RadioRTE::no_config && number <= TERM::RadioRTE::j3e)
        return static_cast<TERM::RadioRTE::NamedNumber>(number);
    return TERM::RadioRTE::no_config;
}

TERM::RadioStandby::NamedNumber standbyOf(int32_t number)
{
    // For standby, not_use is both the lower bound and the fallback, so the state's -1 "not set"
    // goes out as not_use.
    if (number >= TERM::RadioStandby::not_use && number <= TERM::RadioStandby::standby)
        return static_cast<TERM::RadioStandby::NamedNumber>(number);
    return TERM::RadioStandby::not_use;
}

// ---- Common parts of the records.

TERM::RadioFlags flagsOf(const ZurkRadioState& s)
{
    // All twelve flag fields go into the record. The one-bit flags become booleans, so any nonzero
    // value counts as set. Priority, selcall and li pass as numbers.
    TERM::RadioFlags flags;
    flags.set_prio(s.priority);
    flags.set_ptt(s.flag_p != 0);
    flags.set_bss(s.flag_b != 0);
    flags.set_vad_rx(s.flag_r != 0);
    flags.set_vad_tx(s.flag_t != 0);
    flags.set_sql(s.flag_s != 0);
    flags.set_sh(s.flag_sh != 0);
    flags.set_pwr(s.flag_pw != 0);
    flags.set_rv(s.flag_rv != 0);
    flags.set_resv(s.flag_rs != 0);
    flags.set_selcall(s.flag_c);
    flags.set_li(s.status);
    return flags;
}

void flagsInto(const TERM::RadioFlags& flags, ZurkRadioState& s)
{
    // The booleans come back as 0 or 1, so a flag stored as 2 reads back as 1 after a round trip.
    // Priority, selcall and li are copied as numbers.
    s.priority = flags.get_prio().getValue();
    s.flag_p = flags.get_ptt() ? 1 : 0;
    s.flag_b = flags.get_bss() ? 1 : 0;
    s.flag_r = flags.get_vad_rx() ? 1 : 0;
    s.flag_t = flags.get_vad_tx() ? 1 : 0;
    s.flag_s = flags.get_sql() ? 1 : 0;
    s.flag_sh = flags.get_sh() ? 1 : 0;
    s.flag_pw = flags.get_pwr() ? 1 : 0;
    s.flag_rv = flags.get_rv() ? 1 : 0;
    s.flag_rs = flags.get_resv() ? 1 : 0;
    s.flag_c = flags.get_selcall().getValue();
    s.status = flags.get_li().getValue();
}

TERM::RadioFrequency frequencyOf(const ZurkRadioState& s)
{
    TERM::RadioFrequency freq;
    // The channel number passes unchanged. The float frequency travels as decimalText and is read
    // back through atof, which can round it to six decimals.
    freq.set_channel(s.channel_id);
    freq.set_frequency(decimalText(s.freq));
    return freq;
}

void frequencyInto(const TERM::RadioFrequency& freq, ZurkRadioState& s)
{
    s.channel_id = freq.get_channel().getValue();
    s.freq = decimalOf(freq.get_frequency());
}

TERM::RadioRemote remoteOf(const ZurkRadioState& s)
{
    TERM::RadioRemote remote;
    // Both remote fields are cast to unsigned as they stand. remoteInto casts them back to
    // int32_t.
    remote.set_no(static_cast<unsigned>(s.rc_interface));
    remote.set_ch(static_cast<unsigned>(s.rc_channel));
    return remote;
}

void remoteInto(const TERM::RadioRemote& remote, ZurkRadioState& s)
{
    s.rc_interface = static_cast<int32_t>(remote.get_no().getValue());
    s.rc_channel = static_cast<int32_t>(remote.get_ch().getValue());
}

// The transmit alternatives (flags, ip, ssrc) and the sel-call ones, which
// add the caller ID.
template <class Trans>
void transOf(const ZurkRadioState& s, Trans& value)
{
    // A transmit alternative holds the full flags, the session address as dotted text, and the
    // SSRC. The sel-call alternatives reuse this and add only the caller ID.
    value.set_flags(flagsOf(s));
    value.set_ip(addressText(s.session_addr));
    value.set_ssrc(s.ssrc);
}

template <class Trans>
void transInto(const Trans& value, ZurkRadioState& s)
{
    flagsInto(value.get_flags(), s);
    s.session_addr = addressOf(value.get_ip());
    s.ssrc = value.get_ssrc().getValue();
}

template <class SelCall>
void selCallOf(const ZurkRadioState& s, SelCall& value)
{
    // The transmit part comes first and the caller ID is added on top, so each sel-call
    // alternative is a transmit alternative plus cid.
    transOf(s, value);
    value.set_cid(callerIdText(s));
}

template <class SelCall>
void selCallInto(const SelCall& value, ZurkRadioState& s)
{
    transInto(value, s);
    callerIdInto(value.get_cid(), s);
}

// ---- One row per alternative: its packet type, and the conversion in
// each direction.

struct Alternative {
    // type is the packet type. isSelected tests whether the modifier holds this alternative,
    // encode selects the alternative and fills it from the state, and decode reads it into the
    // state.
    int type;
    bool (*isSelected)(const Params&);
    void (*encode)(const ZurkRadioState&, Params&);
    void (*decode)(const Params&, ZurkRadioState&);
};

using S = ZurkRadioState;

// Order matters only to DecodeASN, which stops at the first selected row. A choice holds at most
// one alternative, so at most one row matches. For squelch, RTE and standby, the encoders map
// unknown numbers to the not-configured value, while the decoders store asInt unchanged.
const Alternative alternatives[] = {
    {GW_FLAG, [](const Params& p) { return p.gw_set_flags_isSelected(); },
     [](const S& s, Params& p) { p.select_gw_set_flags().set_flags(flagsOf(s)); },
     [](const Params& p, S& s) { flagsInto(p.get_gw_set_flags().get_flags(), s); }},
    {GW_ADJUST_CHAN, [](const Params& p) { return p.gw_set_freq_isSelected(); },
     [](const S& s, Params& p) { p.select_gw_set_freq().set_freq(frequencyOf(s)); },
     [](const Params& p, S& s) { frequencyInto(p.get_gw_set_freq().get_freq(), s); }},
    {GW_FLAG_PTT, [](const Params& p) { return p.gw_set_ptt_isSelected(); },
     [](const S& s, Params& p) { p.select_gw_set_ptt().set_flags(flagsOf(s)); },
     [](const Params& p, S& s) { flagsInto(p.get_gw_set_ptt().get_flags(), s); }},
    {GW_FLAG_BSS, [](const Params& p) { return p.gw_set_bss_isSelected(); },
     [](const S& s, Params& p) { p.select_gw_set_bss().set_flags(flagsOf(s)); },
     [](const Params& p, S& s) { flagsInto(p.get_gw_set_bss().get_flags(), s); }},
    {GW_FLAG_SH, [](const Params& p) { return p.gw_set_sh_isSelected(); },
     [](const S& s, Params& p) { p.select_gw_set_sh().set_flags(flagsOf(s)); },
     [](const Params& p, S& s) { flagsInto(p.get_gw_set_sh().get_flags(), s); }},
    {GW_FLAG_PW, [](const Params& p) { return p.gw_set_pwr_isSelected(); },
     [](const S& s, Params& p) { p.select_gw_set_pwr().set_flags(flagsOf(s)); },
     [](const Params& p, S& s) { flagsInto(p.get_gw_set_pwr().get_flags(), s); }},
    {GW_FLAG_RV, [](const Params& p) { return p.gw_set_rv_isSelected(); },
     [](const S& s, Params& p) { p.select_gw_set_rv().set_flags(flagsOf(s)); },
     [](const Params& p, S& s) { flagsInto(p.get_gw_set_rv().get_flags(), s); }},
    {GW_FLAG_RS, [](const Params& p) { return p.gw_set_resv_isSelected(); },
     [](const S& s, Params& p) { p.select_gw_set_resv().set_flags(flagsOf(s)); },
     [](const Params& p, S& s) { flagsInto(p.get_gw_set_resv().get_flags(), s); }},
    {GW_SEL_CALL, [](const Params& p) { return p.gw_set_selcall_isSelected(); },
     [](const S& s, Params& p) { selCallOf(s, p.select_gw_set_selcall()); },
     [](const Params& p, S& s) { selCallInto(p.get_gw_set_selcall(), s); }},
    {GW_SELECT_RC_CHAN, [](const Params& p) { return p.gw_set_remote_isSelected(); },
     [](const S& s, Params& p) { p.select_gw_set_remote().set_remote(remoteOf(s)); },
     [](const Params& p, S& s) { remoteInto(p.get_gw_set_remote().get_remote(), s); }},
    {GW_ADJUST_SQUELSHE, [](const Params& p) { return p.gw_set_squelshe_isSelected(); },
     [](const S& s, Params& p) { p.select_gw_set_squelshe().set_squelshe(squelsheOf(s.squelsh)); },
     [](const Params& p, S& s) { s.squelsh = p.get_gw_set_squelshe().get_squelshe().asInt(); }},
    {GW_ADJUST_RTE, [](const Params& p) { return p.gw_set_rte_isSelected(); },
     [](const S& s, Params& p) { p.select_gw_set_rte().set_rte(rteOf(s.rte)); },
     [](const Params& p, S& s) { s.rte = p.get_gw_set_rte().get_rte().asInt(); }},
    {GW_ADJUST_STANDBY, [](const Params& p) { return p.gw_set_standby_isSelected(); },
     [](const S& s, Params& p) { p.select_gw_set_standby().set_state(standbyOf(s.standby_state)); },
     [](const Params& p, S& s) { s.standby_state = p.get_gw_set_standby().get_state().asInt(); }},
    {WM_FLAG, [](const Params& p) { return p.wm_flags_isSelected(); },
     [](const S& s, Params& p) { p.select_wm_flags().set_flags(flagsOf(s)); },
     [](const Params& p, S& s) { flagsInto(p.get_wm_flags().get_flags(), s); }},
    {WM_TRANS, [](const Params& p) { return p.wm_trans_isSelected(); },
     [](const S& s, Params& p) { transOf(s, p.select_wm_trans()); },
     [](const Params& p, S& s) { transInto(p.get_wm_trans(), s); }},
    {WM_RADIO_QUALITY, [](const Params& p) { return p.wm_quality_isSelected(); },
     [](const S& s, Params& p) { p.select_wm_quality().set_bss_val(decimalText(s.radio_quality)); },
     [](const Params& p, S& s) { s.radio_quality = decimalOf(p.get_wm_quality().get_bss_val()); }},
    {WM_CHAN, [](const Params& p) { return p.wm_chan_isSelected(); },
     [](const S& s, Params& p) {
         // WM_CHAN bundles frequency, squelch and RTE into one record, each converted by the same
         // helper as the matching single-field command.
         TERM::RadioCommandWMChan& chan = p.select_wm_chan();
         chan.set_freq(frequencyOf(s));
         chan.set_squelshe(squelsheOf(s.squelsh));
         chan.set_rte(rteOf(s.rte));
     },
     [](const Params& p, S& s) {
         // Decoding fills channel, frequency, squelch and RTE together, so a WM_CHAN modifier
         // changes all four state fields.
         const TERM::RadioCommandWMChan& chan = p.get_wm_chan();
         frequencyInto(chan.get_freq(), s);
         s.squelsh = chan.get_squelshe().asInt();
         s.rte = chan.get_rte().asInt();
     }},
    {WM_SEL_CALL_TRANS, [](const Params& p) { return p.wm_selcall_isSelected(); },
     [](const S& s, Params& p) { selCallOf(s, p.select_wm_selcall()); },
     [](const Params& p, S& s) { selCallInto(p.get_wm_selcall(), s); }},
    {WM_SELECT_RC_CHAN, [](const Params& p) { return p.wm_remote_isSelected(); },
     [](const S& s, Params& p) { p.select_wm_remote().set_remote(remoteOf(s)); },
     [](const Params& p, S& s) { remoteInto(p.get_wm_remote().get_remote(), s); }},
    {WM_STANDBY, [](const Params& p) { return p.wm_standby_isSelected(); },
     [](const S& s, Params& p) {
         // Both standby states go through standbyOf. The group has no "not set" value and is only
         // cast to unsigned.
         TERM::RadioCommandWMStandby& standby = p.select_wm_standby();
         standby.set_state_channel(standbyOf(s.standby_state));
         standby.set_group(static_cast<unsigned>(s.standby_group));
         standby.set_state_receiver(standbyOf(s.standby_receiver_state));
     },
     [](const Params& p, S& s) {
         const TERM::RadioCommandWMStandby& standby = p.get_wm_standby();
         s.standby_state = standby.get_state_channel().asInt();
         s.standby_group = static_cast<int32_t>(standby.get_group().getValue());
         s.standby_receiver_state = standby.get_state_receiver().asInt();
     }},
};

// Adding a packet type without its row, or a row too many, stops the build here.
static_assert(sizeof alternatives / sizeof alternatives[0] == 20, "one row per packet type");

} // namespace

int EncodeStatusASN(const ZurkRadioState& state, TERM::RtpRadioRequest& request)
{
    // The status carries flags, frequency, remote channel, RTE, squelch and the three standby
    // fields. It has no caller ID, radio quality or session address.
    TERM::ZurkRadioStatus status;
    status.set_flags(flagsOf(state));
    status.set_freq(frequencyOf(state));
    status.set_remote(remoteOf(state));
    status.set_rte(rteOf(state.rte));
    status.set_squelshe(squelsheOf(state.squelsh));
    status.set_standby_state_channel(standbyOf(state.standby_state));
    status.set_standby_group(static_cast<unsigned>(state.standby_group));
    status.set_standby_state_receiver(standbyOf(state.standby_receiver_state));
    request.set_status(TERM::RadioStatus(TERM::RadioStatus::zurk::id, status));
    return 0;
}

int EncodeASN(const ZurkRadioState& radioState, const ZurkRadioState& received, TERM::RtpRadioRequest& request)
{
    // The status always comes from the radio state, while the sender address and the alternative
    // come from the received packet.
    EncodeStatusASN(radioState, request);

    TERM::ZurkRadioModifier modifier;
    TERM::RadioModifierAddr& addr = modifier.set_addr();
    addr.set_session_addr(addressText(received.sender_addr));
    addr.set_session_ssrc(received.sender_ssrc);
    // A received type that no row holds, such as 0 for a full state, never calls set_params. The
    // modifier then goes out with its address only.
    for (const Alternative& row : alternatives) {
        if (row.type == received.type) {
            row.encode(received, modifier.set_params());
            break;
        }
    }
    request.set_request(TERM::RadioModifier(TERM::RadioModifier::zurk::id, modifier));
    return 0;
}

int DecodeASN(const TERM::ZurkRadioModifier& modifier, ZurkRadioState& state)
{
    // The type is reset first, so a modifier holding none of the alternatives leaves type 0. The
    // sender fields are set in every case.
    state.type = 0;
    const TERM::RadioModifierAddr& addr = modifier.get_addr();
    state.sender_addr = addressOf(addr.get_session_addr());
    state.sender_ssrc = addr.get_session_ssrc().getValue();
    const Params& params = modifier.get_params();
    // Only the first selected alternative is decoded, and its row's packet type becomes the
    // state's type.
    for (const Alternative& row : alternatives) {
        if (row.isSelected(params)) {
            state.type = row.type;
            row.decode(params, state);
            break;
        }
    }
    return 0;
}

int DecodeASN(const TERM::ZurkRadioStatus& status, ZurkRadioState& state)
{
    // Type 0 marks a full state, and MergeCommand and MergeState copy every field they handle for
    // such a state.
    state.type = 0;
    flagsInto(status.get_flags(), state);
    frequencyInto(status.get_freq(), state);
    state.rte = status.get_rte().asInt();
    state.squelsh = status.get_squelshe().asInt();
    remoteInto(status.get_remote(), state);
    state.standby_state = status.get_standby_state_channel().asInt();
    state.standby_group = static_cast<int32_t>(status.get_standby_group().getValue());
    state.standby_receiver_state = status.get_standby_state_receiver().asInt();
    return 0;
}

} // namespace ZurkRadio
