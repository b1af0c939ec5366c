/*
 * Defines the runtime type records of the PER comparison modules as constant tables. Each SEQUENCE
 * or CHOICE record points at parallel arrays of member records, optional-position ids and names.
 * Records point at each other by address: Holder holds Pick, which in turn holds a whole Numbers.
 * A type's parallel arrays must stay index-aligned and as long as the counts in its record.
 * topTypes lists the records built at the top level, and sequenceName maps a SEQUENCE record back
 * to its name by address.
 */
#include "tests/asn1/per_modules.h"

#include <iterator>

namespace pertest {

namespace {

// Builds an INTEGER record from a constraint kind and bounds. In these tables kind 2 is a fixed
// range, 3 an extensible one (0..15, ...) and 1 a lower bound only (3..MAX). The number beside
// create is the universal tag: 2 for INTEGER here and 4 for OCTET STRING below.
template <int Type, int Lower, unsigned Upper>
constexpr ASN1::ConstrainedObject::InfoType integer = {{&ASN1::INTEGER::create, 2},
                                                       static_cast<ASN1::ConstraintType>(Type), Lower, Upper};

template <int Type, int Lower, unsigned Upper>
constexpr ASN1::ConstrainedObject::InfoType octets = {{&ASN1::OCTET_STRING::create, 4},
                                                      static_cast<ASN1::ConstraintType>(Type), Lower, Upper};

// ---- PerNumbers ----

ASN1::NameEntry const colourNames[] = {{0, "red"}, {1, "green"}, {2, "blue"}};
ASN1::NameEntry const causeNames[] = {{0, "c0"}, {1, "c1"}, {2, "c2"},   {3, "c3"},   {4, "c4"},   {5, "c5"}, {6, "c6"},
                                      {7, "c7"}, {8, "c8"}, {9, "c9"}, {10, "c10"}, {11, "c11"}, {12, "c12"}};

// One field per range size, in the order of numbersNames and 16 long to match Numbers. 0..1 takes
// one bit, 1..21 five bits, 0..255 one octet and 0..256 two octets. 0..65536 takes a length and
// then octets.
Info const* const numbersFields[] = {
    &ASN1::BOOLEAN::theInfo,   &integer<2, 0, 1>,       &integer<2, 1, 21>,
    &integer<2, 0, 254>,       &integer<2, 0, 255>,     &integer<2, 0, 256>,     &integer<2, 0, 1023>,
    &integer<2, 0, 65535>,     &integer<2, 0, 65536>,   &integer<2, 0, 0xffffffffu>, &integer<2, -128, 127>,
    &integer<3, 0, 15>,        &ASN1::INTEGER::theInfo, &Colour,                 &Cause,
    &ASN1::Null::theInfo};
// -1 marks a mandatory field; no Numbers field is optional.
int const numbersIds[] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
char const* const numbersNames[] = {"flag", "bit",    "small",    "r255",  "octet",  "r257",  "slot",   "word",
                                    "r65537", "wide", "signed", "extended", "whole", "colour", "cause", "nothing"};

Info const* const root3Alternatives[] = {&ASN1::Null::theInfo, &ASN1::BOOLEAN::theInfo, &ASN1::INTEGER::theInfo};
char const* const root3Names[] = {"x", "y", "z"};

// The first three entries are roots. late and later are additions, and later nests a whole Numbers
// inside the open type of the extension.
Info const* const pickAlternatives[] = {&ASN1::Null::theInfo, &integer<2, 0, 7>, &Colour, &ASN1::BOOLEAN::theInfo,
                                        &Numbers};
char const* const pickNames[] = {"none", "num", "colour", "late", "later"};

Info const* const holderFields[] = {&ASN1::INTEGER::theInfo, &Pick, &Root3, &ASN1::INTEGER::theInfo, &Pick};
// seq and root are optional positions 0 and 1; pick is mandatory.
int const holderIds[] = {0, -1, 1};
char const* const holderNames[] = {"seq", "pick", "root", "extra", "more"};

// ---- PerStrings ----

Info const* const itemFields[] = {&integer<2, 0, 255>, &ASN1::IA5String::theInfo};
int const itemIds[] = {-1, 0};
char const* const itemNames[] = {"tag", "label"};

// SEQUENCE OF Item with no size limit; few allows 1 to 4 elements of 0..7.
const ASN1::SEQUENCE_OF_Base::InfoType items = {{{&ASN1::SEQUENCE_OF_Base::create, 16}, ASN1::Unconstrained, 0, 0xffffffffu},
                                                &Item};
const ASN1::SEQUENCE_OF_Base::InfoType few = {{{&ASN1::SEQUENCE_OF_Base::create, 16}, ASN1::FixedConstraint, 1, 4},
                                              &integer<2, 0, 7>};

Info const* const textsFields[] = {
    &ASN1::OCTET_STRING::theInfo, &octets<2, 2, 2>,         &octets<2, 5, 5>,
    &ASN1::IA5String::theInfo,    &ASN1::SizeConstrainedString<ASN1::IA5String, 2, 1, 64>::theInfo,
    &ASN1::NumericString::theInfo, &ASN1::PrintableString::theInfo, &ASN1::VisibleString::theInfo,
    &ASN1::BMPString::theInfo,    &ASN1::BIT_STRING::theInfo, &ASN1::OBJECT_IDENTIFIER::theInfo,
    &ASN1::GeneralizedTime::theInfo, &items,                &few};
int const textsIds[] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
char const* const textsNames[] = {"octets", "pair", "five", "ia5", "name", "digits", "printable",
                                  "visible", "bmp", "bits", "oid", "time", "items", "few"};

// ---- Odd ----

const ASN1::BMPString::InfoType wideText = {{{&ASN1::BMPString::create, 30}, ASN1::FixedConstraint, 1, 1}, 0, 0xffff, 16, 16};
// BIT STRING limited to 0..20 bits; contained is an open type whose contents are a Numbers.
const ASN1::ConstrainedObject::InfoType flags = {{&ASN1::BIT_STRING::create, 3}, ASN1::FixedConstraint, 0, 20};
const ASN1::TypeConstrainedOpenData::InfoType contained = {{&ASN1::TypeConstrainedOpenData::create, 0}, &Numbers};

Info const* const oddFields[] = {&Cause,
                                 &ASN1::SizeConstrainedString<ASN1::IA5String, 2, 0, 2>::theInfo,
                                 &ASN1::SizeConstrainedString<ASN1::NumericString, 2, 0, 4>::theInfo,
                                 &flags,
                                 &octets<2, 0, 10>,
                                 &wideText,
                                 &ASN1::OBJECT_IDENTIFIER::theInfo,
                                 &integer<1, 3, 0xffffffffu>,
                                 &contained};
int const oddIds[] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
char const* const oddNames[] = {"code", "shortText", "digits", "flags", "shortOctets", "wideText", "id", "low",
                                "contained"};

} // namespace

// The flag says whether the ENUMERATED is extensible, and the number is the largest root value.
// Colour is 0..2 without extension; Cause is 0..12 with it, which its 13 names cover.
const ASN1::ENUMERATED::InfoType Colour = {{&ASN1::ENUMERATED::create, 10}, false, 2, colourNames, std::size(colourNames)};
const ASN1::ENUMERATED::InfoType Cause = {{&ASN1::ENUMERATED::create, 10}, true, 12, causeNames, std::size(causeNames)};
// The three counts are root fields, known additions and optional fields: 16, 0, 0 for Numbers.
const ASN1::SEQUENCE::InfoType Numbers = {
    {&ASN1::SEQUENCE::create, 16}, false, numbersFields, numbersIds, 16, 0, 0, nullptr, nullptr, numbersNames, nullptr};
// The two counts are root alternatives and all alternatives: Root3 has 3 of 3, Pick 3 roots of 5.
const ASN1::CHOICE::InfoType Root3 = {
    {&ASN1::CHOICE::create, 0}, false, root3Alternatives, 3, 3, nullptr, root3Names, nullptr};
const ASN1::CHOICE::InfoType Pick = {{&ASN1::CHOICE::create, 0}, true, pickAlternatives, 3, 5, nullptr, pickNames, nullptr};
// Three root fields, two additions (extra and more) and two optional root fields (seq and root).
const ASN1::SEQUENCE::InfoType Holder = {
    {&ASN1::SEQUENCE::create, 16}, true, holderFields, holderIds, 3, 2, 2, nullptr, nullptr, holderNames, nullptr};
// label is Item's one optional field.
const ASN1::SEQUENCE::InfoType Item = {
    {&ASN1::SEQUENCE::create, 16}, false, itemFields, itemIds, 2, 0, 1, nullptr, nullptr, itemNames, nullptr};
const ASN1::SEQUENCE::InfoType Texts = {
    {&ASN1::SEQUENCE::create, 16}, false, textsFields, textsIds, 14, 0, 0, nullptr, nullptr, textsNames, nullptr};
const ASN1::SEQUENCE::InfoType Odd = {
    {&ASN1::SEQUENCE::create, 16}, false, oddFields, oddIds, 9, 0, 0, nullptr, nullptr, oddNames, nullptr};

// Odd has no module, so per_oracle_cases skips it, while the round trip in per_test builds every
// entry.
const TopType topTypes[] = {
    {"PerNumbers", "Numbers", &Numbers},
    {"PerNumbers", "Holder", &Holder},
    {"PerNumbers", "Pick", &Pick},
    {"PerStrings", "Texts", &Texts},
    {nullptr, "Odd", &Odd},
};
// Derived from the array, so adding an entry updates the count.
const unsigned topTypeCount = sizeof topTypes / sizeof topTypes[0];

// Matches by address only, so a record not listed here, such as a CHOICE record or a generated
// class's theInfo, gives nullptr.
char const* sequenceName(Info const* info)
{
    if (info == &Numbers)
        return "Numbers";
    if (info == &Holder)
        return "Holder";
    if (info == &Item)
        return "Item";
    if (info == &Texts)
        return "Texts";
    if (info == &Odd)
        return "Odd";
    return nullptr;
}

} // namespace pertest
