// Board to controller: one row per message kind, the record as the codec
// parses it and the packet's payload expected in value notation.

#include "zurkgw/bridge.h"

#include "lineif/proto.h"
#include "tests/zurkgw/zurkgw_support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace lineif;
using namespace zurkgw;
using namespace zurkgw_test;

namespace {

using Payload = decltype(s_data_cmd::payload);

// One encode row holds a message id, the protocol and mode header values, an optional callback
// that fills the payload, and the payload text expected after encoding.
struct Case {
    const char* name;
    std::uint16_t id;
    std::uint8_t protocol, mode;
    std::function<void(Payload&)> fill;
    const char* expected;
};

// Builds a record from blank() with destination PROTO_ADDR_LGW and applies the row's fill. It then
// encodes the record and compares the payload's value-notation text.
void check(const Case& c)
{
    SCOPED_TRACE(c.name);
    auto record = blank();
    record.msgID = c.id;
    record.stateProtocol = c.protocol;
    record.stateMode = c.mode;
    record.dstAddr = PROTO_ADDR_LGW;
    // A null fill leaves the payload as blank() made it. Rows such as link error and the empty ALI
    // debug rely on this.
    if (c.fill)
        c.fill(record.payload);
    ZURKGW::ProtoZurkPacket packet;
    std::string why;
    // ASSERT ends the row on failure and prints the encoder's reason.
    ASSERT_TRUE(ProtoZurkEncodeASN(record, packet, &why)) << why;
    EXPECT_EQ(c.expected, text(packet.get_payload()));
    // Also requires that no CHOICE anywhere in the packet, header included, is left unselected.
    EXPECT_FALSE(hasUnselectedChoice(packet));
}

TEST(EncodeBridge, FlatKinds)
{
    // Numeric fields are written as they stand, codes become the enumerated names in the expected
    // text, and fields the fill does not touch appear as zero.
    const Case cases[] = {
        {"dli set id", DLI_SET_ID, 0, 0, [](Payload& u) { u.id.id = 7; }, "dli-set-id : { id 7 }"},
        {"ali set id", ALI_SET_ID, 0, 0, [](Payload& u) { u.id.id = 200; }, "ali-set-id : { id 200 }"},
        {"dli get config", DLI_GET_CONFIG, 0, 0,
         [](Payload& u) {
             // Aggregate initialisation follows the member order of gateway_config, which matches
             // the field order of the expected text. 65535 shows that a 16-bit version passes
             // unchanged.
             u.gateway_config = {1, 2, 3, 4, 5, 6, 65535, 8};
         },
         "dli-get-config : { id 1, channels-count 2, major-version 3, minor-version 4, major-boot-version 5, "
         "minor-boot-version 6, major-sub-system-version 65535, minor-sub-system-version 8 }"},
        {"ali get config", ALI_GET_CONFIG, 0, 0, [](Payload& u) { u.gateway_config.id = 9; },
         "ali-get-config : { id 9, channels-count 0, major-version 0, minor-version 0, major-boot-version 0, "
         "minor-boot-version 0, major-sub-system-version 0, minor-sub-system-version 0 }"},
        {"set number", DLI_SET_NUMBER, 0, 0, [](Payload& u) { u.number.number = 5; },
         "dli-set-number : { number 5 }"},
        {"bss quality", DLI_RAD_BSS_QUAL, 0, 0,
         [](Payload& u) {
             u.rd_bss.channel = 1;
             // A float is written as a quoted string with six decimals, so -0.25 becomes
             // "-0.250000".
             u.rd_bss.snr = -0.25f;
         },
         "dli-rad-bss-qual : { channel 1, snr \"-0.250000\" }"},
        {"link error", DLI_RAD_LINK_ERR, 0, 0, nullptr, "dli-rad-link-err : NULL"},
        {"select channel", DLI_RAD_SELECT_CHANNEL, 0, 0, [](Payload& u) { u.select_channel = {1, 2, 3}; },
         "dli-rad-select-channel : { channel 1, select-interface 2, select-channel 3 }"},
        {"dli debug", DLI_DEBUG, 0, 0,
         [](Payload& u) {
             // msg_size decides how many bytes of msg become the string: two bytes give "ok", and
             // the ALI row with no fill gives "".
             u.debug.msg_size = 2;
             u.debug.msg[0] = 'o';
             u.debug.msg[1] = 'k';
         },
         "dli-debug : { payload \"ok\" }"},
        {"ali debug empty", ALI_DEBUG, 0, 0, nullptr, "ali-debug : { payload \"\" }"},
        {"dli test keep-alive", DLI_TEST_KEEP_ALIVE, 0, 0, [](Payload& u) { u.tst_keep_alive = {3, 4}; },
         "dli-test-keep-alive : { id 3, test-mode 4 }"},
        {"ali test keep-alive", ALI_TEST_KEEP_ALIVE, 0, 0, [](Payload& u) { u.tst_keep_alive = {5, 6}; },
         "ali-test-keep-alive : { id 5, test-mode 6 }"},
        {"dli ggs command", DLI_GGS_COMMAND, 0, 0,
         [](Payload& u) {
             u.ggs_command.channel = 1;
             // Code 4 appears as fxo and command 2 as call. param_size decides that two entries
             // are written, and 255 keeps its value.
             u.ggs_command.ggs_type_call = 4;
             u.ggs_command.command = 2;
             u.ggs_command.param_size = 2;
             u.ggs_command.param[0] = 255;
             u.ggs_command.param[1] = 9;
         },
         "dli-ggs-command : { channel 1, ggs-type-call fxo, command call, param { 255, 9 } }"},
        {"ali ggs command", ALI_GGS_COMMAND, 0, 0, [](Payload& u) { u.ggs_command.command = 1; },
         "ali-ggs-command : { channel 0, ggs-type-call none, command busy, param { } }"},
        {"dli ggs state", DLI_GGS_STATE, 0, 0, [](Payload& u) { u.gd_state = {2, 3, 4, 1, 0}; },
         "dli-ggs-state : { channel 2, state calling, error 4, detected_rx TRUE, detected_tx FALSE }"},
        {"ali ggs state", ALI_GGS_STATE, 0, 0, [](Payload& u) { u.ggs_state = {2, 4, 1}; },
         "ali-ggs-state : { channel 2, state unavailable, error 1 }"},
        {"dcon command", DLI_DCON_COMMAND, 0, 0,
         [](Payload& u) {
             // type_signal 1 appears as ats-qsig and command 2 as call, and param_size 1 writes
             // only the first entry.
             u.dcon_dig_command.channel = 1;
             u.dcon_dig_command.type_signal = 1;
             u.dcon_dig_command.command = 2;
             u.dcon_dig_command.param_size = 1;
             u.dcon_dig_command.param[0] = 7;
         },
         "dli-dcon-command : { channel 1, type-signal ats-qsig, command call, param { 7 } }"},
        {"dcon state", DLI_DCON_STATE, 0, 0, [](Payload& u) { u.dcon_dig_state = {1, 0, 3, 2, 0, 1}; },
         "dli-dcon-state : { channel 1, type-signal none, state calling, error 2, detected_rx FALSE, "
         "detected_tx TRUE }"},
        {"rs485 status", ALI_RAD_RS485_STS, 0, 0,
         [](Payload& u) {
             // The status bytes are written as numbers, with 0xFF as 255.
             u.ra_rs485_status.payload_size = 3;
             u.ra_rs485_status.payload[0] = 1;
             u.ra_rs485_status.payload[1] = 2;
             u.ra_rs485_status.payload[2] = 0xFF;
         },
         "ali-rad-rs485-sts : { payload { 1, 2, 255 } }"},
        {"digital hw state", DLI_HW_STATE, 0, 0,
         [](Payload& u) {
             u.dhw_state.fault_power[1] = 1;
             u.dhw_state.fault_codec[2] = 1;
             u.dhw_state.fault_line[0] = 5;
         },
         "dli-hw-state : { fault-power-master FALSE, fault-power-slave TRUE, fault-codec-2wire-line0 FALSE, "
         "fault-codec-2wire-line1 FALSE, fault-codec-2wire-line2 TRUE, fault-line-2wire-line0 TRUE, "
         "fault-line-2wire-line1 FALSE, fault-line-2wire-line2 FALSE }"},
        {"set info", DLI_SET_INFO, 0, 0,
         [](Payload& u) {
             // Request code 2 names infoRcEchoEstimate2WireLine1 and selects the power data
             // alternative. The refusal test shows that codes 0 and 4 give no packet.
             u.digital_set_info.request_code = 2;
             u.digital_set_info.echo_power.power = 12.5f;
         },
         "dli-set-info : { request-code infoRcEchoEstimate2WireLine1, data power : { power \"12.500000\" } }"},
        {"server p1", DLI_SERVER_P1, 0, 0,
         [](Payload& u) {
             // These raw bytes are parsed into a structured acknowledgement. The refusal test
             // shows that a six-byte buffer with a different second byte, or a five-byte buffer,
             // gives no packet.
             const unsigned char b[] = {0x01, 0x20, 1, 0, 0, 0, 0x05, 0x00, 0x03, 0x10};
             std::memcpy(u.p1.payload, b, sizeof b);
             u.p1.payload_size = sizeof b;
         },
         "dli-server-p1 : { command p1-srv-ack, session 1, payload p1-srv-ack : { result p1-srv-sts-nofile-err, "
         "ack-command p1-cln-file-load, payload { } } }"},
    };
    for (const auto& c : cases)
        check(c);
}

TEST(EncodeBridge, AnalogHwStateOrdersInterfacesThenFaults)
{
    auto record = blank();
    record.msgID = ALI_HW_STATE;
    // processor_load 300 is kept in full, past 8 bits. Each array entry set below turns on the
    // named flag checked further down, while the neighbouring flags checked stay FALSE.
    record.payload.ahw_state.processor_load = 300;
    record.payload.ahw_state.fault_interface[1] = 1;
    record.payload.ahw_state.lose_sound[12] = 1;
    record.payload.ahw_state.fault_sound[0] = 1;
    ZURKGW::ProtoZurkPacket packet;
    ASSERT_TRUE(ProtoZurkEncodeASN(record, packet));
    // The encoded value is read directly rather than through its text, so each flag is checked by
    // name.
    const auto& v = packet.get_payload().get_ali_hw_state();
    EXPECT_EQ(300, v.get_processor_load().getValue());
    EXPECT_TRUE(v.get_fault2_interface1());
    EXPECT_FALSE(v.get_fault1_interface2());
    EXPECT_TRUE(v.get_lose_sound_spi());
    EXPECT_TRUE(v.get_fault_sound_rtx1());
    EXPECT_FALSE(v.get_fault_sound_spi());
}

TEST(EncodeBridge, RadioCommandsAndStates)
{
    const Case cases[] = {
        {"dli select", DLI_RAD_COMMAND, 0, 0,
         [](Payload& u) {
             u.rad_dig_command.channel = 1;
             // Command 14 becomes selCh and selects the selCh payload alternative, filled from
             // select_channel.
             u.rad_dig_command.command = 14;
             u.rad_dig_command.select_channel = {2, 3};
         },
         "dli-rad-command : { channel 1, command selCh, payload selCh : { select-interface 2, select-channel 3 } }"},
        {"dli bss score", DLI_RAD_COMMAND, 0, 0,
         [](Payload& u) {
             // Command 64 becomes bssScore and carries snr as a six-decimal string. The channel,
             // left unset, is written as 0.
             u.rad_dig_command.command = 64;
             u.rad_dig_command.bss.snr = 3.5f;
         },
         "dli-rad-command : { channel 0, command bssScore, payload bssScore : { snr \"3.500000\" } }"},
        {"dli sql off", DLI_RAD_COMMAND, 0, 0, [](Payload& u) { u.rad_dig_command.command = 66; },
         "dli-rad-command : { channel 0, command sqlOff, payload sqlOff : NULL }"},
        {"dli state bits", DLI_RAD_STATE, 0, 0,
         [](Payload& u) {
             // type is not set here and encodes as stateBits. Each flag becomes one named boolean
             // in a fixed order, with only ptt and rc-line-state TRUE.
             u.rad_dig_state.channel = 1;
             u.rad_dig_state.state.flag_ptt = 1;
             u.rad_dig_state.state.flag_rc_line_state = 1;
         },
         "dli-rad-state : { channel 1, type stateBits, payload stateBits : { rc FALSE, ptt TRUE, ptt-selcall FALSE, "
         "self-hear FALSE, receiver FALSE, bss FALSE, detected-rx FALSE, detected-tx FALSE, rc-line-state TRUE } }"},
        {"dli state select", DLI_RAD_STATE, 0, 0,
         [](Payload& u) {
             // Type 14 becomes selCh and takes its fields from select_channel.
             u.rad_dig_state.type = 14;
             u.rad_dig_state.select_channel = {4, 5};
         },
         "dli-rad-state : { channel 0, type selCh, payload selCh : { select-interface 4, select-channel 5 } }"},
        {"ali rs485", ALI_RAD_COMMAND, 0, 0,
         [](Payload& u) {
             u.rad_analog_command.channel = 2;
             // Analog command 128 becomes rs485Cmd, and its bytes come from rs485_status, so 0x41
             // is written as 65.
             u.rad_analog_command.command = 128;
             u.rad_analog_command.rs485_status.payload_size = 1;
             u.rad_analog_command.rs485_status.payload[0] = 0x41;
         },
         "ali-rad-command : { channel 2, command rs485Cmd, payload rs485Cmd : { payload { 65 } } }"},
        {"ali sql on", ALI_RAD_COMMAND, 0, 0, [](Payload& u) { u.rad_analog_command.command = 129; },
         "ali-rad-command : { channel 0, command sqlOn, payload sqlOn : NULL }"},
        {"ali state bits", ALI_RAD_STATE, 0, 0, [](Payload& u) { u.rad_analog_state.state.flag_attach = 1; },
         "ali-rad-state : { channel 0, type stateBits, payload stateBits : { attach TRUE, ptt FALSE, self-hear "
         "FALSE, radio-power FALSE, radio-reserv FALSE, detected-rx FALSE, detected-tx FALSE, rs-tx FALSE, "
         "rs-error FALSE } }"},
    };
    for (const auto& c : cases)
        check(c);
}

TEST(EncodeBridge, KeepAlives)
{
    // Protocol 0 selects the v1 alternatives and protocol 1 the v2 ones, while modes 1, 2 and 3
    // pick radio, ggs and dcon. The refusal test shows that dcon under v2, dcon on the analog
    // side, mode 0 and protocol 3 are all refused.
    const Case cases[] = {
        {"dli radio v1", DLI_KEEP_ALIVE, 0, 1,
         [](Payload& u) {
             u.rd_keep_alive.id = 3;
             u.rd_keep_alive.channels_count = 9; // capped at the record's one channel
             u.rd_keep_alive.channels[0].flag_bss = 1;
         },
         "dli-keep-alive : radio-v1 : { id 3, channels { { rc FALSE, ptt FALSE, ptt-selcall FALSE, self-hear "
         "FALSE, receiver FALSE, bss TRUE, detected-rx FALSE, detected-tx FALSE, sql FALSE, rc-line-state FALSE "
         "} } }"},
        {"dli ggs v1", DLI_KEEP_ALIVE, 0, 2, [](Payload& u) { u.gd_keep_alive.id = 4; },
         "dli-keep-alive : ggs-v1 : { id 4 }"},
        {"dli dcon v1", DLI_KEEP_ALIVE, 0, 3, [](Payload& u) { u.dcon_dig_keep_alive.id = 5; },
         "dli-keep-alive : dcon-v1 : { id 5 }"},
        {"dli radio v2", DLI_KEEP_ALIVE, 1, 1, [](Payload& u) { u.rd_v2_keep_alive.id = 6; },
         "dli-keep-alive : radio-v2 : { id 6 }"},
        {"dli ggs v2", DLI_KEEP_ALIVE, 1, 2, [](Payload& u) { u.gd_keep_alive.id = 7; },
         "dli-keep-alive : ggs-v2 : { id 7 }"},
        {"ali radio v1", ALI_KEEP_ALIVE, 0, 1,
         [](Payload& u) {
             u.ra_keep_alive.id = 1;
             u.ra_keep_alive.channels_count = 1;
             // Only rs-error is set, and it is the last of the nine booleans written for the
             // analog channel.
             u.ra_keep_alive.channels[0].flag_rs_error = 1;
         },
         "ali-keep-alive : radio-v1 : { id 1, channels { { ptt FALSE, self-hear FALSE, radio-power FALSE, "
         "radio-reserv FALSE, detected-rx FALSE, detected-tx FALSE, sql FALSE, rs-tx FALSE, rs-error TRUE } } }"},
        {"ali ggs v1", ALI_KEEP_ALIVE, 0, 2, [](Payload& u) { u.ga_keep_alive.id = 2; },
         "ali-keep-alive : ggs-v1 : { id 2 }"},
        {"ali radio v2", ALI_KEEP_ALIVE, 1, 1, [](Payload& u) { u.ra_v2_keep_alive.id = 3; },
         "ali-keep-alive : radio-v2 : { id 3 }"},
        {"ali ggs v2", ALI_KEEP_ALIVE, 1, 2, [](Payload& u) { u.ga_keep_alive.id = 4; },
         "ali-keep-alive : ggs-v2 : { id 4 }"},
    };
    for (const auto& c : cases)
        check(c);
}

TEST(EncodeBridge, Header)
{
    struct Row {
        // Each row gives the destination mask and source code, and the names the header text
        // should show for them.
        std::uint8_t protocol, dst_mask;
        std::uint8_t src;
        const char* dst;
        const char* src_text;
    };
    // Masks 4, 8 and 2 name dli, ali and rgw, while 3 and 0 both name lgw. Source codes 2, 3, 1
    // and 0 name dli, ali, rgw and lgw, and code 4, which has no name, is written as the number 4.
    const Row rows[] = {
        {0, 4, 2, "dli", "dli"}, {0, 8, 3, "ali", "ali"}, {0, 2, 1, "rgw", "rgw"}, {0, 3, 0, "lgw", "lgw"},
        {0, 0, 0, "lgw", "lgw"}, {1, 2, 0, "rgw", "lgw"}, {1, 1, 4, "lgw", "4"},
    };
    for (const auto& row : rows) {
        auto record = blank();
        record.msgID = DLI_SET_ID;
        // 0xFFFFFFFF is written as msgSeqNum -1, and stateMode 2 is written as ggs.
        record.msgSeqNum = 0xFFFFFFFFu;
        record.length = 3;
        record.stateMaster = 1;
        record.stateProtocol = row.protocol;
        record.stateMode = 2;
        record.srcAddr = row.src;
        record.srcChannel = 5;
        record.dstAddr = row.dst_mask;
        record.dstChannel = 6;
        ZURKGW::ProtoZurkPacket packet;
        ASSERT_TRUE(ProtoZurkEncodeASN(record, packet));
        const std::string t = text(packet);
        const std::string head = std::string("{ msgLength 3, msgSeqNum -1, msgID dli-set-id, stateProtocol ") +
                                 (row.protocol ? "protocol-v2" : "protocol-v1") +
                                 ", stateMode ggs, stateMaster 1, srcAddr " + row.src_text +
                                 ", srcChannel 5, dstAddr " + row.dst + ", dstChannel 6,";
        // Only the header prefix is compared, so the payload part of the text plays no part in
        // this test.
        EXPECT_EQ(head, t.substr(0, head.size())) << t;
    }
}

// Input that maps to no payload alternative gives no packet: such a CHOICE
// would make PER refuse every packet of the batch.
TEST(EncodeBridge, RefusesWhatMapsToNoAlternative)
{
    struct Row {
        const char* name;
        std::uint16_t id;
        std::uint8_t protocol, mode;
        std::function<void(Payload&)> fill;
    };
    // The rows cover a gateway message id, which runs in the other direction, an unknown id, and
    // keep-alive or config mode and version pairs with no alternative. They also cover radio
    // command and state codes the encoder does not list, set-info codes 0 and 4, and p1 buffers
    // that are not an acknowledgement or are too short.
    const Row rows[] = {
        {"gateway message", GW_REMOTE_KEEP_ALIVE, 0, 0, nullptr},
        {"unknown id", 0x1001, 0, 0, nullptr},
        {"dcon keep-alive v2", DLI_KEEP_ALIVE, 1, 3, nullptr},
        {"analog dcon keep-alive", ALI_KEEP_ALIVE, 0, 3, nullptr},
        {"keep-alive mode 0", DLI_KEEP_ALIVE, 0, 0, nullptr},
        {"keep-alive version 3", ALI_KEEP_ALIVE, 3, 1, nullptr},
        {"dcon config v2", DLI_SET_CONFIG, 1, 3, nullptr},
        {"analog config lce", ALI_SET_CONFIG, 0, 4, nullptr},
        {"dli unlisted command", DLI_RAD_COMMAND, 0, 0, [](Payload& u) { u.rad_dig_command.command = 3; }},
        {"ali unlisted command", ALI_RAD_COMMAND, 0, 0, [](Payload& u) { u.rad_analog_command.command = 3; }},
        {"dli unlisted state", DLI_RAD_STATE, 0, 0, [](Payload& u) { u.rad_dig_state.type = 1; }},
        {"ali unlisted state", ALI_RAD_STATE, 0, 0, [](Payload& u) { u.rad_analog_state.type = 14; }},
        {"set info 0", DLI_SET_INFO, 0, 0, nullptr},
        {"set info 4", DLI_SET_INFO, 0, 0, [](Payload& u) { u.digital_set_info.request_code = 4; }},
        {"p1 not ack", ALI_SERVER_P1, 0, 0,
         [](Payload& u) {
             // Six bytes whose second byte differs from the one in the acknowledgement row of the
             // flat test.
             u.p1.payload_size = 6;
             u.p1.payload[0] = 0x01;
             u.p1.payload[1] = 0x10;
         }},
        {"p1 too short", ALI_SERVER_P1, 0, 0, [](Payload& u) { u.p1.payload_size = 5; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto record = blank();
        record.msgID = row.id;
        record.stateProtocol = row.protocol;
        record.stateMode = row.mode;
        if (row.fill)
            row.fill(record.payload);
        ZURKGW::ProtoZurkPacket packet;
        packet.set_payload().select_dli_rad_link_err(); // an earlier record's payload
        std::string why;
        // Every row must be refused with a non-empty reason.
        EXPECT_FALSE(ProtoZurkEncodeASN(record, packet, &why));
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(row.id, packet.get_msgID().asInt()); // the header is written all the same
    }
}

} // namespace
