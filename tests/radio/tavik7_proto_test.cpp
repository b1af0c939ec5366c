// The Tavik7 frame codec, both ends: CRC, frames on the line, the receive
// pass with its resynchronisation, the send path, names and dumps.

#include "radio/tavik7_proto.h"

#include "tests/radio/tavik7_support.h"

#include <gtest/gtest.h>

using namespace tavik7test;

// CRC-16/MODBUS gives 0x4B37 over the ASCII digits 1 to 9. Feeding the CRC of the first 4 octets
// back in as the seed for the other 5 gives the same value, so a frame can be checked piece by
// piece as it arrives. A null buffer yields 0 whatever the length.
TEST(Tavik7Crc, IsCrc16ModbusAndContinuesAcrossPieces)
{
    const char* check = "123456789";
    const uint8_t* octets = reinterpret_cast<const uint8_t*>(check);
    EXPECT_EQ(proto_tvk::calc_crc16(0xFFFF, octets, 9), 0x4B37);
    uint16_t first = proto_tvk::calc_crc16(0xFFFF, octets, 4);
    EXPECT_EQ(proto_tvk::calc_crc16(first, octets + 4, 5), 0x4B37);
    EXPECT_EQ(proto_tvk::calc_crc16(0xFFFF, nullptr, 9), 0);
}

// Each case is a frame body and the two CRC octets that follow it on the line. They are written as
// text so they can be compared with hex().
TEST(Tavik7Crc, KnownFramesEndInTheirCrcLowOctetFirst)
{
    struct Case {
        const char* frame;
        const char* crc;
    } cases[] = {
        {"01 03 00 00 00 1C", "44 03"},
        {"01 11", "C0 2C"},
        {"01 83 02", "C0 F1"},
        {"01 11 04 07 FF 80 41", "69 F5"},
    };
    for (const Case& c : cases) {
        Bytes frame = bytes(c.frame);
        uint16_t crc = proto_tvk::calc_crc16(0xFFFF, frame.data(), int(frame.size()));
        // The low octet goes first, as Modbus RTU sends it. For "01 03 00 00 00 1C" the CRC is
        // 0x0344, which is sent as 44 03.
        uint8_t sent[2] = {uint8_t(crc), uint8_t(crc >> 8)};
        EXPECT_EQ(hex(sent, 2), c.crc) << c.frame;
    }
}

// The controller end encodes a poll of 28 registers from address 0, which is 0x1C on the line, and
// an identity request. Each frame ends in the CRC pair from the table above.
TEST(Tavik7Frames, ControllerRequestsOnTheLine)
{
    Channel controller(1, PROTO_MODE_TVK_CONTROLER);
    s_tvk_cmd poll = record(1, CTL_GET_REGS);
    poll.ctl_get_regs.reg_addr = 0;
    poll.ctl_get_regs.regs_count = 28;
    EXPECT_EQ(hex(controller.encode(poll)), "01 03 00 00 00 1C 44 03");
    EXPECT_EQ(hex(controller.encode(record(1, CTL_GET_ID))), "01 11 C0 2C");

    // The first written record is the poll's. It reports status OK and a msgLength of 0.
    s_tvk_cmd written[1];
    ASSERT_EQ(proto_tvk_chan_read_written_output(&controller.ctrl, written, 1), 1);
    EXPECT_EQ(written[0].msgStatus, PROTO_TVK_CONVERT_OK);
    EXPECT_EQ(written[0].msgLength, 0);
}

// A five-octet error answer decodes on the controller. Function 131 is 0x80 | 3, the error form of
// the register read, and the error code is 2.
TEST(Tavik7Frames, ErrorAnswerDecodesOnTheController)
{
    Channel controller(1, PROTO_MODE_TVK_CONTROLER);
    controller.feed(bytes("01 83 02 C0 F1"));
    std::vector<s_tvk_cmd> got = controller.records();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msgStatus, PROTO_TVK_CONVERT_OK);
    EXPECT_EQ(got[0].msgAddr, 1);
    EXPECT_EQ(got[0].msgFunc, 131);
    EXPECT_EQ(got[0].rst_error.error, 2);
}

