// The payload converters one by one: the contract every one keeps, and the
// checks, forced counts, pads and bounds of each family.

#include "lineif/dispatch.h"
#include "lineif_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

using namespace lineif;
using namespace lineif_test;

// Checks each payload converter of lineif against the shared converter contract and against the
// bounds of its own message family. Receive cases go through recv with a byte payload and optional
// mode, protocol and header arguments, and inspect the returned status and record. Transmit cases
// build a record with blank_record or with_mode, call trans with an optional output capacity, and
// inspect the status, which on success is the number of bytes written. Bytes left at 0xEE in an
// expected output are bytes the converter did not write. The first test also calls converters
// directly, to reach the arguments the helpers always fill.
TEST(LineifConverterContract, EveryConverterRefusesNullPointersAndCopiesTheHeaderFirst)
{
    // The set collects every converter once: the two channel converters, plus each entry of the
    // template tables for two versions, three modes and both directions, with converters that
    // several tables share kept only once.
    std::set<proto_converter> converters = {convert_recv_channel, convert_trans_channel};
    for (int version = 0; version < 2; ++version)
        for (int mode = 0; mode < 3; ++mode)
            for (int direction : {PROTO_RECV, PROTO_TRANS}) {
                const proto_table_ref t = proto_template_table(version, mode, direction);
                for (int i = 0; i < t.count; ++i)
                    converters.insert(t.entries[i].converter);
            }
    // Four zero bytes with length 4 give every converter a real payload, so each refusal below
    // comes from the one null argument alone.
    unsigned char payload[4] = {};
    for (proto_converter c : converters) {
        ConverterCall call;
        s_data_cmd r = blank_record();
        // Through the helper, only the payload or the record is null; the entry, flags, source and
        // destination come from ConverterCall.
        EXPECT_EQ(call(c, nullptr, 4, &r), CONVERT_ERROR);
        EXPECT_EQ(call(c, payload, 4, nullptr), CONVERT_ERROR);
        // Direct calls put a null in each remaining argument in turn: flags, source, destination,
        // then the table entry.
        EXPECT_EQ(c(&call.entry, nullptr, &call.src, &call.dst, payload, 4, &r), CONVERT_ERROR);
        EXPECT_EQ(c(&call.entry, &call.flags, nullptr, &call.dst, payload, 4, &r), CONVERT_ERROR);
        EXPECT_EQ(c(&call.entry, &call.flags, &call.src, nullptr, payload, 4, &r), CONVERT_ERROR);
        EXPECT_EQ(c(nullptr, &call.flags, &call.src, &call.dst, payload, 4, &r), CONVERT_ERROR);
    }
    // A receive converter fills the header even when the payload is refused.
    const Received got = recv(convert_recv_ggs_command, Bytes{}, PROTO_STATE_MODE_GGS, 1, 0x32);
    // An empty payload is refused as too short, yet the header fields below already carry the
    // mode, protocol and the destination taken from the call's arguments.
    EXPECT_EQ(got.status, CONVERT_NOT_ENOUGHT_PAYLOAD_DATA);
    EXPECT_EQ(got.record.stateMode, PROTO_STATE_MODE_GGS);
    EXPECT_EQ(got.record.stateProtocol, 1);
    EXPECT_EQ(got.record.dstAddr, PROTO_ADDR_DLI);
    EXPECT_EQ(got.record.dstChannel, 3);
}

