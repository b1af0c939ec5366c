// Command and state payloads: the single radio commands of version 1, the GGS
// and DCON commands and states, and the combined radio commands and states of
// version 2.

#include "lineif/convert.h"
#include "lineif/convert_support.h"

namespace lineif {

using namespace detail;

namespace {

// ---- a count byte and that many bytes: radio command, RS-485 blocks ----

// The channel of the version 1 radio members does not travel.
int recv_radio_command(const unsigned char* p, int size, s_data_cmd& r)
{
    // The version 1 radio payload carries no channel, so the record's channel is set to 0 rather
    // than left over from an earlier use of the union.
    s_radio_command& c = r.payload.radio_command;
    c.channel = 0;
    // An empty or negative size is a command without parameters: it yields a zero count and
    // succeeds without calling recv_counted.
    if (size <= 0) {
        c.param_size = 0;
        return CONVERT_OK;
    }
    // recv_counted reads the count byte and that many bytes into param_size and param, bounded by
    // PARAM_SIZE.
    return recv_counted(p, size, c.param_size, c.param, PARAM_SIZE);
}

// Sends only the count and the parameters. The channel never goes on the wire, so it cannot
// survive a round trip through version 1.
int trans_radio_command(const s_data_cmd& r, unsigned char* out, int capacity)
{
    const s_radio_command& c = r.payload.radio_command;
    return trans_counted(c.param_size, c.param, PARAM_SIZE, out, capacity);
}

// The RS-485 command and status converters share the counted layout, bounded by BLOCK_SIZE. They
// differ only in the union member they fill or read.
int recv_rs485_cmd(const unsigned char* p, int size, s_data_cmd& r)
{
    return recv_counted(p, size, r.payload.rs485_cmd.payload_size, r.payload.rs485_cmd.payload,
                        BLOCK_SIZE);
}

int trans_rs485_cmd(const s_data_cmd& r, unsigned char* out, int capacity)
{
    return trans_counted(r.payload.rs485_cmd.payload_size, r.payload.rs485_cmd.payload,
                         BLOCK_SIZE, out, capacity);
}

int recv_rs485_status(const unsigned char* p, int size, s_data_cmd& r)
{
    return recv_counted(p, size, r.payload.ra_rs485_status.payload_size,
                        r.payload.ra_rs485_status.payload, BLOCK_SIZE);
}

int trans_rs485_status(const s_data_cmd& r, unsigned char* out, int capacity)
{
    return trans_counted(r.payload.ra_rs485_status.payload_size,
                         r.payload.ra_rs485_status.payload, BLOCK_SIZE, out, capacity);
}

// The payload is the four bytes of the signal-to-noise value read by getf. Bytes after the fourth
// are ignored, and the channel, which does not travel, is set to 0.
int recv_bss_quality(const unsigned char* p, int size, s_data_cmd& r)
{
    if (size < 4)
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    r.payload.rd_bss.channel = 0;
    r.payload.rd_bss.snr = getf(p);
    return CONVERT_OK;
}

int trans_bss_quality(const s_data_cmd& r, unsigned char* out, int capacity)
{
    // Exactly four bytes are written. A capacity of 3 or less fails before anything reaches out.
    if (capacity < 4)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    putf(out, r.payload.rd_bss.snr);
    return 4;
}

int recv_select_channel(const unsigned char* p, int size, s_data_cmd& r)
{
    // Only state modes numbered up to PROTO_STATE_MODE_DCON accept this version 1 selection. The
    // test depends on the numeric order of the mode constants.
    if (r.stateMode > PROTO_STATE_MODE_DCON)
        return CONVERT_BAD_MODE;
    if (size < 2)
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    // Two bytes travel, interface then channel. The record's own channel field does not travel and
    // is set to 0.
    r.payload.select_channel.channel = 0;
    r.payload.select_channel.select_interface = p[0];
    r.payload.select_channel.select_channel = p[1];
    return CONVERT_OK;
}

int trans_select_channel(const s_data_cmd& r, unsigned char* out, int capacity)
{
    // This is the same mode bound as on receipt, so a record refused by one direction is refused
    // by the other.
    if (r.stateMode > PROTO_STATE_MODE_DCON)
        return CONVERT_BAD_MODE;
    if (capacity < 2)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    out[0] = r.payload.select_channel.select_interface;
    out[1] = r.payload.select_channel.select_channel;
    return 2;
}

// ---- GGS and DCON commands: channel, 16-bit type, command, params ----

template <class Command, std::uint16_t Command::*Type>
int recv_device_command(const unsigned char* p, int size, Command& c)
{
    // The layout is channel (1), type (2, through get16), command (1), count (1), then count
    // bytes. All five head bytes must be present before the count can be read.
    if (size < 5)
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    c.channel = p[0];
    c.*Type = get16(p + 1);
    c.command = p[3];
    const int n = p[4];
    // The count is checked against the param array before it is checked against the payload. An
    // oversized count therefore gives CONVERT_BAD_PARAM even when the payload is also short.
    if (n > PARAM_SIZE)
        return CONVERT_BAD_PARAM;
    c.param_size = static_cast<std::uint8_t>(n);
    // Example: a count of 3 needs an 8-byte payload. With size 7 the call fails after the head
    // fields have already been stored in the record.
    if (n + 5 > size)
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    std::memcpy(c.param, p + 5, n);
    return CONVERT_OK;
}

// Type points to the 16-bit member carried in bytes 1–2. This lets GGS commands (ggs_type_call)
// and DCON commands (type_signal) share one reader and one writer.
template <class Command, std::uint16_t Command::*Type>
int trans_device_command(const Command& c, unsigned char* out, int capacity)
{
    if (capacity < 5)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    const int n = c.param_size;
    if (n > PARAM_SIZE)
        return CONVERT_BAD_PARAM;
    out[0] = c.channel;
    put16(out + 1, c.*Type);
    out[3] = c.command;
    out[4] = c.param_size;
    // Parameters are copied only when all n + 5 bytes fit. The total n + 5 then goes to
    // even_or_no_memory together with the capacity, which decides the result.
    if (n + 5 <= capacity)
        std::memcpy(out + 5, c.param, n);
    return even_or_no_memory(n + 5, capacity);
}

int recv_ggs_command(const unsigned char* p, int size, s_data_cmd& r)
{
    return recv_device_command<s_ggs_command, &s_ggs_command::ggs_type_call>(
        p, size, r.payload.ggs_command);
}

int trans_ggs_command(const s_data_cmd& r, unsigned char* out, int capacity)
{
    return trans_device_command<s_ggs_command, &s_ggs_command::ggs_type_call>(
        r.payload.ggs_command, out, capacity);
}

int recv_dcon_command(const unsigned char* p, int size, s_data_cmd& r)
{
    return recv_device_command<s_dcon_command, &s_dcon_command::type_signal>(
        p, size, r.payload.dcon_command);
}

int trans_dcon_command(const s_data_cmd& r, unsigned char* out, int capacity)
{
    return trans_device_command<s_dcon_command, &s_dcon_command::type_signal>(
        r.payload.dcon_command, out, capacity);
}

// The digital DCON command uses the same record type and layout as the plain one, but it fills the
// dcon_dig_command member of the union.
int recv_dcon_digital_command(const unsigned char* p, int size, s_data_cmd& r)
{
    return recv_device_command<s_dcon_command, &s_dcon_command::type_signal>(
        p, size, r.payload.dcon_dig_command);
}

int trans_dcon_digital_command(const s_data_cmd& r, unsigned char* out, int capacity)
{
    return trans_device_command<s_dcon_command, &s_dcon_command::type_signal>(
        r.payload.dcon_dig_command, out, capacity);
}

// ---- GGS and DCON states ----

int recv_ggs_state(const unsigned char* p, int size, s_data_cmd& r)
{
    // Three bytes: channel, state, error.
    if (size < 3)
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    r.payload.ggs_state.channel = p[0];
    r.payload.ggs_state.state = p[1];
    r.payload.ggs_state.error = p[2];
    return CONVERT_OK;
}

int trans_ggs_state(const s_data_cmd& r, unsigned char* out, int capacity)
{
    if (capacity < 4)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    out[0] = r.payload.ggs_state.channel;
    out[1] = r.payload.ggs_state.state;
    out[2] = r.payload.ggs_state.error;
    return 4;
}

int recv_ggs_digital_state(const unsigned char* p, int size, s_data_cmd& r)
{
    s_gd_state& s = r.payload.gd_state;
    if (size < 3)
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    s.channel = p[0];
    s.state = p[1];
    s.error = p[2];
    // The flags default to 0, so a three-byte payload without the flag byte still leaves a
    // complete record.
    s.flag_detected_rx = 0;
    s.flag_detected_tx = 0;
    // A fourth byte carries rx detection in bit 0 and tx detection in bit 1. Its other bits and
    // any further bytes are ignored.
    if (size >= 4) {
        s.flag_detected_rx = flag_at(p[3], 0);
        s.flag_detected_tx = flag_at(p[3], 1);
    }
    return CONVERT_OK;
}

int trans_ggs_digital_state(const s_data_cmd& r, unsigned char* out, int capacity)
{
    const s_gd_state& s = r.payload.gd_state;
    if (capacity < 4)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    out[0] = s.channel;
    out[1] = s.state;
    out[2] = s.error;
    // The transmitter always sends the flag byte, with rx in bit 0 and tx in bit 1. Example: rx
    // set and tx clear gives 0x01.
    out[3] = static_cast<unsigned char>(bit(s.flag_detected_rx, 0) | bit(s.flag_detected_tx, 1));
    return 4;
}

int recv_dcon_state(const unsigned char* p, int size, s_data_cmd& r)
{
    s_dcon_state& s = r.payload.dcon_state;
    if (size < 5)
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    s.channel = p[0];
    s.type_signal = get16(p + 1);
    s.state = p[3];
    s.error = p[4];
    return CONVERT_OK;
}

int trans_dcon_state(const s_data_cmd& r, unsigned char* out, int capacity)
{
    const s_dcon_state& s = r.payload.dcon_state;
    if (capacity < 6)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    out[0] = s.channel;
    put16(out + 1, s.type_signal);
    out[3] = s.state;
    out[4] = s.error;
    return 6;
}

int recv_dcon_digital_state(const unsigned char* p, int size, s_data_cmd& r)
{
    s_dcon_dig_state& s = r.payload.dcon_dig_state;
    // All six bytes are required here, unlike the GGS digital state, whose flag byte is optional.
    if (size < 6)
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    s.channel = p[0];
    s.type_signal = get16(p + 1);
    s.state = p[3];
    s.error = p[4];
    s.flag_detected_rx = flag_at(p[5], 0);
    s.flag_detected_tx = flag_at(p[5], 1);
    return CONVERT_OK;
}

int trans_dcon_digital_state(const s_data_cmd& r, unsigned char* out, int capacity)
{
    const s_dcon_dig_state& s = r.payload.dcon_dig_state;
    if (capacity < 6)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    out[0] = s.channel;
    put16(out + 1, s.type_signal);
    out[3] = s.state;
    out[4] = s.error;
    out[5] = static_cast<unsigned char>(bit(s.flag_detected_rx, 0) | bit(s.flag_detected_tx, 1));
    return 6;
}

// ---- version 2 radio commands and states ----
//
// One layout for all six: channel, code, parameter length P, P bytes. A code
// without parameters travels with P = 0 and its P is ignored on receipt.

constexpr int RAD_HEAD = 3;

// The parameters of a received message, once channel and code are read.
struct RadParams {
    const unsigned char* bytes; // the P bytes
    // P as read from the count byte, from 0 to 255. Nothing here checks it against a record's
    // array.
    int count;                  // P
    // True when P + RAD_HEAD ≤ size. A parser for a code that takes parameters must test this
    // before touching bytes.
    bool fits;                  // P bytes present in the payload
};

// Reads channel and code; false when the payload lacks the three head bytes.
bool recv_rad_head(const unsigned char* p, int size, std::uint8_t& channel, std::uint8_t& code,
                   RadParams& params)
{
    if (size < RAD_HEAD)
        return false;
    channel = p[0];
    code = p[1];
    params.bytes = p + RAD_HEAD;
    params.count = p[2];
    // Example: size 5 with P = 2 fits (2 + 3 ≤ 5), while P = 3 does not. In both cases channel and
    // code are stored and true is returned, so each code decides whether missing parameters
    // matter.
    params.fits = params.count + RAD_HEAD <= size;
    return true;
}

int recv_rad_select(const RadParams& params, s_rad_select_channel& s)
{
    // A selection needs both bytes inside the payload. Any parameter bytes past the first two are
    // ignored.
    if (!params.fits || params.count < 2)
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    s.select_interface = params.bytes[0];
    s.select_channel = params.bytes[1];
    return CONVERT_OK;
}

int recv_rad_block(const RadParams& params, s_rs485_block& b)
{
    if (!params.fits)
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    // The block takes P as its size and copies the P bytes as they stand.
    b.payload_size = static_cast<std::uint8_t>(params.count);
    std::memcpy(b.payload, params.bytes, params.count);
    return CONVERT_OK;
}

// Writes the head and returns the byte count so far; the caller appends P.
void put_rad_head(std::uint8_t channel, std::uint8_t code, int count, unsigned char* out)
{
    // The count byte is written as given. Callers make sure the head and the parameters fit before
    // calling.
    out[0] = channel;
    out[1] = code;
    out[2] = static_cast<unsigned char>(count);
}

int trans_rad_select(std::uint8_t channel, std::uint8_t code, const s_rad_select_channel& s,
                     unsigned char* out, int capacity)
{
    // The head plus interface and channel makes five bytes, with P fixed at 2.
    if (capacity < 5)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    put_rad_head(channel, code, 2, out);
    out[3] = s.select_interface;
    out[4] = s.select_channel;
    return even_or_no_memory(5, capacity);
}

int trans_rad_block(std::uint8_t channel, std::uint8_t code, const s_rs485_block& b,
                    unsigned char* out, int capacity)
{
    const int n = b.payload_size;
    // Example: a payload_size of 4 needs capacity 7. The head, carrying 4 in the count byte, and
    // the four bytes are written, and 7 is passed on.
    if (n + RAD_HEAD > capacity)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    put_rad_head(channel, code, n, out);
    std::memcpy(out + RAD_HEAD, b.payload, n);
    return even_or_no_memory(n + RAD_HEAD, capacity);
}

int trans_rad_bare(std::uint8_t channel, std::uint8_t code, unsigned char* out, int capacity)
{
    // This assumes at least RAD_HEAD bytes of room. Every caller checks that before reaching the
    // default case.
    put_rad_head(channel, code, 0, out);
    return even_or_no_memory(RAD_HEAD, capacity);
}

int recv_rad_command(const unsigned char* p, int size, s_data_cmd& r)
{
    s_rad_command& c = r.payload.rad_command;
    RadParams params;
    if (!recv_rad_head(p, size, c.channel, c.command, params))
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    // Codes other than PTT, RS-485 and channel selection take no parameters. Whatever P says is
    // ignored, and the head alone succeeds.
    switch (c.command) {
    case RAD_CMD_PTT_ON: {
        // A PTT whose P bytes run past the payload is refused rather than cut.
        if (!params.fits)
            return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
        // A longer PTT parameter block is cut to what the record holds.
        const int n = params.count > PARAM_SIZE ? PARAM_SIZE : params.count;
        c.ptt.param_size = static_cast<std::uint8_t>(n);
        std::memcpy(c.ptt.param, params.bytes, n);
        return CONVERT_OK;
    }
    case RAD_CMD_RS485_CMD:
        return recv_rad_block(params, c.rs485_cmd);
    case RAD_CMD_SEL_CH:
        return recv_rad_select(params, c.select_channel);
    default:
        return CONVERT_OK;
    }
}

// Which board takes which code: the analog board has no receiver switch and
// no BSS, the digital board no RS-485, reset, AUX or channel activation.
bool analog_refuses(std::uint8_t command)
{
    switch (command) {
    case RAD_CMD_RX_ON:
    case RAD_CMD_RX_OFF:
    case RAD_CMD_BSS_ON:
    case RAD_CMD_BSS_OFF:
    case RAD_CMD_SEL_CH:
        return true;
    default:
        return false;
    }
}

// These are the digital board's refusals. A code in neither list is accepted by both boards.
bool digital_refuses(std::uint8_t command)
{
    switch (command) {
    case RAD_CMD_RS485_CMD:
    case RAD_CMD_RST_ON:
    case RAD_CMD_RST_OFF:
    case RAD_CMD_AUX_ON:
    case RAD_CMD_AUX_OFF:
    case RAD_CMD_DEACT_CH:
    case RAD_CMD_ACT_CH:
        return true;
    default:
        return false;
    }
}

bool addressed_board_refuses(const s_data_cmd& r, std::uint8_t code)
{
    // With both board bits set, a code must be acceptable to both. Example: RAD_CMD_SEL_CH to
    // ALI|DLI is refused because the analog board refuses it.
    return ((r.dstAddr & PROTO_ADDR_ALI) != 0 && analog_refuses(code)) ||
           ((r.dstAddr & PROTO_ADDR_DLI) != 0 && digital_refuses(code));
}

int trans_rad_command(const s_data_cmd& r, unsigned char* out, int capacity)
{
    const s_rad_command& c = r.payload.rad_command;
    if (capacity < RAD_HEAD)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    // The board check comes before any byte is written, so a refused code leaves out untouched.
    if (addressed_board_refuses(r, c.command))
        return CONVERT_BAD_PARAM;
    switch (c.command) {
    case RAD_CMD_PTT_ON: {
        // The capacity check takes the uncut count; only what the record
        // holds is written, and the count byte says so.
        if (c.ptt.param_size + RAD_HEAD > capacity)
            return CONVERT_NOT_ENOUGHT_MEMORY;
        const int n = c.ptt.param_size > PARAM_SIZE ? PARAM_SIZE : c.ptt.param_size;
        put_rad_head(c.channel, c.command, n, out);
        std::memcpy(out + RAD_HEAD, c.ptt.param, n);
        return even_or_no_memory(n + RAD_HEAD, capacity);
    }
    case RAD_CMD_RS485_CMD:
        return trans_rad_block(c.channel, c.command, c.rs485_cmd, out, capacity);
    case RAD_CMD_SEL_CH:
        return trans_rad_select(c.channel, c.command, c.select_channel, out, capacity);
    default:
        return trans_rad_bare(c.channel, c.command, out, capacity);
    }
}

// Among radio states only channel selection carries parameters. Any other type is the head alone,
// and P is ignored.
int recv_rad_state(const unsigned char* p, int size, s_data_cmd& r)
{
    s_rad_state& s = r.payload.rad_state;
    RadParams params;
    if (!recv_rad_head(p, size, s.channel, s.type, params))
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    if (s.type == RAD_CMD_SEL_CH)
        return recv_rad_select(params, s.select_channel);
    return CONVERT_OK;
}

int trans_rad_state(const s_data_cmd& r, unsigned char* out, int capacity)
{
    const s_rad_state& s = r.payload.rad_state;
    if (capacity < RAD_HEAD)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    // A channel-selection state to the analog board is refused, in line with analog_refuses for
    // the command. Other codes are not checked against the board.
    if (s.type == RAD_CMD_SEL_CH) {
        if ((r.dstAddr & PROTO_ADDR_ALI) != 0)
            return CONVERT_BAD_PARAM;
        return trans_rad_select(s.channel, s.type, s.select_channel, out, capacity);
    }
    return trans_rad_bare(s.channel, s.type, out, capacity);
}

int recv_rad_digital_command(const unsigned char* p, int size, s_data_cmd& r)
{
    s_rad_dig_command& c = r.payload.rad_dig_command;
    RadParams params;
    if (!recv_rad_head(p, size, c.channel, c.command, params))
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    switch (c.command) {
    case RAD_CMD_SEL_CH:
        return recv_rad_select(params, c.select_channel);
    // The BSS score reads its four parameter bytes with getf. P may be larger, and the extra bytes
    // are ignored.
    case RAD_DIG_BSS_SCORE:
        if (!params.fits || params.count < 4)
            return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
        c.bss.snr = getf(params.bytes);
        return CONVERT_OK;
    default:
        return CONVERT_OK;
    }
}

int trans_rad_digital_command(const s_data_cmd& r, unsigned char* out, int capacity)
{
    const s_rad_dig_command& c = r.payload.rad_dig_command;
    if (capacity < RAD_HEAD)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    switch (c.command) {
    case RAD_CMD_SEL_CH:
        return trans_rad_select(c.channel, c.command, c.select_channel, out, capacity);
    case RAD_DIG_BSS_SCORE:
        // Head plus the four-byte value: seven bytes, with P written as 4.
        if (capacity < 7)
            return CONVERT_NOT_ENOUGHT_MEMORY;
        put_rad_head(c.channel, c.command, 4, out);
        putf(out + RAD_HEAD, c.bss.snr);
        return even_or_no_memory(7, capacity);
    default:
        return trans_rad_bare(c.channel, c.command, out, capacity);
    }
}

int recv_rad_digital_state(const unsigned char* p, int size, s_data_cmd& r)
{
    s_rad_dig_state& s = r.payload.rad_dig_state;
    RadParams params;
    if (!recv_rad_head(p, size, s.channel, s.type, params))
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    switch (s.type) {
    // Two parameter bytes hold the flags: eight in bits 0–7 of the first byte, one in bit 0 of the
    // second. Example: a = 0x05 sets flag_rc and flag_self_hear and clears the other seven.
    case RAD_STATE_BITS: {
        if (!params.fits || params.count < 2)
            return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
        const unsigned a = params.bytes[0], b = params.bytes[1];
        s.state.flag_rc = flag_at(a, 0);
        s.state.flag_ptt = flag_at(a, 1);
        s.state.flag_self_hear = flag_at(a, 2);
        s.state.flag_receiver = flag_at(a, 3);
        s.state.flag_bss = flag_at(a, 4);
        s.state.flag_ptt_selcall = flag_at(a, 5);
        s.state.flag_detector_rx = flag_at(a, 6);
        s.state.flag_detector_tx = flag_at(a, 7);
        s.state.flag_rc_line_state = flag_at(b, 0);
        return CONVERT_OK;
    }
    case RAD_CMD_SEL_CH:
        return recv_rad_select(params, s.select_channel);
    default:
        return CONVERT_OK;
    }
}

int trans_rad_digital_state(const s_data_cmd& r, unsigned char* out, int capacity)
{
    const s_rad_dig_state& s = r.payload.rad_dig_state;
    if (capacity < RAD_HEAD)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    switch (s.type) {
    case RAD_STATE_BITS:
        // P is always 2, and the bits are packed in the positions the receiver reads. A record
        // therefore comes back unchanged after a send and a receive.
        if (capacity < 5)
            return CONVERT_NOT_ENOUGHT_MEMORY;
        put_rad_head(s.channel, s.type, 2, out);
        out[3] = static_cast<unsigned char>(
            bit(s.state.flag_rc, 0) | bit(s.state.flag_ptt, 1) | bit(s.state.flag_self_hear, 2) |
            bit(s.state.flag_receiver, 3) | bit(s.state.flag_bss, 4) |
            bit(s.state.flag_ptt_selcall, 5) | bit(s.state.flag_detector_rx, 6) |
            bit(s.state.flag_detector_tx, 7));
        out[4] = static_cast<unsigned char>(bit(s.state.flag_rc_line_state, 0));
        return even_or_no_memory(5, capacity);
    case RAD_CMD_SEL_CH:
        return trans_rad_select(s.channel, s.type, s.select_channel, out, capacity);
    default:
        return trans_rad_bare(s.channel, s.type, out, capacity);
    }
}

int recv_rad_analog_command(const unsigned char* p, int size, s_data_cmd& r)
{
    s_rad_analog_command& c = r.payload.rad_analog_command;
    RadParams params;
    if (!recv_rad_head(p, size, c.channel, c.command, params))
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    // Only the analog RS-485 code carries a block, which is stored in rs485_status. Other codes
    // are the head alone.
    if (c.command == RAD_ANALOG_RS485_CMD)
        return recv_rad_block(params, c.rs485_status);
    return CONVERT_OK;
}

int trans_rad_analog_command(const s_data_cmd& r, unsigned char* out, int capacity)
{
    const s_rad_analog_command& c = r.payload.rad_analog_command;
    if (capacity < RAD_HEAD)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    if (c.command == RAD_ANALOG_RS485_CMD)
        return trans_rad_block(c.channel, c.command, c.rs485_status, out, capacity);
    return trans_rad_bare(c.channel, c.command, out, capacity);
}

int recv_rad_analog_state(const unsigned char* p, int size, s_data_cmd& r)
{
    s_rad_analog_state& s = r.payload.rad_analog_state;
    RadParams params;
    if (!recv_rad_head(p, size, s.channel, s.type, params))
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    // Types other than the state bits take no parameters and succeed on the head alone, whatever P
    // says.
    if (s.type != RAD_STATE_BITS)
        return CONVERT_OK;
    if (!params.fits || params.count < 2)
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    // This is the same two-byte packing as the digital state, but with the analog board's flags:
    // byte 0, bits 0–7, then byte 1, bit 0.
    const unsigned a = params.bytes[0], b = params.bytes[1];
    s.state.flag_attach = flag_at(a, 0);
    s.state.flag_ptt = flag_at(a, 1);
    s.state.flag_self_hear = flag_at(a, 2);
    s.state.flag_radio_power = flag_at(a, 3);
    s.state.flag_radio_reserv = flag_at(a, 4);
    s.state.flag_detected_rx = flag_at(a, 5);
    s.state.flag_detected_tx = flag_at(a, 6);
    s.state.flag_rs_tx = flag_at(a, 7);
    s.state.flag_rs_error = flag_at(b, 0);
    return CONVERT_OK;
}

int trans_rad_analog_state(const s_data_cmd& r, unsigned char* out, int capacity)
{
    const s_rad_analog_state& s = r.payload.rad_analog_state;
    if (capacity < RAD_HEAD)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    if (s.type != RAD_STATE_BITS)
        return trans_rad_bare(s.channel, s.type, out, capacity);
    if (capacity < 5)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    put_rad_head(s.channel, s.type, 2, out);
    out[3] = static_cast<unsigned char>(
        bit(s.state.flag_attach, 0) | bit(s.state.flag_ptt, 1) | bit(s.state.flag_self_hear, 2) |
        bit(s.state.flag_radio_power, 3) | bit(s.state.flag_radio_reserv, 4) |
        bit(s.state.flag_detected_rx, 5) | bit(s.state.flag_detected_tx, 6) |
        bit(s.state.flag_rs_tx, 7));
    out[4] = static_cast<unsigned char>(bit(s.state.flag_rs_error, 0));
    return even_or_no_memory(5, capacity);
}

} // namespace

// Each line wraps one local function as the public converter for that payload name. The function
// itself sees only the payload bytes, their count and the record.
LINEIF_RECV(radio_command, recv_radio_command)
LINEIF_TRANS(radio_command, trans_radio_command)
LINEIF_RECV(rs485_cmd, recv_rs485_cmd)
LINEIF_TRANS(rs485_cmd, trans_rs485_cmd)
LINEIF_RECV(rs485_status, recv_rs485_status)
LINEIF_TRANS(rs485_status, trans_rs485_status)
LINEIF_RECV(bss_quality, recv_bss_quality)
LINEIF_TRANS(bss_quality, trans_bss_quality)
LINEIF_RECV(select_channel, recv_select_channel)
LINEIF_TRANS(select_channel, trans_select_channel)
LINEIF_RECV(ggs_command, recv_ggs_command)
LINEIF_TRANS(ggs_command, trans_ggs_command)
LINEIF_RECV(ggs_state, recv_ggs_state)
LINEIF_TRANS(ggs_state, trans_ggs_state)
LINEIF_RECV(ggs_digital_state, recv_ggs_digital_state)
LINEIF_TRANS(ggs_digital_state, trans_ggs_digital_state)
LINEIF_RECV(dcon_command, recv_dcon_command)
LINEIF_TRANS(dcon_command, trans_dcon_command)
LINEIF_RECV(dcon_state, recv_dcon_state)
LINEIF_TRANS(dcon_state, trans_dcon_state)
LINEIF_RECV(dcon_digital_command, recv_dcon_digital_command)
LINEIF_TRANS(dcon_digital_command, trans_dcon_digital_command)
LINEIF_RECV(dcon_digital_state, recv_dcon_digital_state)
LINEIF_TRANS(dcon_digital_state, trans_dcon_digital_state)
LINEIF_RECV(rad_command, recv_rad_command)
LINEIF_TRANS(rad_command, trans_rad_command)
LINEIF_RECV(rad_state, recv_rad_state)
LINEIF_TRANS(rad_state, trans_rad_state)
LINEIF_RECV(rad_digital_command, recv_rad_digital_command)
LINEIF_TRANS(rad_digital_command, trans_rad_digital_command)
LINEIF_RECV(rad_digital_state, recv_rad_digital_state)
LINEIF_TRANS(rad_digital_state, trans_rad_digital_state)
LINEIF_RECV(rad_analog_command, recv_rad_analog_command)
LINEIF_TRANS(rad_analog_command, trans_rad_analog_command)
LINEIF_RECV(rad_analog_state, recv_rad_analog_state)
LINEIF_TRANS(rad_analog_state, trans_rad_analog_state)

} // namespace lineif
