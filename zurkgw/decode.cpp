// Controller to board: ZURKGW packets of gateway messages into line-interface
// records.

#include "zurkgw/bridge.h"
#include "zurkgw/bridge_support.h"
#include "zurkgw/p1.h"

#include "lineif/proto.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zurkgw {

using namespace lineif;
using namespace detail;

namespace {

// ---- value conversions ----

std::uint8_t u8(const ASN1::INTEGER& v) { return static_cast<std::uint8_t>(v.getValue()); }
// Keeps the low 16 bits of the integer: 70000 becomes 70000 - 65536 = 4464.
std::uint16_t u16(const ASN1::INTEGER& v) { return static_cast<std::uint16_t>(v.getValue()); }
// Used only for the fields declared signed 16-bit, so their sign survives: -5 stays -5, while
// 40000 wraps to 40000 - 65536 = -25536.
std::int16_t s16(const ASN1::INTEGER& v) { return static_cast<std::int16_t>(v.getValue()); }
// Low 32 bits of the integer; a negative delay such as -1 arrives in the record as 4294967295.
std::uint32_t u32(const ASN1::INTEGER& v) { return static_cast<std::uint32_t>(v.getValue()); }
// Any true value is stored as 1, false as 0.
std::uint8_t flag(const ASN1::BOOLEAN& v) { return v ? 1 : 0; }
// The enumerator's number, not its name, cut to its low byte.
std::uint8_t enum8(const ASN1::ENUMERATED& v) { return static_cast<std::uint8_t>(v.asInt()); }
std::uint16_t enum16(const ASN1::ENUMERATED& v) { return static_cast<std::uint16_t>(v.asInt()); }

// Decimal text to a float; text that does not begin with a number gives 0.
float decimal(const std::string& text) { return static_cast<float>(std::atof(text.c_str())); }

// Turns the enumerated destination into the record's address mask. An enumerator outside the four
// gives 0, a record that names no destination; set_config then matches neither analog nor digital
// and refuses.
std::uint8_t mask_of_address(int address)
{
    switch (address) {
    case ZURKGW::ProtoZurkAddress::lgw: return PROTO_ADDR_LGW;
    case ZURKGW::ProtoZurkAddress::rgw: return PROTO_ADDR_RGW;
    case ZURKGW::ProtoZurkAddress::dli: return PROTO_ADDR_DLI;
    case ZURKGW::ProtoZurkAddress::ali: return PROTO_ADDR_ALI;
    default: return 0;
    }
}

// A list of integers into a count and a byte array: the count is capped at
// the array, one low byte per element copied.
template <class List> std::uint8_t copy_bytes(const List& list, std::uint8_t* out, int capacity)
{
    // Elements past the capacity are dropped without notice: a list of 5 into a 3-byte array
    // copies 3 and returns 3. An empty list returns 0 and writes nothing.
    const int n = std::min<int>(static_cast<int>(list.size()), capacity);
    for (int i = 0; i < n; ++i)
        out[i] = u8(list[static_cast<unsigned>(i)]);
    return static_cast<std::uint8_t>(n);
}

// Gain pairs: identifiers to row 0, values to row 1, as many pairs as both
// lists hold (capped); the count is the number of pairs written.
template <int N, class Ids, class Values>
std::uint8_t copy_gains(const Ids& ids, const Values& values, lineif::gain<N>& g)
{
    // The count is the smallest of the two list lengths and N: 4 ids, 3 values and N = 8 give 3
    // pairs, and the fourth id is dropped.
    const int n = std::min<int>({static_cast<int>(ids.size()), static_cast<int>(values.size()), N});
    for (int i = 0; i < n; ++i) {
        // The identifiers are enumerations, so row 0 holds their numbers; row 1 holds the low byte
        // of each gain value.
        g.rows[0][i] = enum8(ids[static_cast<unsigned>(i)]);
        g.rows[1][i] = u8(values[static_cast<unsigned>(i)]);
    }
    return static_cast<std::uint8_t>(n);
}

// Baud rate as a 32-bit number; the other four settings are enumerations stored by their numbers.
void copy_uart(const ZURKGW::ProtoZurkPacketPayloadAnalogUartConfig& a, uart_config& u)
{
    u.baud = u32(a.get_baud());
    u.data_bits = enum8(a.get_data_bits());
    u.parity_bit = enum8(a.get_parity_bit());
    u.stop_bits = enum8(a.get_stop_bits());
    u.mode = enum8(a.get_mode());
}

// The record holds exactly two line slots. Entries past the second are ignored, and a slot with no
// entry keeps the zero left by ProtoZurkDecodeASN's clearing.
void copy_lines(const ZURKGW::ProtoZurkPacketPayloadLinesDigital& a, s_digital_lines_config (&lines)[2])
{
    const auto& list = a.get_lines();
    const int n = std::min<int>(static_cast<int>(list.size()), 2);
    for (int j = 0; j < n; ++j) {
        const auto& e = list[static_cast<unsigned>(j)];
        lines[j].line_control = flag(e.get_line_control());
        // The threshold travels as decimal text; text that does not start with a number becomes
        // 0.0.
        lines[j].line_echo_threshold = decimal(e.get_line_echo_threshold());
    }
}

// Generic channel copy: the lambda maps one packet entry onto one record entry, and the returned
// count is capped at N, the record's array size.
template <class List, class Entry, std::size_t N, class Fill>
std::uint8_t copy_channels(const List& list, Entry (&entries)[N], Fill fill)
{
    const int n = std::min<int>(static_cast<int>(list.size()), static_cast<int>(N));
    for (int i = 0; i < n; ++i)
        fill(list[static_cast<unsigned>(i)], entries[i]);
    return static_cast<std::uint8_t>(n);
}

// The reason is optional. Callers write "return refuse(why, ...), false" so they can record the
// reason and fail in one statement.
void refuse(std::string* why, const char* reason)
{
    if (why)
        *why = reason;
}

// ---- header ----

void decode_header(const ZURKGW::ProtoZurkPacket& p, s_data_cmd& r)
{
    // msgID is stored first because decode_payload switches on r.msgID, not on the packet.
    r.msgID = enum16(p.get_msgID());
    r.msgSeqNum = u32(p.get_msgSeqNum());
    r.length = u32(p.get_msgLength());
    r.stateMaster = u8(p.get_stateMaster());
    // stateProtocol and stateMode are read back by set_config to pick the configuration row, so
    // the header must be decoded before the payload.
    r.stateProtocol = enum8(p.get_stateProtocol());
    r.stateMode = enum8(p.get_stateMode());
    // The source is the plain enumeration number. Only the destination is turned into a mask.
    r.srcAddr = enum8(p.get_srcAddr());
    r.srcChannel = u8(p.get_srcChannel());
    // dstAddr becomes a mask, so set_config can compare it with PROTO_ADDR_ALI and PROTO_ADDR_DLI.
    r.dstAddr = mask_of_address(p.get_dstAddr().asInt());
    r.dstChannel = u8(p.get_dstChannel());
}

// ---- configurations ----

bool set_config(const ZURKGW::ProtoZurkPacketPayloadGWSetConfig& c, s_data_cmd& r)
{
    // A row is picked by protocol version (0 reads the v1 alternatives, 1 reads the v2 ones), by
    // destination and by mode. If the packet lacks the alternative that this row expects, the call
    // returns false; the packet's own choice does not pick the row.
    auto& u = r.payload;
    const int version = r.stateProtocol;
    const int mode = r.stateMode;
    // These are equality tests, so an lgw or rgw destination, or mask 0, matches neither flag and
    // falls through to the final false.
    const bool analog = r.dstAddr == PROTO_ADDR_ALI;
    const bool digital = r.dstAddr == PROTO_ADDR_DLI;

    if (version == 0 && analog && mode == PROTO_STATE_MODE_RADIO) {
        const auto* a = c.find_radio_analog_v1();
        // The header chose this row, but the packet carries another configuration alternative, so
        // nothing of the union is written.
        if (!a)
            return false;
        auto& m = u.ra_config;
        // The lambda's generic parameter takes the element type of the packet's channel list; each
        // record channel gets its type, connection, three AGC/mixer flags and UART settings.
        m.channels_count = copy_channels(a->get_channels(), m.channels, [](const auto& e, s_ra_config_channel& ch) {
            ch.radio_type = u16(e.get_radio_type());
            ch.radio_conn = u16(e.get_radio_conn());
            ch.flag_agc1_tx_state = flag(e.get_agc1_tx());
            ch.flag_agc2_rx_state = flag(e.get_agc2_rx());
            ch.flag_mixer_doc_state = flag(e.get_mixer_doc());
            copy_uart(e.get_uart_config(), ch.uart_config);
        });
        // v1 analog radio keeps one gain table and one pattern for the whole board, not one per
        // channel.
        m.gains_count = copy_gains(a->get_gain_id(), a->get_gain_values(), m.gain);
        m.pattern_size = copy_bytes(a->get_pattern(), m.pattern, PATTERN_SIZE);
        return true;
    }
    if (version == 0 && analog && mode == PROTO_STATE_MODE_GGS) {
        const auto* a = c.find_ggs_analog_v1();
        if (!a)
            return false;
        auto& m = u.ga_config;
        m.wire = u8(a->get_wire());
        m.channels_count = copy_channels(a->get_channels(), m.channels, [](const auto& e, s_ggs_channel_analog_config& ch) {
            // The returned type is 0 when the channel's CHOICE does not hold the alternative of
            // its declared type. Such a channel is kept with type 0 instead of refusing the
            // packet.
            ch.ggs_type_call =
                ProtoZurkDecodeGGSAnalogChannelASN(&ch.settings, e.get_channel(), enum16(e.get_ggs_type_call()));
        });
        m.gains_count = copy_gains(a->get_gain_id(), a->get_gain_values(), m.gain);
        m.pattern_size = copy_bytes(a->get_pattern(), m.pattern, PATTERN_SIZE);
        return true;
    }
    if (version == 0 && digital && mode == PROTO_STATE_MODE_RADIO) {
        const auto* a = c.find_radio_digital_v1();
        if (!a)
            return false;
        auto& m = u.rd_config;
        m.channels_count = copy_channels(a->get_channels(), m.channels, [](const auto& e, s_rd_config_channel& ch) {
            ch.radio_type = u16(e.get_radio_type());
            ch.radio_conn = u16(e.get_radio_conn());
            ch.rc_state = u16(e.get_rc_state());
            ch.radio_call = u16(e.get_radio_call());
            ch.flag_rc_mode = flag(e.get_rc_mode());
            ch.flag_ptt_prio = flag(e.get_ptt_prio());
            ch.flag_sql_prio = flag(e.get_sql_prio());
            // The wire setting is an INTEGER, so it is stored by its low byte, not as a 0/1 flag.
            ch.flag_wire = u8(e.get_wire());
            ch.flag_ng = flag(e.get_noise_gate());
            ch.flag_agc_rx = flag(e.get_agc_rx());
            // SNR travels as decimal text, like the other record decimals.
            ch.snr = decimal(e.get_snr());
            ch.delay_rx = u32(e.get_delay_rx_from_radio());
            ch.delay_tx = u32(e.get_delay_tx_to_radio());
            ch.vad_timeout = u16(e.get_vad_timeout());
            ch.vad_window = u16(e.get_vad_window());
            ch.vad_det_level = u8(e.get_vad_detector_level());
            // Signal and detector levels are the signed 16-bit fields, hence s16 instead of u16.
            ch.signal_level = s16(e.get_signal_level());
            ch.detector_level = s16(e.get_detector_level());
        });
        // The two line settings follow the channels and do not depend on the channel count.
        copy_lines(a->get_lines(), m.line_config);
        return true;
    }
    if (version == 0 && digital && mode == PROTO_STATE_MODE_GGS) {
        const auto* a = c.find_ggs_digital_v1();
        if (!a)
            return false;
        auto& m = u.gd_config;
        m.wire = u8(a->get_wire());
        m.channels_count = copy_channels(a->get_channels(), m.channels, [](const auto& e, s_ggs_channel_digital_config& ch) {
            ch.ggs_type_call =
                ProtoZurkDecodeGGSDigitalChannelASN(&ch.settings, e.get_channel(), enum16(e.get_ggs_type_call()));
        });
        copy_lines(a->get_lines(), m.line_config);
        return true;
    }
    // DCON exists only as a version-0 digital row; a DCON mode in version 1 or towards the analog
    // board reaches the final false.
    if (version == 0 && digital && mode == PROTO_STATE_MODE_DCON) {
        const auto* a = c.find_dcon_digital_v1();
        if (!a)
            return false;
        auto& m = u.dcon_dig_config;
        m.channels_count =
            copy_channels(a->get_channels(), m.channels, [](const auto& e, s_dcon_channel_digital_config& ch) {
                ch.type_signal = enum16(e.get_type_signal());
            });
        return true;
    }
    // Protocol state 1 selects the v2 alternatives and the v2 members of the union.
    if (version == 1 && analog && mode == PROTO_STATE_MODE_RADIO) {
        const auto* a = c.find_radio_analog_v2();
        if (!a)
            return false;
        auto& m = u.ra_v2_config;
        m.channels_count =
            copy_channels(a->get_channels(), m.channels, [](const auto& e, s_ra_v2_config_channel& ch) {
                ch.enable = flag(e.get_enable());
                ch.flag_agc1_tx_state = flag(e.get_agc1_tx());
                ch.flag_agc2_rx_state = flag(e.get_agc2_rx());
                ch.flag_mixer_doc_state = flag(e.get_mixer_doc());
                ch.flag_wire = u8(e.get_wire());
                copy_uart(e.get_uart_config(), ch.uart_config);
                // In v2, gains and pattern are kept per channel rather than per board.
                ch.gains_count = copy_gains(e.get_gain_id(), e.get_gain_values(), ch.gain);
                ch.pattern_size = copy_bytes(e.get_pattern(), ch.pattern, PATTERN_SIZE);
            });
        return true;
    }
    if (version == 1 && analog && mode == PROTO_STATE_MODE_GGS) {
        const auto* a = c.find_ggs_analog_v2();
        if (!a)
            return false;
        auto& m = u.ga_v2_config;
        m.channels_count =
            copy_channels(a->get_channels(), m.channels, [](const auto& e, s_v2_ggs_channel_analog_config& ch) {
                // Same rule as in v1: a channel whose CHOICE does not match its type is stored
                // with type 0.
                ch.ggs_type_call = ProtoZurkDecodeGGSAnalogChannelASN(&ch.settings, e.get_channel(),
                                                                      enum16(e.get_ggs_type_call()));
                ch.enable = flag(e.get_enable());
                ch.wire = u8(e.get_wire());
                ch.gains_count = copy_gains(e.get_gain_id(), e.get_gain_values(), ch.gain);
                ch.pattern_size = copy_bytes(e.get_pattern(), ch.pattern, PATTERN_SIZE);
            });
        return true;
    }
    if (version == 1 && digital && mode == PROTO_STATE_MODE_RADIO) {
        const auto* a = c.find_radio_digital_v2();
        if (!a)
            return false;
        auto& m = u.rd_v2_config;
        m.channels_count =
            copy_channels(a->get_channels(), m.channels, [](const auto& e, s_rd_v2_config_channel& ch) {
                ch.enable = flag(e.get_enable());
                ch.flag_rc_mode = flag(e.get_rc_mode());
                ch.flag_ptt_prio = flag(e.get_ptt_prio());
                ch.flag_sql_prio = flag(e.get_sql_prio());
                ch.flag_wire = u8(e.get_wire());
                ch.flag_agc_rx = flag(e.get_agc_rx());
                ch.flag_ng = flag(e.get_noise_gate());
                ch.snr = decimal(e.get_snr());
                ch.delay_rx = u32(e.get_delay_rx_from_radio());
                ch.delay_tx = u32(e.get_delay_tx_to_radio());
                ch.radio_call = u16(e.get_radio_call());
                ch.rc_state = u16(e.get_rc_state());
                ch.vad_timeout = u16(e.get_vad_timeout());
                ch.vad_window = u16(e.get_vad_window());
                ch.vad_det_level = u8(e.get_vad_detector_level());
                ch.detector_level = s16(e.get_detector_level());
                ch.signal_level = s16(e.get_signal_level());
                // v2 digital radio channels add three gains that the v1 row does not have.
                ch.gain_tx = u8(e.get_gain_tx());
                ch.gain_rx = u8(e.get_gain_rx());
                ch.gain_sh = u8(e.get_gain_sh());
            });
        copy_lines(a->get_lines(), m.line_config);
        return true;
    }
    if (version == 1 && digital && mode == PROTO_STATE_MODE_GGS) {
        const auto* a = c.find_ggs_digital_v2();
        if (!a)
            return false;
        auto& m = u.gd_v2_config;
        m.channels_count =
            copy_channels(a->get_channels(), m.channels, [](const auto& e, s_v2_ggs_channel_digital_config& ch) {
                ch.ggs_type_call = ProtoZurkDecodeGGSDigitalChannelASN(&ch.settings, e.get_channel(),
                                                                       enum16(e.get_ggs_type_call()));
                ch.enable = flag(e.get_enable());
                ch.wire = u8(e.get_wire());
                ch.gain_tx = u8(e.get_gain_tx());
                ch.gain_rx = u8(e.get_gain_rx());
            });
        copy_lines(a->get_lines(), m.line_config);
        return true;
    }
    // No row matched, for example version 0 with an analog destination in DCON mode, or any
    // version above 1.
    return false;
}

// ---- radio command and state ----

bool rad_command(const ZURKGW::ProtoZurkPacketPayloadGWRadCommand& a, s_rad_command& m)
{
    m.channel = u8(a.get_channel());
    // The command number is read first; it tells which payload alternative must be present.
    const int command = a.get_command().asInt();
    const auto& payload = a.get_payload();
    // Only three commands carry an inner payload that is checked. Any other command number is
    // accepted, and its payload is ignored.
    switch (command) {
    case RAD_CMD_PTT_ON: {
        const auto* bytes = payload.find_pttOn();
        if (!bytes)
            return false;
        // PTT parameters are capped at PARAM_SIZE bytes, and the size says how many were copied.
        m.ptt.param_size = copy_bytes(bytes->get_payload(), m.ptt.param, PARAM_SIZE);
        break;
    }
    case RAD_CMD_RS485_CMD: {
        const auto* bytes = payload.find_rs485Cmd();
        if (!bytes)
            return false;
        m.rs485_cmd.payload_size = copy_bytes(bytes->get_payload(), m.rs485_cmd.payload, BLOCK_SIZE);
        break;
    }
    case RAD_CMD_SEL_CH: {
        const auto* s = payload.find_selCh();
        if (!s)
            return false;
        m.select_channel.select_interface = u8(s->get_select_interface());
        m.select_channel.select_channel = u8(s->get_select_channel());
        break;
    }
    default:
        break;
    }
    // The command is stored only after its payload was accepted, as its low byte. An unlisted
    // command number also lands here.
    m.command = static_cast<std::uint8_t>(command);
    return true;
}

bool rad_state(const ZURKGW::ProtoZurkPacketPayloadGWRadState& a, s_rad_state& m)
{
    m.channel = u8(a.get_channel());
    // Select-channel is the one state type that is accepted; any other type is refused even if the
    // select-channel alternative is present.
    const auto* s = a.get_payload().find_selCh();
    if (a.get_type().asInt() != RAD_CMD_SEL_CH || !s)
        return false;
    m.type = RAD_CMD_SEL_CH;
    m.select_channel.select_interface = u8(s->get_select_interface());
    m.select_channel.select_channel = u8(s->get_select_channel());
    return true;
}

// Fills the member of one gateway message; false with the reason when the
// packet is refused.
bool decode_payload(const ZURKGW::ProtoZurkPacket& p, s_data_cmd& r, std::string* why)
{
    using Payload = ZURKGW::ProtoZurkPacketPayload;
    const Payload& in = p.get_payload();
    auto& u = r.payload;

    // The kinds whose payload is Null are not examined.
    switch (r.msgID) {
    case GW_GET_ID:
    case GW_GET_CONFIG:
    case GW_GET_NUMBER:
    case GW_RAD_PTT_OFF:
    case GW_RAD_SH_ON:
    case GW_RAD_SH_OFF:
    case GW_RAD_BSS_ON:
    case GW_RAD_BSS_OFF:
    case GW_RAD_RX_ON:
    case GW_RAD_RX_OFF:
    case GW_RAD_RST_ON:
    case GW_RAD_RST_OFF:
    case GW_RAD_AUX_ON:
    case GW_RAD_AUX_OFF:
        return true;
    default:
        break;
    }

    // One shared reason for each case whose payload alternative is not the message's own.
    const char* mismatch = "payload alternative does not match the message";
    switch (r.msgID) {
    case GW_KEEP_ALIVE: {
        const auto* a = in.find_gw_keep_alive();
        if (!a)
            return refuse(why, mismatch), false;
        // The v2 fields are filled only for protocol state 1 with the v2 alternative present.
        // Otherwise the keep-alive is still accepted, and its union member stays zero.
        if (r.stateProtocol == 1) {
            if (const auto* v2 = a->find_keep_alive_v2()) {
                u.v2_keep_alive.gateway_id = u8(v2->get_gateway_id());
                u.v2_keep_alive.bus_windows_size = u16(v2->get_bus_windows_size());
            }
        }
        return true;
    }
    case GW_SET_CONFIG: {
        const auto* a = in.find_gw_set_config();
        if (!a)
            return refuse(why, mismatch), false;
        // set_config reads the header fields already in r to choose its row.
        if (!set_config(*a, r))
            return refuse(why, "configuration without a row for its version, destination and mode"), false;
        return true;
    }
    case GW_REMOTE_KEEP_ALIVE: {
        const auto* a = in.find_gw_remote_keep_alive();
        if (!a)
            return refuse(why, mismatch), false;
        // State, mode and id are INTEGERs kept by their low bytes.
        u.remote_keep_alive.state = u8(a->get_state());
        u.remote_keep_alive.mode = u8(a->get_mode());
        u.remote_keep_alive.id = u8(a->get_id());
        return true;
    }
    case GW_RAD_PTT_ON: {
        const auto* a = in.find_gw_rad_ptt_on();
        if (!a)
            return refuse(why, mismatch), false;
        u.radio_command.channel = u8(a->get_channel());
        // The channel and up to PARAM_SIZE parameter bytes go into the radio-command member.
        u.radio_command.param_size = copy_bytes(a->get_payload(), u.radio_command.param, PARAM_SIZE);
        return true;
    }
    case GW_RAD_RS485_CMD: {
        const auto* a = in.find_gw_rad_rs485_cmd();
        if (!a)
            return refuse(why, mismatch), false;
        // RS485 bytes are capped at BLOCK_SIZE, and the size is the number copied.
        u.rs485_cmd.payload_size = copy_bytes(a->get_payload(), u.rs485_cmd.payload, BLOCK_SIZE);
        return true;
    }
    case GW_RAD_SELECT_CHANNEL: {
        const auto* a = in.find_gw_rad_select_channel();
        if (!a)
            return refuse(why, mismatch), false;
        u.select_channel.channel = u8(a->get_channel());
        u.select_channel.select_interface = u8(a->get_select_interface());
        u.select_channel.select_channel = u8(a->get_select_channel());
        return true;
    }
    case GW_GGS_COMMAND: {
        const auto* a = in.find_gw_ggs_command();
        if (!a)
            return refuse(why, mismatch), false;
        u.ggs_command.channel = u8(a->get_channel());
        // The call type is an enumeration stored by its number in 16 bits.
        u.ggs_command.ggs_type_call = enum16(a->get_ggs_type_call());
        u.ggs_command.command = enum8(a->get_command());
        u.ggs_command.param_size = copy_bytes(a->get_param(), u.ggs_command.param, PARAM_SIZE);
        return true;
    }
    case GW_GGS_STATE: {
        const auto* a = in.find_gw_ggs_state();
        if (!a)
            return refuse(why, mismatch), false;
        u.ggs_state.channel = u8(a->get_channel());
        // The state is an enumeration, while the error code is a plain INTEGER.
        u.ggs_state.state = enum8(a->get_state());
        u.ggs_state.error = u8(a->get_error());
        return true;
    }
    case GW_DCON_COMMAND: {
        const auto* a = in.find_gw_dcon_command();
        if (!a)
            return refuse(why, mismatch), false;
        u.dcon_command.channel = u8(a->get_channel());
        // The signal type is kept in 16 bits, like the GGS call type.
        u.dcon_command.type_signal = enum16(a->get_type_signal());
        u.dcon_command.command = enum8(a->get_command());
        u.dcon_command.param_size = copy_bytes(a->get_param(), u.dcon_command.param, PARAM_SIZE);
        return true;
    }
    case GW_DCON_STATE: {
        const auto* a = in.find_gw_dcon_state();
        if (!a)
            return refuse(why, mismatch), false;
        u.dcon_state.channel = u8(a->get_channel());
        u.dcon_state.type_signal = enum16(a->get_type_signal());
        u.dcon_state.state = enum8(a->get_state());
        u.dcon_state.error = u8(a->get_error());
        return true;
    }
    case GW_RAD_COMMAND: {
        const auto* a = in.find_gw_rad_command();
        if (!a)
            return refuse(why, mismatch), false;
        // rad_command fails when a PTT, RS485 or select-channel command lacks its matching inner
        // payload.
        if (!rad_command(*a, u.rad_command))
            return refuse(why, "radio command whose payload does not match the command"), false;
        return true;
    }
    case GW_RAD_STATE: {
        const auto* a = in.find_gw_rad_state();
        if (!a)
            return refuse(why, mismatch), false;
        if (!rad_state(*a, u.rad_state))
            return refuse(why, "radio state whose payload does not match the type"), false;
        return true;
    }
    case GW_TEST: {
        const auto* a = in.find_gw_test();
        if (!a)
            return refuse(why, mismatch), false;
        u.test_config.test_mode = u8(a->get_test_mode());
        // The test payload is capped at BLOCK_SIZE bytes.
        u.test_config.payload_size = copy_bytes(a->get_payload(), u.test_config.payload, BLOCK_SIZE);
        return true;
    }
    case GW_CLIENT_P1: {
        const auto* a = in.find_gw_client_p1();
        if (!a)
            return refuse(why, mismatch), false;
        // The P1 packer works on the whole record. A result of zero or below counts as failure,
        // and the packet is refused.
        if (p1_cln_proto_pack(*a, r) <= 0)
            return refuse(why, "P1 client packet that does not pack"), false;
        return true;
    }
    case GW_SHOW_DEBUG: {
        const auto* a = in.find_gw_show_debug();
        if (!a)
            return refuse(why, mismatch), false;
        u.show_debug.trace_num = u16(a->get_trace_num());
        return true;
    }
    case GW_SET_DEBUG: {
        const auto* a = in.find_gw_set_debug();
        if (!a)
            return refuse(why, mismatch), false;
        u.set_debug.debug_num = u16(a->get_debug_num());
        return true;
    }
    case GW_GET_INFO: {
        const auto* a = in.find_gw_get_info();
        if (!a)
            return refuse(why, mismatch), false;
        // The request code is stored by its enumeration number.
        u.get_info.request_code = enum16(a->get_request_code());
        return true;
    }
    case GW_SERVICE_CMD: {
        const auto* a = in.find_gw_service_cmd();
        if (!a)
            return refuse(why, mismatch), false;
        u.service_command.command = enum8(a->get_command());
        return true;
    }
    default:
        // Every msgID not listed above, board messages included, is refused here. The Null-payload
        // kinds were already accepted in the first switch.
        return refuse(why, "not a gateway message"), false;
    }
}

} // namespace

bool ProtoZurkDecodeASN(const ZURKGW::ProtoZurkPacket& packet, s_data_cmd& record, std::string* why)
{
    // A record reused for every packet must not carry the fields of an earlier
    // one into this one: a malformed packet would repeat them on the line.
    std::memset(&record, 0, sizeof record);
    // The header goes first because decode_payload switches on r.msgID, and set_config reads
    // stateProtocol, stateMode and dstAddr.
    decode_header(packet, record);
    // When this returns false, the header is already written and the record is partly filled, so
    // callers must drop it rather than send it.
    return decode_payload(packet, record, why);
}

} // namespace zurkgw
