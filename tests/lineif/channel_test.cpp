// The channel: finding frames in a byte stream however it is cut, the
// recovery after each kind of failure, the queues and the framing of records.

#include "lineif_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>

using namespace lineif;
using namespace lineif_test;

namespace {

// Only the id, version and destination differ from blank_record(). The default destination is the
// gateway address, so a default gateway-side Channel accepts the frame.
s_data_cmd header_record(std::uint16_t id, int version = 0, int dst = PROTO_ADDR_LGW)
{
    s_data_cmd r = blank_record();
    r.msgID = id;
    r.stateProtocol = std::uint8_t(version);
    r.dstAddr = std::uint8_t(dst);
    return r;
}

// A frame as a given side sends it.
Bytes framed(int mode, const s_data_cmd& r)
{
    // A new sender is made on each call, so a frame built here does not depend on frames built
    // before it.
    Channel sender(mode);
    return sender.send(r);
}

// The frame is 20 bytes: a 16-byte header, one payload word holding the id, and a two-byte
// checksum at bytes 18 and 19. Tests 128, 135 and 296 rely on this layout.
Bytes set_id(std::uint8_t id)
{
    s_data_cmd r = header_record(DLI_SET_ID);
    r.payload.id.id = id;
    return framed(PROTO_MODE_DIGITAL, r);
}

// Rewrites a frame's sequence number and checksum.
Bytes renumbered(Bytes frame, std::uint32_t number)
{
    // The sequence number is stored low byte first in bytes 6 to 9. For example, 0x01020304
    // becomes 04 03 02 01, and test 194 reads it back as msgSeqNum.
    frame[6] = std::uint8_t(number);
    frame[7] = std::uint8_t(number >> 8);
    frame[8] = std::uint8_t(number >> 16);
    frame[9] = std::uint8_t(number >> 24);
    // The checksum covers everything but its own two bytes and is stored low byte first. Any
    // edited frame must pass through here, or it fails as CONVERT_BAD_CRC before the edit is
    // judged.
    const int crc = calc_crc16(frame.data(), int(frame.size()) - 2);
    frame[frame.size() - 2] = std::uint8_t(crc);
    frame[frame.size() - 1] = std::uint8_t(crc >> 8);
    return frame;
}

// The left operand is taken by value so it can be extended and returned, leaving both arguments
// unchanged.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

using Outcome = std::pair<int, int>; // (cmdStatus, msgID)

// With skip_waiting, the records of attempts still waiting for bytes are dropped. Their number
// depends on where the stream is cut, so only the remaining outcomes can be compared across cuts.
std::vector<Outcome> outcomes(const std::vector<s_data_cmd>& records, bool skip_waiting = false)
{
    std::vector<Outcome> out;
    for (const s_data_cmd& r : records)
        if (!skip_waiting || r.cmdStatus != CONVERT_NOT_ENOUGHT_RAW_DATA)
            out.emplace_back(r.cmdStatus, r.msgID);
    return out;
}

} // namespace

TEST(LineifChannel, AFrameWhoseLastByteComesLaterWaitsForIt)
{
    Channel gateway;
    const Bytes frame = set_id(7);
    // With 19 of the 20 bytes buffered, the channel gives one waiting record with id 0 instead of
    // nothing.
    gateway.feed(frame.data(), frame.size() - 1);
    EXPECT_EQ(outcomes(gateway.records()),
              (std::vector<Outcome>{{CONVERT_NOT_ENOUGHT_RAW_DATA, 0}}));
    gateway.feed(frame.data() + frame.size() - 1, 1);
    const std::vector<s_data_cmd> got = gateway.records();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].cmdStatus, CONVERT_OK);
    EXPECT_EQ(got[0].payload.id.id, 7);
}

