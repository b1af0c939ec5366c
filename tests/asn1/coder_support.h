#ifndef KELVORD_TESTS_ASN1_CODER_SUPPORT_H
#define KELVORD_TESTS_ASN1_CODER_SUPPORT_H

// Small helpers of the coder tests: values made from value notation or at
// random, BER in and out.

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "asn1/asn1.h"
#include "tests/asn1/random_value.h"

namespace asn1test {

// A new value of the type read from the text; null when the text does not read.
std::unique_ptr<ASN1::AbstractData> fromText(ASN1::AbstractData::InfoType const* info, std::string const& text);
// A new value of the type filled at random in the given forms.
std::unique_ptr<ASN1::AbstractData> randomValue(ASN1::AbstractData::InfoType const* info, std::mt19937& rng,
                                                pertest::Forms forms);
// The text of a value with nothing masked, as a text encoding carries it.
std::string revealedText(ASN1::AbstractData const& value);

// The BER octets of a value; empty when it does not encode.
std::vector<char> berEncode(ASN1::AbstractData const& value);
// Decodes the octets, held in a buffer of exactly their size so that the
// address sanitizer sees any read past them, into a new value of the type;
// null when they do not decode.
std::unique_ptr<ASN1::AbstractData> berDecode(ASN1::AbstractData::InfoType const* info,
                                              std::vector<char> const& octets);

} // namespace asn1test

#endif
