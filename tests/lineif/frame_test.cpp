// The frame around every payload: checksum, flag word, address bytes,
// dispatch tables and name tables.

#include "lineif/dispatch.h"
#include "lineif_support.h"

#include <gtest/gtest.h>

#include <set>

using namespace lineif;
using namespace lineif_test;

TEST(LineifChecksum, IsTheRotateXorOfLittleEndianWords)
{
    // A zero-length buffer still needs a valid address; the result 0xAAAA is the starting value
    // that every word is folded into.
    const unsigned char none = 0;
    EXPECT_EQ(calc_crc16(&none, 0), 0xAAAA);
    // A null buffer yields 0 whatever length is passed.
    EXPECT_EQ(calc_crc16(nullptr, 4), 0);
    // (0xAAAA ^ 0x0201) = 0xA8AB, rotated left: 0x5157.
    const Bytes two = from_hex("0102");
    EXPECT_EQ(calc_crc16(two.data(), 2), 0x5157);
    // These are the 16 header bytes of the version one GET_ID frame checked in the next test; the
    // two literals join into one 32-digit string.
    const Bytes frame = from_hex("2DABE5E400000000000001100000000" "8");
    // This sum is sent right after those bytes, low byte first, so it shows as FB 65 at the end of
    // the next test's frame.
    EXPECT_EQ(calc_crc16(frame.data(), 16), 0x65FB);
}

TEST(LineifChecksum, AnOddLengthReadsNoBytePastTheEnd)
{
    // The last byte of an odd length counts alone, as if followed by 0; a
    // heap block of exactly that size lets the sanitizer see any overread.
    std::vector<unsigned char> odd = {0x01, 0x02, 0x03};
    // The same bytes with the zero pad written out, so the two sums must agree.
    std::vector<unsigned char> padded = {0x01, 0x02, 0x03, 0x00};
    EXPECT_EQ(calc_crc16(odd.data(), 3), calc_crc16(padded.data(), 4));
}

TEST(LineifFrame, GetIdVersionOneToTheAnalogBoardIsTheKnownVector)
{
    Channel gateway;
    // blank_record leaves stateProtocol at 0, which selects version one; the address test and the
    // last test use stateProtocol 1 for version two.
    s_data_cmd r = blank_record();
    r.msgID = GW_GET_ID;
    r.dstAddr = PROTO_ADDR_ALI;
    // The frame is the 16 header bytes followed by the checksum 0x65FB, low byte first; msgID
    // 0x1001 shows as 01 10 at bytes 10 and 11.
    EXPECT_EQ(to_hex(gateway.send(r)), "2DABE5E400000000000001100000000" "8FB65");
}

TEST(LineifFrame, FlagWordCarriesModeVersionAndMasterInItsHighByte)
{
    s_data_cmd r = blank_record();
    r.stateMode = 0x13; // only 4 bits travel
    // 0x9 arrives back as 1, so the flag word carries one bit of the protocol field, at bit 12.
    r.stateProtocol = 0x9;
    // Master 3 is sent as the single bit 15 and read back as 1.
    r.stateMaster = 3;
    // The low byte 0xA5 must pass through untouched, because only the high byte is rewritten.
    unsigned short flags = 0x00A5;
    ASSERT_EQ(convert_trans_flags(&flags, &r), 0);
    // Worked out: 0x00A5 | 0x0300 | 0x1000 | 0x8000 = 0x93A5.
    EXPECT_EQ(flags, 0x00A5 | 0x3 << 8 | 0x1 << 12 | 1 << 15);

    s_data_cmd back = blank_record();
    ASSERT_EQ(convert_recv_flags(&flags, &back), 0);
    EXPECT_EQ(back.stateMode, 3);
    EXPECT_EQ(back.stateProtocol, 1);
    EXPECT_EQ(back.stateMaster, 1);
    // get_protocol_version reads the same bit straight from the flag word, without a record.
    EXPECT_EQ(get_protocol_version(flags), 1);

    // A null flag pointer or a null record returns CONVERT_ERROR.
    EXPECT_EQ(convert_trans_flags(nullptr, &r), CONVERT_ERROR);
    EXPECT_EQ(convert_recv_flags(&flags, nullptr), CONVERT_ERROR);
}