TEST(LineifChannel, NothingIsParsedBeforeAWholeHeaderIsBuffered)
{
    // The length field sits at bytes 4 and 5: a frame cut after its fifth
    // byte must wait, not be judged by a byte that has not arrived.
    const Bytes frame = set_id(1);
    // Cuts at 4 and 5 end before the length field is whole, 6 ends just after it, and 15 ends
    // inside the header. Each time, every byte must stay buffered, which is why the received count
    // equals the cut.
    for (size_t cut : {4u, 5u, 6u, 15u}) {
        Channel gateway;
        gateway.feed(frame.data(), cut);
        EXPECT_TRUE(gateway.records().empty()) << cut;
        EXPECT_EQ(gateway.ctrl.received.count, int(cut));
        gateway.feed(frame.data() + cut, frame.size() - cut);
        EXPECT_EQ(outcomes(gateway.records()), (std::vector<Outcome>{{CONVERT_OK, DLI_SET_ID}}));
    }
}

TEST(LineifChannel, HuntingKeepsTheLastThreeBytesAndFindsASplitSyncWord)
{
    Channel gateway;
    // No sync word appears, so only three bytes are kept: a four-byte sync word could still start
    // in them.
    gateway.feed(Bytes(100, 0x11));
    EXPECT_TRUE(gateway.records().empty());
    EXPECT_EQ(gateway.ctrl.received.count, 3);

    const Bytes frame = set_id(2);
    // The two junk bytes and the first two sync bytes arrive in one feed, and the rest of the sync
    // word in the next. The frame is found only if the kept tail is searched together with the new
    // bytes.
    gateway.feed(Bytes{0x55, 0x66} + Bytes(frame.begin(), frame.begin() + 2));
    gateway.feed(Bytes(frame.begin() + 2, frame.end()));
    EXPECT_EQ(outcomes(gateway.records()), (std::vector<Outcome>{{CONVERT_OK, DLI_SET_ID}}));
}

TEST(LineifChannel, InputLargerThanTheBufferIsParsedAsRoomIsMade)
{
    Channel gateway;
    // This one feed is larger than the byte buffer, so junk has to be discarded while the input is
    // being consumed for the two frames at the end to be reached.
    const Bytes input = Bytes(PROTO_BUFFER_SIZE + 3000, 0x11) + set_id(3) + set_id(4);
    gateway.feed(input);
    EXPECT_EQ(outcomes(gateway.records()),
              (std::vector<Outcome>{{CONVERT_OK, DLI_SET_ID}, {CONVERT_OK, DLI_SET_ID}}));
}

TEST(LineifChannel, EachFailureHasItsRecordAndTheNextGoodFrameIsFound)
{
    const Bytes good = set_id(9);
    Bytes bad_crc = good;
    bad_crc[19] ^= 0xFF; // the checksum's high byte
    Bytes too_long = good;
    // A length of 0x0301 is 769 words, refused from the header alone without waiting for that many
    // bytes.
    too_long[4] = 0x01; // 769 words
    too_long[5] = 0x03;
    // The frame is sent by the gateway side to address 8, so a gateway receiving it does not know
    // the id.
    const Bytes not_for_gateway = framed(PROTO_MODE_GATEWAY, header_record(GW_GET_ID, 0, 8));
    // The frame is addressed to 4, not to the gateway, so it is refused as a bad address.
    const Bytes for_digital_board = framed(PROTO_MODE_DIGITAL, header_record(DLI_SET_ID, 0, 4));
    Bytes short_payload = framed(PROTO_MODE_DIGITAL, header_record(DLI_SET_NUMBER)); // no payload
    // The payload word is cut off and the length set to 0, then the frame is renumbered to restore
    // its checksum. DLI_SET_NUMBER then finds no payload to read.
    short_payload.erase(short_payload.begin() + 16, short_payload.end() - 2);
    short_payload[4] = 0;
    short_payload = renumbered(short_payload, 0);

    struct Case {
        const char* name;
        Bytes bad;
        Outcome outcome;
        // This is the expected count for a channel fed only the bad frame. Only the checksum case
        // raises it.
        int crc_failures;
    };
    const Case cases[] = {
        {"checksum", bad_crc, {CONVERT_BAD_CRC, 0}, 1},
        {"length", too_long, {CONVERT_BAD_LENGHT, 0}, 0},
        {"id", not_for_gateway, {CONVERT_BAD_ID, GW_GET_ID}, 0},
        {"address", for_digital_board, {CONVERT_BAD_ADDR, DLI_SET_ID}, 0},
        {"payload", short_payload, {CONVERT_NOT_ENOUGHT_PAYLOAD_DATA, DLI_SET_NUMBER}, 0},
    };
    for (const Case& c : cases) {
        Channel gateway;
        // Each bad frame must give its own record, and hunting must then find the good frame right
        // behind it.
        gateway.feed(c.bad + good);
        EXPECT_EQ(outcomes(gateway.records()),
                  (std::vector<Outcome>{c.outcome, {CONVERT_OK, DLI_SET_ID}}))
            << c.name;
        EXPECT_EQ(gateway.ctrl.crc_failures, 0) << "a decoded frame clears the count";
        Channel alone;
        alone.feed(c.bad);
        EXPECT_EQ(alone.ctrl.crc_failures, c.crc_failures) << c.name;
    }
}

