/*
 * Defines by hand the info records of a test module with a value of every kind, plus a by-name
 * table over them. Each SEQUENCE record points at three parallel arrays, one entry per field:
 * element infos, optional-field ids and names. Each CHOICE record points at parallel infos and
 * names. The counts inside the records are written by hand and must agree with the array lengths.
 */
#include "tests/asn1/kinds_fixture.h"

#include <cstring>
#include <iterator>

namespace asn1test::Kinds {

using Info = ASN1::AbstractData::InfoType;
using ASN1::ConstrainedObject;

namespace {

// Numbers 2 and 3 have no name. Color is extensible, so an unnamed number passes isValid, but the
// tracer still reports it.
ASN1::NameEntry const colorNames[] = {{0, "red"}, {1, "green"}, {4, "blue"}};
const ASN1::IntegerWithNamedNumber::NameEntry levelNames[] = {{0, "low"}, {10, "high"}};

// In Inner, flag is mandatory (-1) and count is optional with presence bit 0; count takes Large's
// range of 0..4294967295.
Info const* const innerInfos[] = {&ASN1::BOOLEAN::theInfo, &Large};
int const innerIds[] = {-1, 0};
char const* const innerNames[] = {"flag", "count"};

Info const* const pairInfos[] = {&ASN1::INTEGER::theInfo, &ASN1::BOOLEAN::theInfo};
char const* const pairNames[] = {"a", "b"};

// There are five alternatives, but Pick's record counts four in the root, so later is the
// extension alternative.
Info const* const pickInfos[] = {&ASN1::Null::theInfo, &ASN1::INTEGER::theInfo, &Inner, &Pair,
                                 &ASN1::IA5String::theInfo};
char const* const pickNames[] = {"none", "number", "inner", "pair", "later"};

// There is one field per kind, 24 in all, in the same order as kindsIds and kindsNames; Pick
// serves twice, as pick and as maybe.
Info const* const kindsInfos[] = {
    &ASN1::Null::theInfo,          &ASN1::BOOLEAN::theInfo,         &ASN1::INTEGER::theInfo,
    &Small,                        &Large,                          &Level,
    &Color,                        &ASN1::OBJECT_IDENTIFIER::theInfo, &ASN1::BIT_STRING::theInfo,
    &ASN1::OCTET_STRING::theInfo,  &ASN1::NumericString::theInfo,   &ASN1::PrintableString::theInfo,
    &ASN1::IA5String::theInfo,     &ASN1::VisibleString::theInfo,   &ASN1::GeneralString::theInfo,
    &ASN1::BMPString::theInfo,     &ASN1::GeneralizedTime::theInfo, &Pick,
    &Inners,                       &Numbers,                        &Inner,
    &Pick,                         &ASN1::INTEGER::theInfo,         &Picks};
// -1 marks a mandatory root field, and inner and maybe hold optional bits 0 and 1. The last two
// entries belong to the extension additions added and picks, whose bits the erlang writer derives
// from the optional count and not from this array.
int const kindsIds[] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 0, 0};
char const* const kindsNames[] = {"null",    "flag",    "number",    "small",   "large",   "level",
                                  "color",   "oid",     "bits",      "octets",  "numeric", "printable",
                                  "ia5",     "visible", "general",   "bmp",     "time",    "pick",
                                  "inners",  "numbers", "inner",     "maybe",   "added",   "picks"};

Info const* const wideInfos[] = {
    &ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo,
    &ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo,
    &ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo,
    &ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo,
    &ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo,
    &ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo,
    &ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo,
    &ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo,
    &Inner};
// Each of the 33 fields is optional with its own id, so presence bits run from 0 to 32, one past
// what 32 bits hold.
int const wideIds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                        17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
char const* const wideNames[] = {
    "f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10",
    "f11", "f12", "f13", "f14", "f15", "f16", "f17", "f18", "f19", "f20", "f21",
    "f22", "f23", "f24", "f25", "f26", "f27", "f28", "f29", "f30", "f31", "f32"};

} // namespace

const ASN1::ENUMERATED::InfoType Color = {{&ASN1::ENUMERATED::create, 10}, true, 4, colorNames, std::size(colorNames)};
const ASN1::IntegerWithNamedNumber::InfoType Level = {
    {{&ASN1::IntegerWithNamedNumber::create, 2}, ASN1::Unconstrained, 0, 0xffffffffu}, levelNames, 2};
const ConstrainedObject::InfoType Small = {{&ASN1::INTEGER::create, 2}, ASN1::FixedConstraint, -128, 127};
const ConstrainedObject::InfoType Large = {{&ASN1::INTEGER::create, 2}, ASN1::FixedConstraint, 0, 0xffffffffu};

// 16 and 17 are the universal tags of SEQUENCE and SET, which is what sets Numbers apart from the
// two SEQUENCE OF types.
const ASN1::SEQUENCE_OF_Base::InfoType Inners = {
    {{&ASN1::SEQUENCE_OF_Base::create, 16}, ASN1::Unconstrained, 0, 0xffffffffu}, &Inner};
const ASN1::SEQUENCE_OF_Base::InfoType Numbers = {
    {{&ASN1::SEQUENCE_OF_Base::create, 17}, ASN1::Unconstrained, 0, 0xffffffffu}, &ASN1::INTEGER::theInfo};
const ASN1::SEQUENCE_OF_Base::InfoType Picks = {
    {{&ASN1::SEQUENCE_OF_Base::create, 16}, ASN1::Unconstrained, 0, 0xffffffffu}, &Pick};

// The counts 2, 0, 1 mean two root fields, no extension additions and one optional field.
const ASN1::SEQUENCE::InfoType Inner = {
    {&ASN1::SEQUENCE::create, 16}, false, innerInfos, innerIds, 2, 0, 1, nullptr, nullptr, innerNames, nullptr};
const ASN1::CHOICE::InfoType Pair = {
    {&ASN1::CHOICE::create, 0}, false, pairInfos, 2, 2, nullptr, pairNames, nullptr};
const ASN1::CHOICE::InfoType Pick = {
    {&ASN1::CHOICE::create, 0}, true, pickInfos, 4, 5, nullptr, pickNames, nullptr};
// Kinds is extensible, with 22 root fields, 2 of them optional, followed by the 2 extension
// additions at the end of the arrays.
const ASN1::SEQUENCE::InfoType Kinds = {
    {&ASN1::SEQUENCE::create, 16}, true, kindsInfos, kindsIds, 22, 2, 2, nullptr, nullptr, kindsNames, nullptr};
const ASN1::SEQUENCE::InfoType Wide = {
    {&ASN1::SEQUENCE::create, 16}, false, wideInfos, wideIds, 33, 0, 33, nullptr, nullptr, wideNames, nullptr};

const NamedType types[] = {{"Color", &Color}, {"Level", &Level}, {"Small", &Small}, {"Inner", &Inner},
                           {"Pair", &Pair},   {"Pick", &Pick},   {"Kinds", &Kinds}, {"Wide", &Wide}};
// The count is taken from the array, so it keeps up with entries added to types.
const unsigned typeCount = sizeof types / sizeof types[0];

// A linear search by exact name that returns null for a name not in types. name must not be null,
// since strcmp reads it.
Info const* findType(char const* name)
{
    for (NamedType const& type : types) {
        if (std::strcmp(type.name, name) == 0)
            return type.info;
    }
    return nullptr;
}

} // namespace asn1test::Kinds
