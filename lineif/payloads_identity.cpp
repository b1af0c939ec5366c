// Identity, number, channel, configuration-answer and keep-alive payloads.

#include "lineif/convert.h"
#include "lineif/convert_support.h"

namespace lineif {

using namespace detail;

namespace {

// ---- one byte and a zero pad: id, number, channel ----

int recv_byte(const unsigned char* p, int size, std::uint8_t& value)
{
    // The payload is a byte and a pad, so two bytes must be present although only the first is
    // read; the pad's value is never checked, and on a short payload the field is left untouched.
    if (size < 2)
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    value = p[0];
    return CONVERT_OK;
}

// Writes the value and a zero pad and returns 2, the number of bytes written; with a capacity
// below 2 nothing is written and CONVERT_NOT_ENOUGHT_MEMORY comes back.
int trans_byte(std::uint8_t value, unsigned char* out, int capacity)
{
    if (capacity < 2)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    out[0] = value;
    out[1] = 0;
    return 2;
}

// The id and number payloads share the byte-and-pad layout, so these four converters only choose
// the record field that recv_byte fills or trans_byte reads.
int recv_id(const unsigned char* p, int size, s_data_cmd& r)
{
    return recv_byte(p, size, r.payload.id.id);
}

int trans_id(const s_data_cmd& r, unsigned char* out, int capacity)
{
    return trans_byte(r.payload.id.id, out, capacity);
}

int recv_number(const unsigned char* p, int size, s_data_cmd& r)
{
    return recv_byte(p, size, r.payload.number.number);
}

int trans_number(const s_data_cmd& r, unsigned char* out, int capacity)
{
    return trans_byte(r.payload.number.number, out, capacity);
}

// A radio device has one channel and sends none; GGS and DCON devices name it.
int recv_channel(const unsigned char* p, int size, s_data_cmd& r)
{
    // The branch depends on r.stateMode, so the record's mode must be set before the payload is
    // read; NONE, LCE or any other value gives CONVERT_BAD_MODE without touching the channel
    // field.
    switch (r.stateMode) {
    case PROTO_STATE_MODE_RADIO:
        // No bytes are read here, so even an empty payload succeeds with channel 0.
        r.payload.channel.channel = 0;
        return CONVERT_OK;
    case PROTO_STATE_MODE_GGS:
    case PROTO_STATE_MODE_DCON:
        return recv_byte(p, size, r.payload.channel.channel);
    default:
        return CONVERT_BAD_MODE;
    }
}

int trans_channel(const s_data_cmd& r, unsigned char* out, int capacity)
{
    switch (r.stateMode) {
    case PROTO_STATE_MODE_RADIO:
        // Zero bytes are written and 0 is returned, which succeeds even with no capacity at all.
        return 0;
    case PROTO_STATE_MODE_GGS:
    case PROTO_STATE_MODE_DCON:
        return trans_byte(r.payload.channel.channel, out, capacity);
    default:
        return CONVERT_BAD_MODE;
    }
}

// ---- the board's configuration answer ----

int recv_get_config(const unsigned char* p, int size, s_data_cmd& r)
{
    s_gateway_config& c = r.payload.gateway_config;
    // The first six bytes are the id, two 16-bit versions and the channel count; a shorter payload
    // fails with the record unchanged.
    if (size < 6)
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    c.id = p[0];
    c.major_version = get16(p + 1);
    c.minor_version = get16(p + 3);
    c.channels_count = p[5];
    // The four later versions are zeroed first so that a short answer leaves no values from an
    // earlier use of the record; e.g. a ten-byte payload fails the size >= 14 test below and
    // reports all four as 0.
    c.major_boot_version = 0;
    c.minor_boot_version = 0;
    c.major_sub_system_version = 0;
    c.minor_sub_system_version = 0;
    // Older boards answer with the first six bytes only.
    if (size >= 14) {
        c.major_boot_version = get16(p + 6);
        c.minor_boot_version = get16(p + 8);
        c.major_sub_system_version = get16(p + 10);
        c.minor_sub_system_version = get16(p + 12);
    }
    return CONVERT_OK;
}

int trans_get_config(const s_data_cmd& r, unsigned char* out, int capacity)
{
    const s_gateway_config& c = r.payload.gateway_config;
    // Always writes the long 14-byte form, even when all four later versions are 0, so a capacity
    // of 6 to 13 is refused.
    if (capacity < 14)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    out[0] = c.id;
    put16(out + 1, c.major_version);
    put16(out + 3, c.minor_version);
    out[5] = c.channels_count;
    put16(out + 6, c.major_boot_version);
    put16(out + 8, c.minor_boot_version);
    put16(out + 10, c.major_sub_system_version);
    put16(out + 12, c.minor_sub_system_version);
    return 14;
}

// ---- gateway keep-alives ----

int recv_remote_keep_alive(const unsigned char* p, int size, s_data_cmd& r)
{
    // Four bytes are required: state, mode and id, then a pad that is not read.
    if (size < 4)
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    r.payload.remote_keep_alive.state = p[0];
    r.payload.remote_keep_alive.mode = p[1];
    r.payload.remote_keep_alive.id = p[2];
    return CONVERT_OK;
}

int trans_remote_keep_alive(const s_data_cmd& r, unsigned char* out, int capacity)
{
    if (capacity < 4)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    out[0] = r.payload.remote_keep_alive.state;
    out[1] = r.payload.remote_keep_alive.mode;
    out[2] = r.payload.remote_keep_alive.id;
    out[3] = 0;
    return 4;
}

int recv_v2_keep_alive(const unsigned char* p, int size, s_data_cmd& r)
{
    // Three bytes are enough here: the gateway id and a 16-bit bus window size at offsets 1 and 2.
    if (size < 3)
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    r.payload.v2_keep_alive.gateway_id = p[0];
    r.payload.v2_keep_alive.bus_windows_size = get16(p + 1);
    return CONVERT_OK;
}

int trans_v2_keep_alive(const s_data_cmd& r, unsigned char* out, int capacity)
{
    // The capacity check and the returned length are 4, one more than the three bytes written,
    // keeping the payload an even number of bytes.
    if (capacity < 4)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    out[0] = r.payload.v2_keep_alive.gateway_id;
    put16(out + 1, r.payload.v2_keep_alive.bus_windows_size);
    return 4;
}

// ---- board keep-alives of a radio device, version 1 ----
//
// id, then bytes A and B per channel, then a pad: 2n + 2 bytes. A receiver
// reads exactly one channel whatever the count says; a transmitter refuses a
// count above the one channel the record holds.

void put_rd_channel(const s_rd_keep_alive_channel& c, unsigned char* ab)
{
    // Byte A holds six flags at bit positions 0 to 5 and byte B four at positions 0 to 3;
    // get_rd_channel reads the same positions back, so the two must change together.
    ab[0] = static_cast<unsigned char>(bit(c.flag_rc, 0) | bit(c.flag_ptt, 1) |
                                       bit(c.flag_self_hear, 2) | bit(c.flag_receiver, 3) |
                                       bit(c.flag_bss, 4) | bit(c.flag_ptt_selcall, 5));
    ab[1] = static_cast<unsigned char>(bit(c.flag_detector_rx, 0) | bit(c.flag_detector_tx, 1) |
                                       bit(c.flag_sql, 2) | bit(c.flag_rc_line_state, 3));
}

void get_rd_channel(const unsigned char* ab, s_rd_keep_alive_channel& c)
{
    // Bits 6 and 7 of A and bits 4 to 7 of B are not read, so any value there is dropped.
    c.flag_rc = flag_at(ab[0], 0);
    c.flag_ptt = flag_at(ab[0], 1);
    c.flag_self_hear = flag_at(ab[0], 2);
    c.flag_receiver = flag_at(ab[0], 3);
    c.flag_bss = flag_at(ab[0], 4);
    c.flag_ptt_selcall = flag_at(ab[0], 5);
    c.flag_detector_rx = flag_at(ab[1], 0);
    c.flag_detector_tx = flag_at(ab[1], 1);
    c.flag_sql = flag_at(ab[1], 2);
    c.flag_rc_line_state = flag_at(ab[1], 3);
}

void put_ra_channel(const s_ra_keep_alive_channel& c, unsigned char* ab)
{
    // The analog layout leaves bit 0 of A unused and places five flags in B at positions 0 to 4;
    // get_ra_channel mirrors these positions.
    ab[0] = static_cast<unsigned char>(bit(c.flag_ptt, 1) | bit(c.flag_self_hear, 2) |
                                       bit(c.flag_radio_power, 3) | bit(c.flag_radio_reserv, 4));
    ab[1] = static_cast<unsigned char>(bit(c.flag_detected_rx, 0) | bit(c.flag_detected_tx, 1) |
                                       bit(c.flag_sql, 2) | bit(c.flag_rs_tx, 3) |
                                       bit(c.flag_rs_error, 4));
}

void get_ra_channel(const unsigned char* ab, s_ra_keep_alive_channel& c)
{
    c.flag_ptt = flag_at(ab[0], 1);
    c.flag_self_hear = flag_at(ab[0], 2);
    c.flag_radio_power = flag_at(ab[0], 3);
    c.flag_radio_reserv = flag_at(ab[0], 4);
    c.flag_detected_rx = flag_at(ab[1], 0);
    c.flag_detected_tx = flag_at(ab[1], 1);
    c.flag_sql = flag_at(ab[1], 2);
    c.flag_rs_tx = flag_at(ab[1], 3);
    c.flag_rs_error = flag_at(ab[1], 4);
}

template <class KeepAlive, class Put>
int trans_radio_keep_alive(const KeepAlive& k, unsigned char* out, int capacity, Put put)
{
    // Put writes one channel's two bytes at the pointer it is given. The id byte and one A/B pair
    // must fit, and a count above KEEP_ALIVE_CHANNELS is refused before anything is written.
    if (capacity < 3)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    if (k.channels_count > KEEP_ALIVE_CHANNELS)
        return CONVERT_BAD_PARAM;
    out[0] = k.id;
    const int n = k.channels_count;
    // The pairs are written only if all n of them fit after the id; otherwise only the id is
    // written.
    if (2 * n + 1 <= capacity)
        for (int i = 0; i < n; ++i)
            put(k.channels[i], out + 1 + 2 * i);
    // The length counts the id, 2n channel bytes and a pad. With n = 1 and capacity 3 the pair
    // still fits (2n + 1 = 3) and is written, yet 2n + 2 = 4 exceeds 3 and
    // CONVERT_NOT_ENOUGHT_MEMORY is returned; with capacity 4 the result is 4.
    return 2 * n + 2 > capacity ? CONVERT_NOT_ENOUGHT_MEMORY : 2 * n + 2;
}

template <class KeepAlive, class Get>
int recv_radio_keep_alive(const unsigned char* p, int size, KeepAlive& k, Get get)
{
    // Three bytes cover the id and one A/B pair; get decodes that pair into channels[0], and the
    // rest of the array is left as it was.
    if (size < 3)
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    k.id = p[0];
    k.channels_count = 1;
    get(p + 1, k.channels[0]);
    return CONVERT_OK;
}

// ---- board keep-alives with the id alone ----

int recv_id_alone(const unsigned char* p, int size, int least, std::uint8_t& id)
{
    // least is the minimum payload size the caller demands for its board kind, 1 or 2 in this
    // file; only the first byte is read.
    if (size < least)
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    id = p[0];
    return CONVERT_OK;
}

int trans_id_alone(std::uint8_t id, unsigned char* out, int capacity, int least)
{
    // The capacity bound least comes from the caller, yet only the id byte is written and 2, the
    // even payload length, is returned whatever least is.
    if (capacity < least)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    out[0] = id;
    return 2;
}

int recv_digital_keep_alive(const unsigned char* p, int size, s_data_cmd& r)
{
    // As with the channel payload, r.stateMode picks the record member: a radio board sends
    // per-channel flags, GGS and DCON boards their id alone.
    switch (r.stateMode) {
    case PROTO_STATE_MODE_RADIO:
        return recv_radio_keep_alive(p, size, r.payload.rd_keep_alive, get_rd_channel);
    case PROTO_STATE_MODE_GGS:
        return recv_id_alone(p, size, 1, r.payload.gd_keep_alive.id);
    case PROTO_STATE_MODE_DCON:
        return recv_id_alone(p, size, 1, r.payload.dcon_dig_keep_alive.id);
    default:
        return CONVERT_BAD_MODE;
    }
}

int trans_digital_keep_alive(const s_data_cmd& r, unsigned char* out, int capacity)
{
    switch (r.stateMode) {
    case PROTO_STATE_MODE_RADIO:
        return trans_radio_keep_alive(r.payload.rd_keep_alive, out, capacity, put_rd_channel);
    case PROTO_STATE_MODE_GGS:
        return trans_id_alone(r.payload.gd_keep_alive.id, out, capacity, 1);
    case PROTO_STATE_MODE_DCON:
        return trans_id_alone(r.payload.dcon_dig_keep_alive.id, out, capacity, 1);
    default:
        return CONVERT_BAD_MODE;
    }
}

// Version 2 of the digital keep-alive takes no DCON device on receipt,
// although its transmitter (through version 1) writes one: the boards in the
// field behave so.
int recv_v2_digital_keep_alive(const unsigned char* p, int size, s_data_cmd& r)
{
    switch (r.stateMode) {
    case PROTO_STATE_MODE_RADIO:
        // A version 2 radio keep-alive carries only the id and needs two bytes, where version 1
        // needs three for the id and a channel pair.
        return recv_id_alone(p, size, 2, r.payload.rd_v2_keep_alive.id);
    case PROTO_STATE_MODE_GGS:
        return recv_id_alone(p, size, 1, r.payload.gd_keep_alive.id);
    default:
        return CONVERT_BAD_MODE;
    }
}

// Used only by convert_trans_v2_digital_keep_alive, on its radio path.
int trans_v2_digital_keep_alive_radio(const s_data_cmd& r, unsigned char* out, int capacity)
{
    return trans_id_alone(r.payload.rd_v2_keep_alive.id, out, capacity, 2);
}

int recv_analog_keep_alive(const unsigned char* p, int size, s_data_cmd& r)
{
    switch (r.stateMode) {
    case PROTO_STATE_MODE_RADIO:
        return recv_radio_keep_alive(p, size, r.payload.ra_keep_alive, get_ra_channel);
    case PROTO_STATE_MODE_GGS:
        return recv_id_alone(p, size, 1, r.payload.ga_keep_alive.id);
    default:
        return CONVERT_BAD_MODE;
    }
}

int trans_analog_keep_alive(const s_data_cmd& r, unsigned char* out, int capacity)
{
    switch (r.stateMode) {
    case PROTO_STATE_MODE_RADIO:
        return trans_radio_keep_alive(r.payload.ra_keep_alive, out, capacity, put_ra_channel);
    case PROTO_STATE_MODE_GGS:
        // A GGS analog keep-alive needs capacity 3 although, like the digital one, it writes the
        // id alone and returns 2.
        return trans_id_alone(r.payload.ga_keep_alive.id, out, capacity, 3);
    default:
        return CONVERT_BAD_MODE;
    }
}

int recv_v2_analog_keep_alive(const unsigned char* p, int size, s_data_cmd& r)
{
    switch (r.stateMode) {
    case PROTO_STATE_MODE_RADIO:
        return recv_id_alone(p, size, 2, r.payload.ra_v2_keep_alive.id);
    case PROTO_STATE_MODE_GGS:
        return recv_id_alone(p, size, 1, r.payload.ga_keep_alive.id);
    default:
        return CONVERT_BAD_MODE;
    }
}

int trans_v2_analog_keep_alive_radio(const s_data_cmd& r, unsigned char* out, int capacity)
{
    return trans_id_alone(r.payload.ra_v2_keep_alive.id, out, capacity, 2);
}

} // namespace

// The version 2 keep-alives get receive bindings only; their transmitters are the two functions
// written out below.
LINEIF_RECV(id, recv_id)
LINEIF_TRANS(id, trans_id)
LINEIF_RECV(number, recv_number)
LINEIF_TRANS(number, trans_number)
LINEIF_RECV(channel, recv_channel)
LINEIF_TRANS(channel, trans_channel)
LINEIF_RECV(get_config, recv_get_config)
LINEIF_TRANS(get_config, trans_get_config)
LINEIF_RECV(remote_keep_alive, recv_remote_keep_alive)
LINEIF_TRANS(remote_keep_alive, trans_remote_keep_alive)
LINEIF_RECV(v2_keep_alive, recv_v2_keep_alive)
LINEIF_TRANS(v2_keep_alive, trans_v2_keep_alive)
LINEIF_RECV(digital_keep_alive, recv_digital_keep_alive)
LINEIF_TRANS(digital_keep_alive, trans_digital_keep_alive)
LINEIF_RECV(v2_digital_keep_alive, recv_v2_digital_keep_alive)
LINEIF_RECV(analog_keep_alive, recv_analog_keep_alive)
LINEIF_TRANS(analog_keep_alive, trans_analog_keep_alive)
LINEIF_RECV(v2_analog_keep_alive, recv_v2_analog_keep_alive)

// The version 2 transmitters write a radio device's id alone and hand every
// other device kind to the version 1 converter of the same board.
int convert_trans_v2_digital_keep_alive(s_proto_transiver_event* entry, unsigned short* flags,
                                        unsigned char* src, unsigned char* dst,
                                        unsigned char* payload, int size, s_data_cmd* record)
{
    // Only a non-null record of another mode goes to version 1, so e.g. a GGS record comes back as
    // the version 1 id-alone payload; a null record takes the radio path and its handling is left
    // to run_trans.
    if (record != nullptr && record->stateMode != PROTO_STATE_MODE_RADIO)
        return convert_trans_digital_keep_alive(entry, flags, src, dst, payload, size, record);
    return run_trans(entry, flags, src, dst, payload, size, record,
                     trans_v2_digital_keep_alive_radio);
}

int convert_trans_v2_analog_keep_alive(s_proto_transiver_event* entry, unsigned short* flags,
                                       unsigned char* src, unsigned char* dst,
                                       unsigned char* payload, int size, s_data_cmd* record)
{
    // Same split as the digital transmitter, but a DCON record is handed to the version 1 analog
    // converter, and trans_analog_keep_alive has no DCON branch, so it ends in CONVERT_BAD_MODE.
    if (record != nullptr && record->stateMode != PROTO_STATE_MODE_RADIO)
        return convert_trans_analog_keep_alive(entry, flags, src, dst, payload, size, record);
    return run_trans(entry, flags, src, dst, payload, size, record,
                     trans_v2_analog_keep_alive_radio);
}

} // namespace lineif
