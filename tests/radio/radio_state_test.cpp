/*
 * Checks how ZurkRadioState records are filled from sig_proto packets, turned back into packets,
 * and merged at each end. Golden packets are unpacked with a fixed sender, decoded by
 * ZurkRadio::DecodeProto and encoded again by ZurkRadio::EncodeProto for the end that sends their
 * kind. The merge tests start from otherState(77), merge someState(type) into it, and compare the
 * field names changedFields reports with an expected set. The access test builds a radio held by
 * one talker and tries claims from others at both ends.
 */
#include "radio/radio_state.h"
#include "tests/radio/radio_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ZurkRadio::End;
using Fields = std::set<std::string>;

TEST(ZurkRadioStateRecord, StartsWithNothingSetAndTheLowestPriority)
{
    // A fresh state holds -1 in squelch, RTE and the three standby values, which is the value the
    // mapping tests treat as not set and which is sent as octet 255. Priority 15 is the lowest,
    // since in the access test a priority of 5 beats 10.
    ZurkRadioState s;
    EXPECT_EQ(s.type, 0);
    EXPECT_EQ(s.priority, 15);
    EXPECT_EQ(s.squelsh, -1);
    EXPECT_EQ(s.rte, -1);
    EXPECT_EQ(s.standby_state, -1);
    EXPECT_EQ(s.standby_group, -1);
    EXPECT_EQ(s.standby_receiver_state, -1);
    EXPECT_EQ(s.rc_interface, 0);
    EXPECT_EQ(s.rc_channel, 0);
    EXPECT_EQ(s.channel_id, 0);
    EXPECT_EQ(s.freq, 0.0f);
    EXPECT_EQ(s.radio_quality, 0.0f);
    EXPECT_STREQ(s.caller_id, "");
    EXPECT_EQ(s.flag_p, 0u);
    EXPECT_EQ(s.session_addr, 0u);
}

TEST(ZurkRadioStateRecord, PttAndFullStateTypes)
{
    // The range from -3 to 299 covers negative and zero types, every one-octet type and a little
    // past it. Exactly six types count as PTT, and every type up to 0 is a full-state type, the
    // kind the merge tests expect to copy every field and return -1.
    for (int type = -3; type < 300; ++type) {
        bool ptt = type == 1 || type == 3 || type == 9 || type == 129 || type == 130 || type == 133;
        EXPECT_EQ(isPTTCommand(type), ptt) << type;
        EXPECT_EQ(isDefaultInitCommand(type), type <= 0) << type;
    }
}

// ---- Packets and states.

sig_proto unpacked(const GoldenPacket& g)
{
    // Unpack must succeed for every golden packet. The sender address and SSRC travel on no wire,
    // so they are set afterwards, and the decode test expects DecodeProto to carry them into the
    // state.
    sig_proto p;
    sig_proto_init(&p);
    EXPECT_EQ(sig_proto_unpack(&p, g.octets.data(), int(g.octets.size())), 0) << g.name;
    p.sender_addr = addressOf("192.0.2.9");
    p.sender_ssrc = 0xCAFE;
    return p;
}

// Every golden packet goes through a state and back into the same octets at
// the end that sends its kind: the mapping loses nothing the wire carries.
TEST(ZurkRadioPacketMapping, EveryPacketComesBackThroughAStateAtTheEndThatSendsIt)
{
    for (const GoldenPacket& g : goldenPackets()) {
        sig_proto packet = unpacked(g);
        ZurkRadioState state;
        ASSERT_EQ(ZurkRadio::DecodeProto(packet, state), 0) << g.name;
        EXPECT_EQ(state.sender_addr, addressOf("192.0.2.9"));
        EXPECT_EQ(state.sender_ssrc, 0xCAFEu);

        // Types from WM_FLAG up are sent by the gateway and the rest by the workstation. Encoding
        // for the sender must give back the golden octets, and encoding for the other end must
        // return -1.
        const End sender = g.type >= WM_FLAG ? End::gateway : End::workstation;
        const End other = sender == End::gateway ? End::workstation : End::gateway;
        sig_proto again;
        ASSERT_EQ(ZurkRadio::EncodeProto(sender, state, again), 0) << g.name;
        EXPECT_EQ(again.sender_addr, packet.sender_addr);
        unsigned char buffer[sig_proto_buffer_size];
        int n = sig_proto_pack(&again, buffer, sizeof buffer);
        // std::max stops a negative pack result from building a vector over a backwards range;
        // such a result then fails the comparison as an empty vector.
        EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + std::max(n, 0)), g.octets) << g.name;

        EXPECT_EQ(ZurkRadio::EncodeProto(other, state, again), -1) << g.name << " is not sent by the other end";
    }
}

