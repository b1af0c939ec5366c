/*
 * Exercises the PER coder in several ways: fixed octet vectors, the low-level length and
 * small-number forms, values the encoder must refuse and malformed input the decoder must refuse.
 * It also checks the decoder's size limits, what it tolerates and skips, what a failed decode
 * leaves behind, open types and random round trips. Helpers build heap values as Value, either
 * from type records or from the controller classes. encode and decode turn values into hex and
 * back through the one PER environment per. decode copies its octets into a buffer of exactly
 * their size, so any read past the end lands outside the allocation.
 */
#include <iterator>
#include <climits>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "asn1/asn1.h"
#include "tests/asn1/hex.h"
#include "tests/asn1/lgcp_fixture.h"
#include "tests/asn1/per_modules.h"
#include "tests/asn1/random_value.h"

namespace {

using namespace pertest;
using ASN1::AbstractData;
using ASN1::value_cast;
using Value = std::unique_ptr<AbstractData>;

// ---- small types of the vectors ----

ASN1::NameEntry const quadNames[] = {{0, "q0"}, {1, "q1"}, {2, "q2"}, {3, "q3"}};
// Quad ::= ENUMERATED { q0, q1, q2, q3, ... }
const ASN1::ENUMERATED::InfoType Quad = {{&ASN1::ENUMERATED::create, 10}, true, 3, quadNames, std::size(quadNames)};

// Four NULL alternatives, three of them roots in Tri below; d is the one extension alternative,
// reached through index 3.
Info const* const triAlternatives[] = {&ASN1::Null::theInfo, &ASN1::Null::theInfo, &ASN1::Null::theInfo,
                                       &ASN1::Null::theInfo};
char const* const triNames[] = {"a", "b", "c", "d"};
// Tri ::= CHOICE { a NULL, b NULL, c NULL, ..., d NULL }
const ASN1::CHOICE::InfoType Tri = {{&ASN1::CHOICE::create, 0}, true, triAlternatives, 3, 4, nullptr, triNames, nullptr};

Info const* const pairFields[] = {&ASN1::BOOLEAN::theInfo, &ASN1::BOOLEAN::theInfo};
// Both fields are optional, at optional positions 0 and 1; Pair has no additions.
int const pairIds[] = {0, 1};
char const* const pairNames[] = {"p", "q"};
// Pair ::= SEQUENCE { p BOOLEAN OPTIONAL, q BOOLEAN OPTIONAL }
const ASN1::SEQUENCE::InfoType Pair = {
    {&ASN1::SEQUENCE::create, 16}, false, pairFields, pairIds, 2, 0, 2, nullptr, nullptr, pairNames, nullptr};

// Follows the same pattern as pertest's integer: kind 2 fixed, 3 extensible, 1 a lower bound only.
template <int Type, int Lower, unsigned Upper>
constexpr ASN1::ConstrainedObject::InfoType integerInfo = {{&ASN1::INTEGER::create, 2},
                                                           static_cast<ASN1::ConstraintType>(Type), Lower, Upper};

// The size limit is small enough that the length takes only a few bits, and the vectors show the
// contents following without alignment.
constexpr ASN1::ConstrainedObject::InfoType shortOctets = {{&ASN1::OCTET_STRING::create, 4}, ASN1::FixedConstraint, 0,
                                                           10};
constexpr ASN1::ConstrainedObject::InfoType shortBits = {{&ASN1::BIT_STRING::create, 3}, ASN1::FixedConstraint, 0, 20};
// Its size limit lies above 16383; the decoder still refuses a 16385-octet length under it.
constexpr ASN1::ConstrainedObject::InfoType hugeOctets = {{&ASN1::OCTET_STRING::create, 4}, ASN1::FixedConstraint, 0,
                                                          30000};
const ASN1::SEQUENCE_OF_Base::InfoType fewFlags = {
    {{&ASN1::SEQUENCE_OF_Base::create, 16}, ASN1::FixedConstraint, 1, 4}, &ASN1::BOOLEAN::theInfo};
using LongText = ASN1::SizeConstrainedString<ASN1::IA5String, 2, 0, 30000>;

// Each helper allocates its value with new and hands ownership to a Value.
template <int Type, int Lower, unsigned Upper>
Value integer(int v)
{
    return Value(new ASN1::INTEGER(v, &integerInfo<Type, Lower, Upper>));
}

Value unconstrained(int v)
{
    return Value(new ASN1::INTEGER(v, &ASN1::INTEGER::theInfo));
}

// Sets the number through setFromInt after construction; the refusal cases pass numbers outside
// the type's range here.
Value enumerated(ASN1::ENUMERATED::InfoType const& info, int v)
{
    auto* e = new ASN1::ENUMERATED(&info);
    e->setFromInt(v);
    return Value(e);
}

// Selects the alternative by index and lets fill set its contents; NULL alternatives need no fill,
// hence the default.
Value choice(ASN1::CHOICE::InfoType const& info, int index, std::function<void(AbstractData&)> fill = nullptr)
{
    auto* c = new ASN1::CHOICE(&info);
    c->select(index);
    if (fill)
        fill(*c->getSelection());
    return Value(c);
}

// For the generated classes, which construct with their own record, T is default-built and then
// filled.
template <class T>
Value make(std::function<void(T&)> fill)
{
    auto* v = new T;
    fill(*v);
    return Value(v);
}

// Arcs go in as given. {1, 2, 840} encodes as 2A 86 48: the first two arcs fold into 40 × 1 + 2 =
// 42, and 840 splits into the 7-bit groups 6 and 72, with the high bit set on the first.
Value oid(std::vector<unsigned> const& arcs)
{
    auto* id = new ASN1::OBJECT_IDENTIFIER;
    for (unsigned arc : arcs)
        id->append(arc);
    return Value(id);
}

// Character i of the pattern sets bit i; any character other than '1' gives 0.
Value bits(std::string const& pattern, ASN1::ConstrainedObject::InfoType const* info = &ASN1::BIT_STRING::theInfo)
{
    auto* b = new ASN1::BIT_STRING(info);
    b->resize(static_cast<unsigned>(pattern.size()));
    for (unsigned i = 0; i < pattern.size(); ++i)
        b->set(i, pattern[i] == '1');
    return Value(b);
}

Value sequence(ASN1::SEQUENCE::InfoType const& info, std::function<void(ASN1::SEQUENCE&)> fill)
{
    auto* s = new ASN1::SEQUENCE(&info);
    fill(*s);
    return Value(s);
}

// An optional field or extension addition made present.
template <class T>
T& include(ASN1::SEQUENCE& s, unsigned optionalIndex, unsigned fieldIndex)
{
    // The first argument is the optional position and the second the field's position. Holder's
    // additions continue the optional numbering after seq and root, so extra is (2, 3) and more is
    // (3, 4).
    s.includeOptionalField(optionalIndex, fieldIndex);
    return value_cast<T>(*s.getField(fieldIndex));
}

// Holder {pick none} and whatever fill adds.
Value holder(std::function<void(ASN1::SEQUENCE&)> fill)
{
    // pick is mandatory and a CHOICE with no selection does not encode, so every holder value
    // starts with pick set to none.
    return sequence(Holder, [&](ASN1::SEQUENCE& s) {
        value_cast<ASN1::CHOICE>(*s.getField(1)).select(0);
        fill(s);
    });
}

// One PER environment shared by every encode and decode in this file.
ASN1::CoderEnv per(ASN1::CoderEnv::PER);

bool encode(AbstractData const& value, std::string& octets)
{
    std::vector<char> out;
    // On failure octets is left as it was.
    if (!ASN1::encode(value, &per, std::back_inserter(out)))
        return false;
    octets = toHex(out);
    return true;
}

// Decodes from a buffer of exactly the octets, so that a read beyond them is
// caught by the sanitizers.
bool decode(std::string const& hex, AbstractData& value)
{
    std::vector<char> const octets = fromHex(hex);
    // A zero-length input gives new char[0], whose begin and end are equal, so the empty vectors
    // decode from nothing.
    std::unique_ptr<char[]> exact(new char[octets.size()]);
    std::copy(octets.begin(), octets.end(), exact.get());
    return ASN1::decode(exact.get(), exact.get() + octets.size(), &per, value, true);
}

Value decoded(Info const* info, std::string const& hex)
{
    Value value(AbstractData::create(info));
    // EXPECT rather than ASSERT, so a failed decode is reported with its hex and the caller still
    // gets the value.
    EXPECT_TRUE(decode(hex, *value)) << hex;
    return value;
}

std::string repeated(std::string const& octet, unsigned n)
{
    std::string text;
    for (unsigned i = 0; i < n; ++i)
        text += octet;
    return text;
}

// ---- value to octets, and back ----

struct Vector {
    char const* name;
    // A factory, so every use builds a fresh value.
    std::function<Value()> value;
    std::string octets;
    // Cleared only for the one-arc OBJECT IDENTIFIER, whose encoding has no content.
    bool decodesBack = true;
};

// Worked traces. 0..7 5 is the three bits 101, so A0. 1..21 21 stores 21 - 1 = 20 in five bits.
// -128..127 -1 stores -1 + 128 = 127 as 7F. 0..2^32-1 256 starts with the bits 01 for a two-octet
// count and then 01 00. INTEGER 128 needs 00 80, because 80 alone reads as -128. Colour green is
// 01 in two bits. Tri d sets the extension bit, writes a small index 0 and wraps the NULL in a
// one-octet open type.
std::vector<Vector> const vectors = {
    {"BOOLEAN true", [] { return Value(new ASN1::BOOLEAN(true, &ASN1::BOOLEAN::theInfo)); }, "80"},
    {"NULL", [] { return Value(new ASN1::Null); }, ""},
    // constrained whole numbers, one per range size
    {"0..7 5", [] { return integer<2, 0, 7>(5); }, "A0"},
    {"1..21 21: five bits", [] { return integer<2, 1, 21>(21); }, "A0"},
    {"5..5: one value, no bits", [] { return integer<2, 5, 5>(5); }, ""},
    {"0..1 1", [] { return integer<2, 0, 1>(1); }, "80"},
    {"0..254 254", [] { return integer<2, 0, 254>(254); }, "FE"},
    {"0..255 5", [] { return integer<2, 0, 255>(5); }, "05"},
    {"0..256 256", [] { return integer<2, 0, 256>(256); }, "0100"},
    {"0..1023 5", [] { return integer<2, 0, 1023>(5); }, "0005"},
    {"0..65535 300", [] { return integer<2, 0, 65535>(300); }, "012C"},
    {"0..65536 65536", [] { return integer<2, 0, 65536>(65536); }, "80010000"},
    {"0..2^32-1 0", [] { return integer<2, 0, 0xffffffffu>(0); }, "0000"},
    {"0..2^32-1 256", [] { return integer<2, 0, 0xffffffffu>(256); }, "400100"},
    {"0..2^32-1 2^32-1", [] { return integer<2, 0, 0xffffffffu>(-1); }, "C0FFFFFFFF"},
    {"-128..127 -1", [] { return integer<2, -128, 127>(-1); }, "7F"},
    {"0..15,... 3", [] { return integer<3, 0, 15>(3); }, "18"},
    {"0..15,... 16: extension bit, then unconstrained", [] { return integer<3, 0, 15>(16); }, "800110"},
    {"3..MAX 5: coded as unconstrained", [] { return integer<1, 3, 0xffffffffu>(5); }, "0105"},
    // unconstrained, two's complement in the fewest octets
    {"INTEGER 0", [] { return unconstrained(0); }, "0100"},
    {"INTEGER 127", [] { return unconstrained(127); }, "017F"},
    {"INTEGER 128", [] { return unconstrained(128); }, "020080"},
    {"INTEGER -128", [] { return unconstrained(-128); }, "0180"},
    {"INTEGER -129", [] { return unconstrained(-129); }, "02FF7F"},
    {"INTEGER -256", [] { return unconstrained(-256); }, "02FF00"},
    {"INTEGER -1", [] { return unconstrained(-1); }, "01FF"},
    {"INTEGER max", [] { return unconstrained(INT_MAX); }, "047FFFFFFF"},
    {"INTEGER min", [] { return unconstrained(INT_MIN); }, "0480000000"},
    // ENUMERATED by value, and the extension form
    {"Colour green", [] { return enumerated(Colour, 1); }, "40"},
    {"Cause c12: extension bit 0, then 4 bits", [] { return enumerated(Cause, 12); }, "60"},
    {"Quad 5: 1, small number 6, 5 in 0..5", [] { return enumerated(Quad, 5); }, "86A0"},
    {"Cause 2^31-1", [] { return enumerated(Cause, INT_MAX); }, "C00480000000C07FFFFFFF"},
    // CHOICE
    {"Tri c: 0, index 2", [] { return choice(Tri, 2); }, "40"},
    {"Tri d: extension alternative as an open type", [] { return choice(Tri, 3); }, "800100"},
    {"Root3 y true", [] { return choice(Root3, 1, [](AbstractData& v) { value_cast<ASN1::BOOLEAN>(v) = true; }); },
     "60"},
    // SEQUENCE
    {"Pair {p TRUE}: presence bits 1 0, then the BOOLEAN",
     [] { return sequence(Pair, [](ASN1::SEQUENCE& s) { include<ASN1::BOOLEAN>(s, 0, 0) = true; }); }, "A0"},
    {"Holder with an empty extension map: extension bit 0",
     [] { return holder([](ASN1::SEQUENCE& s) { s.extensionMap().resize(2); }); }, "00"},
    {"Holder {extra 7}: a one-bit map, the size the value holds",
     [] {
         // The map has one bit because the value's extension map holds one entry, though Holder
         // knows two additions. The bits are: extension 1; seq and root absent; pick with
         // extension bit 0 and index 00; small-number length 0 000000, meaning one; then map bit
         // 1. That gives 80 04, followed by the open type 02 holding the unconstrained INTEGER 01
         // 07.
         return holder([](ASN1::SEQUENCE& s) { include<ASN1::INTEGER>(s, 2, 3) = 7; });
     },
     "8004020107"},
    {"Holder {more num 3}: a two-bit map",
     [] {
         return holder([](ASN1::SEQUENCE& s) {
             // more has optional position 3 and field position 4. The map now has two bits, 0 for
             // extra and 1 for more, which turns the second octet into 0A. The open type holds 2C:
             // extension bit 0, index 01, then 3 as 011.
             auto& more = include<ASN1::CHOICE>(s, 3, 4);
             more.select(1);
             value_cast<ASN1::INTEGER>(*more.getSelection()) = 3;
         });
     },
     "800A012C"},
    // strings
    {"OCTET STRING empty", [] { return Value(new ASN1::OCTET_STRING); }, "00"},
    {"OCTET STRING AB CD", [] { return Value(new ASN1::OCTET_STRING(fromHex("ABCD"))); }, "02ABCD"},
    {"OCTET STRING 128 octets", [] { return Value(new ASN1::OCTET_STRING(128, 'x')); }, "8080" + repeated("78", 128)},
    {"OCTET STRING 16383 octets", [] { return Value(new ASN1::OCTET_STRING(16383, 1)); }, "BFFF" + repeated("01", 16383)},
    {"OCTET STRING (SIZE (0..10)) AB: no alignment",
     [] { return Value(new ASN1::OCTET_STRING(fromHex("AB"), &shortOctets)); }, "1AB0"},
    {"BIT STRING (SIZE (0..20)) 101: no alignment",
     [] { return bits("101", &shortBits); }, "1D"},
    {"IA5String abc", [] { return Value(new ASN1::IA5String("abc")); }, "03616263"},
    {"NumericString 12", [] { return Value(new ASN1::NumericString("12")); }, "0223"},
    {"NumericString ' 9'", [] { return Value(new ASN1::NumericString(" 9")); }, "020A"},
    {"IA5String (SIZE (0..2)) ab: no alignment",
     [] { return Value(new ASN1::SizeConstrainedString<ASN1::IA5String, 2, 0, 2>("ab")); }, "985880"},
    {"NumericString (SIZE (0..4)) 12", [] { return Value(new ASN1::SizeConstrainedString<ASN1::NumericString, 2, 0, 4>("12")); },
     "4460"},
    {"BMPString", [] { return Value(new ASN1::BMPString(L"A\x20AC")); }, "02004120AC"},
    {"BIT STRING 101", [] { return bits("101"); }, "03A0"},
    {"BIT STRING of 17 bits, aligned", [] { return bits("11111111000000001"); }, "11FF0080"},
    {"OBJECT IDENTIFIER {1 2 840}", [] { return oid({1, 2, 840}); }, "032A8648"},
    {"OBJECT IDENTIFIER of one arc: no content", [] { return oid({1}); }, "00", false},
    {"OBJECT IDENTIFIER of 129 content octets: count in one octet",
     [] {
         // 130 arcs of 1: the first two fold into 40 + 1 = 41 (29), and 128 single octets follow,
         // 129 in all. The count is the one octet 81.
         std::vector<unsigned> arcs(130, 1);
         return oid(arcs);
     },
     "81" + std::string("29") + repeated("01", 128)},
    {"GeneralizedTime", [] { return Value(new ASN1::GeneralizedTime("20240131123456Z")); },
     "0F3230323430313331313233343536 5A"},
    // SEQUENCE OF, and the controller messages
    {"ToneList {tones {{350, 440}}}",
     [] {
         return make<asn1test::LGCP::ToneList>(
             [](asn1test::LGCP::ToneList& l) { l.set_tones().push_back(asn1test::LGCP::DualTone(350, 440)); });
     },
     "0001015E01B8"},
    {"Message {seq 7, slot 3, response success}",
     [] {
         return make<asn1test::LGCP::Message>([](asn1test::LGCP::Message& m) {
             m.set_seq(7);
             m.set_slot(3);
             // The two presence bits 1 1 give C0. seq is 01 07 and slot is 00 03 in two octets,
             // then PDU index 01 for response and a 0 bit for success give 40.
             m.set_pdu().select_response().select_success();
         });
     },
     "C00107000340"},
    {"Message {seq 7, slot 3, response error invalidSlot}",
     [] {
         return make<asn1test::LGCP::Message>([](asn1test::LGCP::Message& m) {
             m.set_seq(7);
             m.set_slot(3);
             // The same until the PDU: 01 for response, 1 for error, extension bit 0 and
             // invalidSlot as 0010, together 62.
             m.set_pdu().select_response().select_error(asn1test::LGCP::ErrorCause::invalidSlot);
         });
     },
     "C00107000362"},
};

TEST(PerVectors, EveryKindEncodesToItsOctetsAndDecodesBack)
{
    for (Vector const& v : vectors) {
        SCOPED_TRACE(v.name);
        Value const value = v.value();
        // The expected hex is normalised through fromHex and toHex, so it is compared in the form
        // encode produces.
        std::string const expected = toHex(fromHex(v.octets));
        std::string octets;
        ASSERT_TRUE(encode(*value, octets));
        EXPECT_EQ(octets, expected);
        if (v.decodesBack) {
            // Decodes the expected octets into a fresh value made from the encoded value's own
            // record.
            Value const back = decoded(value->info(), expected);
            EXPECT_EQ(*back, *value);
        }
    }
}

TEST(PerVectors, LengthsAndNormallySmallNumbers)
{
    struct Case {
        char const* name;
        std::function<bool(ASN1::PEREncoder&)> write;
        std::function<bool(ASN1::PERDecoder&, unsigned&)> read;
        unsigned value;
        char const* octets;
    };
    // Lengths with a range up to 0x7fffffff: up to 127 fit in one octet, and up to 16383 in two
    // with the top bits 10, so 200 is 80 C8.
    auto length = [](unsigned n) -> Case {
        return {"length", [n](ASN1::PEREncoder& e) { return e.encodeLength(n, 0, 0x7fffffff); },
                [](ASN1::PERDecoder& d, unsigned& v) { return d.decodeLength(0, 0x7fffffff, v); }, n, nullptr};
    };
    // Normally small numbers: below 64 they take a 0 bit and six bits, so 5 is 0 000101 plus
    // padding, 0A. From 64 on they take a 1 bit, a length and the octets, so 64 is 80 01 40.
    auto small = [](unsigned n) -> Case {
        return {"small", [n](ASN1::PEREncoder& e) { return e.encodeSmallUnsigned(n); },
                [](ASN1::PERDecoder& d, unsigned& v) { return d.decodeSmallUnsigned(v); }, n, nullptr};
    };
    std::vector<std::pair<Case, char const*>> const cases = {
        {length(0), "00"},      {length(127), "7F"},    {length(128), "8080"},      {length(200), "80C8"},
        {length(16383), "BFFF"}, {small(5), "0A"},      {small(63), "7E"},          {small(64), "800140"},
        {small(256), "80020100"}, {small(0xffffffffu), "8004FFFFFFFF"},
    };
    for (auto const& [c, octets] : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
        std::vector<char> out;
        ASN1::PEREncoder encoder(out);
        // The same octets are then read back by a decoder over exactly what was written.
        ASSERT_TRUE(c.write(encoder));
        EXPECT_EQ(toHex(out), octets);
        ASN1::PERDecoder decoder(out.data(), out.data() + out.size());
        unsigned v = 0;
        ASSERT_TRUE(c.read(decoder, v));
        EXPECT_EQ(v, c.value);
    }
}

TEST(PerEncoder, RefusesWhatItsFormCannotCarryAndWritesNothing)
{
    std::vector<std::pair<char const*, std::function<Value()>>> const cases = {
        {"a length of 16384", [] { return Value(new ASN1::OCTET_STRING(16384, 0)); }},
        {"a list of 16384", [] { return make<asn1test::LGCP::ToneList>([](asn1test::LGCP::ToneList& l) {
             // 16384 elements, one more than the 16383 that the vectors show being written.
             l.set_tones().resize(16384);
         }); }},
        {"a letter in a NumericString", [] { return Value(new ASN1::NumericString("1a")); }},
        {"an ENUMERATED above its largest value", [] { return enumerated(Colour, 3); }},
        {"a negative ENUMERATED", [] { return enumerated(Cause, -1); }},
        {"an INTEGER outside its range", [] { return integer<2, 0, 7>(8); }},
        {"a CHOICE without a selection", [] { return Value(new ASN1::CHOICE(&Root3)); }},
        {"a CHOICE with an alternative it does not have",
         [] { return Value(new ASN1::CHOICE(&Root3, 5, new ASN1::Null)); }},
        {"an OBJECT IDENTIFIER of 256 content octets", [] { return oid(std::vector<unsigned>(257, 1)); }},
        {"a BMPString character beyond the type's range", [] { return Value(new ASN1::BMPString(L"\x1F600")); }},
        {"five elements in a SEQUENCE (SIZE (1..4)) OF",
         [] {
             // Created from the record, since no class stands for fewFlags; five elements exceed
             // SIZE (1..4).
             Value list(AbstractData::create(&fewFlags));
             value_cast<ASN1::SEQUENCE_OF_Base>(*list).resize(5);
             return list;
         }},
    };
    for (auto const& [name, value] : cases) {
        SCOPED_TRACE(name);
        // The output starts non-empty, so a refusal is seen to append nothing rather than merely
        // to fail.
        std::vector<char> out = {'k', 'e', 'e', 'p'};
        EXPECT_FALSE(ASN1::encode(*value(), &per, std::back_inserter(out)));
        EXPECT_EQ(std::string(out.begin(), out.end()), "keep");
    }
}

// Input the decoder must refuse, each a fault a peer could send.
TEST(PerDecoder, RefusesMalformedInput)
{
    struct Case {
        char const* name;
        Info const* type;
        std::string octets;
    };
    // Traces. Colour C0 is the bits 11, value 3, above 2. Pick 60 is extension bit 0 and index 11,
    // beyond the three roots. NumericString 01 B0 is one character of index 11, where 0..10 are
    // valid. Holder 82 04 FF FF FF FF stores a map size minus one as FFFFFFFF, which wraps to 0.
    // 82 01 80 asks for 129 bits, one past the 128 accepted.
    std::vector<Case> const cases = {
        {"an ENUMERATED root value above the largest", &Colour, "C0"},
        {"a CHOICE root index beyond the root alternatives", &Root3, "C0"},
        {"an extensible CHOICE's root index beyond its roots", &Pick, "60"},
        {"NumericString index 11", &ASN1::NumericString::theInfo, "01B0"},
        {"NumericString index 15", &ASN1::NumericString::theInfo, "01F0"},
        {"an extension bit map whose size wraps to 0", &Holder, "8204FFFFFFFF"},
        {"an extension bit map of 129 bits", &Holder, "820180" + repeated("00", 17)},
        {"an ENUMERATED extension value beyond 2^31-1", &Cause, "C004FFFFFFFFC080000000"},
        {"an ENUMERATED extension count of 0", &Cause, "80"},
        {"a fragmented length", &ASN1::OCTET_STRING::theInfo, "C001"},
        {"a length cut short", &ASN1::OCTET_STRING::theInfo, "80"},
        {"more octets than the input holds", &ASN1::OCTET_STRING::theInfo, "BE80010203"},
        {"more bits than the input holds", &ASN1::BIT_STRING::theInfo, "09FF"},
        {"more characters than the input holds", &ASN1::NumericString::theInfo, "0512"},
        {"16385 octets under SIZE (0..30000)", &hugeOctets, "4001" + repeated("00", 16385)},
        {"20000 characters under SIZE (0..30000)", &LongText::theInfo, "4E20"},
        {"a SEQUENCE OF of 129 elements", &asn1test::LGCP::ToneList::theInfo, "008081"},
        {"an OBJECT IDENTIFIER running past the input", &ASN1::OBJECT_IDENTIFIER::theInfo, "042A8648"},
        {"an OBJECT IDENTIFIER ending inside an arc", &ASN1::OBJECT_IDENTIFIER::theInfo, "022A86"},
        {"an empty GeneralizedTime", &ASN1::GeneralizedTime::theInfo, "00"},
        {"an unknown addition running past the input", &Holder, "801102FF"},
        {"a BOOLEAN from nothing", &ASN1::BOOLEAN::theInfo, ""},
        {"an INTEGER of five octets", &ASN1::INTEGER::theInfo, "050000000000"},
        {"a message cut inside its slot", &asn1test::LGCP::Message::theInfo, "C0010700"},
    };
    // Each case decodes into a fresh value, and only the refusal is checked.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Value value(AbstractData::create(c.type));
        EXPECT_FALSE(decode(c.octets, *value));
    }
}