// Every frame of both ends, encoded by its sender and decoded by its
// receiver, comes out as it went in.
TEST(Tavik7Frames, EveryFunctionCrossesTheLineBothWays)
{
    // The requests cover every controller function. The register write carries 32 words, which is
    // 64 octets, the largest block the codec accepts.
    std::vector<s_tvk_cmd> requests;
    s_tvk_cmd get = record(5, CTL_GET_REGS);
    get.ctl_get_regs.reg_addr = 3;
    get.ctl_get_regs.regs_count = 2;
    requests.push_back(get);
    s_tvk_cmd sub = record(5, CTL_CALL_SUB);
    sub.ctl_call_sub.sub_func = 0x1234;
    requests.push_back(sub);
    s_tvk_cmd set = record(5, CTL_SET_REGS);
    set.ctl_set_regs.reg_addr = 16;
    set.ctl_set_regs.regs_count = 32;
    set.ctl_set_regs.bytes_count = 64;
    for (int i = 0; i < 32; ++i)
        set.ctl_set_regs.regs[i] = uint16_t(0x0101 * i);
    requests.push_back(set);
    requests.push_back(record(5, CTL_GET_ID));
    s_tvk_cmd config = record(5, CTL_SET_CONFIG);
    config.ctl_set_config.baudrate = 7;
    requests.push_back(config);

    std::vector<s_tvk_cmd> answers;
    answers.push_back(regs_answer(5, {0x1170, 0x0001, 0xFFFF}));
    s_tvk_cmd sub_answer = record(5, RST_CALL_SUB);
    sub_answer.ctl_call_sub.sub_func = 0xBEEF;
    answers.push_back(sub_answer);
    answers.push_back(set_regs_answer(5, 5, 1));
    s_tvk_cmd id = id_answer(5, 7, 0xFF, true, 1, 1);
    id.rst_id.flag_rx = 1;
    id.rst_id.flag_ak = 1;
    id.rst_id.flag_p = 1;
    answers.push_back(id);
    // One error answer for each error function, all with code 9, so each of the five error frames
    // is checked.
    for (uint8_t func : {RST_ERR_GET_REGS, RST_ERR_CALL_SUB, RST_ERR_SET_REGS, RST_ERR_GET_ID, RST_ERR_SET_CONFIG})
        answers.push_back(error_answer(5, func, 9));

    struct Direction {
        std::vector<s_tvk_cmd>& sent;
        int sender;
        int receiver;
    } directions[] = {
        {requests, PROTO_MODE_TVK_CONTROLER, PROTO_MODE_TVK_RADIO_STATION},
        {answers, PROTO_MODE_TVK_RADIO_STATION, PROTO_MODE_TVK_CONTROLER},
    };
    // Each list is encoded by its sender's mode and decoded by a receiver of the opposite mode,
    // both on address 5. The decoded list must match the sent one in count and order.
    for (const Direction& d : directions) {
        Channel from(5, d.sender);
        Channel to(5, d.receiver);
        to.feed(from.encode(d.sent));
        std::vector<s_tvk_cmd> got = to.records();
        ASSERT_EQ(got.size(), d.sent.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].msgStatus, PROTO_TVK_CONVERT_OK) << i;
            // The requests' dumps are the controller's table, the answers' the station's.
            EXPECT_EQ(cmp_tvk_cmd(&d.sent[i], &got[i], d.sender), 0)
                << dump(d.sent[i], d.sender) << "--\n" << dump(got[i], d.sender);
        }
    }
}

// The flags octet reads 0x80 with only flag_tx set. The version octet 0x41 is 01 000001, that is
// 1.1. The libmodbus test's 2.17 gives 0x91, which is 10 010001, so the major version sits in the
// top two bits and the minor in the low six.
TEST(Tavik7Frames, AnIdentityAnswerCarriesItsFlagsAndVersionInTheirBits)
{
    Channel station(1, PROTO_MODE_TVK_RADIO_STATION);
    s_tvk_cmd id = id_answer(1, 7, 0xFF, true, 1, 1);
    EXPECT_EQ(hex(station.encode(id)), "01 11 04 07 FF 80 41 69 F5");
}

