// GW_SET_CONFIG's choice between the analog and the digital layout, and the
// analog board's configurations (GW_SET_CONFIG to it, ALI_SET_CONFIG from it)
// for a radio device (stateMode 1) and a GGS device (stateMode 2).
//
// Version 1, radio: per channel 5 bytes (flags: bit 0 agc1_tx, bit 1 agc2_rx,
// bit 2 mixer_doc; radio_type; radio_conn), the board's gains (count g, g
// pairs of identifier and value) and pattern (size p, p bytes), then 8 bytes
// of serial-port settings per channel, which older boards leave out. There is
// no channel count on the wire: a receiver reads one channel.
//
// Version 1, GGS: channels_count, wire, per channel type (2), L and L bytes of
// signalling settings, then the board's gains and pattern.
//
// Version 2, radio: channels_count, then per channel either the byte 0
// (switched off) or L = 2g + p + 11 and L bytes: flags (bit 3 wire), g, the
// pairs, p, the pattern, the serial port.
//
// Version 2, GGS: channels_count, then per channel either 0 or L and L bytes:
// wire, type (2), S, S bytes of settings, g, the pairs, p, the pattern.
//
// In version 1 the gains and pattern belong to the board, in version 2 to
// each channel. Every count read from the wire is checked against the array
// it fills before anything is stored (CONVERT_BAD_PARAM) and every length
// against the bytes that are left (CONVERT_NOT_ENOUGHT_PAYLOAD_DATA); a
// transmitter refuses counts its record's arrays cannot hold the same way.

#include "lineif/config_channels.h"
#include "lineif/config_support.h"
#include "lineif/convert.h"
#include "lineif/convert_support.h"