TEST(PerDecoder, TakesAtMostTheLimitsAndThenStops)
{
    // 128 list elements and a 128-bit extension map are accepted.
    Value const tones = decoded(&asn1test::LGCP::ToneList::theInfo, "008080" + repeated("015E01B8", 128));
    EXPECT_EQ(value_cast<asn1test::LGCP::ToneList>(*tones).get_tones().size(), 128u);
    // 82 01 7F gives a stored map size of 127, so 128 bits, and the 16 zero octets are those bits.
    Value const wide = decoded(&Holder, "82017F" + repeated("00", 16));
    EXPECT_EQ(value_cast<ASN1::SEQUENCE>(*wide).extensionMap().size(), 128u);

    // The limits are settings.
    unsigned const saved = ASN1::MaximumArraySize;
    // MaximumArraySize is a global shared by every decode, so it is restored afterwards for what
    // runs later; with a limit of 2, a list of 3 is refused.
    ASN1::MaximumArraySize = 2;
    Value three(AbstractData::create(&asn1test::LGCP::ToneList::theInfo));
    EXPECT_FALSE(decode("0003" + repeated("015E01B8", 3), *three));
    ASN1::MaximumArraySize = saved;
}

// A number is not checked against its upper bound: a slot of 65535 reaches the
// controller server, which answers invalidSlot.
TEST(PerDecoder, AcceptsWhatX691AsksADecoderToAccept)
{
    using asn1test::LGCP::Message;
    // The bits are presence 0 1, then the slot FFFF, then response success 40. 65535 exceeds the
    // 0..1023 range and is still taken.
    Value const slot = decoded(&Message::theInfo, "40FFFF40");
    EXPECT_EQ(value_cast<Message>(*slot).get_slot().getValue(), 65535u);

    Value const extension = decoded(&Cause, "C00165C8");
    EXPECT_EQ(value_cast<ASN1::ENUMERATED>(*extension).asInt(), 100);

    // Extension bit 1, then an unconstrained one-octet F0, which is -16: a number read from the
    // extension form is kept even though it lies outside 0..15.
    Value const outside = decoded(&integerInfo<3, 0, 15>, "8001F0");
    EXPECT_EQ(value_cast<ASN1::INTEGER>(*outside).getValue(), -16);

    // The two octets after the BOOLEAN's bit are left unread without an error.
    Value const trailing = decoded(&ASN1::BOOLEAN::theInfo, "80FFFF");
    EXPECT_TRUE(value_cast<ASN1::BOOLEAN>(*trailing));
}

