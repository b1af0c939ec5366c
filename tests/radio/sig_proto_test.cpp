/*
 * Tests the sig_proto codec against golden wire packets, and checks its setters, predicates,
 * comparisons, name tables, queue set-up and text dumps. recordOf builds a record through the
 * setters, pack packs it into a buffer with a guard octet past the given size, and filled gives a
 * record of 0xA5 octets so that fields unpack leaves alone can be seen. Each golden packet is a
 * parameter of the GoldenPackets suite, which checks packing, unpacking, the shortest accepted
 * input and the smallest accepted buffer.
 */
#include "radio/sig_proto.h"
#include "tests/radio/radio_test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Octets = std::vector<unsigned char>;

using Golden = GoldenPacket;

// Bound once to the static table, so the suite instantiation and the coverage test read the same
// packets.
const std::vector<Golden>& golden = goldenPackets();

in_addr inAddr(const char* dotted)
{
    in_addr a;
    a.s_addr = addressOf(dotted);
    return a;
}

// The record of a golden case, built through the setters.
sig_proto recordOf(const Golden& g)
{
    sig_proto p;
    sig_proto_init(&p);
    p.type = g.type;
    // The arguments are priority, then flags t, p, r, s, b, rv, sh, pw, rs, c, then status. The
    // setters test depends on pw coming before rs.
    sig_proto_set_base(&p, int(g.priority), int(g.t), int(g.p), int(g.r), int(g.s), int(g.b), int(g.rv), int(g.sh),
                       int(g.pw), int(g.rs), int(g.c), int(g.status));
    const char* cid = g.callerId;
    // Only the payload setters of types with a payload are called. Flag types and unknown types
    // keep a header-only record.
    switch (g.type) {
    case GW_ADJUST_CHAN: sig_proto_set_gw_adjust_chan(&p, g.id, g.freq); break;
    case GW_SEL_CALL: sig_proto_set_gw_selcall(&p, cid, g.callerIdLength); break;
    case GW_SELECT_RC_CHAN: sig_proto_set_gw_select_rc_chan(&p, g.interface, g.channel); break;
    case GW_ADJUST_SQUELSHE: sig_proto_set_gw_adjust_squelsh(&p, g.squelsh); break;
    case GW_ADJUST_RTE: sig_proto_set_gw_adjust_rte(&p, g.rte); break;
    case GW_ADJUST_STANDBY: sig_proto_set_gw_adjust_standby(&p, g.state); break;
    case WM_TRANS: sig_proto_set_wm_transmite(&p, inAddr(g.address), g.ssrc); break;
    case WM_RADIO_QUALITY: sig_proto_set_wm_radio_quality(&p, g.quality); break;
    case WM_CHAN: sig_proto_set_wm_chan(&p, g.id, g.freq, g.squelsh, g.rte); break;
    case WM_SEL_CALL_TRANS:
        sig_proto_set_wm_selcall_transmite(&p, inAddr(g.address), g.ssrc, cid, g.callerIdLength);
        break;
    case WM_SELECT_RC_CHAN: sig_proto_set_wm_select_rc_chan(&p, g.interface, g.channel); break;
    case WM_STANDBY: sig_proto_set_wm_standby(&p, g.state, g.group, g.receiver); break;
    default: break;
    }
    return p;
}

Octets pack(sig_proto p, int size = sig_proto_buffer_size)
{
    // One extra octet of 0xEE lies past the size handed to pack, and it must still be 0xEE
    // afterwards. A result of 0 or less gives an empty vector.
    Octets buffer(size_t(size) + 1, 0xEE);
    int n = sig_proto_pack(&p, buffer.data(), size);
    EXPECT_EQ(buffer[size_t(size)], 0xEE) << "written past the buffer";
    if (n <= 0)
        return {};
    return Octets(buffer.begin(), buffer.begin() + n);
}

// A record whose every octet is set, so that what unpack leaves alone shows.
sig_proto filled()
{
    sig_proto p;
    std::memset(&p, 0xA5, sizeof p);
    return p;
}

class GoldenPackets : public ::testing::TestWithParam<Golden> {};

TEST_P(GoldenPackets, PackToTheOctetsOfTheWireLayout)
{
    EXPECT_EQ(pack(recordOf(GetParam())), GetParam().octets);
}

