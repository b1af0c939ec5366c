/*
 * Turns sig_proto records into wire octets and back, and adds setters, comparisons, name lookups,
 * text dumps and queue setup around that codec. Packing writes a 4-octet header (type, a priority
 * nibble, single-bit flags and a 9-bit status split over two octets), then a payload whose layout
 * and padded size depend on the type. Unpacking reads the header into locals and the payload into
 * a copy of the record, and stores both only when the buffer was long enough for the type. Dumps
 * are dispatched through a table keyed by type: each per-type dumper first runs sprintf_base and
 * then appends its payload lines. The two full comparisons compare two such dumps as text.
 */
#include "radio/sig_proto.h"

#include <arpa/inet.h>

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// putFloat and getFloat move a float's bits through a uint32_t, so the two must have the same
// size.
static_assert(sizeof(float) == 4, "the wire carries IEEE 754 single precision");

namespace {

// Every packet starts with this many header octets, so it is also the shortest buffer that pack
// and unpack accept.
constexpr int header_size = 4;

// ---- Octets on the wire: built with shifts, never by copying a record.

void put32(unsigned char* at, uint32_t value)
{
    // The most significant octet comes first whatever the host order: 0x01020304 goes out as 01 02
    // 03 04.
    at[0] = static_cast<unsigned char>(value >> 24);
    at[1] = static_cast<unsigned char>(value >> 16);
    at[2] = static_cast<unsigned char>(value >> 8);
    at[3] = static_cast<unsigned char>(value);
}

uint32_t get32(const unsigned char* at)
{
    // Inverse of put32: the octets 01 02 03 04 read back as 0x01020304 on any host.
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | uint32_t(at[3]);
}

void putFloat(unsigned char* at, float value)
{
    uint32_t bits;
    // memcpy copies the bit pattern without converting the value; the word then goes out
    // big-endian like any other 32-bit field.
    std::memcpy(&bits, &value, sizeof bits);
    put32(at, bits);
}

float getFloat(const unsigned char* at)
{
    uint32_t bits = get32(at);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The address is held in network byte order, so its octets in memory are
// those of the dotted form; the wire takes them last first. Reading them
// from memory makes this the same on either kind of host.
void putAddress(unsigned char* at, uint32_t address)
{
    unsigned char octets[4];
    std::memcpy(octets, &address, sizeof octets);
    for (int i = 0; i < 4; ++i)
        at[i] = octets[3 - i];
}

uint32_t getAddress(const unsigned char* at)
{
    // This reverses the octets again, so a getAddress after a putAddress gives back the same
    // address.
    unsigned char octets[4];
    for (int i = 0; i < 4; ++i)
        octets[i] = at[3 - i];
    uint32_t address;
    std::memcpy(&address, octets, sizeof address);
    return address;
}

int roundUp4(int length)
{
    // Rounds up to a multiple of 4: 8 stays 8, and 9 becomes (9+3) & ~3 = 12.
    return (length + 3) & ~3;
}

void writeHeader(const sig_proto& p, unsigned char* at)
{
    // Only the low octet of the type is written. Each field is masked to its width, so
    // out-of-range record values are cut off here: a priority of 17 goes out as 1. Status 300
    // (binary 1 0010 1100) puts 300 >> 5 = 9 into the low nibble of octet 2 and (300 & 31) << 3 =
    // 96 into octet 3.
    at[0] = static_cast<unsigned char>(p.type);
    at[1] = static_cast<unsigned char>((p.priority & 0xF) << 4 | (p.flag_t & 1) << 3 | (p.flag_p & 1) << 2 |
                                       (p.flag_r & 1) << 1 | (p.flag_s & 1));
    at[2] = static_cast<unsigned char>((p.flag_b & 1) << 7 | (p.flag_rv & 1) << 6 | (p.flag_sh & 1) << 5 |
                                       (p.flag_pw & 1) << 4 | ((p.status & 0x1FF) >> 5));
    at[3] = static_cast<unsigned char>((p.status & 0x1F) << 3 | (p.flag_c & 3) << 1 | (p.flag_rs & 1));
}

// The header fields of a packet, read into locals so that a refused packet
// changes nothing of the record.
struct Header {
    // The values are already shifted down to their plain numbers: flags are 0 or 1, flag_c is 0..3
    // and status is 0..511.
    uint32_t type, priority, flag_t, flag_p, flag_r, flag_s, flag_b, flag_rv, flag_sh, flag_pw, flag_rs, flag_c,
        status;
};

Header readHeader(const unsigned char* at)
{
    Header h;
    h.type = at[0];
    // The priority is the high nibble, so it comes back as 0..15.
    h.priority = at[1] >> 4;
    h.flag_t = at[1] >> 3 & 1;
    h.flag_p = at[1] >> 2 & 1;
    h.flag_r = at[1] >> 1 & 1;
    h.flag_s = at[1] & 1;
    h.flag_b = at[2] >> 7 & 1;
    h.flag_rv = at[2] >> 6 & 1;
    h.flag_sh = at[2] >> 5 & 1;
    h.flag_pw = at[2] >> 4 & 1;
    // Rejoins the status split by writeHeader: (9 << 5) | (96 >> 3) = 288 + 12 = 300.
    h.status = uint32_t(at[2] & 0xF) << 5 | at[3] >> 3;
    h.flag_c = at[3] >> 1 & 3;
    h.flag_rs = at[3] & 1;
    return h;
}

// Only the header fields are written; the sender fields and the payload of the record are left
// untouched.
void storeHeader(const Header& h, sig_proto& p)
{
    p.type = h.type;
    p.priority = h.priority;
    p.flag_t = h.flag_t;
    p.flag_p = h.flag_p;
    p.flag_r = h.flag_r;
    p.flag_s = h.flag_s;
    p.flag_b = h.flag_b;
    p.flag_rv = h.flag_rv;
    p.flag_sh = h.flag_sh;
    p.flag_pw = h.flag_pw;
    p.flag_rs = h.flag_rs;
    p.flag_c = h.flag_c;
    p.status = h.status;
}

// The caller's length is used as given and is not measured against any terminator in callerID. A
// null callerID stores length 0 over a cleared area.
void setCallerId(unsigned char* area, uint8_t& length, const char* callerID, unsigned char count)
{
    // The whole area is cleared first, so no tail of an earlier, longer ID stays behind the new
    // one.
    std::memset(area, 0, sig_proto_caller_id_size);
    if (!callerID)
        count = 0;
    else
        std::memcpy(area, callerID, count);
    length = count;
}

// ---- Dumps.

// Appends one formatted line to the text in the buffer. The text so far is
// `length` long (possibly longer than what the buffer holds); once the
// buffer is full only the length keeps growing, as snprintf counts it.
__attribute__((format(printf, 4, 5))) void appendLine(char* buffer, long size, int& length, const char* format, ...)
{
    // For example, with size 10 and length 8 a 20-character line gets 2 octets of room: one
    // character and the terminator are written, but length still grows by 20.
    va_list args;
    va_start(args, format);
    int n;
    if (length < size - 1)
        n = std::vsnprintf(buffer + length, static_cast<size_t>(size - length), format, args);
    else
        n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // A negative result means a formatting error; it adds nothing to the length.
    if (n > 0)
        length += n;
}

bool dumpArgumentsOk(char* buffer, long size, sig_proto* packet)
{
    // A null buffer or packet, or a size below 1, makes every dumper return 0 without writing
    // anything.
    if (!buffer || !packet || size < 1)
        return false;
    // Clearing the buffer keeps the text terminated even when no line fits in it.
    std::memset(buffer, 0, static_cast<size_t>(size));
    return true;
}

bool payloadLines(int mode)
{
    // In flags-only mode, priority, status and all payload lines are left out, so only the type
    // and flag lines remain.
    return !(mode & SIG_PROTO_DUMP_FLAGS_ONLY);
}

void callerIdLines(char* buffer, long size, int& length, const unsigned char* callerID, unsigned count)
{
    // Each caller-ID octet gets its own line in hex. The count comes from the record's length
    // field, not from a terminator.
    for (unsigned i = 0; i < count; ++i)
        appendLine(buffer, size, length, "[%d] : 0x%02X,\n", int(i), unsigned(callerID[i]));
}

// Dotted text of an address held in network byte order.
void dottedAddress(uint32_t address, char (&text)[32])
{
    // The address is already in network byte order, so it goes into s_addr unchanged. If inet_ntop
    // fails, the text is left empty.
    in_addr a;
    a.s_addr = address;
    if (!inet_ntop(AF_INET, &a, text, sizeof text))
        text[0] = 0;
}

} // namespace

// ---- Tables, built before main.

s_sig_proto_table_name sig_proto_packet_const_name[sig_proto_name_rows] = {
    {GW_FLAG, "GW_FLAG"},
    {GW_ADJUST_CHAN, "GW_ADJUST_CHAN"},
    {GW_FLAG_PTT, "GW_FLAG_PTT"},
    {GW_FLAG_BSS, "GW_FLAG_BSS"},
    {GW_FLAG_RV, "GW_FLAG_RV"},
    {GW_FLAG_SH, "GW_FLAG_SH"},
    {GW_FLAG_PW, "GW_FLAG_PW"},
    {GW_FLAG_RS, "GW_FLAG_RS"},
    {GW_SEL_CALL, "GW_SEL_CALL"},
    {GW_SELECT_RC_CHAN, "GW_SELECT_RC_CHAN"},
    {GW_ADJUST_SQUELSHE, "GW_ADJUST_SQUELSHE"},
    {GW_ADJUST_RTE, "GW_ADJUST_RTE"},
    {GW_ADJUST_STANDBY, "GW_ADJUST_STANDBY"},
    {WM_FLAG, "WM_FLAG"},
    {WM_TRANS, "WM_TRANS"},
    {WM_RADIO_QUALITY, "WM_RADIO_QUALITY"},
    {WM_CHAN, "WM_CHAN"},
    {WM_SEL_CALL_TRANS, "WM_SEL_CALL_TRANS"},
    {WM_SELECT_RC_CHAN, "WM_SELECT_RC_CHAN"},
    {WM_STANDBY, "WM_STANDBY"},
    {-1, ""},
};

// Type 0 and every flag-only type are dumped by sprintf_base alone, because they carry no payload.
const s_sig_proto_sprintf_row sig_proto_sprintf_table[sig_proto_sprintf_rows] = {
    {0, sprintf_base},
    {GW_FLAG, sprintf_base},
    {GW_ADJUST_CHAN, sprintf_gw_adjust_chan},
    {GW_FLAG_PTT, sprintf_base},
    {GW_FLAG_BSS, sprintf_base},
    {GW_FLAG_RV, sprintf_base},
    {GW_FLAG_SH, sprintf_base},
    {GW_FLAG_PW, sprintf_base},
    {GW_FLAG_RS, sprintf_base},
    {GW_SEL_CALL, sprintf_gw_selcall},
    {GW_SELECT_RC_CHAN, sprintf_gw_select_rc_chan},
    {GW_ADJUST_SQUELSHE, sprintf_gw_adjust_squelsh},
    {GW_ADJUST_RTE, sprintf_gw_adjust_rte},
    {GW_ADJUST_STANDBY, sprintf_gw_adjust_standby},
    {WM_FLAG, sprintf_base},
    {WM_TRANS, sprintf_wm_trans},
    {WM_RADIO_QUALITY, sprintf_wm_radio_qulity},
    {WM_CHAN, sprintf_wm_chan},
    {WM_SEL_CALL_TRANS, sprintf_wm_selcall},
    {WM_SELECT_RC_CHAN, sprintf_wm_select_rc_chan},
    {WM_STANDBY, sprintf_wm_standby},
};

// The squelch, RTE and WM remote-channel types (11, 12, 134) have no record here.
const uint32_t init_sig_proto_type[sig_proto_queue_types] = {
    GW_FLAG, GW_FLAG_PTT, GW_FLAG_BSS, GW_FLAG_RV, GW_FLAG_SH, GW_FLAG_PW, GW_FLAG_RS,
    GW_ADJUST_CHAN, GW_SEL_CALL, GW_SELECT_RC_CHAN, GW_ADJUST_STANDBY,
    WM_FLAG, WM_TRANS, WM_CHAN, WM_RADIO_QUALITY, WM_SEL_CALL_TRANS, WM_STANDBY,
};

// ---- Codec.

int is_little_endian()
{
    // The word's low octet is 0x67, so finding it first in memory means the host stores words
    // little-endian.
    uint32_t word = 0x01234567;
    unsigned char first;
    std::memcpy(&first, &word, 1);
    return first == 0x67 ? 1 : 0;
}

int sig_proto_init(sig_proto* packet)
{
    // The whole record is zeroed, including its type and sender fields. A null pointer is ignored;
    // the result is always 0.
    if (packet)
        std::memset(packet, 0, sizeof *packet);
    return 0;
}

int sig_proto_pack(sig_proto* packet, unsigned char* buffer, int size)
{
    // A null packet or buffer gives 0, which is not a packet length.
    if (!packet || !buffer)
        return 0;
    if (size < header_size)
        return SIG_PROTO_TOO_SHORT;
    // The whole buffer is zeroed first, so padding octets and unused payload octets go out as
    // zero.
    std::memset(buffer, 0, static_cast<size_t>(size));
    const sig_proto& p = *packet;
    writeHeader(p, buffer);

    // The room checked is the one given for each type; for the caller-ID
    // types it is a little more than the packet needs.
    int room = header_size;
    int length = header_size;
    switch (p.type) {
    case GW_ADJUST_CHAN:
        room = length = 12;
        break;
    case GW_SEL_CALL:
        // For example, a 7-octet caller ID needs room 19, but the packet is only roundUp4(5 + 7) =
        // 12 octets: the header, one length octet and the ID, padded.
        room = p.gw_sel_call.callerID_length + 12;
        length = roundUp4(5 + p.gw_sel_call.callerID_length);
        break;
    case GW_SELECT_RC_CHAN:
    case WM_SELECT_RC_CHAN:
    case GW_ADJUST_SQUELSHE:
    case GW_ADJUST_RTE:
    case GW_ADJUST_STANDBY:
    case WM_RADIO_QUALITY:
    case WM_STANDBY:
        // These payloads take 4 octets or fewer and are padded to 8 in all.
        room = length = 8;
        break;
    case WM_TRANS:
        room = length = 12;
        break;
    case WM_CHAN:
        room = length = 16;
        break;
    case WM_SEL_CALL_TRANS:
        // The layout is address 4, SSRC 4, length 1, then the ID. For 10 ID octets that gives room
        // 30 and length roundUp4(23) = 24.
        room = p.wm_sel_call_trans.callerID_length + 20;
        length = roundUp4(13 + p.wm_sel_call_trans.callerID_length);
        break;
    // The flag-only types and any type not listed carry no payload, so they go out as the bare
    // 4-octet header.
    default:
        break;
    }
    // When this refuses, the buffer already holds the zeroed area and the header.
    if (size < room)
        return SIG_PROTO_TOO_SHORT;

    switch (p.type) {
    case GW_ADJUST_CHAN:
        // The channel id goes out big-endian and the frequency as its IEEE bit pattern.
        put32(buffer + 4, p.gw_adjust_chan.id);
        putFloat(buffer + 8, p.gw_adjust_chan.freq);
        break;
    case GW_SEL_CALL:
        // One length octet is followed by the raw ID octets; no terminator goes on the wire.
        buffer[4] = p.gw_sel_call.callerID_length;
        std::memcpy(buffer + 5, p.gw_sel_call.callerID, p.gw_sel_call.callerID_length);
        break;
    case GW_SELECT_RC_CHAN:
        // Interface and channel take one octet each; the other two payload octets stay zero.
        buffer[4] = p.gw_select_rc_chan.interface;
        buffer[5] = p.gw_select_rc_chan.channel;
        break;
    case WM_SELECT_RC_CHAN:
        buffer[4] = p.wm_select_rc_chan.interface;
        buffer[5] = p.wm_select_rc_chan.channel;
        break;
    case GW_ADJUST_SQUELSHE:
        buffer[4] = p.gw_adjust_squelsh.squelsh;
        break;
    case GW_ADJUST_RTE:
        buffer[4] = p.gw_adjust_rte.rte;
        break;
    case GW_ADJUST_STANDBY:
        buffer[4] = p.gw_adjust_standby.state;
        break;
    case WM_TRANS:
        // The address goes out octet-reversed through putAddress; the SSRC goes out big-endian.
        putAddress(buffer + 4, p.wm_trans.session_addr);
        put32(buffer + 8, p.wm_trans.ssrc);
        break;
    case WM_RADIO_QUALITY:
        putFloat(buffer + 4, p.wm_radio_quality.radio_quality);
        break;
    case WM_CHAN:
        put32(buffer + 4, p.wm_chan.id);
        putFloat(buffer + 8, p.wm_chan.freq);
        // Squelch and RTE take one octet each at offsets 12 and 13; octets 14 and 15 are padding.
        buffer[12] = p.wm_chan.squelsh;
        buffer[13] = p.wm_chan.rte;
        break;
    case WM_SEL_CALL_TRANS:
        putAddress(buffer + 4, p.wm_sel_call_trans.session_addr);
        put32(buffer + 8, p.wm_sel_call_trans.ssrc);
        buffer[12] = p.wm_sel_call_trans.callerID_length;
        std::memcpy(buffer + 13, p.wm_sel_call_trans.callerID, p.wm_sel_call_trans.callerID_length);
        break;
    case WM_STANDBY:
        buffer[4] = p.wm_standby.state;
        buffer[5] = p.wm_standby.group;
        buffer[6] = p.wm_standby.receiver_state;
        break;
    default:
        break;
    }
    // The padded packet length is returned, not the room that was checked, so it can be smaller
    // than that room.
    return length;
}

int sig_proto_unpack(sig_proto* packet, const unsigned char* buffer, int length)
{
    if (!packet || !buffer)
        return SIG_PROTO_NULL_ARGUMENT;
    if (length < header_size)
        return SIG_PROTO_TOO_SHORT;

    // The header is decoded before the type is checked, so even an unknown packet can report its
    // type.
    const Header header = readHeader(buffer);
    sig_proto copy = *packet; // the payload is read into it, and it replaces the record only on success

    // The minimum lengths are the padded sizes that pack produces, not just the octets that are
    // read.
    auto need = [length](int octets) { return length >= octets; };
    // Flag-only packets have no payload, so a bare 4-octet header is enough.
    switch (header.type) {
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
        if (!need(12))
            return SIG_PROTO_TOO_SHORT;
        copy.gw_adjust_chan.id = get32(buffer + 4);
        copy.gw_adjust_chan.freq = getFloat(buffer + 8);
        break;
    case GW_SEL_CALL: {
        // The length octet must be present before it is read, and then every ID octet must be too.
        // With a buffer length of 10 and buffer[4] = 7, the 5 + 7 = 12 octets needed are more than
        // 10, so the packet is refused. Unlike pack, no padding is required here.
        if (!need(5) || !need(5 + buffer[4]))
            return SIG_PROTO_TOO_SHORT;
        const uint8_t count = buffer[4];
        copy.gw_sel_call.callerID_length = count;
        // Only count octets are copied, with no terminator added: the ID octets past count keep
        // whatever the record held before.
        std::memcpy(copy.gw_sel_call.callerID, buffer + 5, count);
        break;
    }
    case GW_SELECT_RC_CHAN:
        // Eight octets are required even though only two are read, matching the size that pack
        // writes.
        if (!need(8))
            return SIG_PROTO_TOO_SHORT;
        copy.gw_select_rc_chan.interface = buffer[4];
        copy.gw_select_rc_chan.channel = buffer[5];
        break;
    case WM_SELECT_RC_CHAN:
        if (!need(8))
            return SIG_PROTO_TOO_SHORT;
        copy.wm_select_rc_chan.interface = buffer[4];
        copy.wm_select_rc_chan.channel = buffer[5];
        break;
    case GW_ADJUST_SQUELSHE:
        if (!need(8))
            return SIG_PROTO_TOO_SHORT;
        copy.gw_adjust_squelsh.squelsh = buffer[4];
        break;
    case GW_ADJUST_RTE:
        if (!need(8))
            return SIG_PROTO_TOO_SHORT;
        copy.gw_adjust_rte.rte = buffer[4];
        break;
    case GW_ADJUST_STANDBY:
        if (!need(8))
            return SIG_PROTO_TOO_SHORT;
        copy.gw_adjust_standby.state = buffer[4];
        break;
    case WM_TRANS:
        if (!need(12))
            return SIG_PROTO_TOO_SHORT;
        copy.wm_trans.session_addr = getAddress(buffer + 4);
        copy.wm_trans.ssrc = get32(buffer + 8);
        break;
    case WM_RADIO_QUALITY:
        if (!need(8))
            return SIG_PROTO_TOO_SHORT;
        copy.wm_radio_quality.radio_quality = getFloat(buffer + 4);
        break;
    case WM_CHAN:
        if (!need(16))
            return SIG_PROTO_TOO_SHORT;
        // The layout is id at 4, frequency at 8, squelch at 12 and RTE at 13, mirroring pack.
        copy.wm_chan.id = get32(buffer + 4);
        copy.wm_chan.freq = getFloat(buffer + 8);
        copy.wm_chan.squelsh = buffer[12];
        copy.wm_chan.rte = buffer[13];
        break;
    case WM_SEL_CALL_TRANS: {
        // Same two-step check as GW_SEL_CALL, but the length octet sits at offset 12 after the
        // address and SSRC.
        if (!need(13) || !need(13 + buffer[12]))
            return SIG_PROTO_TOO_SHORT;
        const uint8_t count = buffer[12];
        copy.wm_sel_call_trans.session_addr = getAddress(buffer + 4);
        copy.wm_sel_call_trans.ssrc = get32(buffer + 8);
        copy.wm_sel_call_trans.callerID_length = count;
        std::memcpy(copy.wm_sel_call_trans.callerID, buffer + 13, count);
        break;
    }
    case WM_STANDBY:
        if (!need(8))
            return SIG_PROTO_TOO_SHORT;
        copy.wm_standby.state = buffer[4];
        copy.wm_standby.group = buffer[5];
        copy.wm_standby.receiver_state = buffer[6];
        break;
    default:
        // For an unknown type, only the record's type is overwritten; the header flags and payload
        // of the record are left as they were.
        packet->type = header.type;
        return SIG_PROTO_BAD_TYPE;
    }

    // The copy still holds the record's own sender fields.
    storeHeader(header, copy);
    *packet = copy;
    return 0;
}

// ---- Setters.

int sig_proto_set_base(sig_proto* packet, int priority, int t, int p, int r, int s, int b, int rv, int sh, int pw,
                       int rs, int c, int status)
{
    // All setters return 0 and ignore a null packet. They fill only their own fields and never set
    // the type.
    if (!packet)
        return 0;
    // A negative argument means "leave as is", so sig_proto_set_base(p, -1, -1, 1, -1, ...)
    // changes only flag_p. Values are not masked here; writeHeader masks them when packing.
    auto set = [](uint32_t& field, int value) {
        if (value >= 0)
            field = static_cast<uint32_t>(value);
    };
    set(packet->priority, priority);
    set(packet->flag_t, t);
    set(packet->flag_p, p);
    set(packet->flag_r, r);
    set(packet->flag_s, s);
    set(packet->flag_b, b);
    set(packet->flag_rv, rv);
    set(packet->flag_sh, sh);
    set(packet->flag_pw, pw);
    set(packet->flag_rs, rs);
    set(packet->flag_c, c);
    set(packet->status, status);
    return 0;
}

int sig_proto_set_ptt(sig_proto* packet, int p)
{
    // The same negative-means-unchanged rule as in sig_proto_set_base.
    if (packet && p >= 0)
        packet->flag_p = static_cast<uint32_t>(p);
    return 0;
}

int sig_proto_set_gw_adjust_chan(sig_proto* packet, unsigned int id, float freq)
{
    if (packet) {
        packet->gw_adjust_chan.id = id;
        packet->gw_adjust_chan.freq = freq;
    }
    return 0;
}

int sig_proto_set_gw_selcall(sig_proto* packet, const char* callerID, unsigned char length)
{
    if (packet)
        setCallerId(packet->gw_sel_call.callerID, packet->gw_sel_call.callerID_length, callerID, length);
    return 0;
}

int sig_proto_set_gw_select_rc_chan(sig_proto* packet, unsigned char interface, unsigned char channel)
{
    if (packet) {
        packet->gw_select_rc_chan.interface = interface;
        packet->gw_select_rc_chan.channel = channel;
    }
    return 0;
}

int sig_proto_set_gw_adjust_squelsh(sig_proto* packet, unsigned char squelsh)
{
    if (packet)
        packet->gw_adjust_squelsh.squelsh = squelsh;
    return 0;
}

int sig_proto_set_gw_adjust_rte(sig_proto* packet, unsigned char rte)
{
    if (packet)
        packet->gw_adjust_rte.rte = rte;
    return 0;
}

int sig_proto_set_gw_adjust_standby(sig_proto* packet, unsigned char state)
{
    if (packet)
        packet->gw_adjust_standby.state = state;
    return 0;
}

int sig_proto_set_wm_transmite(sig_proto* packet, in_addr session_addr, unsigned int ssrc)
{
    if (packet) {
        // s_addr is already in network byte order and is stored unchanged; putAddress handles the
        // wire order.
        packet->wm_trans.session_addr = session_addr.s_addr;
        packet->wm_trans.ssrc = ssrc;
    }
    return 0;
}

int sig_proto_set_wm_radio_quality(sig_proto* packet, float radio_quality)
{
    if (packet)
        packet->wm_radio_quality.radio_quality = radio_quality;
    return 0;
}

int sig_proto_set_wm_chan(sig_proto* packet, unsigned int id, float freq, unsigned char squelsh, unsigned char rte)
{
    if (packet) {
        packet->wm_chan.id = id;
        packet->wm_chan.freq = freq;
        packet->wm_chan.squelsh = squelsh;
        packet->wm_chan.rte = rte;
    }
    return 0;
}

int sig_proto_set_wm_selcall_transmite(sig_proto* packet, in_addr session_addr, unsigned int ssrc,
                                       const char* callerID, unsigned char length)
{
    if (packet) {
        packet->wm_sel_call_trans.session_addr = session_addr.s_addr;
        packet->wm_sel_call_trans.ssrc = ssrc;
        setCallerId(packet->wm_sel_call_trans.callerID, packet->wm_sel_call_trans.callerID_length, callerID,
                    length);
    }
    return 0;
}

int sig_proto_set_wm_select_rc_chan(sig_proto* packet, unsigned char interface, unsigned char channel)
{
    if (packet) {
        packet->wm_select_rc_chan.interface = interface;
        packet->wm_select_rc_chan.channel = channel;
    }
    return 0;
}

int sig_proto_set_wm_standby(sig_proto* packet, unsigned char state, unsigned char group,
                             unsigned char receiver_state)
{
    if (packet) {
        packet->wm_standby.state = state;
        packet->wm_standby.group = group;
        packet->wm_standby.receiver_state = receiver_state;
    }
    return 0;
}

// ---- Predicates and comparisons.

int sig_proto_is_ptt_command(sig_proto* packet)
{
    // These are the types counted as push-to-talk claims; every other type, and a null packet,
    // gives 0.
    if (!packet)
        return 0;
    switch (packet->type) {
    case GW_FLAG:
    case GW_FLAG_PTT:
    case GW_SEL_CALL:
    case WM_FLAG:
    case WM_TRANS:
    case WM_SEL_CALL_TRANS:
        return 1;
    default:
        return 0;
    }
}

// The order is by type, then sender SSRC, then sender address. The result is 0 exactly when all
// three are equal; otherwise its sign comes from the b-minus-a difference of the first field that
// differs.
int cmp_sig_proto_header(sig_proto* a, sig_proto* b)
{
    if (!a || !b)
        return -1;
    if (b->type != a->type)
        return static_cast<int>(b->type - a->type);
    if (b->sender_ssrc != a->sender_ssrc)
        return static_cast<int>(b->sender_ssrc - a->sender_ssrc);
    return static_cast<int>(b->sender_addr - a->sender_addr);
}

namespace {

// The dump texts are compared, so records that differ only in fields the chosen mode does not
// print compare equal. This includes the sender fields, which no dumper prints.
int compareDumps(sig_proto* a, sig_proto* b, int mode)
{
    if (!a || !b)
        return -1;
    constexpr long size = 8192;
    // The two buffers are static and shared by every call. Dumps longer than 8191 characters are
    // cut off before the comparison.
    static char textA[size];
    static char textB[size];
    sprintf_sig_proto(textA, size, a, mode);
    sprintf_sig_proto(textB, size, b, mode);
    const size_t lengthA = std::strlen(textA);
    const size_t lengthB = std::strlen(textB);
    // A length difference decides first (length of B minus length of A); only equal lengths are
    // compared character by character.
    if (lengthA != lengthB)
        return static_cast<int>(lengthB) - static_cast<int>(lengthA);
    return std::strncmp(textA, textB, lengthA);
}

} // namespace

int cmp_sig_proto(sig_proto* a, sig_proto* b)
{
    // The comparison covers the type as a number, every flag, the priority, the status and the
    // payload of the type.
    return compareDumps(a, b, SIG_PROTO_DUMP_TYPE_NUMBER);
}

int cmp_sig_proto_flags(sig_proto* a, sig_proto* b)
{
    // The comparison covers only what the flags-only mode prints: no priority, status or payload
    // lines.
    return compareDumps(a, b, SIG_PROTO_DUMP_FLAGS_ONLY);
}

// ---- Names.

const char* sig_proto_find_name_by_id(const s_sig_proto_table_name* table, int id)
{
    if (!table)
        return nullptr;
    // The scan stops at the first row with a negative id (the table's -1 row) or after
    // sig_proto_name_rows rows, whichever comes first.
    for (int i = 0; i < sig_proto_name_rows && table[i].id >= 0; ++i)
        if (table[i].id == id)
            return table[i].name.c_str();
    return nullptr;
}

int sig_proto_find_id_by_name(const s_sig_proto_table_name* table, const char* name)
{
    if (!table || !name)
        return -1;
    for (int i = 0; i < sig_proto_name_rows && table[i].id >= 0; ++i)
        if (table[i].name == name)
            return table[i].id;
    return -1;
}

// ---- Dumps.

int sprintf_sig_proto(char* buffer, long size, sig_proto* packet, int mode)
{
    // Invalid arguments give 0, like a type without a table row; in that case the buffer has still
    // been cleared.
    if (!dumpArgumentsOk(buffer, size, packet))
        return 0;
    // The first row whose type matches picks the dumper.
    for (const s_sig_proto_sprintf_row& row : sig_proto_sprintf_table)
        if (row.type == packet->type)
            return row.dump(buffer, size, packet, mode);
    return 0;
}

int sprintf_base(char* buffer, long size, sig_proto* packet, int mode)
{
    if (!dumpArgumentsOk(buffer, size, packet))
        return 0;
    const sig_proto& p = *packet;
    int length = 0;
    // The name mode takes precedence over the number mode. A type without a name is printed in
    // hex, and with neither mode bit set no type line is written.
    if (mode & SIG_PROTO_DUMP_TYPE_NAME) {
        const char* name = sig_proto_find_name_by_id(sig_proto_packet_const_name, static_cast<int>(p.type));
        if (name)
            appendLine(buffer, size, length, "type      : %s,\n", name);
        else
            appendLine(buffer, size, length, "type      : 0x%08" PRIX32 ",\n", p.type);
    } else if (mode & SIG_PROTO_DUMP_TYPE_NUMBER) {
        appendLine(buffer, size, length, "type      : 0x%08" PRIX32 ",\n", p.type);
    }
    // The flag lines are printed in every mode, so a valid call always returns a length above 0.
    appendLine(buffer, size, length, "flag_t   : %" PRIu32 ",\n", p.flag_t);
    appendLine(buffer, size, length, "flag_p   : %" PRIu32 ",\n", p.flag_p);
    appendLine(buffer, size, length, "flag_r   : %" PRIu32 ",\n", p.flag_r);
    appendLine(buffer, size, length, "flag_s   : %" PRIu32 ",\n", p.flag_s);
    appendLine(buffer, size, length, "flag_b   : %" PRIu32 ",\n", p.flag_b);
    appendLine(buffer, size, length, "flag_rv  : %" PRIu32 ",\n", p.flag_rv);
    appendLine(buffer, size, length, "flag_sh  : %" PRIu32 ",\n", p.flag_sh);
    appendLine(buffer, size, length, "flag_rs  : %" PRIu32 ",\n", p.flag_rs);
    appendLine(buffer, size, length, "flag_pw  : %" PRIu32 ",\n", p.flag_pw);
    appendLine(buffer, size, length, "flag_c   : %" PRIu32 ",\n", p.flag_c);
    if (payloadLines(mode)) {
        appendLine(buffer, size, length, "priority : %" PRIu32 ",\n", p.priority);
        appendLine(buffer, size, length, "status   : %" PRIu32 ",\n", p.status);
    }
    // This is the full text length, which exceeds size - 1 when the buffer cut the text short.
    return length;
}

int sprintf_gw_adjust_chan(char* buffer, long size, sig_proto* packet, int mode)
{
    int length = sprintf_base(buffer, size, packet, mode);
    // A length of 0 means sprintf_base rejected the arguments, so the payload is not dumped
    // either.
    if (length == 0 || !payloadLines(mode))
        return length;
    appendLine(buffer, size, length, "gw_adjust_chan.id   : %" PRIu32 ",\n", packet->gw_adjust_chan.id);
    // The frequency is printed with four decimals; the payload dumpers that follow use the same
    // two guards.
    appendLine(buffer, size, length, "gw_adjust_chan.freq : %4.4f,\n", double(packet->gw_adjust_chan.freq));
    return length;
}

int sprintf_gw_selcall(char* buffer, long size, sig_proto* packet, int mode)
{
    int length = sprintf_base(buffer, size, packet, mode);
    if (length == 0 || !payloadLines(mode))
        return length;
    const s_gw_sel_call& s = packet->gw_sel_call;
    appendLine(buffer, size, length, "gw_sel_call.callerID_length: %d,\n", int(s.callerID_length));
    appendLine(buffer, size, length, "gw_sel_call.callerID : \n");
    // The ID is printed one octet per line, up to its recorded length.
    callerIdLines(buffer, size, length, s.callerID, s.callerID_length);
    return length;
}

int sprintf_gw_select_rc_chan(char* buffer, long size, sig_proto* packet, int mode)
{
    int length = sprintf_base(buffer, size, packet, mode);
    if (length == 0 || !payloadLines(mode))
        return length;
    appendLine(buffer, size, length, "gw_select_rc_chan.interface : %d,\n", int(packet->gw_select_rc_chan.interface));
    appendLine(buffer, size, length, "gw_select_rc_chan.channel   : %d,\n", int(packet->gw_select_rc_chan.channel));
    return length;
}

int sprintf_gw_adjust_squelsh(char* buffer, long size, sig_proto* packet, int mode)
{
    int length = sprintf_base(buffer, size, packet, mode);
    if (length == 0 || !payloadLines(mode))
        return length;
    appendLine(buffer, size, length, "gw_adjust_squelsh.squelsh   : %d,\n", int(packet->gw_adjust_squelsh.squelsh));
    return length;
}

int sprintf_gw_adjust_rte(char* buffer, long size, sig_proto* packet, int mode)
{
    int length = sprintf_base(buffer, size, packet, mode);
    if (length == 0 || !payloadLines(mode))
        return length;
    appendLine(buffer, size, length, "gw_adjust_rte.rte   : %d,\n", int(packet->gw_adjust_rte.rte));
    return length;
}

int sprintf_gw_adjust_standby(char* buffer, long size, sig_proto* packet, int mode)
{
    int length = sprintf_base(buffer, size, packet, mode);
    if (length == 0 || !payloadLines(mode))
        return length;
    appendLine(buffer, size, length, "gw_adjust_standby.state   : %d,\n", int(packet->gw_adjust_standby.state));
    return length;
}

int sprintf_wm_trans(char* buffer, long size, sig_proto* packet, int mode)
{
    int length = sprintf_base(buffer, size, packet, mode);
    if (length == 0 || !payloadLines(mode))
        return length;
    // 32 characters are more than the 16 that a dotted IPv4 address needs, including its
    // terminator.
    char address[32];
    dottedAddress(packet->wm_trans.session_addr, address);
    appendLine(buffer, size, length, "wm_trans.session_addr : %s,\n", address);
    appendLine(buffer, size, length, "wm_trans.ssrc         : 0x%08" PRIX32 ",\n", packet->wm_trans.ssrc);
    return length;
}

int sprintf_wm_radio_qulity(char* buffer, long size, sig_proto* packet, int mode)
{
    int length = sprintf_base(buffer, size, packet, mode);
    if (length == 0 || !payloadLines(mode))
        return length;
    // The quality is printed with five decimals.
    appendLine(buffer, size, length, "wm_radio_quality.radio_quality : %4.5f,\n",
               double(packet->wm_radio_quality.radio_quality));
    return length;
}

int sprintf_wm_chan(char* buffer, long size, sig_proto* packet, int mode)
{
    int length = sprintf_base(buffer, size, packet, mode);
    if (length == 0 || !payloadLines(mode))
        return length;
    const s_wm_chan& c = packet->wm_chan;
    appendLine(buffer, size, length, "wm_chan.id   : %" PRIu32 ",\n", c.id);
    appendLine(buffer, size, length, "wm_chan.freq : %4.4f,\n", double(c.freq));
    appendLine(buffer, size, length, "wm_chan.squelsh : %d,\n", int(c.squelsh));
    appendLine(buffer, size, length, "wm_chan.rte     : %d,\n", int(c.rte));
    return length;
}

int sprintf_wm_selcall(char* buffer, long size, sig_proto* packet, int mode)
{
    int length = sprintf_base(buffer, size, packet, mode);
    if (length == 0 || !payloadLines(mode))
        return length;
    const s_wm_sel_call_trans& s = packet->wm_sel_call_trans;
    char address[32];
    dottedAddress(s.session_addr, address);
    appendLine(buffer, size, length, "wm_sel_call_trans.session_addr : %s,\n", address);
    appendLine(buffer, size, length, "wm_sel_call_trans.ssrc         : 0x%08" PRIX32 ",\n", s.ssrc);
    appendLine(buffer, size, length, "wm_sel_call_trans.callerID_length: %d,\n", int(s.callerID_length));
    appendLine(buffer, size, length, "wm_sel_call_trans.callerID : \n");
    callerIdLines(buffer, size, length, s.callerID, s.callerID_length);
    return length;
}

int sprintf_wm_select_rc_chan(char* buffer, long size, sig_proto* packet, int mode)
{
    int length = sprintf_base(buffer, size, packet, mode);
    if (length == 0 || !payloadLines(mode))
        return length;
    appendLine(buffer, size, length, "wm_select_rc_chan.interface : %d,\n", int(packet->wm_select_rc_chan.interface));
    appendLine(buffer, size, length, "wm_select_rc_chan.channel   : %d,\n", int(packet->wm_select_rc_chan.channel));
    return length;
}

int sprintf_wm_standby(char* buffer, long size, sig_proto* packet, int mode)
{
    int length = sprintf_base(buffer, size, packet, mode);
    if (length == 0 || !payloadLines(mode))
        return length;
    const s_wm_standby& s = packet->wm_standby;
    appendLine(buffer, size, length, "wm_standby.state           : %d,\n", int(s.state));
    appendLine(buffer, size, length, "wm_standby.group           : %d,\n", int(s.group));
    appendLine(buffer, size, length, "wm_standby.receiver_state  : %d,\n", int(s.receiver_state));
    return length;
}

// ---- Queue.

int init_sig_proto_queue(sig_proto_queue* queue)
{
    if (!queue)
        return 0;
    // Record i gets the type at position i of init_sig_proto_type: record 0 is GW_FLAG, record 11
    // is WM_FLAG. Records at or past sig_proto_queue_types get the type 0xFFFFFFFF.
    for (int i = 0; i < sig_proto_queue_records; ++i) {
        sig_proto_init(&queue->records[i]);
        queue->records[i].type = i < sig_proto_queue_types ? init_sig_proto_type[i] : 0xFFFFFFFFu;
    }
    // The shared area is cleared as well; a null queue is ignored, and the result is always 0.
    std::memset(queue->area, 0, sizeof queue->area);
    return 0;
}