// A register block goes out only when the octet count is even, at most 64 and,
// where the frame has one, twice the register count.
TEST(Tavik7Frames, RegisterBlocksThatDisagreeWithThemselvesAreRefused)
{
    // The refused cases are these: 1/3 has an odd octet count, 2/2 has a count that is not twice
    // the registers, and 33/66 and 100/200 exceed 64 octets. The station's register answer carries
    // no register count, so there only the octet count is checked.
    struct Case {
        int mode;
        uint8_t func;
        int regs_count;
        int bytes_count;
        int status;
    } cases[] = {
        {PROTO_MODE_TVK_CONTROLER, CTL_SET_REGS, 1, 2, PROTO_TVK_CONVERT_OK},
        {PROTO_MODE_TVK_CONTROLER, CTL_SET_REGS, 32, 64, PROTO_TVK_CONVERT_OK},
        {PROTO_MODE_TVK_CONTROLER, CTL_SET_REGS, 1, 3, PROTO_TVK_CONVERT_BAD_PARAM},
        {PROTO_MODE_TVK_CONTROLER, CTL_SET_REGS, 2, 2, PROTO_TVK_CONVERT_BAD_PARAM},
        {PROTO_MODE_TVK_CONTROLER, CTL_SET_REGS, 33, 66, PROTO_TVK_CONVERT_BAD_PARAM},
        {PROTO_MODE_TVK_CONTROLER, CTL_SET_REGS, 100, 200, PROTO_TVK_CONVERT_BAD_PARAM},
        {PROTO_MODE_TVK_RADIO_STATION, RST_GET_REGS, 0, 64, PROTO_TVK_CONVERT_OK},
        {PROTO_MODE_TVK_RADIO_STATION, RST_GET_REGS, 0, 3, PROTO_TVK_CONVERT_BAD_PARAM},
        {PROTO_MODE_TVK_RADIO_STATION, RST_GET_REGS, 0, 66, PROTO_TVK_CONVERT_BAD_PARAM},
    };
    for (const Case& c : cases) {
        Channel end(1, c.mode);
        s_tvk_cmd cmd = record(1, c.func);
        if (c.func == CTL_SET_REGS) {
            cmd.ctl_set_regs.regs_count = uint16_t(c.regs_count);
            cmd.ctl_set_regs.bytes_count = uint8_t(c.bytes_count);
        } else {
            cmd.rst_get_regs.bytes_count = uint8_t(c.bytes_count);
        }
        // A refused record produces no octets, but it still leaves a written-output record
        // carrying its status.
        Bytes octets = end.encode(cmd);
        s_tvk_cmd written;
        ASSERT_EQ(proto_tvk_chan_read_written_output(&end.ctrl, &written, 1), 1);
        EXPECT_EQ(written.msgStatus, c.status) << c.regs_count << "/" << c.bytes_count;
        // On success, msgLength counts the payload after address and function. For the write that
        // is 5 octets (start, count and octet count) plus the block, so 2 registers give 5 + 4 =
        // 9. For the register answer it is 1 count octet plus the block.
        if (c.status == PROTO_TVK_CONVERT_OK) {
            EXPECT_EQ(written.msgLength, (c.func == CTL_SET_REGS ? 5 : 1) + c.bytes_count);
        } else {
            EXPECT_TRUE(octets.empty());
            EXPECT_EQ(written.msgLength, 0);
        }
    }
}

// Function 5 has no encoder, so nothing goes out and the record is marked BAD_ID.
TEST(Tavik7Frames, AnUnknownFunctionIsNotSent)
{
    Channel controller(1, PROTO_MODE_TVK_CONTROLER);
    EXPECT_TRUE(controller.encode(record(1, 5)).empty());
    s_tvk_cmd written;
    ASSERT_EQ(proto_tvk_chan_read_written_output(&controller.ctrl, &written, 1), 1);
    EXPECT_EQ(written.msgStatus, PROTO_TVK_CONVERT_BAD_ID);
    EXPECT_EQ(written.msgLength, 0);
}

