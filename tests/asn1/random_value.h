#ifndef KELVORD_TESTS_ASN1_RANDOM_VALUE_H
#define KELVORD_TESTS_ASN1_RANDOM_VALUE_H

// Random values of any type, driven by its records: lengths and numbers near
// the edges of their forms (range ends, 127/128 octets, sign changes), optional
// fields and extension additions present or not, every CHOICE alternative.

#include <random>

#include "asn1/asn1.h"

namespace pertest {

enum class Forms {
    // Only what X.691 and this system's PER agree on: ENUMERATED root values,
    // extension bit maps as long as the type's additions, short identifiers.
    Common,
    // Also the departures: ENUMERATED extension values, bit maps sized by the
    // value, identifiers of 128 content octets or more.
    All,
    // Common, and what the value-notation writer prints readably: ENUMERATED
    // values that have names, no double quote in a character string, BMPString
    // characters the process locale writes as text.
    Readable
};

// Fills value in place; open types without a known type are left as they are.
void fillRandom(ASN1::AbstractData& value, std::mt19937& rng, Forms forms);

} // namespace pertest

#endif