TEST(ZurkRadioPacketMapping, PayloadFieldsLandInTheirStateFields)
{
    struct Case {
        const char* packet;
        Fields fields; // besides the header fields and the sender
    } const cases[] = {
        {"GwFlagEveryBit", {}},
        {"GwAdjustChan", {"channel_id", "freq"}},
        {"GwSelCallThree", {"caller_id"}},
        {"GwSelectRcChan", {"rc_interface", "rc_channel"}},
        {"GwAdjustSquelshe", {"squelsh"}},
        {"GwAdjustRte", {"rte"}},
        {"WmFlag", {}},
        {"WmTrans", {"session_addr", "ssrc"}},
        {"WmRadioQuality", {"radio_quality"}},
        {"WmChan", {"channel_id", "freq", "squelsh", "rte"}},
        {"WmSelCallTransThree", {"session_addr", "ssrc", "caller_id"}},
        {"WmSelectRcChan", {"rc_channel"}}, // its interface is 0, as in a fresh state
        {"WmStandby", {"standby_state", "standby_group", "standby_receiver_state"}},
    };
    // Header flags, status and the sender are dropped from the changed set, so each case lists
    // only the payload fields its type fills. A payload field whose golden value equals the fresh
    // default does not show, which is why WmSelectRcChan lists no interface.
    const Fields header = {"type", "priority", "flag_p", "flag_b", "flag_r", "flag_t", "flag_s", "flag_sh",
                           "flag_pw", "flag_rv", "flag_rs", "flag_c", "status", "sender_addr", "sender_ssrc"};
    for (const Case& c : cases) {
        for (const GoldenPacket& g : goldenPackets()) {
            if (std::string(g.name) != c.packet)
                continue;
            ZurkRadioState state;
            ZurkRadio::DecodeProto(unpacked(g), state);
            Fields changed = changedFields(ZurkRadioState(), state);
            for (const std::string& f : header)
                changed.erase(f);
            EXPECT_EQ(changed, c.fields) << c.packet;
        }
    }
}

TEST(ZurkRadioPacketMapping, AFarEndStandbyOctet255IsNotSetAgainButAGroupOf255StaysANumber)
{
    sig_proto packet;
    sig_proto_init(&packet);
    packet.type = WM_STANDBY;
    // Octet 255 in the standby state and the receiver state decodes as -1, not set, but the group
    // keeps 255 as a plain number. The one standby octet of GW_ADJUST_STANDBY follows the same
    // rule.
    sig_proto_set_wm_standby(&packet, 255, 255, 255);
    ZurkRadioState state;
    ASSERT_EQ(ZurkRadio::DecodeProto(packet, state), 0);
    EXPECT_EQ(state.standby_state, -1);
    EXPECT_EQ(state.standby_group, 255);
    EXPECT_EQ(state.standby_receiver_state, -1);

    packet.type = GW_ADJUST_STANDBY;
    sig_proto_set_gw_adjust_standby(&packet, 255);
    ZurkRadioState command;
    ZurkRadio::DecodeProto(packet, command);
    EXPECT_EQ(command.standby_state, -1);

    // Squelch and RTE octets are reported as the numbers they are.
    packet.type = WM_CHAN;
    // Squelch 255 and RTE 254 are kept as numbers, unlike the standby octets.
    sig_proto_set_wm_chan(&packet, 1, 1.0f, 255, 254);
    ZurkRadioState chan;
    ZurkRadio::DecodeProto(packet, chan);
    EXPECT_EQ(chan.squelsh, 255);
    EXPECT_EQ(chan.rte, 254);
}

TEST(ZurkRadioPacketMapping, ATypeOutsideTheTwentyStillSetsTheHeaderFields)
{
    sig_proto packet;
    sig_proto_init(&packet);
    // Type 14 falls in the gap between the twenty known types. DecodeProto returns -1, but it has
    // already copied type, priority and flag_p.
    packet.type = 14;
    packet.priority = 2;
    packet.flag_p = 1;
    ZurkRadioState state;
    EXPECT_EQ(ZurkRadio::DecodeProto(packet, state), -1);
    EXPECT_EQ(state.type, 14);
    EXPECT_EQ(state.priority, 2);
    EXPECT_EQ(state.flag_p, 1u);
}

