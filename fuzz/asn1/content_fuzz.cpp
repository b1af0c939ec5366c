// Peer bytes that reach the value classes directly: OBJECT IDENTIFIER content
// octets and GeneralizedTime texts. The first byte picks which.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "asn1/asn1.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size)
{
    if (size == 0)
        return 0;
    char const* bytes = reinterpret_cast<char const*>(data + 1);
    unsigned const length = static_cast<unsigned>(size - 1);

    if (data[0] & 1) {
        ASN1::OBJECT_IDENTIFIER id;
        if (!id.decodeCommon(bytes, length))
            return 0;
        // What decoded encodes again and decodes to the same arcs.
        std::vector<char> content;
        id.encodeCommon(content);
        ASN1::OBJECT_IDENTIFIER again;
        if (id.levels() >= 2 && (!again.decodeCommon(content.data(), static_cast<unsigned>(content.size())) || again != id))
            std::abort();
        (void)id.asValueNotation();
    } else {
        std::string const text(bytes, length);
        ASN1::GeneralizedTime time;
        time.set(text.c_str());
        (void)time.get();
        (void)time.asValueNotation();
        (void)time.isValid();
    }
    return 0;
}
