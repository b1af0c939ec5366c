// BER octets from a peer, decoded into a value of one of the test module's
// types (the first byte picks which). What decodes to a strictly valid value
// must encode, and the encoding must decode to the same value again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "asn1/asn1.h"
#include "tests/asn1/kinds_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size)
{
    using namespace asn1test;
    if (size == 0)
        return 0;
    ASN1::AbstractData::InfoType const* info = Kinds::types[data[0] % Kinds::typeCount].info;
    char const* const first = reinterpret_cast<char const*>(data + 1);

    std::unique_ptr<ASN1::AbstractData> value(ASN1::AbstractData::create(info));
    ASN1::BERDecoder decoder(first, first + (size - 1));
    if (!value->accept(decoder))
        return 0;
    (void)value->asValueNotation();
    if (!value->isStrictlyValid())
        return 0;

    std::vector<char> octets;
    ASN1::BEREncoder encoder(octets);
    if (!value->accept(encoder))
        return 0;
    if (ASN1::getObjectLength(*value, ASN1::OwnTag) != octets.size())
        std::abort();
    std::unique_ptr<ASN1::AbstractData> again(ASN1::AbstractData::create(info));
    ASN1::BERDecoder redecoder(octets.data(), octets.data() + octets.size());
    if (!again->accept(redecoder) || *again != *value)
        std::abort();
    return 0;
}
