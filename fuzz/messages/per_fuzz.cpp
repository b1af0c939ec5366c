// Peer octets into the aligned PER decoder, with the generated records of the
// messages that arrive from outside: the controller's LGCP::Message, an SNMP
// agent's MON::Message, and CCP::Message, which reaches the ACP, MEDIA and TERM
// protocol types. The first byte picks the type. What decodes is encoded
// again; when that succeeds, its octets must decode to the same value and
// encode to the same octets.
#include <cstddef>
#include <cstdint>

#include "fuzz/asn1/per_round_trip.h"
#include "messages/ccp.h"
#include "messages/lgcp.h"
#include "messages/mon.h"

namespace {

ASN1::AbstractData::InfoType const* const types[] = {
    &LGCP::Message::theInfo,
    &MON::Message::theInfo,
    &CCP::Message::theInfo,
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size)
{
    if (size == 0)
        return 0;
    asn1fuzz::perRoundTrip(types[data[0] % (sizeof types / sizeof types[0])], data + 1, size - 1);
    return 0;
}
