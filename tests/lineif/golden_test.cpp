// Whole frames of every message kind, version and device kind, against the
// golden table that make_golden.py laid out with Python struct: the sender's
// channel must frame the record into exactly those bytes, the receiver's
// channel must decode them into the same record, and neither a truncated
// payload nor a frame cut anywhere may be read past its end.

#include "lineif/dispatch.h"
#include "lineif_support.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lineif;
using namespace lineif_test;

namespace {

// One golden case: the channel mode that frames the record, the mode that decodes it, a function
// that sets the record's fields, and the expected whole frame as hex.
struct Golden {
    const char* name;
    int sender;
    int receiver;
    void (*fill)(s_data_cmd&);
    const char* hex;
};

// The cases come from the included table, so adding a message kind or version means regenerating
// the table, not editing these tests.
const Golden goldens[] = {
#include "golden_frames.inc"
};

// The record starts all-zero and the fill sets only its own fields, so two records built from one
// case compare equal byte for byte in same_record.
s_data_cmd record_of(const Golden& g)
{
    s_data_cmd r = blank_record();
    g.fill(r);
    return r;
}

class LineifGolden : public ::testing::TestWithParam<Golden> {};

// Test parameter names allow only letters, digits and underscores, so each other character becomes
// '_', e.g. "gw v1/radio" gives "gw_v1_radio".
std::string case_name(const ::testing::TestParamInfo<Golden>& info)
{
    std::string name;
    for (const char* c = info.param.name; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

} // namespace

TEST_P(LineifGolden, TheSenderFramesTheRecordIntoTheGoldenBytes)
{
    const Golden& g = GetParam();
    Channel sender(g.sender);
    s_data_cmd written;
    EXPECT_EQ(to_hex(sender.send(record_of(g), &written)), g.hex);
    EXPECT_EQ(written.cmdStatus, CONVERT_OK);
    EXPECT_EQ(written.msgSeqNum, 0u);
    // The length field counts 16-bit words of payload: the frame minus its 16-byte header and
    // 2-byte trailer, halved, e.g. a 30-byte frame gives (30 - 18) / 2 = 6.
    EXPECT_EQ(written.length, (from_hex(g.hex).size() - 18) / 2);
}

TEST_P(LineifGolden, TheReceiverDecodesTheGoldenBytesIntoTheSameRecord)
{
    const Golden& g = GetParam();
    Channel sender(g.sender);
    s_data_cmd written;
    // The framed record, with the sequence number and length the channel filled in, is the one the
    // decoded record must match.
    sender.send(record_of(g), &written);

    Channel receiver(g.receiver);
    receiver.feed(from_hex(g.hex));
    const std::vector<s_data_cmd> got = receiver.records();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].cmdStatus, CONVERT_OK);
    EXPECT_TRUE(same_record(got[0], written)) << "the decoded record differs from the framed one";
}

TEST_P(LineifGolden, AFrameCutAnywhereDecodesOnceTheRestArrives)
{
    const Golden& g = GetParam();
    const Bytes frame = from_hex(g.hex);
    // Each split point from 1 to size - 1: after the first part at most one record may come out,
    // and only marked as short of raw data; after the rest exactly one complete record must.
    for (size_t cut = 1; cut < frame.size(); ++cut) {
        Channel receiver(g.receiver);
        receiver.feed(frame.data(), cut);
        std::vector<s_data_cmd> first = receiver.records();
        ASSERT_LE(first.size(), 1u) << "cut " << cut;
        if (!first.empty()) {
            EXPECT_EQ(first[0].cmdStatus, CONVERT_NOT_ENOUGHT_RAW_DATA) << "cut " << cut;
        }
        receiver.feed(frame.data() + cut, frame.size() - cut);
        std::vector<s_data_cmd> second = receiver.records();
        ASSERT_EQ(second.size(), 1u) << "cut " << cut;
        EXPECT_EQ(second[0].cmdStatus, CONVERT_OK) << "cut " << cut;
    }
}

