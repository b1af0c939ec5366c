// The bridge with the line-interface codec: a controller packet becomes the
// frame a board reads, and a board's frame becomes a packet that the
// controller reads in aligned PER.

#include "zurkgw/bridge.h"

#include "asn1/coder_env.h"
#include "tests/lineif/lineif_support.h"
#include "tests/zurkgw/zurkgw_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <sstream>

using namespace lineif;
using namespace zurkgw;
using lineif_test::Channel;

namespace {

// The line carries no channel for the select-channel and PTT messages: the
// packets here hold channel 0.
struct Down {
    const char* name;
    int id;
    int dst; // ZURKGW address
    // Mode of the board-side Channel that reads the frame. Digital cases are addressed to 2 and
    // analog ones to 3.
    int board_mode;
    const char* payload;
};

// Each case is built as a controller packet from its text payload, decoded into a line record,
// written by a gateway-mode Channel and read back by a Channel in the board's mode. The board must
// receive exactly one record carrying the same message ID and the same payload bytes.
TEST(BridgeThroughCodec, ControllerPacketReachesTheBoard)
{
    const Down cases[] = {
        {"select channel", GW_RAD_SELECT_CHANNEL, 2, PROTO_MODE_DIGITAL,
         "gw-rad-select-channel : { channel 0, select-interface 2, select-channel 3 }"},
        {"ggs command", GW_GGS_COMMAND, 3, PROTO_MODE_ANALOG,
         "gw-ggs-command : { channel 1, ggs-type-call fxo, command call, param { 1, 2, 3 } }"},
        {"ggs state", GW_GGS_STATE, 2, PROTO_MODE_DIGITAL, "gw-ggs-state : { channel 1, state busy, error 2 }"},
        {"dcon command", GW_DCON_COMMAND, 2, PROTO_MODE_DIGITAL,
         "gw-dcon-command : { channel 1, type-signal ats-qsig, command busy, param { 9 } }"},
        {"ptt on", GW_RAD_PTT_ON, 3, PROTO_MODE_ANALOG, "gw-rad-ptt-on : { channel 0, payload { 5, 6 } }"},
        {"rs485", GW_RAD_RS485_CMD, 3, PROTO_MODE_ANALOG, "gw-rad-rs485-cmd : { payload { 65, 66, 67 } }"},
        {"test", GW_TEST, 2, PROTO_MODE_DIGITAL, "gw-test : { test-mode 1, payload { 4, 5 } }"},
        {"set debug", GW_SET_DEBUG, 2, PROTO_MODE_DIGITAL, "gw-set-debug : { debug-num 513 }"},
        {"get info", GW_GET_INFO, 2, PROTO_MODE_DIGITAL, "gw-get-info : { request-code infoRcEchoEstimate2WireLine0 }"},
        {"client p1", GW_CLIENT_P1, 2, PROTO_MODE_DIGITAL,
         "gw-client-p1 : { command p1-cln-file-start, session 9, payload p1-cln-file-start : { file-size 1000, "
         "file-name \"fw.bin\" } }"},
        {"get id", GW_GET_ID, 3, PROTO_MODE_ANALOG, "gw-get-id : NULL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZURKGW::ProtoZurkPacket packet;
        packet.set_msgID().setFromInt(c.id);
        packet.set_dstAddr().setFromInt(c.dst);
        // Every packet here is sent from the lgw address.
        packet.set_srcAddr().setFromInt(ZURKGW::ProtoZurkAddress::lgw);
        std::istringstream in(c.payload);
        in >> packet.set_payload();

        s_data_cmd record;
        std::string why;
        // If decoding refuses the packet, the reason left in why is printed with the failure.
        ASSERT_TRUE(ProtoZurkDecodeASN(packet, record, &why)) << why;
        Channel gateway(PROTO_MODE_GATEWAY);
        s_data_cmd written;
        const auto bytes = gateway.send(record, &written);
        // The gateway must report the record as converted before its bytes are handed to the
        // board.
        ASSERT_EQ(CONVERT_OK, written.cmdStatus);

        Channel board(c.board_mode);
        board.feed(bytes);
        const auto received = board.records();
        ASSERT_EQ(1u, received.size());
        EXPECT_EQ(CONVERT_OK, received[0].cmdStatus);
        EXPECT_EQ(c.id, received[0].msgID);
        // Compares the whole payload union byte for byte, so any field that the line drops or
        // alters shows up.
        EXPECT_EQ(0, std::memcmp(&record.payload, &received[0].payload, sizeof record.payload));
    }
}

// One board-to-controller case, where fill sets the message ID and the payload fields on a blank
// record.
struct Up {
    const char* name;
    int board_mode;
    std::function<void(s_data_cmd&)> fill;
};

// Each board record is written by a board-mode Channel, read by a gateway-mode Channel and turned
// into a controller packet by ProtoZurkEncodeASN. The packets are then checked together through
// PER.
TEST(BridgeThroughCodec, BoardFrameReachesTheControllerInPer)
{
    const Up cases[] = {
        {"set id", PROTO_MODE_DIGITAL, [](s_data_cmd& r) { r.msgID = DLI_SET_ID; r.payload.id.id = 4; }},
        {"bss quality", PROTO_MODE_DIGITAL,
         [](s_data_cmd& r) {
             r.msgID = DLI_RAD_BSS_QUAL;
             r.payload.rd_bss = {1, 12.5f};
         }},
        {"ggs state", PROTO_MODE_ANALOG,
         [](s_data_cmd& r) {
             r.msgID = ALI_GGS_STATE;
             r.payload.ggs_state = {1, 3, 0};
         }},
        {"debug", PROTO_MODE_ANALOG,
         [](s_data_cmd& r) {
             r.msgID = ALI_DEBUG;
             r.payload.debug.msg_size = 3;
             std::memcpy(r.payload.debug.msg, "abc", 3);
         }},
        {"radio state", PROTO_MODE_DIGITAL,
         [](s_data_cmd& r) {
             r.msgID = DLI_RAD_STATE;
             r.stateProtocol = 1;
             r.payload.rad_dig_state.type = 14;
             r.payload.rad_dig_state.select_channel = {1, 2};
         }},
        {"hw state", PROTO_MODE_ANALOG,
         [](s_data_cmd& r) {
             r.msgID = ALI_HW_STATE;
             r.payload.ahw_state.processor_load = 99;
             r.payload.ahw_state.fault_interface[2] = 1;
         }},
        {"server p1", PROTO_MODE_DIGITAL,
         [](s_data_cmd& r) {
             r.msgID = DLI_SERVER_P1;
             const unsigned char b[] = {0x01, 0x20, 9, 0, 0, 0, 0, 0, 0x02, 0x10, 1, 0, 2, 0};
             std::memcpy(r.payload.p1.payload, b, sizeof b);
             r.payload.p1.payload_size = sizeof b;
         }},
    };
    // Every converted packet is collected into one batch, so the final PER round trip covers all
    // the cases at once.
    ZURKGW::ProtoZurkPackets batch;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = zurkgw_test::blank();
        record.dstAddr = PROTO_ADDR_LGW;
        // The source address follows the mode: 2 for digital and 3 for analog, matching the
        // destinations used toward the boards in the test above.
        record.srcAddr = c.board_mode == PROTO_MODE_DIGITAL ? 2 : 3;
        c.fill(record);
        Channel board(c.board_mode);
        const auto bytes = board.send(record);
        Channel gateway(PROTO_MODE_GATEWAY);
        gateway.feed(bytes);
        const auto received = gateway.records();
        ASSERT_EQ(1u, received.size());
        // The gateway must convert the frame before it is encoded as a packet.
        ASSERT_EQ(CONVERT_OK, received[0].cmdStatus);

        ZURKGW::ProtoZurkPacket packet;
        std::string why;
        ASSERT_TRUE(ProtoZurkEncodeASN(received[0], packet, &why)) << why;
        // The packet keeps the record's message ID.
        EXPECT_EQ(record.msgID, packet.get_msgID().asInt());
        batch.set_packets().push_back(packet);
    }
    // Encodes the batch in aligned PER and decodes it again. The text renderings before and after
    // must match.
    ASN1::CoderEnv env(ASN1::CoderEnv::PER);
    std::vector<char> octets;
    ASSERT_TRUE(ASN1::encode(batch, &env, std::back_inserter(octets)));
    ZURKGW::ProtoZurkPackets decoded;
    ASSERT_TRUE(ASN1::decode(octets.data(), octets.data() + octets.size(), &env, decoded, true));
    EXPECT_EQ(zurkgw_test::text(batch), zurkgw_test::text(decoded));
    // The bss quality case's 12.5f snr travels as the text 12.500000, so the float crosses PER as
    // a formatted string.
    EXPECT_NE(std::string::npos, zurkgw_test::text(decoded).find("snr \"12.500000\""));
}

} // namespace