// The 8-octet poll is drained 3 octets at a time: 3, 3, then the last 2, and a fourth read returns
// 0. The pieces join into the same frame that encode() returns.
TEST(Tavik7Frames, EncodedOctetsAreDeliveredInPiecesOfTheCallersSize)
{
    Channel controller(1, PROTO_MODE_TVK_CONTROLER);
    s_tvk_cmd poll = record(1, CTL_GET_REGS);
    poll.ctl_get_regs.regs_count = 28;
    proto_tvk_chan_write_output(&controller.ctrl, &poll, 1);
    std::string got;
    for (int expected : {3, 3, 2, 0}) {
        uint8_t piece[3];
        int n = proto_tvk_chan_read_input(&controller.ctrl, piece, 3);
        ASSERT_EQ(n, expected);
        got += (got.empty() || n == 0 ? "" : " ") + hex(piece, size_t(n));
    }
    EXPECT_EQ(got, "01 03 00 00 00 1C 44 03");
}

// ---- the receive pass ------------------------------------------------------

TEST(Tavik7Receive, GarbageWithoutTheAddressIsDiscardedWithoutARecord)
{
    Channel controller(1, PROTO_MODE_TVK_CONTROLER);
    // None of FF 00 7E 55 is the address 01, so the hunt skips them without making any record.
    // Only the error frame after them decodes.
    controller.feed(bytes("FF 00 7E 55 01 83 02 C0 F1"));
    std::vector<s_tvk_cmd> got = controller.records();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msgStatus, PROTO_TVK_CONVERT_OK);
    EXPECT_EQ(got[0].msgFunc, RST_ERR_GET_REGS);
}

TEST(Tavik7Receive, AGarbageAddressOctetCostsFailureRecordsButNotTheFrame)
{
    Channel controller(1, PROTO_MODE_TVK_CONTROLER);
    // 01 03 reads as the head of a register answer of one octet; its CRC
    // fails, the hunt goes on and finds the real frame.
    controller.feed(bytes("01 03 01 83 02 C0 F1"));
    std::vector<s_tvk_cmd> got = controller.records();
    // Only the first and last records are pinned, because how many failure records the false start
    // costs is left open.
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got.front().msgStatus, PROTO_TVK_CONVERT_BAD_CRC);
    EXPECT_EQ(got.back().msgStatus, PROTO_TVK_CONVERT_OK);
    EXPECT_EQ(got.back().rst_error.error, 2);
}

TEST(Tavik7Receive, TwoFramesInOneCallGiveTwoRecordsInOrder)
{
    Channel controller(1, PROTO_MODE_TVK_CONTROLER);
    controller.feed(bytes("01 83 02 C0 F1 01 11 04 07 FF 80 41 69 F5"));
    std::vector<s_tvk_cmd> got = controller.good();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].msgFunc, RST_ERR_GET_REGS);
    EXPECT_EQ(got[1].msgFunc, RST_GET_ID);
    EXPECT_EQ(got[1].rst_id.id, 7);
}

TEST(Tavik7Receive, ThreeOctetsWaitForTheRest)
{
    Channel controller(1, PROTO_MODE_TVK_CONTROLER);
    // Three of the error frame's five octets give a NOT_ENOUGHT_RAW_DATA record. They stay
    // buffered, so the two CRC octets fed later complete the same frame.
    controller.feed(bytes("01 83 02"));
    std::vector<s_tvk_cmd> got = controller.records();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msgStatus, PROTO_TVK_CONVERT_NOT_ENOUGHT_RAW_DATA);
    controller.feed(bytes("C0 F1"));
    EXPECT_EQ(controller.good().size(), 1u);
}

// A frame cut anywhere, in two calls or octet by octet, is decoded once its
// computable length has arrived.
TEST(Tavik7Receive, AFrameCutAnywhereIsDecodedWhole)
{
    Channel station(1, PROTO_MODE_TVK_RADIO_STATION);
    std::vector<uint16_t> words(28);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = uint16_t(0x0100 + i);
    const s_tvk_cmd sent = regs_answer(1, words);
    const Bytes frame = station.encode(sent);
    // 61 octets: address, function and octet count, then 28 × 2 = 56 data octets, then 2 CRC
    // octets.
    ASSERT_EQ(frame.size(), 61u);
    for (size_t cut = 1; cut < frame.size(); ++cut) {
        Channel controller(1, PROTO_MODE_TVK_CONTROLER);
        controller.feed(Bytes(frame.begin(), frame.begin() + long(cut)));
        controller.feed(Bytes(frame.begin() + long(cut), frame.end()));
        std::vector<s_tvk_cmd> got = controller.good();
        ASSERT_EQ(got.size(), 1u) << "cut at " << cut;
        EXPECT_EQ(cmp_tvk_cmd(&sent, &got[0], PROTO_MODE_TVK_RADIO_STATION), 0) << "cut at " << cut;
    }
    Channel controller(1, PROTO_MODE_TVK_CONTROLER);
    std::vector<s_tvk_cmd> got;
    // Records are collected after every single octet, so the one decoded record is seen exactly
    // once, after the last CRC octet.
    for (uint8_t octet : frame) {
        controller.feed(Bytes{octet});
        for (const s_tvk_cmd& cmd : controller.good())
            got.push_back(cmd);
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].rst_get_regs.regs[27], 0x011B);
}