TEST(PerDecoder, SkipsAlternativesAndAdditionsOfANewerPeer)
{
    // pick: extension alternative 5, which Pick does not know, in two octets;
    // root: y TRUE after it.
    Value const unknown = decoded(&Holder, "30A002AABB60");
    auto const& s = value_cast<ASN1::SEQUENCE>(*unknown);
    // After the unknown alternative's open type AA BB is stepped over, the decoder reads on at 60,
    // which is Root3 index 01 and TRUE.
    EXPECT_TRUE(value_cast<ASN1::CHOICE>(*s.getField(1)).isUnknownSelection());
    auto const& root = value_cast<ASN1::CHOICE>(*s.getField(2));
    ASSERT_EQ(root.currentSelection(), 1);
    EXPECT_TRUE(value_cast<ASN1::BOOLEAN>(*root.getSelection()));

    // pick: the known alternative late, whose open type holds a padding octet
    // more than the BOOLEAN needs; reading resumes after it.
    Value const padded = decoded(&Holder, "30000280FF60");
    auto const& p = value_cast<ASN1::SEQUENCE>(*padded);
    // Small number 0 names the first addition, late (index 3). Its open type 02 80 FF holds the
    // BOOLEAN bit in 80 and padding in FF.
    auto const& late = value_cast<ASN1::CHOICE>(*p.getField(1));
    ASSERT_EQ(late.currentSelection(), 3);
    EXPECT_TRUE(value_cast<ASN1::BOOLEAN>(*late.getSelection()));
    EXPECT_EQ(value_cast<ASN1::CHOICE>(*p.getField(2)).currentSelection(), 1);

    // An addition beyond those Holder knows, as the last thing in the input.
    Value const addition = decoded(&Holder, "801101FF");
    auto const& a = value_cast<ASN1::SEQUENCE>(*addition);
    // 80 11 gives a map of three bits, 0 0 1, and the one unknown addition's open type 01 FF is
    // the rest; the map keeps all three bits.
    EXPECT_EQ(a.extensionMap().size(), 3u);
    EXPECT_TRUE(a.extensionMap()[2]);
}