TEST(LineifFrame, AddressBytesByVersion)
{
    // Each case gives the record's version, address and channel, the destination byte expected on
    // the wire, and the address read back.
    struct Case {
        int version;
        int dst_addr;
        int dst_channel;
        int wire;
        int back; // dstAddr received back
    };
    const Case cases[] = {
        {1, 8, 2, 0x23, 8}, {1, 4, 0, 0x02, 4}, {1, 2, 0, 0x01, 2}, {1, 1, 0, 0x00, 1},
        {1, 6, 0, 0x00, 1}, // not a single mask: index 0, the local gateway
        {0, 6, 0, 0x06, 6}, {0, 15, 1, 0x1F, 15}, {0, 8, 17, 0x18, 8},
    };
    // Each case is sent and then received again, so the two converters must undo each other,
    // except where a multi-bit mask collapses.
    for (const Case& c : cases) {
        s_data_cmd r = blank_record();
        r.stateProtocol = std::uint8_t(c.version);
        r.dstAddr = std::uint8_t(c.dst_addr);
        r.dstChannel = std::uint8_t(c.dst_channel);
        r.srcAddr = 3;
        r.srcChannel = 17; // goes out as channel 1
        unsigned char src = 0xFF, dst = 0xFF;
        ASSERT_EQ(convert_trans_src_dst(&src, &dst, &r), 0);
        // The source byte is the channel in the high nibble and the address in the low nibble in
        // both versions: channel 17 & 15 = 1 and address 3 give 0x13.
        EXPECT_EQ(src, 0x13);
        // With stateProtocol 0 the low nibble is the address itself; with stateProtocol 1 it is
        // the bit index of a one-bit mask, so 8 becomes 3, and with channel 2 the byte is 0x23.
        EXPECT_EQ(dst, c.wire) << c.version << " " << c.dst_addr;
        s_data_cmd back = blank_record();
        back.stateProtocol = std::uint8_t(c.version);
        ASSERT_EQ(convert_recv_src_dst(&src, &dst, &back), 0);
        EXPECT_EQ(back.dstAddr, c.back);
        // Only the low four bits of the channel survive, so channel 17 comes back as 1.
        EXPECT_EQ(back.dstChannel, c.dst_channel & 15);
        EXPECT_EQ(back.srcAddr, 3);
        EXPECT_EQ(back.srcChannel, 1);
    }
    // A version 2 index of 4 to 15 names no address.
    for (unsigned char index = 4; index < 16; ++index) {
        s_data_cmd back = blank_record();
        back.stateProtocol = 1;
        unsigned char src = 0;
        // The index byte is passed as the destination byte, and a zero source byte goes with it.
        ASSERT_EQ(convert_recv_src_dst(&src, &index, &back), 0);
        EXPECT_EQ(back.dstAddr, 0);
    }
    unsigned char byte = 0;
    // A null destination byte or a null record is refused.
    EXPECT_EQ(convert_trans_src_dst(&byte, nullptr, nullptr), CONVERT_ERROR);
}

TEST(LineifFrame, DummyConvertersPackAndUnpackTheHeaderAndRefuseNulls)
{
    // ConverterCall holds the flag, source and destination words the converter writes; starting
    // them at all ones shows each one is overwritten rather than merged.
    ConverterCall call;
    call.flags = 0xFFFF;
    call.src = 0xFF;
    call.dst = 0xFF;
    s_data_cmd r = blank_record();
    r.stateMode = 2;
    r.dstAddr = 4;
    unsigned char payload[2] = {};
    EXPECT_EQ(call(convert_trans_dummy, payload, 0, &r), 0);
    // The dummy sender clears the low flag byte too: only mode 2 in bits 8 to 11 remains, giving
    // 0x0200.
    EXPECT_EQ(call.flags, 0x0200);
    EXPECT_EQ(call.src, 0);
    // At stateProtocol 0 address 4 is sent as is.
    EXPECT_EQ(call.dst, 4);
    s_data_cmd back = blank_record();
    EXPECT_EQ(call(convert_recv_dummy, payload, 0, &back), 0);
    EXPECT_EQ(back.stateMode, 2);
    EXPECT_EQ(back.dstAddr, 4);
    // A null payload is refused even with a length of zero.
    EXPECT_EQ(call(convert_recv_dummy, nullptr, 0, &back), CONVERT_ERROR);
    EXPECT_EQ(call(convert_trans_dummy, payload, 0, nullptr), CONVERT_ERROR);
    // Calling the converter directly with a null first pointer is refused as well.
    EXPECT_EQ(convert_trans_dummy(nullptr, &call.flags, &call.src, &call.dst, payload, 0, &r),
              CONVERT_ERROR);
}

