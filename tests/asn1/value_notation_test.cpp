/*
 * Tests the text output of ASN.1 values: the value notation that operator<< and asValueNotation
 * produce, the escaped log form from logEscaped and logText, and the AVNEncoder visitor that can
 * reveal secret fields. Cases build LGCP fixture messages or single values of each kind and
 * compare the exact text, including two-space indentation per nesting level. Other tests check
 * interaction with the stream: formatting state is left unchanged, failbit is set on an
 * unprintable value along with partial text, nothing is written to a stream already in error, and
 * an exception is thrown only when the stream's exception mask asks for it.
 */
#include <iterator>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "asn1/asn1.h"
#include "tests/asn1/lgcp_fixture.h"

namespace {

using namespace asn1test;

// Also checks that printing left the stream good, so a silent failbit counts as a test failure.
std::string print(ASN1::AbstractData const& value)
{
    std::ostringstream os;
    os << value;
    EXPECT_TRUE(os.good()) << os.str();
    return os.str();
}

// Narrows each unsigned to char so bytes above 0x7F can be written as hex literals.
std::vector<char> octets(std::initializer_list<unsigned> values)
{
    std::vector<char> out;
    for (unsigned v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

TEST(Asn1ValueNotation, TheControllerMessageExample)
{
    LGCP::Message message;
    message.set_seq(5);
    message.set_pdu().select_command().select_ping();
    EXPECT_EQ(print(message),
              "{\n"
              "  seq 5,\n"
              "  pdu command : ping : NULL\n"
              "}");
}

TEST(Asn1ValueNotation, NestedBlocksIndentTwoSpacesPerLevel)
{
    LGCP::Message message;
    message.set_seq(7);
    message.set_slot(1023);
    LGCP::BpcTestParams& test = message.set_pdu().select_command().select_testBpc();
    test.set_bus(3);
    test.set_seed(-4);
    test.set_timeslot_start(0);
    test.set_timeslot_length(127);
    EXPECT_EQ(print(message),
              "{\n"
              "  seq 7,\n"
              "  slot 1023,\n"
              "  pdu command : testBpc : {\n"
              "    bus 3,\n"
              "    seed -4,\n"
              "    timeslot-start 0,\n"
              "    timeslot-length 127\n"
              "  }\n"
              "}");
}

TEST(Asn1ValueNotation, ListsOfSequencesAndEmptyBlocks)
{
    LGCP::ToneList list;
    list.set_tones().push_back(LGCP::DualTone(350, 440));
    list.set_tones().push_back(LGCP::DualTone(480, 620));
    list.set_label("busy");
    EXPECT_EQ(print(list),
              "{\n"
              "  tones {\n"
              "    {\n"
              "      f1 350,\n"
              "      f2 440\n"
              "    },\n"
              "    {\n"
              "      f1 480,\n"
              "      f2 620\n"
              "    }\n"
              "  },\n"
              "  label \"busy\"\n"
              "}");

    // An empty list still prints its braces, with the closing one on its own line at the list's
    // indent.
    LGCP::ToneList empty;
    EXPECT_EQ(print(empty),
              "{\n"
              "  tones {\n"
              "  }\n"
              "}");
    EXPECT_EQ(print(empty.get_tones()), "{\n}");

    // A SEQUENCE without fields at indent 0, and nested two levels down (indent 4).
    static ASN1::SEQUENCE::InfoType const nothingInfo = {
        {&ASN1::SEQUENCE::create, 16}, false, nullptr, nullptr, 0, 0, 0, nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(print(ASN1::SEQUENCE(&nothingInfo)), "{\n}");
    static ASN1::AbstractData::InfoType const* const innerInfos[] = {&nothingInfo};
    static int const ids[] = {-1};
    static char const* const innerNames[] = {"inner"};
    static ASN1::SEQUENCE::InfoType const middleInfo = {
        {&ASN1::SEQUENCE::create, 16}, false, innerInfos, ids, 1, 0, 0, nullptr, nullptr, innerNames, nullptr};
    static ASN1::AbstractData::InfoType const* const middleInfos[] = {&middleInfo};
    static char const* const middleNames[] = {"middle"};
    static ASN1::SEQUENCE::InfoType const outerInfo = {
        {&ASN1::SEQUENCE::create, 16}, false, middleInfos, ids, 1, 0, 0, nullptr, nullptr, middleNames, nullptr};
    // A field-less SEQUENCE two levels down opens with "{" after its name and closes at indent 4.
    EXPECT_EQ(print(ASN1::SEQUENCE(&outerInfo)),
              "{\n"
              "  middle {\n"
              "    inner {\n"
              "    }\n"
              "  }\n"
              "}");
}

TEST(Asn1ValueNotation, EachKindHasItsText)
{
    using Byte = ASN1::Constrained_INTEGER<2, 0, 255>;
    // Only 0 and 2 have names, so 1, 3 and -7 print as plain numbers.
    static ASN1::NameEntry const names[] = {{0, "zero"}, {2, "two"}};
    static ASN1::ENUMERATED::InfoType const enumInfo = {{&ASN1::ENUMERATED::create, 10}, true, 2, names, std::size(names)};
    auto enumerated = [](int v) {
        ASN1::ENUMERATED e(&enumInfo);
        e.setFromInt(v);
        return e;
    };
    ASN1::BIT_STRING bits101;
    bits101.resize(3);
    bits101.set(0, true);
    bits101.set(2, true);
    ASN1::OBJECT_IDENTIFIER oid;
    oid.append(1);
    oid.append(2);
    oid.append(840);
    ASN1::OpenData openOctets;
    openOctets.grab(new std::vector<char>(octets({0xAB})));
    static ASN1::IntegerWithNamedNumber::NameEntry const entries[] = {{1, "one"}};
    static ASN1::IntegerWithNamedNumber::InfoType const namedInfo = {
        {{&ASN1::IntegerWithNamedNumber::create, 2}, ASN1::Unconstrained, 0, 0xffffffffu}, entries, 1};

    struct Case {
        char const* what;
        std::unique_ptr<ASN1::AbstractData> value;
        char const* text;
    };
    // Under the 0..255 constraint, -1 prints as its unsigned value 4294967295. A BMPString beyond
    // ASCII prints as quadruples: 0x441 is 4*256+65, so { 0, 0, 4, 65}.
    Case cases[] = {
        {"NULL", std::make_unique<ASN1::Null>(), "NULL"},
        {"BOOLEAN", std::make_unique<ASN1::BOOLEAN>(true, &ASN1::BOOLEAN::theInfo), "TRUE"},
        {"BOOLEAN", std::make_unique<ASN1::BOOLEAN>(), "FALSE"},
        {"unconstrained INTEGER", std::make_unique<ASN1::INTEGER>(-1, &ASN1::INTEGER::theInfo), "-1"},
        {"INTEGER (0..255)", std::make_unique<ASN1::INTEGER>(-1, &Byte::theInfo), "4294967295"},
        {"INTEGER (-128..127)", std::make_unique<ASN1::INTEGER>(-5, &ASN1::Constrained_INTEGER<2, -128, 127>::theInfo), "-5"},
        {"named INTEGER", std::make_unique<ASN1::IntegerWithNamedNumber>(1, &namedInfo), "one"},
        {"unnamed INTEGER", std::make_unique<ASN1::IntegerWithNamedNumber>(2, &namedInfo), "2"},
        {"ENUMERATED", std::make_unique<ASN1::ENUMERATED>(enumerated(2)), "two"},
        {"ENUMERATED hole", std::make_unique<ASN1::ENUMERATED>(enumerated(1)), "1"},
        {"ENUMERATED beyond", std::make_unique<ASN1::ENUMERATED>(enumerated(3)), "3"},
        {"ENUMERATED negative", std::make_unique<ASN1::ENUMERATED>(enumerated(-7)), "-7"},
        {"OBJECT IDENTIFIER", std::make_unique<ASN1::OBJECT_IDENTIFIER>(oid), "{ 1 2 840 }"},
        {"empty OBJECT IDENTIFIER", std::make_unique<ASN1::OBJECT_IDENTIFIER>(), "{ }"},
        {"BIT STRING", std::make_unique<ASN1::BIT_STRING>(bits101), "'101'B"},
        {"empty BIT STRING", std::make_unique<ASN1::BIT_STRING>(), "''B"},
        {"OCTET STRING", std::make_unique<ASN1::OCTET_STRING>(octets({0x00, 0x0A, 0xFF})), "'00 0a ff'H"},
        {"empty OCTET STRING", std::make_unique<ASN1::OCTET_STRING>(), "''H"},
        {"BMPString", std::make_unique<ASN1::BMPString>(L"ab"), "\"ab\""},
        {"BMPString beyond ASCII", std::make_unique<ASN1::BMPString>(L"a\x0441"),
         "{{ 0, 0, 0, 97}, { 0, 0, 4, 65}}"},
        {"GeneralizedTime", std::make_unique<ASN1::GeneralizedTime>(2024, 1, 2, 3, 4, 5, 0, 0, true),
         "\"20240102030405Z\""},
        {"open type with octets", std::make_unique<ASN1::OpenData>(openOctets), "'ab'H"},
        {"open type with a value",
         std::make_unique<ASN1::OpenData>(new ASN1::Null, &ASN1::OpenData::theInfo), "NULL"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(print(*c.value), c.text) << c.what;
}

TEST(Asn1ValueNotation, CharacterStringsAreQuotedOnlyInsideValues)
{
    // Streamed alone, a character string prints bare. Inside value notation it gets quotes, but
    // inner quotes are left unescaped.
    ASN1::IA5String name("say \"hi\"");
    std::ostringstream alone;
    alone << name;
    EXPECT_EQ(alone.str(), "say \"hi\"");
    EXPECT_EQ(name.asValueNotation(), "\"say \"hi\"\"") << "nothing inside is escaped";

}

// A peer's text never breaks the layout of a log line: control characters,
// DEL and the backslash are escaped, in a string value and in any other text
// a line copies; the text form that is read back keeps them as they are.
TEST(Asn1ValueNotation, TheLogFormEscapesWhatCouldForgeOrBreakALine)
{
    // The backslash becomes \x5C, so a literal "\x0A" in the input cannot pass for an escape.
    // UTF-8 bytes, quotes and the tilde pass unchanged.
    struct Case {
        std::string text;
        char const* escaped;
    } cases[] = {
        {"10.0.0.2", "10.0.0.2"},
        {"a\nb", "a\\x0Ab"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\r\t\x1b[2J\x7f", "\\x0D\\x09\\x1B[2J\\x7F"},
        {"C:\\x0A", "C:\\x5Cx0A"},
        {"caf\xc3\xa9 \"q\" ~", "caf\xc3\xa9 \"q\" ~"},
        {"", ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.escaped);
        EXPECT_EQ(ASN1::logEscaped(c.text), c.escaped);
        EXPECT_EQ(ASN1::logText(ASN1::IA5String(c.text)), std::string("\"") + c.escaped + "\"");
    }

    // A user name with a newline and a NUL inside a message: the field stays
    // on its one line, and the lines of the layout are all there is.
    LGCP::MdmRequestUserAuth auth;
    // The length 20 is given explicitly because the text contains a NUL, which would otherwise end
    // the literal early.
    auth.set_username(std::string("eve\n<3>kvd: forged\0x", 20));
    auth.set_password("pw");
    EXPECT_EQ(ASN1::logText(auth), "{\n  username \"eve\\x0A<3>kvd: forged\\x00x\",\n  password ***\n}");
    EXPECT_EQ(print(auth), ASN1::logText(auth));
    EXPECT_EQ(ASN1::logText(ASN1::BMPString(L"a\nb")), "\"a\\x0Ab\"");

    std::ostringstream full;
    // RevealSecrets writes the raw characters and the password. The explicit length of 54 keeps
    // the embedded NUL in the expected string.
    ASN1::AVNEncoder encoder(full, ASN1::AVNEncoder::RevealSecrets);
    EXPECT_TRUE(auth.accept(encoder));
    EXPECT_EQ(full.str(), std::string("{\n  username \"eve\n<3>kvd: forged\0x\",\n  password \"pw\"\n}", 54));
}

TEST(Asn1ValueNotation, OctetStringsLeaveTheStreamFormatAsTheyFoundIt)
{
    ASN1::OCTET_STRING value(octets({0x01, 0xFE}));
    std::ostringstream os;
    // After the octets, the stream's integer base and fill must be as before, so 255 prints in
    // decimal and setw(4) pads with spaces.
    os << value << ' ' << 255 << ' ' << std::setw(4) << 7;
    EXPECT_EQ(os.str(), "'01 fe'H 255    7");

    std::ostringstream custom;
    custom << std::showbase << std::setfill('*');
    // showbase does not reach the octet text, and the '*' fill set earlier survives the print.
    custom << value << ' ' << std::setw(3) << 5;
    EXPECT_EQ(custom.str(), "'01 fe'H **5");
}

TEST(Asn1ValueNotation, IndentationIsSpacesWhateverTheFillCharacter)
{
    LGCP::ToneList list;
    list.set_tones().push_back(LGCP::DualTone(1, 2));
    std::ostringstream os;
    // Indentation is written as spaces, not produced by the fill character, so '#' never appears.
    os << std::setfill('#') << list;
    EXPECT_EQ(os.str(), "{\n  tones {\n    {\n      f1 1,\n      f2 2\n    }\n  }\n}");
}

TEST(Asn1ValueNotation, AnUnprintableValueLeavesPartialTextAndFailbit)
{
    LGCP::Message message;
    message.set_seq(1);  // pdu: nothing selected
    std::ostringstream os;
    os << message;
    EXPECT_TRUE(os.fail());
    // Text up to the unselected pdu is kept. The later insertion writes nothing because failbit is
    // set.
    EXPECT_EQ(os.str(), "{\n  seq 1,\n  pdu ");
    os << "ignored";
    EXPECT_EQ(os.str(), "{\n  seq 1,\n  pdu ");

    EXPECT_EQ(message.asValueNotation(), "{\n  seq 1,\n  pdu ");
    std::ostringstream direct;
    // print_on reports the failure as the iostate bits it would set.
    EXPECT_EQ(message.print_on(direct), std::ios_base::failbit);

    LGCP::Command unknown;
    // Alternative 40 is unknown to this CHOICE, so printing yields no text at all.
    unknown.select(40);
    EXPECT_EQ(unknown.asValueNotation(), "") << "an alternative this side does not know";
    EXPECT_EQ(ASN1::OpenData().asValueNotation(), "");
}

TEST(Asn1ValueNotation, AStreamInErrorReceivesNothing)
{
    std::ostringstream os;
    os.setstate(std::ios_base::failbit);
    os << ASN1::Null();
    EXPECT_EQ(os.str(), "");
}

TEST(Asn1ValueNotation, AFailureRaisesOnlyWhenTheStreamAsksForIt)
{
    std::ostringstream os;
    os.exceptions(std::ios_base::failbit);
    // The default Command has no selection, so printing fails, and with failbit in the exception
    // mask the stream throws.
    EXPECT_THROW(os << LGCP::Command(), std::ios_base::failure);
}

TEST(Asn1ValueNotation, SecretFieldsAreMaskedInLogOutput)
{
    LGCP::MdmRequestUserAuth auth;
    auth.set_username("alice");
    auth.set_password("s3cret");
    std::string const masked = "{\n  username \"alice\",\n  password ***\n}";
    EXPECT_EQ(print(auth), masked);
    EXPECT_EQ(auth.asValueNotation(), masked);

    std::ostringstream full;
    ASN1::AVNEncoder encoder(full, ASN1::AVNEncoder::RevealSecrets);
    EXPECT_TRUE(auth.accept(encoder));
    EXPECT_EQ(full.str(), "{\n  username \"alice\",\n  password \"s3cret\"\n}");

    // CHOICE { community OCTET STRING, name IA5String } with community secret.
    static ASN1::AbstractData::InfoType const* const infos[] = {&ASN1::OCTET_STRING::theInfo,
                                                                &ASN1::IA5String::theInfo};
    static char const* const names[] = {"community", "name"};
    static bool const secret[] = {true, false};
    // The secret array marks alternative 0, so the community octets print as *** while the name
    // alternative prints in full.
    static ASN1::CHOICE::InfoType const info = {
        {&ASN1::CHOICE::create, 0}, false, infos, 2, 2, nullptr, names, secret};
    ASN1::CHOICE choice(&info, 0, new ASN1::OCTET_STRING(octets({'p', 'w'})));
    EXPECT_EQ(print(choice), "community : ***");
    choice.setSelection(1, new ASN1::IA5String("x"));
    EXPECT_EQ(print(choice), "name : \"x\"");
}

} // namespace