namespace lineif {

using namespace detail;

namespace {

constexpr int RADIO_CHANNEL_SIZE = 5;
constexpr int UART_SIZE = 8;
// L of a switched-on version 2 radio record without gains and pattern.
constexpr int V2_RADIO_EMPTY_LENGTH = 11;
constexpr int V2_GGS_LEAST_LENGTH = 6;    // L of a switched-on GGS record without settings
constexpr int V2_GGS_LEAST_CAPACITY = 213;

// ---- the gains and the pattern ----

// g, then g pairs; N pairs at most.
template <int N>
int put_gains(std::uint8_t count, const gain<N>& g, unsigned char* out, int room)
{
    if (count > N)
        return CONVERT_BAD_PARAM;
    if (1 + 2 * count > room)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    out[0] = count;
    for (int i = 0; i < count; ++i) {
        out[1 + 2 * i] = g.rows[0][i];
        out[2 + 2 * i] = g.rows[1][i];
    }
    return 1 + 2 * count;
}

template <int N> void get_pairs(const unsigned char* in, int count, gain<N>& g)
{
    for (int i = 0; i < count; ++i) {
        g.rows[0][i] = in[2 * i];
        g.rows[1][i] = in[2 * i + 1];
    }
}

// p, then p bytes.
int put_pattern(std::uint8_t size, const std::uint8_t* pattern, unsigned char* out, int room)
{
    if (size > PATTERN_SIZE)
        return CONVERT_BAD_PARAM;
    if (1 + size > room)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    out[0] = size;
    std::memcpy(out + 1, pattern, size);
    return 1 + size;
}

// The board's gains and pattern of version 1, from `pos`: the new position,
// or a status. A payload that ends before the end of the pattern is short.
template <class Config>
int get_gains_and_pattern(const unsigned char* p, int size, int pos, Config& c)
{
    if (pos >= size)
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    const int g = p[pos++];
    if (g > GAINS_V1)
        return CONVERT_BAD_PARAM;
    if (size - pos < 2 * g)
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    c.gains_count = static_cast<std::uint8_t>(g);
    get_pairs(p + pos, g, c.gain);
    pos += 2 * g;
    if (pos >= size)
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    const int n = p[pos++];
    if (n > PATTERN_SIZE)
        return CONVERT_BAD_PARAM;
    if (size - pos < n)
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    c.pattern_size = static_cast<std::uint8_t>(n);
    std::memcpy(c.pattern, p + pos, n);
    return pos + n;
}

template <class Config>
int put_gains_and_pattern(const Config& c, unsigned char* out, int pos, int capacity)
{
    const int gains = put_gains(c.gains_count, c.gain, out + pos, capacity - pos);
    if (gains < 0)
        return gains;
    pos += gains;
    const int pattern = put_pattern(c.pattern_size, c.pattern, out + pos, capacity - pos);
    return pattern < 0 ? pattern : pos + pattern;
}

void put_uart(const uart_config& u, unsigned char* out)
{
    put32(out, u.baud);
    out[4] = u.data_bits;
    out[5] = u.parity_bit;
    out[6] = u.stop_bits;
    out[7] = u.mode;
}

void get_uart(const unsigned char* in, uart_config& u)
{
    u.baud = get32(in);
    u.data_bits = in[4];
    u.parity_bit = in[5];
    u.stop_bits = in[6];
    u.mode = in[7];
}

// ---- radio, version 1 ----

int trans_ra_config(const s_ra_config& c, unsigned char* out, int capacity)
{
    const int n = channels_to_send(c.channels_count, c.channels);
    if (n < 0)
        return n;
    if (RADIO_CHANNEL_SIZE * n > capacity)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    int pos = 0;
    for (int i = 0; i < n; ++i, pos += RADIO_CHANNEL_SIZE) {
        const s_ra_config_channel& ch = c.channels[i];
        out[pos] = static_cast<unsigned char>(bit_of_nonzero(ch.flag_agc1_tx_state, 0) |
                                              bit_of_nonzero(ch.flag_agc2_rx_state, 1) |
                                              bit_of_nonzero(ch.flag_mixer_doc_state, 2));
        put16(out + pos + 1, ch.radio_type);
        put16(out + pos + 3, ch.radio_conn);
    }
    pos = put_gains_and_pattern(c, out, pos, capacity);
    if (pos < 0)
        return pos;
    // The serial-port settings go only where they fit: boards that predate
    // them take the shorter payload.
    if (UART_SIZE * n <= capacity - pos)
        for (int i = 0; i < n; ++i, pos += UART_SIZE)
            put_uart(c.channels[i].uart_config, out + pos);
    return even_or_no_memory(pos, capacity);
}

int recv_ra_config(const unsigned char* p, int size, s_ra_config& c)
{
    c.channels_count = 1;
    if (size < RADIO_CHANNEL_SIZE)
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    s_ra_config_channel& ch = c.channels[0];
    ch.flag_agc1_tx_state = flag_at(p[0], 0);
    ch.flag_agc2_rx_state = flag_at(p[0], 1);
    ch.flag_mixer_doc_state = flag_at(p[0], 2);
    ch.radio_type = get16(p + 1);
    ch.radio_conn = get16(p + 3);
    ch.uart_config = uart_config{};
    const int pos = get_gains_and_pattern(p, size, RADIO_CHANNEL_SIZE, c);
    if (pos < 0)
        return pos;
    if (size - pos >= UART_SIZE)
        get_uart(p + pos, ch.uart_config);
    return CONVERT_OK;
}

// ---- GGS, version 1 ----

int trans_ga_config(const s_ga_config& c, unsigned char* out, int capacity)
{
    if (capacity < 2)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    const int n = channels_to_send(c.channels_count, c.channels);
    if (n < 0)
        return n;
    out[0] = c.channels_count;
    out[1] = c.wire;
    int pos = 2;
    for (int i = 0; i < n; ++i) {
        const int written = trans_ggs_channel_analog(&c.channels[i], out + pos, capacity - pos);
        if (written < 0)
            return written;
        pos += written;
    }
    pos = put_gains_and_pattern(c, out, pos, capacity);
    return pos < 0 ? pos : even_or_no_memory(pos, capacity);
}

int recv_ga_config(const unsigned char* p, int size, s_ga_config& c)
{
    const int n = take_channels_count(p, size, 2, c.channels, c.channels_count);
    if (n < 0)
        return n;
    c.wire = p[1];
    // The 3-byte heads of all channels first, then each channel's settings.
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
            recv_u_ggs_channel_analog(&c.channels[i].settings, type, p + pos + 3, length);
        if (status != CONVERT_OK)
            return status;
        c.channels[i].ggs_type_call = type;
        pos += 3 + length;
    }
    const int end = get_gains_and_pattern(p, size, pos, c);
    return end < 0 ? end : CONVERT_OK;
}

// ---- radio, version 2 ----

int trans_ra_v2_config(const s_ra_v2_config& c, unsigned char* out, int capacity)
{
    if (capacity < 1)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    const int n = channels_to_send(c.channels_count, c.channels);
    if (n < 0)
        return n;
    out[0] = c.channels_count;
    int pos = 1;
    for (int i = 0; i < n; ++i) {
        const s_ra_v2_config_channel& ch = c.channels[i];
        if (pos >= capacity)
            return CONVERT_NOT_ENOUGHT_MEMORY;
        if (ch.enable == 0) {
            out[pos++] = 0;
            continue;
        }
        if (ch.gains_count > GAINS_V2 || ch.pattern_size > PATTERN_SIZE)
            return CONVERT_BAD_PARAM;
        const int length = 2 * ch.gains_count + ch.pattern_size + V2_RADIO_EMPTY_LENGTH;
        if (1 + length > capacity - pos)
            return CONVERT_NOT_ENOUGHT_MEMORY;
        out[pos++] = static_cast<unsigned char>(length);
        out[pos++] = static_cast<unsigned char>(
            bit_of_nonzero(ch.flag_agc1_tx_state, 0) | bit_of_nonzero(ch.flag_agc2_rx_state, 1) |
            bit_of_nonzero(ch.flag_mixer_doc_state, 2) | bit_of_nonzero(ch.flag_wire, 3));
        pos = put_gains_and_pattern(ch, out, pos, capacity);
        if (pos < 0)
            return pos;
        put_uart(ch.uart_config, out + pos);
        pos += UART_SIZE;
    }
    return even_or_no_memory(pos, capacity);
}

// One switched-on radio record of L bytes at `r`, the payload holding them.
// A record too short for its gains or pattern leaves the channel switched off.
int recv_ra_v2_record(const unsigned char* r, int length, s_ra_v2_config_channel& ch)
{
    ch.enable = 1;
    ch.flag_agc1_tx_state = flag_at(r[0], 0);
    ch.flag_agc2_rx_state = flag_at(r[0], 1);
    ch.flag_mixer_doc_state = flag_at(r[0], 2);
    ch.flag_wire = flag_at(r[0], 3);
    const int g = r[1];
    if (g > GAINS_V2)
        return CONVERT_BAD_PARAM;
    ch.gains_count = static_cast<std::uint8_t>(g);
    if (length < 2 * g + V2_RADIO_EMPTY_LENGTH) {
        ch.enable = 0;
        return CONVERT_OK;
    }
    get_pairs(r + 2, g, ch.gain);
    const int n = r[2 + 2 * g];
    if (n > PATTERN_SIZE)
        return CONVERT_BAD_PARAM;
    ch.pattern_size = static_cast<std::uint8_t>(n);
    if (length < 2 * g + V2_RADIO_EMPTY_LENGTH + n) {
        ch.enable = 0;
        return CONVERT_OK;
    }
    std::memcpy(ch.pattern, r + 3 + 2 * g, n);
    get_uart(r + 3 + 2 * g + n, ch.uart_config);
    return CONVERT_OK;
}

int recv_ra_v2_config(const unsigned char* p, int size, s_ra_v2_config& c)
{
    const int n = take_channels_count(p, size, 1, c.channels, c.channels_count);
    if (n < 0)
        return n;
    // A payload without room for a byte per channel carries no records.
    if (size < n + 1)
        return CONVERT_OK;
    int pos = 1;
    for (int i = 0; i < n; ++i) {
        s_ra_v2_config_channel& ch = c.channels[i];
        std::memset(&ch, 0, sizeof ch);
        if (pos >= size)
            return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
        const int length = p[pos];
        // Below the least switched-on length a record is its length byte alone.
        if (length < V2_RADIO_EMPTY_LENGTH) {
            pos += 1;
            continue;
        }
        if (size - pos - 1 < length)
            return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
        const int status = recv_ra_v2_record(p + pos + 1, length, ch);
        if (status != CONVERT_OK)
            return status;
        pos += 1 + length;
    }
    return CONVERT_OK;
}

// ---- GGS, version 2 ----

int recv_ga_v2_record(const unsigned char* r, int length, s_v2_ggs_channel_analog_config& ch)
{
    const std::uint16_t type = get16(r + 1);
    const int settings = r[3];
    // The settings must lie inside the record.
    if (settings > length - 4)
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    const int status = recv_u_ggs_channel_analog(&ch.settings, type, r + 4, settings);
    if (status != CONVERT_OK)
        return status;
    ch.enable = 1;
    ch.ggs_type_call = type;
    ch.wire = r[0];
    // A record too short for its gains count, gains, pattern size or pattern
    // arrives switched off.
    int pos = 4 + settings;
    if (length - pos < 1) {
        ch.enable = 0;
        return CONVERT_OK;
    }
    const int g = r[pos++];
    if (g > GAINS_V2)
        return CONVERT_BAD_PARAM;
    ch.gains_count = static_cast<std::uint8_t>(g);
    if (length - pos < 2 * g + 1) {
        ch.enable = 0;
        return CONVERT_OK;
    }
    get_pairs(r + pos, g, ch.gain);
    pos += 2 * g;
    const int n = r[pos++];
    if (n > PATTERN_SIZE)
        return CONVERT_BAD_PARAM;
    ch.pattern_size = static_cast<std::uint8_t>(n);
    if (length - pos < n) {
        ch.enable = 0;
        return CONVERT_OK;
    }
    std::memcpy(ch.pattern, r + pos, n);
    return CONVERT_OK;
}

int recv_ga_v2_config(const unsigned char* p, int size, s_ga_v2_config& c)
{
    const int n = take_channels_count(p, size, 1, c.channels, c.channels_count);
    if (n < 0)
        return n;
    int pos = 1;
    for (int i = 0; i < n; ++i) {
        s_v2_ggs_channel_analog_config& ch = c.channels[i];
        std::memset(&ch, 0, sizeof ch);
        if (pos >= size)
            return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
        const int length = p[pos];
        if (length == 0) {
            pos += 1;
            continue;
        }
        if (size - pos - 1 < length || length < V2_GGS_LEAST_LENGTH)
            return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
        const int status = recv_ga_v2_record(p + pos + 1, length, ch);
        if (status != CONVERT_OK)
            return status;
        pos += 1 + length;
    }
    return CONVERT_OK;
}

int trans_ga_v2_config(const s_ga_v2_config& c, unsigned char* out, int capacity)
{
    // Room for two channels of the largest settings, gains and pattern.
    if (capacity < V2_GGS_LEAST_CAPACITY)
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
            trans_v2_ggs_channel_analog(&c.channels[i], out + pos + 1, capacity - pos - 1);
        if (length < 0)
            return length;
        out[pos] = static_cast<unsigned char>(length);
        pos += 1 + length;
    }
    return even_or_no_memory(pos, capacity);
}

