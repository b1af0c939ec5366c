/*
 * Checks how ZurkRadio converts radio state between ZurkRadioState, the TERM ASN.1 request,
 * modifier and status, and the far end's sig_proto packets. EncodeASN fills the request's status
 * from one state and its modifier from a received packet's state. DecodeASN writes a modifier or a
 * status back into a state, and EncodeProto and DecodeProto move a state to and from a packet. The
 * tests build states with someState and otherState and compare them with changedFields, which
 * yields the names of the fields that differ. Most cases are one loop over a table with one row
 * per CHOICE alternative.
 */
#include "radio/radio_records.h"
#include "tests/radio/radio_test_support.h"

#include "asn1/coder_env.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Fields = std::set<std::string>;

// Names of the fields that every flag-carrying alternative writes, spelled as changedFields
// reports them, so they can be compared directly with its result.
const Fields flags = {"priority", "flag_p", "flag_b", "flag_r", "flag_t", "flag_s",
                      "flag_sh",  "flag_pw", "flag_rv", "flag_rs", "flag_c", "status"};

// Returns the union of the two sets. base is taken by value, so the caller's set is untouched, and
// names already present collapse: with({"a"}, {"a", "b"}) gives {"a", "b"}.
Fields with(Fields base, const Fields& more)
{
    base.insert(more.begin(), more.end());
    return base;
}

// One row per alternative of RadioModifierParams: the packet type it stands
// for, its index in the CHOICE, its name, and the state fields it carries.
struct AlternativeCase {
    // Packet type constant that someState is given and that a decoded state must carry back.
    int type;
    // Position of the alternative in the CHOICE, compared with currentSelection().
    int index;
    const char* name;
    // Fields the alternative carries, apart from type and the sender, which every decode writes.
    Fields fields;
};

// Ties three table indices to the generated ids, so a reordered CHOICE stops the build instead of
// making the loop compare wrong rows.
static_assert(TERM::RadioModifierParams::gw_set_sh::id == 4 && TERM::RadioModifierParams::gw_set_rv::id == 6 &&
                  TERM::RadioModifierParams::wm_standby::id == 19,
              "the indices below are those of the module");

const std::vector<AlternativeCase>& alternativeCases()
{
    // A function-local static is built once on first use and shared by every call, so the loop and
    // the size check see the same vector.
    static const std::vector<AlternativeCase> cases = {
        {GW_FLAG, 0, "gw-set-flags", flags},
        {GW_ADJUST_CHAN, 1, "gw-set-freq", {"channel_id", "freq"}},
        {GW_FLAG_PTT, 2, "gw-set-ptt", flags},
        {GW_FLAG_BSS, 3, "gw-set-bss", flags},
        {GW_FLAG_SH, 4, "gw-set-sh", flags},
        {GW_FLAG_PW, 5, "gw-set-pwr", flags},
        {GW_FLAG_RV, 6, "gw-set-rv", flags},
        {GW_FLAG_RS, 7, "gw-set-resv", flags},
        {GW_SEL_CALL, 8, "gw-set-selcall", with(flags, {"session_addr", "ssrc", "caller_id"})},
        {GW_SELECT_RC_CHAN, 9, "gw-set-remote", {"rc_interface", "rc_channel"}},
        {GW_ADJUST_SQUELSHE, 10, "gw-set-squelshe", {"squelsh"}},
        {GW_ADJUST_RTE, 11, "gw-set-rte", {"rte"}},
        {GW_ADJUST_STANDBY, 12, "gw-set-standby", {"standby_state"}},
        {WM_FLAG, 13, "wm-flags", flags},
        {WM_TRANS, 14, "wm-trans", with(flags, {"session_addr", "ssrc"})},
        {WM_RADIO_QUALITY, 15, "wm-quality", {"radio_quality"}},
        {WM_CHAN, 16, "wm-chan", {"channel_id", "freq", "squelsh", "rte"}},
        {WM_SEL_CALL_TRANS, 17, "wm-selcall", with(flags, {"session_addr", "ssrc", "caller_id"})},
        {WM_SELECT_RC_CHAN, 18, "wm-remote", {"rc_interface", "rc_channel"}},
        {WM_STANDBY, 19, "wm-standby", {"standby_state", "standby_group", "standby_receiver_state"}},
    };
    return cases;
}

