// Every converter of every dispatch table on arbitrary input: receive
// converters on payloads of any length and content (so every count the wire
// carries is fuzzed), transmit converters on records of any content (so
// every count a record carries is fuzzed) and any capacity. Nothing may be
// read or written past a payload, a buffer or a record's arrays. The GGS
// channels' signalling settings of both boards, which the configuration
// converters call with lengths and types from the wire, are fuzzed on their
// own as well.

#include "lineif/config_channels.h"
#include "lineif/convert.h"
#include "lineif/dispatch.h"
#include "lineif/record.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace lineif;

namespace {

// One GGS channel's settings: read from any bytes with any type, or written
// from any union content into any capacity.
template <class Settings>
void fuzz_settings(int (*reader)(Settings*, std::uint16_t, const unsigned char*, int),
                   int (*writer)(const Settings*, std::uint16_t, unsigned char*, int),
                   bool receive, std::uint16_t type, int capacity, const std::uint8_t* data,
                   std::size_t size)
{
    Settings settings;
    std::memset(&settings, 0, sizeof settings);
    if (receive) {
        std::unique_ptr<unsigned char[]> bytes(new unsigned char[size + (size == 0)]);
        std::memcpy(bytes.get(), data, size);
        if (reader(&settings, type, bytes.get(), int(size)) > 0)
            abort();
        return;
    }
    std::memcpy(&settings, data, size < sizeof settings ? size : sizeof settings);
    std::unique_ptr<unsigned char[]> out(new unsigned char[capacity + (capacity == 0)]);
    if (writer(&settings, type, out.get(), capacity) > capacity)
        abort();
}

} // namespace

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
    // The settings alone: a type from 0 to 15 (14 and 15 refused), either
    // board, a capacity around the 32 bytes the writers need.
    const bool settings_alone = (data[0] & 0x10) != 0;
    const std::uint16_t type = static_cast<std::uint16_t>(data[1] % 16);
    const bool digital_board = (data[2] & 1) != 0;
    const int settings_capacity = data[6] % 48;
    data += 7;
    size -= 7;

    if (settings_alone) {
        if (digital_board)
            fuzz_settings(recv_u_ggs_channel_digital, trans_u_ggs_channel_digital,
                          direction == PROTO_RECV, type, settings_capacity, data, size);
        else
            fuzz_settings(recv_u_ggs_channel_analog, trans_u_ggs_channel_analog,
                          direction == PROTO_RECV, type, settings_capacity, data, size);
        return 0;
    }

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