TEST_P(GoldenPackets, UnpackToTheFieldsAndPackAgainToTheSameOctets)
{
    const Golden& g = GetParam();
    sig_proto p = filled();
    // The sender fields are set before unpacking and must come out unchanged.
    p.sender_addr = addressOf("192.0.2.7");
    p.sender_ssrc = 77;
    ASSERT_EQ(sig_proto_unpack(&p, g.octets.data(), int(g.octets.size())), 0);

    EXPECT_EQ(p.type, g.type);
    EXPECT_EQ(p.priority, g.priority);
    EXPECT_EQ(p.flag_t, g.t);
    EXPECT_EQ(p.flag_p, g.p);
    EXPECT_EQ(p.flag_r, g.r);
    EXPECT_EQ(p.flag_s, g.s);
    EXPECT_EQ(p.flag_b, g.b);
    EXPECT_EQ(p.flag_rv, g.rv);
    EXPECT_EQ(p.flag_sh, g.sh);
    EXPECT_EQ(p.flag_pw, g.pw);
    EXPECT_EQ(p.flag_rs, g.rs);
    EXPECT_EQ(p.flag_c, g.c);
    EXPECT_EQ(p.status, g.status);
    EXPECT_EQ(p.sender_addr, addressOf("192.0.2.7")) << "the sender travels on no wire";
    EXPECT_EQ(p.sender_ssrc, 77u);

    switch (g.type) {
    case GW_ADJUST_CHAN:
        EXPECT_EQ(p.gw_adjust_chan.id, g.id);
        EXPECT_EQ(p.gw_adjust_chan.freq, g.freq);
        break;
    case GW_SEL_CALL:
        EXPECT_EQ(p.gw_sel_call.callerID_length, g.callerIdLength);
        EXPECT_EQ(0, std::memcmp(p.gw_sel_call.callerID, g.callerId, g.callerIdLength));
        break;
    case GW_SELECT_RC_CHAN:
        EXPECT_EQ(p.gw_select_rc_chan.interface, g.interface);
        EXPECT_EQ(p.gw_select_rc_chan.channel, g.channel);
        break;
    case GW_ADJUST_SQUELSHE: EXPECT_EQ(p.gw_adjust_squelsh.squelsh, g.squelsh); break;
    case GW_ADJUST_RTE: EXPECT_EQ(p.gw_adjust_rte.rte, g.rte); break;
    case GW_ADJUST_STANDBY: EXPECT_EQ(p.gw_adjust_standby.state, g.state); break;
    case WM_TRANS:
        EXPECT_EQ(p.wm_trans.session_addr, addressOf(g.address));
        EXPECT_EQ(p.wm_trans.ssrc, g.ssrc);
        break;
    case WM_RADIO_QUALITY: EXPECT_EQ(p.wm_radio_quality.radio_quality, g.quality); break;
    case WM_CHAN:
        EXPECT_EQ(p.wm_chan.id, g.id);
        EXPECT_EQ(p.wm_chan.freq, g.freq);
        EXPECT_EQ(p.wm_chan.squelsh, g.squelsh);
        EXPECT_EQ(p.wm_chan.rte, g.rte);
        break;
    case WM_SEL_CALL_TRANS:
        EXPECT_EQ(p.wm_sel_call_trans.session_addr, addressOf(g.address));
        EXPECT_EQ(p.wm_sel_call_trans.ssrc, g.ssrc);
        EXPECT_EQ(p.wm_sel_call_trans.callerID_length, g.callerIdLength);
        EXPECT_EQ(0, std::memcmp(p.wm_sel_call_trans.callerID, g.callerId, g.callerIdLength));
        break;
    case WM_SELECT_RC_CHAN:
        EXPECT_EQ(p.wm_select_rc_chan.interface, g.interface);
        EXPECT_EQ(p.wm_select_rc_chan.channel, g.channel);
        break;
    case WM_STANDBY:
        EXPECT_EQ(p.wm_standby.state, g.state);
        EXPECT_EQ(p.wm_standby.group, g.group);
        EXPECT_EQ(p.wm_standby.receiver_state, g.receiver);
        break;
    default: break;
    }

    // The caller-ID areas are not cleared by unpack; everything else that
    // the wire carries packs back octet for octet.
    sig_proto again;
    // The record is initialised first, because unpack leaves the caller-ID area beyond the
    // received text as it was.
    sig_proto_init(&again);
    ASSERT_EQ(sig_proto_unpack(&again, g.octets.data(), int(g.octets.size())), 0);
    EXPECT_EQ(pack(again), g.octets);
}

