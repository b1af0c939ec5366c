// Arbitrary octets as a LAPD frame through the trace decoder, and as one
// element through every element table, the dialect printers included. The
// buffers are allocated to their exact size, so any write beyond them or
// read beyond the frame is caught; the texts must end within them.

#include "siglink/q931_decoder.h"
#include "siglink/q931_dialects.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

namespace {

void check_terminated(const char* buffer, std::size_t size)
{
    if (!std::memchr(buffer, 0, size))
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The frame in a block of its own size, so that a read past it is seen.
    std::unique_ptr<unsigned char[]> frame(new unsigned char[size ? size : 1]);
    std::memcpy(frame.get(), data, size);

    std::unique_ptr<char[]> text(new char[ISDN::logbuf_size]);
    ISDN::dlogframe(frame.get(), unsigned(size), int(size & 1), text.get(), ISDN::logbuf_size);
    check_terminated(text.get(), ISDN::logbuf_size);

    // A small buffer cuts nearly every text.
    const std::size_t small = 1 + (size ? data[0] % 64 : 0);
    std::unique_ptr<char[]> cut(new char[small]);
    ISDN::dlogframe(frame.get(), unsigned(size), int(size & 1), cut.get(), small);
    check_terminated(cut.get(), small);
    // A cut text is the beginning of the whole one.
    if (std::strncmp(cut.get(), text.get(), std::strlen(cut.get())) != 0)
        abort();

    if (size == 0)
        return 0;
    using ISDN::table_of;
    static const ISDN::ElementTable tables[] = {table_of(ISDN::ielist),         table_of(ISDN::ielist_ni1),
                                               table_of(ISDN::ielist_ni1_cs5), table_of(ISDN::ielist_ni1_cs6),
                                               table_of(ISDN::we_0),           table_of(ISDN::we_6)};
    for (const ISDN::ElementTable& t : tables) {
        // Every entry, whatever the identifier octet says, so each printer
        // sees the same random contents.
        for (const ISDN::ElementKind* kind = t.begin; kind != t.end; ++kind) {
            ISDN::TraceText out(text.get(), ISDN::logbuf_size);
            const int n = kind->printer(out, frame.get(), frame.get() + size);
            if (n < 0 || std::size_t(n) != out.length())
                abort();
            out.terminate();
        }
        ISDN::TraceText out(cut.get(), small);
        const unsigned char* next = ISDN::print_element(out, t, frame.get(), frame.get() + size);
        if (next < frame.get() || next > frame.get() + size)
            abort();
        out.terminate();
    }
    char hex[16];
    if (ISDN::QuickHex(hex, sizeof hex, frame.get(), size) > int(sizeof hex))
        abort();
    return 0;
}
