// Every converter of every dispatch table on arbitrary input: receive
// converters on payloads of any length and content (so every count the wire
// carries is fuzzed), transmit converters on records of any content (so
// every count a record carries is fuzzed) and any capacity. Nothing may be
// read or written past a payload, a buffer or a record's arrays.

#include "lineif/convert.h"
#include "lineif/dispatch.h"
#include "lineif/record.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace lineif;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 7)
        return 0;
    const int version = data[0] & 1;
    const int mode = (data[0] >> 1) % 3;
    const int direction = (data[0] >> 3) & 1 ? PROTO_TRANS : PROTO_RECV;
    const proto_table_ref table = proto_template_table(version, mode, direction);
    s_proto_transiver_event entry = table.entries[data[1] % table.count];
    unsigned short flags = static_cast<unsigned short>(data[2] | data[3] << 8);
    unsigned char src = data[4];
    unsigned char dst = data[5];
    const int capacity = data[6] * 8; // transmit only
    data += 7;
    size -= 7;

    s_data_cmd record;
    std::memset(&record, 0, sizeof record);
    int status;
    if (direction == PROTO_RECV) {
        std::unique_ptr<unsigned char[]> payload(new unsigned char[size + (size == 0)]);
        std::memcpy(payload.get(), data, size);
        status = entry.converter(&entry, &flags, &src, &dst, payload.get(), int(size), &record);
    } else {
        std::memcpy(&record, data, size < sizeof record ? size : sizeof record);
        std::unique_ptr<unsigned char[]> out(new unsigned char[capacity + (capacity == 0)]);
        status = entry.converter(&entry, &flags, &src, &dst, out.get(), capacity, &record);
        if (status > capacity || (status > 0 && (status & 1)))
            abort();
    }
    if (status > 0 && direction == PROTO_RECV)
        abort();
    return 0;
}