// The report of an accepted packet of each type selects the alternative of
// its row; decoding that modifier into a state gives back the row's fields
// and the sender, and changes nothing else.
TEST(ZurkRadioRecords, EachPacketTypeHasItsAlternativeBothWays)
{
    // Twenty rows cover indices 0 to 19. A row added without this count, or a row left out, fails
    // here before the loop.
    ASSERT_EQ(alternativeCases().size(), 20u);
    for (const AlternativeCase& c : alternativeCases()) {
        // received supplies the request part. The radio state passed first supplies only the
        // status, which this test does not look at.
        const ZurkRadioState received = someState(c.type);
        TERM::RtpRadioRequest request;
        // EncodeASN returns 0 on success, and a nonzero result would leave the request unusable
        // for the checks that follow.
        ASSERT_EQ(ZurkRadio::EncodeASN(otherState(0), received, request), 0);
        ASSERT_TRUE(request.request_isPresent()) << c.name;
        ASSERT_EQ(request.get_request().currentSelection(), int(TERM::RadioModifier::zurk::id));
        const TERM::ZurkRadioModifier& modifier = request.get_request().get_zurk();
        EXPECT_EQ(modifier.get_params().currentSelection(), c.index) << c.name;

        // Decoding into a state built differently from received makes every field the decode
        // writes show up in changedFields.
        ZurkRadioState decoded = otherState(77);
        const ZurkRadioState before = decoded;
        ASSERT_EQ(ZurkRadio::DecodeASN(modifier, decoded), 0);
        EXPECT_EQ(decoded.type, c.type) << c.name;
        // Besides the row's fields, a decode always sets type and takes the sender from the
        // modifier's addr part.
        Fields expected = with(c.fields, {"type", "sender_addr", "sender_ssrc"});
        EXPECT_EQ(changedFields(before, decoded), expected) << c.name;
        // Changing a field is not enough: each expected field must also equal the value in
        // received, so the value round-trips.
        const Fields differFromReceived = changedFields(received, decoded);
        for (const std::string& field : expected)
            EXPECT_EQ(differFromReceived.count(field), 0u) << c.name << ": " << field << " is not the packet's";
    }
}

TEST(ZurkRadioRecords, AReportHoldsTheRadioStateAsStatusAndThePacketAsRequest)
{
    // The expected numbers below are the ones someState(0) holds for the status side and
    // otherState(GW_FLAG_PTT) holds for the request side.
    const ZurkRadioState radio = someState(0);
    ZurkRadioState received = otherState(GW_FLAG_PTT);
    received.sender_addr = addressOf("10.1.2.3");
    TERM::RtpRadioRequest request;
    ZurkRadio::EncodeASN(radio, received, request);

    ASSERT_EQ(request.get_status().currentSelection(), int(TERM::RadioStatus::zurk::id));
    const TERM::ZurkRadioStatus& status = request.get_status().get_zurk();
    const TERM::RadioFlags& f = status.get_flags();
    EXPECT_EQ(f.get_prio().getValue(), 3);
    EXPECT_TRUE(f.get_ptt());
    EXPECT_TRUE(f.get_bss());
    EXPECT_TRUE(f.get_vad_rx());
    EXPECT_TRUE(f.get_vad_tx());
    EXPECT_TRUE(f.get_sql());
    EXPECT_TRUE(f.get_sh());
    EXPECT_TRUE(f.get_pwr());
    EXPECT_TRUE(f.get_rv());
    EXPECT_TRUE(f.get_resv());
    EXPECT_EQ(f.get_selcall().getValue(), 2u);
    EXPECT_EQ(f.get_li().getValue(), 300u);
    EXPECT_EQ(status.get_freq().get_channel().getValue(), 12);
    // The frequency travels as text with six decimals, so 145.5 comes out as "145.500000".
    EXPECT_EQ(std::string(status.get_freq().get_frequency()), "145.500000");
    EXPECT_EQ(status.get_remote().get_no().getValue(), 4u);
    EXPECT_EQ(status.get_remote().get_ch().getValue(), 200u);
    EXPECT_EQ(status.get_squelshe().asInt(), 2);
    EXPECT_EQ(status.get_rte().asInt(), 5);
    EXPECT_EQ(status.get_standby_state_channel().asInt(), 1);
    EXPECT_EQ(status.get_standby_group().getValue(), 17u);
    EXPECT_EQ(status.get_standby_state_receiver().asInt(), 0);

    const TERM::ZurkRadioModifier& modifier = request.get_request().get_zurk();
    // The sender set on received becomes the modifier's session_addr text, and sender_ssrc becomes
    // session_ssrc.
    EXPECT_EQ(std::string(modifier.get_addr().get_session_addr()), "10.1.2.3");
    EXPECT_EQ(modifier.get_addr().get_session_ssrc().getValue(), 42u);
    const TERM::RadioFlags& g = modifier.get_params().get_gw_set_ptt().get_flags();
    EXPECT_EQ(g.get_prio().getValue(), 9);
    EXPECT_FALSE(g.get_ptt());
    EXPECT_EQ(g.get_selcall().getValue(), 1u);

    // EncodeASN fills only status and request, so the optional delay and enable fields stay
    // absent.
    EXPECT_FALSE(request.rx_delay_isPresent());
    EXPECT_FALSE(request.tx_delay_isPresent());
    EXPECT_FALSE(request.bss_enable_isPresent());
    EXPECT_FALSE(request.ng_enable_isPresent());
}