TEST(LineifIdentityPayloads, ShortConfigurationAnswerAndChannelByDeviceKind)
{
    // The six-byte answer fills the version and channel count fields; cut to five bytes it is
    // refused as too short.
    const Received config = recv(convert_recv_get_config, Bytes{5, 1, 0, 2, 0, 3});
    EXPECT_EQ(config.status, CONVERT_OK);
    EXPECT_EQ(config.record.payload.gateway_config.major_version, 1);
    EXPECT_EQ(config.record.payload.gateway_config.channels_count, 3);
    EXPECT_EQ(config.record.payload.gateway_config.major_boot_version, 0);
    EXPECT_EQ(recv(convert_recv_get_config, Bytes(5, 0)).status, CONVERT_NOT_ENOUGHT_PAYLOAD_DATA);
    // A capacity of 12 is too small for the configuration request.
    EXPECT_EQ(trans(convert_trans_get_config, blank_record(), 12).status,
              CONVERT_NOT_ENOUGHT_MEMORY);

    // The channel converter writes nothing in mode 1 and returns 0, refuses mode 0, and in mode 2
    // writes the channel byte followed by a zero byte.
    EXPECT_EQ(trans(convert_trans_channel, with_mode(1)).status, 0);
    EXPECT_EQ(trans(convert_trans_channel, with_mode(0)).status, CONVERT_BAD_MODE);
    s_data_cmd ggs = with_mode(2);
    ggs.payload.channel.channel = 9;
    const Sent sent = trans(convert_trans_channel, ggs);
    EXPECT_EQ(sent.status, 2);
    EXPECT_EQ(head(sent, 2), (Bytes{9, 0}));
    // In mode 3 the receiver needs two bytes and takes the channel from the first; mode 1 accepts
    // an empty payload and mode 4 is refused.
    EXPECT_EQ(recv(convert_recv_channel, Bytes{7, 0}, 3).record.payload.channel.channel, 7);
    EXPECT_EQ(recv(convert_recv_channel, Bytes{7}, 3).status, CONVERT_NOT_ENOUGHT_PAYLOAD_DATA);
    EXPECT_EQ(recv(convert_recv_channel, Bytes{}, 1).status, CONVERT_OK);
    EXPECT_EQ(recv(convert_recv_channel, Bytes{1, 2}, 4).status, CONVERT_BAD_MODE);
}

TEST(LineifKeepAlivePayloads, RadioKeepAliveReadsOneChannelAndSendsNoMoreThanItHolds)
{
    // Two channels' worth arrive; the record holds one.
    const Received rd = recv(convert_recv_digital_keep_alive, Bytes{3, 0x3F, 0x0F, 0x01, 0x01, 0},
                             PROTO_STATE_MODE_RADIO);
    EXPECT_EQ(rd.status, CONVERT_OK);
    // The converter reports success and a count of 1 even though the first byte announces more, so
    // the extra channel's bytes are dropped.
    EXPECT_EQ(rd.record.payload.rd_keep_alive.channels_count, 1);
    EXPECT_EQ(rd.record.payload.rd_keep_alive.channels[0].flag_ptt_selcall, 1);
    EXPECT_EQ(rd.record.payload.rd_keep_alive.channels[0].flag_rc_line_state, 1);

    // Bit 0 of the analog byte A means nothing and is ignored.
    const Received ra = recv(convert_recv_analog_keep_alive, Bytes{4, 0x01, 0x00, 0},
                             PROTO_STATE_MODE_RADIO);
    EXPECT_EQ(ra.status, CONVERT_OK);
    EXPECT_EQ(ra.record.payload.ra_keep_alive.channels[0].flag_ptt, 0);

    s_data_cmd r = with_mode(PROTO_STATE_MODE_RADIO);
    r.payload.rd_keep_alive.channels_count = 2;
    // A count of 2 is above what the record holds, so transmission is refused rather than cut.
    EXPECT_EQ(trans(convert_trans_digital_keep_alive, r).status, CONVERT_BAD_PARAM);
    r.payload.ra_keep_alive.channels_count = 0;
    // With no channels the analog message is two bytes; one channel makes it four.
    EXPECT_EQ(trans(convert_trans_analog_keep_alive, r).status, 2);
    r.payload.ra_keep_alive.channels_count = 1;
    const Sent sent = trans(convert_trans_analog_keep_alive, r);
    EXPECT_EQ(sent.status, 4);
    EXPECT_EQ(sent.bytes[3], 0xEE) << "the pad is not written";
    // In mode 1 a two-byte payload is too short for the digital keep-alive.
    EXPECT_EQ(recv(convert_recv_digital_keep_alive, Bytes{1, 2}, 1).status,
              CONVERT_NOT_ENOUGHT_PAYLOAD_DATA);
}