TEST(Tavik7Receive, AnUnknownFunctionEmptiesTheBuffer)
{
    Channel controller(1, PROTO_MODE_TVK_CONTROLER);
    // The unknown function 05 gives one BAD_ID record and empties the whole buffer. The valid
    // error frame behind it is lost with it, which is why the same frame has to be fed again
    // before it decodes.
    controller.feed(bytes("01 05 00 00 01 83 02 C0 F1"));
    std::vector<s_tvk_cmd> got = controller.records();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msgStatus, PROTO_TVK_CONVERT_BAD_ID);
    EXPECT_EQ(controller.ctrl.received.count, 0);
    controller.feed(bytes("01 83 02 C0 F1"));
    EXPECT_EQ(controller.good().size(), 1u);
}

TEST(Tavik7Receive, AnAlteredOctetFailsTheCrc)
{
    Channel controller(1, PROTO_MODE_TVK_CONTROLER);
    // The identity answer with 07 changed to 08 keeps its old CRC. The first record is BAD_CRC,
    // and nothing the hunt finds afterwards may pass as OK.
    controller.feed(bytes("01 11 04 08 FF 80 41 69 F5"));
    std::vector<s_tvk_cmd> got = controller.records();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].msgStatus, PROTO_TVK_CONVERT_BAD_CRC);
    for (const s_tvk_cmd& cmd : got)
        EXPECT_NE(cmd.msgStatus, PROTO_TVK_CONVERT_OK);
}

TEST(Tavik7Receive, AFullQueueLosesTheNewRecordAndDropsTheOldest)
{
    Channel controller(1, PROTO_MODE_TVK_CONTROLER);
    Channel station(1, PROTO_MODE_TVK_RADIO_STATION);
    // The queue is filled to capacity without being read, with error codes 0 up to the size minus
    // 1. The next record, code 200, is then not kept, and code 0 is dropped, so reading returns
    // codes 1 to the size minus 1.
    for (int i = 0; i < PROTO_TVK_QUEUE_SIZE; ++i)
        controller.feed(station.encode(error_answer(1, RST_ERR_GET_ID, uint8_t(i))));
    ASSERT_EQ(controller.ctrl.received_queue.count, PROTO_TVK_QUEUE_SIZE);
    controller.feed(station.encode(error_answer(1, RST_ERR_GET_ID, 200)));
    std::vector<s_tvk_cmd> got = controller.records();
    ASSERT_EQ(got.size(), size_t(PROTO_TVK_QUEUE_SIZE - 1));
    EXPECT_EQ(got.front().rst_error.error, 1);
    EXPECT_EQ(got.back().rst_error.error, PROTO_TVK_QUEUE_SIZE - 1);
}

// More octets than the buffer holds in one call: the rest waits for room
// instead of being dropped when garbage empties the buffer.
TEST(Tavik7Receive, AFrameBehindMoreGarbageThanTheBufferHoldsIsFound)
{
    Channel controller(1, PROTO_MODE_TVK_CONTROLER);
    // 3000 octets of 0x55, none of them the address 01, come before a valid frame in a single
    // call.
    Bytes octets(3000, 0x55);
    Bytes frame = bytes("01 83 02 C0 F1");
    octets.insert(octets.end(), frame.begin(), frame.end());
    controller.feed(octets);
    std::vector<s_tvk_cmd> got = controller.good();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].rst_error.error, 2);
}