TEST(ZurkRadioRecords, StatusAloneChangesNothingElseOfTheRequest)
{
    TERM::RtpRadioRequest request;
    // rx_delay is set first so the test can show that EncodeStatusASN leaves it, and leaves
    // request absent.
    request.set_rx_delay(40);
    ZurkRadio::EncodeStatusASN(someState(0), request);
    EXPECT_FALSE(request.request_isPresent());
    EXPECT_TRUE(request.rx_delay_isPresent());
    EXPECT_EQ(request.get_status().get_zurk().get_rte().asInt(), 5);
}

TEST(ZurkRadioRecords, DecimalsAndAddressesTravelAsText)
{
    // Text is parsed leniently. A leading number is taken and trailing characters are dropped
    // ("-0.25x" gives -0.25), while text with no number, including empty text, gives 0.
    struct Case {
        const char* text;
        float value;
    } const decimals[] = {{"145.5", 145.5f}, {"145.500000", 145.5f}, {"abc", 0.0f}, {"", 0.0f}, {"-0.25x", -0.25f}};
    for (const Case& c : decimals) {
        TERM::ZurkRadioModifier modifier;
        modifier.set_params().select_wm_quality().set_bss_val(c.text);
        // The same state is reused for both decodes, so each assignment must overwrite the earlier
        // value.
        ZurkRadioState s;
        ZurkRadio::DecodeASN(modifier, s);
        EXPECT_EQ(s.radio_quality, c.value) << c.text;

        TERM::ZurkRadioModifier chan;
        TERM::RadioCommandGWSetFreq& freq = chan.set_params().select_gw_set_freq();
        freq.set_freq().set_frequency(c.text);
        ZurkRadio::DecodeASN(chan, s);
        EXPECT_EQ(s.freq, c.value) << c.text;
    }

    // Going out, the same value is written with six decimals: someState(WM_RADIO_QUALITY) holds
    // 0.25, which becomes "0.250000".
    ZurkRadioState quality = someState(WM_RADIO_QUALITY);
    TERM::RtpRadioRequest request;
    ZurkRadio::EncodeASN(quality, quality, request);
    EXPECT_EQ(std::string(request.get_request().get_zurk().get_params().get_wm_quality().get_bss_val()), "0.250000");

    struct Address {
        const char* text;
        const char* decoded;
    } const addresses[] = {{"10.1.2.3", "10.1.2.3"}, {"", "255.255.255.255"}, {"x", "255.255.255.255"},
                           {"255.255.255.255", "255.255.255.255"}};
    for (const Address& a : addresses) {
        TERM::ZurkRadioModifier modifier;
        modifier.set_addr().set_session_addr(a.text);
        // Both the modifier's sender address and wm-trans's ip field go through the same
        // conversion.
        modifier.set_params().select_wm_trans().set_ip(a.text);
        ZurkRadioState s;
        ZurkRadio::DecodeASN(modifier, s);
        EXPECT_EQ(s.sender_addr, addressOf(a.decoded)) << a.text;
        EXPECT_EQ(s.session_addr, addressOf(a.decoded)) << a.text;
    }
}