TEST(LineifKeepAlivePayloads, IdAloneByBoardVersionAndDeviceKind)
{
    // Each case names a converter, a mode, and the smallest capacity or length that works for it.
    struct Case {
        proto_converter converter;
        int mode;
        int least; // capacity or length from which it works; 0: refused as BAD_MODE
    };
    const Case transmit[] = {
        {convert_trans_digital_keep_alive, 2, 1},    {convert_trans_digital_keep_alive, 3, 1},
        {convert_trans_digital_keep_alive, 0, 0},    {convert_trans_v2_digital_keep_alive, 1, 2},
        {convert_trans_v2_digital_keep_alive, 3, 1}, {convert_trans_v2_digital_keep_alive, 4, 0},
        {convert_trans_analog_keep_alive, 2, 3},     {convert_trans_analog_keep_alive, 3, 0},
        {convert_trans_v2_analog_keep_alive, 1, 2},  {convert_trans_v2_analog_keep_alive, 2, 3},
        {convert_trans_v2_analog_keep_alive, 3, 0},
    };
    for (const Case& c : transmit) {
        s_data_cmd r = with_mode(c.mode);
        r.payload.id.id = 0x5A;
        if (c.least == 0) {
            // Modes that a converter does not serve are refused as BAD_MODE whatever the capacity.
            EXPECT_EQ(trans(c.converter, r).status, CONVERT_BAD_MODE) << c.mode;
            continue;
        }
        // One byte below the least capacity must fail for lack of memory.
        EXPECT_EQ(trans(c.converter, r, c.least - 1).status, CONVERT_NOT_ENOUGHT_MEMORY) << c.mode;
        // The successful call gets at least two bytes, because every accepted case writes two,
        // with the id first.
        const Sent sent = trans(c.converter, r, std::max(c.least, 2));
        EXPECT_EQ(sent.status, 2) << c.mode;
        EXPECT_EQ(sent.bytes[0], 0x5A);
    }
    const Case receive[] = {
        {convert_recv_digital_keep_alive, 2, 1},    {convert_recv_digital_keep_alive, 3, 1},
        {convert_recv_v2_digital_keep_alive, 1, 2}, {convert_recv_v2_digital_keep_alive, 2, 1},
        {convert_recv_v2_digital_keep_alive, 3, 0}, {convert_recv_analog_keep_alive, 2, 1},
        {convert_recv_analog_keep_alive, 3, 0},     {convert_recv_v2_analog_keep_alive, 1, 2},
        {convert_recv_v2_analog_keep_alive, 2, 1},  {convert_recv_v2_analog_keep_alive, 0, 0},
    };
    for (const Case& c : receive) {
        if (c.least == 0) {
            // A two-byte payload is still refused as BAD_MODE here, so the mode is checked before
            // the length.
            EXPECT_EQ(recv(c.converter, Bytes{1, 0}, c.mode).status, CONVERT_BAD_MODE) << c.mode;
            continue;
        }
        // Every byte is 0x5A, so the id read back is 0x5A whichever byte it is taken from.
        EXPECT_EQ(recv(c.converter, Bytes(c.least - 1, 0x5A), c.mode).status,
                  CONVERT_NOT_ENOUGHT_PAYLOAD_DATA);
        const Received got = recv(c.converter, Bytes(c.least, 0x5A), c.mode);
        EXPECT_EQ(got.status, CONVERT_OK);
        EXPECT_EQ(got.record.payload.id.id, 0x5A);
    }
}