TEST(LineifChannel, AFrameOfAnUnknownVersionIsRefusedAsAnUnknownId)
{
    Bytes frame = set_id(1);
    frame[13] = 0x20; // stateProtocol 2
    // Renumbering keeps the checksum valid, so the version byte alone decides the result: a
    // refusal reported under the id, not a separate version status.
    frame = renumbered(frame, 0);
    Channel gateway;
    gateway.feed(frame);
    EXPECT_EQ(outcomes(gateway.records()), (std::vector<Outcome>{{CONVERT_BAD_ID, DLI_SET_ID}}));
}

TEST(LineifChannel, WithTheSequenceCheckOnAGapIsReportedAndResynchronised)
{
    s_data_cmd ka = header_record(DLI_KEEP_ALIVE);
    ka.stateMode = PROTO_STATE_MODE_GGS;
    const Bytes frame = framed(PROTO_MODE_DIGITAL, ka);
    // With the second argument 0, sequence numbers are checked. The first frame is numbered 5,
    // where the fresh channel expects another number, so it is reported but also taken as the new
    // base: 6 then passes, and a repeated 6 is reported again.
    Channel checking(PROTO_MODE_GATEWAY, 0);
    checking.feed(renumbered(frame, 5));
    checking.feed(renumbered(frame, 6));
    checking.feed(renumbered(frame, 6));
    EXPECT_EQ(outcomes(checking.records()),
              (std::vector<Outcome>{{CONVERT_BAD_SEQNUM, DLI_KEEP_ALIVE},
                                    {CONVERT_OK, DLI_KEEP_ALIVE},
                                    {CONVERT_BAD_SEQNUM, DLI_KEEP_ALIVE}}));
    Channel trusting(PROTO_MODE_GATEWAY, 1);
    trusting.feed(renumbered(frame, 5));
    EXPECT_EQ(outcomes(trusting.records()), (std::vector<Outcome>{{CONVERT_OK, DLI_KEEP_ALIVE}}));
    // A second call returns nothing: each record is handed out only once.
    EXPECT_EQ(trusting.records().size(), 0u);
}

TEST(LineifChannel, ReceivedRecordsCarryTheFrameNumberAndLength)
{
    Channel gateway;
    gateway.feed(renumbered(set_id(4), 0x01020304));
    const std::vector<s_data_cmd> got = gateway.records();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msgSeqNum, 0x01020304u);
    // The length is taken from the header field in words: one word here, not the two bytes it
    // holds.
    EXPECT_EQ(got[0].length, 1u);
}