TEST(Tavik7Receive, AStationHearsOnlyItsOwnAddress)
{
    // A station on address 2 ignores a valid request addressed to 1. The same request addressed to
    // 2 decodes.
    Channel station(2, PROTO_MODE_TVK_RADIO_STATION);
    station.feed(bytes("01 11 C0 2C"));
    EXPECT_TRUE(station.good().empty());
    Channel controller(2, PROTO_MODE_TVK_CONTROLER);
    station.feed(controller.encode(record(2, CTL_GET_ID)));
    std::vector<s_tvk_cmd> got = station.good();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msgFunc, CTL_GET_ID);
}

TEST(Tavik7Channel, OperationsWithoutStorageOrArgumentsDoNothing)
{
    // A zeroed control holds no buffers. Every channel call on it returns 0, as do a null control,
    // a null record array and a zero-length read on an open channel. Closing the zeroed control is
    // part of the check.
    s_proto_tvk_ctrl closed;
    std::memset(&closed, 0, sizeof closed);
    s_tvk_cmd cmds[4];
    uint8_t octets[16] = {1, 0x11, 0xC0, 0x2C};
    EXPECT_EQ(proto_tvk_chan_write_input(&closed, octets, 4), 0);
    EXPECT_EQ(proto_tvk_chan_read_output(&closed, cmds, 4), 0);
    EXPECT_EQ(proto_tvk_chan_write_output(&closed, cmds, 4), 0);
    EXPECT_EQ(proto_tvk_chan_read_input(&closed, octets, 16), 0);
    EXPECT_EQ(proto_tvk_chan_read_written_output(&closed, cmds, 4), 0);
    EXPECT_EQ(proto_tvk_chan_read_output(nullptr, cmds, 4), 0);
    Channel open(1, PROTO_MODE_TVK_CONTROLER);
    EXPECT_EQ(proto_tvk_chan_read_output(&open.ctrl, nullptr, 4), 0);
    EXPECT_EQ(proto_tvk_chan_read_input(&open.ctrl, octets, 0), 0);
    proto_tvk_chan_close(&closed);
}

// ---- names and dumps -------------------------------------------------------

TEST(Tavik7Names, LookUpBothWays)
{
    // Lookups work in both directions. 145 is 0x80 | 0x11, the identity error. An unknown id or a
    // null table gives nullptr. A name that does not match exactly, or a null name, gives -1.
    EXPECT_STREQ(proto_tvk_find_name_by_id(proto_tvk_packet_const_name, 3), "CTL_GET_REGS");
    EXPECT_STREQ(proto_tvk_find_name_by_id(proto_tvk_packet_const_name, 145), "RST_ERR_GET_ID");
    EXPECT_STREQ(proto_tvk_find_name_by_id(proto_tvk_mode_const_name, 1), "PROTO_MODE_TVK_RADIO_STATION");
    EXPECT_EQ(proto_tvk_find_id_by_name(proto_tvk_status_const_name, "PROTO_TVK_CONVERT_BAD_CRC"), -195);
    EXPECT_EQ(proto_tvk_find_id_by_name(proto_tvk_packet_const_name, "RST_SET_REGS"), 16);
    EXPECT_EQ(proto_tvk_find_name_by_id(proto_tvk_packet_const_name, 4), nullptr);
    EXPECT_EQ(proto_tvk_find_name_by_id(nullptr, 3), nullptr);
    EXPECT_EQ(proto_tvk_find_id_by_name(proto_tvk_status_const_name, "bad_crc"), -1);
    EXPECT_EQ(proto_tvk_find_id_by_name(proto_tvk_status_const_name, nullptr), -1);
}