TEST(LineifCommandPayloads, ParameterCountsAboveTheRecordsArraysAreRefused)
{
    // Version 1 radio command: an empty payload is no parameters.
    const Received empty = recv(convert_recv_radio_command, Bytes{}, 1);
    EXPECT_EQ(empty.status, CONVERT_OK);
    EXPECT_EQ(empty.record.payload.radio_command.param_size, 0);

    // Byte 0 is the parameter count; 21 and 25 exceed the record's array and are refused, and the
    // count stays 0 in the record.
    Bytes ptt(22, 0x11);
    ptt[0] = 21;
    const Received big = recv(convert_recv_radio_command, ptt, 1);
    EXPECT_EQ(big.status, CONVERT_BAD_PARAM);
    EXPECT_EQ(big.record.payload.radio_command.param_size, 0) << "no count above the array";
    ptt[0] = 25;
    EXPECT_EQ(recv(convert_recv_radio_command, ptt, 1).status, CONVERT_BAD_PARAM);
    // A count of 20 is accepted in size, but 20 bytes hold only 19 parameters after the count, so
    // the payload is short.
    ptt[0] = 20;
    EXPECT_EQ(recv(convert_recv_radio_command, Bytes(ptt.begin(), ptt.begin() + 20), 1).status,
              CONVERT_NOT_ENOUGHT_PAYLOAD_DATA);

    // Byte 4 holds the parameter count for the GGS and DCON command families; 21 is refused by all
    // three receivers.
    Bytes command = {1, 0x04, 0x01, 5, 21};
    command.resize(5 + 21, 0x22);
    EXPECT_EQ(recv(convert_recv_ggs_command, command, 2).status, CONVERT_BAD_PARAM);
    EXPECT_EQ(recv(convert_recv_dcon_command, command, 3).status, CONVERT_BAD_PARAM);
    EXPECT_EQ(recv(convert_recv_dcon_digital_command, command, 3).status, CONVERT_BAD_PARAM);
    command[4] = 20;
    // With a count of 20 the 26 bytes are enough for GGS; cut to 10 bytes they are not.
    EXPECT_EQ(recv(convert_recv_ggs_command, command, 2).status, CONVERT_OK);
    command.resize(10);
    EXPECT_EQ(recv(convert_recv_ggs_command, command, 2).status, CONVERT_NOT_ENOUGHT_PAYLOAD_DATA);

    s_data_cmd r = blank_record();
    r.payload.radio_command.param_size = 21;
    // Transmit refuses counts above the array too, for radio and GGS at 21 and for DCON at 255.
    EXPECT_EQ(trans(convert_trans_radio_command, r).status, CONVERT_BAD_PARAM);
    r.payload.ggs_command.param_size = 21;
    EXPECT_EQ(trans(convert_trans_ggs_command, r).status, CONVERT_BAD_PARAM);
    r.payload.dcon_command.param_size = 255;
    EXPECT_EQ(trans(convert_trans_dcon_command, r).status, CONVERT_BAD_PARAM);
    r.payload.ggs_command.param_size = 20;
    // Twenty GGS parameters make a 26-byte message, so 24 bytes of room fail and exactly 26
    // succeed.
    EXPECT_EQ(trans(convert_trans_ggs_command, r, 24).status, CONVERT_NOT_ENOUGHT_MEMORY);
    EXPECT_EQ(trans(convert_trans_ggs_command, r, 26).status, 26);
}

TEST(LineifCommandPayloads, StatesOfBothBoardsAreFourBytes)
{
    s_data_cmd r = blank_record();
    // The last two flags share the fourth byte of the digital state: 1 and 1 give 3.
    r.payload.gd_state = {1, 2, 3, 1, 1};
    const Sent digital = trans(convert_trans_ggs_digital_state, r);
    EXPECT_EQ(digital.status, 4);
    EXPECT_EQ(head(digital, 4), (Bytes{1, 2, 3, 3}));
    const Sent analog = trans(convert_trans_ggs_state, r);
    EXPECT_EQ(analog.status, 4);
    // The analog state writes three bytes and leaves the fourth unwritten.
    EXPECT_EQ(head(analog, 4), (Bytes{1, 2, 3, 0xEE}));
    // A three-byte digital state is accepted, and the missing fourth byte leaves flag_detected_tx
    // at 0.
    const Received three = recv(convert_recv_ggs_digital_state, Bytes{1, 2, 3}, 2);
    EXPECT_EQ(three.status, CONVERT_OK);
    EXPECT_EQ(three.record.payload.gd_state.flag_detected_tx, 0);
    // The DCON state needs more than four bytes of room, and the DCON digital state more than five
    // bytes of payload.
    EXPECT_EQ(trans(convert_trans_dcon_state, r, 4).status, CONVERT_NOT_ENOUGHT_MEMORY);
    EXPECT_EQ(recv(convert_recv_dcon_digital_state, Bytes(5, 0), 3).status,
              CONVERT_NOT_ENOUGHT_PAYLOAD_DATA);
}

TEST(LineifCommandPayloads, SelectChannelAndBssQuality)
{
    // Mode 4 is refused in both directions; in mode 3 one byte is too short.
    EXPECT_EQ(trans(convert_trans_select_channel, with_mode(4)).status, CONVERT_BAD_MODE);
    EXPECT_EQ(recv(convert_recv_select_channel, Bytes{1, 2}, 4).status, CONVERT_BAD_MODE);
    EXPECT_EQ(recv(convert_recv_select_channel, Bytes{1}, 3).status,
              CONVERT_NOT_ENOUGHT_PAYLOAD_DATA);
    // Two bytes of room are too few for BSS quality, and three received bytes are too few to read
    // it.
    EXPECT_EQ(trans(convert_trans_bss_quality, blank_record(), 2).status,
              CONVERT_NOT_ENOUGHT_MEMORY);
    EXPECT_EQ(recv(convert_recv_bss_quality, Bytes{0, 0, 0x80}).status,
              CONVERT_NOT_ENOUGHT_PAYLOAD_DATA);
}