// Good frames, junk and bad frames of every kind, delivered cut at every
// offset and byte by byte: apart from the records of attempts that wait for
// more bytes, the outcomes are those of the recovery table, in order.
TEST(LineifChannel, TheOutcomesOfAStreamDoNotDependOnHowItIsCut)
{
    const Bytes good = set_id(1);
    Bytes bad_crc = set_id(2);
    // One bit of the payload is flipped, so only the checksum fails.
    bad_crc[16] ^= 0x01;
    // The sync word, a length of 769 words and ten zero bytes. The frame fails on its length at
    // once, so the good frames after it are not swallowed as its body.
    Bytes too_long = Bytes{0x2D, 0xAB, 0xE5, 0xE4, 0x01, 0x03} + Bytes(10, 0);
    const Bytes bad_id = framed(PROTO_MODE_GATEWAY, header_record(GW_GET_ID, 0, 8));
    // The junk holds pieces of the sync word that never form all four bytes in order, so no
    // attempt may start in it.
    const Bytes junk = {0x00, 0x2D, 0xAB, 0x12, 0xE5, 0xE4, 0x2D, 0x99};
    const Bytes stream = good + junk + bad_crc + good + bad_id + good + too_long + good + good;
    const std::vector<Outcome> expected = {
        {CONVERT_OK, DLI_SET_ID},   {CONVERT_BAD_CRC, 0},    {CONVERT_OK, DLI_SET_ID},
        {CONVERT_BAD_ID, GW_GET_ID}, {CONVERT_OK, DLI_SET_ID}, {CONVERT_BAD_LENGHT, 0},
        {CONVERT_OK, DLI_SET_ID},   {CONVERT_OK, DLI_SET_ID},
    };

    // The cut runs from 0 (everything in the second feed) to the full size (everything in the
    // first).
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        Channel gateway;
        gateway.feed(stream.data(), cut);
        std::vector<s_data_cmd> got = gateway.records();
        gateway.feed(stream.data() + cut, stream.size() - cut);
        const std::vector<s_data_cmd> rest = gateway.records();
        got.insert(got.end(), rest.begin(), rest.end());
        EXPECT_EQ(outcomes(got, true), expected) << "cut at " << cut;
    }
    Channel bytewise;
    std::vector<s_data_cmd> got;
    // Records are collected after every single byte, the hardest cut for the header and sync
    // searches.
    for (unsigned char byte : stream) {
        bytewise.feed(&byte, 1);
        const std::vector<s_data_cmd> some = bytewise.records();
        got.insert(got.end(), some.begin(), some.end());
    }
    EXPECT_EQ(outcomes(got, true), expected);
}

namespace {

// Reads until the channel gives nothing. A channel that made a new attempt
// on a frame still arriving at every read would never give nothing; the
// bound turns that into a failure instead of a hang.
std::vector<s_data_cmd> drain(Channel& channel)
{
    std::vector<s_data_cmd> all;
    // PROTO_BUFFER_SIZE reads is the bound: draining a finished stream takes far fewer.
    for (int reads = 0; reads < PROTO_BUFFER_SIZE; ++reads) {
        const std::vector<s_data_cmd> some = channel.records();
        if (some.empty())
            return all;
        all.insert(all.end(), some.begin(), some.end());
    }
    ADD_FAILURE() << "the channel never ran dry";
    return all;
}

// Good frames numbered from 0; the numbers are what a record shows of its frame.
Bytes numbered_frames(int count, const Bytes& before_each = {})
{
    const Bytes frame = set_id(1);
    Bytes stream;
    for (int i = 0; i < count; ++i) {
        // Filler such as a false start goes before each frame, not after it.
        stream.insert(stream.end(), before_each.begin(), before_each.end());
        // Each frame carries its index, so a dropped frame shows as a gap in decoded_numbers().
        const Bytes numbered = renumbered(frame, std::uint32_t(i));
        stream.insert(stream.end(), numbered.begin(), numbered.end());
    }
    return stream;
}

std::vector<std::uint32_t> decoded_numbers(const std::vector<s_data_cmd>& records)
{
    std::vector<std::uint32_t> numbers;
    for (const s_data_cmd& r : records)
        if (r.cmdStatus == CONVERT_OK)
            numbers.push_back(r.msgSeqNum);
    return numbers;
}

// The range is half-open: numbers_from(2, 5) gives 2, 3 and 4.
std::vector<std::uint32_t> numbers_from(int first, int end)
{
    std::vector<std::uint32_t> numbers;
    for (int i = first; i < end; ++i)
        numbers.push_back(std::uint32_t(i));
    return numbers;
}

} // namespace

