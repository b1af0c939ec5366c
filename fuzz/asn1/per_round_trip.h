#ifndef KELVORD_FUZZ_ASN1_PER_ROUND_TRIP_H
#define KELVORD_FUZZ_ASN1_PER_ROUND_TRIP_H

// The check of the PER fuzz targets: octets from a peer are decoded into a new
// value of the type; what decodes is encoded again, and when that succeeds,
// its octets must decode to the same value and encode to the same octets.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <vector>

#include "asn1/asn1.h"

namespace asn1fuzz {

inline bool perEncode(ASN1::AbstractData const& value, std::vector<char>& octets)
{
    ASN1::CoderEnv env(ASN1::CoderEnv::PER);
    octets.clear();
    return ASN1::encode(value, &env, std::back_inserter(octets));
}

inline bool perDecode(std::vector<char> const& octets, ASN1::AbstractData& value)
{
    ASN1::CoderEnv env(ASN1::CoderEnv::PER);
    return ASN1::decode(octets.data(), octets.data() + octets.size(), &env, value, true);
}

inline void perRoundTrip(ASN1::AbstractData::InfoType const* type, std::uint8_t const* data, std::size_t size)
{
    // A copy of exactly the input, so that a read past it is caught.
    std::vector<char> const input(data, data + size);

    std::unique_ptr<ASN1::AbstractData> value(ASN1::AbstractData::create(type));
    if (!perDecode(input, *value))
        return;
    std::vector<char> octets;
    if (!perEncode(*value, octets))
        return;  // e.g. a number above its bound, or an unknown alternative
    std::unique_ptr<ASN1::AbstractData> again(ASN1::AbstractData::create(type));
    if (!perDecode(octets, *again) || *again != *value)
        std::abort();
    std::vector<char> reencoded;
    if (!perEncode(*again, reencoded) || reencoded != octets)
        std::abort();
}

} // namespace asn1fuzz

#endif
