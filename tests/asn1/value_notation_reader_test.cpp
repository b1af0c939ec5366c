/*
 * Tests the reader for ASN.1 value notation, setFromValueNotation and the stream extraction
 * operator, against the writer's output. A round-trip test prints random values of every kind in
 * the Kinds fixture, reads the text back and requires both an equal value and identical text
 * again. Table-driven cases pin which spellings each kind accepts and how a successful read
 * prints. Further tests cover SEQUENCE field order, empty braces, what survives a failed read,
 * open types, secret fields and the stream state after extraction.
 */
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "asn1/asn1.h"
#include "tests/asn1/coder_support.h"
#include "tests/asn1/kinds_fixture.h"
#include "tests/asn1/lgcp_fixture.h"

namespace {

using namespace asn1test;
using Info = ASN1::AbstractData::InfoType;

// Whatever the writer prints for a random value of any kind reads back into a
// new value as an equal value, which prints the same text again.
TEST(Asn1ValueNotationReader, ReadsBackWhatTheWriterPrints)
{
    // The fixed seed makes every failing value reproducible. Each kind gets 150 random values in
    // the readable forms.
    std::mt19937 rng(7);
    for (unsigned t = 0; t < Kinds::typeCount; ++t) {
        for (unsigned n = 0; n < 150; ++n) {
            std::unique_ptr<ASN1::AbstractData> value = randomValue(Kinds::types[t].info, rng, pertest::Forms::Readable);
            std::string const text = revealedText(*value);
            std::unique_ptr<ASN1::AbstractData> read = fromText(Kinds::types[t].info, text);
            // ASSERT stops at the first mismatch, so one broken kind does not flood the output
            // with hundreds of failures.
            ASSERT_TRUE(read) << Kinds::types[t].name << ":\n" << text;
            ASSERT_EQ(*read, *value) << text << "\nread as\n" << revealedText(*read);
            ASSERT_EQ(revealedText(*read), text);
        }
    }
}

TEST(Asn1ValueNotationReader, ASecretFieldReadsOnlyFromTheRevealedText)
{
    LGCP::MdmRequestUserAuth auth;
    auth.set_username("joe");
    auth.set_password("s3cret");
    LGCP::MdmRequestUserAuth read;
    // asValueNotation masks the password, so that text does not read back. Only the revealed text
    // carries the secret.
    EXPECT_FALSE(read.setFromValueNotation(auth.asValueNotation()));
    ASSERT_TRUE(read.setFromValueNotation(revealedText(auth)));
    EXPECT_EQ(read, auth);
}

// Each text read into a new value of the type gives the value whose text is
// `printed` (null: the read fails).
TEST(Asn1ValueNotationReader, EachKindAcceptsItsForms)
{
    struct Case {
        Info const* type;
        char const* text;
        char const* printed;
    };
    // A table of texts and their printed results. Space and newlines may split BOOLEAN keywords, a
    // trailing comma ends the read, and lowercase keywords fail. OID names are dropped and only
    // numbers kept. A tab is not allowed inside a bit string. 'A'H gives four bits, and odd hex
    // digits pad the final octet, so 'abc'H becomes ab c0. A CHOICE needs white space around its
    // colon. Inner accepts a trailing comma but rejects unknown fields and missing commas.
    Case const cases[] = {
        {&ASN1::Null::theInfo, "NULL", "NULL"},
        {&ASN1::Null::theInfo, "Null", nullptr},
        {&ASN1::BOOLEAN::theInfo, "TRUE", "TRUE"},
        {&ASN1::BOOLEAN::theInfo, "  T R\nUE", "TRUE"},
        {&ASN1::BOOLEAN::theInfo, "FALSE,", "FALSE"},
        {&ASN1::BOOLEAN::theInfo, "true", nullptr},
        {&ASN1::INTEGER::theInfo, "-42", "-42"},
        {&ASN1::INTEGER::theInfo, "x", nullptr},
        {&Kinds::Large, "4294967295", "4294967295"},
        {&Kinds::Large, "4294967296", nullptr},
        {&Kinds::Small, "-128", "-128"},
        {&Kinds::Level, "high", "high"},
        {&Kinds::Level, "-3", "-3"},
        {&Kinds::Level, "medium", nullptr},
        {&Kinds::Color, "blue", "blue"},
        {&ASN1::OBJECT_IDENTIFIER::theInfo, "{ 1 2 840 }", "{ 1 2 840 }"},
        {&ASN1::OBJECT_IDENTIFIER::theInfo, "{iso(1) member-body(2) us (840) 113549}", "{ 1 2 840 113549 }"},
        {&ASN1::OBJECT_IDENTIFIER::theInfo, "{ 1 2 840", nullptr},
        {&ASN1::OBJECT_IDENTIFIER::theInfo, "{ 1 4294967296 }", nullptr},
        {&ASN1::BIT_STRING::theInfo, "'101'B", "'101'B"},
        {&ASN1::BIT_STRING::theInfo, "'1 1 1\n1'B", "'1111'B"},
        {&ASN1::BIT_STRING::theInfo, "'1\t1'B", nullptr},
        {&ASN1::BIT_STRING::theInfo, "'A'H", "'1010'B"},
        {&ASN1::BIT_STRING::theInfo, "'101'X", nullptr},
        {&ASN1::BIT_STRING::theInfo, "'101", nullptr},
        {&ASN1::OCTET_STRING::theInfo, "'abc'H", "'ab c0'H"},
        {&ASN1::OCTET_STRING::theInfo, "'00 0A ff'H", "'00 0a ff'H"},
        {&ASN1::OCTET_STRING::theInfo, "'00000001'B", "'01'H"},
        {&ASN1::OCTET_STRING::theInfo, "''H", "''H"},
        {&ASN1::OCTET_STRING::theInfo, "'+f'H", nullptr},
        {&ASN1::OCTET_STRING::theInfo, "'0g'H", nullptr},
        {&ASN1::IA5String::theInfo, "\"a, b }\"", "\"a, b }\""},
        {&ASN1::IA5String::theInfo, "\"cut short", nullptr},
        {&ASN1::IA5String::theInfo, "plain", nullptr},
        {&ASN1::BMPString::theInfo, "\"Ab\"", "\"Ab\""},
        {&ASN1::BMPString::theInfo, "{{ 0, 0, 0, 97}}", nullptr},
        {&ASN1::GeneralizedTime::theInfo, "\"20240102030405.250+0130\"", "\"20240102030405.250+0130\""},
        {&Kinds::Pick, "pair : b : TRUE", "pair : b : TRUE"},
        {&Kinds::Pick, "pair:b : TRUE", nullptr},
        {&Kinds::Pick, "other : NULL", nullptr},
        {&Kinds::Inners, "{}", "{\n}"},
        {&Kinds::Inners, "{ { flag TRUE }, { flag FALSE, count 1 } }",
         "{\n  {\n    flag TRUE\n  },\n  {\n    flag FALSE,\n    count 1\n  }\n}"},
        {&Kinds::Inners, "{ { flag TRUE } { flag FALSE } }", nullptr},
        {&Kinds::Inner, "{flag TRUE}", "{\n  flag TRUE\n}"},
        {&Kinds::Inner, "{ count 5 }", nullptr},
        // A "," before the closing brace, when only optional fields follow.
        {&Kinds::Inner, "{ flag TRUE, }", "{\n  flag TRUE\n}"},
        {&Kinds::Inner, "{ flag TRUE, colour 5 }", nullptr},
        {&Kinds::Inner, "{ flag TRUE count 5 }", nullptr},
    };
    for (Case const& c : cases) {
        std::unique_ptr<ASN1::AbstractData> value = fromText(c.type, c.text);
        if (!c.printed) {
            EXPECT_FALSE(value) << c.text << " read as " << revealedText(*value);
            continue;
        }
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(revealedText(*value), c.printed) << c.text;
    }
}

TEST(Asn1ValueNotationReader, SequenceEntriesFollowTheFieldOrder)
{
    // seq and slot are optional, pdu mandatory.
    LGCP::Message message;
    // seq is omitted and slot precedes pdu, which follows the field order.
    ASSERT_TRUE(message.setFromValueNotation("{ slot 3, pdu command : ping : NULL }"));
    EXPECT_FALSE(message.seq_isPresent());
    EXPECT_EQ(message.get_slot().getValue(), 3u);
    EXPECT_TRUE(message.get_pdu().get_command().ping_isSelected());

    LGCP::Message outOfOrder;
    // seq must precede slot and pdu, so naming it later fails.
    EXPECT_FALSE(outOfOrder.setFromValueNotation("{ slot 3, seq 5, pdu command : ping : NULL }"));
    EXPECT_FALSE(outOfOrder.setFromValueNotation("{ pdu command : ping : NULL, seq 5 }"));

    // Mandatory fields after the last entry keep what they held.
    LGCP::Message partial;
    partial.set_pdu().select_response().select_success();
    // Only seq is given, and the pdu set earlier keeps its success selection.
    ASSERT_TRUE(partial.setFromValueNotation("{ seq 9 }"));
    EXPECT_EQ(partial.get_seq().getValue(), 9);
    EXPECT_TRUE(partial.get_pdu().get_response().success_isSelected());

}

TEST(Asn1ValueNotationReader, EmptyBracesChangeASequenceNotButEmptyAList)
{
    LGCP::Message message;
    message.set_seq(5);
    // Empty braces leave a SEQUENCE's optional seq present, while the list below is cleared by
    // them.
    ASSERT_TRUE(message.setFromValueNotation(" {  \n }"));
    EXPECT_TRUE(message.seq_isPresent());

    LGCP::ToneList tones;
    tones.set_tones().push_back(LGCP::DualTone(350, 440));
    ASN1::SEQUENCE_OF_Base& list = tones.set_tones();
    ASSERT_TRUE(list.setFromValueNotation("{ \n }"));
    EXPECT_TRUE(list.empty());
}

TEST(Asn1ValueNotationReader, FailuresLeaveWhatWasReadSoFar)
{
    ASN1::ENUMERATED color(&Kinds::Color);
    EXPECT_FALSE(color.setFromValueNotation("purple"));
    EXPECT_EQ(color.asInt(), 5);

    ASN1::CHOICE pick(&Kinds::Pick);
    // Without " : " no alternative is chosen. "number : x" selects alternative 1 before its value
    // fails, and that selection remains.
    EXPECT_FALSE(pick.setFromValueNotation("number 5"));
    EXPECT_EQ(pick.currentSelection(), ASN1::CHOICE::NoSelection);
    EXPECT_FALSE(pick.setFromValueNotation("number : x"));
    EXPECT_EQ(pick.currentSelection(), 1);

    // The arcs read replace those held, and only when the whole text reads.
    ASN1::OBJECT_IDENTIFIER oid;
    oid.append(9);
    ASSERT_TRUE(oid.setFromValueNotation("{ 1 3 }"));
    ASN1::OBJECT_IDENTIFIER expected;
    expected.append(1);
    expected.append(3);
    EXPECT_EQ(oid, expected);
}

TEST(Asn1ValueNotationReader, OpenTypesReadOnlyWithAKnownType)
{
    ASN1::OpenData open;
    // A plain OpenData has no type to read the text into, so even valid octets fail.
    EXPECT_FALSE(open.setFromValueNotation("'01'H"));
    static const ASN1::TypeConstrainedOpenData::InfoType integerOpen = {
        {&ASN1::TypeConstrainedOpenData::create, 0}, &ASN1::INTEGER::theInfo};
    std::unique_ptr<ASN1::AbstractData> typed(ASN1::AbstractData::create(&integerOpen));
    ASSERT_TRUE(typed->setFromValueNotation("17"));
    EXPECT_EQ(static_cast<ASN1::INTEGER&>(static_cast<ASN1::OpenData&>(*typed).get_data()).getValue(), 17);
}

TEST(Asn1ValueNotationReader, TheStreamOperatorSetsTheStreamState)
{
    // Leading white space is the sentry's; the value is read in place.
    std::istringstream two("  { seq 1, pdu command : ping : NULL } { seq 2, pdu command : ping : NULL }");
    LGCP::Message first;
    LGCP::Message second;
    // The second extraction starts right where the first value ended.
    two >> first >> second;
    EXPECT_TRUE(two.good());
    EXPECT_EQ(first.get_seq().getValue(), 1);
    EXPECT_EQ(second.get_seq().getValue(), 2);

    // A letter scan at the end of the input tries one more character.
    std::istringstream last("TRUE");
    ASN1::BOOLEAN flag;
    last >> flag;
    EXPECT_TRUE(flag);
    EXPECT_TRUE(last.eof());
    EXPECT_TRUE(last.fail());

    std::istringstream bad("maybe");
    bad >> flag;
    EXPECT_TRUE(bad.fail());

    // A stream in error is not read.
    std::istringstream failed("FALSE");
    // With failbit set the read is skipped, so flag keeps the TRUE read earlier.
    failed.setstate(std::ios_base::failbit);
    failed >> flag;
    EXPECT_TRUE(flag);
    failed.clear();
    failed >> flag;
    EXPECT_FALSE(flag);
}

} // namespace