TEST(LineifRadioPayloads, PttParametersAreCutToWhatTheRecordHolds)
{
    // The count byte says 30 parameters and all 30 follow, valued 0 to 29.
    Bytes ptt = {1, RAD_CMD_PTT_ON, 30};
    for (int i = 0; i < 30; ++i)
        ptt.push_back(std::uint8_t(i));
    const Received got = recv(convert_recv_rad_command, ptt, 1, 1, 2);
    EXPECT_EQ(got.status, CONVERT_OK);
    // Only the first 20 are kept, so the last stored parameter is 19.
    EXPECT_EQ(got.record.payload.rad_command.ptt.param_size, 20);
    EXPECT_EQ(got.record.payload.rad_command.ptt.param[19], 19);
    // All 30 declared parameters must still be present; one byte fewer is refused.
    EXPECT_EQ(recv(convert_recv_rad_command, Bytes(ptt.begin(), ptt.end() - 1), 1, 1).status,
              CONVERT_NOT_ENOUGHT_PAYLOAD_DATA);

    s_data_cmd r = with_mode(1, 1);
    r.dstAddr = PROTO_ADDR_ALI;
    r.payload.rad_command.command = RAD_CMD_PTT_ON;
    r.payload.rad_command.ptt.param_size = 30;
    // On transmit, 32 bytes of room are refused and 34 accepted, and the message then holds 24
    // bytes with the count byte cut to 20.
    EXPECT_EQ(trans(convert_trans_rad_command, r, 32).status, CONVERT_NOT_ENOUGHT_MEMORY);
    const Sent sent = trans(convert_trans_rad_command, r, 34);
    EXPECT_EQ(sent.status, 24);
    EXPECT_EQ(sent.bytes[2], 20);
}

TEST(LineifRadioPayloads, CommandsTheAddressedBoardDoesNotTakeAreRefused)
{
    struct Case {
        int code;
        bool analog_takes;
        bool digital_takes;
    };
    // Each command code is paired with whether the analog board (ALI) and the digital board (DLI)
    // accept it; code 200 passes both.
    const Case cases[] = {
        {0, true, true},   {1, true, true},    {2, true, true},   {3, false, true},
        {4, false, true},  {5, true, true},    {6, true, true},   {7, false, true},
        {8, false, true},  {9, true, false},   {10, true, false}, {11, true, false},
        {12, true, false}, {13, true, false},  {14, false, true}, {15, true, false},
        {16, true, false}, {200, true, true},
    };
    for (const Case& c : cases) {
        s_data_cmd r = with_mode(1, 1);
        r.payload.rad_command.channel = 2;
        r.payload.rad_command.command = std::uint8_t(c.code);
        r.dstAddr = PROTO_ADDR_ALI;
        // Any non-negative status counts as accepted.
        EXPECT_EQ(trans(convert_trans_rad_command, r).status >= 0, c.analog_takes) << c.code;
        r.dstAddr = PROTO_ADDR_DLI;
        EXPECT_EQ(trans(convert_trans_rad_command, r).status >= 0, c.digital_takes) << c.code;
    }
    s_data_cmd rx = with_mode(1, 1);
    rx.dstAddr = PROTO_ADDR_DLI;
    rx.payload.rad_command = {};
    rx.payload.rad_command.channel = 2;
    rx.payload.rad_command.command = RAD_CMD_RX_ON;
    // RX_ON to the digital board gives four bytes, starting with channel, code and a zero
    // parameter count.
    const Sent sent = trans(convert_trans_rad_command, rx);
    EXPECT_EQ(sent.status, 4);
    EXPECT_EQ(head(sent, 3), (Bytes{2, RAD_CMD_RX_ON, 0}));

    s_data_cmd state = with_mode(1, 1);
    state.dstAddr = PROTO_ADDR_ALI;
    state.payload.rad_state.type = RAD_CMD_SEL_CH;
    // SEL_CH as a state to the analog board is refused, as the command table refuses it.
    EXPECT_EQ(trans(convert_trans_rad_state, state).status, CONVERT_BAD_PARAM);
    // Receivers make no such test.
    EXPECT_EQ(recv(convert_recv_rad_state, Bytes{0, 14, 2, 1, 1}, 1, 1, 3).status, CONVERT_OK);
}

