// The digital board's configurations (GW_SET_CONFIG to it, DLI_SET_CONFIG
// from it) for a radio device (stateMode 1), a GGS device (stateMode 2) and a
// DCON device (stateMode 3), and the two digital lines' settings that close
// every layout but the DCON one.
//
// Version 1, radio: one 40-byte block per channel and no count in front; the
// line bytes sit inside the block (offsets 27 to 35).
// Version 1, GGS: channels_count, wire, per channel type (2), S and S bytes
// of signalling settings, then the line bytes.
// DCON, both versions: channels_count, per channel type_signal (2) and a
// settings count with that many bytes (none on transmit).
// Version 2, radio: channels_count, per channel the byte 0 (switched off) or
// 30 and 30 bytes, then the line bytes.
// Version 2, GGS: channels_count, per channel 0 or L = S + 6 and L bytes
// (wire, type, S, the settings, gain_tx, gain_rx), then the line bytes.
//
// detector_level comes before signal_level on the wire in both versions; the
// records of the two versions hold them in opposite orders.
//
// The receivers check every count against its array (CONVERT_BAD_PARAM) and
// every record, settings block and the line bytes against the bytes actually
// left in the payload (CONVERT_NOT_ENOUGHT_PAYLOAD_DATA): the totals the
// boards compare with the payload leave out the records' length bytes, so
// they alone do not keep a reader inside it.

#include "lineif/config_channels.h"
#include "lineif/config_support.h"
#include "lineif/convert.h"
#include "lineif/convert_support.h"