TEST(LineifFrame, PacketKindByTheTopNibbleOfTheId)
{
    // The kind comes from the id alone; the name table lists GW_GET_ID as 0x1001 and ALI_SERVER_P1
    // as 0x3300.
    s_data_cmd r = blank_record();
    r.msgID = DLI_HW_STATE;
    EXPECT_TRUE(proto_packet_is_dli_packet(&r));
    EXPECT_FALSE(proto_packet_is_gw_packet(&r));
    EXPECT_FALSE(proto_packet_is_ali_packet(&r));
    r.msgID = ALI_DEBUG;
    EXPECT_TRUE(proto_packet_is_ali_packet(&r));
    r.msgID = GW_TEST;
    EXPECT_TRUE(proto_packet_is_gw_packet(&r));
    // A null record counts as none of the kinds.
    EXPECT_FALSE(proto_packet_is_gw_packet(nullptr));
}

TEST(LineifNames, LookupsInBothDirections)
{
    EXPECT_STREQ(proto_find_name_by_id(proto_status_const_name, -1), "CONVERT_ERROR");
    // An id missing from a table gives nullptr rather than a string.
    EXPECT_EQ(proto_find_name_by_id(proto_status_const_name, -3), nullptr);
    EXPECT_STREQ(proto_find_name_by_id(proto_status_const_name, -202),
                 "CONVERT_NOT_ENOUGHT_RAW_DATA");
    // The reverse lookup returns the id, 2 for the digital mode; the none-mode name and a null
    // name both come back as -1.
    EXPECT_EQ(proto_find_id_by_name(proto_mode_const_name, "PROTO_MODE_DIGITAL"), 2);
    EXPECT_EQ(proto_find_id_by_name(proto_mode_const_name, "PROTO_MODE_NONE"), -1);
    EXPECT_STREQ(proto_find_name_by_id(proto_packet_const_name, 0x1001), "GW_GET_ID");
    EXPECT_STREQ(proto_find_name_by_id(proto_packet_const_name, 0x3300), "ALI_SERVER_P1");
    EXPECT_STREQ(proto_find_name_by_id(proto_state_error_const_name, 0x80),
                 "GGS_ERROR_FLAG_HARDWARE");
    EXPECT_STREQ(proto_find_name_by_id(proto_dcon_state_error_const_name, 0x40),
                 "DCON_ERROR_FLAG_UNEXPECTED_CMD");
    // A null table gives nullptr.
    EXPECT_EQ(proto_find_name_by_id(static_cast<const s_proto_const_name*>(nullptr), 0), nullptr);
    EXPECT_EQ(proto_find_id_by_name(proto_mode_const_name, nullptr), -1);
}

TEST(LineifNames, PacketTableHoldsTheSixtyFourIdsOnceEachThenItsClosingSlot)
{
    std::set<int> ids;
    int i = 0;
    // The loop stops at the first null name, so it counts only the entries before the closing
    // slot.
    for (; proto_packet_const_name[i].name != nullptr; ++i) {
        ids.insert(proto_packet_const_name[i].id);
        // Every name is the identifier it names.
        EXPECT_EQ(proto_find_id_by_name(proto_packet_const_name, proto_packet_const_name[i].name),
                  proto_packet_const_name[i].id);
    }
    // A count of 64 together with 64 distinct ids in the set means no id is listed twice.
    EXPECT_EQ(i, 64);
    EXPECT_EQ(ids.size(), 64u);
    // The closing slot carries id -1 and is followed by one more slot whose id is 0.
    EXPECT_EQ(proto_packet_const_name[64].id, -1);
    EXPECT_EQ(proto_packet_const_name[65].id, 0);
    EXPECT_STREQ(proto_packet_const_name[0].name, "GW_GET_ID");
    EXPECT_STREQ(proto_packet_const_name[63].name, "ALI_SERVER_P1");
}