TEST(Tavik7Dumps, ShowEveryFieldOfTheSidesTable)
{
    s_tvk_cmd set = record(1, CTL_SET_REGS);
    set.ctl_set_regs.reg_addr = 5;
    set.ctl_set_regs.regs_count = 2;
    set.ctl_set_regs.bytes_count = 4;
    set.ctl_set_regs.regs[0] = 0x5770;
    set.ctl_set_regs.regs[1] = 0x0A;
    // The register list in the dump stops at regs_count entries, and the values are shown in hex.
    EXPECT_EQ(dump(set, PROTO_MODE_TVK_CONTROLER),
              "msgAddr: 1,\nmsgFunc: 16,\n"
              "ctl_set_regs.reg_addr: 5,\nctl_set_regs.regs_count: 2\nctl_set_regs.bytes_count: 4\n"
              "ctl_set_regs.regs : \n[0] : 0x5770,\n[1] : 0x0A,\n");
    EXPECT_EQ(dump(id_answer(1, 7, 0xFF, true, 1, 1), PROTO_MODE_TVK_RADIO_STATION),
              "msgAddr: 1,\nmsgFunc: 17,\nrst_id.id: 7,\nrst_id.poweron: 255,\nrst_id.flag_tx: 1,\n"
              "rst_id.flag_rx: 0,\nrst_id.flag_ak: 0,\nrst_id.flag_p: 0,\nrst_id.version_major: 1,\n"
              "rst_id.version_minor: 1,\n");
    EXPECT_EQ(dump(error_answer(1, RST_ERR_SET_REGS, 3), PROTO_MODE_TVK_RADIO_STATION),
              "msgAddr: 1,\nmsgFunc: 144,\nrst_error.error: 3,\n");
    // The code is the station's answer in the station's table.
    EXPECT_EQ(dump(set, PROTO_MODE_TVK_RADIO_STATION),
              "msgAddr: 1,\nmsgFunc: 16,\nrst_set_regs.reg_addr: 5,\nrst_set_regs.regs_count: 2\n");
    // No table for another mode, no answer row for the configuration request.
    char text[64] = "x";
    // Mode 7 has no table, so the call returns 0. With the station's table, the configuration
    // request has no row, so the call returns 0 and leaves text empty, clearing the "x" put there
    // beforehand.
    EXPECT_EQ(sprintf_tvk_cmd(text, sizeof text, &set, 7, 0), 0);
    s_tvk_cmd config = record(1, CTL_SET_CONFIG);
    EXPECT_EQ(sprintf_tvk_cmd(text, sizeof text, &config, PROTO_MODE_TVK_RADIO_STATION, 0), 0);
    EXPECT_STREQ(text, "");
}

// Like snprintf, the call returns the length of the whole dump even when the buffer is too small.
// A 10-octet buffer holds the first 9 characters and the terminator. A null buffer or a size of 0
// returns 0.
TEST(Tavik7Dumps, ACutTextStillReportsItsWholeLength)
{
    s_tvk_cmd id = id_answer(1, 7, 0xFF, true, 1, 1);
    std::string whole = dump(id, PROTO_MODE_TVK_RADIO_STATION);
    char text[10];
    EXPECT_EQ(sprintf_tvk_cmd(text, sizeof text, &id, PROTO_MODE_TVK_RADIO_STATION, 0), int(whole.size()));
    EXPECT_EQ(std::string(text), whole.substr(0, 9));
    EXPECT_EQ(sprintf_tvk_cmd(nullptr, 10, &id, PROTO_MODE_TVK_RADIO_STATION, 0), 0);
    EXPECT_EQ(sprintf_tvk_cmd(text, 0, &id, PROTO_MODE_TVK_RADIO_STATION, 0), 0);
}

// Errors 2 and 3 order as their values do, with a negative result one way and a positive one the
// other. a against c gives exactly 1, even though 2 is below 20. A null second record gives -1.
TEST(Tavik7Dumps, CompareByLengthThenBytes)
{
    s_tvk_cmd a = error_answer(1, RST_ERR_GET_ID, 2);
    s_tvk_cmd b = error_answer(1, RST_ERR_GET_ID, 3);
    s_tvk_cmd c = error_answer(1, RST_ERR_GET_ID, 20);
    EXPECT_EQ(cmp_tvk_cmd(&a, &a, PROTO_MODE_TVK_RADIO_STATION), 0);
    EXPECT_LT(cmp_tvk_cmd(&a, &b, PROTO_MODE_TVK_RADIO_STATION), 0);
    EXPECT_GT(cmp_tvk_cmd(&b, &a, PROTO_MODE_TVK_RADIO_STATION), 0);
    EXPECT_EQ(cmp_tvk_cmd(&a, &c, PROTO_MODE_TVK_RADIO_STATION), 1);
    EXPECT_EQ(cmp_tvk_cmd(&a, nullptr, PROTO_MODE_TVK_RADIO_STATION), -1);
}