TEST(LineifRadioPayloads, ParameterLengthsBelowTheCodesNeedAreShort)
{
    // Each payload below declares fewer parameter bytes than its code needs, or ends before the
    // parameters its count declares.
    EXPECT_EQ(recv(convert_recv_rad_digital_command, Bytes{0, 64, 3, 1, 2, 3}, 1, 1).status,
              CONVERT_NOT_ENOUGHT_PAYLOAD_DATA);
    EXPECT_EQ(recv(convert_recv_rad_digital_state, Bytes{0, 0, 1, 0xFF}, 1, 1).status,
              CONVERT_NOT_ENOUGHT_PAYLOAD_DATA);
    EXPECT_EQ(recv(convert_recv_rad_analog_state, Bytes{0, 0, 2, 0xFF}, 1, 1).status,
              CONVERT_NOT_ENOUGHT_PAYLOAD_DATA);
    EXPECT_EQ(recv(convert_recv_rad_command, Bytes{0, 14, 1, 1, 1}, 1, 1).status,
              CONVERT_NOT_ENOUGHT_PAYLOAD_DATA);
    // A code without parameters ignores P.
    EXPECT_EQ(recv(convert_recv_rad_state, Bytes{0, 5, 200}, 1, 1).status, CONVERT_OK);
    EXPECT_EQ(recv(convert_recv_rad_analog_command, Bytes{0, 128, 4, 1, 2}, 1, 1).status,
              CONVERT_NOT_ENOUGHT_PAYLOAD_DATA);
    // Two bytes hold channel and code with no count byte, which is too short.
    EXPECT_EQ(recv(convert_recv_rad_command, Bytes{0, 1}, 1, 1).status,
              CONVERT_NOT_ENOUGHT_PAYLOAD_DATA);
    s_data_cmd r = with_mode(1, 1);
    // For BSS_SCORE neither six nor two bytes of room are enough.
    r.payload.rad_dig_command.command = RAD_DIG_BSS_SCORE;
    EXPECT_EQ(trans(convert_trans_rad_digital_command, r, 6).status, CONVERT_NOT_ENOUGHT_MEMORY);
    EXPECT_EQ(trans(convert_trans_rad_digital_command, r, 2).status, CONVERT_NOT_ENOUGHT_MEMORY);
}

TEST(LineifServicePayloads, SmallMessagesAndTheirShortForms)
{
    s_data_cmd r = blank_record();
    r.payload.service_command.command = 0x77;
    const Sent service = trans(convert_trans_service_command, r);
    // The service command is two bytes: the command and an unwritten second byte.
    EXPECT_EQ(service.status, 2);
    EXPECT_EQ(head(service, 2), (Bytes{0x77, 0xEE}));
    // Set-debug fails with no room at all.
    EXPECT_EQ(trans(convert_trans_set_debug, r, 0).status, CONVERT_NOT_ENOUGHT_MEMORY);
    EXPECT_EQ(recv(convert_recv_get_info, Bytes{1}).status, CONVERT_NOT_ENOUGHT_PAYLOAD_DATA);
    // The debug message declares five characters but only four follow.
    EXPECT_EQ(recv(convert_recv_debug_msg, Bytes{5, 'h', 'e', 'l', 'l'}).status,
              CONVERT_NOT_ENOUGHT_PAYLOAD_DATA);
    EXPECT_EQ(recv(convert_recv_test_config, Bytes{1}).status, CONVERT_NOT_ENOUGHT_PAYLOAD_DATA);
    r.payload.debug.msg_size = 255;
    // A 255-character debug message needs 256 bytes, the length byte plus the text.
    EXPECT_EQ(trans(convert_trans_debug_msg, r, 255).status, CONVERT_NOT_ENOUGHT_MEMORY);
    EXPECT_EQ(trans(convert_trans_debug_msg, r, 256).status, 256);
}