namespace {

// The ids of one dispatch table, written out from the protocol's message table.
struct TableCase {
    // The version (0 or 1), a PROTO_MODE value and PROTO_RECV or PROTO_TRANS select one table from
    // proto_template_table.
    int version;
    int mode;
    int direction;
    std::set<int> ids;
};

// These are the gateway-sent ids common to both versions; each version then adds its own radio
// ids.
const std::set<int> gw_ids_both_versions = {
    GW_GET_ID, GW_KEEP_ALIVE, GW_SET_CONFIG, GW_GET_CONFIG, GW_GET_NUMBER, GW_REMOTE_KEEP_ALIVE,
    GW_GGS_COMMAND, GW_GGS_STATE, GW_DCON_COMMAND, GW_DCON_STATE, GW_TEST, GW_CLIENT_P1,
    GW_SET_DEBUG, GW_SHOW_DEBUG, GW_GET_INFO, GW_SERVICE_CMD};

// base is taken by value, so the shared sets it starts from stay unchanged.
std::set<int> with(std::set<int> base, std::initializer_list<int> more)
{
    base.insert(more);
    return base;
}

std::set<int> without(std::set<int> base, std::initializer_list<int> less)
{
    for (int id : less)
        base.erase(id);
    return base;
}

const std::set<int> dli_v1 = {DLI_SET_ID, DLI_KEEP_ALIVE, DLI_GET_CONFIG, DLI_SET_CONFIG,
                              DLI_SET_NUMBER, DLI_RAD_BSS_QUAL, DLI_RAD_LINK_ERR,
                              DLI_RAD_SELECT_CHANNEL, DLI_GGS_COMMAND, DLI_GGS_STATE,
                              DLI_DCON_COMMAND, DLI_DCON_STATE, DLI_DEBUG, DLI_TEST_KEEP_ALIVE,
                              DLI_SERVER_P1, DLI_HW_STATE, DLI_SET_INFO};
// The version two digital board drops three separate radio ids and adds one command id and one
// state id in their place.
const std::set<int> dli_v2 = with(
    without(dli_v1, {DLI_RAD_BSS_QUAL, DLI_RAD_LINK_ERR, DLI_RAD_SELECT_CHANNEL}),
    {DLI_RAD_COMMAND, DLI_RAD_STATE});
const std::set<int> ali_v1 = {ALI_SET_ID, ALI_KEEP_ALIVE, ALI_GET_CONFIG, ALI_SET_CONFIG,
                              ALI_RAD_RS485_STS, ALI_GGS_COMMAND, ALI_GGS_STATE, ALI_DEBUG,
                              ALI_HW_STATE, ALI_TEST_KEEP_ALIVE, ALI_SERVER_P1};
// The analog board does the same with its RS485 status id.
const std::set<int> ali_v2 = with(without(ali_v1, {ALI_RAD_RS485_STS}),
                                  {ALI_RAD_COMMAND, ALI_RAD_STATE});

// Returns the union of both sets plus the extra ids.
std::set<int> merged(const std::set<int>& a, const std::set<int>& b, std::initializer_list<int> more)
{
    std::set<int> out = a;
    out.insert(b.begin(), b.end());
    out.insert(more);
    return out;
}

} // namespace

