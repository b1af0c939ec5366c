// Controller to board: one row per gateway message kind, the packet's
// payload in value notation and the record fields expected.

#include "zurkgw/bridge.h"

#include "lineif/proto.h"
#include "tests/zurkgw/zurkgw_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using namespace lineif;
using namespace zurkgw;
using namespace zurkgw_test;

namespace {

// Builds a controller packet from a message id, header state and destination, then parses the
// payload from value-notation text. Protocol and mode default to 0 and the destination to dli, so
// most rows only give the id and the payload text.
ZURKGW::ProtoZurkPacket packet_of(int id, const std::string& payload, int protocol = 0, int mode = 0,
                                  int dst = ZURKGW::ProtoZurkAddress::dli)
{
    ZURKGW::ProtoZurkPacket packet;
    packet.set_msgID().setFromInt(id);
    packet.set_stateProtocol().setFromInt(protocol);
    packet.set_stateMode().setFromInt(mode);
    packet.set_dstAddr().setFromInt(dst);
    // An empty text leaves the payload CHOICE unselected. The "no alternative" refusal row and the
    // header test depend on this.
    if (!payload.empty()) {
        std::istringstream in(payload);
        in >> packet.set_payload();
        // Fails the test and prints the text when parsing selected no alternative. A typo in a row
        // then shows up here, not as a puzzling decode refusal later.
        EXPECT_GE(packet.get_payload().currentSelection(), 0) << payload;
    }
    return packet;
}

// A record that an earlier packet left full of ones.
s_data_cmd used_record()
{
    s_data_cmd record;
    // Every byte gets the nonzero 0xA5 fill. Any field the decoder forgets to write or clear
    // therefore reads as nonzero, where a zeroed record would let such checks pass by chance.
    std::memset(&record, 0xA5, sizeof record);
    return record;
}

// One table row holds a trace name, the gateway message id, the payload text and a callback with
// the field checks for that kind.
struct Case {
    const char* name;
    int id;
    const char* payload;
    std::function<void(const s_data_cmd&)> expect;
};

// Decodes one row into a pre-filled record and requires success, printing the decoder's reason on
// failure. It then checks that msgID was copied before running the row's own checks.
void run(const Case& c)
{
    SCOPED_TRACE(c.name);
    auto record = used_record();
    std::string why;
    // ASSERT ends this row on failure, so the callback never reads a record the decoder refused.
    ASSERT_TRUE(ProtoZurkDecodeASN(packet_of(c.id, c.payload), record, &why)) << why;
    EXPECT_EQ(c.id, record.msgID);
    c.expect(record);
}

TEST(DecodeBridge, SimpleKinds)
{
    // Rows send values wider than the record field where they can, so the expected numbers show
    // the narrowing. For example, 300 becomes 44 (300 & 0xFF), 511 becomes 255, and 70000 keeps
    // only its low 16 bits, 4464.
    const Case cases[] = {
        {"remote keep-alive", GW_REMOTE_KEEP_ALIVE, "gw-remote-keep-alive : { state 1, mode 258, id 3 }",
         [](const s_data_cmd& r) {
             EXPECT_EQ(1, r.payload.remote_keep_alive.state);
             EXPECT_EQ(2, r.payload.remote_keep_alive.mode); // low 8 bits
             EXPECT_EQ(3, r.payload.remote_keep_alive.id);
         }},
        {"ptt on", GW_RAD_PTT_ON,
         "gw-rad-ptt-on : { channel 2, payload { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, "
         "300, 21, 22, 23, 24, 25 } }",
         [](const s_data_cmd& r) {
             EXPECT_EQ(2, r.payload.radio_command.channel);
             // Twenty-five entries are sent but only twenty are kept, so the size is capped at 20.
             // The twentieth entry, 300, is stored as 44.
             EXPECT_EQ(20, r.payload.radio_command.param_size);
             EXPECT_EQ(44, r.payload.radio_command.param[19]);
         }},
        {"rs485", GW_RAD_RS485_CMD, "gw-rad-rs485-cmd : { payload { 65, 66 } }",
         [](const s_data_cmd& r) {
             EXPECT_EQ(2, r.payload.rs485_cmd.payload_size);
             EXPECT_EQ(66, r.payload.rs485_cmd.payload[1]);
             // This byte held 0xA5 before decoding. Reading zero shows the array is cleared beyond
             // the two bytes copied.
             EXPECT_EQ(0, r.payload.rs485_cmd.payload[2]); // cleared, no stale entry
         }},
        {"select channel", GW_RAD_SELECT_CHANNEL,
         "gw-rad-select-channel : { channel 1, select-interface 2, select-channel 3 }",
         [](const s_data_cmd& r) {
             EXPECT_EQ(1, r.payload.select_channel.channel);
             EXPECT_EQ(2, r.payload.select_channel.select_interface);
             EXPECT_EQ(3, r.payload.select_channel.select_channel);
         }},
        {"ggs command", GW_GGS_COMMAND, "gw-ggs-command : { channel 4, ggs-type-call dzh1, command call, param { 9 } }",
         [](const s_data_cmd& r) {
             EXPECT_EQ(4, r.payload.ggs_command.channel);
             // Enumerated names in the payload reach the record as numeric codes: dzh1 as 13 and
             // call as 2.
             EXPECT_EQ(13, r.payload.ggs_command.ggs_type_call);
             EXPECT_EQ(2, r.payload.ggs_command.command);
             EXPECT_EQ(1, r.payload.ggs_command.param_size);
             EXPECT_EQ(9, r.payload.ggs_command.param[0]);
         }},
        {"ggs state", GW_GGS_STATE, "gw-ggs-state : { channel 1, state unavailable, error 7 }",
         [](const s_data_cmd& r) {
             // The state name unavailable is stored as 4. The channel is not checked for this
             // kind.
             EXPECT_EQ(4, r.payload.ggs_state.state);
             EXPECT_EQ(7, r.payload.ggs_state.error);
         }},
        {"dcon command", GW_DCON_COMMAND,
         "gw-dcon-command : { channel 1, type-signal ats-qsig, command busy, param { } }",
         [](const s_data_cmd& r) {
             EXPECT_EQ(1, r.payload.dcon_command.type_signal);
             EXPECT_EQ(1, r.payload.dcon_command.command);
             // An empty param list gives size 0 rather than leaving the 0xA5 fill in place.
             EXPECT_EQ(0, r.payload.dcon_command.param_size);
         }},
        {"dcon state", GW_DCON_STATE, "gw-dcon-state : { channel 3, type-signal none, state calling, error 1 }",
         [](const s_data_cmd& r) {
             EXPECT_EQ(3, r.payload.dcon_state.channel);
             // The state name calling is stored as 3.
             EXPECT_EQ(3, r.payload.dcon_state.state);
             EXPECT_EQ(1, r.payload.dcon_state.error);
         }},
        {"test", GW_TEST, "gw-test : { test-mode 2, payload { 1, 511 } }",
         [](const s_data_cmd& r) {
             EXPECT_EQ(2, r.payload.test_config.test_mode);
             EXPECT_EQ(2, r.payload.test_config.payload_size);
             // The second test byte, 511, keeps its low 8 bits, 255.
             EXPECT_EQ(255, r.payload.test_config.payload[1]);
         }},
        {"show debug", GW_SHOW_DEBUG, "gw-show-debug : { trace-num 70000 }",
         [](const s_data_cmd& r) { EXPECT_EQ(70000 & 0xFFFF, r.payload.show_debug.trace_num); }},
        {"set debug", GW_SET_DEBUG, "gw-set-debug : { debug-num 5 }",
         [](const s_data_cmd& r) { EXPECT_EQ(5, r.payload.set_debug.debug_num); }},
        {"get info", GW_GET_INFO, "gw-get-info : { request-code infoRcEchoEstimate2WireLine2 }",
         [](const s_data_cmd& r) { EXPECT_EQ(3, r.payload.get_info.request_code); }},
        {"service", GW_SERVICE_CMD, "gw-service-cmd : { command reboot }",
         [](const s_data_cmd& r) { EXPECT_EQ(1, r.payload.service_command.command); }},
        {"client p1", GW_CLIENT_P1, "gw-client-p1 : { command p1-cln-load-commit, session 258, payload p1-any-packet : NULL }",
         [](const s_data_cmd& r) {
             // The p1 value is written into the record as raw bytes. This command, with session
             // 258 and an empty payload alternative, produces six of them.
             EXPECT_EQ(6u, r.payload.p1.payload_size);
             EXPECT_EQ(0x05, r.payload.p1.payload[0]);
         }},
    };
    // Every row runs even after an earlier one fails, and SCOPED_TRACE names the row in each
    // message.
    for (const auto& c : cases)
        run(c);
}

TEST(DecodeBridge, NullKindsWriteOnlyTheHeader)
{
    // None of these ids carries payload fields in the record. A board message is given as payload
    // text to show it is ignored rather than refused.
    for (int id : {GW_GET_ID, GW_GET_CONFIG, GW_GET_NUMBER, GW_RAD_PTT_OFF, GW_RAD_SH_ON, GW_RAD_SH_OFF, GW_RAD_BSS_ON,
                   GW_RAD_BSS_OFF, GW_RAD_RX_ON, GW_RAD_RX_OFF, GW_RAD_RST_ON, GW_RAD_RST_OFF, GW_RAD_AUX_ON,
                   GW_RAD_AUX_OFF}) {
        auto record = used_record();
        EXPECT_TRUE(ProtoZurkDecodeASN(packet_of(id, "dli-set-id : { id 1 }"), record)) << id;
        // Zero here instead of the 0xA5 fill shows that the payload area is cleared for these
        // kinds.
        EXPECT_EQ(0, record.payload.id.id);
    }
}

TEST(DecodeBridge, Header)
{
    auto packet = packet_of(GW_GET_ID, "");
    // Header fields get values outside the record's ranges to show how each one is narrowed.
    packet.set_msgLength(2);
    packet.set_msgSeqNum(-1);
    packet.set_stateMaster(257);
    packet.set_srcAddr().setFromInt(ZURKGW::ProtoZurkAddress::dli);
    packet.set_srcChannel(3);
    packet.set_dstChannel(4);
    struct Row {
        int address;
        std::uint8_t mask;
    };
    // Destination addresses 0 to 3 become one-bit masks 1, 2, 4 and 8, and address 4 sets no bit.
    // Each mapping is checked under both protocol values.
    for (const Row row : {Row{0, 1}, Row{1, 2}, Row{2, 4}, Row{3, 8}, Row{4, 0}}) {
        for (int protocol : {0, 1}) {
            packet.set_dstAddr().setFromInt(row.address);
            packet.set_stateProtocol().setFromInt(protocol);
            auto record = used_record();
            EXPECT_TRUE(ProtoZurkDecodeASN(packet, record));
            EXPECT_EQ(row.mask, record.dstAddr);
            // The dli source address is stored as 2 in every pass.
            EXPECT_EQ(2, record.srcAddr);
            EXPECT_EQ(protocol, record.stateProtocol);
        }
    }
    // The packet still holds address 4 and protocol 1 from the last pass. Only fields independent
    // of those are checked, so the return value is not used.
    auto record = used_record();
    ProtoZurkDecodeASN(packet, record);
    // A sequence number of -1 becomes the unsigned 32-bit value 0xFFFFFFFF.
    EXPECT_EQ(0xFFFFFFFFu, record.msgSeqNum);
    EXPECT_EQ(2u, record.length);
    // stateMaster 257 keeps only its low 8 bits, 1.
    EXPECT_EQ(1, record.stateMaster);
    EXPECT_EQ(3, record.srcChannel);
    EXPECT_EQ(4, record.dstChannel);
}

TEST(DecodeBridge, KeepAliveOnlyInVersionTwo)
{
    const char* v2 = "gw-keep-alive : keep-alive-v2 : { gateway-id 3, bus-windows-size 300 }";
    auto record = used_record();
    // Under protocol 1 the v2 fields are copied out: gateway id 3 and bus window size 300, which
    // is not cut to 8 bits.
    ASSERT_TRUE(ProtoZurkDecodeASN(packet_of(GW_KEEP_ALIVE, v2, 1), record));
    EXPECT_EQ(3, record.payload.v2_keep_alive.gateway_id);
    EXPECT_EQ(300, record.payload.v2_keep_alive.bus_windows_size);
    // The same v2 payload under protocol 0 still decodes, but the v2 fields are cleared. The
    // gateway id reads 0, not the 3 left by the call before.
    ASSERT_TRUE(ProtoZurkDecodeASN(packet_of(GW_KEEP_ALIVE, v2, 0), record));
    EXPECT_EQ(0, record.payload.v2_keep_alive.gateway_id);
    // Protocol 1 also accepts the v1 alternative, which carries no fields.
    ASSERT_TRUE(ProtoZurkDecodeASN(packet_of(GW_KEEP_ALIVE, "gw-keep-alive : keep-alive-v1 : NULL", 1), record));
}

TEST(DecodeBridge, RadioCommand)
{
    auto record = used_record();
    // The command name decides which record member takes the nested payload: pttOn fills ptt,
    // selCh fills select_channel and rs485Cmd fills rs485_cmd.
    ASSERT_TRUE(ProtoZurkDecodeASN(
        packet_of(GW_RAD_COMMAND, "gw-rad-command : { channel 1, command pttOn, payload pttOn : { payload { 7, 8 } } }"),
        record));
    EXPECT_EQ(RAD_CMD_PTT_ON, record.payload.rad_command.command);
    EXPECT_EQ(2, record.payload.rad_command.ptt.param_size);
    EXPECT_EQ(8, record.payload.rad_command.ptt.param[1]);

    ASSERT_TRUE(ProtoZurkDecodeASN(
        packet_of(GW_RAD_COMMAND,
                  "gw-rad-command : { channel 1, command selCh, payload selCh : { select-interface 2, select-channel 3 } }"),
        record));
    EXPECT_EQ(RAD_CMD_SEL_CH, record.payload.rad_command.command);
    EXPECT_EQ(3, record.payload.rad_command.select_channel.select_channel);

    ASSERT_TRUE(ProtoZurkDecodeASN(
        packet_of(GW_RAD_COMMAND, "gw-rad-command : { channel 1, command rs485Cmd, payload rs485Cmd : { payload { 1 } } }"),
        record));
    EXPECT_EQ(1, record.payload.rad_command.rs485_cmd.payload_size);

    // Another command's payload is not examined.
    ASSERT_TRUE(ProtoZurkDecodeASN(
        packet_of(GW_RAD_COMMAND, "gw-rad-command : { channel 1, command auxOff, payload pttOn : { payload { 1 } } }"),
        record));
    EXPECT_EQ(RAD_CMD_AUX_OFF, record.payload.rad_command.command);
}

TEST(DecodeBridge, RadioState)
{
    auto record = used_record();
    ASSERT_TRUE(ProtoZurkDecodeASN(
        packet_of(GW_RAD_STATE,
                  "gw-rad-state : { channel 2, type selCh, payload selCh : { select-interface 5, select-channel 6 } }"),
        record));
    EXPECT_EQ(2, record.payload.rad_state.channel);
    // The type name selCh arrives as code 14, and its nested payload fills select_channel.
    EXPECT_EQ(14, record.payload.rad_state.type);
    EXPECT_EQ(5, record.payload.rad_state.select_channel.select_interface);
    EXPECT_EQ(6, record.payload.rad_state.select_channel.select_channel);
}

// A packet the bridge refuses never reaches the line; the record it leaves
// holds no field of an earlier packet.
TEST(DecodeBridge, Refusals)
{
    struct Row {
        const char* name;
        int id;
        const char* payload;
    };
    // Each row is refused for its own reason. The reasons are a board message id, an id with no
    // message kind, and an alternative that does not match the id. Others are no alternative at
    // all, a nested payload that disagrees with or lacks its command or state, and p1 packets
    // whose command is p1-any-packet or differs from the payload alternative.
    const Row rows[] = {
        {"board message", DLI_SET_ID, "dli-set-id : { id 1 }"},
        {"id without message", 0x1007, "gw-get-id : NULL"},
        {"wrong alternative", GW_GGS_STATE, "gw-ggs-command : { channel 1, ggs-type-call none, command busy, param { } }"},
        {"no alternative", GW_TEST, ""},
        {"malformed ptt on", GW_RAD_COMMAND,
         "gw-rad-command : { channel 1, command pttOn, payload selCh : { select-interface 2, select-channel 3 } }"},
        {"malformed select", GW_RAD_COMMAND, "gw-rad-command : { channel 1, command selCh, payload pttOn : { payload { 1 } } }"},
        {"malformed rs485", GW_RAD_COMMAND, "gw-rad-command : { channel 1, command rs485Cmd, payload auxOn : NULL }"},
        {"state without payload", GW_RAD_STATE, "gw-rad-state : { channel 1, type selCh }"},
        {"p1 any packet", GW_CLIENT_P1, "gw-client-p1 : { command p1-any-packet, session 1, payload p1-any-packet : NULL }"},
        {"p1 mismatch", GW_CLIENT_P1,
         "gw-client-p1 : { command p1-cln-file-start, session 1, payload p1-cln-load-end : NULL }"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto record = used_record();
        std::string why;
        // Every refusal must leave a non-empty reason in why.
        EXPECT_FALSE(ProtoZurkDecodeASN(packet_of(row.id, row.payload), record, &why));
        EXPECT_FALSE(why.empty());
        // The message id is still copied into the record when the packet is refused.
        EXPECT_EQ(row.id, record.msgID);
        // Command 0 instead of the 0xA5 fill shows that a refused packet leaves a cleared payload.
        EXPECT_EQ(0, record.payload.rad_command.command);
    }
}

// An earlier pttOn must not be repeated by a later malformed packet.
TEST(DecodeBridge, MalformedCommandDoesNotRepeatAnEarlierOne)
{
    auto record = used_record();
    ASSERT_TRUE(ProtoZurkDecodeASN(
        packet_of(GW_RAD_COMMAND, "gw-rad-command : { channel 1, command pttOn, payload pttOn : { payload { 7 } } }"),
        record));
    // The second packet names pttOn but carries a pttOff payload, so it is refused.
    EXPECT_FALSE(ProtoZurkDecodeASN(
        packet_of(GW_RAD_COMMAND, "gw-rad-command : { channel 1, command pttOn, payload pttOff : NULL }"), record));
    EXPECT_NE(RAD_CMD_PTT_ON, record.payload.rad_command.command);
    // The ptt parameters of the first packet, one entry, are gone too. Nothing in the record can
    // replay the earlier command.
    EXPECT_EQ(0, record.payload.rad_command.ptt.param_size);
}

} // namespace