TEST(LineifP1Payloads, CountsAboveTheRecordsPayloadAreRefused)
{
    // The count is two little-endian bytes: 0x79 and 0x05 make 0x0579.
    Bytes packet(2 + 1401, 0x33);
    packet[0] = 0x79; // 1401
    packet[1] = 0x05;
    const Received big = recv(convert_recv_p1_packet, packet);
    // A count over the record's limit is refused and payload_size stays 0.
    EXPECT_EQ(big.status, CONVERT_BAD_PARAM);
    EXPECT_EQ(big.record.payload.p1.payload_size, 0u);
    packet[0] = 0x78; // 1400
    packet.pop_back();
    // 1400 with exactly 1400 bytes after the count is accepted; one byte fewer is short.
    const Received full = recv(convert_recv_p1_packet, packet);
    EXPECT_EQ(full.status, CONVERT_OK);
    EXPECT_EQ(full.record.payload.p1.payload_size, 1400u);
    packet.pop_back();
    EXPECT_EQ(recv(convert_recv_p1_packet, packet).status, CONVERT_NOT_ENOUGHT_PAYLOAD_DATA);

    s_data_cmd r = blank_record();
    r.payload.p1.payload_size = 1401;
    // Counts over 1400 are refused before any capacity check, even with 2000 bytes of room.
    EXPECT_EQ(trans(convert_trans_p1_packet, r, 2000).status, CONVERT_BAD_PARAM);
    r.payload.p1.payload_size = 0x10001; // would wrap to 1 in 16 bits
    EXPECT_EQ(trans(convert_trans_p1_packet, r, 2000).status, CONVERT_BAD_PARAM);
    r.payload.p1.payload_size = 3;
    // Three payload bytes need six bytes of room here; four fail.
    EXPECT_EQ(trans(convert_trans_p1_packet, r, 4).status, CONVERT_NOT_ENOUGHT_MEMORY);
    EXPECT_EQ(trans(convert_trans_p1_packet, r, 6).status, 6);
}

TEST(LineifHardwarePayloads, FlagsAreBitsAndOnlyTheirOwnBits)
{
    Bytes analog(10, 0);
    analog[6] = 0x00;
    // Bytes 6 and 7 form the little-endian lose_sound bit set, so 0xF0 in byte 7 sets bits 12 to
    // 15, and only bit 12 maps to a flag.
    analog[7] = 0xF0; // bit 12 and the unused bits 13 to 15
    const Received got = recv(convert_recv_analog_hw_state, analog);
    EXPECT_EQ(got.status, CONVERT_OK);
    EXPECT_EQ(got.record.payload.ahw_state.lose_sound[12], 1);
    EXPECT_EQ(got.record.payload.ahw_state.lose_sound[11], 0);
    // Nine bytes are one short of the ten-byte analog hardware state.
    EXPECT_EQ(recv(convert_recv_analog_hw_state, Bytes(9, 0)).status,
              CONVERT_NOT_ENOUGHT_PAYLOAD_DATA);

    // A flag holding another value than 0 or 1 sets its own bit only.
    s_data_cmd r = blank_record();
    r.payload.ahw_state.fault_power[0] = 2;
    r.payload.ahw_state.lose_sound[0] = 0xFF;
    const Sent sent = trans(convert_trans_analog_hw_state, r);
    EXPECT_EQ(sent.status, 10);
    // A fault_power value of 2 still gives bit 0 of byte 4, and 0xFF in lose_sound[0] gives only
    // bit 0 of byte 6.
    EXPECT_EQ(sent.bytes[4], 0x01);
    EXPECT_EQ(sent.bytes[6], 0x01);
    EXPECT_EQ(sent.bytes[7], 0x00);
    r.payload.dhw_state = {};
    // fault_codec[0] of 6 sets only bit 0 of byte 1 in the four-byte digital state, and the fourth
    // byte stays unwritten.
    r.payload.dhw_state.fault_codec[0] = 6;
    const Sent digital = trans(convert_trans_digital_hw_state, r);
    EXPECT_EQ(digital.status, 4);
    EXPECT_EQ(head(digital, 4), (Bytes{0, 1, 0, 0xEE}));
    // Three bytes of room are too few for the digital hardware state.
    EXPECT_EQ(trans(convert_trans_digital_hw_state, r, 3).status, CONVERT_NOT_ENOUGHT_MEMORY);
}