// ---- by device kind ----

int recv_analog_config(const unsigned char* p, int size, s_data_cmd& r)
{
    switch (r.stateMode) {
    case PROTO_STATE_MODE_RADIO:
        return recv_ra_config(p, size, r.payload.ra_config);
    case PROTO_STATE_MODE_GGS:
        return recv_ga_config(p, size, r.payload.ga_config);
    default:
        return CONVERT_BAD_MODE;
    }
}

int recv_v2_analog_config(const unsigned char* p, int size, s_data_cmd& r)
{
    switch (r.stateMode) {
    case PROTO_STATE_MODE_RADIO:
        return recv_ra_v2_config(p, size, r.payload.ra_v2_config);
    case PROTO_STATE_MODE_GGS:
        return recv_ga_v2_config(p, size, r.payload.ga_v2_config);
    default:
        return recv_analog_config(p, size, r);
    }
}

int trans_analog_config(const s_data_cmd& r, unsigned char* out, int capacity)
{
    switch (r.stateMode) {
    case PROTO_STATE_MODE_RADIO:
        return trans_ra_config(r.payload.ra_config, out, capacity);
    case PROTO_STATE_MODE_GGS:
        return trans_ga_config(r.payload.ga_config, out, capacity);
    default:
        return CONVERT_BAD_MODE;
    }
}