// The additions whose contents were skipped are not announced again: a peer
// would look for open types that are not there.
TEST(PerEncoder, ReencodingAnnouncesOnlyTheAdditionsItWrites)
{
    Value const onlyUnknown = decoded(&Holder, "801101FF");
    std::string octets;
    ASSERT_TRUE(encode(*onlyUnknown, octets));
    // The decoded map marks an addition whose contents were skipped, yet the encoding is the bare
    // 00: extension bit 0, with nothing announced.
    EXPECT_EQ(octets, "00");

    // more (known, num 3) and one unknown addition: the map keeps its size.
    Value const mixed = decoded(&Holder, "8013012C01FF");
    ASSERT_TRUE(encode(*mixed, octets));
    // The map keeps its three bits, but the unknown one is cleared, turning 13 into 12, and only
    // more's open type 01 2C is written.
    EXPECT_EQ(octets, "8012012C");
    Value const again = decoded(&Holder, octets);
    EXPECT_EQ(*again, *mixed);
}

TEST(PerDecoder, AFailureLeavesWhatWasReadBeforeIt)
{
    using asn1test::LGCP::Message;
    using asn1test::LGCP::ToneList;

    Message message;
    message.set_slot(99);
    // seq 7 is read and kept before the slot runs out; the slot keeps the 99 set before the
    // decode.
    EXPECT_FALSE(decode("C0010700", message));
    EXPECT_EQ(message.get_seq().getValue(), 7);
    EXPECT_EQ(message.get_slot().getValue(), 99u);

    ToneList list;
    // A count of 3 with two whole tones and one stray octet: the two tones already read stay in
    // the list.
    EXPECT_FALSE(decode("0003" + repeated("015E01B8", 2) + "01", list));
    EXPECT_EQ(list.get_tones().size(), 2u);

    ToneList kept;
    kept.set_tones().push_back(asn1test::LGCP::DualTone(1, 2));
    // A count of 129 is refused before any element is read, so the existing tone remains.
    EXPECT_FALSE(decode("008081", kept));
    EXPECT_EQ(kept.get_tones().size(), 1u);

    // Nothing is made for a length the input cannot hold.
    ASN1::OCTET_STRING octets(fromHex("AB"));
    // BE 80 asks for 16000 octets where only three follow; the old contents AB stay.
    EXPECT_FALSE(decode("BE80010203", octets));
    EXPECT_EQ(toHex(octets), "AB");

    ASN1::ENUMERATED colour(&Colour);
    colour.setFromInt(1);
    // C0 is value 3 and is refused; the colour keeps 1.
    EXPECT_FALSE(decode("C0", colour));
    EXPECT_EQ(colour.asInt(), 1);

    // A character block cut short empties the text.
    ASN1::IA5String text("before");
    // A length of 5 with only a and b following.
    EXPECT_FALSE(decode("056162", text));
    EXPECT_EQ(std::string(text), "");
}

