/*
 * Implements the coder test helpers. Each creates a value from its type info with
 * AbstractData::create and then fills it from text, at random, or from BER, and hands it back
 * through unique_ptr or a vector. Failure is flattened: a value that does not read or decode
 * becomes null, and octets that do not encode become empty.
 */
#include "tests/asn1/coder_support.h"

#include <cstring>
#include <sstream>

namespace asn1test {

std::unique_ptr<ASN1::AbstractData> fromText(ASN1::AbstractData::InfoType const* info, std::string const& text)
{
    std::unique_ptr<ASN1::AbstractData> value(ASN1::AbstractData::create(info));
    if (!value->setFromValueNotation(text))
        value.reset();
    return value;
}

std::unique_ptr<ASN1::AbstractData> randomValue(ASN1::AbstractData::InfoType const* info, std::mt19937& rng,
                                                pertest::Forms forms)
{
    std::unique_ptr<ASN1::AbstractData> value(ASN1::AbstractData::create(info));
    pertest::fillRandom(*value, rng, forms);
    return value;
}

std::string revealedText(ASN1::AbstractData const& value)
{
    std::ostringstream os;
    ASN1::AVNEncoder encoder(os, ASN1::AVNEncoder::RevealSecrets);
    // accept's result is ignored, so whatever text was written before a failure is still returned.
    value.accept(encoder);
    return os.str();
}

std::vector<char> berEncode(ASN1::AbstractData const& value)
{
    std::vector<char> octets;
    ASN1::BEREncoder encoder(octets);
    if (!value.accept(encoder))
        octets.clear();
    return octets;
}

std::unique_ptr<ASN1::AbstractData> berDecode(ASN1::AbstractData::InfoType const* info,
                                              std::vector<char> const& octets)
{
    // For an empty vector, new char[0] still yields a distinct pointer and memcpy is skipped,
    // since data() may then be null; the decoder sees an empty range.
    std::unique_ptr<char[]> exact(new char[octets.size()]);
    if (!octets.empty())
        std::memcpy(exact.get(), octets.data(), octets.size());
    std::unique_ptr<ASN1::AbstractData> value(ASN1::AbstractData::create(info));
    ASN1::BERDecoder decoder(exact.get(), exact.get() + octets.size());
    if (!value->accept(decoder))
        value.reset();
    return value;
}

} // namespace asn1test
