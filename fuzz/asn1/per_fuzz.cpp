// Peer octets into the aligned PER decoder. The first byte picks the type:
// the controller message, or one of the test types that hold every kind of
// value (extensible sequences and choices, strings, identifiers, times, open
// types). What decodes is encoded again; when that succeeds, its octets must
// decode to the same value and encode to the same octets.
#include <cstddef>
#include <cstdint>

#include "fuzz/asn1/per_round_trip.h"
#include "tests/asn1/lgcp_fixture.h"
#include "tests/asn1/per_modules.h"

namespace {

ASN1::AbstractData::InfoType const* const types[] = {
    &asn1test::LGCP::Message::theInfo, &pertest::Holder, &pertest::Texts, &pertest::Odd, &pertest::Numbers,
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size)
{
    if (size == 0)
        return 0;
    asn1fuzz::perRoundTrip(types[data[0] % (sizeof types / sizeof types[0])], data + 1, size - 1);
    return 0;
}