Info const* const openPairFields[] = {nullptr, &ASN1::BOOLEAN::theInfo};
char const* const openPairNames[] = {"open", "flag"};
int const openPairIds[] = {-1, -1};
// An open type whose contents are read as a Colour; OpenPair's first field uses it.
const ASN1::TypeConstrainedOpenData::InfoType openColour = {{&ASN1::TypeConstrainedOpenData::create, 0}, &Colour};
Info const* const openPairInfos[] = {&openColour, &ASN1::BOOLEAN::theInfo};
// OpenPair ::= SEQUENCE { open <open type holding a Colour>, flag BOOLEAN }
const ASN1::SEQUENCE::InfoType OpenPair = {
    {&ASN1::SEQUENCE::create, 16}, false, openPairInfos, openPairIds, 2, 0, 0, nullptr, nullptr, openPairNames, nullptr};

TEST(PerOpenTypes, HeldValuesAreWrittenAndOctetsKeptForLater)
{
    std::string octets;
    // A held NULL has no bits, yet the open type still carries one padded octet, so 01 00; an
    // empty OpenData is written the same way.
    ASSERT_TRUE(encode(ASN1::OpenData(new ASN1::Null, &ASN1::OpenData::theInfo), octets));
    EXPECT_EQ(octets, "0100");
    ASSERT_TRUE(encode(ASN1::OpenData(), octets));
    EXPECT_EQ(octets, "0100");

    // An open type of unknown contents is kept as octets, written again as an
    // empty one (the octets may be in another encoding), and read once its type
    // is known.
    ASN1::OpenData open;
    // With no type to read them as, the two octets 01 05 are kept as the buffer.
    ASSERT_TRUE(decode("020105", open));
    ASSERT_TRUE(open.has_buf());
    EXPECT_EQ(toHex(open.get_buf()), "0105");
    ASSERT_TRUE(encode(open, octets));
    EXPECT_EQ(octets, "0100");
    open.set_data(new ASN1::INTEGER);
    // revisit reads the kept buffer into the data now set, so this decoder is given no input
    // range; 01 05 is the unconstrained INTEGER 5.
    ASN1::PERDecoder decoder(nullptr, nullptr);
    ASSERT_TRUE(decoder.revisit(open));
    EXPECT_EQ(value_cast<ASN1::INTEGER>(open.get_data()).getValue(), 5);

    // A type-constrained open value is read in place, and reading resumes at
    // the end of its open type.
    Value const pair = decoded(&OpenPair, "0240FF80");
    auto const& s = value_cast<ASN1::SEQUENCE>(*pair);
    auto const& held = value_cast<ASN1::OpenData>(*s.getField(0));
    EXPECT_EQ(value_cast<ASN1::ENUMERATED>(held.get_data()).asInt(), 1);
    EXPECT_TRUE(value_cast<ASN1::BOOLEAN>(*s.getField(1)));
    ASSERT_TRUE(encode(*pair, octets));
    EXPECT_EQ(octets, "014080");
}