TEST(ZurkRadioPacketMapping, NotSetValuesGoOutAsOctet255)
{
    // This is the reverse of the decode rule: -1 in squelch, in RTE and in every standby field,
    // group included, is sent as octet 255.
    ZurkRadioState state; // squelch, RTE and standby not set
    sig_proto packet;
    state.type = WM_CHAN;
    ASSERT_EQ(ZurkRadio::EncodeProto(End::gateway, state, packet), 0);
    EXPECT_EQ(packet.wm_chan.squelsh, 255);
    EXPECT_EQ(packet.wm_chan.rte, 255);
    state.type = WM_STANDBY;
    ASSERT_EQ(ZurkRadio::EncodeProto(End::gateway, state, packet), 0);
    EXPECT_EQ(packet.wm_standby.state, 255);
    EXPECT_EQ(packet.wm_standby.group, 255);
    EXPECT_EQ(packet.wm_standby.receiver_state, 255);
}

TEST(ZurkRadioPacketMapping, CallerIdTextSetsTheLength)
{
    ZurkRadioState state;
    state.type = WM_SEL_CALL_TRANS;
    // 255 copies of 'c', followed by the default zeros, make the longest caller ID. The length is
    // taken from the text, 255, and octet 255 of the packet area stays 0.
    std::memset(state.caller_id, 'c', 255);
    sig_proto packet;
    ASSERT_EQ(ZurkRadio::EncodeProto(End::gateway, state, packet), 0);
    EXPECT_EQ(packet.wm_sel_call_trans.callerID_length, 255);
    EXPECT_EQ(packet.wm_sel_call_trans.callerID[255], 0);

    // Emptying the text gives length 0. The check of callerID[1] shows that the earlier 255 octets
    // are cleared from the area, not only cut short by a terminator.
    state.caller_id[0] = 0;
    ASSERT_EQ(ZurkRadio::EncodeProto(End::gateway, state, packet), 0);
    EXPECT_EQ(packet.wm_sel_call_trans.callerID_length, 0);
    EXPECT_EQ(packet.wm_sel_call_trans.callerID[1], 0) << "the area is cleared, not just terminated";
}

TEST(ZurkRadioPacketMapping, EachEndRefusesTheOtherEndsTypesAndFullStates)
{
    // Each end may encode only the types it sends: the gateway the WM types, the workstation the
    // GW types. Full-state types 0 and -1, the gaps 14, 128 and 136, and the other end's types all
    // return -1.
    struct Case {
        End end;
        int type;
        int result;
    } const cases[] = {
        {End::gateway, 0, -1},     {End::gateway, -1, -1},         {End::gateway, GW_ADJUST_CHAN, -1},
        {End::gateway, 128, -1},   {End::gateway, WM_STANDBY, 0},  {End::gateway, 136, -1},
        {End::workstation, 0, -1}, {End::workstation, WM_TRANS, -1}, {End::workstation, GW_FLAG, 0},
        {End::workstation, GW_ADJUST_STANDBY, 0}, {End::workstation, 14, -1},
    };
    for (const Case& c : cases) {
        ZurkRadioState state = someState(c.type);
        sig_proto packet;
        // Filling the packet with 0x5A shows what EncodeProto writes. Type, priority and status
        // from someState appear even when the result is -1, and a refused packet must hold zeros
        // in its payload.
        std::memset(&packet, 0x5A, sizeof packet);
        EXPECT_EQ(ZurkRadio::EncodeProto(c.end, state, packet), c.result) << c.type;
        EXPECT_EQ(packet.type, uint32_t(c.type));
        EXPECT_EQ(packet.priority, 3u);
        EXPECT_EQ(packet.status, 300u);
        if (c.result != 0) {
            EXPECT_EQ(packet.wm_chan.id, 0u) << "the refused packet holds only its header";
        }
    }
}

// ---- Merges.

const Fields everyCommandField = {"type",         "priority",   "flag_p",     "flag_b",  "flag_rv",
                                  "flag_sh",      "flag_pw",    "flag_rs",    "channel_id", "freq",
                                  "caller_id",    "rc_interface", "rc_channel", "squelsh", "rte",
                                  "standby_state"};
// These sets list every field a full-state type copies in each kind of merge. The command set is
// what the gateway takes from a channel, and this state set is what the radio state takes. Neither
// holds the sender fields, and the state set has no caller_id.
const Fields everyStateField = {"type",     "priority",     "status",     "flag_p",       "flag_b",
                                "flag_r",   "flag_t",       "flag_s",     "flag_sh",      "flag_pw",
                                "flag_rv",  "flag_rs",      "flag_c",     "channel_id",   "freq",
                                "rte",      "squelsh",      "rc_interface", "rc_channel", "session_addr",
                                "ssrc",     "radio_quality", "standby_state", "standby_group",
                                "standby_receiver_state"};

