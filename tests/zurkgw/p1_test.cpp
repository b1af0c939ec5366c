/*
 * Checks the P1 codec in both directions on line records: p1_srv_proto_unpack reads the octets a
 * board left in record.payload.p1 into a server packet, and p1_cln_proto_pack writes a client
 * packet into that array and returns its length. Every multi-octet number is little-endian: a
 * 2-octet command, then a 4-octet session, then the parts that follow. Records come from blank()
 * and the octets from set_bytes() of the test support. The unpack tests also look at what a
 * refused call leaves in the packet.
 */
#include "zurkgw/p1.h"

#include "tests/zurkgw/zurkgw_support.h"

#include <gtest/gtest.h>

using namespace zurkgw;
using namespace zurkgw_test;

namespace {

// ack tells whether an acknowledgement choice must be found. ack_result and ack_command are then
// checked, and start and load say which optional parts it must carry.
struct SrvCase {
    const char* name;
    std::vector<unsigned char> bytes;
    int result;
    bool ack;
    int ack_result, ack_command;
    bool start, load;
};

TEST(P1Server, AcknowledgementParts)
{
    // The first two octets, 0x2001 little-endian, mark an acknowledgement and 0x1001 does not; the
    // session, octets 2 to 5, is 1 everywhere. Six octets give an acknowledgement of zeros but
    // P1_ERR_PAYLOAD. Ten add result 5 and command 0x1003. Fourteen add a file start of block size
    // 7, yet are too few for a file load.
    const SrvCase cases[] = {
        {"header only", {0x01, 0x20, 1, 0, 0, 0}, P1_ERR_PAYLOAD, true, 0, 0, false, false},
        {"result", {0x01, 0x20, 1, 0, 0, 0, 0x05, 0x00, 0x03, 0x10}, 0, true, 5, 0x1003, false, false},
        {"file start", {0x01, 0x20, 1, 0, 0, 0, 0, 0, 0x02, 0x10, 7, 0, 9, 0}, 0, true, 0, 0x1002, true, false},
        {"not an ack", {0x01, 0x10, 1, 0, 0, 0, 0, 0, 0, 0}, P1_ERR_COMMAND, false, 0, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = blank();
        set_bytes(record.payload.p1, c.bytes);
        ZURKGW::ProtoZurkPacketP1ServerPacket packet;
        EXPECT_EQ(c.result, p1_srv_proto_unpack(packet, record));
        // The session is filled in even when the result is an error.
        EXPECT_EQ(1, packet.get_session().getValue());
        const auto* ack = packet.get_payload().find_p1_srv_ack();
        ASSERT_EQ(c.ack, ack != nullptr);
        if (!ack)
            continue;
        EXPECT_EQ(c.ack_result, ack->get_result().asInt());
        EXPECT_EQ(c.ack_command, ack->get_ack_command().asInt());
        EXPECT_EQ(c.start, ack->get_payload().p1_file_start_isPresent());
        EXPECT_EQ(c.load, ack->get_payload().p1_file_load_isPresent());
        if (c.start) {
            EXPECT_EQ(7, ack->get_payload().get_p1_file_start().get_block_size().getValue());
        }
    }
}

TEST(P1Server, BothPartsOverlapAtOffsetTen)
{
    auto record = blank();
    // Nineteen octets. The session FF FF FF FF reads as -1. From offset 10 the same octets serve
    // both parts: 01 00 02 00 as block size 1 and delay 2, or as data processed 0x00020001 =
    // 131073, then 03 00 00 00 as block number 3. The final 0xEE lies past the 18 octets read.
    set_bytes(record.payload.p1, {0x01, 0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00,
                                  0x00, 0x00, 0xEE});
    ZURKGW::ProtoZurkPacketP1ServerPacket packet;
    EXPECT_EQ(0, p1_srv_proto_unpack(packet, record));
    EXPECT_EQ(-1, packet.get_session().getValue());
    const auto& parts = packet.get_payload().get_p1_srv_ack().get_payload();
    EXPECT_EQ(1, parts.get_p1_file_start().get_block_size().getValue());
    EXPECT_EQ(2, parts.get_p1_file_start().get_block_delay().getValue());
    EXPECT_EQ(131073, parts.get_p1_file_load().get_data_processed().getValue());
    EXPECT_EQ(3, parts.get_p1_file_load().get_block_number().getValue());
}

TEST(P1Server, TooFewBytesLeaveThePacketAlone)
{
    auto record = blank();
    // Five octets do not even hold the six of the header, so command and session stay 0.
    set_bytes(record.payload.p1, {0x01, 0x20, 9, 0, 0});
    ZURKGW::ProtoZurkPacketP1ServerPacket packet;
    EXPECT_EQ(P1_ERR_PAYLOAD, p1_srv_proto_unpack(packet, record));
    EXPECT_EQ(0, packet.get_command().asInt());
    EXPECT_EQ(0, packet.get_session().getValue());
    // A size far beyond the array still reads at most the first 18 bytes.
    record.payload.p1.payload_size = 0xFFFFFFF0u;
    EXPECT_EQ(P1_ERR_PAYLOAD, p1_srv_proto_unpack(packet, record));
}

ZURKGW::ProtoZurkPacketP1ClientPacket client(int command, int session)
{
    ZURKGW::ProtoZurkPacketP1ClientPacket packet;
    packet.set_command().setFromInt(command);
    packet.set_session(session);
    return packet;
}

// Copies the first n octets of the packed P1 array so they can be compared as a vector.
std::vector<unsigned char> bytes_of(const lineif::s_data_cmd& record, int n)
{
    return std::vector<unsigned char>(record.payload.p1.payload, record.payload.p1.payload + n);
}

TEST(P1Client, HeaderOnlyCommands)
{
    // These commands pack only the six-octet header, whatever payload is selected.
    for (int command : {0x1001, 0x1004, 0x1005, 0x1006, 0x1007}) {
        auto record = blank();
        auto packet = client(command, 258);
        packet.set_payload().select_p1_cln_file_start(); // not examined
        EXPECT_EQ(6, p1_cln_proto_pack(packet, record));
        EXPECT_EQ(6u, record.payload.p1.payload_size);
        if (command == 0x1005) {
            // Session 258 is 0x0102, so it packs as 02 01 00 00 behind the command octets 05 10.
            EXPECT_EQ((std::vector<unsigned char>{0x05, 0x10, 0x02, 0x01, 0x00, 0x00}), bytes_of(record, 6));
        }
    }
}

TEST(P1Client, FileStart)
{
    auto record = blank();
    auto packet = client(0x1002, 7);
    auto& start = packet.set_payload().select_p1_cln_file_start();
    start.set_file_size(1000);
    start.set_file_name("abc");
    // 6 octets of header, 4 of file size (1000 is E8 03 00 00), and the name with a terminating
    // zero: 6 + 4 + 3 + 1 = 14.
    EXPECT_EQ(14, p1_cln_proto_pack(packet, record));
    EXPECT_EQ((std::vector<unsigned char>{0x02, 0x10, 7, 0, 0, 0, 0xE8, 0x03, 0x00, 0x00, 'a', 'b', 'c', 0}),
              bytes_of(record, 14));

    start.set_file_name(std::string(1389, 'n'));
    // 6 + 4 + 1389 + 1 = 1400 is the largest accepted. One more name character overflows, and a
    // refused pack leaves payload_size at 0.
    EXPECT_EQ(1400, p1_cln_proto_pack(packet, record));
    start.set_file_name(std::string(1390, 'n'));
    EXPECT_EQ(P1_ERR_SIZE, p1_cln_proto_pack(packet, record));
    EXPECT_EQ(0u, record.payload.p1.payload_size);
}

TEST(P1Client, FileLoad)
{
    auto record = blank();
    auto packet = client(0x1003, 1);
    auto& load = packet.set_payload().select_p1_cln_file_load();
    load.set_block_number(2);
    EXPECT_EQ(10, p1_cln_proto_pack(packet, record));
    // Each block value is packed as its low octet: 1, 256 and 300 become 1, 0 and 44. That makes
    // 10 octets of header and block number plus 3.
    push_ints(load.set_block(), {1, 256, 300});
    EXPECT_EQ(13, p1_cln_proto_pack(packet, record));
    EXPECT_EQ((std::vector<unsigned char>{0x03, 0x10, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 44}), bytes_of(record, 13));
    load.set_block().resize(1391);
    EXPECT_EQ(P1_ERR_SIZE, p1_cln_proto_pack(packet, record));
    // 10 + 1390 = 1400 again marks the limit.
    load.set_block().resize(1390);
    EXPECT_EQ(1400, p1_cln_proto_pack(packet, record));
}

TEST(P1Client, Refusals)
{
    auto record = blank();
    auto packet = client(0x1002, 1);
    packet.set_payload().select_p1_cln_load_end();
    // A payload choice that does not belong to the command is refused, as is command 0x1003 with
    // no file load selected. Commands 0 and 0x1008 give P1_ERR_COMMAND instead.
    EXPECT_EQ(P1_ERR_PAYLOAD, p1_cln_proto_pack(packet, record));
    EXPECT_EQ(0u, record.payload.p1.payload_size);
    EXPECT_EQ(P1_ERR_PAYLOAD, p1_cln_proto_pack(client(0x1003, 1), record));
    EXPECT_EQ(P1_ERR_COMMAND, p1_cln_proto_pack(client(0, 1), record));
    EXPECT_EQ(P1_ERR_COMMAND, p1_cln_proto_pack(client(0x1008, 1), record));
}

} // namespace
