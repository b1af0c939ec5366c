/*
 * Tests the value classes for primitive ASN.1 types: object identifiers, bit and octet strings,
 * the restricted character strings, BMPString, GeneralizedTime and the untyped open value. Each
 * test builds values through the public setters, or reads raw content octets, and then checks
 * encoding, decoding, comparison, text form or validity. The helpers octets, identifier and arcsOf
 * turn plain lists into library values and back, so the expected results can be written as
 * literals. Several tests use hand-built type records (InfoType aggregates). They show that the
 * record a value was made from controls which class is instantiated and which characters or sizes
 * count as valid.
 */
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "asn1/asn1.h"

namespace {

// The class of the object a reference designates.
template <class T>
std::type_info const& dynamicType(T const& value)
{
    // typeid on a reference to a polymorphic object yields the most-derived class, so the tests
    // can tell whether create or clone produced the derived class or only the base.
    return typeid(value);
}

// Each unsigned is narrowed to char, so bytes above 0x7F can be written as hex literals. Values
// wrap modulo 256.
std::vector<char> octets(std::initializer_list<unsigned> values)
{
    std::vector<char> out;
    for (unsigned v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

ASN1::OBJECT_IDENTIFIER identifier(std::vector<unsigned> const& arcs)
{
    ASN1::OBJECT_IDENTIFIER id;
    for (unsigned arc : arcs)
        id.append(arc);
    return id;
}

// Reads the arcs back through levels() and operator[], so decoded identifiers can be compared with
// plain vectors.
std::vector<unsigned> arcsOf(ASN1::OBJECT_IDENTIFIER const& id)
{
    std::vector<unsigned> arcs;
    for (unsigned i = 0; i < id.levels(); ++i)
        arcs.push_back(id[i]);
    return arcs;
}

TEST(Asn1ObjectIdentifier, ContentOctetsFoldTheFirstTwoArcs)
{
    struct Case { std::vector<unsigned> arcs; std::vector<char> content; };
    // The first two arcs fold into one octet, 40*first+second. Later arcs are base-128 with the
    // high bit marking continuation. Examples: {1,2,840} gives 42=0x2A, then 840=6*128+72 gives
    // 0x86 0x48. {2,100} gives 180=1*128+52, so 0x81 0x34. 128 gives 0x81 0x00. 4294967295 needs
    // five groups, with the top four bits leading as 0x8F.
    Case const cases[] = {
        {{1, 2, 840}, octets({0x2A, 0x86, 0x48})},
        {{0, 39}, octets({0x27})},
        {{2, 1}, octets({0x51})},
        {{2, 100, 127, 128}, octets({0x81, 0x34, 0x7F, 0x81, 0x00})},
        {{1, 3, 4294967295u}, octets({0x2B, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F})},
    };
    for (Case const& c : cases) {
        std::vector<char> content;
        identifier(c.arcs).encodeCommon(content);
        EXPECT_EQ(content, c.content);
        ASN1::OBJECT_IDENTIFIER decoded;
        EXPECT_TRUE(decoded.decodeCommon(c.content.data(), static_cast<unsigned>(c.content.size())));
        EXPECT_EQ(arcsOf(decoded), c.arcs);
    }
}

TEST(Asn1ObjectIdentifier, ShortOrTruncatedContent)
{
    std::vector<char> content;
    identifier({1}).encodeCommon(content);
    EXPECT_TRUE(content.empty()) << "one arc has no content octets";

    ASN1::OBJECT_IDENTIFIER id = identifier({7, 7});
    // Empty content decodes successfully but leaves no arcs. Neither validity check accepts an
    // identifier with no arcs.
    EXPECT_TRUE(id.decodeCommon(nullptr, 0));
    EXPECT_EQ(id.levels(), 0u);
    EXPECT_FALSE(id.isValid());
    EXPECT_FALSE(id.isStrictlyValid());

    std::vector<char> const truncated = octets({0x2A, 0x86});
    // 0x2A yields arcs 1 and 2. 0x86 has its continuation bit set but no octet follows it, so
    // decoding fails while the arcs already read remain.
    EXPECT_FALSE(id.decodeCommon(truncated.data(), 2));
    EXPECT_EQ(arcsOf(id), (std::vector<unsigned>{1, 2})) << "the arcs before the cut stay";
}

TEST(Asn1ObjectIdentifier, ComparesArcByArcThenByLength)
{
    EXPECT_LT(identifier({1, 2}).compare(identifier({1, 3})), 0);
    EXPECT_LT(identifier({1, 2}).compare(identifier({1, 2, 0})), 0);
    // The first differing arc decides before length is considered, so {2,0} sorts after the longer
    // {1,9,9}.
    EXPECT_GT(identifier({2, 0}).compare(identifier({1, 9, 9})), 0);
    EXPECT_EQ(identifier({1, 2}), identifier({1, 2}));
}

TEST(Asn1BitString, BitsBeyondTheCountReadAsZero)
{
    ASN1::BIT_STRING bits;
    bits.resize(10);
    EXPECT_EQ(bits.size(), 10u);
    // Ten bits need two octets. Bits fill each octet from its high bit, so bit 9 is the
    // second-highest bit of octet 1, which is 0x40. set(10) changes nothing, so the padding bits
    // stay zero.
    EXPECT_EQ(bits.getData().size(), 2u);
    bits.set(9, true);
    bits.set(10, true);  // beyond: ignored
    EXPECT_TRUE(bits[9]);
    EXPECT_FALSE(bits[10]);
    EXPECT_FALSE(bits[100]);
    EXPECT_EQ(static_cast<unsigned char>(bits.getData()[1]), 0x40);
}

TEST(Asn1BitString, TheFirstDifferingBitDecides)
{
    auto bits = [](std::string const& text) {
        ASN1::BIT_STRING b;
        b.resize(static_cast<unsigned>(text.size()));
        for (unsigned i = 0; i < text.size(); ++i)
            b.set(i, text[i] == '1');
        return b;
    };
    EXPECT_GT(bits("10").compare(bits("01")), 0);
    EXPECT_LT(bits("0110").compare(bits("0111")), 0);
    // "1" and "10" both pack to the single octet 0x80, so the bit count (1 against 2) breaks the
    // tie.
    EXPECT_LT(bits("1").compare(bits("10")), 0) << "equal octets: the bit count decides";
    EXPECT_EQ(bits("101"), bits("101"));
}

TEST(Asn1OctetString, ComparesAsUnsignedOctets)
{
    // 0xFF must rank above 0x01. With plain signed char bytes it would compare as negative, so the
    // comparison has to treat octets as unsigned.
    ASN1::OCTET_STRING high(octets({0xFF}));
    ASN1::OCTET_STRING low(octets({0x01}));
    EXPECT_GT(high.compare(low), 0);
    EXPECT_LT(ASN1::OCTET_STRING(octets({1, 2})).compare(ASN1::OCTET_STRING(octets({1, 2, 0}))), 0);
    EXPECT_TRUE(ASN1::OCTET_STRING(octets({1, 2})) == ASN1::OCTET_STRING(octets({1, 2})));
    EXPECT_EQ(std::string(ASN1::OCTET_STRING(octets({'h', 'i'}))), "hi");
}

// IA5String (SIZE (1..64)) with a fixed and with an extensible constraint.
using DName = ASN1::SizeConstrainedString<ASN1::IA5String, 2, 1, 64>;
using ExtensibleDName = ASN1::SizeConstrainedString<ASN1::IA5String, 3, 1, 64>;
// The character-set pointer is null, so no alphabet is checked. The size constraint is
// Unconstrained over the full unsigned range, and this record stands for a string type that
// accepts any byte.
constexpr ASN1::AbstractString::InfoType anyCharacter = {
    {{&ASN1::AbstractString::create, 22}, ASN1::Unconstrained, 0, 0xffffffffu}, nullptr, 0, 8, 8, 8};

TEST(Asn1CharacterString, ValidityChecksSizeAndAlphabet)
{
    struct Case {
        char const* what;
        ASN1::AbstractString::InfoType const* info;
        std::string text;
        bool valid, strictlyValid;
    };
    // Numeric admits digits and space. Printable admits the apostrophe and parentheses but not
    // '@'. Visible excludes control characters. 70 characters exceed the upper bound of 64: the
    // extensible constraint still passes isValid but fails isStrictlyValid, while the fixed one
    // fails both. The empty string is below the lower bound of 1.
    Case const cases[] = {
        {"IA5 with code 200", &ASN1::IA5String::theInfo, "a\xC8", false, false},
        {"General with code 200", &ASN1::GeneralString::theInfo, "a\xC8", true, true},
        {"IA5 with code 0 and 127", &ASN1::IA5String::theInfo, std::string("\0\x7F", 2), true, true},
        {"Numeric digits and space", &ASN1::NumericString::theInfo, "12 34", true, true},
        {"Numeric with a letter", &ASN1::NumericString::theInfo, "12a", false, false},
        {"Printable with an apostrophe", &ASN1::PrintableString::theInfo, "O'Neil (x)", true, true},
        {"Printable with an at sign", &ASN1::PrintableString::theInfo, "a@b", false, false},
        {"Visible with a tilde", &ASN1::VisibleString::theInfo, "~", true, true},
        {"Visible with a newline", &ASN1::VisibleString::theInfo, "a\n", false, false},
        {"extensible size, 70 characters", &ExtensibleDName::theInfo, std::string(70, 'x'), true, false},
        {"fixed size, 70 characters", &DName::theInfo, std::string(70, 'x'), false, false},
        {"fixed size, empty", &DName::theInfo, "", false, false},
        {"no alphabet admits everything", &anyCharacter, "\x01\xFF", true, true},
    };
    for (Case const& c : cases) {
        ASN1::AbstractString s(c.info, c.text);
        EXPECT_EQ(s.isValid(), c.valid) << c.what;
        EXPECT_EQ(s.isStrictlyValid(), c.strictlyValid) << c.what;
    }

    ASN1::IA5String s("ab\xC8z");
    // 0xC8 (200) lies outside IA5's 0..127, so index 2 is the first invalid character.
    EXPECT_EQ(s.find_first_invalid(), 2);
}

TEST(Asn1CharacterString, StringClassesKeepTheirRecordThroughCreateAndClone)
{
    // create dispatches through the record's create function, and value_cast below relies on the
    // result really being a DName.
    std::unique_ptr<ASN1::AbstractData> made(ASN1::AbstractData::create(&DName::theInfo));
    EXPECT_EQ(dynamicType(*made), typeid(DName));
    DName& name = ASN1::value_cast<DName>(*made);
    EXPECT_EQ(name.getCharacterSet(), ASN1::IA5StringSet);
    EXPECT_EQ(name.getTag(), 22u);
    name = "abc";
    std::unique_ptr<DName> copy(name.clone());
    EXPECT_EQ(copy->info(), &DName::theInfo);
    EXPECT_EQ(*copy, name);

    // A hand-made record that names IA5String's create makes an IA5String bearing it.
    static ASN1::AbstractString::InfoType const record = {
        {{&ASN1::IA5String::create, 22}, ASN1::FixedConstraint, 2, 2}, ASN1::IA5StringSet, 128, 7, 7, 8};
    // The record names IA5String::create, so the object is an IA5String, yet info() returns this
    // record rather than IA5String::theInfo.
    std::unique_ptr<ASN1::AbstractData> pair(ASN1::AbstractData::create(&record));
    EXPECT_EQ(dynamicType(*pair), typeid(ASN1::IA5String));
    EXPECT_EQ(pair->info(), &record);

    ASN1::IA5String text("abc");
    text = std::string("xyz");
    EXPECT_EQ(text, "xyz");
    EXPECT_LT(ASN1::IA5String("abc").compare(ASN1::IA5String("abd")), 0);
}

TEST(Asn1BMPString, CharactersMustLieInTheRecordsRange)
{
    static ASN1::BMPString::InfoType const latin = {
        {{&ASN1::BMPString::create, 30}, ASN1::Unconstrained, 0, 0xffffffffu}, 0x20, 0xff, 8, 16};
    ASN1::BMPString wide(L"a\x0441");
    EXPECT_TRUE(wide.isValid());
    // The latin record allows only 0x20..0xFF, so the 0x441 at index 2 is illegal. The default
    // record used for wide admits it.
    ASN1::BMPString narrow(L"ab\x0441", &latin);
    EXPECT_EQ(narrow.first_illegal_at(), 2u);
    EXPECT_FALSE(narrow.isValid());
    // Only the first two characters, "xy", are copied. first_illegal_at then returns the length 2,
    // meaning no illegal character was found.
    narrow.assign(L"xyz", 2);
    EXPECT_EQ(narrow.first_illegal_at(), 2u);
    EXPECT_TRUE(narrow.isStrictlyValid());
}

TEST(Asn1GeneralizedTime, TextFormFollowsTheFields)
{
    struct Case { ASN1::GeneralizedTime time; char const* text; };
    // The constructor's arguments are year, month, day, hour, minute, second, milliseconds, minute
    // offset and UTC flag. Milliseconds print as three digits only when nonzero. An offset of -90
    // prints as -0130, and the UTC flag prints as Z.
    Case const cases[] = {
        {ASN1::GeneralizedTime(2024, 1, 2, 3, 4, 5, 0, 0, true), "20240102030405Z"},
        {ASN1::GeneralizedTime(2024, 1, 2, 3, 4, 5, 7, -90, false), "20240102030405.007-0130"},
        {ASN1::GeneralizedTime(2024, 1, 2, 3, 4, 5, 0, 0, false), "20240102030405"},
        {ASN1::GeneralizedTime(1999, 12, 31, 23, 59, 59, 999, 720, false), "19991231235959.999+1200"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.time.get(), c.text);
}

TEST(Asn1GeneralizedTime, SetReadsWhatTheTextGives)
{
    ASN1::GeneralizedTime time;
    // The one-digit fraction ".5" scales to 500 ms, which get prints back as ".500". +0100 reads
    // as 60 minutes.
    time.set("20240102030405.5+0100");
    EXPECT_EQ(time.getMillisec(), 500);
    EXPECT_EQ(time.getMinDiff(), 60);
    EXPECT_EQ(time.get(), "20240102030405.500+0100");

    time.set("20250607080910.1239-0130");
    EXPECT_EQ(time.getMillisec(), 123) << "truncated, not rounded";
    EXPECT_EQ(time.getMinDiff(), -90);

    ASN1::GeneralizedTime partial;
    partial.set("2023xx");
    // Year 2023 is read, and the unread fields stay at their defaults: month and day 1, time 0.
    EXPECT_EQ(partial.get(), "20230101000000") << "reading stops at the first field that is not numeric";
    partial.set("Z");
    EXPECT_TRUE(partial.getUTC());
    partial.set("20230101000000");
    EXPECT_TRUE(partial.getUTC()) << "utc is never cleared";

    EXPECT_EQ(ASN1::GeneralizedTime("19700101000001Z").getSecond(), 1);
}

TEST(Asn1GeneralizedTime, ValidityAndOrder)
{
    // Each field is range-checked on its own, not against the calendar, so February 30 at hour 24
    // passes. An offset of -720 lies within the accepted range.
    EXPECT_TRUE(ASN1::GeneralizedTime(2024, 2, 30, 24, 59, 59, 0, -720, false).isValid());
    EXPECT_FALSE(ASN1::GeneralizedTime(2024, 13, 1, 0, 0, 0, 0, 0, false).isValid());
    EXPECT_FALSE(ASN1::GeneralizedTime(0, 1, 1, 0, 0, 0, 0, 0, false).isStrictlyValid());
    // An offset of 721 minutes is beyond the accepted 720.
    EXPECT_FALSE(ASN1::GeneralizedTime(2024, 1, 1, 0, 0, 0, 0, 721, false).isValid());

    ASN1::GeneralizedTime earlier(2024, 1, 1, 0, 0, 0, 0, 0, false);
    ASN1::GeneralizedTime later(2024, 1, 1, 0, 0, 1, 0, 0, false);
    EXPECT_LT(earlier.compare(later), 0);
    EXPECT_LT(earlier.compare(ASN1::GeneralizedTime(2024, 1, 1, 0, 0, 0, 0, 0, true)), 0) << "utc decides last";

    ASN1::GeneralizedTime fromC;
    // 86400 s is one day, 3600 s one hour and 61 s one minute and one second, which gives
    // 1970-01-02 01:01:01. No Z is printed because the UTC flag stays false.
    fromC.set_time_t(86400 + 3600 + 61);
    EXPECT_EQ(fromC.get(), "19700102010101");
}

TEST(Asn1OpenData, ComparesValuesThenOctetsThenEmptiness)
{
    ASN1::OpenData empty;
    ASN1::OpenData withOctets;
    withOctets.grab(new std::vector<char>(octets({1, 2})));
    ASN1::OpenData withValue(new ASN1::BOOLEAN(true, &ASN1::BOOLEAN::theInfo), &ASN1::OpenData::theInfo);

    EXPECT_EQ(empty.compare(ASN1::OpenData()), 0);
    // Octets against an empty value compare as -1 whichever side calls, so this ordering is not
    // antisymmetric.
    EXPECT_EQ(withOctets.compare(empty), -1);
    EXPECT_EQ(empty.compare(withOctets), -1) << "octets against nothing is -1 in either order";
    EXPECT_EQ(withValue.compare(empty), 1);
    EXPECT_EQ(empty.compare(withValue), -1);

    ASN1::OpenData copy(withValue);
    // The copy gains octets, but equality still holds because both sides hold a value and the
    // values are compared first.
    copy.grab(new std::vector<char>(octets({9})));
    EXPECT_EQ(copy, withValue) << "two held values decide";
    // The copy owns its own value object, not the one held by withValue.
    EXPECT_NE(&copy.get_data(), &withValue.get_data());

    EXPECT_FALSE(empty.isValid());
    EXPECT_TRUE(withOctets.isValid());
    EXPECT_TRUE(withValue.isStrictlyValid());
}

} // namespace
