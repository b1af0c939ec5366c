// The generated classes: what each member does to the value underneath, on the
// types the gateway's code names.

#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "asn1/coder_env.h"
#include "messages/acp.h"
#include "messages/hsp.h"
#include "messages/lgcp.h"
#include "messages/mon.h"
#include "messages/term.h"
#include "messages/zurkgw.h"

namespace {

// Writes the value with its stream operator and expects the stream to stay good; the text is
// returned even when writing failed, so a failing expectation shows how far the output got.
std::string print(ASN1::AbstractData const& value)
{
    std::ostringstream os;
    os << value;
    EXPECT_TRUE(os.good()) << os.str();
    return os.str();
}

// Presence and value are kept apart: omitting only clears the presence bit, and the argumentless
// setter sets it again over the old value.
TEST(GeneratedSequence, OptionalFieldsStartAbsentAndKeepTheirValueWhenOmitted)
{
    LGCP::Message message;
    EXPECT_FALSE(message.seq_isPresent());
    EXPECT_FALSE(message.slot_isPresent());
    // A new message's mandatory pdu is an empty choice until an alternative is selected.
    EXPECT_EQ(message.get_pdu().currentSelection(), ASN1::CHOICE::NoSelection);

    message.set_seq(7);
    message.set_slot(1023);
    EXPECT_TRUE(message.seq_isPresent());
    EXPECT_EQ(message.get_slot().getValue(), 1023u);
    // Only seq loses its presence bit here; slot stays present, as the next check shows.
    message.omit_seq();
    EXPECT_FALSE(message.seq_isPresent());
    EXPECT_TRUE(message.slot_isPresent());
    // Without an argument the setter marks seq present again and keeps the 7 stored before the
    // omit.
    message.set_seq();
    EXPECT_TRUE(message.seq_isPresent());
    EXPECT_EQ(message.get_seq().getValue(), 7);

    // A mandatory field's setter hands out the field as it is.
    message.set_pdu().select_command().select_ping();
    // Calling the mandatory setter again does not reset the choice, so the ping selection made
    // just above survives.
    message.set_pdu();
    EXPECT_TRUE(message.get_pdu().get_command().ping_isSelected());
}

// The two fields set here are extension additions. They show up in the extension map, at positions
// 0 and 12, the first and the last of the thirteen. The optional map keeps only its six root bits.
TEST(GeneratedSequence, ExtensionAdditionsTakeTheBitsAfterTheOptionalFields)
{
    // Six optional root fields (bits 0..5), then thirteen additions from bit 6.
    TERM::TermParams params;
    params.set_radio_command();
    params.set_traceLevel(3);
    EXPECT_TRUE(params.radio_command_isPresent());
    EXPECT_TRUE(params.traceLevel_isPresent());
    EXPECT_FALSE(params.tone_isPresent());
    EXPECT_FALSE(params.ed137params_isPresent());
    // The additions do not lengthen the optional map, which stays at the six root fields.
    EXPECT_EQ(params.optionalMap().size(), 6u);
    EXPECT_TRUE(params.extensionMap()[0]);
    EXPECT_TRUE(params.extensionMap()[12]);
    EXPECT_EQ(params.get_traceLevel().getValue(), 3);
    // Omitting an addition clears its presence the same way as for a root field.
    params.omit_radio_command();
    EXPECT_FALSE(params.radio_command_isPresent());
}

TEST(GeneratedSequence, TypesOfOtherModulesAndListsAreReachedThroughTheirOwnClasses)
{
    LGCP::Message message;
    // Each select returns a reference into the message, so everything set through rtp is written
    // into message itself.
    LGCP::CreateRtpParams& rtp = message.set_pdu().select_command().select_create().select_rtp();
    rtp.set_txPayload(TERM::Payload::ptG729);
    // Every call of set_codecRTP() and set_dhost() hands back the same nested field, so these
    // three lines fill one value step by step instead of replacing it.
    rtp.set_codecRTP().set_dhost().set_iaddr("10.0.0.1");
    rtp.set_codecRTP().set_dhost().set_port(4000);
    rtp.set_codecRTP().set_dname("gw");
    EXPECT_EQ(rtp.get_codecRTP().get_dhost().get_port().getValue(), 4000u);
    EXPECT_EQ(std::string(rtp.get_codecRTP().get_dname()), "gw");
    EXPECT_TRUE(rtp.get_txPayload().is_ptG729());

    TERM::ModemParams modem;
    // The list setter returns the list itself; elements are appended in order and read back in
    // that order.
    modem.set_execargs().push_back(ASN1::IA5String("-v"));
    modem.set_execargs().push_back(ASN1::IA5String("-d"));
    std::vector<std::string> args;
    // Each element is an IA5String that converts to std::string, which is what emplace_back builds
    // from.
    for (ASN1::IA5String const& arg : modem.get_execargs())
        args.emplace_back(arg);
    EXPECT_EQ(args, (std::vector<std::string>{"-v", "-d"}));
    // A field never touched stays absent even after a sibling list was filled.
    EXPECT_FALSE(modem.ddm_isPresent());
}

TEST(GeneratedSequence, SizedTextsHaveANestedTypeWithTheirConstraint)
{
    using Name = TERM::RtpParams::dname::value_type;
    // The nested type carries the field's SIZE bounds, 1 to 64 characters.
    EXPECT_EQ(Name::theInfo.lowerLimit, 1);
    EXPECT_EQ(Name::theInfo.upperLimit, 64u);
    // The sequence's field table points at that same info object, so the field and its nested type
    // share one constraint.
    EXPECT_EQ(TERM::RtpParams::fieldInfos[3], &Name::theInfo);
    struct Case { std::string text; bool valid; };
    // The four cases lie on both edges of 1..64: 0 and 65 characters are outside, 1 and 64 are
    // inside.
    for (Case const& c : {Case{"", false}, {"a", true}, {std::string(64, 'x'), true}, {std::string(65, 'x'), false}}) {
        TERM::RtpParams params;
        // The setter stores any length; only isValid applies the bounds.
        params.set_dname(c.text);
        EXPECT_EQ(params.get_dname().isValid(), c.valid) << c.text.size() << " characters";
    }
}

TEST(GeneratedChoice, SelectingStartsTheAlternativeAfresh)
{
    LGCP::PDU pdu;
    pdu.select_signal().select_abort(5);
    EXPECT_TRUE(pdu.get_signal().abort_isSelected());
    // Selecting the alternative that is already selected still builds it anew, so the abort chosen
    // inside it is gone.
    LGCP::Signal& fresh = pdu.select_signal();
    EXPECT_EQ(fresh.currentSelection(), ASN1::CHOICE::NoSelection);
    EXPECT_TRUE(pdu.signal_isSelected());

    ZURKGW::ProtoZurkPacketPayloadGgsChannelSignalingAnalog signalling;
    signalling.select_dc().set_agc(true);
    // Switching from dc to fxo does not carry agc over: the new alternative starts with false and
    // 0.
    ZURKGW::FXOSignalingAnalog& fxo = signalling.select_fxo();
    EXPECT_TRUE(signalling.fxo_isSelected());
    EXPECT_FALSE(signalling.dc_isSelected());
    EXPECT_FALSE(fxo.get_agc());
    EXPECT_EQ(fxo.get_ring_off().getValue(), 0);
}

TEST(GeneratedChoice, SelectingAValueThatLivesInsideTheCurrentAlternativeCopiesItFirst)
{
    // The value handed in is the alternative that the selection replaces.
    LGCP::PDU pdu;
    pdu.select_command().select_testBpc().set_timeslot_start(17);
    // The argument refers into the very alternative that select_command replaces; testBpc and 17
    // surviving shows the value was taken before the old alternative went away.
    pdu.select_command(pdu.get_command());
    ASSERT_TRUE(pdu.get_command().testBpc_isSelected());
    EXPECT_EQ(pdu.get_command().get_testBpc().get_timeslot_start().getValue(), 17u);

    // And a part of it: the signal inside a modem proceeding inside the signal.
    LGCP::Message message;
    message.set_pdu().select_signal().select_abort(9);
    // A copy taken beforehand, so the comparison below has a reference that the reselection cannot
    // touch.
    LGCP::Signal const inner = message.get_pdu().get_signal();
    // Here the argument is the signal held inside the pdu alternative being replaced, one level
    // deeper than above.
    message.set_pdu().select_signal(message.get_pdu().get_signal());
    EXPECT_EQ(message.get_pdu().get_signal(), inner);
}

TEST(GeneratedAccessors, FindGivesNullForAnAbsentFieldOrAnotherAlternative)
{
    LGCP::Message message;
    // find_ is the non-asserting accessor: it gives null where get_ would assert.
    EXPECT_EQ(message.find_seq(), nullptr);
    EXPECT_EQ(message.get_pdu().find_command(), nullptr);
    message.set_seq(4);
    message.set_pdu().select_command().select_ping();
    ASSERT_NE(message.find_seq(), nullptr);
    EXPECT_EQ(message.find_seq()->getValue(), 4);
    EXPECT_NE(message.get_pdu().find_command(), nullptr);
    // Another alternative being selected counts the same as none: find gives null.
    EXPECT_EQ(message.get_pdu().find_response(), nullptr);
    EXPECT_NE(message.get_pdu().get_command().find_ping(), nullptr);
    // An omitted field keeps its value but is not found.
    message.omit_seq();
    EXPECT_EQ(message.find_seq(), nullptr);
}

#ifndef NDEBUG
// The asserts are compiled out under NDEBUG, so these death tests only exist in debug builds.
TEST(GeneratedAccessorsDeathTest, GetOfAnAbsentFieldOrAnUnselectedAlternativeAsserts)
{
    LGCP::Message message;
    // The second argument is a pattern that must match the assertion text on stderr.
    EXPECT_DEATH((void)message.get_seq(), "hasOptionalField");
    EXPECT_DEATH((void)message.get_pdu().get_command(), "selection_ == index");
    message.set_pdu().select_response();
    // After response is selected, command is still an unselected alternative and get asserts the
    // same way.
    EXPECT_DEATH((void)message.get_pdu().get_command(), "selection_ == index");
}
#endif

TEST(GeneratedSequence, AnIntegerRangeBelowZeroIsReadAndSetAsSigned)
{
    TERM::ED137RadioRecorderParams params;
    // The value type follows the range: int for bss_quality, whose range goes below zero, and
    // unsigned for slot, whose range does not.
    static_assert(std::is_same_v<decltype(params.get_bss_quality().getValue()), int>);
    static_assert(std::is_same_v<decltype(LGCP::Message().get_slot().getValue()), unsigned>);
    // -128 is the lowest value the range accepts; -129 is stored as given but fails the strict
    // check, which places the lower bound at -128.
    params.set_bss_quality(-128);
    EXPECT_EQ(params.get_bss_quality().getValue(), -128);
    EXPECT_LT(params.get_bss_quality().getValue(), 0);
    EXPECT_TRUE(params.get_bss_quality().isStrictlyValid());
    params.set_bss_quality(-129);
    EXPECT_FALSE(params.get_bss_quality().isStrictlyValid());
}

TEST(GeneratedChoice, TaggedConstructorsSelectByTheAlternativesIndex)
{
    // Each case holds a signal built with a tagged constructor, the selection index it must report
    // and its value notation.
    struct Case { LGCP::Signal signal; int index; std::string text; };
    Case const cases[] = {
        {LGCP::Signal(LGCP::Signal::abort::id, 5), 7, "abort : 5"},
        {LGCP::Signal(LGCP::Signal::activated::id, ASN1::Null()), 5, "activated : NULL"},
        {LGCP::Signal(LGCP::Signal::deactivated::id, LGCP::DeactivateCause::networkError), 6,
         "deactivated : networkError"},
        {LGCP::Signal(LGCP::Signal::userData::id, std::vector<char>{'\x01', '\x7f'}), 8, "userData : '01 7f'H"},
        {LGCP::Signal(LGCP::Signal::number::id, std::string("123")), 2, "number : \"123\""},
        {LGCP::Signal(LGCP::Signal::power::id, LGCP::POWERStatus::both), 17, "power : both"},
        {LGCP::Signal(LGCP::Signal::protoZurk::id, ZURKGW::ProtoZurkPackets()), 18, "protoZurk : {\n  packets {\n  }\n}"},
    };
    for (Case const& c : cases) {
        // currentSelection returns the alternative's position, for example 7 for abort; the text
        // doubles as the failure label.
        EXPECT_EQ(c.signal.currentSelection(), c.index) << c.text;
        EXPECT_EQ(print(c.signal), c.text);
    }
    // Each alternative's ::id constant is its selection index.
    EXPECT_EQ(LGCP::Signal::tonec::id, 1);
    EXPECT_EQ(LGCP::Command::protoZurk::id, 14);
    // An alternative that is itself named id exposes its index as id_.
    EXPECT_EQ(ACP::ExtResourceID::id::id_, 1);

    // The value given to a tagged constructor is copied.
    TERM::MdmRequestUserAuth auth;
    auth.set_username("alice");
    // The tagged constructor copies auth, so changing auth afterwards leaves proceeding holding
    // the first username.
    TERM::ModemProceeding proceeding(TERM::ModemProceeding::auth::id, auth);
    auth.set_username("bob");
    EXPECT_EQ(std::string(proceeding.get_auth().get_username()), "alice");
}

TEST(GeneratedChoice, ExtensionAlternativesFollowTheRoot)
{
    LGCP::TonecCode code;
    code.select_dtmfDone();
    // dtmfDone takes index 6, right after the six root alternatives 0..5.
    EXPECT_EQ(code.currentSelection(), 6);
    // numChoices counts only the root, 6; totalChoices also counts the addition, 7.
    EXPECT_EQ(LGCP::TonecCode::theInfo.numChoices, 6u);
    EXPECT_EQ(LGCP::TonecCode::theInfo.totalChoices, 7u);

    // A bounded alternative is created at 0, outside its range, until set.
    LGCP::IvaCode iva;
    // The bounded alternative is created at 0, and 0 lies outside its range, so it is not valid
    // until set.
    EXPECT_EQ(iva.select_code().getValue(), 0u);
    EXPECT_FALSE(iva.get_code().isValid());
}

TEST(GeneratedEnumerated, ValuesAreTheProtocolsNumbers)
{
    LGCP::POWERStatus power(LGCP::POWERStatus::both);
    EXPECT_TRUE(power.is_both());
    EXPECT_TRUE(power == LGCP::POWERStatus::both);
    power.set_unknown();
    // set_unknown stores 0, and asInt returns the stored number itself.
    EXPECT_EQ(power.asInt(), 0);
    EXPECT_TRUE(power != LGCP::POWERStatus::both);

    ZURKGW::ProtoZurkGwRadioState state;
    state.set_selCh();
    EXPECT_EQ(state.asInt(), 14);
    // Converting to NamedNumber gives back the same protocol number that was set.
    EXPECT_EQ(static_cast<ZURKGW::ProtoZurkGwRadioState::NamedNumber>(state), ZURKGW::ProtoZurkGwRadioState::selCh);

    // A new value is 0 whether or not 0 names a value.
    EXPECT_EQ(ZURKGW::ProtoZurkDigitalRequestInfo().asInt(), 0);
    // A default-constructed value holds 0 even when no item is numbered 0.
    EXPECT_EQ(TERM::ED137CallPriority().asInt(), 0);

    // Assignment stores any number, unchecked.
    ZURKGW::ProtoZurkAnalogGainIDV1 gain(ZURKGW::ProtoZurkAnalogGainIDV1::NamedNumber(300));
    EXPECT_EQ(gain.asInt(), 300);
}

TEST(GeneratedEnumerated, EveryNumberHasItsFirstNameAndEveryNameItsNumber)
{
    // Cases keep a reference to the ENUMERATED base, so getName is reached through the base class
    // for every type.
    struct Case { ASN1::ENUMERATED const& value; char const* name; };
    HSP::StandbyState speak(HSP::StandbyState::speak);
    HSP::StandbyState standby(HSP::StandbyState::standby);
    // 3 names no item, so getName must return null for it.
    HSP::StandbyState hole(HSP::StandbyState::NamedNumber(3));
    ZURKGW::ProtoZurkMsgID first(ZURKGW::ProtoZurkMsgID::gw_get_id);
    ZURKGW::ProtoZurkMsgID last(ZURKGW::ProtoZurkMsgID::ali_server_p1);
    // min shares its number with rtx1, which is declared earlier, so getName returns rtx1.
    ZURKGW::ProtoZurkAnalogGainIDV1 shared(ZURKGW::ProtoZurkAnalogGainIDV1::min);
    ZURKGW::ProtoZurkAnalogGainIDV1 fake(ZURKGW::ProtoZurkAnalogGainIDV1::fake);
    // not_use is a negative number whose name contains a hyphen.
    TERM::RadioStandby notUse(TERM::RadioStandby::not_use);
    LGCP::ErrorCause cause(LGCP::ErrorCause::unexpectedMsgType);
    Case const cases[] = {
        {speak, "speak"}, {standby, "standby"}, {hole, nullptr}, {first, "gw-get-id"}, {last, "ali-server-p1"},
        {shared, "rtx1"}, {fake, "fake"}, {notUse, "not-use"}, {cause, "unexpectedMsgType"},
    };
    for (Case const& c : cases) {
        char const* name = c.value.getName();
        EXPECT_STREQ(name, c.name) << c.value.asInt();
    }
    EXPECT_EQ(HSP::StandbyState::theInfo.maximum, 16);
    // The maximum is the highest number, 13056, while the name table below holds only 64 entries.
    EXPECT_EQ(ZURKGW::ProtoZurkMsgID::theInfo.maximum, 13056);
    // One entry per item, not one per number up to the highest.
    EXPECT_EQ(ZURKGW::ProtoZurkMsgID::theInfo.nameCount, 64u);
    EXPECT_EQ(print(notUse), "not-use");

    // Names that share a number with an earlier item, or name a negative one.
    HSP::StandbyState parsed;
    // A later name that shares its number still parses: active gives 16.
    EXPECT_TRUE(parsed.setFromName("active"));
    EXPECT_EQ(parsed.asInt(), 16);
    TERM::RadioStandby radio;
    // Parsing works for a negative item too; the value equals not_use afterwards.
    EXPECT_TRUE(radio.setFromName("not-use"));
    EXPECT_EQ(radio, TERM::RadioStandby::not_use);
    ZURKGW::ProtoZurkCountersNSizes sizes;
    EXPECT_TRUE(sizes.setFromName("v2radioChannelsCount"));
    EXPECT_EQ(sizes, ZURKGW::ProtoZurkCountersNSizes::v2radioChannelsCount);
    ZURKGW::ProtoZurkAnalogGainIDV1 gain;
    EXPECT_TRUE(gain.setFromName("min"));
    EXPECT_EQ(gain, ZURKGW::ProtoZurkAnalogGainIDV1::min);
    // An unknown name makes setFromName return false.
    EXPECT_FALSE(gain.setFromName("loudest"));

    // And value notation reads back what it wrote.
    TERM::RadioStandby read;
    // The printed form of not_use, "not-use", parses back to an equal value.
    EXPECT_TRUE(read.setFromValueNotation(print(notUse)));
    EXPECT_EQ(read, notUse);
}

TEST(GeneratedList, AppendingStoresACopyAndEraseDeletesTheElement)
{
    MON::SnmpSetCommands commands;
    MON::SnmpSetCommand command;
    command.set_uniq(1);
    command.set_id().select_name().set_section("table");
    command.set_value("on");
    // push_back stores a copy: the uniq set to 2 afterwards leaves element 0 at 1.
    commands.set_commands().push_back(command);
    commands.set_commands().push_back(command);
    command.set_uniq(2);
    ASSERT_EQ(commands.get_commands().size(), 2u);
    EXPECT_EQ(commands.get_commands()[0].get_uniq().getValue(), 1);
    // The two appends are separate objects at separate addresses.
    EXPECT_NE(&commands.get_commands()[0], &commands.get_commands()[1]);

    // begin is taken afresh for each erase, so each call removes the current first element and two
    // calls empty the list.
    commands.set_commands().erase(commands.set_commands().begin());
    commands.set_commands().erase(commands.set_commands().begin());
    EXPECT_TRUE(commands.get_commands().empty());
}

TEST(GeneratedValueNotation, SecretsAreMaskedWhereverTheyAre)
{
    TERM::MdmRequestUserAuth auth;
    auth.set_username("alice");
    auth.set_password("s3cret");
    LGCP::Message message;
    message.set_slot(3);
    message.set_pdu().select_signal(LGCP::Signal(
        LGCP::Signal::modemProceeding::id, TERM::ModemProceeding(TERM::ModemProceeding::auth::id, auth)));
    // The password sits inside the auth alternative, inside modemProceeding, inside the signal; it
    // is still printed as ***, while the username shows as written.
    EXPECT_EQ(print(message),
              "{\n"
              "  slot 3,\n"
              "  pdu signal : modemProceeding : auth : {\n"
              "    username \"alice\",\n"
              "    password ***\n"
              "  }\n"
              "}");

    TERM::SIPParams sip;
    sip.set_password("s3cret");
    // A password field of another type is hidden as well; only the absence of the text is checked
    // here.
    EXPECT_EQ(print(sip).find("s3cret"), std::string::npos);
}

TEST(GeneratedValueNotation, NamesKeepTheirHyphensAndUnderscores)
{
    ZURKGW::ProtoZurkPacketPayloadDigitalGgsState ggs;
    ZURKGW::ProtoZurkPacketPayloadDigitalRadioState radio;
    ggs.set_detected_rx(true);
    radio.set_detected_rx(true);
    // Field names are printed exactly as declared: one type writes detected_rx, the other
    // detected-rx.
    EXPECT_NE(print(ggs).find("detected_rx TRUE"), std::string::npos) << print(ggs);
    EXPECT_NE(print(radio).find("detected-rx TRUE"), std::string::npos) << print(radio);

    LGCP::CreateParams params;
    params.select_trunk_bri().set_timeslot(5);
    EXPECT_TRUE(params.trunk_bri_isSelected());
    // trunk was never set but is printed with its default 0, next to the timeslot that was.
    EXPECT_EQ(print(params), "trunk_bri : {\n  trunk 0,\n  timeslot 5\n}");
}

TEST(GeneratedValueNotation, LogTextOfAValueThatCannotBeWrittenEndsInAMarkAndLeavesStreamsAlone)
{
    // A newer controller's command: an extension alternative this side does not know.
    std::vector<char> const frame = {'\x80', '\x01', '\x01', '\x20', '\x01', '\x00'};
    ASN1::CoderEnv env(ASN1::CoderEnv::PER);
    LGCP::Message message;
    // The frame decodes in aligned PER even though its command alternative is not one this side
    // knows.
    ASSERT_TRUE(ASN1::decode(frame.data(), frame.data() + frame.size(), &env, message, true));
    ASSERT_TRUE(message.get_pdu().command_isSelected());
    // The unknown alternative is held as a selection the class cannot name, which the stream
    // operator below cannot write.
    EXPECT_TRUE(message.get_pdu().get_command().isUnknownSelection());

    // The stream operator follows its rule and fails its stream ...
    std::ostringstream direct;
    direct << message;
    // Writing that selection sets the fail state of the stream it writes into.
    EXPECT_TRUE(direct.fail());
    // ... the log text does not touch one, and says where it stopped.
    std::string const text = ASN1::logText(message);
    // logText returns what was written up to the unwritable part, followed by the logTextCut mark.
    EXPECT_EQ(text, std::string("{\n  seq 1,\n  pdu command : ") + ASN1::logTextCut) << text;
    std::ostringstream log;
    log << "got " << ASN1::logText(message) << "; next line";
    // The stream that logText was written into stays good, so the text after it still appears.
    EXPECT_TRUE(log.good());
    EXPECT_NE(log.str().find("; next line"), std::string::npos);

    // Secrets stay masked in it.
    TERM::MdmRequestUserAuth auth;
    auth.set_username("alice");
    auth.set_password("s3cret");
    // logText masks passwords just as the stream operator does.
    EXPECT_EQ(ASN1::logText(auth), "{\n  username \"alice\",\n  password ***\n}");
}

} // namespace