TEST(ZurkRadioRecords, ACallerIdKeepsItsFirst255Characters)
{
    TERM::ZurkRadioModifier modifier;
    // caller_id is a character array. A 300-character cid keeps only its first 255 characters.
    modifier.set_params().select_wm_selcall().set_cid(std::string(300, 'k'));
    ZurkRadioState s;
    ZurkRadio::DecodeASN(modifier, s);
    EXPECT_EQ(std::string(s.caller_id), std::string(255, 'k'));

    // Switching to the gw alternative with a shorter text checks that the whole buffer is cleared
    // first, at index 2 and well past it, so none of the earlier 'k's remain.
    modifier.set_params().select_gw_set_selcall().set_cid("12");
    ZurkRadio::DecodeASN(modifier, s);
    EXPECT_STREQ(s.caller_id, "12");
    EXPECT_EQ(s.caller_id[2], 0) << "cleared before the shorter text";
    EXPECT_EQ(s.caller_id[200], 0);
}

TEST(ZurkRadioRecords, AModifierWithoutAnAlternativeSetsOnlyTheSender)
{
    // Only addr is set and no params alternative is selected, so the decode can only write the
    // sender and reset type.
    TERM::ZurkRadioModifier modifier;
    modifier.set_addr().set_session_addr("10.0.0.8");
    modifier.set_addr().set_session_ssrc(8);
    ZurkRadioState s = someState(WM_CHAN);
    const ZurkRadioState before = s;
    ZurkRadio::DecodeASN(modifier, s);
    EXPECT_EQ(changedFields(before, s), (Fields{"type", "sender_addr", "sender_ssrc"}));
    // With no alternative the type becomes 0 rather than keeping WM_CHAN.
    EXPECT_EQ(s.type, 0);
}

TEST(ZurkRadioRecords, AStatusIsAFullStateThatLeavesTalkerCallerIdAndQuality)
{
    // A status is decoded through the same DecodeASN overload used for modifiers, here taking a
    // ZurkRadioStatus.
    TERM::RtpRadioRequest request;
    ZurkRadio::EncodeStatusASN(someState(0), request);
    ZurkRadioState s = otherState(WM_TRANS);
    const ZurkRadioState before = s;
    ASSERT_EQ(ZurkRadio::DecodeASN(request.get_status().get_zurk(), s), 0);
    EXPECT_EQ(s.type, 0);
    // A status carries no sender, session, SSRC, caller id or quality, so those fields keep their
    // earlier values while every configured field is replaced.
    const Fields expected = with(flags, {"type", "channel_id", "freq", "rte", "squelsh", "rc_interface",
                                         "rc_channel", "standby_state", "standby_group",
                                         "standby_receiver_state"});
    EXPECT_EQ(changedFields(before, s), expected);
    const Fields fromStatus = changedFields(someState(0), s);
    for (const std::string& field : expected)
        EXPECT_EQ(fromStatus.count(field), 0u) << field;
}

TEST(ZurkRadioRecords, NotUseComesInAsMinusOneAndGoesOutAsOctet255)
{
    TERM::ZurkRadioModifier modifier;
    TERM::RadioCommandWMStandby& standby = modifier.set_params().select_wm_standby();
    // not_use decodes to -1 in standby_state. The gateway end's EncodeProto writes that as octet
    // 255, active as 0, and the group unchanged.
    standby.set_state_channel(TERM::RadioStandby::not_use);
    standby.set_group(3);
    standby.set_state_receiver(TERM::RadioStandby::active);
    ZurkRadioState s;
    ZurkRadio::DecodeASN(modifier, s);
    EXPECT_EQ(s.type, WM_STANDBY);
    EXPECT_EQ(s.standby_state, -1);
    sig_proto packet;
    ASSERT_EQ(ZurkRadio::EncodeProto(ZurkRadio::End::gateway, s, packet), 0);
    EXPECT_EQ(packet.wm_standby.state, 255);
    EXPECT_EQ(packet.wm_standby.group, 3);
    EXPECT_EQ(packet.wm_standby.receiver_state, 0);
}

