#include "radio/tavik7_proto.h"

#include "radio/tavik7_text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// The build fails here if the identity record in s_tvk_cmd changes size; the identity converters
// fill and read it field by field.
static_assert(sizeof(s_tvk_cmd::rst_id) == 8, "the identity record is eight octets");

// Zero-fills every octet of the record, the union members included, so a decoded record carries
// nothing left over from an earlier one.
void tvk_cmd_clear(s_tvk_cmd& cmd)
{
    std::memset(&cmd, 0, sizeof cmd);
}

// Each lookup stops at the row with a null name or after PROTO_TVK_NAME_ROWS rows, whichever comes
// first.
const s_proto_tvk_name proto_tvk_status_const_name[PROTO_TVK_NAME_ROWS] = {
    {PROTO_TVK_CONVERT_NOT_ENOUGHT_RAW_DATA, "PROTO_TVK_CONVERT_NOT_ENOUGHT_RAW_DATA"},
    {PROTO_TVK_CONVERT_BAD_PARAM, "PROTO_TVK_CONVERT_BAD_PARAM"},
    {PROTO_TVK_CONVERT_NOT_ENOUGHT_PAYLOAD_DATA, "PROTO_TVK_CONVERT_NOT_ENOUGHT_PAYLOAD_DATA"},
    {PROTO_TVK_CONVERT_NOT_ENOUGHT_MEMORY, "PROTO_TVK_CONVERT_NOT_ENOUGHT_MEMORY"},
    {PROTO_TVK_CONVERT_QUEUE_FULL, "PROTO_TVK_CONVERT_QUEUE_FULL"},
    {PROTO_TVK_CONVERT_BAD_MODE, "PROTO_TVK_CONVERT_BAD_MODE"},
    {PROTO_TVK_CONVERT_BAD_ADDR, "PROTO_TVK_CONVERT_BAD_ADDR"},
    {PROTO_TVK_CONVERT_BAD_CRC, "PROTO_TVK_CONVERT_BAD_CRC"},
    {PROTO_TVK_CONVERT_BAD_LENGHT, "PROTO_TVK_CONVERT_BAD_LENGHT"},
    {PROTO_TVK_CONVERT_BAD_ID, "PROTO_TVK_CONVERT_BAD_ID"},
    {PROTO_TVK_CONVERT_BAD_START, "PROTO_TVK_CONVERT_BAD_START"},
    {PROTO_TVK_CONVERT_UNKNOWN_ERROR, "PROTO_TVK_CONVERT_UNKNOWN_ERROR"},
    {PROTO_TVK_CONVERT_ERROR, "PROTO_TVK_CONVERT_ERROR"},
    {PROTO_TVK_CONVERT_OK, "PROTO_TVK_CONVERT_OK"},
    {-1, nullptr},
};

// The requests come first, so that a code both sides use finds its CTL_* name.
const s_proto_tvk_name proto_tvk_packet_const_name[PROTO_TVK_NAME_ROWS] = {
    {CTL_GET_REGS, "CTL_GET_REGS"},
    {CTL_CALL_SUB, "CTL_CALL_SUB"},
    {CTL_SET_REGS, "CTL_SET_REGS"},
    {CTL_GET_ID, "CTL_GET_ID"},
    {CTL_SET_CONFIG, "CTL_SET_CONFIG"},
    {RST_GET_REGS, "RST_GET_REGS"},
    {RST_CALL_SUB, "RST_CALL_SUB"},
    {RST_SET_REGS, "RST_SET_REGS"},
    {RST_GET_ID, "RST_GET_ID"},
    {RST_ERR_GET_REGS, "RST_ERR_GET_REGS"},
    {RST_ERR_CALL_SUB, "RST_ERR_CALL_SUB"},
    {RST_ERR_SET_REGS, "RST_ERR_SET_REGS"},
    {RST_ERR_GET_ID, "RST_ERR_GET_ID"},
    {RST_ERR_SET_CONFIG, "RST_ERR_SET_CONFIG"},
    {-1, nullptr},
};

const s_proto_tvk_name proto_tvk_mode_const_name[PROTO_TVK_NAME_ROWS] = {
    {PROTO_MODE_TVK_CONTROLER, "PROTO_MODE_TVK_CONTROLER"},
    {PROTO_MODE_TVK_RADIO_STATION, "PROTO_MODE_TVK_RADIO_STATION"},
    {-1, nullptr},
};

// A linear scan in which the first row with a matching id wins, so row order decides the name of
// any code that appears twice. A null table or an absent id gives null.
const char* proto_tvk_find_name_by_id(const s_proto_tvk_name* table, int id)
{
    if (!table)
        return nullptr;
    for (int i = 0; i < PROTO_TVK_NAME_ROWS && table[i].name; ++i)
        if (table[i].id == id)
            return table[i].name;
    return nullptr;
}

// An exact, case-sensitive match. The -1 returned for a null argument or an absent name is also
// the id of each table's end row.
int proto_tvk_find_id_by_name(const s_proto_tvk_name* table, const char* name)
{
    if (!table || !name)
        return -1;
    for (int i = 0; i < PROTO_TVK_NAME_ROWS && table[i].name; ++i)
        if (std::strcmp(table[i].name, name) == 0)
            return table[i].id;
    return -1;
}