// Random values of every kind, the departures from X.691 included, come back
// equal and encode to the same octets again; no prefix of an encoding makes
// the decoder read beyond it.
TEST(PerRoundTrip, RandomValuesOfEveryKind)
{
    // A fixed seed, so a failure repeats with the same values.
    std::mt19937 rng(4711);
    for (unsigned t = 0; t < topTypeCount; ++t) {
        for (int i = 0; i < 300; ++i) {
            Value value(AbstractData::create(topTypes[t].info));
            // Forms::All includes the departures from X.691, unlike the Forms::Common values that
            // per_oracle_cases produces.
            fillRandom(*value, rng, Forms::All);
            std::string octets;
            ASSERT_TRUE(encode(*value, octets)) << topTypes[t].name << '\n' << *value;
            Value back(AbstractData::create(topTypes[t].info));
            ASSERT_TRUE(decode(octets, *back)) << topTypes[t].name << ' ' << octets;
            ASSERT_EQ(*back, *value) << topTypes[t].name << ' ' << octets << '\n' << *value << '\n' << *back;
            std::string again;
            // A second encode of the decoded value must give the same octets.
            ASSERT_TRUE(encode(*back, again));
            ASSERT_EQ(again, octets);
            // For every 30th value each whole-octet prefix is decoded (cut steps two hex digits).
            // The result is ignored: decode's exact-size buffer is what lets the sanitizers catch
            // a read past the prefix.
            if (i % 30 == 0) {
                for (std::size_t cut = 0; cut < octets.size(); cut += 2) {
                    Value part(AbstractData::create(topTypes[t].info));
                    decode(octets.substr(0, cut), *part);
                }
            }
        }
    }
}

} // namespace
