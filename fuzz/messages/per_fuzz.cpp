// Peer octets into the aligned PER decoder, with the generated records of the
// messages that arrive from outside: the controller's LGCP::Message, an SNMP
// agent's MON::Message, and CCP::Message, which reaches the ACP, MEDIA and TERM
// protocol types. The first byte picks the type. What decodes is encoded
// again; when that succeeds, its octets must decode to the same value and
// encode to the same octets. Every decoded value also goes through what the
// gateway does with a peer's value: its log text, the validity checks and the
// tracer, and a copy that must compare equal; and the same octets decoded
// into a value that still holds an earlier input's value must give it too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "asn1/invalid_tracer.h"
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

void useAsThePeersValue(ASN1::AbstractData const& value)
{
    std::string const text = ASN1::logText(value);
    if (text.empty())
        std::abort();
    bool const valid = value.isValid();
    if (value.isStrictlyValid() && !valid)
        std::abort();
    ASN1::InvalidTracer tracer;
    value.accept(tracer);

    std::unique_ptr<ASN1::AbstractData> copy(value.clone());
    if (*copy != value || copy->compare(value) != 0 || ASN1::logText(*copy) != text)
        std::abort();
}

// One value per type, decoded into again and again, as a server that keeps
// its message does.
ASN1::AbstractData& reused(std::size_t type)
{
    static std::unique_ptr<ASN1::AbstractData> values[sizeof types / sizeof types[0]];
    if (!values[type])
        values[type].reset(ASN1::AbstractData::create(types[type]));
    return *values[type];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::size_t const index = data[0] % (sizeof types / sizeof types[0]);
    std::vector<char> const input(data + 1, data + size);
    std::unique_ptr<ASN1::AbstractData> value(ASN1::AbstractData::create(types[index]));
    if (asn1fuzz::perDecode(input, *value)) {
        useAsThePeersValue(*value);
        ASN1::AbstractData& again = reused(index);
        if (!asn1fuzz::perDecode(input, again) || again != *value)
            std::abort();
    }
    asn1fuzz::perRoundTrip(types[index], data + 1, size - 1);
    return 0;
}