TEST(LineifDispatch, EveryTableHoldsExactlyTheIdsOfItsVersionSideAndDirection)
{
    const std::set<int> gw_v1 = with(gw_ids_both_versions,
                                     {GW_RAD_PTT_ON, GW_RAD_PTT_OFF, GW_RAD_SH_ON, GW_RAD_SH_OFF,
                                      GW_RAD_BSS_ON, GW_RAD_BSS_OFF, GW_RAD_RS485_CMD,
                                      GW_RAD_RX_ON, GW_RAD_RX_OFF, GW_RAD_RST_ON, GW_RAD_RST_OFF,
                                      GW_RAD_AUX_ON, GW_RAD_AUX_OFF, GW_RAD_SELECT_CHANNEL});
    const std::set<int> gw_v2 = with(gw_ids_both_versions, {GW_RAD_COMMAND, GW_RAD_STATE});
    // Boards never receive GW_REMOTE_KEEP_ALIVE; it appears only in the gateway's receive tables.
    const std::set<int> to_boards_v1 = without(gw_v1, {GW_REMOTE_KEEP_ALIVE});
    const std::set<int> to_boards_v2 = without(gw_v2, {GW_REMOTE_KEEP_ALIVE});
    const std::set<int> dli_only = {GW_GET_NUMBER, GW_DCON_COMMAND, GW_DCON_STATE, GW_SET_DEBUG,
                                    GW_SHOW_DEBUG, GW_GET_INFO, GW_SERVICE_CMD};
    const std::set<int> dli_only_v1 = {GW_RAD_BSS_ON, GW_RAD_BSS_OFF, GW_RAD_RX_ON, GW_RAD_RX_OFF};
    const std::set<int> ali_only_v1 = {GW_RAD_RS485_CMD, GW_RAD_RST_ON, GW_RAD_RST_OFF,
                                       GW_RAD_AUX_ON, GW_RAD_AUX_OFF};
    auto minus = [](std::set<int> a, const std::set<int>& b) {
        for (int id : b)
            a.erase(id);
        return a;
    };

    // The gateway receives what both boards send plus GW_REMOTE_KEEP_ALIVE; each board receives
    // the gateway ids except those meant only for the other board.
    const TableCase cases[] = {
        {0, PROTO_MODE_GATEWAY, PROTO_RECV, merged(dli_v1, ali_v1, {GW_REMOTE_KEEP_ALIVE})},
        {1, PROTO_MODE_GATEWAY, PROTO_RECV, merged(dli_v2, ali_v2, {GW_REMOTE_KEEP_ALIVE})},
        {0, PROTO_MODE_GATEWAY, PROTO_TRANS, gw_v1},
        {1, PROTO_MODE_GATEWAY, PROTO_TRANS, gw_v2},
        {0, PROTO_MODE_DIGITAL, PROTO_TRANS, dli_v1},
        {1, PROTO_MODE_DIGITAL, PROTO_TRANS, dli_v2},
        {0, PROTO_MODE_ANALOG, PROTO_TRANS, ali_v1},
        {1, PROTO_MODE_ANALOG, PROTO_TRANS, ali_v2},
        {0, PROTO_MODE_DIGITAL, PROTO_RECV, minus(to_boards_v1, ali_only_v1)},
        {1, PROTO_MODE_DIGITAL, PROTO_RECV, to_boards_v2},
        {0, PROTO_MODE_ANALOG, PROTO_RECV, minus(minus(to_boards_v1, dli_only), dli_only_v1)},
        {1, PROTO_MODE_ANALOG, PROTO_RECV, minus(to_boards_v2, dli_only)},
    };
    // Sizes are checked against t.count on their own because a duplicated entry would fold away in
    // the set; for example analog receive at version 0 is 29 - 7 - 4 = 18.
    const int sizes[] = {29, 29, 30, 18, 17, 16, 11, 12, 24, 17, 18, 10};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TableCase& c = cases[i];
        const proto_table_ref t = proto_template_table(c.version, c.mode, c.direction);
        std::set<int> ids;
        for (int e = 0; e < t.count; ++e) {
            ids.insert(t.entries[e].msgID);
            // Template entries start with count 1 and seqNum 0, and each one has a converter.
            EXPECT_EQ(t.entries[e].count, 1);
            EXPECT_EQ(t.entries[e].seqNum, 0u);
            EXPECT_NE(t.entries[e].converter, nullptr);
        }
        EXPECT_EQ(t.count, sizes[i]) << "table " << i;
        EXPECT_EQ(ids, c.ids) << "table " << i;
    }
    // Version 2 has no table, so entries is null.
    EXPECT_EQ(proto_template_table(2, PROTO_MODE_GATEWAY, PROTO_RECV).entries, nullptr);
    // Any mode other than the two boards' is the gateway's.
    EXPECT_EQ(proto_template_table(0, 7, PROTO_TRANS).entries, v1_gateway_trans_table_event.data());
}

