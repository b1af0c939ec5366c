#ifndef KELVORD_TESTS_ASN1_KINDS_FIXTURE_H
#define KELVORD_TESTS_ASN1_KINDS_FIXTURE_H

// The types of tests/asn1/Asn1Kinds.asn as info records, one value of every
// kind the runtime holds. The records name the runtime classes' create, so
// values are reached through the runtime classes (no generated classes).

#include "asn1/asn1.h"

namespace asn1test::Kinds {

extern const ASN1::ENUMERATED::InfoType Color;        // red(0), green(1), blue(4), ...
extern const ASN1::IntegerWithNamedNumber::InfoType Level;  // low(0), high(10)
extern const ASN1::ConstrainedObject::InfoType Small;  // -128..127
extern const ASN1::ConstrainedObject::InfoType Large;  // 0..4294967295
extern const ASN1::SEQUENCE::InfoType Inner;           // { flag BOOLEAN, count Large OPTIONAL }
extern const ASN1::CHOICE::InfoType Pair;              // { a INTEGER, b BOOLEAN }
extern const ASN1::CHOICE::InfoType Pick;              // { none, number, inner, pair, ..., later IA5String }
extern const ASN1::SEQUENCE_OF_Base::InfoType Inners;  // SEQUENCE OF Inner
extern const ASN1::SEQUENCE_OF_Base::InfoType Numbers; // SET OF INTEGER
extern const ASN1::SEQUENCE_OF_Base::InfoType Picks;   // SEQUENCE OF Pick
extern const ASN1::SEQUENCE::InfoType Kinds;           // every kind; two extension additions
extern const ASN1::SEQUENCE::InfoType Wide;            // 33 optional fields: tags [31] and [32]

// The module's types by their names.
struct NamedType {
    char const* name;
    ASN1::AbstractData::InfoType const* info;
};
extern const NamedType types[];
extern const unsigned typeCount;
ASN1::AbstractData::InfoType const* findType(char const* name);

} // namespace asn1test::Kinds

#endif
