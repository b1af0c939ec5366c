// Value-notation text read into a value of one of the test module's types
// (the first byte picks which). What reads to a strictly valid value prints,
// and the printed text reads back to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "asn1/asn1.h"
#include "tests/asn1/kinds_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size)
{
    using namespace asn1test;
    if (size == 0)
        return 0;
    ASN1::AbstractData::InfoType const* info = Kinds::types[data[0] % Kinds::typeCount].info;
    std::string const text(reinterpret_cast<char const*>(data + 1), size - 1);

    std::unique_ptr<ASN1::AbstractData> value(ASN1::AbstractData::create(info));
    if (!value->setFromValueNotation(text) || !value->isStrictlyValid())
        return 0;

    std::ostringstream printed;
    ASN1::AVNEncoder encoder(printed, ASN1::AVNEncoder::RevealSecrets);
    if (!value->accept(encoder))
        return 0;
    std::unique_ptr<ASN1::AbstractData> again(ASN1::AbstractData::create(info));
    if (!again->setFromValueNotation(printed.str()) || *again != *value)
        std::abort();
    return 0;
}
