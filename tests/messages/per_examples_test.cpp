// The documented octets of the controller, monitoring and line-interface
// messages: each value encodes to exactly its octets in aligned PER and
// decodes back to an equal value. Values are built through the generated
// classes, as the gateway's code builds them.

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "asn1/coder_env.h"
#include "messages/hsp.h"
#include "messages/lgcp.h"
#include "messages/mon.h"
#include "messages/term.h"
#include "messages/zurkgw.h"
#include "tests/asn1/hex.h"

namespace {

using pertest::fromHex;
using pertest::toHex;

// Encodes in aligned PER into a vector. When ok is given, the result goes there and no expectation
// is recorded, so the failure tests can expect false. Without ok, a failed encode fails the test
// and prints the value.
std::vector<char> encode(ASN1::AbstractData const& value, bool* ok = nullptr)
{
    ASN1::CoderEnv env(ASN1::CoderEnv::PER);
    std::vector<char> octets;
    bool const encoded = ASN1::encode(value, &env, std::back_inserter(octets));
    if (ok)
        *ok = encoded;
    else
        EXPECT_TRUE(encoded) << value;
    return octets;
}

// A new value of the same type, decoded from the octets; null when they do not decode.
std::unique_ptr<ASN1::AbstractData> decode(ASN1::AbstractData const& like, std::vector<char> const& octets)
{
    ASN1::CoderEnv env(ASN1::CoderEnv::PER);
    // create builds a default value from like's type information, so the result has the same type
    // as like.
    std::unique_ptr<ASN1::AbstractData> value(ASN1::AbstractData::create(like.info()));
    if (!ASN1::decode(octets.data(), octets.data() + octets.size(), &env, *value, true))
        return nullptr;
    return value;
}

// A negative seq or slot leaves that optional field absent; select receives the command
// alternative and picks inside it.
LGCP::Message command(int seq, int slot, std::function<void(LGCP::Command&)> select)
{
    LGCP::Message message;
    if (seq >= 0)
        message.set_seq(seq);
    if (slot >= 0)
        message.set_slot(static_cast<unsigned>(slot));
    select(message.set_pdu().select_command());
    return message;
}

LGCP::Message response(int seq, int slot, LGCP::Response const& answer)
{
    LGCP::Message message;
    if (seq >= 0)
        message.set_seq(seq);
    if (slot >= 0)
        message.set_slot(static_cast<unsigned>(slot));
    // The given response is handed to select_response as the whole alternative's value.
    message.set_pdu().select_response(answer);
    return message;
}

struct Example {
    // Label shown by SCOPED_TRACE when an example fails.
    char const* name;
    // Builds a fresh value on every call, so each test run works on its own object.
    std::function<std::unique_ptr<ASN1::AbstractData>()> make;
    // The expected octets in the same uppercase hex that toHex writes.
    char const* octets;
};

template <class T>
std::unique_ptr<ASN1::AbstractData> owned(T const& value)
{
    // clone goes through the AbstractData base, so values of every type fit one vector of
    // examples.
    return std::unique_ptr<ASN1::AbstractData>(value.clone());
}

std::vector<Example> const& examples()
{
    // Built once, on the first call, and shared by every later call.
    static std::vector<Example> const cases = {
        {"ping command, seq 1", [] { return owned(command(1, -1, [](LGCP::Command& c) { c.select_ping(); })); },
         "80010118"},
        {"success response", [] { return owned(response(1, -1, LGCP::Response(LGCP::Response::success::id, ASN1::Null()))); },
         "80010140"},
        {"error response unexpectedMsgType",
         [] { return owned(response(1, -1, LGCP::Response(LGCP::Response::error::id, LGCP::ErrorCause::unexpectedMsgType))); },
         "80010164"},
        {"destroy for slot 5", [] { return owned(command(-1, 5, [](LGCP::Command& c) { c.select_destroy(); })); },
         "4000050A"},
        {"error invalidSlot with seq and slot",
         [] { return owned(response(7, 3, LGCP::Response(LGCP::Response::error::id, LGCP::ErrorCause::invalidSlot))); },
         "C00107000362"},
        {"tone code dtmfDone, an extension alternative",
         [] {
             LGCP::TonecCode code;
             // An extension alternative, selected like a root one.
             code.select_dtmfDone();
             return owned(code);
         },
         "800100"},
        {"selcal signal, the last root alternative",
         [] {
             LGCP::Signal signal;
             signal.select_selcal().set_in_progress(true);
             return owned(signal);
         },
         "59"},
        {"receiver signal of a stream that stops",
         [] {
             LGCP::Signal signal;
             signal.select_receiver().select_inactive();
             return owned(signal);
         },
         "24"},
        {"receiver signal of a stream that starts",
         [] {
             LGCP::Signal signal;
             signal.select_receiver().select_active(5);
             return owned(signal);
         },
         "260105"},
        {"signal-detector event", [] {
             LGCP::SDEvent event;
             event.set_sd_rx(true);
             return owned(event);
         },
         "C0"},
        {"selcal ioctl, six index bits after the extension bit",
         [] {
             LGCP::IoctlParams params;
             // Only the signs field is set; the octets fix how it is laid out after the extension
             // bit.
             params.select_selcal().set_signs("ab");
             return owned(params);
         },
         "4A026162"},
        {"translateDTMF without its four optional values", [] { return owned(LGCP::TranslateDtmfParams()); }, "0000"},
        {"RTP parameters without any optional field",
         [] {
             TERM::RtpParams params;
             params.set_dhost().set_iaddr("1.2.3.4");
             params.set_dhost().set_port(4000);
             return owned(params);
         },
         "000007312E322E332E340FA0"},
        {"RTP parameters with the highest ssrc",
         [] {
             TERM::RtpParams params;
             params.set_payload(TERM::Payload::ptG729);
             params.set_dhost().set_iaddr("1.2.3.4");
             params.set_dhost().set_port(4000);
             // 4294967295 is the largest 32-bit unsigned value, the top of the ssrc range.
             params.set_ssrc(4294967295u);
             return owned(params);
         },
         "002607312E322E332E340FA0C0FFFFFFFF"},
        {"radio command record of gw-set-rv",
         [] {
             TERM::RadioFlags flags;
             flags.set_prio(1);
             flags.set_ptt(true);
             flags.set_rv(true);
             flags.set_selcall(3);
             flags.set_li(511);
             TERM::RadioCommandGWSetFlags record;
             record.set_flags(flags);
             // The flags record is copied into the alternative by the tagged constructor.
             return owned(TERM::RadioModifierParams(TERM::RadioModifierParams::gw_set_rv::id, record));
         },
         "180101816001FF"},
        {"terminal parameters with one extension addition, short bit map",
         [] {
             TERM::TermParams params;
             // traceLevel is the only extension addition present, so the bit map is written only
             // as far as it.
             params.set_traceLevel(3);
             return owned(params);
         },
         "8002020103"},
        {"monitoring ping", [] {
             MON::Message message;
             message.set_pdu().select_command().select_ping();
             return owned(message);
         },
         "18"},
        {"trap receiver without a port", [] {
             MON::SnmpTrapsink sink;
             sink.set_host("h");
             return owned(sink);
         },
         "000168"},
        {"standby state speak", [] { return owned(HSP::StandbyState(HSP::StandbyState::speak)); }, "10"},
        {"message identifier 4097 in 0..13056", [] { return owned(ZURKGW::ProtoZurkMsgID(ZURKGW::ProtoZurkMsgID::gw_get_id)); },
         "001001"},
        {"keep-alive packet",
         [] {
             ZURKGW::ProtoZurkPacket packet;
             packet.set_msgLength(12);
             packet.set_msgSeqNum(1);
             packet.set_msgID(ZURKGW::ProtoZurkMsgID::gw_keep_alive);
             packet.set_stateMode(ZURKGW::ProtoZurkMode::radio);
             packet.set_dstAddr(ZURKGW::ProtoZurkAddress::ali);
             packet.set_dstChannel(2);
             packet.set_payload().select_gw_keep_alive().select_keep_alive_v1();
             ZURKGW::ProtoZurkPackets packets;
             // The packet is copied into the list; the local goes out of scope afterwards.
             packets.set_packets().push_back(packet);
             return owned(packets);
         },
         "000100010C01010010020401000001006001020200"},
        {"no packet", [] { return owned(ZURKGW::ProtoZurkPackets()); }, "0000"},
        {"analog GGS keep-alive, extensible without additions",
         [] {
             ZURKGW::ProtoZurkPacketPayloadGgsAnalogKeepAliveV1 keepAlive;
             keepAlive.set_id(5);
             return owned(keepAlive);
         },
         "000105"},
        {"DCON signalling ats-qsig",
         [] {
             return owned(ZURKGW::ProtoZurkPacketPayloadDconChannelSignalingDigitalV1(
                 ZURKGW::ProtoZurkPacketPayloadDconChannelSignalingDigitalV1::ats_qsig::id, ASN1::Null()));
         },
         "40"},
        {"analog signalling dzh1",
         [] {
             ZURKGW::ProtoZurkPacketPayloadGgsChannelSignalingAnalog signalling;
             ZURKGW::GGSSignalingAnalog& dzh1 = signalling.select_dzh1();
             dzh1.set_agc(true);
             dzh1.set_duplex(true);
             return owned(signalling);
         },
         "6B"},
        {"analog signalling none",
         [] {
             return owned(ZURKGW::ProtoZurkPacketPayloadGgsChannelSignalingAnalog(
                 ZURKGW::ProtoZurkPacketPayloadGgsChannelSignalingAnalog::none::id, ASN1::Null()));
         },
         "00"},
        {"gain identifier fake=255", [] {
             return owned(ZURKGW::ProtoZurkAnalogGainIDV1(ZURKGW::ProtoZurkAnalogGainIDV1::fake));
         },
         "00FF"},
        {"file-transfer acknowledgement without payload", [] { return owned(ZURKGW::ProtoZurkPacketP1SrvAckPayload()); },
         "00"},
        {"file-transfer acknowledgement of a loaded block",
         [] {
             ZURKGW::ProtoZurkPacketP1SrvAckPayload ack;
             ack.set_p1_file_load().set_data_processed(1);
             ack.set_p1_file_load().set_block_number(2);
             return owned(ack);
         },
         "2001010102"},
    };
    return cases;
}

TEST(MessageOctets, EveryDocumentedExampleEncodesToItsOctetsAndDecodesBack)
{
    for (Example const& example : examples()) {
        SCOPED_TRACE(example.name);
        std::unique_ptr<ASN1::AbstractData> value = example.make();
        // Each example must encode to its octets, decode back to a value that compares equal, and
        // re-encode to the same octets. The last step shows the decoder rebuilt everything that
        // encoding depends on.
        std::vector<char> const octets = encode(*value);
        EXPECT_EQ(toHex(octets), example.octets);
        std::unique_ptr<ASN1::AbstractData> back = decode(*value, fromHex(example.octets));
        ASSERT_TRUE(back);
        // compare returns 0 for equal values; on a mismatch the decoded value is printed.
        EXPECT_EQ(back->compare(*value), 0) << *back;
        EXPECT_EQ(toHex(encode(*back)), example.octets);
    }
}

TEST(MessageOctets, AnOmittedFieldIsNotCodedAndComesBackWithItsValue)
{
    LGCP::Message message = command(7, -1, [](LGCP::Command& c) { c.select_ping(); });
    message.omit_seq();
    // The omitted seq is not coded at all; set_seq() then restores 7, and the next encoding
    // carries it again.
    EXPECT_EQ(toHex(encode(message)), "0600");
    message.set_seq();
    EXPECT_EQ(toHex(encode(message)), "80010718");
}

TEST(MessageOctets, ValuesOutsideWhatTheMessagesCanCarryDoNotEncode)
{
    struct Case {
        char const* name;
        std::function<std::unique_ptr<ASN1::AbstractData>()> make;
    };
    // Each case is either out of its range or misses a required selection, so encoding must fail.
    Case const cases[] = {
        {"slot number 1024", [] { return owned(command(1, 1024, [](LGCP::Command& c) { c.select_ping(); })); }},
        {"a command with nothing selected", [] { return owned(command(1, 2, [](LGCP::Command&) {})); }},
        {"radio standby not-use (-1)",
         [] {
             TERM::RadioCommandGWSetStandby standby;
             // not_use is -1, a number the state field's encoding cannot carry.
             standby.set_state(TERM::RadioStandby::not_use);
             return owned(standby);
         }},
        {"a GGS channel without signalling", [] { return owned(ZURKGW::ProtoZurkPacketPayloadGgsChannelDigitalV2()); }},
    };
    for (Case const& c : cases) {
        bool ok = true;
        // Passing ok keeps the expected failure from counting as a test failure; the octets must
        // stay empty as well.
        std::vector<char> const octets = encode(*c.make(), &ok);
        EXPECT_FALSE(ok) << c.name;
        EXPECT_TRUE(octets.empty()) << c.name;
    }
}

TEST(MessageOctets, ANumberAboveAnExtensibleEnumerationsRootTravelsAsAnExtensionValue)
{
    // 5 is a number above the root items, stored without a check.
    ZURKGW::ProtoZurkAddress address(ZURKGW::ProtoZurkAddress::NamedNumber(5));
    std::vector<char> const octets = encode(address);
    // The extension bit, 5 + 1 as a normally small number, then 5 in 0..5.
    EXPECT_EQ(toHex(octets), "86A0");
    std::unique_ptr<ASN1::AbstractData> back = decode(address, octets);
    ASSERT_TRUE(back);
    // The decoded value is read through the ENUMERATED base and keeps the number 5.
    EXPECT_EQ(static_cast<ASN1::ENUMERATED const&>(*back).asInt(), 5);
}

TEST(MessageOctets, ListsLongerThanTheDecoderTakesAreRefused)
{
    // Both lengths encode, but the decoder takes at most 128 elements in this list, so only 128
    // comes back.
    for (unsigned n : {128u, 129u}) {
        TERM::ModemParams params;
        for (unsigned i = 0; i < n; ++i)
            params.set_execargs().push_back(ASN1::IA5String("a"));
        std::unique_ptr<ASN1::AbstractData> back = decode(params, encode(params));
        EXPECT_EQ(back != nullptr, n <= 128) << n << " elements";
    }
}

// A protoZurk command of 128 packets, each a PTT command with `values` numbers:
// every list within its own bound, the whole far beyond what a peer sends.
LGCP::Message nestedProtoZurk(unsigned values)
{
    // values is captured by reference; the lambda runs inside command before it returns.
    LGCP::Message message = command(1, -1, [&](LGCP::Command& c) {
        ZURKGW::ProtoZurkPackets& packets = c.select_protoZurk();
        // One packet is filled once and then copied 128 times into the list.
        ZURKGW::ProtoZurkPacket packet;
        ZURKGW::ProtoZurkPacketPayloadGWRadPTTCmd& ptt = packet.set_payload().select_gw_rad_ptt_on();
        for (unsigned i = 0; i < values; ++i)
            ptt.set_payload().push_back(ASN1::INTEGER(1000 + int(i), &ASN1::INTEGER::theInfo));
        for (unsigned i = 0; i < 128; ++i)
            packets.set_packets().push_back(packet);
    });
    return message;
}

TEST(MessageOctets, OneDecodeBuildsAtMostTheEnvironmentsElementLimit)
{
    ASN1::CoderEnv env(ASN1::CoderEnv::PER);
    // A new environment starts at the library's default element limit.
    EXPECT_EQ(env.get_decodeElementLimit(), ASN1::DefaultDecodeElementLimit);
    // Each packet is a list element with 11 fields, a payload alternative and
    // its 2 fields: 15 components besides the numbers; the message has 5 more
    // (seq, pdu, command, protoZurk, packets).
    struct Case { unsigned values; bool decodes; };
    // With 14 numbers the frame holds 5 + 128 × (15 + 14) = 3717 components and decodes; with 128
    // it holds 18309 and fails. So the default limit lies from 3717 to 18308.
    for (Case c : {Case{14, true}, Case{128, false}}) {
        std::vector<char> const octets = encode(nestedProtoZurk(c.values));
        LGCP::Message back;
        EXPECT_EQ(ASN1::decode(octets.data(), octets.data() + octets.size(), &env, back, true), c.decodes)
            << c.values << " numbers per packet, " << octets.size() << " octets";
    }

    // The whole 128 x 128 frame goes through only with a limit that covers it,
    // and one component less fails it.
    std::vector<char> const octets = encode(nestedProtoZurk(128));
    // 5 + 128 × 143 = 18309 components in all.
    unsigned const components = 5 + 128 * (15 + 128);
    LGCP::Message back;
    // A limit exactly equal to the count lets the frame through, and the result equals a freshly
    // built value.
    env.set_decodeElementLimit(components);
    EXPECT_TRUE(ASN1::decode(octets.data(), octets.data() + octets.size(), &env, back, true));
    EXPECT_EQ(back, nestedProtoZurk(128));
    // One below the count, 18308, refuses the same octets.
    env.set_decodeElementLimit(components - 1);
    EXPECT_FALSE(ASN1::decode(octets.data(), octets.data() + octets.size(), &env, back, true));
}

} // namespace
