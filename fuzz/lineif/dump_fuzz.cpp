// Every record dump on records of arbitrary content (so every count, type
// and selector is arbitrary) into buffers of arbitrary size: nothing may be
// read past a record's arrays or written past the buffer, and the result
// must be the length of the text whenever it fitted.

#include "lineif/dump.h"
#include "lineif/record.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace lineif;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    const s_proto_sprintf_entry& entry = proto_sprintf_table[data[0] % PROTO_SPRINTF_TABLE_SIZE];
    const long capacity = 1 + long(data[1] | data[2] << 8) % 32768;
    const int flags = data[3] & 3;
    data += 4;
    size -= 4;

    s_data_cmd record;
    std::memset(&record, 0, sizeof record);
    std::memcpy(&record, data, size < sizeof record ? size : sizeof record);
    record.msgID = entry.msgID;

    constexpr long guard = 32;
    std::unique_ptr<char[]> buffer(new char[std::size_t(capacity + guard)]);
    std::memset(buffer.get(), 0x5A, std::size_t(capacity + guard));
    const int n = sprintf_data_cmd(buffer.get(), capacity, &record, flags);
    for (long i = capacity; i < capacity + guard; ++i)
        if (buffer[std::size_t(i)] != 0x5A)
            abort();
    if (buffer[std::size_t(capacity - 1)] != 0)
        abort();
    if (n < capacity && long(std::strlen(buffer.get())) != n)
        abort();

    // The channel dumps on their own, with any type.
    const int type = record.payload.ga_config.channels[0].ggs_type_call;
    sprintf_ggs_analog_channel(buffer.get(), capacity, &record.payload.ga_config.channels[0].settings, type, "p");
    sprintf_ggs_digital_channel(buffer.get(), capacity, &record.payload.gd_config.channels[0].settings, type, "p");
    for (long i = capacity; i < capacity + guard; ++i)
        if (buffer[std::size_t(i)] != 0x5A)
            abort();
    return 0;
}
