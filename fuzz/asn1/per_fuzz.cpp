// Peer octets into the aligned PER decoder. The first byte picks the type:
// the controller message, or one of the test types that hold every kind of
// value (extensible sequences and choices, strings, identifiers, times, open
// types). What decodes is encoded again; when that succeeds, its octets must
// decode to the same value and encode to the same octets.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "asn1/asn1.h"
#include "tests/asn1/lgcp_fixture.h"
#include "tests/asn1/per_modules.h"

namespace {

ASN1::AbstractData::InfoType const* const types[] = {
    &asn1test::LGCP::Message::theInfo, &pertest::Holder, &pertest::Texts, &pertest::Odd, &pertest::Numbers,
};

bool encode(ASN1::AbstractData const& value, std::vector<char>& octets)
{
    ASN1::CoderEnv env(ASN1::CoderEnv::PER);
    octets.clear();
    return ASN1::encode(value, &env, std::back_inserter(octets));
}

bool decode(std::vector<char> const& octets, ASN1::AbstractData& value)
{
    ASN1::CoderEnv env(ASN1::CoderEnv::PER);
    return ASN1::decode(octets.data(), octets.data() + octets.size(), &env, value, true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size)
{
    if (size == 0)
        return 0;
    ASN1::AbstractData::InfoType const* type = types[data[0] % (sizeof types / sizeof types[0])];
    // A copy of exactly the input, so that a read past it is caught.
    std::vector<char> const input(data + 1, data + size);

    std::unique_ptr<ASN1::AbstractData> value(ASN1::AbstractData::create(type));
    if (!decode(input, *value))
        return 0;
    std::vector<char> octets;
    if (!encode(*value, octets))
        return 0;  // e.g. a number above its bound, or an unknown alternative
    std::unique_ptr<ASN1::AbstractData> again(ASN1::AbstractData::create(type));
    if (!decode(octets, *again) || *again != *value)
        std::abort();
    std::vector<char> reencoded;
    if (!encode(*again, reencoded) || reencoded != octets)
        std::abort();
    return 0;
}
