// Board to controller: line-interface records into ZURKGW packets.

#include "zurkgw/bridge.h"
#include "zurkgw/bridge_support.h"
#include "zurkgw/p1.h"

#include "lineif/proto.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zurkgw {

using namespace lineif;
using namespace detail;

namespace {

// ---- value conversions ----

std::string decimal_text(float value)
{
    // Formats a float as fixed-point text with six decimals and a minimum width of four, so 1.5f
    // becomes "1.500000" and 0.25f becomes "0.250000". The float is widened to double as printf
    // requires, and the zeroed buffer plus the size-minus-one limit keep a terminating zero in the
    // last byte.
    char buffer[256];
    std::memset(buffer, 0, sizeof buffer);
    std::snprintf(buffer, sizeof buffer - 1, "%4.6f", static_cast<double>(value));
    return buffer;
}

// Wraps one int in an ASN1::INTEGER and appends it, so SEQUENCE OF INTEGER fields can be filled
// from plain numbers.
template <class List> void push_int(List& list, int value)
{
    ASN1::INTEGER element;
    element = value;
    list.push_back(element);
}

// Appends the first min(count, capacity) bytes as separate INTEGER elements, each holding 0..255.
// With count 10 and capacity 8, only eight elements are added; a count of zero or less adds none,
// because the loop never runs.
template <class List> void push_bytes(List& list, const std::uint8_t* bytes, int count, int capacity)
{
    const int n = std::min(count, capacity);
    for (int i = 0; i < n; ++i)
        push_int(list, bytes[i]);
}

// Reinterprets an unsigned 32-bit field as int for setters that take int. Values above INT_MAX
// wrap to negative numbers (modular since C++20), so 4294967295 arrives as -1.
int s32(std::uint32_t v) { return static_cast<int>(v); }

// Maps the board's destination mask to the controller's address enumeration. Any mask outside the
// four listed constants is sent as lgw.
int address_of_mask(std::uint8_t mask)
{
    switch (mask) {
    case PROTO_ADDR_LGW: return ZURKGW::ProtoZurkAddress::lgw;
    case PROTO_ADDR_RGW: return ZURKGW::ProtoZurkAddress::rgw;
    case PROTO_ADDR_DLI: return ZURKGW::ProtoZurkAddress::dli;
    case PROTO_ADDR_ALI: return ZURKGW::ProtoZurkAddress::ali;
    default: return ZURKGW::ProtoZurkAddress::lgw;
    }
}

// Stores a refusal reason only when the caller passed a slot for it. Callers use it in the form
// "return refuse(...), false" so that one statement both records the reason and fails.
void refuse(std::string* why, const char* reason)
{
    if (why)
        *why = reason;
}

// ---- header ----

void encode_header(const s_data_cmd& r, ZURKGW::ProtoZurkPacket& p)
{
    // Copies the routing and state fields one to one, except for the destination. srcAddr goes in
    // raw through setFromInt, while dstAddr is first translated by address_of_mask.
    p.set_msgID().setFromInt(r.msgID);
    p.set_msgSeqNum(s32(r.msgSeqNum));
    p.set_msgLength(s32(r.length));
    p.set_stateMaster(r.stateMaster);
    p.set_stateProtocol().setFromInt(r.stateProtocol);
    p.set_stateMode().setFromInt(r.stateMode);
    p.set_srcAddr().setFromInt(r.srcAddr);
    p.set_srcChannel(r.srcChannel);
    p.set_dstAddr().setFromInt(address_of_mask(r.dstAddr));
    p.set_dstChannel(r.dstChannel);
}

// ---- keep-alives ----

bool digital_keep_alive(const s_data_cmd& r, ZURKGW::ProtoZurkPacketPayloadDigitalKeepAlive& k)
{
    // Picks the keep-alive alternative from the pair (stateProtocol, stateMode): protocol 0 or 1,
    // with mode radio, GGS or DCON. Any other pair returns false, and then nothing inside k is
    // selected.
    const auto& u = r.payload;
    if (r.stateProtocol == 0 && r.stateMode == PROTO_STATE_MODE_RADIO) {
        auto& v = k.select_radio_v1();
        v.set_id(u.rd_keep_alive.id);
        // Only the protocol-0 radio form carries a per-channel list. Its length is channels_count
        // clamped to KEEP_ALIVE_CHANNELS, so an inflated count never reads past the record's
        // channel array.
        const int n = std::min<int>(u.rd_keep_alive.channels_count, KEEP_ALIVE_CHANNELS);
        for (int i = 0; i < n; ++i) {
            const auto& c = u.rd_keep_alive.channels[i];
            ZURKGW::ProtoZurkPacketPayloadRadioChannelDigitalKeepAliveV1 e;
            // Each board flag byte becomes a boolean by testing for nonzero, so a value such as 2
            // still reads as true.
            e.set_rc(c.flag_rc != 0);
            e.set_ptt(c.flag_ptt != 0);
            e.set_ptt_selcall(c.flag_ptt_selcall != 0);
            e.set_self_hear(c.flag_self_hear != 0);
            e.set_receiver(c.flag_receiver != 0);
            e.set_bss(c.flag_bss != 0);
            e.set_detected_rx(c.flag_detector_rx != 0);
            e.set_detected_tx(c.flag_detector_tx != 0);
            e.set_sql(c.flag_sql != 0);
            e.set_rc_line_state(c.flag_rc_line_state != 0);
            v.set_channels().push_back(e);
        }
    } else if (r.stateProtocol == 0 && r.stateMode == PROTO_STATE_MODE_GGS) {
        k.select_ggs_v1().set_id(u.gd_keep_alive.id);
    } else if (r.stateProtocol == 0 && r.stateMode == PROTO_STATE_MODE_DCON) {
        k.select_dcon_v1().set_id(u.dcon_dig_keep_alive.id);
    } else if (r.stateProtocol == 1 && r.stateMode == PROTO_STATE_MODE_RADIO) {
        // Protocol-1 radio sends only the id, taken from the v2 record, and no channel list.
        k.select_radio_v2().set_id(u.rd_v2_keep_alive.id);
    } else if (r.stateProtocol == 1 && r.stateMode == PROTO_STATE_MODE_GGS) {
        // The GGS v2 alternative reads the same gd_keep_alive member that the v1 branch uses.
        k.select_ggs_v2().set_id(u.gd_keep_alive.id);
    } else {
        return false;
    }
    return true;
}

// Mirrors digital_keep_alive for the analog board, but has no DCON row. A DCON mode therefore
// falls through to false here.
bool analog_keep_alive(const s_data_cmd& r, ZURKGW::ProtoZurkPacketPayloadAnalogKeepAlive& k)
{
    const auto& u = r.payload;
    if (r.stateProtocol == 0 && r.stateMode == PROTO_STATE_MODE_RADIO) {
        auto& v = k.select_radio_v1();
        v.set_id(u.ra_keep_alive.id);
        // Channel count is clamped to KEEP_ALIVE_CHANNELS, as in the digital variant.
        const int n = std::min<int>(u.ra_keep_alive.channels_count, KEEP_ALIVE_CHANNELS);
        for (int i = 0; i < n; ++i) {
            const auto& c = u.ra_keep_alive.channels[i];
            ZURKGW::ProtoZurkPacketPayloadRadioChannelAnalogKeepAliveV1 e;
            e.set_ptt(c.flag_ptt != 0);
            e.set_self_hear(c.flag_self_hear != 0);
            e.set_radio_power(c.flag_radio_power != 0);
            e.set_radio_reserv(c.flag_radio_reserv != 0);
            e.set_detected_rx(c.flag_detected_rx != 0);
            e.set_detected_tx(c.flag_detected_tx != 0);
            e.set_sql(c.flag_sql != 0);
            e.set_rs_tx(c.flag_rs_tx != 0);
            e.set_rs_error(c.flag_rs_error != 0);
            v.set_channels().push_back(e);
        }
    } else if (r.stateProtocol == 0 && r.stateMode == PROTO_STATE_MODE_GGS) {
        k.select_ggs_v1().set_id(u.ga_keep_alive.id);
    } else if (r.stateProtocol == 1 && r.stateMode == PROTO_STATE_MODE_RADIO) {
        k.select_radio_v2().set_id(u.ra_v2_keep_alive.id);
    } else if (r.stateProtocol == 1 && r.stateMode == PROTO_STATE_MODE_GGS) {
        k.select_ggs_v2().set_id(u.ga_keep_alive.id);
    } else {
        return false;
    }
    return true;
}

// ---- configurations ----

void encode_lines(const s_digital_lines_config (&lines)[2], ZURKGW::ProtoZurkPacketPayloadLinesDigital& out)
{
    // The board always supplies exactly two line configurations, and both are appended in array
    // order whatever the mode.
    for (const auto& line : lines) {
        ZURKGW::ProtoZurkPacketPayloadLineDigital e;
        e.set_line_control(line.line_control != 0);
        // The echo threshold travels as decimal text, not as a number; see decimal_text.
        e.set_line_echo_threshold(decimal_text(line.line_echo_threshold));
        out.set_lines().push_back(e);
    }
}

void encode_uart(const uart_config& u, ZURKGW::ProtoZurkPacketPayloadAnalogUartConfig& out)
{
    // The baud rate is an unsigned field narrowed through s32. The four framing fields are
    // enumerations set from their raw integer codes.
    out.set_baud(s32(u.baud));
    out.set_data_bits().setFromInt(u.data_bits);
    out.set_parity_bit().setFromInt(u.parity_bit);
    out.set_stop_bits().setFromInt(u.stop_bits);
    out.set_mode().setFromInt(u.mode);
}

// Gain tables hold ids in rows[0] and values in rows[1], with column i pairing them.
// Ids::iterator::value_type names the list's element enumeration so that each id can be built with
// setFromInt. A count of 5 with N of 4 emits four id/value pairs.
template <int N, class Ids, class Values>
void encode_gains(int count, const lineif::gain<N>& g, Ids& ids, Values& values)
{
    const int n = std::min(count, N);
    for (int i = 0; i < n; ++i) {
        typename Ids::iterator::value_type id;
        id.setFromInt(g.rows[0][i]);
        ids.push_back(id);
        push_int(values, g.rows[1][i]);
    }
}

// Selects the set-config alternative from (stateProtocol, stateMode), the same pairing as the
// keep-alives. Each branch reads its own member of the payload union, and unknown pairs return
// false.
bool digital_config(const s_data_cmd& r, ZURKGW::ProtoZurkPacketPayloadDigitalSetConfig& c)
{
    const auto& u = r.payload;
    if (r.stateProtocol == 0 && r.stateMode == PROTO_STATE_MODE_RADIO) {
        auto& v = c.select_radio_v1();
        const auto& m = u.rd_config;
        // Channel count is clamped to the array capacity reported by capacity_of, so a count
        // larger than the array sends only the stored channels.
        const int n = std::min<int>(m.channels_count, capacity_of(m.channels));
        for (int i = 0; i < n; ++i) {
            const auto& ch = m.channels[i];
            ZURKGW::ProtoZurkPacketPayloadRadioChannelDigitalV1 e;
            e.set_radio_type(ch.radio_type);
            e.set_radio_conn(ch.radio_conn);
            e.set_rc_state(ch.rc_state);
            e.set_radio_call(ch.radio_call);
            e.set_rc_mode(ch.flag_rc_mode != 0);
            e.set_ptt_prio(ch.flag_ptt_prio != 0);
            e.set_sql_prio(ch.flag_sql_prio != 0);
            e.set_agc_rx(ch.flag_agc_rx != 0);
            e.set_wire(ch.flag_wire);
            // The SNR is sent as decimal text, like the other float fields.
            e.set_snr(decimal_text(ch.snr));
            e.set_delay_rx_from_radio(s32(ch.delay_rx));
            e.set_delay_tx_to_radio(s32(ch.delay_tx));
            e.set_vad_timeout(ch.vad_timeout);
            e.set_vad_window(ch.vad_window);
            e.set_vad_detector_level(ch.vad_det_level);
            e.set_signal_level(ch.signal_level);
            e.set_detector_level(ch.detector_level);
            e.set_noise_gate(ch.flag_ng != 0);
            v.set_channels().push_back(e);
        }
        encode_lines(m.line_config, v.set_lines());
    } else if (r.stateProtocol == 0 && r.stateMode == PROTO_STATE_MODE_GGS) {
        auto& v = c.select_ggs_v1();
        const auto& m = u.gd_config;
        v.set_wire(m.wire);
        const int n = std::min<int>(m.channels_count, capacity_of(m.channels));
        for (int i = 0; i < n; ++i) {
            const auto& ch = m.channels[i];
            ZURKGW::ProtoZurkPacketPayloadGgsChannelDigitalV1 e;
            // The GGS channel body is a CHOICE whose alternative is chosen by the helper from the
            // settings and the call type. The call type is also stored separately in
            // ggs_type_call.
            ProtoZurkEncodeGGSDigitalChannelASN(&ch.settings, e.set_channel(), ch.ggs_type_call);
            e.set_ggs_type_call().setFromInt(ch.ggs_type_call);
            v.set_channels().push_back(e);
        }
        encode_lines(m.line_config, v.set_lines());
    } else if (r.stateProtocol == 0 && r.stateMode == PROTO_STATE_MODE_DCON) {
        auto& v = c.select_dcon_v1();
        const auto& m = u.dcon_dig_config;
        const int n = std::min<int>(m.channels_count, capacity_of(m.channels));
        for (int i = 0; i < n; ++i) {
            ZURKGW::ProtoZurkPacketPayloadDconChannelDigitalV1 e;
            // type_signal is recorded as given, even when it leads to the none alternative below.
            e.set_type_signal().setFromInt(m.channels[i].type_signal);
            // Only the two signals of the receive path exist; anything else
            // is shown as none rather than as a CHOICE without alternative.
            if (m.channels[i].type_signal == 1)
                e.set_channel().select_ats_qsig();
            else
                e.set_channel().select_none();
            v.set_channels().push_back(e);
        }
    } else if (r.stateProtocol == 1 && r.stateMode == PROTO_STATE_MODE_RADIO) {
        auto& v = c.select_radio_v2();
        const auto& m = u.rd_v2_config;
        const int n = std::min<int>(m.channels_count, capacity_of(m.channels));
        for (int i = 0; i < n; ++i) {
            const auto& ch = m.channels[i];
            ZURKGW::ProtoZurkPacketPayloadRadioChannelDigitalV2 e;
            // Version-2 channels carry an enable flag. When a channel is disabled, only that flag
            // is set on its element.
            e.set_enable(ch.enable != 0);
            if (ch.enable != 0) {
                e.set_rc_mode(ch.flag_rc_mode != 0);
                e.set_ptt_prio(ch.flag_ptt_prio != 0);
                e.set_sql_prio(ch.flag_sql_prio != 0);
                e.set_wire(ch.flag_wire);
                e.set_agc_rx(ch.flag_agc_rx != 0);
                e.set_noise_gate(ch.flag_ng != 0);
                e.set_snr(decimal_text(ch.snr));
                e.set_delay_rx_from_radio(s32(ch.delay_rx));
                e.set_delay_tx_to_radio(s32(ch.delay_tx));
                e.set_rc_state(ch.rc_state);
                e.set_radio_call(ch.radio_call);
                e.set_vad_timeout(ch.vad_timeout);
                e.set_vad_window(ch.vad_window);
                e.set_vad_detector_level(ch.vad_det_level);
                e.set_signal_level(ch.signal_level);
                e.set_detector_level(ch.detector_level);
                e.set_gain_tx(ch.gain_tx);
                e.set_gain_rx(ch.gain_rx);
                e.set_gain_sh(ch.gain_sh);
            }
            v.set_channels().push_back(e);
        }
        encode_lines(m.line_config, v.set_lines());
    } else if (r.stateProtocol == 1 && r.stateMode == PROTO_STATE_MODE_GGS) {
        auto& v = c.select_ggs_v2();
        const auto& m = u.gd_v2_config;
        const int n = std::min<int>(m.channels_count, capacity_of(m.channels));
        for (int i = 0; i < n; ++i) {
            const auto& ch = m.channels[i];
            ZURKGW::ProtoZurkPacketPayloadGgsChannelDigitalV2 e;
            e.set_enable(ch.enable != 0);
            // An enabled GGS v2 channel gets its settings, call type, wire and gains.
            if (ch.enable != 0) {
                ProtoZurkEncodeGGSDigitalChannelASN(&ch.settings, e.set_channel(), ch.ggs_type_call);
                e.set_ggs_type_call().setFromInt(ch.ggs_type_call);
                e.set_wire(ch.wire);
                e.set_gain_tx(ch.gain_tx);
                e.set_gain_rx(ch.gain_rx);
            } else {
                // A disabled channel still gets an explicit none alternative, so
                // hasUnselectedChoice does not reject the whole packet over an empty channel
                // CHOICE.
                e.set_channel().select_none();
            }
            v.set_channels().push_back(e);
        }
        encode_lines(m.line_config, v.set_lines());
    } else {
        return false;
    }
    return true;
}

// Analog counterpart of digital_config, with the same (stateProtocol, stateMode) selection and no
// DCON row.
bool analog_config(const s_data_cmd& r, ZURKGW::ProtoZurkPacketPayloadAnalogSetConfig& c)
{
    const auto& u = r.payload;
    if (r.stateProtocol == 0 && r.stateMode == PROTO_STATE_MODE_RADIO) {
        auto& v = c.select_radio_v1();
        const auto& m = u.ra_config;
        const int n = std::min<int>(m.channels_count, capacity_of(m.channels));
        for (int i = 0; i < n; ++i) {
            const auto& ch = m.channels[i];
            ZURKGW::ProtoZurkPacketPayloadRadioChannelAnalogV1 e;
            e.set_radio_type(ch.radio_type);
            e.set_radio_conn(ch.radio_conn);
            e.set_agc1_tx(ch.flag_agc1_tx_state != 0);
            e.set_agc2_rx(ch.flag_agc2_rx_state != 0);
            e.set_mixer_doc(ch.flag_mixer_doc_state != 0);
            // Each protocol-0 radio channel carries its own UART framing.
            encode_uart(ch.uart_config, e.set_uart_config());
            v.set_channels().push_back(e);
        }
        // In version 1 the gain table and pattern belong to the mode as a whole. In version 2 each
        // enabled channel has its own (see below). The pattern is clamped to PATTERN_SIZE bytes.
        encode_gains(m.gains_count, m.gain, v.set_gain_id(), v.set_gain_values());
        push_bytes(v.set_pattern(), m.pattern, m.pattern_size, PATTERN_SIZE);
    } else if (r.stateProtocol == 0 && r.stateMode == PROTO_STATE_MODE_GGS) {
        auto& v = c.select_ggs_v1();
        const auto& m = u.ga_config;
        v.set_wire(m.wire);
        const int n = std::min<int>(m.channels_count, capacity_of(m.channels));
        for (int i = 0; i < n; ++i) {
            const auto& ch = m.channels[i];
            ZURKGW::ProtoZurkPacketPayloadGgsChannelAnalogV1 e;
            e.set_ggs_type_call().setFromInt(ch.ggs_type_call);
            ProtoZurkEncodeGGSAnalogChannelASN(&ch.settings, e.set_channel(), ch.ggs_type_call);
            v.set_channels().push_back(e);
        }
        encode_gains(m.gains_count, m.gain, v.set_gain_id(), v.set_gain_values());
        push_bytes(v.set_pattern(), m.pattern, m.pattern_size, PATTERN_SIZE);
    } else if (r.stateProtocol == 1 && r.stateMode == PROTO_STATE_MODE_RADIO) {
        auto& v = c.select_radio_v2();
        const auto& m = u.ra_v2_config;
        const int n = std::min<int>(m.channels_count, capacity_of(m.channels));
        for (int i = 0; i < n; ++i) {
            const auto& ch = m.channels[i];
            ZURKGW::ProtoZurkPacketPayloadRadioChannelAnalogV2 e;
            // Disabled analog v2 channels carry only the enable flag, with no UART, gains or
            // pattern.
            e.set_enable(ch.enable != 0);
            if (ch.enable != 0) {
                e.set_agc1_tx(ch.flag_agc1_tx_state != 0);
                e.set_agc2_rx(ch.flag_agc2_rx_state != 0);
                e.set_mixer_doc(ch.flag_mixer_doc_state != 0);
                e.set_wire(ch.flag_wire);
                encode_uart(ch.uart_config, e.set_uart_config());
                encode_gains(ch.gains_count, ch.gain, e.set_gain_id(), e.set_gain_values());
                push_bytes(e.set_pattern(), ch.pattern, ch.pattern_size, PATTERN_SIZE);
            }
            v.set_channels().push_back(e);
        }
    } else if (r.stateProtocol == 1 && r.stateMode == PROTO_STATE_MODE_GGS) {
        auto& v = c.select_ggs_v2();
        const auto& m = u.ga_v2_config;
        const int n = std::min<int>(m.channels_count, capacity_of(m.channels));
        for (int i = 0; i < n; ++i) {
            const auto& ch = m.channels[i];
            ZURKGW::ProtoZurkPacketPayloadGgsChannelAnalogV2 e;
            e.set_enable(ch.enable != 0);
            if (ch.enable != 0) {
                // As in the digital GGS v2 branch, an enabled channel fills the channel CHOICE
                // from its settings, and a disabled one selects none.
                ProtoZurkEncodeGGSAnalogChannelASN(&ch.settings, e.set_channel(), ch.ggs_type_call);
                e.set_wire(ch.wire);
                e.set_ggs_type_call().setFromInt(ch.ggs_type_call);
                encode_gains(ch.gains_count, ch.gain, e.set_gain_id(), e.set_gain_values());
                push_bytes(e.set_pattern(), ch.pattern, ch.pattern_size, PATTERN_SIZE);
            } else {
                e.set_channel().select_none();
            }
            v.set_channels().push_back(e);
        }
    } else {
        return false;
    }
    return true;
}

// ---- radio commands and states ----

void select_channel(const s_rad_select_channel& s, ZURKGW::ProtoZurkPacketPayloadRadCommandSelectChannel& out)
{
    // Copies the interface and channel selection pair into whichever selCh alternative the caller
    // has just selected.
    out.set_select_interface(s.select_interface);
    out.set_select_channel(s.select_channel);
}

bool digital_rad_command(const s_rad_dig_command& m, ZURKGW::ProtoZurkPacketPayloadDigitalRadCommand& v)
{
    // Channel and command are written before the switch, so an unknown command leaves both set
    // even though the function returns false.
    v.set_channel(m.channel);
    v.set_command().setFromInt(m.command);
    // Each known command selects its own payload alternative. sqlOn and sqlOff carry no data
    // beyond being selected, and an unlisted command returns false.
    switch (m.command) {
    case RAD_CMD_SEL_CH: select_channel(m.select_channel, v.set_payload().select_selCh()); return true;
    case RAD_DIG_BSS_SCORE: v.set_payload().select_bssScore().set_snr(decimal_text(m.bss.snr)); return true;
    case RAD_DIG_SQL_ON: v.set_payload().select_sqlOn(); return true;
    case RAD_DIG_SQL_OFF: v.set_payload().select_sqlOff(); return true;
    default: return false;
    }
}

// Two state kinds are accepted. State bits produce the stateBits alternative, and RAD_CMD_SEL_CH
// produces selCh. Any other type returns false, with only the channel written.
bool digital_rad_state(const s_rad_dig_state& m, ZURKGW::ProtoZurkPacketPayloadDigitalRadState& v)
{
    v.set_channel(m.channel);
    if (m.type == RAD_STATE_BITS) {
        // The type field is written from the constant that matched, not copied from the record.
        v.set_type().setFromInt(RAD_STATE_BITS);
        auto& b = v.set_payload().select_stateBits();
        const auto& s = m.state;
        b.set_rc(s.flag_rc != 0);
        b.set_ptt(s.flag_ptt != 0);
        b.set_ptt_selcall(s.flag_ptt_selcall != 0);
        b.set_self_hear(s.flag_self_hear != 0);
        b.set_receiver(s.flag_receiver != 0);
        b.set_bss(s.flag_bss != 0);
        b.set_detected_rx(s.flag_detector_rx != 0);
        b.set_detected_tx(s.flag_detector_tx != 0);
        b.set_rc_line_state(s.flag_rc_line_state != 0);
        return true;
    }
    if (m.type == RAD_CMD_SEL_CH) {
        v.set_type().setFromInt(RAD_CMD_SEL_CH);
        select_channel(m.select_channel, v.set_payload().select_selCh());
        return true;
    }
    return false;
}

// Unlike the digital variant, the command code is written only for the three known commands. An
// unknown one sets only the channel and returns false.
bool analog_rad_command(const s_rad_analog_command& m, ZURKGW::ProtoZurkPacketPayloadAnalogRadCommand& v)
{
    v.set_channel(m.channel);
    switch (m.command) {
    case RAD_ANALOG_RS485_CMD:
        v.set_command().setFromInt(m.command);
        // The RS-485 bytes are limited to BLOCK_SIZE, whatever payload_size claims.
        push_bytes(v.set_payload().select_rs485Cmd().set_payload(), m.rs485_status.payload,
                   m.rs485_status.payload_size, BLOCK_SIZE);
        return true;
    case RAD_ANALOG_SQL_ON: v.set_command().setFromInt(m.command); v.set_payload().select_sqlOn(); return true;
    case RAD_ANALOG_SQL_OFF: v.set_command().setFromInt(m.command); v.set_payload().select_sqlOff(); return true;
    default: return false;
    }
}

// Only the state-bits type is encoded. Any other type returns false after setting just the
// channel.
bool analog_rad_state(const s_rad_analog_state& m, ZURKGW::ProtoZurkPacketPayloadAnalogRadState& v)
{
    v.set_channel(m.channel);
    if (m.type != RAD_STATE_BITS)
        return false;
    v.set_type().setFromInt(RAD_STATE_BITS);
    auto& b = v.set_payload().select_stateBits();
    const auto& s = m.state;
    b.set_attach(s.flag_attach != 0);
    b.set_ptt(s.flag_ptt != 0);
    b.set_self_hear(s.flag_self_hear != 0);
    b.set_radio_power(s.flag_radio_power != 0);
    b.set_radio_reserv(s.flag_radio_reserv != 0);
    b.set_detected_rx(s.flag_detected_rx != 0);
    b.set_detected_tx(s.flag_detected_tx != 0);
    b.set_rs_tx(s.flag_rs_tx != 0);
    b.set_rs_error(s.flag_rs_error != 0);
    return true;
}

// ---- flat kinds ----

void get_config(const s_gateway_config& m, ZURKGW::ProtoZurkPacketPayloadGetConfig& v)
{
    // Identity, channel count and the three version pairs are copied field for field into the
    // get-config reply.
    v.set_id(m.id);
    v.set_channels_count(m.channels_count);
    v.set_major_version(m.major_version);
    v.set_minor_version(m.minor_version);
    v.set_major_boot_version(m.major_boot_version);
    v.set_minor_boot_version(m.minor_boot_version);
    v.set_major_sub_system_version(m.major_sub_system_version);
    v.set_minor_sub_system_version(m.minor_sub_system_version);
}

void debug_text(const s_debug& m, ZURKGW::ProtoZurkPacketPayloadString& v)
{
    // Builds the text from an explicit length of min(msg_size, BLOCK_SIZE) bytes, not up to a
    // terminator. Zero bytes inside the message are therefore kept, and bytes after msg_size are
    // ignored.
    v.set_payload(std::string(reinterpret_cast<const char*>(m.msg), std::min<int>(m.msg_size, BLOCK_SIZE)));
}

void test_keep_alive(const s_tst_keep_alive& m, ZURKGW::ProtoZurkPacketPayloadTestKeepAlive& v)
{
    v.set_id(m.id);
    v.set_test_mode(m.test_mode);
}

void ggs_command(const s_ggs_command& m, ZURKGW::ProtoZurkPacketPayloadGgsCommand& v)
{
    v.set_channel(m.channel);
    v.set_ggs_type_call().setFromInt(m.ggs_type_call);
    v.set_command().setFromInt(m.command);
    // The command parameters are sent as one INTEGER per byte, limited to PARAM_SIZE.
    push_bytes(v.set_param(), m.param, m.param_size, PARAM_SIZE);
}

void ahw_state(const s_ahw_state& m, ZURKGW::ProtoZurkPacketPayloadAnalogHwState& v)
{
    v.set_processor_load(m.processor_load);
    v.set_voltage_primary_power(m.voltage_primary_power);
    v.set_voltage_secondary_power(m.voltage_secondary_power);
    // fault_power holds two entries and fault_interface four. Indices 0 and 1 belong to interface
    // 1, and indices 2 and 3 to interface 2.
    v.set_fault_power1(m.fault_power[0] != 0);
    v.set_fault_power2(m.fault_power[1] != 0);
    v.set_fault1_interface1(m.fault_interface[0] != 0);
    v.set_fault2_interface1(m.fault_interface[1] != 0);
    v.set_fault1_interface2(m.fault_interface[2] != 0);
    v.set_fault2_interface2(m.fault_interface[3] != 0);
    // lose_sound and fault_sound are each read at indices 0 through 12. Every index maps to one
    // named sound path, in the same order in both arrays.
    const std::uint8_t* l = m.lose_sound;
    v.set_lose_sound_rtx1(l[0] != 0);
    v.set_lose_sound_rr1(l[1] != 0);
    v.set_lose_sound_rc1(l[2] != 0);
    v.set_lose_sound_rrx1(l[3] != 0);
    v.set_lose_sound_rtx2(l[4] != 0);
    v.set_lose_sound_rr2(l[5] != 0);
    v.set_lose_sound_rc2(l[6] != 0);
    v.set_lose_sound_rrx2(l[7] != 0);
    v.set_lose_sound_rdoc1(l[8] != 0);
    v.set_lose_sound_rdoc2(l[9] != 0);
    v.set_lose_sound_rsh(l[10] != 0);
    v.set_lose_sound_mux(l[11] != 0);
    v.set_lose_sound_spi(l[12] != 0);
    const std::uint8_t* f = m.fault_sound;
    v.set_fault_sound_rtx1(f[0] != 0);
    v.set_fault_sound_rr1(f[1] != 0);
    v.set_fault_sound_rc1(f[2] != 0);
    v.set_fault_sound_rrx1(f[3] != 0);
    v.set_fault_sound_rtx2(f[4] != 0);
    v.set_fault_sound_rr2(f[5] != 0);
    v.set_fault_sound_rc2(f[6] != 0);
    v.set_fault_sound_rrx2(f[7] != 0);
    v.set_fault_sound_rdoc1(f[8] != 0);
    v.set_fault_sound_rdoc2(f[9] != 0);
    v.set_fault_sound_rsh(f[10] != 0);
    v.set_fault_sound_mux(f[11] != 0);
    v.set_fault_sound_spi(f[12] != 0);
}

void dhw_state(const s_dhw_state& m, ZURKGW::ProtoZurkPacketPayloadDigitalHwState& v)
{
    // Entry 0 of fault_power is the master supply and entry 1 the slave. The codec and line arrays
    // are read at indices 0..2, one per two-wire line.
    v.set_fault_power_master(m.fault_power[0] != 0);
    v.set_fault_power_slave(m.fault_power[1] != 0);
    v.set_fault_codec_2wire_line0(m.fault_codec[0] != 0);
    v.set_fault_codec_2wire_line1(m.fault_codec[1] != 0);
    v.set_fault_codec_2wire_line2(m.fault_codec[2] != 0);
    v.set_fault_line_2wire_line0(m.fault_line[0] != 0);
    v.set_fault_line_2wire_line1(m.fault_line[1] != 0);
    v.set_fault_line_2wire_line2(m.fault_line[2] != 0);
}

// Builds the payload of one board message into `out`; false with the reason
// when the record maps to no alternative.
bool encode_payload(const s_data_cmd& r, ZURKGW::ProtoZurkPacketPayload& out, std::string* why)
{
    // Dispatches on msgID. Every case selects exactly one alternative of the payload CHOICE and
    // fills it from the union member that matches that message. Cases that delegate to a helper
    // turn the helper's false into a refusal with a reason.
    const auto& u = r.payload;
    switch (r.msgID) {
    // The digital and analog set-id messages both read the shared id member of the union.
    case DLI_SET_ID: out.select_dli_set_id().set_id(u.id.id); return true;
    case ALI_SET_ID: out.select_ali_set_id().set_id(u.id.id); return true;
    case DLI_KEEP_ALIVE:
        if (!digital_keep_alive(r, out.select_dli_keep_alive()))
            return refuse(why, "keep-alive of a protocol version and mode without a row"), false;
        return true;
    case ALI_KEEP_ALIVE:
        if (!analog_keep_alive(r, out.select_ali_keep_alive()))
            return refuse(why, "keep-alive of a protocol version and mode without a row"), false;
        return true;
    case DLI_GET_CONFIG: get_config(u.gateway_config, out.select_dli_get_config()); return true;
    case ALI_GET_CONFIG: get_config(u.gateway_config, out.select_ali_get_config()); return true;
    case DLI_SET_CONFIG:
        if (!digital_config(r, out.select_dli_set_config()))
            return refuse(why, "configuration of a protocol version and mode without a row"), false;
        return true;
    case ALI_SET_CONFIG:
        if (!analog_config(r, out.select_ali_set_config()))
            return refuse(why, "configuration of a protocol version and mode without a row"), false;
        return true;
    case DLI_SET_NUMBER: out.select_dli_set_number().set_number(u.number.number); return true;
    case DLI_RAD_BSS_QUAL: {
        auto& v = out.select_dli_rad_bss_qual();
        v.set_channel(u.rd_bss.channel);
        v.set_snr(decimal_text(u.rd_bss.snr));
        return true;
    }
    // The link-error alternative has no fields; selecting it is the whole message.
    case DLI_RAD_LINK_ERR: out.select_dli_rad_link_err(); return true;
    // The channel and selection come from the select_channel union member, copied directly rather
    // than through the select_channel helper.
    case DLI_RAD_SELECT_CHANNEL: {
        auto& v = out.select_dli_rad_select_channel();
        v.set_channel(u.select_channel.channel);
        v.set_select_interface(u.select_channel.select_interface);
        v.set_select_channel(u.select_channel.select_channel);
        return true;
    }
    case DLI_DEBUG: debug_text(u.debug, out.select_dli_debug()); return true;
    case ALI_DEBUG: debug_text(u.debug, out.select_ali_debug()); return true;
    case DLI_TEST_KEEP_ALIVE: test_keep_alive(u.tst_keep_alive, out.select_dli_test_keep_alive()); return true;
    case ALI_TEST_KEEP_ALIVE: test_keep_alive(u.tst_keep_alive, out.select_ali_test_keep_alive()); return true;
    case DLI_GGS_COMMAND: ggs_command(u.ggs_command, out.select_dli_ggs_command()); return true;
    case ALI_GGS_COMMAND: ggs_command(u.ggs_command, out.select_ali_ggs_command()); return true;
    case DLI_GGS_STATE: {
        auto& v = out.select_dli_ggs_state();
        v.set_channel(u.gd_state.channel);
        v.set_state().setFromInt(u.gd_state.state);
        v.set_error(u.gd_state.error);
        v.set_detected_rx(u.gd_state.flag_detected_rx != 0);
        v.set_detected_tx(u.gd_state.flag_detected_tx != 0);
        return true;
    }
    case ALI_GGS_STATE: {
        auto& v = out.select_ali_ggs_state();
        v.set_channel(u.ggs_state.channel);
        v.set_state().setFromInt(u.ggs_state.state);
        v.set_error(u.ggs_state.error);
        return true;
    }
    // The DCON command parameters are limited to PARAM_SIZE bytes, like GGS commands.
    case DLI_DCON_COMMAND: {
        auto& v = out.select_dli_dcon_command();
        const auto& m = u.dcon_dig_command;
        v.set_channel(m.channel);
        v.set_type_signal().setFromInt(m.type_signal);
        v.set_command().setFromInt(m.command);
        push_bytes(v.set_param(), m.param, m.param_size, PARAM_SIZE);
        return true;
    }
    case DLI_DCON_STATE: {
        auto& v = out.select_dli_dcon_state();
        const auto& m = u.dcon_dig_state;
        v.set_channel(m.channel);
        v.set_type_signal().setFromInt(m.type_signal);
        v.set_state().setFromInt(m.state);
        v.set_error(m.error);
        v.set_detected_rx(m.flag_detected_rx != 0);
        v.set_detected_tx(m.flag_detected_tx != 0);
        return true;
    }
    case DLI_RAD_COMMAND:
        if (!digital_rad_command(u.rad_dig_command, out.select_dli_rad_command()))
            return refuse(why, "digital radio command without an alternative"), false;
        return true;
    case DLI_RAD_STATE:
        if (!digital_rad_state(u.rad_dig_state, out.select_dli_rad_state()))
            return refuse(why, "digital radio state without an alternative"), false;
        return true;
    case ALI_RAD_COMMAND:
        if (!analog_rad_command(u.rad_analog_command, out.select_ali_rad_command()))
            return refuse(why, "analog radio command without an alternative"), false;
        return true;
    case ALI_RAD_STATE:
        if (!analog_rad_state(u.rad_analog_state, out.select_ali_rad_state()))
            return refuse(why, "analog radio state without an alternative"), false;
        return true;
    case ALI_RAD_RS485_STS:
        push_bytes(out.select_ali_rad_rs485_sts().set_payload(), u.ra_rs485_status.payload,
                   u.ra_rs485_status.payload_size, BLOCK_SIZE);
        return true;
    case DLI_SERVER_P1:
    case ALI_SERVER_P1: {
        // Both P1 server messages share one path, and the alternative is picked by msgID.
        auto& v = r.msgID == DLI_SERVER_P1 ? out.select_dli_server_p1() : out.select_ali_server_p1();
        // p1_srv_proto_unpack fills the selected alternative from the record. The result is
        // accepted only if the unpack does not report P1_ERR_COMMAND and the inner payload holds
        // the p1_srv_ack alternative; any other P1 content is refused.
        if (p1_srv_proto_unpack(v, r) == P1_ERR_COMMAND || !v.get_payload().find_p1_srv_ack())
            return refuse(why, "P1 server packet that is no acknowledgement"), false;
        return true;
    }
    case DLI_HW_STATE: dhw_state(u.dhw_state, out.select_dli_hw_state()); return true;
    case ALI_HW_STATE: ahw_state(u.ahw_state, out.select_ali_hw_state()); return true;
    case DLI_SET_INFO: {
        auto& v = out.select_dli_set_info();
        const auto& m = u.digital_set_info;
        // The request code is written before the range check, so a refused record still leaves it
        // in the discarded payload.
        v.set_request_code().setFromInt(m.request_code);
        // Codes 1, 2 and 3 are all accepted, and every one of them is encoded as the power
        // alternative. For example, code 2 with power 0.5 sends request_code 2 and the text
        // "0.500000".
        if (m.request_code < 1 || m.request_code > 3)
            return refuse(why, "set-information code outside 1..3"), false;
        v.set_data().select_power().set_power(decimal_text(m.echo_power.power));
        return true;
    }
    default:
        // Any msgID without a case is refused. This covers message kinds that flow only from the
        // controller to the board.
        return refuse(why, "message without a payload mapping towards the controller"), false;
    }
}

} // namespace

