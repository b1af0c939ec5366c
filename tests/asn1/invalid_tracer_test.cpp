/*
 * Checks isValid, isStrictlyValid and trace_invalid together over values of every kind. Each value
 * is built inside or outside its constraints from local info records, the Kinds fixture or the
 * LGCP messages. Each case names its value, the two verdicts and the exact line trace_invalid must
 * write. trace runs the tracer with the prefix bad: and holds its return value to being true
 * exactly when nothing was written. A second test checks that a field marked secret has its
 * offending character masked.
 */
#include <iterator>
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

// This is a fixed range with a nonnegative lower bound, so the value reads unsigned: a stored -1
// is reported as 4294967295, above 10, and not as below 5.
const ASN1::ConstrainedObject::InfoType fiveToTen = {{&ASN1::INTEGER::create, 2}, ASN1::FixedConstraint, 5, 10};
// In the extensible range 0..7, a value of 9 still passes isValid, fails only isStrictlyValid and
// draws no tracer line.
const ASN1::ConstrainedObject::InfoType extensibleByte = {
    {&ASN1::INTEGER::create, 2}, ASN1::ExtendableConstraint, 0, 7};
ASN1::NameEntry const stateNames[] = {{0, "idle"}, {1, "busy"}, {2, "gone"}};
// This enumeration is not extensible (false) and names only 0..2, so 3 fails both checks. In the
// extensible Kinds::Color, 5 passes isValid, yet the tracer still reports it.
const ASN1::ENUMERATED::InfoType State = {{&ASN1::ENUMERATED::create, 10}, false, 2, stateNames, std::size(stateNames)};
const ASN1::ConstrainedObject::InfoType twoToFourOctets = {
    {&ASN1::OCTET_STRING::create, 4}, ASN1::FixedConstraint, 2, 4};
const ASN1::ConstrainedObject::InfoType eightBits = {{&ASN1::BIT_STRING::create, 3}, ASN1::FixedConstraint, 8, 8};
// Permitted characters run from 0x20 to 0x7e, and the case's character code 1 falls below that
// range.
const ASN1::BMPString::InfoType printableBmp = {
    {{&ASN1::BMPString::create, 30}, ASN1::Unconstrained, 0, 0xffffffffu}, 0x20, 0x7e, 16, 16};
using ShortName = ASN1::SizeConstrainedString<ASN1::IA5String, 2, 2, 4>;
using Smalls = ASN1::SEQUENCE_OF<ASN1::Constrained_INTEGER<2, -128, 127>>;
using OneOrTwo = ASN1::SEQUENCE_OF<ASN1::INTEGER, ASN1::SizeConstraint<2, 1, 2>>;

// v is stored as given, even outside info's range, which the out-of-range cases rely on.
std::unique_ptr<ASN1::AbstractData> integer(ASN1::ConstrainedObject::InfoType const* info, int v)
{
    return std::make_unique<ASN1::INTEGER>(v, info);
}

std::unique_ptr<ASN1::AbstractData> value(Info const* info, char const* text)
{
    // Parses ASN.1 value notation against info. A parse that yields nothing is flagged together
    // with its text, and the loop's ASSERT_TRUE then stops on the null.
    std::unique_ptr<ASN1::AbstractData> v = fromText(info, text);
    EXPECT_TRUE(v) << text;
    return v;
}

std::unique_ptr<ASN1::AbstractData> enumerated(ASN1::ENUMERATED::InfoType const* info, int v)
{
    auto e = std::make_unique<ASN1::ENUMERATED>(info);
    // setFromInt keeps numbers that have no name, which the invalid enumeration cases need.
    e->setFromInt(v);
    return e;
}

template <class T, class... Args>
std::unique_ptr<ASN1::AbstractData> make(Args&&... args)
{
    return std::make_unique<T>(std::forward<Args>(args)...);
}

std::string trace(ASN1::AbstractData const& v)
{
    std::ostringstream os;
    bool const valid = ASN1::trace_invalid(os, "bad:", v);
    // False must come with some text and true with none, so an empty expected line also proves the
    // prefix was not written.
    EXPECT_EQ(valid, os.str().empty()) << os.str();
    return os.str();
}