TEST(LineifInformationPayloads, EchoPowerOnlyForRequestCodesOneToThree)
{
    s_data_cmd r = blank_record();
    // The power is set on the transmit record only; the received record starts blank.
    r.payload.digital_set_info.echo_power.power = 1.5f;
    // Request code 2 carries no echo power, so the received power stays 0.
    const Received no_power = recv(convert_recv_digital_set_info, Bytes{2, 0, 0});
    EXPECT_EQ(no_power.status, CONVERT_OK);
    EXPECT_EQ(no_power.record.payload.digital_set_info.request_code, 2);
    EXPECT_EQ(no_power.record.payload.digital_set_info.echo_power.power, 0.0f);
    // Codes 0 and 4 lie outside the range 1 to 3 and are refused; code 1 with five bytes has too
    // few for the power.
    EXPECT_EQ(recv(convert_recv_digital_set_info, Bytes{0, 0, 0}).status, CONVERT_BAD_PARAM);
    EXPECT_EQ(recv(convert_recv_digital_set_info, Bytes{4, 0, 0}).status, CONVERT_BAD_PARAM);
    EXPECT_EQ(recv(convert_recv_digital_set_info, Bytes{1, 0, 4, 0, 0}).status,
              CONVERT_NOT_ENOUGHT_PAYLOAD_DATA);
    // The blank record's request code is refused; code 3 then needs eight bytes of room, so six
    // fail.
    EXPECT_EQ(trans(convert_trans_digital_set_info, r).status, CONVERT_BAD_PARAM);
    r.payload.digital_set_info.request_code = 3;
    EXPECT_EQ(trans(convert_trans_digital_set_info, r, 6).status, CONVERT_NOT_ENOUGHT_MEMORY);
    EXPECT_EQ(trans(convert_trans_digital_set_info, r, 8).status, 8);
}

TEST(LineifRecordCopiers, CopyTheirFieldsAndLeaveTheRest)
{
    s_ra_config src{}, dst{};
    src.channels_count = 1;
    src.channels[0].radio_type = 7;
    src.channels[0].uart_config.baud = 9600;
    src.pattern[63] = 5;
    // Each copier copies some fields and leaves others in the destination untouched, as the baud
    // rate kept at 115200 shows.
    dst.channels[0].uart_config.baud = 115200;
    EXPECT_EQ(cpy_rac(&dst, &src), 0);
    EXPECT_EQ(dst.channels[0].radio_type, 7);
    EXPECT_EQ(dst.pattern[63], 5);
    EXPECT_EQ(dst.channels[0].uart_config.baud, 115200u);

    s_ra_keep_alive ka_src{}, ka_dst{};
    ka_src.channels[0].flag_sql = 1;
    ka_src.channels[0].flag_rs_error = 1;
    // flag_sql is copied but flag_rs_error is not.
    EXPECT_EQ(cpy_raka(&ka_dst, &ka_src), 0);
    EXPECT_EQ(ka_dst.channels[0].flag_sql, 1);
    EXPECT_EQ(ka_dst.channels[0].flag_rs_error, 0);

    s_rd_config rd_src{}, rd_dst{};
    rd_src.channels[0].vad_window = 3;
    rd_src.channels[0].delay_tx = 4;
    // delay_tx is copied but vad_window is not.
    EXPECT_EQ(cpy_rdc(&rd_dst, &rd_src), 0);
    EXPECT_EQ(rd_dst.channels[0].delay_tx, 4u);
    EXPECT_EQ(rd_dst.channels[0].vad_window, 0);

    s_gd_config gd_src{}, gd_dst{};
    gd_src.wire = 1;
    gd_src.line_config[0].line_control = 1;
    // wire is copied but line_config is not.
    EXPECT_EQ(cpy_gdc(&gd_dst, &gd_src), 0);
    EXPECT_EQ(gd_dst.wire, 1);
    EXPECT_EQ(gd_dst.line_config[0].line_control, 0);

    s_debug debug{};
    // Both copiers return 0 when given null pointers.
    EXPECT_EQ(cpy_debug(&debug, nullptr), 0);
    EXPECT_EQ(cpy_id(nullptr, nullptr), 0);
}