// Entry point for one board record. On success, packet holds the header and payload; on failure,
// why (when given) names the reason.
bool ProtoZurkEncodeASN(const s_data_cmd& record, ZURKGW::ProtoZurkPacket& packet, std::string* why)
{
    // The header is written into the caller's packet first and stays there even when the payload
    // is refused. Callers must therefore rely on the return value, not on the packet's contents.
    encode_header(record, packet);
    // The payload is built in a local object and swapped in only after it passes both checks, so a
    // refusal leaves the packet's previous payload untouched.
    ZURKGW::ProtoZurkPacketPayload payload;
    if (!encode_payload(record, payload, why))
        return false;
    // This second check catches any nested CHOICE that a branch left without an alternative, such
    // as a GGS channel whose helper selected nothing.
    if (hasUnselectedChoice(payload))
        return refuse(why, "payload with a CHOICE without alternative"), false;
    packet.set_payload().swap(payload);
    return true;
}

// Walks an ASN.1 value tree depth-first and reports true as soon as any CHOICE has no selection.
// SEQUENCE fields and SEQUENCE OF elements are searched; every other type counts as complete.
bool hasUnselectedChoice(const ASN1::AbstractData& value)
{
    if (const auto* sequence = dynamic_cast<const ASN1::SEQUENCE*>(&value)) {
        for (unsigned i = 0; i < sequence->fieldCount(); ++i) {
            // A null field is skipped rather than treated as missing, so fields that return null
            // do not trigger a rejection.
            const auto* field = sequence->getField(i);
            if (field && hasUnselectedChoice(*field))
                return true;
        }
        return false;
    }
    if (const auto* choice = dynamic_cast<const ASN1::CHOICE*>(&value)) {
        const auto* selected = choice->getSelection();
        // A CHOICE fails when its selection index is negative or its selected value is null.
        // Otherwise the search continues into the selected value, so a selected channel whose own
        // inner CHOICE is empty is still caught.
        return choice->currentSelection() < 0 || selected == nullptr || hasUnselectedChoice(*selected);
    }
    if (const auto* list = dynamic_cast<const ASN1::SEQUENCE_OF_Base*>(&value)) {
        for (const auto& element : *list) {
            if (hasUnselectedChoice(*element))
                return true;
        }
    }
    return false;
}

} // namespace zurkgw