TEST_P(LineifGolden, EveryTruncatedPayloadIsReadWithinItsBounds)
{
    const Golden& g = GetParam();
    const Bytes frame = from_hex(g.hex);
    // The payload sits between the 16-byte header and the 2-byte trailer; the header's message id
    // (bytes 10-11), flag word (12-13), source (14) and destination (15) are read little-endian to
    // find the receive converter.
    const Bytes payload(frame.begin() + 16, frame.end() - 2);
    s_proto_dispatch dispatch;
    proto_dispatch_init(&dispatch);
    const unsigned short flags = static_cast<unsigned short>(frame[12] | frame[13] << 8);
    s_proto_transiver_event* entry =
        proto_find_event(&dispatch, g.receiver, get_protocol_version(flags), PROTO_RECV,
                         static_cast<std::uint16_t>(frame[10] | frame[11] << 8));
    ASSERT_NE(entry, nullptr);
    for (size_t length = 0; length <= payload.size(); ++length) {
        // Exactly `length` bytes on the heap, so that the sanitizer sees any overread.
        std::unique_ptr<unsigned char[]> bytes(new unsigned char[length + (length == 0)]);
        if (length > 0)
            std::memcpy(bytes.get(), payload.data(), length);
        ConverterCall call;
        call.flags = flags;
        call.src = frame[14];
        call.dst = frame[15];
        s_data_cmd r = blank_record();
        const int status = call(entry->converter, bytes.get(), int(length), &r);
        // Only the whole payload must decode; a shorter one may decode (trailing fields optional)
        // or report too little payload, and any other status fails.
        if (length == payload.size()) {
            EXPECT_EQ(status, CONVERT_OK);
        } else {
            EXPECT_TRUE(status == CONVERT_OK || status == CONVERT_NOT_ENOUGHT_PAYLOAD_DATA)
                << "length " << length << " status " << status;
        }
    }
}

TEST_P(LineifGolden, TheTransmitterNeverWritesPastTheCapacityItIsGiven)
{
    const Golden& g = GetParam();
    const Bytes frame = from_hex(g.hex);
    const int size = int(frame.size()) - PROTO_FRAME_OVERHEAD;
    s_proto_dispatch dispatch;
    proto_dispatch_init(&dispatch);
    const unsigned short flags = static_cast<unsigned short>(frame[12] | frame[13] << 8);
    s_proto_transiver_event* entry =
        proto_find_event(&dispatch, g.sender, get_protocol_version(flags), PROTO_TRANS,
                         static_cast<std::uint16_t>(frame[10] | frame[11] << 8));
    ASSERT_NE(entry, nullptr);
    // Sixteen 0xEE bytes past the given capacity catch any write beyond it.
    const size_t guard = 16;
    // Capacities go up in steps of 2, since payloads are whole words, from 0 to one word more than
    // the golden payload.
    for (int capacity = 0; capacity <= size + 2; capacity += 2) {
        Bytes out(capacity + guard, 0xEE);
        s_data_cmd r = record_of(g);
        ConverterCall call;
        const int status = call(entry->converter, out.data(), capacity, &r);
        EXPECT_EQ(Bytes(out.begin() + capacity, out.end()), Bytes(guard, 0xEE))
            << "capacity " << capacity;
        EXPECT_LE(status, capacity);
        // Too small a buffer is refused, never cut (a version 1 analog radio
        // configuration alone has a shorter form without its serial ports).
        if (status < 0) {
            EXPECT_TRUE(status == CONVERT_NOT_ENOUGHT_MEMORY || status == CONVERT_ERROR)
                << "capacity " << capacity << " status " << status;
        } else if (capacity < size) {
            const s_data_cmd asked = record_of(g);
            EXPECT_TRUE(asked.stateMode == PROTO_STATE_MODE_RADIO && asked.stateProtocol == 0 &&
                        (asked.msgID == GW_SET_CONFIG || asked.msgID == ALI_SET_CONFIG))
                << "capacity " << capacity << " cut to " << status;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, LineifGolden, ::testing::ValuesIn(goldens), case_name);