TEST_P(GoldenPackets, UnpackRefusesEveryShorterLengthAndLeavesTheRecord)
{
    const Golden& g = GetParam();
    // Every prefix length from 0 to the full packet is tried. Below need the result is
    // SIG_PROTO_TOO_SHORT and the record is unchanged octet for octet; from need on, unpack
    // succeeds.
    for (int length = 0; length <= int(g.octets.size()); ++length) {
        sig_proto p = filled();
        const sig_proto before = p;
        int result = sig_proto_unpack(&p, g.octets.data(), length);
        if (length < g.need) {
            EXPECT_EQ(result, SIG_PROTO_TOO_SHORT) << "length " << length;
            EXPECT_EQ(0, std::memcmp(&p, &before, sizeof p)) << "length " << length;
        } else {
            EXPECT_EQ(result, 0) << "length " << length;
        }
    }
}

TEST_P(GoldenPackets, PackRefusesEveryBufferBelowTheRoomOfItsType)
{
    const Golden& g = GetParam();
    const sig_proto p = recordOf(g);
    // Buffer sizes run from 0 to one past room, each with a guard octet. Below 4 nothing is
    // written. From 4 up to below room the buffer is zeroed and only the four header octets are
    // copied in. From room on the golden octets come out and the result is their count.
    for (int size = 0; size <= g.room + 1; ++size) {
        Octets buffer(size_t(size) + 1, 0xEE);
        sig_proto copy = p;
        int result = sig_proto_pack(&copy, buffer.data(), size);
        EXPECT_EQ(buffer[size_t(size)], 0xEE) << "size " << size;
        if (size < 4) {
            EXPECT_EQ(result, SIG_PROTO_TOO_SHORT);
            EXPECT_EQ(Octets(buffer.begin(), buffer.end() - 1), Octets(size_t(size), 0xEE)) << "untouched";
        } else if (size < g.room) {
            EXPECT_EQ(result, SIG_PROTO_TOO_SHORT) << "size " << size;
            Octets expected(size_t(size), 0);
            std::copy(g.octets.begin(), g.octets.begin() + 4, expected.begin());
            EXPECT_EQ(Octets(buffer.begin(), buffer.end() - 1), expected) << "cleared, header written";
        } else {
            ASSERT_EQ(result, int(g.octets.size())) << "size " << size;
            EXPECT_EQ(Octets(buffer.begin(), buffer.begin() + result), g.octets);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryType, GoldenPackets, ::testing::ValuesIn(golden),
                         [](const ::testing::TestParamInfo<Golden>& info) { return std::string(info.param.name); });

TEST(SigProtoCodec, GoldenCasesCoverEveryType)
{
    // The twenty known types are 1 to 13 and 129 to 135, and each must appear in at least one
    // golden case.
    const uint32_t types[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 129, 130, 131, 132, 133, 134, 135};
    for (uint32_t type : types) {
        bool found = false;
        for (const Golden& g : golden)
            found = found || g.type == type;
        EXPECT_TRUE(found) << type;
    }
}

TEST(SigProtoCodec, CallerIdLengthsPackToTheirPaddedSizes)
{
    struct Case {
        uint32_t type;
        unsigned char length;
        size_t packed;
    } const cases[] = {
        {GW_SEL_CALL, 0, 8}, {GW_SEL_CALL, 3, 8}, {GW_SEL_CALL, 4, 12}, {GW_SEL_CALL, 255, 260},
        {WM_SEL_CALL_TRANS, 0, 16}, {WM_SEL_CALL_TRANS, 3, 16}, {WM_SEL_CALL_TRANS, 4, 20},
    };
    // Each size is 4 header octets, one length octet and L text octets, rounded up to a multiple
    // of 4; WM_SEL_CALL_TRANS adds 4 address and 4 SSRC octets. For GW_SEL_CALL, L = 4 gives 9,
    // padded to 12, and L = 255 gives exactly 260. For WM_SEL_CALL_TRANS, L = 4 gives 17, padded
    // to 20.
    const std::string text(255, 'x');
    for (const Case& c : cases) {
        sig_proto p;
        sig_proto_init(&p);
        p.type = c.type;
        if (c.type == GW_SEL_CALL)
            sig_proto_set_gw_selcall(&p, text.c_str(), c.length);
        else
            sig_proto_set_wm_selcall_transmite(&p, inAddr("1.2.3.4"), 5, text.c_str(), c.length);
        EXPECT_EQ(pack(p).size(), c.packed) << c.type << " L=" << int(c.length);
    }
}

TEST(SigProtoCodec, CallerIdRoomIsCheckedAsForTheLongerPacket)
{
    // The room asked for is L + 12, four octets more than the packet has.
    sig_proto p;
    sig_proto_init(&p);
    p.type = GW_SEL_CALL;
    unsigned char buffer[12];
    // With L = 0 the packet is 8 octets but the room is 0 + 12. So a buffer of 11 is refused, and
    // a buffer of 12 is accepted with 8 octets written.
    EXPECT_EQ(sig_proto_pack(&p, buffer, 11), SIG_PROTO_TOO_SHORT);
    EXPECT_EQ(sig_proto_pack(&p, buffer, 12), 8);
}

TEST(SigProtoCodec, AddressOctetsAreReversedOnTheWire)
{
    const unsigned char wire[] = {WM_TRANS, 0, 0, 0, 3, 2, 1, 10, 0x11, 0x22, 0x33, 0x44};
    sig_proto p;
    sig_proto_init(&p);
    ASSERT_EQ(sig_proto_unpack(&p, wire, sizeof wire), 0);
    char text[INET_ADDRSTRLEN];
    in_addr a;
    a.s_addr = p.wm_trans.session_addr;
    EXPECT_STREQ(inet_ntop(AF_INET, &a, text, sizeof text), "10.1.2.3");
    EXPECT_EQ(p.wm_trans.ssrc, 0x11223344u);
    EXPECT_EQ(pack(p), Octets(std::begin(wire), std::end(wire)));
    // The board is big-endian and this machine little-endian: the answer is
    // the compiler's own for the host it builds for.
    EXPECT_EQ(is_little_endian(), __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 1 : 0);
}

TEST(SigProtoCodec, TypesOutsideTheTwentyPackAsAHeaderAndDoNotUnpack)
{
    // Types 0, 14, 128, 136, 200 and 255 lie outside the twenty. Packing writes only the four
    // header octets, and a set flag_p shows as 0x04 in the second octet.
    for (uint32_t type : {0u, 14u, 128u, 136u, 200u, 255u}) {
        sig_proto p;
        sig_proto_init(&p);
        p.type = type;
        p.flag_p = 1;
        EXPECT_EQ(pack(p), (Octets{static_cast<unsigned char>(type), 0x04, 0, 0}));

        const unsigned char wire[] = {static_cast<unsigned char>(type), 0xFF, 0xFF, 0xFF, 1, 2, 3, 4};
        sig_proto record = filled();
        sig_proto expected = record;
        expected.type = type;
        // Unpacking such a type stores the type and nothing else, and returns SIG_PROTO_BAD_TYPE.
        EXPECT_EQ(sig_proto_unpack(&record, wire, sizeof wire), SIG_PROTO_BAD_TYPE);
        EXPECT_EQ(0, std::memcmp(&record, &expected, sizeof record)) << "only the type changes";
    }
}

TEST(SigProtoCodec, HeaderFieldsAreMaskedToTheirWidths)
{
    sig_proto p;
    sig_proto_init(&p);
    // 0x100 | GW_FLAG does not fit the one type octet, so only GW_FLAG is sent. Priority 16,
    // status 512, flag_c 5 and the flag values 2 and 3 must likewise be cut to their field widths.
    p.type = 0x100 | GW_FLAG;
    p.priority = 16;
    p.status = 512;
    p.flag_c = 5;
    p.flag_p = 2;
    p.flag_t = 3;
    EXPECT_EQ(pack(p), (Octets{GW_FLAG, 0x08, 0x00, 0x02}));
}

TEST(SigProtoCodec, UnpackIgnoresOctetsBeyondWhatTheTypeNeeds)
{
    // Twenty octets are given, and the trailing 0xFF octets lie beyond what WM_CHAN reads, so they
    // do not change the result.
    unsigned char wmChan[20] = {WM_CHAN, 0, 0, 0, 0, 0, 0, 9, 0x43, 0x11, 0x80, 0, 1, 2, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    sig_proto p;
    sig_proto_init(&p);
    ASSERT_EQ(sig_proto_unpack(&p, wmChan, sizeof wmChan), 0);
    EXPECT_EQ(p.wm_chan.id, 9u);
    EXPECT_EQ(p.wm_chan.freq, 145.5f);

    // A caller ID without padding octets is accepted: length 2 followed by exactly two text
    // octets.
    const unsigned char unpadded[] = {GW_SEL_CALL, 0, 0, 0, 2, 'h', 'i'};
    sig_proto_init(&p);
    ASSERT_EQ(sig_proto_unpack(&p, unpadded, sizeof unpadded), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(p.gw_sel_call.callerID), "hi");

    // A length of 10 is announced but only 7 text octets follow, so unpack refuses the packet.
    const unsigned char cut[12] = {GW_SEL_CALL, 0, 0, 0, 10, 'a', 'b', 'c', 'd', 'e', 'f', 'g'};
    EXPECT_EQ(sig_proto_unpack(&p, cut, sizeof cut), SIG_PROTO_TOO_SHORT);
}

TEST(SigProtoCodec, NullArgumentsAreRefused)
{
    sig_proto p;
    sig_proto_init(&p);
    unsigned char buffer[16] = {GW_FLAG, 0, 0, 0};
    // Pack answers null arguments with 0 octets written, and unpack with SIG_PROTO_NULL_ARGUMENT.
    // The setters and the predicate give 0, and the comparisons give -1.
    EXPECT_EQ(sig_proto_pack(nullptr, buffer, 16), 0);
    EXPECT_EQ(sig_proto_pack(&p, nullptr, 16), 0);
    EXPECT_EQ(sig_proto_unpack(nullptr, buffer, 16), SIG_PROTO_NULL_ARGUMENT);
    EXPECT_EQ(sig_proto_unpack(&p, nullptr, 16), SIG_PROTO_NULL_ARGUMENT);
    EXPECT_EQ(sig_proto_init(nullptr), 0);
    EXPECT_EQ(sig_proto_set_base(nullptr, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1), 0);
    EXPECT_EQ(sig_proto_set_gw_selcall(nullptr, "x", 1), 0);
    EXPECT_EQ(sig_proto_is_ptt_command(nullptr), 0);
    EXPECT_EQ(cmp_sig_proto_header(&p, nullptr), -1);
    EXPECT_EQ(cmp_sig_proto(nullptr, &p), -1);
    EXPECT_EQ(cmp_sig_proto_flags(nullptr, nullptr), -1);
}

// ---- Setters.

TEST(SigProtoSetters, NegativeArgumentsLeaveTheirFieldsAndTheTypeStays)
{
    sig_proto p;
    sig_proto_init(&p);
    p.type = WM_FLAG;
    sig_proto_set_base(&p, 9, 1, 1, 1, 1, 1, 1, 1, 1, 0, 2, 300);
    // Negative arguments leave their fields alone: priority stays 9, flag_p and flag_pw stay 1,
    // and flag_c and status keep 2 and 300. The 0 for flag_t and the 1 for flag_rs are written,
    // and set_base never touches the type.
    sig_proto_set_base(&p, -1, 0, -1, -1, -1, -1, -1, -1, -1, 1, -1, -1);
    EXPECT_EQ(p.type, uint32_t(WM_FLAG));
    EXPECT_EQ(p.priority, 9u);
    EXPECT_EQ(p.flag_t, 0u);
    EXPECT_EQ(p.flag_p, 1u);
    EXPECT_EQ(p.flag_pw, 1u) << "pw comes before rs among the arguments";
    EXPECT_EQ(p.flag_rs, 1u);
    EXPECT_EQ(p.flag_c, 2u);
    EXPECT_EQ(p.status, 300u);
    // sig_proto_set_ptt follows the same rule: -1 keeps flag_p, and 0 clears it.
    sig_proto_set_ptt(&p, -1);
    EXPECT_EQ(p.flag_p, 1u);
    sig_proto_set_ptt(&p, 0);
    EXPECT_EQ(p.flag_p, 0u);
}

TEST(SigProtoSetters, CallerIdIsClearedCopiedAndTerminated)
{
    sig_proto p;
    // The 0x5A fill shows that the setter clears the whole caller-ID area, since octet 255 ends as
    // 0.
    std::memset(&p, 0x5A, sizeof p);
    // Only the first length octets of the text are taken, so "12345" with length 3 leaves "123".
    sig_proto_set_gw_selcall(&p, "12345", 3);
    EXPECT_EQ(p.gw_sel_call.callerID_length, 3);
    EXPECT_STREQ(reinterpret_cast<const char*>(p.gw_sel_call.callerID), "123");
    EXPECT_EQ(p.gw_sel_call.callerID[255], 0);

    // A null text gives length 0 whatever length is passed, while the address and SSRC are still
    // set.
    sig_proto_set_wm_selcall_transmite(&p, inAddr("10.1.2.3"), 7, nullptr, 9);
    EXPECT_EQ(p.wm_sel_call_trans.callerID_length, 0);
    EXPECT_EQ(p.wm_sel_call_trans.callerID[0], 0);
    EXPECT_EQ(p.wm_sel_call_trans.ssrc, 7u);
}

// ---- Predicates, comparisons, names, queue.

TEST(SigProtoTables, PttTypesAreTheSixThatClaimTheRadio)
{
    // Across every one-octet type, exactly 1, 3, 9, 129, 130 and 133 are PTT commands, matching
    // isPTTCommand in the state tests.
    for (uint32_t type = 0; type < 256; ++type) {
        sig_proto p;
        sig_proto_init(&p);
        p.type = type;
        bool ptt = type == 1 || type == 3 || type == 9 || type == 129 || type == 130 || type == 133;
        EXPECT_EQ(sig_proto_is_ptt_command(&p), ptt ? 1 : 0) << type;
    }
}

TEST(SigProtoTables, HeaderComparisonLooksAtTypeAndSenderOnly)
{
    sig_proto a, b;
    sig_proto_init(&a);
    a.type = WM_CHAN;
    a.sender_addr = addressOf("10.0.0.1");
    a.sender_ssrc = 5;
    b = a;
    sig_proto_set_wm_chan(&b, 9, 1.5f, 1, 2);
    b.flag_p = 1;
    // The header comparison sees only the type, the sender address and the sender SSRC.
    // Differences in payload and flag_p leave it at 0, although cmp_sig_proto and
    // cmp_sig_proto_flags see them. A sender address difference shows only in the header
    // comparison; an SSRC difference returns 1 and a type difference returns -2.
    EXPECT_EQ(cmp_sig_proto_header(&a, &b), 0);
    EXPECT_NE(cmp_sig_proto(&a, &b), 0);
    EXPECT_NE(cmp_sig_proto_flags(&a, &b), 0);
    b.flag_p = 0;
    EXPECT_EQ(cmp_sig_proto_flags(&a, &b), 0) << "payloads are not flags";

    b = a;
    b.sender_addr = addressOf("10.0.0.2");
    EXPECT_NE(cmp_sig_proto_header(&a, &b), 0);
    EXPECT_EQ(cmp_sig_proto(&a, &b), 0) << "the sender is not dumped";
    b = a;
    b.sender_ssrc = 6;
    EXPECT_EQ(cmp_sig_proto_header(&a, &b), 1);
    b = a;
    b.type = WM_TRANS;
    EXPECT_EQ(cmp_sig_proto_header(&a, &b), -2);
}

TEST(SigProtoTables, NamesAreFoundByIdAndExactName)
{
    // Ids without a name (14, 0 and -1) and a null table give nullptr. Names must match exactly,
    // case included, and the empty name that ends the table is never matched, so unknown, empty
    // and null names give -1.
    EXPECT_STREQ(sig_proto_find_name_by_id(sig_proto_packet_const_name, 131), "WM_RADIO_QUALITY");
    EXPECT_STREQ(sig_proto_find_name_by_id(sig_proto_packet_const_name, 1), "GW_FLAG");
    EXPECT_STREQ(sig_proto_find_name_by_id(sig_proto_packet_const_name, 135), "WM_STANDBY");
    EXPECT_EQ(sig_proto_find_name_by_id(sig_proto_packet_const_name, 14), nullptr);
    EXPECT_EQ(sig_proto_find_name_by_id(sig_proto_packet_const_name, 0), nullptr);
    EXPECT_EQ(sig_proto_find_name_by_id(sig_proto_packet_const_name, -1), nullptr);
    EXPECT_EQ(sig_proto_find_name_by_id(nullptr, 1), nullptr);
    EXPECT_EQ(sig_proto_find_id_by_name(sig_proto_packet_const_name, "WM_CHAN"), 132);
    EXPECT_EQ(sig_proto_find_id_by_name(sig_proto_packet_const_name, "GW_ADJUST_SQUELSHE"), 11);
    EXPECT_EQ(sig_proto_find_id_by_name(sig_proto_packet_const_name, "wm_chan"), -1);
    EXPECT_EQ(sig_proto_find_id_by_name(sig_proto_packet_const_name, ""), -1) << "the terminator is never found";
    EXPECT_EQ(sig_proto_find_id_by_name(sig_proto_packet_const_name, nullptr), -1);
    EXPECT_EQ(sig_proto_find_id_by_name(nullptr, "WM_CHAN"), -1);
}

TEST(SigProtoTables, QueueRecordsTakeTheirInitialTypes)
{
    static sig_proto_queue queue;
    // The 0x77 fill shows what init writes. Records 0, 7 and 16 take GW_FLAG, GW_ADJUST_CHAN and
    // WM_STANDBY; records 17 and 31 take 0xFFFFFFFF, record 31 with flag_p 0; and the last area
    // octet is zeroed.
    std::memset(&queue, 0x77, sizeof queue);
    EXPECT_EQ(init_sig_proto_queue(&queue), 0);
    EXPECT_EQ(queue.records[0].type, uint32_t(GW_FLAG));
    EXPECT_EQ(queue.records[7].type, uint32_t(GW_ADJUST_CHAN));
    EXPECT_EQ(queue.records[16].type, uint32_t(WM_STANDBY));
    EXPECT_EQ(queue.records[17].type, 0xFFFFFFFFu);
    EXPECT_EQ(queue.records[31].type, 0xFFFFFFFFu);
    EXPECT_EQ(queue.records[31].flag_p, 0u);
    EXPECT_EQ(queue.area[127], 0);
    EXPECT_EQ(init_sig_proto_queue(nullptr), 0);
}

// ---- Dumps.

std::string dump(sig_proto p, int mode)
{
    // The result must equal the length of the text written, so the 8192-octet buffer must hold the
    // whole dump.
    char text[8192];
    int n = sprintf_sig_proto(text, sizeof text, &p, mode);
    EXPECT_EQ(size_t(n), std::strlen(text));
    return text;
}

// The flag lines are in dump order t, p, r, s, b, rv, sh, rs, pw, c, which differs from the
// set_base argument order, where pw comes before rs.
const char* const flagLines = "flag_t   : 1,\n"
                              "flag_p   : 0,\n"
                              "flag_r   : 0,\n"
                              "flag_s   : 1,\n"
                              "flag_b   : 0,\n"
                              "flag_rv  : 0,\n"
                              "flag_sh  : 0,\n"
                              "flag_rs  : 1,\n"
                              "flag_pw  : 0,\n"
                              "flag_c   : 2,\n";

sig_proto dumpRecord(uint32_t type)
{
    sig_proto p;
    sig_proto_init(&p);
    p.type = type;
    // Priority 4, flags t, s and rs set, flag_c 2 and status 300: the values flagLines and the
    // tail expect.
    sig_proto_set_base(&p, 4, 1, 0, 0, 1, 0, 0, 0, 0, 1, 2, 300);
    return p;
}

TEST(SigProtoDumps, TypeLineByModeThenFlagsThenPriorityAndStatus)
{
    sig_proto p = dumpRecord(GW_FLAG_PTT);
    const std::string tail = "priority : 4,\nstatus   : 300,\n";
    // Mode 0 leaves out the type line, mode 1 prints the type in hex, modes 2 and 3 print it by
    // name, and mode 4 prints only the flags. Type 0 has a dump row with no name and falls back to
    // hex; type 20 has no row at all and gives an empty dump.
    EXPECT_EQ(dump(p, 0), flagLines + tail);
    EXPECT_EQ(dump(p, 1), "type      : 0x00000003,\n" + (flagLines + tail));
    EXPECT_EQ(dump(p, 2), "type      : GW_FLAG_PTT,\n" + (flagLines + tail));
    EXPECT_EQ(dump(p, 3), "type      : GW_FLAG_PTT,\n" + (flagLines + tail));
    EXPECT_EQ(dump(p, 4), flagLines);
    p.type = 0;
    EXPECT_EQ(dump(p, 2), "type      : 0x00000000,\n" + (flagLines + tail)) << "a dump row but no name";
    p.type = 20;
    EXPECT_EQ(dump(p, 2), "");
}

TEST(SigProtoDumps, PayloadLinesKeepTheirTexts)
{
    struct Case {
        sig_proto record;
        const char* lines;
    };
    std::vector<Case> cases;
    auto add = [&cases](sig_proto p, const char* lines) { cases.push_back({p, lines}); };

    sig_proto p = dumpRecord(GW_ADJUST_CHAN);
    sig_proto_set_gw_adjust_chan(&p, 7, 145.5f);
    add(p, "gw_adjust_chan.id   : 7,\ngw_adjust_chan.freq : 145.5000,\n");
    p = dumpRecord(GW_SEL_CALL);
    sig_proto_set_gw_selcall(&p, "A\xC8", 2);
    add(p, "gw_sel_call.callerID_length: 2,\ngw_sel_call.callerID : \n[0] : 0x41,\n[1] : 0xC8,\n");
    p = dumpRecord(GW_SELECT_RC_CHAN);
    sig_proto_set_gw_select_rc_chan(&p, 3, 200);
    add(p, "gw_select_rc_chan.interface : 3,\ngw_select_rc_chan.channel   : 200,\n");
    p = dumpRecord(GW_ADJUST_SQUELSHE);
    sig_proto_set_gw_adjust_squelsh(&p, 2);
    add(p, "gw_adjust_squelsh.squelsh   : 2,\n");
    p = dumpRecord(GW_ADJUST_RTE);
    sig_proto_set_gw_adjust_rte(&p, 7);
    add(p, "gw_adjust_rte.rte   : 7,\n");
    p = dumpRecord(GW_ADJUST_STANDBY);
    sig_proto_set_gw_adjust_standby(&p, 255);
    add(p, "gw_adjust_standby.state   : 255,\n");
    p = dumpRecord(WM_TRANS);
    sig_proto_set_wm_transmite(&p, inAddr("10.1.2.3"), 0xBEEF);
    add(p, "wm_trans.session_addr : 10.1.2.3,\nwm_trans.ssrc         : 0x0000BEEF,\n");
    p = dumpRecord(WM_RADIO_QUALITY);
    sig_proto_set_wm_radio_quality(&p, 0.25f);
    add(p, "wm_radio_quality.radio_quality : 0.25000,\n");
    p = dumpRecord(WM_CHAN);
    sig_proto_set_wm_chan(&p, 4294967295u, -1.5f, 1, 255);
    add(p, "wm_chan.id   : 4294967295,\nwm_chan.freq : -1.5000,\nwm_chan.squelsh : 1,\nwm_chan.rte     : 255,\n");
    p = dumpRecord(WM_SEL_CALL_TRANS);
    sig_proto_set_wm_selcall_transmite(&p, inAddr("192.168.0.1"), 0x80000001u, "9", 1);
    add(p, "wm_sel_call_trans.session_addr : 192.168.0.1,\nwm_sel_call_trans.ssrc         : 0x80000001,\n"
           "wm_sel_call_trans.callerID_length: 1,\nwm_sel_call_trans.callerID : \n[0] : 0x39,\n");
    p = dumpRecord(WM_SELECT_RC_CHAN);
    sig_proto_set_wm_select_rc_chan(&p, 0, 1);
    add(p, "wm_select_rc_chan.interface : 0,\nwm_select_rc_chan.channel   : 1,\n");
    p = dumpRecord(WM_STANDBY);
    sig_proto_set_wm_standby(&p, 0, 17, 1);
    add(p, "wm_standby.state           : 0,\nwm_standby.group           : 17,\nwm_standby.receiver_state  : 1,\n");

    // In mode 2 the payload lines follow priority and status. Caller IDs are dumped one octet per
    // line in hex with their index, and addresses in dotted form.
    const std::string base = std::string(flagLines) + "priority : 4,\nstatus   : 300,\n";
    for (const Case& c : cases) {
        const char* name = sig_proto_find_name_by_id(sig_proto_packet_const_name, int(c.record.type));
        EXPECT_EQ(dump(c.record, 2), "type      : " + std::string(name) + ",\n" + base + c.lines);
        EXPECT_EQ(dump(c.record, 4), flagLines) << name << ": no payload lines with mode 4";
    }
}

TEST(SigProtoDumps, ABufferTooSmallTakesTheBeginningAndTheResultIsTheWholeLength)
{
    sig_proto p = dumpRecord(WM_SEL_CALL_TRANS);
    const std::string text(255, 'q');
    sig_proto_set_wm_selcall_transmite(&p, inAddr("10.1.2.3"), 1, text.c_str(), 255);
    const std::string whole = dump(p, 2);
    // With 255 caller-ID octets at one line each, the dump runs past 3000 characters.
    ASSERT_GT(whole.size(), 3000u);

    // Every size up to two past the whole dump is tried. The result is always the full length, the
    // buffer keeps the first size - 1 characters plus a terminator, and the '#' octets from size
    // on stay untouched.
    for (long size = 1; size <= long(whole.size()) + 2; ++size) {
        std::vector<char> buffer(size_t(size) + 8, '#');
        int n = sprintf_sig_proto(buffer.data(), size, &p, 2);
        ASSERT_EQ(n, int(whole.size())) << "size " << size;
        size_t kept = std::min(size_t(size) - 1, whole.size());
        ASSERT_EQ(std::string(buffer.data()), whole.substr(0, kept)) << "size " << size;
        for (size_t i = size_t(size); i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], '#') << "written past size " << size;
    }
}

TEST(SigProtoDumps, NullOrEmptyBufferGivesNothing)
{
    sig_proto p = dumpRecord(WM_FLAG);
    char c = '#';
    // A null or zero-size buffer returns 0 and writes nothing, and so does a null record.
    // sprintf_wm_chan likewise gives 0 for a negative size.
    EXPECT_EQ(sprintf_sig_proto(nullptr, 100, &p, 1), 0);
    EXPECT_EQ(sprintf_sig_proto(&c, 0, &p, 1), 0);
    EXPECT_EQ(c, '#');
    EXPECT_EQ(sprintf_sig_proto(&c, 1, nullptr, 1), 0);
    EXPECT_EQ(sprintf_wm_chan(&c, -5, &p, 1), 0);
}

} // namespace