TEST(LineifDispatch, ConvertersFollowTheVersionAndTheReceivingBoard)
{
    s_proto_dispatch d;
    // The dispatch must be initialised before proto_find_event is called on it.
    proto_dispatch_init(&d);
    auto converter = [&](int mode, int version, int direction, std::uint16_t id) {
        s_proto_transiver_event* e = proto_find_event(&d, mode, version, direction, id);
        // An id that is absent from the selected table gives nullptr.
        return e == nullptr ? nullptr : e->converter;
    };
    // The same id, GW_SET_CONFIG, picks a different converter for each receiving board and each
    // version.
    EXPECT_EQ(converter(PROTO_MODE_ANALOG, 0, PROTO_RECV, GW_SET_CONFIG), convert_recv_analog_config);
    EXPECT_EQ(converter(PROTO_MODE_DIGITAL, 0, PROTO_RECV, GW_SET_CONFIG), convert_recv_digital_config);
    EXPECT_EQ(converter(PROTO_MODE_ANALOG, 1, PROTO_RECV, GW_SET_CONFIG),
              convert_recv_v2_analog_config);
    EXPECT_EQ(converter(PROTO_MODE_GATEWAY, 1, PROTO_TRANS, GW_SET_CONFIG), convert_trans_v2_config);
    EXPECT_EQ(converter(PROTO_MODE_GATEWAY, 0, PROTO_TRANS, GW_KEEP_ALIVE), convert_trans_dummy);
    EXPECT_EQ(converter(PROTO_MODE_DIGITAL, 1, PROTO_RECV, GW_KEEP_ALIVE), convert_recv_v2_keep_alive);
    EXPECT_EQ(converter(PROTO_MODE_GATEWAY, 1, PROTO_RECV, DLI_KEEP_ALIVE),
              convert_recv_v2_digital_keep_alive);
    EXPECT_EQ(converter(PROTO_MODE_GATEWAY, 0, PROTO_RECV, ALI_KEEP_ALIVE),
              convert_recv_analog_keep_alive);
    EXPECT_EQ(converter(PROTO_MODE_GATEWAY, 0, PROTO_RECV, DLI_GGS_STATE),
              convert_recv_ggs_digital_state);
    // Radio ids of one version are absent from the other version's tables.
    EXPECT_EQ(converter(PROTO_MODE_GATEWAY, 1, PROTO_TRANS, GW_RAD_PTT_ON), nullptr);
    EXPECT_EQ(converter(PROTO_MODE_GATEWAY, 0, PROTO_TRANS, GW_RAD_COMMAND), nullptr);
    // Version 3 matches no table.
    EXPECT_EQ(converter(PROTO_MODE_GATEWAY, 3, PROTO_RECV, DLI_SET_ID), nullptr);
}

TEST(LineifDispatch, SequenceNumbersCountPerIdOnlyForFramesBuiltInFull)
{
    Channel gateway;
    s_data_cmd keep_alive = blank_record();
    keep_alive.msgID = GW_KEEP_ALIVE;
    keep_alive.dstAddr = PROTO_ADDR_DLI;
    s_data_cmd get_id = keep_alive;
    get_id.msgID = GW_GET_ID;
    s_data_cmd refused = keep_alive;
    refused.msgID = GW_RAD_COMMAND; // not in version 1

    s_data_cmd written;
    // The first keep-alive carries sequence 0; get_id also starts at 0 because the counters are
    // kept per id.
    gateway.send(keep_alive, &written);
    EXPECT_EQ(written.msgSeqNum, 0u);
    gateway.send(get_id, &written);
    EXPECT_EQ(written.msgSeqNum, 0u);
    // The refused id yields no bytes and reports CONVERT_BAD_ID through the written record.
    EXPECT_TRUE(gateway.send(refused, &written).empty());
    EXPECT_EQ(written.cmdStatus, CONVERT_BAD_ID);
    const Bytes frame = gateway.send(keep_alive, &written);
    // The second keep-alive counts 1, and the same number appears at byte 6 of the frame.
    EXPECT_EQ(written.msgSeqNum, 1u);
    EXPECT_EQ(frame[6], 1);

    // The counters belong to the channel: another channel starts from 0.
    Channel other;
    other.send(keep_alive, &written);
    EXPECT_EQ(written.msgSeqNum, 0u);
}

TEST(LineifDispatch, ARadioCommandOfTheWrongVersionIsRefusedOnSending)
{
    Channel gateway;
    s_data_cmd r = blank_record();
    // GW_RAD_PTT_ON is only in the version one tables, and stateProtocol 1 selects version two.
    r.msgID = GW_RAD_PTT_ON;
    r.stateProtocol = 1;
    s_data_cmd written;
    EXPECT_TRUE(gateway.send(r, &written).empty());
    // A refused send leaves sequence 0 and length 0 in the written record.
    EXPECT_EQ(written.cmdStatus, CONVERT_BAD_ID);
    EXPECT_EQ(written.msgSeqNum, 0u);
    EXPECT_EQ(written.length, 0u);
}
