/*
 * Checks the BER encoder and decoder against fixed octets, small SEQUENCE descriptions built here,
 * and random values. Values come from value notation through fromText or from randomValue. They go
 * through berEncode into octets and come back through berDecode, whose input buffer is exactly the
 * size of the octets. A case passes only when three things agree: the octets written,
 * getObjectLength's count of them, and equality of the decoded value with the original. A failure
 * shows as empty octets from berEncode or a null value from berDecode.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "asn1/asn1.h"
#include "tests/asn1/coder_support.h"
#include "tests/asn1/kinds_fixture.h"
#include "tests/asn1/hex.h"

namespace {

using namespace asn1test;
using Info = ASN1::AbstractData::InfoType;
using pertest::fromHex;
using pertest::toHex;

// Expected octets are written spaced, for reading.
std::string plain(std::string const& spaced)
{
    // Round-trips the spaced text through octets so that an expected string takes the exact form
    // toHex produces, without spaces; comparing the spaced text directly would never match.
    return toHex(fromHex(spaced));
}

// Holder ::= SEQUENCE { pick Pick }
Info const* const holderInfos[] = {&Kinds::Pick};
int const holderIds[] = {-1};
char const* const holderNames[] = {"pick"};
// The three counts after the id table run root fields, extension additions, optional fields: here
// 1, 0, 0. Outer gives 2, 0, 1 for its one optional count, and Ext gives 1, 1, 0 for its one
// addition.
const ASN1::SEQUENCE::InfoType Holder = {
    {&ASN1::SEQUENCE::create, 16}, false, holderInfos, holderIds, 1, 0, 0, nullptr, nullptr, holderNames, nullptr};

// Outer ::= SEQUENCE { inner Inner, count INTEGER OPTIONAL }: both carry a field [1].
Info const* const outerInfos[] = {&Kinds::Inner, &ASN1::INTEGER::theInfo};
// The mandatory inner carries -1 and the optional count carries 0.
int const outerIds[] = {-1, 0};
char const* const outerNames[] = {"inner", "count"};
// Inner's own optional count and Outer's count both use field tag [1]. The decoder must therefore
// end Inner at its length and not take the later [1] element as Inner's count.
const ASN1::SEQUENCE::InfoType Outer = {
    {&ASN1::SEQUENCE::create, 16}, false, outerInfos, outerIds, 2, 0, 1, nullptr, nullptr, outerNames, nullptr};

// Ext ::= SEQUENCE { a INTEGER, ..., b INTEGER OPTIONAL }
Info const* const extInfos[] = {&ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo};
int const extIds[] = {-1, 0};
char const* const extNames[] = {"a", "b"};
// The true flag makes the SEQUENCE extensible, and b, behind the marker, is an extension addition;
// in BER it goes out like a root field, 81 01 03 in its golden octets.
const ASN1::SEQUENCE::InfoType Ext = {
    {&ASN1::SEQUENCE::create, 16}, true, extInfos, extIds, 1, 1, 0, nullptr, nullptr, extNames, nullptr};

// Tagged ::= SEQUENCE { a [31] INTEGER, b [128] INTEGER, c [16383] INTEGER }
Info const* const taggedInfos[] = {&ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo};
int const taggedIds[] = {-1, -1, -1};
char const* const taggedNames[] = {"a", "b", "c"};
// Each tag holds the class in the high byte (0x80, context-specific) and the number below it.
// Numbers of 31 and up take the high-tag form: 31 gives 9F 1F, 128 gives 9F 81 00 as two base-128
// digits 1 and 0, and 16383 = 127*128+127 gives 9F FF 7F.
unsigned const taggedTags[] = {0x80001Fu, 0x800080u, 0x803FFFu};
const ASN1::SEQUENCE::InfoType Tagged = {
    {&ASN1::SEQUENCE::create, 16}, false, taggedInfos, taggedIds, 3, 0, 0, nullptr, taggedTags, taggedNames, nullptr};

// Open ::= SEQUENCE { any <open type> }, and the same with an INTEGER-constrained open type.
Info const* const openInfos[] = {&ASN1::OpenData::theInfo};
int const openIds[] = {-1};
char const* const openNames[] = {"any"};
// The open-type field has no tag of its own, so BER wraps the contained element in the field tag
// [0], A0 in the octets of OpenTypesCarryACompleteEncoding.
const ASN1::SEQUENCE::InfoType Open = {
    {&ASN1::SEQUENCE::create, 16}, false, openInfos, openIds, 1, 0, 0, nullptr, nullptr, openNames, nullptr};
// Open type whose content is read as an INTEGER. Unlike plain OpenData, the decoder turns the
// contained octets into a value straight away, as the last part of OpenTypesCarryACompleteEncoding
// shows.
const ASN1::TypeConstrainedOpenData::InfoType IntegerOpen = {
    {&ASN1::TypeConstrainedOpenData::create, 0}, &ASN1::INTEGER::theInfo};
Info const* const integerOpenInfos[] = {&IntegerOpen};
// Shares Open's ids and names and differs only in the field's type.
const ASN1::SEQUENCE::InfoType ConstrainedOpen = {
    {&ASN1::SEQUENCE::create, 16}, false, integerOpenInfos, openIds, 1, 0, 0, nullptr, nullptr, openNames, nullptr};

// One golden case: the type to build, its value notation, and the spaced hex of its whole
// encoding. Worked examples: 300 is 0x012C, giving 02 02 01 2C. 128 needs a leading 00 so its top
// bit does not read as a sign. '101'B fills the top three bits of A0 and declares 5 unused bits. {
// 1 2 840 } joins its first arcs as 40*1+2 = 0x2A and writes 840 = 6*128+72 as 86 48.
struct Golden {
    Info const* type;
    char const* text;
    char const* octets;
};

// Each value encodes to exactly these octets, and they decode to it.
Golden const golden[] = {
    {&ASN1::INTEGER::theInfo, "300", "02 02 01 2C"},
    {&ASN1::INTEGER::theInfo, "-1", "02 01 FF"},
    {&ASN1::INTEGER::theInfo, "128", "02 02 00 80"},
    {&Kinds::Small, "-128", "02 01 80"},
    // An unsigned range holds values of 2^31 and more: they keep their sign octet.
    {&Kinds::Large, "3000000000", "02 05 00 B2 D0 5E 00"},
    {&Kinds::Large, "4294967295", "02 05 00 FF FF FF FF"},
    {&Kinds::Level, "high", "02 01 0A"},
    {&Kinds::Color, "blue", "0A 01 04"},
    {&ASN1::BOOLEAN::theInfo, "TRUE", "01 01 FF"},
    {&ASN1::BOOLEAN::theInfo, "FALSE", "01 01 00"},
    {&ASN1::Null::theInfo, "NULL", "05 00"},
    {&ASN1::BIT_STRING::theInfo, "'101'B", "03 02 05 A0"},
    {&ASN1::BIT_STRING::theInfo, "'11111111'B", "03 02 00 FF"},
    {&ASN1::BIT_STRING::theInfo, "'1010101010101010'B", "03 03 00 AA AA"},
    {&ASN1::BIT_STRING::theInfo, "'111111111'B", "03 03 07 FF 80"},
    {&ASN1::BIT_STRING::theInfo, "''B", "03 01 00"},
    {&ASN1::OCTET_STRING::theInfo, "''H", "04 00"},
    {&ASN1::OCTET_STRING::theInfo, "'0a ff'H", "04 02 0A FF"},
    {&ASN1::OBJECT_IDENTIFIER::theInfo, "{ 1 2 840 }", "06 03 2A 86 48"},
    {&ASN1::NumericString::theInfo, "\"12\"", "12 02 31 32"},
    {&ASN1::PrintableString::theInfo, "\"A\"", "13 01 41"},
    {&ASN1::IA5String::theInfo, "\"hi\"", "16 02 68 69"},
    {&ASN1::VisibleString::theInfo, "\"~\"", "1A 01 7E"},
    {&ASN1::GeneralString::theInfo, "\"x\"", "1B 01 78"},
    {&ASN1::BMPString::theInfo, "\"Ab\"", "1E 04 00 41 00 62"},
    {&ASN1::GeneralizedTime::theInfo, "\"20240102030405Z\"",
     "18 0F 32 30 32 34 30 31 30 32 30 33 30 34 30 35 5A"},
    {&Kinds::Inner, "{ flag TRUE, count 5 }", "30 06 80 01 FF 81 01 05"},
    {&Kinds::Inner, "{ flag FALSE }", "30 03 80 01 00"},
    // A CHOICE field is wrapped in its field tag; at the top it is not.
    {&Holder, "{ pick number : 7 }", "30 05 A0 03 81 01 07"},
    {&Kinds::Pick, "number : 7", "81 01 07"},
    {&Kinds::Pick, "pair : a : 5", "A3 03 80 01 05"},
    {&Kinds::Pick, "inner : { flag TRUE }", "A2 03 80 01 FF"},
    {&Kinds::Pick, "later : \"x\"", "84 01 78"},
    {&Ext, "{ a 1, b 3 }", "30 06 80 01 01 81 01 03"},
    // The inner SEQUENCE's optional count is absent although [1] follows it.
    {&Outer, "{ inner { flag TRUE }, count 5 }", "30 08 A0 03 80 01 FF 81 01 05"},
    {&Kinds::Wide, "{ }", "30 00"},
    {&Kinds::Wide, "{ f31 1, f32 { flag TRUE } }", "30 0A 9F 1F 01 01 BF 20 03 80 01 FF"},
    {&Tagged, "{ a 1, b 2, c 3 }", "30 0E 9F 1F 01 01 9F 81 00 01 02 9F FF 7F 01 03"},
    {&Kinds::Inners, "{ }", "30 00"},
    {&Kinds::Inners, "{ { flag TRUE } }", "30 05 30 03 80 01 FF"},
    {&Kinds::Numbers, "{ 1, 2 }", "31 06 02 01 01 02 01 02"},
};

// Encodes each golden value and compares the octets. getObjectLength with OwnTag must count tag,
// length and contents alike. Decoding starts from the expected octets, not the produced ones, so
// the decoder is checked even when the encoder differs.
TEST(Asn1Ber, ValuesEncodeToTheirOctetsAndDecodeBack)
{
    for (Golden const& c : golden) {
        std::unique_ptr<ASN1::AbstractData> value = fromText(c.type, c.text);
        ASSERT_TRUE(value) << c.text;
        std::vector<char> const octets = berEncode(*value);
        EXPECT_EQ(toHex(octets), plain(c.octets)) << c.text;
        EXPECT_EQ(ASN1::getObjectLength(*value, ASN1::OwnTag), octets.size()) << c.text;

        std::unique_ptr<ASN1::AbstractData> decoded = berDecode(c.type, fromHex(c.octets));
        ASSERT_TRUE(decoded) << c.octets;
        EXPECT_EQ(*decoded, *value) << c.octets << " gave " << revealedText(*decoded);
    }
}

// Lengths up to 127 fit in the length octet itself. From 128 on, 0x80 plus n announces n length
// octets: 128 and 255 need one (81), 256 needs two (82 01 00), and 65536 needs three (83 01 00
// 00).
TEST(Asn1Ber, LengthsTakeAsManyOctetsAsTheyNeed)
{
    struct Case { unsigned size; char const* header; };
    for (Case c : {Case{127, "04 7F"}, {128, "04 81 80"}, {255, "04 81 FF"}, {256, "04 82 01 00"},
                   {65536, "04 83 01 00 00"}}) {
        ASN1::OCTET_STRING value(c.size, 'x');
        std::vector<char> const octets = berEncode(value);
        std::string const header = plain(c.header);
        EXPECT_EQ(toHex(octets).substr(0, header.size()), header) << c.size;
        // The total is the header, half as many octets as its hex digits, plus the contents.
        EXPECT_EQ(octets.size(), header.size() / 2 + c.size);
        EXPECT_EQ(ASN1::getObjectLength(value, ASN1::OwnTag), octets.size());
        // With 0 in place of OwnTag, getObjectLength leaves out tag and length octets and counts
        // only the contents, as getDataLength does.
        EXPECT_EQ(ASN1::getObjectLength(value, 0), c.size);
        EXPECT_EQ(ASN1::getDataLength(value), c.size);
        std::unique_ptr<ASN1::AbstractData> decoded = berDecode(&ASN1::OCTET_STRING::theInfo, octets);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, value);
    }
}

// Three values with nothing to write: Holder's mandatory CHOICE has no selection, a CHOICE whose
// select(9) failed holds an unknown selection, and an OpenData is left as constructed. accept must
// return false for each.
TEST(Asn1Ber, ValuesThatCannotBeWrittenFailTheEncoding)
{
    ASN1::SEQUENCE unselected(&Holder);
    ASN1::CHOICE unknown(&Kinds::Pick);
    EXPECT_FALSE(unknown.select(9));
    ASN1::OpenData empty;
    for (ASN1::AbstractData const* value : std::initializer_list<ASN1::AbstractData const*>{&unselected, &unknown, &empty}) {
        std::vector<char> octets;
        ASN1::BEREncoder encoder(octets);
        EXPECT_FALSE(value->accept(encoder));
    }
}

// Only three bits are in use, yet the whole octet is set to 0xFF; the encoder must clear the five
// padding bits, so E0 goes out with 05 as the unused count.
TEST(Asn1Ber, PaddingBitsGoOutAsZeros)
{
    ASN1::BIT_STRING bits;
    bits.resize(3);
    bits.getData()[0] = static_cast<char>(0xFF);
    EXPECT_EQ(toHex(berEncode(bits)), plain("03 02 05 E0"));
}

// Covers open types in three settings: inside a SEQUENCE as untyped OpenData, at the top level,
// and as an INTEGER-constrained open type.
TEST(Asn1Ber, OpenTypesCarryACompleteEncoding)
{
    // A value held: wrapped in the field tag, its own tag inside.
    ASN1::SEQUENCE holder(&Open);
    ASN1::OpenData& any = static_cast<ASN1::OpenData&>(*holder.getField(0));
    // The INTEGER's own tag 02 ends up inside the field's A0 wrapper.
    any.set_data(new ASN1::INTEGER(5, &ASN1::INTEGER::theInfo));
    std::vector<char> const octets = berEncode(holder);
    EXPECT_EQ(toHex(octets), plain("30 05 A0 03 02 01 05"));

    // Decoded, the open value keeps the octets; revisiting reads them into a value.
    std::unique_ptr<ASN1::AbstractData> decoded = berDecode(&Open, octets);
    ASSERT_TRUE(decoded);
    ASN1::OpenData& open = static_cast<ASN1::OpenData&>(*static_cast<ASN1::SEQUENCE&>(*decoded).getField(0));
    // Plain OpenData does not interpret its content on decode; it keeps the contained element's
    // octets, and these encode back unchanged.
    ASSERT_TRUE(open.has_buf());
    EXPECT_EQ(toHex(open.get_buf()), plain("02 01 05"));
    EXPECT_EQ(toHex(berEncode(*decoded)), toHex(octets));
    // revisit needs a target of the wanted type, which set_data supplies; it then reads the kept
    // buffer into that target, replacing the placeholder 0 with 5. The decoder is built over no
    // input at all.
    open.set_data(new ASN1::INTEGER(0, &ASN1::INTEGER::theInfo));
    ASN1::BERDecoder revisiting(nullptr, nullptr);
    ASSERT_TRUE(revisiting.revisit(open));
    EXPECT_EQ(static_cast<ASN1::INTEGER&>(open.get_data()).getValue(), 5);

    // At the top an open value is the element itself, without what follows.
    std::unique_ptr<ASN1::AbstractData> top = berDecode(&ASN1::OpenData::theInfo, fromHex("02 01 05 FF"));
    ASSERT_TRUE(top);
    EXPECT_EQ(toHex(static_cast<ASN1::OpenData&>(*top).get_buf()), plain("02 01 05"));
    EXPECT_EQ(toHex(berEncode(*top)), plain("02 01 05"));

    // A type-constrained open value reads its contained value in place.
    std::unique_ptr<ASN1::AbstractData> typed = berDecode(&ConstrainedOpen, octets);
    ASSERT_TRUE(typed);
    auto& contained = static_cast<ASN1::OpenData&>(*static_cast<ASN1::SEQUENCE&>(*typed).getField(0));
    EXPECT_EQ(static_cast<ASN1::INTEGER&>(contained.get_data()).getValue(), 5);
}

TEST(Asn1Ber, MalformedOrTruncatedInputFails)
{
    struct Case { char const* what; Info const* type; char const* octets; };
    // berDecode must return null for every case. Five length octets are refused even though the
    // length 5 they carry would fit, and an indefinite length (30 80 … 00 00) is refused. A field,
    // list element or alternative whose length runs past its enclosing element fails even where
    // the input holds enough octets.
    Case const cases[] = {
        {"no input", &ASN1::INTEGER::theInfo, ""},
        {"no length", &ASN1::INTEGER::theInfo, "02"},
        {"empty INTEGER", &ASN1::INTEGER::theInfo, "02 00"},
        {"contents cut short", &ASN1::INTEGER::theInfo, "02 02 01"},
        {"another tag", &ASN1::INTEGER::theInfo, "01 01 FF"},
        {"five length octets", &ASN1::INTEGER::theInfo, "02 85 00 00 00 00 01 05"},
        {"length beyond any input", &ASN1::OCTET_STRING::theInfo, "04 84 FF FF FF FF 00"},
        {"tag number beyond 16 bits", &ASN1::INTEGER::theInfo, "5F 84 80 80 00 01 05"},
        {"high tag number cut short", &ASN1::INTEGER::theInfo, "5F 81"},
        {"BIT STRING without contents", &ASN1::BIT_STRING::theInfo, "03 00"},
        {"eight unused bits", &ASN1::BIT_STRING::theInfo, "03 02 08 00"},
        {"unused bits of no octet", &ASN1::BIT_STRING::theInfo, "03 01 01"},
        {"half a BMPString character", &ASN1::BMPString::theInfo, "1E 03 00 41 00"},
        {"OBJECT IDENTIFIER past the end", &ASN1::OBJECT_IDENTIFIER::theInfo, "06 03 2A 86"},
        {"indefinite length", &Kinds::Inner, "30 80 80 01 FF 00 00"},
        {"mandatory field missing", &Kinds::Inner, "30 03 81 01 05"},
        {"no field at all", &Kinds::Inner, "30 00"},
        {"field beyond its SEQUENCE", &Kinds::Inner, "30 03 80 05 FF 00 00 00 00"},
        {"element beyond its list", &Kinds::Inners, "30 03 30 05 80 01 FF 00 00"},
        {"alternative beyond its wrapper", &Holder, "30 05 A0 01 81 01 07"},
        {"alternative of another class", &Kinds::Pick, "02 01 05"},
        {"unknown alternative, no extension marker", &Kinds::Pair, "82 01 00"},
    };
    for (Case const& c : cases)
        EXPECT_FALSE(berDecode(c.type, fromHex(c.octets))) << c.what;
}

// The element 85 01 00 after flag matches no field of Inner and is skipped. At the top level,
// octets after the first element are left unread, so 02 01 05 FF FF still gives 5.
TEST(Asn1Ber, TheDecoderPassesOverWhatItDoesNotKnow)
{
    // An element no field has is skipped; so is whatever follows the value.
    std::unique_ptr<ASN1::AbstractData> inner = berDecode(&Kinds::Inner, fromHex("30 06 80 01 FF 85 01 00"));
    ASSERT_TRUE(inner);
    EXPECT_EQ(*inner, *fromText(&Kinds::Inner, "{ flag TRUE }"));
    std::unique_ptr<ASN1::AbstractData> number = berDecode(&ASN1::INTEGER::theInfo, fromHex("02 01 05 FF FF"));
    ASSERT_TRUE(number);
    EXPECT_EQ(static_cast<ASN1::INTEGER&>(*number).getValue(), 5);

    // An alternative added after this side was built, in an extensible CHOICE.
    std::unique_ptr<ASN1::AbstractData> pick = berDecode(&Holder, fromHex("30 05 A0 03 85 01 00"));
    ASSERT_TRUE(pick);
    EXPECT_TRUE(static_cast<ASN1::CHOICE&>(*static_cast<ASN1::SEQUENCE&>(*pick).getField(0)).isUnknownSelection());

    // A long definite length and a longer INTEGER form.
    std::unique_ptr<ASN1::AbstractData> wide = berDecode(&ASN1::INTEGER::theInfo, fromHex("02 84 00 00 00 02 00 05"));
    ASSERT_TRUE(wide);
    EXPECT_EQ(static_cast<ASN1::INTEGER&>(*wide).getValue(), 5);
}

// Random values of every type of the module: what encodes decodes to an equal
// value and encodes again to the same octets; every shorter piece of the
// octets fails without reading past its end.
TEST(Asn1Ber, RandomValuesRoundTripAndTheirTruncationsFail)
{
    // A fixed seed keeps every run on the same values, so a failure can be reproduced.
    std::mt19937 rng(17);
    for (unsigned t = 0; t < Kinds::typeCount; ++t) {
        for (unsigned seed = 0; seed < 100; ++seed) {
            std::unique_ptr<ASN1::AbstractData> value = randomValue(Kinds::types[t].info, rng, pertest::Forms::All);
            std::vector<char> const octets = berEncode(*value);
            ASSERT_FALSE(octets.empty()) << revealedText(*value);
            ASSERT_EQ(ASN1::getObjectLength(*value, ASN1::OwnTag), octets.size());

            std::unique_ptr<ASN1::AbstractData> decoded = berDecode(Kinds::types[t].info, octets);
            ASSERT_TRUE(decoded) << Kinds::types[t].name << " " << toHex(octets);
            ASSERT_EQ(*decoded, *value) << revealedText(*value) << "\ngave\n" << revealedText(*decoded);
            ASSERT_EQ(toHex(berEncode(*decoded)), toHex(octets));

            // For every tenth value, each proper prefix, from no octets up to one short of the
            // whole, is decoded and must fail.
            if (seed % 10 == 0) {
                for (std::size_t n = 0; n < octets.size(); ++n)
                    ASSERT_FALSE(berDecode(Kinds::types[t].info, std::vector<char>(octets.begin(), octets.begin() + n)))
                        << toHex(octets) << " cut to " << n;
            }
        }
    }
}

} // namespace