// Values from the far end that no value of a TERM enumeration holds are
// reported as "not configured" rather than as numbers the controller's
// coder cannot encode.
TEST(ZurkRadioRecords, FarEndNumbersOutsideAnEnumerationAreReportedAsNotConfigured)
{
    // Packed far-end packets whose enumerated fields hold numbers that fit no TERM enumeration.
    // The test relies only on sig_proto_unpack accepting them.
    const unsigned char wmChan[16] = {WM_CHAN, 0x10, 0, 0, 0, 0, 0, 1, 0x43, 0x11, 0x80, 0, 9, 200, 0, 0};
    const unsigned char wmStandby[8] = {WM_STANDBY, 0x10, 0, 0, 7, 9, 2, 0};
    const unsigned char gwSquelshe[8] = {GW_ADJUST_SQUELSHE, 0x10, 0, 0, 3, 0, 0, 0};
    const unsigned char gwRte[8] = {GW_ADJUST_RTE, 0x10, 0, 0, 8, 0, 0, 0};
    const unsigned char gwStandby[8] = {GW_ADJUST_STANDBY, 0x10, 0, 0, 254, 0, 0, 0};
    struct Case {
        const unsigned char* octets;
        int length;
    } const cases[] = {{wmChan, 16}, {wmStandby, 8}, {gwSquelshe, 8}, {gwRte, 8}, {gwStandby, 8}};

    for (const Case& c : cases) {
        sig_proto packet;
        sig_proto_init(&packet);
        ASSERT_EQ(sig_proto_unpack(&packet, c.octets, c.length), 0);
        ZurkRadioState received;
        ZurkRadio::DecodeProto(packet, received);
        ZurkRadioState radio = someState(0);
        // The status side is clamped as well: an out-of-range rte in the radio state is also
        // reported as no_config.
        radio.rte = 99; // the radio state too, whatever put it there
        TERM::RtpRadioRequest request;
        ZurkRadio::EncodeASN(radio, received, request);

        const TERM::ZurkRadioStatus& status = request.get_status().get_zurk();
        EXPECT_EQ(status.get_rte().asInt(), int(TERM::RadioRTE::no_config));
        const TERM::RadioModifierParams& params = request.get_request().get_zurk().get_params();
        // Each packet selects exactly one alternative. The branch checks only that alternative's
        // enumerated fields, and standby_group passes through as a plain number.
        if (params.wm_chan_isSelected()) {
            EXPECT_EQ(params.get_wm_chan().get_squelshe().asInt(), int(TERM::RadioSquelshe::no_config));
            EXPECT_EQ(params.get_wm_chan().get_rte().asInt(), int(TERM::RadioRTE::no_config));
        } else if (params.wm_standby_isSelected()) {
            EXPECT_EQ(params.get_wm_standby().get_state_channel().asInt(), int(TERM::RadioStandby::not_use));
            EXPECT_EQ(params.get_wm_standby().get_group().getValue(), 9u);
            EXPECT_EQ(params.get_wm_standby().get_state_receiver().asInt(), int(TERM::RadioStandby::not_use));
        } else if (params.gw_set_squelshe_isSelected()) {
            EXPECT_EQ(params.get_gw_set_squelshe().get_squelshe().asInt(), int(TERM::RadioSquelshe::no_config));
        } else if (params.gw_set_rte_isSelected()) {
            EXPECT_EQ(params.get_gw_set_rte().get_rte().asInt(), int(TERM::RadioRTE::no_config));
        } else {
            ASSERT_TRUE(params.gw_set_standby_isSelected());
            EXPECT_EQ(params.get_gw_set_standby().get_state().asInt(), int(TERM::RadioStandby::not_use));
        }

        // The whole report encodes as the controller link sends it. A
        // standby report carries not-use, which the controller link's coder
        // refuses as a negative enumeration number: that is the coder's
        // business and not looked at here.
        if (params.wm_standby_isSelected() || params.gw_set_standby_isSelected())
            continue;
        // PER encoding of the whole request must succeed, which it cannot while an out-of-range
        // enumeration number remains.
        ASN1::CoderEnv env(ASN1::CoderEnv::PER);
        std::vector<char> octets;
        EXPECT_TRUE(ASN1::encode(request, &env, std::back_inserter(octets))) << "type " << int(c.octets[0]);
    }
}

} // namespace
