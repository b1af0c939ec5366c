#include "tests/asn1/coder_support.h"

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
    value.accept(encoder);
    return os.str();
}

} // namespace asn1test