// One merge case: the incoming type, the names changedFields must report afterwards, and the
// expected return value.
struct MergeCase {
    int type;
    Fields fields;
    int result;
};

// Returns the union of two field sets. It takes base by value, so each case builds its own set.
Fields with(Fields base, const Fields& more)
{
    base.insert(more.begin(), more.end());
    return base;
}

TEST(ZurkRadioMerges, GatewayTakesCommandsFromTheChannelWithTheSenderAsTalker)
{
    // Every gateway command merge changes type and priority and replaces session_addr and ssrc
    // with the sender's address and SSRC, so the sender becomes the talker. GW_FLAG copies all six
    // command flags, each GW_FLAG_ type copies one flag, and a WM type such as WM_TRANS changes
    // only this head.
    const Fields head = {"type", "priority", "session_addr", "ssrc"};
    const Fields ptt = {"flag_p", "flag_b", "flag_rv", "flag_sh", "flag_pw", "flag_rs"};
    const MergeCase cases[] = {
        {GW_FLAG, with(head, ptt), 0},
        {GW_ADJUST_CHAN, with(head, {"channel_id", "freq"}), 0},
        {GW_FLAG_PTT, with(head, {"flag_p"}), 0},
        {GW_FLAG_BSS, with(head, {"flag_b"}), 0},
        {GW_FLAG_RV, with(head, {"flag_rv"}), 0},
        {GW_FLAG_SH, with(head, {"flag_sh"}), 0},
        {GW_FLAG_PW, with(head, {"flag_pw"}), 0},
        {GW_FLAG_RS, with(head, {"flag_rs"}), 0},
        {GW_SEL_CALL, with(head, {"caller_id"}), 0},
        {GW_SELECT_RC_CHAN, with(head, {"rc_interface", "rc_channel"}), 0},
        {GW_ADJUST_SQUELSHE, with(head, {"squelsh"}), 0},
        {GW_ADJUST_RTE, with(head, {"rte"}), 0},
        {GW_ADJUST_STANDBY, with(head, {"standby_state"}), 0},
        {WM_TRANS, head, 0},
        {0, with(head, everyCommandField), -1},
        {-4, with(head, everyCommandField), -1},
    };
    for (const MergeCase& c : cases) {
        // otherState and someState differ in every field, so any field a merge copies shows up in
        // changedFields.
        ZurkRadioState channel = otherState(77);
        const ZurkRadioState before = channel;
        ZurkRadioState received = someState(c.type);
        received.session_addr = addressOf("203.0.113.5"); // never taken: the sender is the talker
        EXPECT_EQ(ZurkRadio::PutProtoFromChanToRadio(End::gateway, channel, received), c.result) << c.type;
        EXPECT_EQ(changedFields(before, channel), c.fields) << c.type;
        EXPECT_EQ(channel.session_addr, received.sender_addr);
        EXPECT_EQ(channel.ssrc, received.sender_ssrc);
    }
}

TEST(ZurkRadioMerges, GatewayAnnouncesStatesIntoTheRadioState)
{
    // At the gateway, a state announced into the radio state brings its header, status and all ten
    // flags, plus the payload of its WM type. A GW command such as GW_ADJUST_CHAN brings only this
    // head.
    const Fields head = {"type",   "priority", "status",  "flag_p",  "flag_b",  "flag_r", "flag_t",
                         "flag_s", "flag_sh",  "flag_pw", "flag_rv", "flag_rs", "flag_c"};
    const MergeCase cases[] = {
        {WM_FLAG, head, 0},
        {WM_TRANS, with(head, {"session_addr", "ssrc"}), 0},
        {WM_RADIO_QUALITY, with(head, {"radio_quality"}), 0},
        {WM_CHAN, with(head, {"channel_id", "freq", "rte", "squelsh"}), 0},
        {WM_SEL_CALL_TRANS, with(head, {"session_addr", "ssrc"}), 0},
        {WM_SELECT_RC_CHAN, with(head, {"rc_interface", "rc_channel"}), 0},
        {WM_STANDBY, with(head, {"standby_state", "standby_group", "standby_receiver_state"}), 0},
        {GW_ADJUST_CHAN, head, 0}, // a command from the controller: header and flags only
        {0, everyStateField, -1},
    };
    for (const MergeCase& c : cases) {
        ZurkRadioState radio = otherState(77);
        const ZurkRadioState before = radio;
        EXPECT_EQ(ZurkRadio::PutProtoFromRadioToChan(End::gateway, radio, someState(c.type)), c.result) << c.type;
        EXPECT_EQ(changedFields(before, radio), c.fields) << c.type;
    }
}