// Both checks and the tracer's line for values of every kind; an empty line
// means the tracer found nothing (and wrote nothing, not even the prefix).
TEST(Asn1Validity, ChecksAndTracerJudgeEveryKind)
{
    ASN1::CHOICE unknown(&Kinds::Pick);
    // 9 lies past Pick's five alternatives, which gives the not-understood line.
    unknown.select(9);
    ASN1::OpenData octets;
    // The single zero octet means this open type holds data, unlike the empty one.
    octets.grab(new std::vector<char>(1, 0));

    struct Case {
        char const* what;
        std::unique_ptr<ASN1::AbstractData> value;
        bool valid;
        bool strictlyValid;
        char const* line;
    };
    // After bad:, the path locates the fault. A dotted path names fields and chosen alternatives
    // from the top, and [n] is an element index. The slot message case expects a single line,
    // naming slot as the first violation met.
    Case const cases[] = {
        {"unconstrained -1 reads as 4294967295", integer(&ASN1::INTEGER::theInfo, -1), true, true, ""},
        {"signed range", integer(&Kinds::Small, -5), true, true, ""},
        {"above a signed range", integer(&Kinds::Small, 200), false, false,
         "bad: The INTEGER value 200 is greater than upper bound 127\n"},
        {"below a signed range", integer(&Kinds::Small, -129), false, false,
         "bad: The INTEGER value -129 is smaller than lower bound -128\n"},
        {"below an unsigned range", integer(&fiveToTen, 3), false, false,
         "bad: The INTEGER value 3 is smaller than lower bound 5\n"},
        {"negative in an unsigned range", integer(&fiveToTen, -1), false, false,
         "bad: The INTEGER value 4294967295 is greater than upper bound 10\n"},
        {"beyond an extensible range", integer(&extensibleByte, 9), true, false, ""},
        {"beyond an extensible enumeration", enumerated(&Kinds::Color, 5), true, false,
         "bad: This ENUMERATED has invalid value 5\n"},
        {"beyond an enumeration", enumerated(&State, 3), false, false, "bad: This ENUMERATED has invalid value 3\n"},
        {"a named enumeration value", enumerated(&State, 2), true, true, ""},
        {"no arc", make<ASN1::OBJECT_IDENTIFIER>(), false, false, "bad: This OBJECT IDENTIFIER is not assigned\n"},
        {"too few octets", value(&twoToFourOctets, "'01'H"), false, false,
         "bad: This OCTET STRING has size 1 smaller than its lower bound 2\n"},
        {"too many octets", value(&twoToFourOctets, "'01 02 03 04 05'H"), false, false,
         "bad: This OCTET STRING has size 5 greater than its upper bound 4\n"},
        {"too few bits", value(&eightBits, "'101'B"), false, false,
         "bad: This BIT STRING has size 3 smaller than its lower bound 8\n"},
        {"a letter in a NumericString", make<ASN1::NumericString>("12a"), false, false,
         "bad: The character 'a' is not valid for the string\n"},
        {"a newline in a NumericString", make<ASN1::NumericString>("12\n"), false, false,
         "bad: The character '\\x0A' is not valid for the string\n"},
        {"too long a string", make<ShortName>("abcde"), false, false,
         "bad: This AbstractString has size 5 greater than its upper bound 4\n"},
        {"a BMPString character out of range", make<ASN1::BMPString>(L"a\x01", &printableBmp), false, false,
         "bad: The character '1' is not valid for the string\n"},
        {"month 13", make<ASN1::GeneralizedTime>(2024, 13, 1, 0, 0, 0, 0, 0, true), false, false,
         "bad: This GeneralizedTime is not valid\n"},
        {"a correct time", make<ASN1::GeneralizedTime>(2024, 12, 31, 23, 59, 59, 0, 60, false), true, true, ""},
        {"nothing selected", make<ASN1::CHOICE>(&Kinds::Pick), false, false, "bad: This CHOICE is not selected\n"},
        {"an unknown alternative", make<ASN1::CHOICE>(unknown), false, false,
         "bad: This selection is not understood by this decoder\n"},
        {"an extension alternative", value(&Kinds::Pick, "later : \"x\""), true, false, ""},
        {"an empty open type", make<ASN1::OpenData>(), false, false,
         "bad: This Open Type does not contain any valid data\n"},
        {"an open type holding octets", make<ASN1::OpenData>(octets), true, true, ""},
        {"too short a list", make<OneOrTwo>(), false, false,
         "bad: This SEQUENCE OF has size 0 smaller than its lower bound 1\n"},
        {"the third element", value(&Smalls::theInfo, "{ 1, 2, 300 }"), false, false,
         "bad:[2] The INTEGER value 300 is greater than upper bound 127\n"},
        {"the first violation on the way", value(&LGCP::Message::theInfo, "{ slot 2000 }"), false, false,
         "bad:.slot The INTEGER value 2000 is greater than upper bound 1023\n"},
        {"deep in a message", value(&LGCP::Message::theInfo, "{ seq 1, pdu command : connect : 2000 }"), false, false,
         "bad:.pdu.command.connect The INTEGER value 2000 is greater than upper bound 1023\n"},
        {"a valid message", value(&LGCP::Message::theInfo, "{ seq 1, pdu command : connect : 1000 }"), true, true, ""},
    };
    for (Case const& c : cases) {
        // ASSERT stops the test at a value that failed to build, before it is dereferenced.
        ASSERT_TRUE(c.value) << c.what;
        EXPECT_EQ(c.value->isValid(), c.valid) << c.what;
        EXPECT_EQ(c.value->isStrictlyValid(), c.strictlyValid) << c.what;
        EXPECT_EQ(trace(*c.value), c.line) << c.what;
    }
}

// A log line about a secret field names the field but not what it holds.
TEST(Asn1Validity, TheTracerMasksWhatASecretFieldHolds)
{
    LGCP::MdmRequestUserAuth auth;
    auth.set_username("joe");
    // 0xE9 lies outside IA5String, so password is the only invalid field. Because secretFields
    // marks password, the tracer prints *** in place of the character.
    auth.set_password("p\xe9");
    EXPECT_EQ(trace(auth), "bad:.password The character '***' is not valid for the string\n");
}

} // namespace
