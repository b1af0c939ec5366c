#ifndef KELVORD_TESTS_ASN1_ERLANG_TERM_H
#define KELVORD_TESTS_ASN1_ERLANG_TERM_H

// A value as the erlang term that erlang-asn1's coders take for it: records
// {'Type', Field...} with asn1_NOVALUE for absent fields, {alternative, Value},
// atoms for enumerations, binaries and bitstrings, character lists.

#include <string>

#include "asn1/asn1.h"

namespace pertest {

// False when the value holds something erlang has no term for here (an open
// type, a SEQUENCE of a type without a name, a CHOICE without a selection).
bool erlangTerm(ASN1::AbstractData const& value, std::string& term);

} // namespace pertest

#endif