TEST(ZurkRadioMerges, WorkstationTakesStatesFromTheChannelAndOnlySelCallNamesAnotherTalker)
{
    const Fields head = {"type",   "priority", "status",  "flag_p",  "flag_b",  "flag_r", "flag_t", "flag_s",
                         "flag_sh", "flag_pw", "flag_rv", "flag_rs", "flag_c", "session_addr", "ssrc"};
    struct Case {
        int type;
        Fields fields;
        uint32_t talker;
        int result;
    } const cases[] = {
        {WM_TRANS, head, addressOf("192.0.2.9"), 0},
        {WM_SEL_CALL_TRANS, head, addressOf("10.1.2.3"), 0},
        {WM_CHAN, with(head, {"channel_id", "freq", "rte", "squelsh"}), addressOf("192.0.2.9"), 0},
        {0, everyStateField, addressOf("10.1.2.3"), -1},
    };
    for (const Case& c : cases) {
        ZurkRadioState channel = otherState(77);
        const ZurkRadioState before = channel;
        EXPECT_EQ(ZurkRadio::PutProtoFromChanToRadio(End::workstation, channel, someState(c.type)), c.result);
        EXPECT_EQ(changedFields(before, channel), c.fields) << c.type;
        EXPECT_EQ(channel.session_addr, c.talker) << c.type;
    }
}

TEST(ZurkRadioMerges, WorkstationAnnouncesCommandsIntoTheRadioState)
{
    ZurkRadioState radio = otherState(77);
    const ZurkRadioState before = radio;
    EXPECT_EQ(ZurkRadio::PutProtoFromRadioToChan(End::workstation, radio, someState(GW_FLAG_BSS)), 0);
    // Only the one flag of GW_FLAG_BSS is copied, together with type and priority; flag_p stays 0
    // although someState sets it to 1. A full state returns -1.
    EXPECT_EQ(changedFields(before, radio), (Fields{"type", "priority", "flag_b"}));
    EXPECT_EQ(ZurkRadio::PutProtoFromRadioToChan(End::workstation, radio, someState(0)), -1);
}

// ---- Access at the gateway end.

TEST(ZurkRadioAccess, WhileSomebodyTalksOnlyAHigherPriorityClaimOrTheTalkerGetsThrough)
{
    // The radio is held by A with PTT set at priority 10; a lower number is a higher priority.
    ZurkRadioState radio;
    radio.flag_p = 1;
    radio.priority = 10;
    radio.session_addr = addressOf("10.0.0.1"); // A

    struct Case {
        const char* what;
        int type;
        int priority;
        uint32_t flag_p;
        const char* sender;
        bool accepted;
    } const cases[] = {
        {"higher priority PTT from B", GW_FLAG_PTT, 5, 1, "10.0.0.2", true},
        {"equal priority from B", GW_FLAG_PTT, 10, 1, "10.0.0.2", false},
        {"higher priority without PTT", GW_FLAG_PTT, 5, 0, "10.0.0.2", false},
        {"not a PTT type", GW_ADJUST_CHAN, 0, 1, "10.0.0.2", false},
        {"higher priority sel-call", GW_SEL_CALL, 9, 1, "10.0.0.2", true},
        {"lower priority", GW_FLAG, 11, 1, "10.0.0.2", false},
        {"anything from A", GW_ADJUST_CHAN, 15, 0, "10.0.0.1", true},
    };
    // At the gateway a claim gets through if it comes from the talker, or if it has a PTT type,
    // flag_p set and a priority number below 10. So 5 and 9 pass, 10 and 11 do not, and
    // GW_ADJUST_CHAN fails as not a PTT type. The workstation end and an idle radio accept every
    // case.
    for (const Case& c : cases) {
        ZurkRadioState received;
        received.type = c.type;
        received.priority = c.priority;
        received.flag_p = c.flag_p;
        received.sender_addr = addressOf(c.sender);
        EXPECT_EQ(ZurkRadio::AccessFormChanToRadio(End::gateway, radio, received), c.accepted) << c.what;
        EXPECT_TRUE(ZurkRadio::AccessFormChanToRadio(End::workstation, radio, received)) << c.what;
        ZurkRadioState idle = radio;
        idle.flag_p = 0;
        EXPECT_TRUE(ZurkRadio::AccessFormChanToRadio(End::gateway, idle, received)) << c.what << ", nobody talks";
    }
}

} // namespace
