/*
 * Builds the protocol's twelve dispatch tables at compile time from one message table, and looks
 * up converters in a channel's own copy of them. Each row of `messages` gives, for each version, a
 * Route: the side that sends the message and the sides that accept it. `make_table` walks the rows
 * in order and keeps those that belong to one version, side and direction. The static_asserts
 * check that each derived size equals the size declared in the header. `templates` indexes the
 * results by [version][side][direction] and `offsets` lays them end to end in that order.
 * `proto_dispatch_init` copies them into a channel, and `proto_find_event` then searches only that
 * channel's copy.
 */
#include "lineif/dispatch.h"

#include "lineif/convert.h"

#include <cstring>

namespace lineif {

namespace {

// ---- the message table ----
//
// One row per message id, in the order of proto_packet_const_name. For each
// protocol version a row says which side sends the message (its entry in that
// side's trans table, with the transmit converter) and which sides accept it
// (an entry in their recv tables, with the receive converter of each side).
// The twelve dispatch tables and the packet name table follow from it.

enum Side : int { GW = PROTO_MODE_GATEWAY, ALI = PROTO_MODE_ANALOG, DLI = PROTO_MODE_DIGITAL };

// Which sides accept a message is kept in flags of its own rather than read
// from the converters being null: some compilers do not take a comparison of
// a function's address as a constant.
struct Route {
    // The side is also used as an index into `accepts`, `recv` and the side rows of `templates`. A
    // sender of -1 equals no side, so `in_table` never places the message in a trans table of that
    // version.
    int sender; // a Side, or -1: the message is not in this version
    proto_converter trans;
    // Null for a side that takes no part, but a non-null converter is only copied into a table
    // where the matching `accepts` flag is set.
    proto_converter recv[3]; // by receiving side
    bool accepts[3];         // by receiving side
};

// One row of the message table; `name` is the spelling of the id constant, written by MSG.
struct Message {
    std::uint16_t id;
    const char* name;
    Route v1;
    Route v2;
};

// The message appears in no table of this version, since no side sends it and no side accepts it.
constexpr Route absent()
{
    return {-1, nullptr, {nullptr, nullptr, nullptr}, {false, false, false}};
}

// From the gateway to the boards named; the same receive converter on each.
constexpr Route to_boards(bool analog, bool digital, proto_converter trans, proto_converter recv)
{
    // The gateway never accepts its own board-bound messages: its receive flag is false and its
    // receive slot is null. A board whose flag is false gets `recv` stored, but `in_table` leaves
    // that converter out of its table.
    return {GW, trans, {nullptr, recv, recv}, {false, analog, digital}};
}

constexpr Route to_both(proto_converter trans, proto_converter recv)
{
    return to_boards(true, true, trans, recv);
}

constexpr Route to_analog(proto_converter trans, proto_converter recv)
{
    return to_boards(true, false, trans, recv);
}

constexpr Route to_digital(proto_converter trans, proto_converter recv)
{
    return to_boards(false, true, trans, recv);
}

constexpr Route gateway_to_gateway(proto_converter trans, proto_converter recv)
{
    // The gateway both sends and accepts, so the row lands in the gateway's trans and recv tables
    // and in no board's.
    return {GW, trans, {recv, nullptr, nullptr}, {true, false, false}};
}

constexpr Route from_board(Side board, proto_converter trans, proto_converter recv)
{
    // Only the gateway accepts a board's message, so it reaches the sending board's trans table
    // and the gateway's recv table.
    return {board, trans, {recv, nullptr, nullptr}, {true, false, false}};
}

// Fills the row's first two fields, `id` and `name`, from one token.
#define MSG(name) name, #name
// Fills a Route's two converter arguments, so `PAIR(id)` passes `convert_trans_id` and
// `convert_recv_id`.
#define PAIR(family) convert_trans_##family, convert_recv_##family

// Row order is the order of entries in every derived table and in `proto_packet_const_name`. Since
// lookup returns the first match, a repeated id would be served by its earlier row.
constexpr Message messages[] = {
    {MSG(GW_GET_ID), to_both(PAIR(dummy)), to_both(PAIR(dummy))},
    {MSG(GW_KEEP_ALIVE), to_both(PAIR(dummy)), to_both(PAIR(v2_keep_alive))},
    {MSG(GW_SET_CONFIG),
     {GW, convert_trans_config, {nullptr, convert_recv_analog_config, convert_recv_digital_config},
      {false, true, true}},
     {GW, convert_trans_v2_config,
      {nullptr, convert_recv_v2_analog_config, convert_recv_v2_digital_config},
      {false, true, true}}},
    {MSG(GW_GET_CONFIG), to_both(PAIR(dummy)), to_both(PAIR(dummy))},
    {MSG(GW_GET_NUMBER), to_digital(PAIR(dummy)), to_digital(PAIR(dummy))},
    {MSG(GW_REMOTE_KEEP_ALIVE), gateway_to_gateway(PAIR(remote_keep_alive)),
     gateway_to_gateway(PAIR(remote_keep_alive))},
    {MSG(GW_RAD_PTT_ON), to_both(PAIR(radio_command)), absent()},
    {MSG(GW_RAD_PTT_OFF), to_both(PAIR(dummy)), absent()},
    {MSG(GW_RAD_SH_ON), to_both(PAIR(dummy)), absent()},
    {MSG(GW_RAD_SH_OFF), to_both(PAIR(dummy)), absent()},
    {MSG(GW_RAD_BSS_ON), to_digital(PAIR(dummy)), absent()},
    {MSG(GW_RAD_BSS_OFF), to_digital(PAIR(dummy)), absent()},
    {MSG(GW_RAD_RS485_CMD), to_analog(PAIR(rs485_cmd)), absent()},
    {MSG(GW_RAD_RX_ON), to_digital(PAIR(dummy)), absent()},
    {MSG(GW_RAD_RX_OFF), to_digital(PAIR(dummy)), absent()},
    {MSG(GW_RAD_RST_ON), to_analog(PAIR(dummy)), absent()},
    {MSG(GW_RAD_RST_OFF), to_analog(PAIR(dummy)), absent()},
    {MSG(GW_RAD_AUX_ON), to_analog(PAIR(dummy)), absent()},
    {MSG(GW_RAD_AUX_OFF), to_analog(PAIR(dummy)), absent()},
    {MSG(GW_RAD_SELECT_CHANNEL), to_both(PAIR(select_channel)), absent()},
    {MSG(GW_GGS_COMMAND), to_both(PAIR(ggs_command)), to_both(PAIR(ggs_command))},
    {MSG(GW_GGS_STATE), to_both(PAIR(ggs_state)), to_both(PAIR(ggs_state))},
    {MSG(GW_DCON_COMMAND), to_digital(PAIR(dcon_command)), to_digital(PAIR(dcon_command))},
    {MSG(GW_DCON_STATE), to_digital(PAIR(dcon_state)), to_digital(PAIR(dcon_state))},
    {MSG(GW_RAD_COMMAND), absent(), to_both(PAIR(rad_command))},
    {MSG(GW_RAD_STATE), absent(), to_both(PAIR(rad_state))},
    {MSG(GW_TEST), to_both(PAIR(test_config)), to_both(PAIR(test_config))},
    {MSG(GW_CLIENT_P1), to_both(PAIR(p1_packet)), to_both(PAIR(p1_packet))},
    {MSG(GW_SET_DEBUG), to_digital(PAIR(set_debug)), to_digital(PAIR(set_debug))},
    {MSG(GW_SHOW_DEBUG), to_digital(PAIR(show_debug)), to_digital(PAIR(show_debug))},
    {MSG(GW_GET_INFO), to_digital(PAIR(get_info)), to_digital(PAIR(get_info))},
    {MSG(GW_SERVICE_CMD), to_digital(PAIR(service_command)), to_digital(PAIR(service_command))},
    {MSG(DLI_SET_ID), from_board(DLI, PAIR(id)), from_board(DLI, PAIR(id))},
    {MSG(DLI_KEEP_ALIVE), from_board(DLI, PAIR(digital_keep_alive)),
     from_board(DLI, PAIR(v2_digital_keep_alive))},
    {MSG(DLI_GET_CONFIG), from_board(DLI, PAIR(get_config)), from_board(DLI, PAIR(get_config))},
    {MSG(DLI_SET_CONFIG), from_board(DLI, PAIR(digital_config)),
     from_board(DLI, PAIR(v2_digital_config))},
    {MSG(DLI_SET_NUMBER), from_board(DLI, PAIR(number)), from_board(DLI, PAIR(number))},
    {MSG(DLI_RAD_BSS_QUAL), from_board(DLI, PAIR(bss_quality)), absent()},
    {MSG(DLI_RAD_LINK_ERR), from_board(DLI, PAIR(dummy)), absent()},
    {MSG(DLI_RAD_SELECT_CHANNEL), from_board(DLI, PAIR(select_channel)), absent()},
    {MSG(DLI_GGS_COMMAND), from_board(DLI, PAIR(ggs_command)), from_board(DLI, PAIR(ggs_command))},
    {MSG(DLI_GGS_STATE), from_board(DLI, PAIR(ggs_digital_state)),
     from_board(DLI, PAIR(ggs_digital_state))},
    {MSG(DLI_DCON_COMMAND), from_board(DLI, PAIR(dcon_digital_command)),
     from_board(DLI, PAIR(dcon_digital_command))},
    {MSG(DLI_DCON_STATE), from_board(DLI, PAIR(dcon_digital_state)),
     from_board(DLI, PAIR(dcon_digital_state))},
    {MSG(DLI_RAD_COMMAND), absent(), from_board(DLI, PAIR(rad_digital_command))},
    {MSG(DLI_RAD_STATE), absent(), from_board(DLI, PAIR(rad_digital_state))},
    {MSG(DLI_DEBUG), from_board(DLI, PAIR(debug_msg)), from_board(DLI, PAIR(debug_msg))},
    {MSG(DLI_TEST_KEEP_ALIVE), from_board(DLI, PAIR(test_keep_alive)),
     from_board(DLI, PAIR(test_keep_alive))},
    {MSG(DLI_SERVER_P1), from_board(DLI, PAIR(p1_packet)), from_board(DLI, PAIR(p1_packet))},
    {MSG(DLI_HW_STATE), from_board(DLI, PAIR(digital_hw_state)),
     from_board(DLI, PAIR(digital_hw_state))},
    {MSG(DLI_SET_INFO), from_board(DLI, PAIR(digital_set_info)),
     from_board(DLI, PAIR(digital_set_info))},
    {MSG(ALI_SET_ID), from_board(ALI, PAIR(id)), from_board(ALI, PAIR(id))},
    {MSG(ALI_KEEP_ALIVE), from_board(ALI, PAIR(analog_keep_alive)),
     from_board(ALI, PAIR(v2_analog_keep_alive))},
    {MSG(ALI_GET_CONFIG), from_board(ALI, PAIR(get_config)), from_board(ALI, PAIR(get_config))},
    {MSG(ALI_SET_CONFIG), from_board(ALI, PAIR(analog_config)),
     from_board(ALI, PAIR(v2_analog_config))},
    {MSG(ALI_RAD_RS485_STS), from_board(ALI, PAIR(rs485_status)), absent()},
    {MSG(ALI_RAD_COMMAND), absent(), from_board(ALI, PAIR(rad_analog_command))},
    {MSG(ALI_RAD_STATE), absent(), from_board(ALI, PAIR(rad_analog_state))},
    {MSG(ALI_GGS_COMMAND), from_board(ALI, PAIR(ggs_command)), from_board(ALI, PAIR(ggs_command))},
    {MSG(ALI_GGS_STATE), from_board(ALI, PAIR(ggs_state)), from_board(ALI, PAIR(ggs_state))},
    {MSG(ALI_DEBUG), from_board(ALI, PAIR(debug_msg)), from_board(ALI, PAIR(debug_msg))},
    {MSG(ALI_HW_STATE), from_board(ALI, PAIR(analog_hw_state)),
     from_board(ALI, PAIR(analog_hw_state))},
    {MSG(ALI_TEST_KEEP_ALIVE), from_board(ALI, PAIR(test_keep_alive)),
     from_board(ALI, PAIR(test_keep_alive))},
    {MSG(ALI_SERVER_P1), from_board(ALI, PAIR(p1_packet)), from_board(ALI, PAIR(p1_packet))},
};

#undef MSG
#undef PAIR

constexpr int message_count = sizeof messages / sizeof messages[0];
// The packet name table gets one row per message plus its closing row, so a change in the row
// count must be matched here.
static_assert(message_count == 64, "the protocol has 64 message ids");

// Version 0 selects v1 and any other value selects v2. For GW_GET_NUMBER under v1 (`to_digital`),
// the digital side's recv test is true, the analog side's recv test is false, and the gateway's
// trans test is true.
constexpr bool in_table(const Message& m, int version, int side, int direction)
{
    const Route& route = version == 0 ? m.v1 : m.v2;
    return direction == PROTO_RECV ? route.accepts[side] : route.sender == side;
}

// Gives the converter for the same cell that `in_table` tests: the receiving side's own converter
// for recv, or the row's single transmit converter for trans.
constexpr proto_converter converter_in(const Message& m, int version, int side, int direction)
{
    const Route& route = version == 0 ? m.v1 : m.v2;
    return direction == PROTO_RECV ? route.recv[side] : route.trans;
}

// Evaluated at compile time only, so that LINEIF_TABLE can check it against the declared size.
constexpr int table_size(int version, int side, int direction)
{
    int n = 0;
    for (const Message& m : messages)
        if (in_table(m, version, side, direction))
            ++n;
    return n;
}

// N must equal `table_size` for the same arguments; otherwise `table[n++]` runs past the array or
// leaves zeroed entries at the end. LINEIF_TABLE asserts that equality first.
template <int N>
constexpr std::array<s_proto_transiver_event, N> make_table(int version, int side, int direction)
{
    std::array<s_proto_transiver_event, N> table{};
    int n = 0;
    for (const Message& m : messages)
        if (in_table(m, version, side, direction))
            table[n++] = {m.id, 1, 0, converter_in(m, version, side, direction)};
    return table;
}

} // namespace

// Both the compile-time check and the definition come from one set of arguments. A row added to
// `messages` that changes a table's size fails here until the size, and its extern declaration,
// are updated.
#define LINEIF_TABLE(name, size, version, side, direction)                                      \
    static_assert(table_size(version, side, direction) == size, #name " has " #size " entries"); \
    constexpr std::array<s_proto_transiver_event, size> name =                                  \
        make_table<size>(version, side, direction)

// The twelve sizes add up to 231, the `PROTO_DISPATCH_ENTRIES` of the header, which is the room a
// channel's copy has.
LINEIF_TABLE(v1_gateway_recv_table_event, 29, 0, GW, PROTO_RECV);
LINEIF_TABLE(v1_analog_recv_table_event, 18, 0, ALI, PROTO_RECV);
LINEIF_TABLE(v1_digital_recv_table_event, 24, 0, DLI, PROTO_RECV);
LINEIF_TABLE(v1_gateway_trans_table_event, 30, 0, GW, PROTO_TRANS);
LINEIF_TABLE(v1_digital_trans_table_event, 17, 0, DLI, PROTO_TRANS);
LINEIF_TABLE(v1_analog_trans_table_event, 11, 0, ALI, PROTO_TRANS);
LINEIF_TABLE(v2_gateway_recv_table_event, 29, 1, GW, PROTO_RECV);
LINEIF_TABLE(v2_analog_recv_table_event, 10, 1, ALI, PROTO_RECV);
LINEIF_TABLE(v2_digital_recv_table_event, 17, 1, DLI, PROTO_RECV);
LINEIF_TABLE(v2_gateway_trans_table_event, 18, 1, GW, PROTO_TRANS);
LINEIF_TABLE(v2_digital_trans_table_event, 16, 1, DLI, PROTO_TRANS);
LINEIF_TABLE(v2_analog_trans_table_event, 12, 1, ALI, PROTO_TRANS);

#undef LINEIF_TABLE

namespace {

// Any mode other than analog or digital, including an out-of-range one, selects the gateway's
// tables, so lookups never index `templates` with a raw mode value.
int side_of(int mode)
{
    return mode == PROTO_MODE_ANALOG || mode == PROTO_MODE_DIGITAL ? mode : PROTO_MODE_GATEWAY;
}

template <std::size_t N> proto_table_ref ref(const std::array<s_proto_transiver_event, N>& t)
{
    return {t.data(), int(N)};
}

// [version][side][direction]
const proto_table_ref templates[2][3][2] = {
    {{ref(v1_gateway_recv_table_event), ref(v1_gateway_trans_table_event)},
     {ref(v1_analog_recv_table_event), ref(v1_analog_trans_table_event)},
     {ref(v1_digital_recv_table_event), ref(v1_digital_trans_table_event)}},
    {{ref(v2_gateway_recv_table_event), ref(v2_gateway_trans_table_event)},
     {ref(v2_analog_recv_table_event), ref(v2_analog_trans_table_event)},
     {ref(v2_digital_recv_table_event), ref(v2_digital_trans_table_event)}},
};

// Where each table starts in a channel's copy.
struct Offsets {
    // The start of each table inside `s_proto_dispatch::entries`, indexed in the same way as
    // `templates`.
    int first[2][3][2];
};

// Places the tables end to end in [version][side][direction] order, with sides in the row order of
// `templates` (gateway, analog, digital). Under v1 the gateway's recv table starts at 0, its trans
// table at 29, the analog recv table at 59, the analog trans table at 77, the digital recv table
// at 88 and the digital trans table at 112. The v2 gateway's recv table then starts at 129.
Offsets make_offsets()
{
    Offsets o{};
    int at = 0;
    for (int v = 0; v < 2; ++v)
        for (int s = 0; s < 3; ++s)
            for (int d = 0; d < 2; ++d) {
                o.first[v][s][d] = at;
                at += templates[v][s][d].count;
            }
    return o;
}

// Computed during static initialization from `templates`, which is defined earlier in this file
// and so is initialized before it.
const Offsets offsets = make_offsets();

} // namespace

// The mode needs no check because `side_of` maps every value to one of the three sides.
proto_table_ref proto_template_table(int version, int mode, int direction)
{
    if (version < 0 || version > 1 || (direction != PROTO_RECV && direction != PROTO_TRANS))
        return {nullptr, 0};
    return templates[version][side_of(mode)][direction];
}

// Copying again restores every entry to its template, counters included. `proto_find_event` reads
// only the channel's copy, so a channel must pass through here before its first lookup.
void proto_dispatch_init(s_proto_dispatch* dispatch)
{
    if (dispatch == nullptr)
        return;
    for (int v = 0; v < 2; ++v)
        for (int s = 0; s < 3; ++s)
            for (int d = 0; d < 2; ++d) {
                const proto_table_ref& t = templates[v][s][d];
                std::memcpy(dispatch->entries + offsets.first[v][s][d], t.entries,
                            sizeof(s_proto_transiver_event) * t.count);
            }
}

s_proto_transiver_event* proto_find_event(s_proto_dispatch* dispatch, int mode, int version,
                                          int direction, std::uint16_t msgID)
{
    // Validates version and direction, and supplies the table length from the template, because
    // the channel's copy keeps the same layout.
    const proto_table_ref t = proto_template_table(version, mode, direction);
    if (dispatch == nullptr || t.entries == nullptr)
        return nullptr;
    s_proto_transiver_event* entries = dispatch->entries + offsets.first[version][side_of(mode)][direction];
    for (int i = 0; i < t.count; ++i)
        if (entries[i].msgID <= msgID && msgID < entries[i].msgID + entries[i].count)
            return &entries[i];
    return nullptr;
}

// ---- name tables ----

namespace {

// One row per message in table order, then a row with id -1 and a null name that closes the table.
constexpr proto_name_table make_packet_names()
{
    proto_name_table table{};
    int n = 0;
    for (const Message& m : messages)
        table[n++] = {m.id, m.name};
    table[n] = {-1, nullptr};
    return table;
}

} // namespace

// Pairs each constant with its own spelling.
#define NAMED(name) {name, #name}
// The closing row of every name table: id -1 and a null name.
#define CLOSED {-1, nullptr}

constexpr proto_name_table proto_packet_const_name = make_packet_names();

constexpr proto_name_table proto_status_const_name = {{
    NAMED(CONVERT_NOT_ENOUGHT_RAW_DATA),
    NAMED(CONVERT_BAD_PARAM),
    NAMED(CONVERT_NOT_ENOUGHT_PAYLOAD_DATA),
    NAMED(CONVERT_NOT_ENOUGHT_MEMORY),
    NAMED(CONVERT_QUEUE_FULL),
    NAMED(CONVERT_BAD_MODE),
    NAMED(CONVERT_BAD_ADDR),
    NAMED(CONVERT_BAD_CRC),
    NAMED(CONVERT_BAD_LENGHT),
    NAMED(CONVERT_BAD_ID),
    NAMED(CONVERT_BAD_SEQNUM),
    NAMED(CONVERT_BAD_START),
    NAMED(CONVERT_BAD_PROTOCOL_VERSION),
    NAMED(CONVERT_UNKNOWN_ERROR),
    NAMED(CONVERT_ERROR),
    NAMED(CONVERT_OK),
    CLOSED,
}};

constexpr proto_name_table proto_mode_const_name = {{
    NAMED(PROTO_MODE_GATEWAY),
    NAMED(PROTO_MODE_ANALOG),
    NAMED(PROTO_MODE_DIGITAL),
    CLOSED,
}};

constexpr proto_name_table proto_state_error_const_name = {{
    NAMED(GGS_ERROR_OK),
    NAMED(GGS_ERROR_FLAG_FSM),
    NAMED(GGS_ERROR_FLAG_UNEXPECTED_CMD),
    NAMED(GGS_ERROR_FLAG_HARDWARE),
    CLOSED,
}};

constexpr proto_name_table proto_dcon_state_error_const_name = {{
    NAMED(DCON_ERROR_OK),
    NAMED(DCON_ERROR_FLAG_FSM),
    NAMED(DCON_ERROR_FLAG_UNEXPECTED_CMD),
    CLOSED,
}};

#undef NAMED
#undef CLOSED

} // namespace lineif