namespace proto_tvk {

// A reflected CRC: each octet is XORed into the low byte, then eight right shifts follow, each
// XORing in 0xA001 when the bit shifted out was 1. Passing an earlier result as `init` continues
// the same CRC, which lets check_crc chain it over three separate pieces. Null data gives 0
// whatever `init` is, and a length of 0 or less gives `init` back.
uint16_t calc_crc16(uint16_t init, const uint8_t* data, int length)
{
    if (!data)
        return 0;
    uint16_t crc = init;
    for (int i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

} // namespace proto_tvk

namespace {

using proto_tvk::calc_crc16;

// Register fields are big-endian: octets 0x01, 0x02 give 0x0102. The CRC, by contrast, travels low
// octet first.
uint16_t get16(const uint8_t* p)
{
    return uint16_t(p[0] << 8 | p[1]);
}

// The inverse of get16: 0x0102 is written as 0x01, 0x02.
void put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

// ---- receive converters --------------------------------------------------
//
// `data` starts after the function code and holds `size` octets, which run to
// the end of what is buffered (the frame's CRC, and maybe further frames).

// The frame's CRC over address, function and the first `covered` data octets,
// against the two octets after them.
int check_crc(const uint8_t* addr, const uint8_t* func, const uint8_t* data, int covered)
{
    // The address and function come in as separate pointers because the receive path passes the
    // header's copies of them, not positions in the buffer. The CRC therefore starts at 0xFFFF and
    // is chained over the three pieces.
    uint16_t crc = calc_crc16(0xFFFF, addr, 1);
    crc = calc_crc16(crc, func, 1);
    crc = calc_crc16(crc, data, covered);
    // The CRC sent on the line is low octet first: octets 0x34, 0x12 give 0x1234. Every caller has
    // checked that these two octets lie within `size`.
    uint16_t sent = uint16_t(data[covered] | data[covered + 1] << 8);
    // On a match the result is the number of octets the frame takes after its function code. The
    // decoder adds 2 for the address and function and drops that many octets.
    return crc == sent ? covered + 2 : PROTO_TVK_CONVERT_BAD_CRC;
}

// Register values two octets at a time, while fewer than `bytes` octets and
// fewer than PROTO_TVK_MAX_REGS values were read. The caller has checked that
// `bytes` + 2 octets are present, which covers the last pair of an odd count.
void read_regs(const uint8_t* data, int bytes, uint16_t* regs)
{
    // With an odd count of 3, i = 0 reads data[0..1] and i = 1 reads data[2..3]; data[3] is the
    // first CRC octet, which the caller's size check covers. Octets beyond PROTO_TVK_MAX_REGS
    // values are left unread but still enter the CRC.
    for (int i = 0; 2 * i < bytes && i < PROTO_TVK_MAX_REGS; ++i)
        regs[i] = get16(data + 2 * i);
}

// Every converter has this one signature, so each table row can hold any of them. `entry` is
// checked for null but is otherwise unused in the bodies.
#define TVK_CONVERTER(name)                                                                      \
    int name(const s_proto_tvk_transiver_event* entry, const uint8_t* addr, const uint8_t* func, \
             uint8_t* data, int size, s_tvk_cmd* cmd)
// Only the pointers are checked here; the room in `size` is checked by TVK_NEED_FIXED or
// TVK_NEED_ROOM.
#define TVK_CHECK_ARGS                                 \
    if (!entry || !addr || !func || !data || !cmd)     \
        return PROTO_TVK_CONVERT_ERROR;

// A fixed frame of `fixed` data octets and its CRC.
#define TVK_NEED_FIXED(fixed)                          \
    if (size < (fixed) + 2)                            \
        return PROTO_TVK_CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;

// The octet count comes first, so the size is checked twice: once for the count octet plus the
// CRC, then for the whole block. A count of 56 (28 registers) needs size >= 59, and a good CRC
// returns 59.
TVK_CONVERTER(convert_recv_rst_get_regs)
{
    TVK_CHECK_ARGS
    TVK_NEED_FIXED(1)
    int bytes = data[0];
    if (size < 1 + bytes + 2)
        return PROTO_TVK_CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    cmd->rst_get_regs.bytes_count = uint8_t(bytes);
    read_regs(data + 1, bytes, cmd->rst_get_regs.regs);
    return check_crc(addr, func, data, 1 + bytes);
}

// The call-sub request and its answer have one layout.
TVK_CONVERTER(convert_recv_rst_call_sub)
{
    // Four data octets are covered by the CRC, but only the first two are read, as sub_func. The
    // answer is stored in the ctl_call_sub member, the same member the request uses.
    TVK_CHECK_ARGS
    TVK_NEED_FIXED(4)
    cmd->ctl_call_sub.sub_func = get16(data);
    return check_crc(addr, func, data, 4);
}

TVK_CONVERTER(convert_recv_ctl_call_sub)
{
    return convert_recv_rst_call_sub(entry, addr, func, data, size, cmd);
}

// The answer to a register write carries the start address and register count as two big-endian
// fields, with no values.
TVK_CONVERTER(convert_recv_rst_set_regs)
{
    TVK_CHECK_ARGS
    TVK_NEED_FIXED(4)
    cmd->rst_set_regs.reg_addr = get16(data);
    cmd->rst_set_regs.regs_count = get16(data + 2);
    return check_crc(addr, func, data, 4);
}

TVK_CONVERTER(convert_recv_rst_get_id)
{
    // Octet 3 holds the flags: bit 7 tx, bit 6 rx, bit 1 ak, bit 0 p. Octet 4 holds the major
    // version in its top two bits and the minor in its low six, so 0x85 gives major 2 and minor 5.
    TVK_CHECK_ARGS
    TVK_NEED_FIXED(5)
    // data[0] is the count of what follows, always 4; it is not checked.
    s_tvk_rst_id& id = cmd->rst_id;
    id.id = data[1];
    id.poweron = data[2];
    id.flag_tx = (data[3] >> 7) & 1;
    id.flag_rx = (data[3] >> 6) & 1;
    id.flag_ak = (data[3] >> 1) & 1;
    id.flag_p = data[3] & 1;
    id.version_major = data[4] >> 6;
    id.version_minor = data[4] & 63;
    return check_crc(addr, func, data, 5);
}

// All five error answers share this layout. Which request failed is told only by msgFunc, which
// the decoder has already set.
TVK_CONVERTER(convert_recv_rst_error)
{
    TVK_CHECK_ARGS
    TVK_NEED_FIXED(1)
    cmd->rst_error.error = data[0];
    return check_crc(addr, func, data, 1);
}

// These converters decode requests, as the station end receives them. A register read request is a
// start address and a count, four octets in all.
TVK_CONVERTER(convert_recv_ctl_get_regs)
{
    TVK_CHECK_ARGS
    TVK_NEED_FIXED(4)
    cmd->ctl_get_regs.reg_addr = get16(data);
    cmd->ctl_get_regs.regs_count = get16(data + 2);
    return check_crc(addr, func, data, 4);
}

// The layout is address (2), register count (2), octet count (1), then the values. With an octet
// count of 2 the size must be at least 9, and a good CRC returns 9. The register count is not
// checked against the octet count on receive.
TVK_CONVERTER(convert_recv_ctl_set_regs)
{
    TVK_CHECK_ARGS
    TVK_NEED_FIXED(5)
    int bytes = data[4];
    if (size < 5 + bytes + 2)
        return PROTO_TVK_CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    s_tvk_ctl_set_regs& set = cmd->ctl_set_regs;
    set.reg_addr = get16(data);
    set.regs_count = get16(data + 2);
    set.bytes_count = uint8_t(bytes);
    read_regs(data + 5, bytes, set.regs);
    return check_crc(addr, func, data, 5 + bytes);
}

// The identity request has no data, so only its two CRC octets are needed and a good CRC returns
// 2.
TVK_CONVERTER(convert_recv_ctl_get_id)
{
    TVK_CHECK_ARGS
    TVK_NEED_FIXED(0)
    return check_crc(addr, func, data, 0);
}

// The configuration request carries one octet, the baud-rate code, taken as it stands.
TVK_CONVERTER(convert_recv_ctl_set_config)
{
    TVK_CHECK_ARGS
    TVK_NEED_FIXED(1)
    cmd->ctl_set_config.baudrate = data[0];
    return check_crc(addr, func, data, 1);
}

// ---- transmit converters -------------------------------------------------
//
// They write the data part into `data`, which has room for `size` octets, and
// return its length. The caller frames it with the record's address and
// function and the CRC.

#define TVK_NEED_ROOM(length)                          \
    if (size < (length))                               \
        return PROTO_TVK_CONVERT_NOT_ENOUGHT_MEMORY;

// A register block goes out only when it is whole: an even octet count of at
// most PROTO_TVK_MAX_REGS_BYTES (the record holds no more values), and, where
// the frame states a register count, twice that count. Anything else would put
// a frame on the line that says one thing and carries another.
bool regs_block_ok(int bytes)
{
    // For example, 6 octets pass, while 5 octets, or any count above PROTO_TVK_MAX_REGS_BYTES, are
    // refused.
    return bytes % 2 == 0 && bytes <= PROTO_TVK_MAX_REGS_BYTES;
}

// Returns the octets written. The callers use bytes_count instead, which regs_block_ok has already
// kept even and within the value limit, so the two agree.
int write_regs(uint8_t* data, int bytes, const uint16_t* regs)
{
    int i = 0;
    for (; 2 * i < bytes && i < PROTO_TVK_MAX_REGS; ++i)
        put16(data + 2 * i, regs[i]);
    return 2 * i;
}

// These converters encode requests, as the controller sends them. A register read request is a
// start address and a register count, four octets.
TVK_CONVERTER(convert_trans_ctl_get_regs)
{
    TVK_CHECK_ARGS
    TVK_NEED_ROOM(4)
    put16(data, cmd->ctl_get_regs.reg_addr);
    put16(data + 2, cmd->ctl_get_regs.regs_count);
    return 4;
}

// The last two octets are zeroed so that the frame has the four-octet layout the receiver checks.
TVK_CONVERTER(convert_trans_ctl_call_sub)
{
    TVK_CHECK_ARGS
    TVK_NEED_ROOM(4)
    put16(data, cmd->ctl_call_sub.sub_func);
    data[2] = 0;
    data[3] = 0;
    return 4;
}

TVK_CONVERTER(convert_trans_rst_call_sub)
{
    return convert_trans_ctl_call_sub(entry, addr, func, data, size, cmd);
}

// Writing register 5 with count 1 and bytes_count 2 gives 7 data octets: 00 05 00 01 02 followed
// by the value high octet first. A count of 0 with bytes_count 0 is accepted and gives 5 octets.
TVK_CONVERTER(convert_trans_ctl_set_regs)
{
    TVK_CHECK_ARGS
    const s_tvk_ctl_set_regs& set = cmd->ctl_set_regs;
    if (!regs_block_ok(set.bytes_count) || set.bytes_count != 2 * set.regs_count)
        return PROTO_TVK_CONVERT_BAD_PARAM;
    TVK_NEED_ROOM(5 + set.bytes_count)
    put16(data, set.reg_addr);
    put16(data + 2, set.regs_count);
    data[4] = set.bytes_count;
    write_regs(data + 5, set.bytes_count, set.regs);
    return 5 + set.bytes_count;
}

// No data at all: the frame is address, function and CRC, so no room is needed.
TVK_CONVERTER(convert_trans_ctl_get_id)
{
    TVK_CHECK_ARGS
    (void)size;
    return 0;
}

TVK_CONVERTER(convert_trans_ctl_set_config)
{
    TVK_CHECK_ARGS
    TVK_NEED_ROOM(1)
    data[0] = cmd->ctl_set_config.baudrate;
    return 1;
}

// The station's register answer is the octet count, then the values, refused as BAD_PARAM unless
// regs_block_ok accepts the count.
TVK_CONVERTER(convert_trans_rst_get_regs)
{
    TVK_CHECK_ARGS
    const s_tvk_rst_get_regs& get = cmd->rst_get_regs;
    if (!regs_block_ok(get.bytes_count))
        return PROTO_TVK_CONVERT_BAD_PARAM;
    TVK_NEED_ROOM(1 + get.bytes_count)
    data[0] = get.bytes_count;
    write_regs(data + 1, get.bytes_count, get.regs);
    return 1 + get.bytes_count;
}

TVK_CONVERTER(convert_trans_rst_set_regs)
{
    TVK_CHECK_ARGS
    TVK_NEED_ROOM(4)
    put16(data, cmd->rst_set_regs.reg_addr);
    put16(data + 2, cmd->rst_set_regs.regs_count);
    return 4;
}

// The inverse of the identity decoder. The count octet is always 4, and the major version is
// masked to two bits, so a major of 5 goes out as 1.
TVK_CONVERTER(convert_trans_rst_get_id)
{
    TVK_CHECK_ARGS
    TVK_NEED_ROOM(5)
    const s_tvk_rst_id& id = cmd->rst_id;
    data[0] = 4;
    data[1] = id.id;
    data[2] = id.poweron;
    data[3] = uint8_t((id.flag_tx ? 0x80 : 0) | (id.flag_rx ? 0x40 : 0) | (id.flag_ak ? 0x02 : 0)
                      | (id.flag_p ? 0x01 : 0));
    data[4] = uint8_t((id.version_major & 3) << 6 | (id.version_minor & 63));
    return 5;
}

// The error code goes out as one octet, for any of the five error answers.
TVK_CONVERTER(convert_trans_rst_error)
{
    TVK_CHECK_ARGS
    TVK_NEED_ROOM(1)
    data[0] = cmd->rst_error.error;
    return 1;
}

#undef TVK_CONVERTER
#undef TVK_CHECK_ARGS
#undef TVK_NEED_FIXED
#undef TVK_NEED_ROOM

// The controller decodes answers and the station decodes requests; the transmit tables mirror
// them. Rows are searched linearly by function code.
const s_proto_tvk_transiver_event controler_recv_table_event[] = {
    {RST_GET_REGS, convert_recv_rst_get_regs},
    {RST_CALL_SUB, convert_recv_rst_call_sub},
    {RST_SET_REGS, convert_recv_rst_set_regs},
    {RST_GET_ID, convert_recv_rst_get_id},
    {RST_ERR_GET_REGS, convert_recv_rst_error},
    {RST_ERR_CALL_SUB, convert_recv_rst_error},
    {RST_ERR_SET_REGS, convert_recv_rst_error},
    {RST_ERR_GET_ID, convert_recv_rst_error},
    {RST_ERR_SET_CONFIG, convert_recv_rst_error},
};

const s_proto_tvk_transiver_event radio_recv_table_event[] = {
    {CTL_GET_REGS, convert_recv_ctl_get_regs},
    {CTL_CALL_SUB, convert_recv_ctl_call_sub},
    {CTL_SET_REGS, convert_recv_ctl_set_regs},
    {CTL_GET_ID, convert_recv_ctl_get_id},
    {CTL_SET_CONFIG, convert_recv_ctl_set_config},
};

const s_proto_tvk_transiver_event controler_trans_table_event[] = {
    {CTL_GET_REGS, convert_trans_ctl_get_regs},
    {CTL_CALL_SUB, convert_trans_ctl_call_sub},
    {CTL_SET_REGS, convert_trans_ctl_set_regs},
    {CTL_GET_ID, convert_trans_ctl_get_id},
    {CTL_SET_CONFIG, convert_trans_ctl_set_config},
};

const s_proto_tvk_transiver_event radio_trans_table_event[] = {
    {RST_GET_REGS, convert_trans_rst_get_regs},
    {RST_CALL_SUB, convert_trans_rst_call_sub},
    {RST_SET_REGS, convert_trans_rst_set_regs},
    {RST_GET_ID, convert_trans_rst_get_id},
    {RST_ERR_GET_REGS, convert_trans_rst_error},
    {RST_ERR_CALL_SUB, convert_trans_rst_error},
    {RST_ERR_SET_REGS, convert_trans_rst_error},
    {RST_ERR_GET_ID, convert_trans_rst_error},
    {RST_ERR_SET_CONFIG, convert_trans_rst_error},
};

// The row pointer is paired with its count, so a search is bounded by the array's length instead
// of an end row.
struct EventTable {
    const s_proto_tvk_transiver_event* rows;
    size_t count;
};

// Takes N from the array's own type, so adding a row needs no count to be kept in step.
template <size_t N>
constexpr EventTable table_of(const s_proto_tvk_transiver_event (&rows)[N])
{
    return {rows, N};
}

// Mode 0 is the controller; any other mode receives as the station.
EventTable recv_table(int mode)
{
    return mode == PROTO_MODE_TVK_CONTROLER ? table_of(controler_recv_table_event)
                                            : table_of(radio_recv_table_event);
}

// Only the two modes send.
EventTable trans_table(int mode)
{
    if (mode == PROTO_MODE_TVK_CONTROLER)
        return table_of(controler_trans_table_event);
    if (mode == PROTO_MODE_TVK_RADIO_STATION)
        return table_of(radio_trans_table_event);
    return {nullptr, 0};
}

// A function code missing from the table gives null, which the converters' callers turn into
// BAD_ID.
const s_proto_tvk_transiver_event* find_event_trans(EventTable table, uint8_t id)
{
    for (size_t i = 0; i < table.count; ++i)
        if (table.rows[i].id == id)
            return &table.rows[i];
    return nullptr;
}

// ---- channel storage -------------------------------------------------------

void init_safe_packets(s_proto_tvk_safe_packets& safe)
{
    // Marks the scratch buffer as set up but empty; the first block is allocated on first use or
    // by open.
    safe.initialised = 1;
    safe.size = 0;
    safe.data = nullptr;
}

void close_safe_packets(s_proto_tvk_safe_packets& safe)
{
    std::free(safe.data);
    safe.data = nullptr;
    safe.size = 0;
}

// Grows the buffer by PROTO_TVK_BUFFER_SIZE per call: a null buffer gets one block, and a
// one-block buffer grows to two. When realloc fails, the old block and size are kept and the old
// pointer, possibly null, is returned.
uint8_t* resize_safe_packets(s_proto_tvk_safe_packets& safe)
{
    int size = safe.data ? safe.size + PROTO_TVK_BUFFER_SIZE : PROTO_TVK_BUFFER_SIZE;
    if (void* grown = std::realloc(safe.data, size_t(size))) {
        safe.data = static_cast<uint8_t*>(grown);
        safe.size = size;
    }
    return safe.data;
}

// Allocates the first block lazily when there is none yet.
uint8_t* get_safe_packets(s_proto_tvk_safe_packets& safe)
{
    if (safe.size <= 0 || !safe.data)
        return resize_safe_packets(safe);
    return safe.data;
}

void open_queue(s_proto_tvk_queue& queue)
{
    // The capacity is fixed at PROTO_TVK_QUEUE_SIZE records. If calloc fails, the capacity stays
    // 0, so every later push fails.
    queue.records = static_cast<s_tvk_cmd*>(std::calloc(PROTO_TVK_QUEUE_SIZE, sizeof(s_tvk_cmd)));
    queue.capacity = queue.records ? PROTO_TVK_QUEUE_SIZE : 0;
    queue.count = 0;
}

void close_queue(s_proto_tvk_queue& queue)
{
    std::free(queue.records);
    queue.records = nullptr;
    queue.capacity = 0;
    queue.count = 0;
}

// Refuses when the queue is full or was never allocated; the caller decides what is lost.
bool push_record(s_proto_tvk_queue& queue, const s_tvk_cmd& cmd)
{
    if (!queue.records || queue.count >= queue.capacity)
        return false;
    queue.records[queue.count++] = cmd;
    return true;
}

// A request for more records than are queued empties the queue. The memmove keeps the remaining
// records oldest first.
void drop_records(s_proto_tvk_queue& queue, int n)
{
    n = std::min(n, queue.count);
    std::memmove(queue.records, queue.records + n, size_t(queue.count - n) * sizeof(s_tvk_cmd));
    queue.count -= n;
}

// Copies up to `max` of the oldest records, then removes exactly those.
int pop_records(s_proto_tvk_queue& queue, s_tvk_cmd* cmds, int max)
{
    if (!queue.records || !cmds || max < 1)
        return 0;
    int n = std::min(max, queue.count);
    std::copy(queue.records, queue.records + n, cmds);
    drop_records(queue, n);
    return n;
}

// Serves both the received and the encoded octet buffers, which share the data and count fields.
template <typename Buffer>
void drop_front(Buffer& buffer, int n)
{
    n = std::min(n, buffer.count);
    std::memmove(buffer.data, buffer.data + n, size_t(buffer.count - n));
    buffer.count -= n;
}

template <typename Buffer>
void open_bytes(Buffer& buffer)
{
    // One block of fixed size; these buffers never grow, so their room bounds a pass.
    buffer.data = static_cast<uint8_t*>(std::malloc(PROTO_TVK_BUFFER_SIZE));
    buffer.capacity = buffer.data ? PROTO_TVK_BUFFER_SIZE : 0;
    buffer.count = 0;
}

template <typename Buffer>
void close_bytes(Buffer& buffer)
{
    std::free(buffer.data);
    buffer.data = nullptr;
    buffer.capacity = 0;
    buffer.count = 0;
}

// ---- decoding --------------------------------------------------------------

// Octets after the function code (CRC included) of a frame of `func` as the
// end `mode` receives it: fixed by the function code, or, for the two frames
// of varying length, told by their octet count; 0 while that count has not
// arrived, or for an unknown function code.
int frame_length(int mode, uint8_t func, const uint8_t* data, int size)
{
    // On the controller side, a register answer with count 56 gives 1 + 56 + 2 = 59, an identity
    // answer gives 7 (five data octets plus the CRC), and every error answer gives 3.
    if (mode == PROTO_MODE_TVK_CONTROLER) {
        switch (func) {
        case RST_GET_REGS: return size >= 1 ? 1 + data[0] + 2 : 0;
        case RST_CALL_SUB:
        case RST_SET_REGS: return 6;
        case RST_GET_ID: return 7;
        case RST_ERR_GET_REGS:
        case RST_ERR_CALL_SUB:
        case RST_ERR_SET_REGS:
        case RST_ERR_GET_ID:
        case RST_ERR_SET_CONFIG: return 3;
        default: return 0;
        }
    }
    // Any mode other than the controller is measured as the station.
    switch (func) {
    case CTL_GET_REGS:
    case CTL_CALL_SUB: return 6;
    // The length of a register write request comes from its fifth data octet, so five octets must
    // have arrived before it is known.
    case CTL_SET_REGS: return size >= 5 ? 5 + data[4] + 2 : 0;
    case CTL_GET_ID: return 2;
    case CTL_SET_CONFIG: return 3;
    default: return 0;
    }
}

// Whether a frame still arriving at the head of the buffer may be the answer
// the channel waits for: any frame while none is named.
bool may_be_awaited(const s_proto_tvk_ctrl* ctrl, const s_proto_tvk_header& header, const uint8_t* data)
{
    // Since each answer shares its request's function code, an equal code is a candidate answer. A
    // code equal to the awaited one with bit 7 set is accepted without a length check.
    if (ctrl->awaited_func == 0)
        return true;
    if (header.func == (ctrl->awaited_func | 0x80))
        return true;
    if (header.func != ctrl->awaited_func)
        return false;
    // Say 28 registers are awaited, which gives 59. A frame whose count octet says 4 measures 7
    // and is rejected, so the caller drops an octet at once instead of waiting for octets that
    // will not come. A length of 0 means the count has not yet arrived.
    const int length = frame_length(PROTO_MODE_TVK_CONTROLER, header.func, data, header.length);
    return length == 0 || length == ctrl->awaited_length;
}

int convert_event_recv(s_proto_tvk_ctrl* ctrl, const s_proto_tvk_header& header, uint8_t* data,
                       s_tvk_cmd& cmd)
{
    // Codes the mode's receive table lacks become BAD_ID, which the receive pass treats as noise.
    const s_proto_tvk_transiver_event* entry = find_event_trans(recv_table(ctrl->mode), header.func);
    if (!entry) {
        cmd.msgStatus = PROTO_TVK_CONVERT_BAD_ID;
        return PROTO_TVK_CONVERT_BAD_ID;
    }
    // `size` is everything buffered after the function code, so a converter can see further frames
    // behind its own and must measure its frame itself.
    int r = entry->convert(entry, &header.addr, &header.func, data, header.length, &cmd);
    // A positive result is a consumed length, not a status, so it is stored as 0.
    cmd.msgStatus = r < 0 ? r : 0;
    return r;
}

// One decoding attempt at the head of the received buffer; leaves one record
// in received_queue and returns its status (or QUEUE_FULL when it was lost).
int proto_tvk_chan_input2output(s_proto_tvk_ctrl* ctrl)
{
    if (!ctrl || !ctrl->received.data || !ctrl->received_queue.records)
        return PROTO_TVK_CONVERT_ERROR;
    s_proto_tvk_received& rx = ctrl->received;
    s_tvk_cmd cmd;
    tvk_cmd_clear(cmd);
    // The head octet must be the start octet, which equals the channel's address, so a frame for
    // another address looks like noise here.
    if (rx.count < 1 || rx.data[0] != ctrl->start) {
        cmd.msgStatus = PROTO_TVK_CONVERT_BAD_START;
    } else if (rx.count > PROTO_TVK_MAX_BUFFERED) {
        cmd.msgStatus = PROTO_TVK_CONVERT_BAD_LENGHT;
    } else if (rx.count < 4) {
        cmd.msgStatus = PROTO_TVK_CONVERT_NOT_ENOUGHT_RAW_DATA;
    } else {
        // The header's length counts every buffered octet after the address and function.
        s_proto_tvk_header header{rx.data[0], rx.data[1], uint16_t(rx.count - 2)};
        cmd.msgAddr = header.addr;
        cmd.msgFunc = header.func;
        int r = convert_event_recv(ctrl, header, rx.data + 2, cmd);
        if (r > 0)
            drop_front(rx, 2 + r);
        else if (r == PROTO_TVK_CONVERT_NOT_ENOUGHT_PAYLOAD_DATA && !may_be_awaited(ctrl, header, rx.data + 2))
            cmd.msgStatus = PROTO_TVK_CONVERT_BAD_LENGHT;
    }
    // A record is queued for every attempt, incomplete ones included, so readers of received_queue
    // must check msgStatus.
    if (!push_record(ctrl->received_queue, cmd))
        return PROTO_TVK_CONVERT_QUEUE_FULL;
    return cmd.msgStatus;
}

// ---- encoding --------------------------------------------------------------

int convert_event_trans(s_proto_tvk_ctrl* ctrl, const s_proto_tvk_transiver_event* entry,
                        s_tvk_cmd* cmd)
{
    if (!ctrl || !cmd)
        return PROTO_TVK_CONVERT_ERROR;
    int r = PROTO_TVK_CONVERT_BAD_ID;
    if (entry) {
        s_proto_tvk_safe_packets& safe = ctrl->safe_packets;
        uint8_t* scratch = get_safe_packets(safe);
        // The scratch buffer must hold more than three octets before any converter writes to it.
        if (scratch && safe.size <= 3)
            scratch = resize_safe_packets(safe);
        r = PROTO_TVK_CONVERT_NOT_ENOUGHT_MEMORY;
        if (scratch)
            r = entry->convert(entry, &cmd->msgAddr, &cmd->msgFunc, scratch, safe.size, cmd);
        // A converter short of room is retried once, after the buffer has grown by one block.
        if (r == PROTO_TVK_CONVERT_NOT_ENOUGHT_MEMORY && (scratch = resize_safe_packets(safe)))
            r = entry->convert(entry, &cmd->msgAddr, &cmd->msgFunc, scratch, safe.size, cmd);
        if (r >= 0) {
            s_proto_tvk_bytes& out = ctrl->encoded;
            // A frame needs its data plus four octets: address, function and two CRC octets.
            // Without that room nothing is appended and the record fails as QUEUE_FULL.
            if (out.capacity - out.count < r + 4) {
                r = PROTO_TVK_CONVERT_QUEUE_FULL;
            } else {
                uint8_t* frame = out.data + out.count;
                frame[0] = cmd->msgAddr;
                frame[1] = cmd->msgFunc;
                std::memcpy(frame + 2, safe.data, size_t(r));
                // The CRC covers the assembled address, function and data, and goes out low octet
                // first, as check_crc expects.
                uint16_t crc = calc_crc16(0xFFFF, frame, r + 2);
                frame[r + 2] = uint8_t(crc);
                frame[r + 3] = uint8_t(crc >> 8);
                out.count += r + 4;
            }
        }
    }
    // The data length on success, or 0 when encoding failed.
    cmd->msgLength = uint16_t(r >= 0 ? r : 0);
    return r;
}

// Encodes the oldest record of send_queue; its status, or ERROR when there is
// nothing to encode.
int proto_tvk_chan_output2input(s_proto_tvk_ctrl* ctrl)
{
    // An empty send_queue returns ERROR, which ends the encoding loop in
    // proto_tvk_chan_read_input.
    if (!ctrl || !ctrl->send_queue.records || !ctrl->written_queue.records || !ctrl->encoded.data
        || ctrl->send_queue.count == 0)
        return PROTO_TVK_CONVERT_ERROR;
    s_tvk_cmd cmd = ctrl->send_queue.records[0];
    int r = convert_event_trans(ctrl, find_event_trans(trans_table(ctrl->mode), cmd.msgFunc), &cmd);
    // The record leaves send_queue whatever the outcome; the outcome is kept only in the copy
    // queued to written_queue.
    drop_records(ctrl->send_queue, 1);
    cmd.msgStatus = r < 0 ? r : 0;
    push_record(ctrl->written_queue, cmd);
    return cmd.msgStatus;
}

} // namespace

// ---- channel operations ----------------------------------------------------

int proto_tvk_chan_open(s_proto_tvk_ctrl* ctrl, uint8_t addr, int mode)
{
    if (!ctrl)
        return 0;
    // Frees whatever the channel held, so reopening does not keep an earlier allocation.
    proto_tvk_chan_close(ctrl);
    ctrl->mode = mode;
    ctrl->addr = addr;
    // The start octet of every frame is the channel's own address, one octet long.
    ctrl->start = addr;
    ctrl->start_size = 1;
    // A fresh channel awaits nothing, so any frame shape is accepted.
    proto_tvk_chan_await(ctrl, nullptr);
    open_bytes(ctrl->encoded);
    open_bytes(ctrl->received);
    ctrl->received.synced = 0;
    open_queue(ctrl->received_queue);
    open_queue(ctrl->send_queue);
    open_queue(ctrl->written_queue);
    init_safe_packets(ctrl->safe_packets);
    // Allocates the first scratch block up front, so encoding does not need the lazy allocation in
    // get_safe_packets.
    resize_safe_packets(ctrl->safe_packets);
    return 0;
}

// Frees the buffers and queues but keeps mode and address; the scratch buffer's initialised flag
// stays set.
int proto_tvk_chan_close(s_proto_tvk_ctrl* ctrl)
{
    if (!ctrl)
        return 0;
    close_bytes(ctrl->encoded);
    close_bytes(ctrl->received);
    ctrl->received.synced = 0;
    close_queue(ctrl->received_queue);
    close_queue(ctrl->send_queue);
    close_queue(ctrl->written_queue);
    close_safe_packets(ctrl->safe_packets);
    return 0;
}

// The receive pass. Bytes beyond the buffer's room are held back and appended
// as decoding makes room; a pass ends when the buffer holds no more than the
// start marker with nothing held back, or when the frame at its head is still
// arriving (too few octets for its computable length): those octets stay for
// the next call.
int proto_tvk_chan_write_input(s_proto_tvk_ctrl* ctrl, const uint8_t* bytes, int count)
{
    if (!ctrl || !ctrl->received.data || !bytes || count < 1)
        return 0;
    s_proto_tvk_received& rx = ctrl->received;
    const uint8_t* held = bytes;
    int held_count = count;
    for (;;) {
        // Copies only as much as fits; the rest waits in `held` until decoding frees room.
        int n = std::min(held_count, rx.capacity - rx.count);
        if (n > 0) {
            std::memcpy(rx.data + rx.count, held, size_t(n));
            rx.count += n;
            held += n;
            held_count -= n;
        }
        if (rx.count <= ctrl->start_size)
            break;
        // When not synced, everything before the first start octet is discarded. With no start
        // octet at all, the whole buffer is.
        if (!rx.synced) {
            const uint8_t* found = static_cast<const uint8_t*>(std::memchr(rx.data, ctrl->start, size_t(rx.count)));
            if (found) {
                drop_front(rx, int(found - rx.data));
                rx.synced = 1;
            } else {
                rx.count = 0;
            }
            continue;
        }
        int status = proto_tvk_chan_input2output(ctrl);
        // The frame at the head is still arriving, so its octets stay where they are for the next
        // call.
        if (status == PROTO_TVK_CONVERT_NOT_ENOUGHT_RAW_DATA
            || status == PROTO_TVK_CONVERT_NOT_ENOUGHT_PAYLOAD_DATA)
            break;
        // Every other outcome leaves the head needing a new start octet, which the next turn of
        // the loop searches for.
        rx.synced = 0;
        switch (status) {
        // A good frame has already been dropped from the buffer by the decoder.
        case PROTO_TVK_CONVERT_OK:
            break;
        case PROTO_TVK_CONVERT_BAD_CRC:
        case PROTO_TVK_CONVERT_BAD_START:
        case PROTO_TVK_CONVERT_BAD_LENGHT:
        case PROTO_TVK_CONVERT_ERROR:
            // Only the false start octet goes; the search then resumes just behind it.
            drop_front(rx, 1);
            break;
        case PROTO_TVK_CONVERT_QUEUE_FULL:
            // The frame was consumed but its record was lost. The oldest record goes, so that the
            // frames after it find room.
            drop_records(ctrl->received_queue, 1);
            break;
        default:
            // An unknown function code: the frame's length cannot be known,
            // so nothing buffered can be trusted, unless an answer is
            // awaited: then it may lie behind this noise.
            if (ctrl->awaited_func != 0)
                drop_front(rx, 1);
            else
                rx.count = 0;
            break;
        }
    }
    return 0;
}

// Discards the buffered octets and forces a new search for a start octet; records already queued
// stay.
void proto_tvk_chan_drop_input(s_proto_tvk_ctrl* ctrl)
{
    if (!ctrl)
        return;
    ctrl->received.count = 0;
    ctrl->received.synced = 0;
}

void proto_tvk_chan_await(s_proto_tvk_ctrl* ctrl, const s_tvk_cmd* request)
{
    if (!ctrl)
        return;
    ctrl->awaited_func = 0;
    ctrl->awaited_length = 0;
    if (!request)
        return;
    ctrl->awaited_func = request->msgFunc;
    // With 28 registers asked for, the awaited length is 1 + 56 + 2 = 59.
    if (request->msgFunc == CTL_GET_REGS) {
        // The octet count, the registers asked for and the CRC.
        ctrl->awaited_length = 1 + 2 * request->ctl_get_regs.regs_count + 2;
    } else {
        // Every other function has a fixed length. An unknown code gives 0, and may_be_awaited
        // then accepts any length.
        ctrl->awaited_length = frame_length(PROTO_MODE_TVK_CONTROLER, request->msgFunc, nullptr, 0);
    }
}

int proto_tvk_chan_read_output(s_proto_tvk_ctrl* ctrl, s_tvk_cmd* cmds, int max)
{
    // Decoded records, oldest first, with their statuses.
    return ctrl ? pop_records(ctrl->received_queue, cmds, max) : 0;
}

int proto_tvk_chan_write_output(s_proto_tvk_ctrl* ctrl, const s_tvk_cmd* cmds, int count)
{
    if (!ctrl || !ctrl->send_queue.records || !cmds || count < 1)
        return 0;
    int taken = 0;
    // Records beyond the queue's capacity are not taken; the count returned says how many were.
    while (taken < count && push_record(ctrl->send_queue, cmds[taken]))
        ++taken;
    // Outcomes of earlier batches that were not yet read are discarded here, so written_queue
    // reports from this batch on.
    ctrl->written_queue.count = 0;
    return taken;
}

int proto_tvk_chan_read_input(s_proto_tvk_ctrl* ctrl, uint8_t* buffer, int size)
{
    if (!ctrl || !ctrl->encoded.data || !buffer || size < 1)
        return 0;
    // PROTO_TVK_QUEUE_SIZE + 1 turns cover a full queue plus the ERROR that ends it when empty.
    // The loop also stops at the first record that fails, which has already been consumed.
    for (int i = 0; i < PROTO_TVK_QUEUE_SIZE + 1; ++i)
        if (proto_tvk_chan_output2input(ctrl) != 0)
            break;
    s_proto_tvk_bytes& out = ctrl->encoded;
    // Octets beyond `size` stay in `encoded` and go out in front of the next call's.
    int n = std::min(size, out.count);
    std::memcpy(buffer, out.data, size_t(n));
    drop_front(out, n);
    return n;
}

int proto_tvk_chan_read_written_output(s_proto_tvk_ctrl* ctrl, s_tvk_cmd* cmds, int max)
{
    // Each encoded record with its outcome, oldest first.
    return ctrl ? pop_records(ctrl->written_queue, cmds, max) : 0;
}

// ---- dumps -----------------------------------------------------------------

namespace {

using DumpFunction = void (*)(TvkText&, const s_tvk_cmd&);

struct DumpRow {
    uint16_t code;
    DumpFunction dump;
};

// Address and function open every dump, and form the whole dump for records with no fields of
// their own.
void sprintf_dummy(TvkText& t, const s_tvk_cmd& c)
{
    t.add("msgAddr: %d,\n", c.msgAddr);
    t.add("msgFunc: %d,\n", c.msgFunc);
}

void sprintf_ctrl_get_regs(TvkText& t, const s_tvk_cmd& c)
{
    sprintf_dummy(t, c);
    t.add("ctl_get_regs.reg_addr: %d,\n", c.ctl_get_regs.reg_addr);
    t.add("ctl_get_regs.regs_count: %d\n", c.ctl_get_regs.regs_count);
}

void sprintf_ctrl_call_sub(TvkText& t, const s_tvk_cmd& c)
{
    sprintf_dummy(t, c);
    t.add("ctl_call_sub.sub_func: %d,\n", c.ctl_call_sub.sub_func);
}

void sprintf_ctrl_set_regs(TvkText& t, const s_tvk_cmd& c)
{
    const s_tvk_ctl_set_regs& s = c.ctl_set_regs;
    sprintf_dummy(t, c);
    t.add("ctl_set_regs.reg_addr: %d,\n", s.reg_addr);
    t.add("ctl_set_regs.regs_count: %d\n", s.regs_count);
    t.add("ctl_set_regs.bytes_count: %d\n", s.bytes_count);
    t.add("ctl_set_regs.regs : \n");
    // Bounded by the stated register count as well as the record's capacity; "0x%02X" prints at
    // least two hex digits.
    for (int i = 0; i < s.regs_count && i < PROTO_TVK_MAX_REGS; ++i)
        t.add("[%d] : 0x%02X,\n", i, s.regs[i]);
}

void sprintf_ctrl_set_config(TvkText& t, const s_tvk_cmd& c)
{
    sprintf_dummy(t, c);
    t.add("ctl_set_config.baudrate: %d,\n", c.ctl_set_config.baudrate);
}

void sprintf_radio_get_regs(TvkText& t, const s_tvk_cmd& c)
{
    const s_tvk_rst_get_regs& g = c.rst_get_regs;
    sprintf_dummy(t, c);
    t.add("rst_get_regs.bytes_count: %d\n", g.bytes_count);
    t.add("rst_get_regs.regs : \n");
    // The answer states only an octet count, so the values printed are half of it.
    for (int i = 0; i < g.bytes_count / 2 && i < PROTO_TVK_MAX_REGS; ++i)
        t.add("[%d] : 0x%02X,\n", i, g.regs[i]);
}

void sprintf_radio_call_sub(TvkText& t, const s_tvk_cmd& c)
{
    sprintf_dummy(t, c);
}

void sprintf_radio_set_regs(TvkText& t, const s_tvk_cmd& c)
{
    sprintf_dummy(t, c);
    t.add("rst_set_regs.reg_addr: %d,\n", c.rst_set_regs.reg_addr);
    t.add("rst_set_regs.regs_count: %d\n", c.rst_set_regs.regs_count);
}

void sprintf_radio_get_id(TvkText& t, const s_tvk_cmd& c)
{
    const s_tvk_rst_id& id = c.rst_id;
    sprintf_dummy(t, c);
    t.add("rst_id.id: %d,\n", id.id);
    t.add("rst_id.poweron: %d,\n", id.poweron);
    t.add("rst_id.flag_tx: %d,\n", id.flag_tx);
    t.add("rst_id.flag_rx: %d,\n", id.flag_rx);
    t.add("rst_id.flag_ak: %d,\n", id.flag_ak);
    t.add("rst_id.flag_p: %d,\n", id.flag_p);
    t.add("rst_id.version_major: %d,\n", id.version_major);
    t.add("rst_id.version_minor: %d,\n", id.version_minor);
}

void sprintf_radio_error(TvkText& t, const s_tvk_cmd& c)
{
    sprintf_dummy(t, c);
    t.add("rst_error.error: %d,\n", c.rst_error.error);
}

// Requests and answers share function codes, so the mode alone decides which layout a record is
// printed with.
const DumpRow proto_tvk_controler_sprintf_table[] = {
    {CTL_GET_REGS, sprintf_ctrl_get_regs},   {CTL_CALL_SUB, sprintf_ctrl_call_sub},
    {CTL_SET_REGS, sprintf_ctrl_set_regs},   {CTL_GET_ID, sprintf_dummy},
    {CTL_SET_CONFIG, sprintf_ctrl_set_config},
};

const DumpRow proto_tvk_radio_sprintf_table[] = {
    {RST_GET_REGS, sprintf_radio_get_regs},  {RST_CALL_SUB, sprintf_radio_call_sub},
    {RST_SET_REGS, sprintf_radio_set_regs},  {RST_GET_ID, sprintf_radio_get_id},
    {RST_ERR_GET_REGS, sprintf_radio_error}, {RST_ERR_CALL_SUB, sprintf_radio_error},
    {RST_ERR_SET_REGS, sprintf_radio_error}, {RST_ERR_GET_ID, sprintf_radio_error},
    {RST_ERR_SET_CONFIG, sprintf_radio_error},
};

// The first row with a matching code wins; a code with no row gives null.
template <size_t N>
DumpFunction find_dump(const DumpRow (&rows)[N], int code)
{
    for (const DumpRow& row : rows)
        if (row.code == code)
            return row.dump;
    return nullptr;
}

} // namespace

int sprintf_tvk_cmd(char* buffer, int size, const s_tvk_cmd* cmd, int mode, int extra)
{
    (void)extra;
    if (!buffer || !cmd || size < 1)
        return 0;
    // The buffer is emptied first, so a record with no dump leaves "" and returns 0.
    buffer[0] = '\0';
    DumpFunction dump = nullptr;
    if (mode == PROTO_MODE_TVK_CONTROLER)
        dump = find_dump(proto_tvk_controler_sprintf_table, cmd->msgFunc);
    else if (mode == PROTO_MODE_TVK_RADIO_STATION)
        dump = find_dump(proto_tvk_radio_sprintf_table, cmd->msgFunc);
    if (!dump)
        return 0;
    TvkText text(buffer, size);
    dump(text, *cmd);
    // The result is whatever TvkText reports after the dump.
    return text.length();
}

int cmp_tvk_cmd(const s_tvk_cmd* a, const s_tvk_cmd* b, int mode)
{
    if (!a || !b)
        return -1;
    // Each record is seen only through its dump in `mode`. Two call-sub answers that differ only
    // in sub_func print the same text, since their dump shows just address and function.
    return tvk_compare_dumps([a, mode](char* text, int size) { return sprintf_tvk_cmd(text, size, a, mode, 0); },
                             [b, mode](char* text, int size) { return sprintf_tvk_cmd(text, size, b, mode, 0); });
}