// A full received-record queue pauses parsing: the bytes wait in the byte
// buffer until the owner reads. Only input beyond what the buffer holds
// pushes out records, the oldest, and no more of them than make it room.
TEST(LineifChannel, AnOwnerThatReadsLateLosesOnlyWhatTheByteBufferCannotHold)
{
    const int frame_size = 20;
    // Whole frames held by the queue and the byte buffer together.
    const int held = PROTO_QUEUE_SIZE + PROTO_BUFFER_SIZE / frame_size;
    struct Case {
        int frames;
        bool at_once; // one write, or one per frame
        int first_kept;
    };
    // Case one fits in the queue plus a little buffer, cases two and three exactly fill both, and
    // the last two overflow. In those, the first 1000 - held frames are lost and the newest
    // survive.
    const Case cases[] = {
        {PROTO_QUEUE_SIZE + 2, false, 0},
        {held, false, 0},
        {held, true, 0},
        {1000, false, 1000 - held},
        {1000, true, 1000 - held},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << (c.at_once ? " frames at once" : " frames one by one"));
        const Bytes stream = numbered_frames(c.frames);
        ASSERT_EQ(stream.size(), size_t(c.frames * frame_size));
        Channel gateway;
        if (c.at_once)
            gateway.feed(stream);
        else
            for (size_t at = 0; at < stream.size(); at += frame_size)
                gateway.feed(stream.data() + at, frame_size);
        const std::vector<s_data_cmd> got = drain(gateway);
        EXPECT_EQ(decoded_numbers(got), numbers_from(c.first_kept, c.frames));
        // The count check also proves that no failure or waiting record came out of a paused
        // parse.
        EXPECT_EQ(got.size(), size_t(c.frames - c.first_kept)) << "nothing but the good records";
    }
}