int trans_v2_analog_config(const s_data_cmd& r, unsigned char* out, int capacity)
{
    switch (r.stateMode) {
    case PROTO_STATE_MODE_RADIO:
        return trans_ra_v2_config(r.payload.ra_v2_config, out, capacity);
    case PROTO_STATE_MODE_GGS:
        return trans_ga_v2_config(r.payload.ga_v2_config, out, capacity);
    default:
        return trans_analog_config(r, out, capacity);
    }
}

int trans_to_neither_board(const s_data_cmd&, unsigned char*, int) { return 0; }

} // namespace

int trans_ggs_channel_analog(const s_ggs_channel_analog_config* channel, unsigned char* out,
                             int capacity)
{
    if (channel == nullptr || out == nullptr || capacity < 32)
        return CONVERT_ERROR;
    return put_ggs_type_and_settings(channel->ggs_type_call, channel->settings,
                                     trans_u_ggs_channel_analog, out, capacity);
}

int trans_v2_ggs_channel_analog(const s_v2_ggs_channel_analog_config* channel,
                                unsigned char* out, int capacity)
{
    if (channel == nullptr || out == nullptr || capacity < 32)
        return CONVERT_ERROR;
    const s_v2_ggs_channel_analog_config& ch = *channel;
    out[0] = ch.wire;
    put16(out + 1, ch.ggs_type_call);
    const int settings =
        trans_u_ggs_channel_analog(&ch.settings, ch.ggs_type_call, out + 4, capacity - 4);
    if (settings < 0)
        return settings;
    out[3] = static_cast<unsigned char>(settings);
    return put_gains_and_pattern(ch, out, 4 + settings, capacity);
}

