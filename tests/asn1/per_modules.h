#ifndef KELVORD_TESTS_ASN1_PER_MODULES_H
#define KELVORD_TESTS_ASN1_PER_MODULES_H

// Hand-made records of the two test modules in per_modules/ (PerNumbers and
// PerStrings), on which erlang-asn1 and our PER coder are compared, and a few
// more types for the kinds erlang is not asked about. The values are runtime
// objects: no generated classes stand in front of them.

#include "asn1/asn1.h"

namespace pertest {

using Info = ASN1::AbstractData::InfoType;

// PerNumbers
extern const ASN1::ENUMERATED::InfoType Colour;
extern const ASN1::ENUMERATED::InfoType Cause;  // extensible, c0 .. c12
extern const ASN1::SEQUENCE::InfoType Numbers;
extern const ASN1::CHOICE::InfoType Root3;
extern const ASN1::CHOICE::InfoType Pick;  // extensible, 3 roots and 2 additions
extern const ASN1::SEQUENCE::InfoType Holder;  // extensible, 2 additions

// PerStrings
extern const ASN1::SEQUENCE::InfoType Item;
extern const ASN1::SEQUENCE::InfoType Texts;

// Beyond the comparison: the forms where this system departs from X.691, and
// kinds erlang has no counterpart for. Odd ::= SEQUENCE { code Cause,
// shortText IA5String (SIZE (0..2)), digits NumericString (SIZE (0..4)),
// flags BIT STRING (SIZE (0..20)), shortOctets OCTET STRING (SIZE (0..10)),
// wideText BMPString (SIZE (1..1)), id OBJECT IDENTIFIER, low INTEGER (3..MAX),
// contained <open type holding a Numbers> }
extern const ASN1::SEQUENCE::InfoType Odd;

// A type the tests decode and encode at the top, with the module and name
// erlang knows it by (null module: not in the erlang modules).
struct TopType {
    char const* module;
    char const* name;
    Info const* info;
};
extern const TopType topTypes[];
extern const unsigned topTypeCount;

// The type name of a SEQUENCE record (the record name of its erlang value).
char const* sequenceName(Info const* info);

} // namespace pertest

#endif