namespace lineif {

using namespace detail;

namespace {

constexpr int RD_BLOCK_SIZE = 40;
constexpr int RD_BLOCK_LINES = 27;  // offset of the line bytes in a version 1 radio block
constexpr int RD_V2_LENGTH = 30;    // L of a switched-on version 2 radio record
constexpr int GD_V2_LEAST_LENGTH = 6;
constexpr int V2_LEAST_PAYLOAD = 10; // a count byte and the line bytes
constexpr int GD_V2_LEAST_CAPACITY = 74;
constexpr int DCON_RECORD_SIZE = 3;

// Offsets 1 to 9 and 14 to 26 of a radio channel, laid out alike in both
// versions (offset 0 holds the flags, 10 to 13 differ).
template <class Channel> void put_radio_common(const Channel& ch, unsigned char* b)
{
    b[1] = 0;
    putf(b + 2, ch.snr);
    put32(b + 6, ch.delay_rx);
    put16(b + 14, ch.radio_call);
    put16(b + 16, ch.rc_state);
    put16(b + 18, ch.vad_timeout);
    put16(b + 20, ch.vad_window);
    b[22] = ch.vad_det_level;
    put16(b + 23, static_cast<std::uint16_t>(ch.detector_level));
    put16(b + 25, static_cast<std::uint16_t>(ch.signal_level));
}

template <class Channel> void get_radio_common(const unsigned char* b, Channel& ch)
{
    ch.snr = getf(b + 2);
    ch.delay_rx = get32(b + 6);
    ch.radio_call = get16(b + 14);
    ch.rc_state = get16(b + 16);
    ch.vad_timeout = get16(b + 18);
    ch.vad_window = get16(b + 20);
    ch.vad_det_level = b[22];
    ch.detector_level = static_cast<std::int16_t>(get16(b + 23));
    ch.signal_level = static_cast<std::int16_t>(get16(b + 25));
}

// ---- radio, version 1 ----

int trans_rd_config(const s_rd_config& c, unsigned char* out, int capacity)
{
    const int n = channels_to_send(c.channels_count, c.channels);
    if (n < 0)
        return n;
    if (RD_BLOCK_SIZE * n > capacity)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    for (int i = 0; i < n; ++i) {
        const s_rd_config_channel& ch = c.channels[i];
        unsigned char* b = out + RD_BLOCK_SIZE * i;
        b[0] = static_cast<unsigned char>(
            bit_of_nonzero(ch.flag_rc_mode, 1) | bit_of_nonzero(ch.flag_ptt_prio, 2) |
            bit_of_nonzero(ch.flag_sql_prio, 3) | bit_of_nonzero(ch.flag_wire, 4) |
            bit_of_nonzero(ch.flag_ng, 6) | bit_of_nonzero(ch.flag_agc_rx, 7));
        put_radio_common(ch, b);
        put16(b + 10, ch.radio_type);
        put16(b + 12, ch.radio_conn);
        trans_digital_lines(c.line_config, b + RD_BLOCK_LINES, RD_BLOCK_SIZE - RD_BLOCK_LINES);
        put32(b + 36, ch.delay_tx);
    }
    return RD_BLOCK_SIZE * n;
}

int recv_rd_config(const unsigned char* p, int size, s_rd_config& c)
{
    c.channels_count = 1;
    if (size < RD_BLOCK_SIZE)
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    s_rd_config_channel& ch = c.channels[0];
    ch.flag_rc_mode = flag_at(p[0], 1);
    ch.flag_ptt_prio = flag_at(p[0], 2);
    ch.flag_sql_prio = flag_at(p[0], 3);
    ch.flag_wire = flag_at(p[0], 4);
    ch.flag_ng = flag_at(p[0], 6);
    ch.flag_agc_rx = flag_at(p[0], 7);
    get_radio_common(p, ch);
    ch.radio_type = get16(p + 10);
    ch.radio_conn = get16(p + 12);
    recv_digital_lines(c.line_config, p + RD_BLOCK_LINES, RD_BLOCK_SIZE - RD_BLOCK_LINES);
    ch.delay_tx = get32(p + 36);
    return CONVERT_OK;
}

// ---- GGS, version 1 ----

int trans_gd_config(const s_gd_config& c, unsigned char* out, int capacity)
{
    if (capacity < 2)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    const int n = channels_to_send(c.channels_count, c.channels);
    if (n < 0)
        return n;
    out[0] = c.channels_count;
    out[1] = c.wire;
    // Room for every channel of the largest settings and the lines.
    if (32 * n + 11 > capacity)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    int pos = 2;
    for (int i = 0; i < n; ++i) {
        const int written = trans_ggs_channel_digital(&c.channels[i], out + pos, capacity - pos);
        if (written < 0)
            return written;
        pos += written;
    }
    const int lines = trans_digital_lines(c.line_config, out + pos, capacity - pos);
    if (lines < 0)
        return lines;
    return even_or_no_memory(pos + lines, capacity);
}

int recv_gd_config(const unsigned char* p, int size, s_gd_config& c)
{
    const int n = take_channels_count(p, size, 2, c.channels, c.channels_count);
    if (n < 0)
        return n;
    c.wire = p[1];
    int least = 2 + 3 * n;
    if (size < least)
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    int pos = 2;
    for (int i = 0; i < n; ++i) {
        const std::uint16_t type = get16(p + pos);
        const int length = p[pos + 2];
        least += length;
        if (size < least)
            return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
        const int status =
            recv_u_ggs_channel_digital(&c.channels[i].settings, type, p + pos + 3, length);
        if (status != CONVERT_OK)
            return status;
        c.channels[i].ggs_type_call = type;
        pos += 3 + length;
    }
    return recv_digital_lines(c.line_config, p + pos, size - pos);
}

// ---- DCON, both versions ----

int trans_dcon_config(const s_dcon_dig_config& c, unsigned char* out, int capacity)
{
    if (capacity < 1)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    const int n = channels_to_send(c.channels_count, c.channels);
    if (n < 0)
        return n;
    out[0] = c.channels_count;
    if (DCON_RECORD_SIZE * n + 1 > capacity)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    // A record that fails is not counted (the next one takes its place), the
    // rest are still written, and the last failure is the result.
    int pos = 1;
    int failure = CONVERT_OK;
    for (int i = 0; i < n; ++i) {
        const int written = trans_dcon_channel_digital(&c.channels[i], out + pos, capacity - pos);
        if (written < 0)
            failure = written;
        else
            pos += written;
    }
    return failure != CONVERT_OK ? failure : even_or_no_memory(pos, capacity);
}

int recv_dcon_config(const unsigned char* p, int size, s_dcon_dig_config& c)
{
    const int n = take_channels_count(p, size, 1, c.channels, c.channels_count);
    if (n < 0)
        return n;
    int least = 1 + DCON_RECORD_SIZE * n;
    if (size < least)
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    int pos = 1;
    for (int i = 0; i < n; ++i) {
        const std::uint16_t type = get16(p + pos);
        const int length = p[pos + 2];
        least += length;
        if (size < least)
            return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
        const int status = recv_dcon_channel_digital(&c.channels[i], type, p + pos + 3, length);
        if (status != CONVERT_OK)
            return status;
        pos += DCON_RECORD_SIZE + length; // the settings bytes are skipped
    }
    return CONVERT_OK;
}

// ---- radio, version 2 ----

int trans_rd_v2_config(const s_rd_v2_config& c, unsigned char* out, int capacity)
{
    if (capacity < V2_LEAST_PAYLOAD)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    const int n = channels_to_send(c.channels_count, c.channels);
    if (n < 0)
        return n;
    out[0] = c.channels_count;
    int pos = 1;
    for (int i = 0; i < n; ++i) {
        const s_rd_v2_config_channel& ch = c.channels[i];
        if (ch.enable == 0) {
            if (pos >= capacity)
                return CONVERT_NOT_ENOUGHT_MEMORY;
            out[pos++] = 0;
            continue;
        }
        if (1 + RD_V2_LENGTH > capacity - pos)
            return CONVERT_NOT_ENOUGHT_MEMORY;
        unsigned char* b = out + pos + 1;
        out[pos] = RD_V2_LENGTH;
        b[0] = static_cast<unsigned char>(
            bit_of_nonzero(ch.flag_rc_mode, 0) | bit_of_nonzero(ch.flag_ptt_prio, 1) |
            bit_of_nonzero(ch.flag_sql_prio, 2) | bit_of_nonzero(ch.flag_wire, 3) |
            bit_of_nonzero(ch.flag_agc_rx, 4) | bit_of_nonzero(ch.flag_ng, 5));
        put_radio_common(ch, b);
        put32(b + 10, ch.delay_tx);
        b[27] = ch.gain_tx;
        b[28] = ch.gain_rx;
        b[29] = ch.gain_sh;
        pos += 1 + RD_V2_LENGTH;
    }
    const int lines = trans_digital_lines(c.line_config, out + pos, capacity - pos);
    if (lines < 0)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    return even_or_no_memory(pos + lines, capacity);
}

void get_rd_v2_record(const unsigned char* b, s_rd_v2_config_channel& ch)
{
    ch.enable = 1;
    ch.flag_rc_mode = flag_at(b[0], 0);
    ch.flag_ptt_prio = flag_at(b[0], 1);
    ch.flag_sql_prio = flag_at(b[0], 2);
    ch.flag_wire = flag_at(b[0], 3);
    ch.flag_agc_rx = flag_at(b[0], 4);
    ch.flag_ng = flag_at(b[0], 5);
    get_radio_common(b, ch);
    ch.delay_tx = get32(b + 10);
    ch.gain_tx = b[27];
    ch.gain_rx = b[28];
    ch.gain_sh = b[29];
}

int recv_rd_v2_config(const unsigned char* p, int size, s_rd_v2_config& c)
{
    const int n = take_channels_count(p, size, V2_LEAST_PAYLOAD, c.channels, c.channels_count);
    if (n < 0)
        return n;
    // The boards' total: ten bytes and the non-zero lengths, not the length
    // bytes themselves. Kept, and each record also checked against what is
    // really left.
    int total = V2_LEAST_PAYLOAD;
    bool short_payload = false;
    int pos = 1;
    for (int i = 0; i < n; ++i) {
        s_rd_v2_config_channel& ch = c.channels[i];
        std::memset(&ch, 0, sizeof ch);
        if (pos >= size)
            return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
        const int length = p[pos];
        total += length;
        const bool held = size - pos - 1 >= RD_V2_LENGTH;
        if (length >= RD_V2_LENGTH && total <= size && held) {
            get_rd_v2_record(p + pos + 1, ch);
            pos += 1 + RD_V2_LENGTH;
            continue;
        }
        // Anything else is a switched-off channel of one byte.
        if (length >= RD_V2_LENGTH && !held)
            short_payload = true;
        pos += 1;
    }
    if (total > size || short_payload)
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    return recv_digital_lines(c.line_config, p + pos, size - pos);
}

// ---- GGS, version 2 ----

int trans_gd_v2_config(const s_gd_v2_config& c, unsigned char* out, int capacity)
{
    // Room for two channels of the largest settings and the lines.
    if (capacity < GD_V2_LEAST_CAPACITY)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    const int n = channels_to_send(c.channels_count, c.channels);
    if (n < 0)
        return n;
    out[0] = c.channels_count;
    int pos = 1;
    for (int i = 0; i < n; ++i) {
        if (c.channels[i].enable == 0) {
            out[pos++] = 0;
            continue;
        }
        const int length =
            trans_v2_ggs_channel_digital(&c.channels[i], out + pos + 1, capacity - pos - 1);
        if (length < 0)
            return length;
        out[pos] = static_cast<unsigned char>(length);
        pos += 1 + length;
    }
    const int lines = trans_digital_lines(c.line_config, out + pos, capacity - pos);
    if (lines < 0)
        return lines;
    return even_or_no_memory(pos + lines, capacity);
}

int recv_gd_v2_config(const unsigned char* p, int size, s_gd_v2_config& c)
{
    const int n = take_channels_count(p, size, V2_LEAST_PAYLOAD, c.channels, c.channels_count);
    if (n < 0)
        return n;
    int pos = 1;
    for (int i = 0; i < n; ++i) {
        s_v2_ggs_channel_digital_config& ch = c.channels[i];
        std::memset(&ch, 0, sizeof ch);
        if (pos >= size)
            return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
        const int length = p[pos];
        if (length == 0) {
            pos += 1;
            continue;
        }
        if (length < GD_V2_LEAST_LENGTH || size - pos - 1 < length)
            return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
        const unsigned char* r = p + pos + 1;
        const std::uint16_t type = get16(r + 1);
        const int settings = r[3];
        // The settings and both gains must lie inside the record.
        if (settings > length - GD_V2_LEAST_LENGTH)
            return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
        const int status = recv_u_ggs_channel_digital(&ch.settings, type, r + 4, settings);
        if (status != CONVERT_OK)
            return status;
        ch.gain_tx = r[4 + settings];
        ch.gain_rx = r[5 + settings];
        ch.enable = 1;
        ch.ggs_type_call = type;
        ch.wire = r[0];
        pos += 1 + length;
    }
    return recv_digital_lines(c.line_config, p + pos, size - pos);
}

// ---- by device kind ----

int recv_digital_config(const unsigned char* p, int size, s_data_cmd& r)
{
    switch (r.stateMode) {
    case PROTO_STATE_MODE_RADIO:
        return recv_rd_config(p, size, r.payload.rd_config);
    case PROTO_STATE_MODE_GGS:
        return recv_gd_config(p, size, r.payload.gd_config);
    case PROTO_STATE_MODE_DCON:
        return recv_dcon_config(p, size, r.payload.dcon_dig_config);
    default:
        return CONVERT_BAD_MODE;
    }
}

int trans_digital_config(const s_data_cmd& r, unsigned char* out, int capacity)
{
    switch (r.stateMode) {
    case PROTO_STATE_MODE_RADIO:
        return trans_rd_config(r.payload.rd_config, out, capacity);
    case PROTO_STATE_MODE_GGS:
        return trans_gd_config(r.payload.gd_config, out, capacity);
    case PROTO_STATE_MODE_DCON:
        return trans_dcon_config(r.payload.dcon_dig_config, out, capacity);
    default:
        return CONVERT_BAD_MODE;
    }
}

// Version 2 changes the radio and GGS layouts only: a DCON configuration
// keeps its version 1 layout.
int recv_v2_digital_config(const unsigned char* p, int size, s_data_cmd& r)
{
    switch (r.stateMode) {
    case PROTO_STATE_MODE_RADIO:
        return recv_rd_v2_config(p, size, r.payload.rd_v2_config);
    case PROTO_STATE_MODE_GGS:
        return recv_gd_v2_config(p, size, r.payload.gd_v2_config);
    default:
        return recv_digital_config(p, size, r);
    }
}

int trans_v2_digital_config(const s_data_cmd& r, unsigned char* out, int capacity)
{
    switch (r.stateMode) {
    case PROTO_STATE_MODE_RADIO:
        return trans_rd_v2_config(r.payload.rd_v2_config, out, capacity);
    case PROTO_STATE_MODE_GGS:
        return trans_gd_v2_config(r.payload.gd_v2_config, out, capacity);
    default:
        return trans_digital_config(r, out, capacity);
    }
}

} // namespace

int trans_digital_lines(const s_digital_lines_config* lines, unsigned char* out, int capacity)
{
    if (lines == nullptr || out == nullptr || capacity < DIGITAL_LINES_SIZE)
        return CONVERT_ERROR;
    putf(out, lines[0].line_echo_threshold);
    putf(out + 4, lines[1].line_echo_threshold);
    out[8] = static_cast<unsigned char>(bit_of_nonzero(lines[0].line_control, 0) |
                                        bit_of_nonzero(lines[1].line_control, 1));
    return DIGITAL_LINES_SIZE;
}

int recv_digital_lines(s_digital_lines_config* lines, const unsigned char* data, int length)
{
    if (lines == nullptr || data == nullptr)
        return CONVERT_BAD_PARAM;
    if (length < DIGITAL_LINES_SIZE)
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    lines[0].line_echo_threshold = getf(data);
    lines[1].line_echo_threshold = getf(data + 4);
    lines[0].line_control = flag_at(data[8], 0);
    lines[1].line_control = flag_at(data[8], 1);
    return CONVERT_OK;
}

int trans_ggs_channel_digital(const s_ggs_channel_digital_config* channel, unsigned char* out,
                              int capacity)
{
    if (channel == nullptr || out == nullptr || capacity < 32)
        return CONVERT_ERROR;
    return put_ggs_type_and_settings(channel->ggs_type_call, channel->settings,
                                     trans_u_ggs_channel_digital, out, capacity);
}

int trans_v2_ggs_channel_digital(const s_v2_ggs_channel_digital_config* channel,
                                 unsigned char* out, int capacity)
{
    if (channel == nullptr || out == nullptr || capacity < 32)
        return CONVERT_ERROR;
    const s_v2_ggs_channel_digital_config& ch = *channel;
    out[0] = ch.wire;
    put16(out + 1, ch.ggs_type_call);
    const int settings =
        trans_u_ggs_channel_digital(&ch.settings, ch.ggs_type_call, out + 4, capacity - 4);
    if (settings < 0)
        return settings;
    if (settings + GD_V2_LEAST_LENGTH > capacity)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    out[3] = static_cast<unsigned char>(settings);
    out[4 + settings] = ch.gain_tx;
    out[5 + settings] = ch.gain_rx;
    return settings + GD_V2_LEAST_LENGTH;
}

int trans_dcon_channel_digital(const s_dcon_channel_digital_config* channel, unsigned char* out,
                               int capacity)
{
    if (channel == nullptr || out == nullptr || capacity < 32)
        return CONVERT_ERROR;
    put16(out, channel->type_signal);
    out[2] = 0;
    return channel->type_signal > 1 ? CONVERT_BAD_PARAM : DCON_RECORD_SIZE;
}

int recv_dcon_channel_digital(s_dcon_channel_digital_config* channel, std::uint16_t type,
                              const unsigned char* data, int)
{
    if (channel == nullptr || data == nullptr)
        return CONVERT_ERROR;
    channel->type_signal = type;
    return type > 1 ? CONVERT_BAD_PARAM : CONVERT_OK;
}

LINEIF_RECV(digital_config, recv_digital_config)
LINEIF_TRANS(digital_config, trans_digital_config)
LINEIF_RECV(v2_digital_config, recv_v2_digital_config)
LINEIF_TRANS(v2_digital_config, trans_v2_digital_config)

} // namespace lineif