LINEIF_RECV(analog_config, recv_analog_config)
LINEIF_TRANS(analog_config, trans_analog_config)
LINEIF_RECV(v2_analog_config, recv_v2_analog_config)
LINEIF_TRANS(v2_analog_config, trans_v2_analog_config)

namespace {

// GW_SET_CONFIG takes the layout of the board it is addressed to (the analog
// one when both bits are set); to neither board it carries nothing.
int trans_set_config(proto_converter analog, proto_converter digital,
                     s_proto_transiver_event* entry, unsigned short* flags, unsigned char* src,
                     unsigned char* dst, unsigned char* payload, int size, s_data_cmd* record)
{
    proto_converter chosen = nullptr;
    if (record != nullptr && (record->dstAddr & PROTO_ADDR_ALI))
        chosen = analog;
    else if (record != nullptr && (record->dstAddr & PROTO_ADDR_DLI))
        chosen = digital;
    if (chosen != nullptr)
        return chosen(entry, flags, src, dst, payload, size, record);
    return run_trans(entry, flags, src, dst, payload, size, record, trans_to_neither_board);
}

} // namespace

int convert_trans_config(s_proto_transiver_event* entry, unsigned short* flags,
                         unsigned char* src, unsigned char* dst, unsigned char* payload,
                         int size, s_data_cmd* record)
{
    return trans_set_config(convert_trans_analog_config, convert_trans_digital_config, entry,
                            flags, src, dst, payload, size, record);
}

int convert_trans_v2_config(s_proto_transiver_event* entry, unsigned short* flags,
                            unsigned char* src, unsigned char* dst, unsigned char* payload,
                            int size, s_data_cmd* record)
{
    return trans_set_config(convert_trans_v2_analog_config, convert_trans_v2_digital_config,
                            entry, flags, src, dst, payload, size, record);
}

} // namespace lineif