// A sync word and a length whose frame then fails its checksum: the attempt
// waits for bytes of the frames behind it, then fails and hunts from the
// next byte. A piece of input thus completes the pending attempt together
// with the good frames behind it, more records than a drained queue holds.
TEST(LineifChannel, FalseStartsCostNoGoodRecordWhenTheOwnerDrainsAfterEachPiece)
{
    // The bytes are a sync word, a length of 2 words and six filler bytes. Such a frame is 16 + 4
    // + 2 = 22 bytes, so the attempt takes 10 bytes of the good frame behind it before its
    // checksum fails.
    const Bytes false_start = {0x2D, 0xAB, 0xE5, 0xE4, 0x02, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    const int frames = 1000;
    const Bytes stream = numbered_frames(frames, false_start);
    std::vector<Outcome> expected;
    for (int i = 0; i < frames; ++i) {
        expected.emplace_back(CONVERT_BAD_CRC, 0);
        expected.emplace_back(CONVERT_OK, DLI_SET_ID);
    }
    // None of these sizes is a multiple of the 32-byte unit of false start plus frame, so attempts
    // straddle piece boundaries at varying offsets.
    for (size_t piece : {1116u, 700u, 400u}) {
        SCOPED_TRACE(testing::Message() << "pieces of " << piece);
        Channel gateway;
        std::vector<s_data_cmd> got;
        for (size_t at = 0; at < stream.size(); at += piece) {
            gateway.feed(stream.data() + at, std::min(piece, stream.size() - at));
            const std::vector<s_data_cmd> some = drain(gateway);
            got.insert(got.end(), some.begin(), some.end());
        }
        EXPECT_EQ(decoded_numbers(got), numbers_from(0, frames));
        EXPECT_EQ(outcomes(got, true), expected);
    }
}

TEST(LineifChannel, EncodedBytesAreHandedOutInPiecesOfTheCallersRoom)
{
    Channel gateway;
    const s_data_cmd r = header_record(GW_GET_ID, 0, 8);
    // The return value is the number of records taken into the send queue.
    ASSERT_EQ(proto_chan_write_output(&gateway.ctrl, &r, 1), 1);
    unsigned char piece[18] = {};
    // The header-only frame is 18 bytes. With room for 10, only 10 are handed out; the next call,
    // given room for 18, gets the remaining 8, and a third call gets 0.
    EXPECT_EQ(proto_chan_read_input(&gateway.ctrl, piece, 10), 10);
    EXPECT_EQ(proto_chan_read_input(&gateway.ctrl, piece + 10, 18), 8);
    EXPECT_EQ(to_hex(Bytes(piece, piece + 18)), "2DABE5E400000000000001100000000" "8FB65");
    EXPECT_EQ(proto_chan_read_input(&gateway.ctrl, piece, 18), 0);
}

TEST(LineifChannel, AFullSendQueueTakesNothingButStillEmptiesTheWrittenQueue)
{
    Channel gateway;
    std::vector<s_data_cmd> many(PROTO_QUEUE_SIZE, header_record(GW_GET_ID, 0, 8));
    // The queue takes exactly 64 records, which is PROTO_QUEUE_SIZE.
    ASSERT_EQ(proto_chan_write_output(&gateway.ctrl, many.data(), int(many.size())), 64);
    unsigned char byte;
    // Asking for one byte encodes every queued record, moving all 64 to the written queue.
    proto_chan_read_input(&gateway.ctrl, &byte, 1); // frames all 64
    EXPECT_EQ(gateway.ctrl.written_records.count, 64);
    // The 64 written records are dropped when the new batch is accepted.
    EXPECT_EQ(proto_chan_write_output(&gateway.ctrl, many.data(), int(many.size())), 64);
    EXPECT_EQ(gateway.ctrl.written_records.count, 0);
    // The second batch is still queued unencoded, so no room is left.
    EXPECT_EQ(proto_chan_write_output(&gateway.ctrl, many.data(), 1), 0);
    // Bad arguments move nothing and give back the count.
    EXPECT_EQ(proto_chan_write_output(nullptr, many.data(), 5), 5);
    EXPECT_EQ(proto_chan_read_output(&gateway.ctrl, nullptr, 3), 3);
    EXPECT_EQ(proto_chan_read_input(&gateway.ctrl, &byte, 0), 0);
}

TEST(LineifChannel, AFullEncodedBufferRefusesTheFrameWithoutTakingANumber)
{
    Channel digital(PROTO_MODE_DIGITAL);
    s_data_cmd p1 = header_record(DLI_SERVER_P1);
    // Each frame is 16 header bytes, 701 payload words and 2 checksum bytes: 16 + 1402 + 2 = 1420.
    p1.payload.p1.payload_size = P1_PAYLOAD_SIZE; // 1420-byte frames: 11 fit
    std::vector<s_data_cmd> records(12, p1);
    proto_chan_write_output(&digital.ctrl, records.data(), 12);
    unsigned char byte;
    ASSERT_EQ(proto_chan_read_input(&digital.ctrl, &byte, 1), 1);
    std::vector<s_data_cmd> written(12);
    ASSERT_EQ(proto_chan_read_written_output(&digital.ctrl, written.data(), 12), 12);
    EXPECT_EQ(written[10].cmdStatus, CONVERT_OK);
    EXPECT_EQ(written[10].msgSeqNum, 10u);
    // The twelfth frame does not fit; its record is marked CONVERT_QUEUE_FULL, keeps number 0 and
    // length 0, and no sequence number is used.
    EXPECT_EQ(written[11].cmdStatus, CONVERT_QUEUE_FULL);
    EXPECT_EQ(written[11].msgSeqNum, 0u);
    EXPECT_EQ(written[11].length, 0u);

    Bytes drain(PROTO_BUFFER_SIZE);
    proto_chan_read_input(&digital.ctrl, drain.data(), int(drain.size()));
    s_data_cmd again;
    digital.send(p1, &again);
    // Once the buffer is emptied, the refused frame gets 11, the number the eleventh frame left
    // next.
    EXPECT_EQ(again.msgSeqNum, 11u);
    EXPECT_EQ(again.length, 701u);
}

namespace {

// The counter is global, so it is reset inside the test before use.
int calls_of_greedy = 0;

// A converter that wants more than one scratch step of room.
int greedy_converter(s_proto_transiver_event*, unsigned short*, unsigned char*, unsigned char*,
                     unsigned char* payload, int size, s_data_cmd*)
{
    ++calls_of_greedy;
    // This succeeds only with room of at least one scratch step plus two bytes. The first call,
    // with one step, fails, and the second, after the scratch grows to two steps, succeeds.
    if (size < PROTO_SCRATCH_STEP + 2)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    payload[0] = 0xAB;
    payload[1] = 0xCD;
    return 2;
}

} // namespace

TEST(LineifChannel, AConverterShortOfRoomIsCalledOnceMoreWithAGrownScratch)
{
    Channel gateway;
    s_proto_transiver_event entry{0x4242, 1, 7, greedy_converter};
    s_data_cmd r = header_record(0x4242);
    calls_of_greedy = 0;
    // The result is the payload length. The entry's number 7 goes into the record and the entry
    // moves on to 8. The encoded frame is 16 header bytes, 2 payload bytes and 2 checksum bytes,
    // so the payload starts at byte 16.
    EXPECT_EQ(convert_event_trans(&gateway.ctrl, &entry, &r), 2);
    EXPECT_EQ(calls_of_greedy, 2);
    EXPECT_EQ(gateway.ctrl.scratch.size, 2 * PROTO_SCRATCH_STEP);
    EXPECT_EQ(r.msgSeqNum, 7u);
    EXPECT_EQ(entry.seqNum, 8u);
    EXPECT_EQ(gateway.ctrl.encoded.count, 20);
    EXPECT_EQ(gateway.ctrl.encoded.data[16], 0xAB);
}

TEST(LineifChannel, ClosedChannelMovesNothingAndCanBeOpenedAgain)
{
    s_proto_ctrl ctrl;
    proto_chan_open(&ctrl, 0);
    EXPECT_EQ(ctrl.sequence_check_off, 0);
    EXPECT_EQ(ctrl.reserved[3], 0xFFFF);
    // Closing gives the scratch space back; its size reads 0 afterwards.
    proto_chan_close(&ctrl);
    EXPECT_EQ(ctrl.scratch.size, 0);
    const Bytes frame = set_id(1);
    EXPECT_EQ(proto_chan_write_input(&ctrl, frame.data(), int(frame.size())), 0);
    s_data_cmd r = blank_record();
    EXPECT_EQ(proto_chan_read_output(&ctrl, &r, 1), 1);
    // Opening with 2 sets second_level to 1. The same frame is then taken and decoded as
    // CONVERT_OK, so closing left the channel reusable.
    proto_chan_open(&ctrl, 2);
    EXPECT_EQ(ctrl.second_level, 1);
    EXPECT_EQ(proto_chan_write_input(&ctrl, frame.data(), int(frame.size())), 0);
    EXPECT_EQ(proto_chan_read_output(&ctrl, &r, 1), 1);
    EXPECT_EQ(r.cmdStatus, CONVERT_OK);
    proto_chan_close(&ctrl);
    // A null control block is refused with 0.
    EXPECT_EQ(proto_chan_open(nullptr, 0), 0);
}
