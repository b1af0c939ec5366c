/*
 * Converts P1 packets between the little-endian byte string in a record's p1 member and ZURKGW
 * values: server bytes are unpacked into a server packet, and client packets are packed into
 * bytes. get_le and put_le handle the byte order, starting with the 6-byte header of command and
 * session. Unpacking accepts only the acknowledgement command, and packing accepts only the client
 * commands its switch lists.
 */
#include "zurkgw/p1.h"

#include <cstdint>
#include <cstring>

namespace zurkgw {

namespace {

// Assembles from the last byte down, so bytes 0x34 0x12 with width 2 give 0x1234; widths above 4
// would shift early bytes out of the 32-bit result.
std::uint32_t get_le(const std::uint8_t* p, int width)
{
    std::uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// Low byte first; bits of v beyond width are dropped, so 0x12345678 with width 2 stores 0x78 0x56.
void put_le(std::uint8_t* p, std::uint32_t v, int width)
{
    for (int i = 0; i < width; ++i) {
        p[i] = static_cast<std::uint8_t>(v);
        v >>= 8;
    }
}

constexpr int HEADER = 6;

} // namespace

int p1_srv_proto_unpack(ZURKGW::ProtoZurkPacketP1ServerPacket& packet, const lineif::s_data_cmd& record)
{
    const lineif::s_p1& p1 = record.payload.p1;
    const std::int32_t n = static_cast<std::int32_t>(p1.payload_size);
    if (n < HEADER)
        return P1_ERR_PAYLOAD;
    const std::uint8_t* b = p1.payload;
    // Command and session are set before the command check, so a packet rejected with
    // P1_ERR_COMMAND still carries both.
    packet.set_command().setFromInt(static_cast<int>(get_le(b, 2)));
    packet.set_session(static_cast<int>(get_le(b + 2, 4)));
    const std::int32_t rest = n - HEADER;
    if (packet.get_command().asInt() != P1_SRV_ACK)
        return P1_ERR_COMMAND;

    // Defaults first: result and ack_command 0 and both parts omitted, so a short acknowledgement
    // keeps nothing from an earlier use of the packet.
    auto& ack = packet.set_payload().select_p1_srv_ack();
    ack.set_result().setFromInt(0);
    ack.set_ack_command().setFromInt(0);
    auto& parts = ack.set_payload();
    parts.omit_p1_file_start();
    parts.omit_p1_file_load();
    int result = P1_ERR_PAYLOAD;
    // With rest 4 to 7 only result and ack command are read, 8 to 11 adds file-start, and 12 or
    // more adds file-load too; below 4 the defaults stay and P1_ERR_PAYLOAD is returned.
    if (rest >= 4) {
        ack.set_result().setFromInt(static_cast<int>(get_le(b + 6, 2)));
        ack.set_ack_command().setFromInt(static_cast<int>(get_le(b + 8, 2)));
        result = 0;
    }
    if (rest >= 8) {
        auto& start = parts.set_p1_file_start();
        start.set_block_size(static_cast<int>(get_le(b + 10, 2)));
        start.set_block_delay(static_cast<int>(get_le(b + 12, 2)));
    }
    if (rest >= 12) {
        auto& load = parts.set_p1_file_load();
        load.set_data_processed(static_cast<int>(get_le(b + 10, 4)));
        load.set_block_number(static_cast<int>(get_le(b + 14, 4)));
    }
    return result;
}

int p1_cln_proto_pack(const ZURKGW::ProtoZurkPacketP1ClientPacket& packet, lineif::s_data_cmd& record)
{
    lineif::s_p1& p1 = record.payload.p1;
    // Zeroed first so that every error return leaves the record with no payload.
    p1.payload_size = 0;
    const int command = packet.get_command().asInt();
    put_le(p1.payload, static_cast<std::uint32_t>(command), 2);
    put_le(p1.payload + 2, static_cast<std::uint32_t>(packet.get_session().getValue()), 4);
    const auto& payload = packet.get_payload();
    int result;
    switch (command) {
    // Header-only commands: 6 bytes in all.
    case 0x1001:
    case 0x1004:
    case 0x1005:
    case 0x1006:
    case 0x1007:
        result = HEADER;
        break;
    case 0x1002: {
        const auto* start = payload.find_p1_cln_file_start();
        if (start == nullptr)
            return P1_ERR_PAYLOAD;
        const std::string& text = start->get_file_name();
        // A name "ab" gives length 2, occupies bytes 10 to 12 with its zero, and result 13.
        const std::size_t length = std::strlen(text.c_str()); // up to the first zero byte
        put_le(p1.payload + 6, static_cast<std::uint32_t>(start->get_file_size().getValue()), 4);
        if (10 + length + 1 > static_cast<std::size_t>(lineif::P1_PAYLOAD_SIZE))
            return P1_ERR_SIZE;
        std::memcpy(p1.payload + 10, text.c_str(), length + 1);
        result = static_cast<int>(11 + length);
        break;
    }
    case 0x1003: {
        const auto* load = payload.find_p1_cln_file_load();
        if (load == nullptr)
            return P1_ERR_PAYLOAD;
        put_le(p1.payload + 6, static_cast<std::uint32_t>(load->get_block_number().getValue()), 4);
        const auto& block = load->get_block();
        // Each element keeps only its low 8 bits, so 300 is stored as 44; 10 plus the block size
        // may not exceed P1_PAYLOAD_SIZE.
        if (10 + static_cast<std::size_t>(block.size()) > static_cast<std::size_t>(lineif::P1_PAYLOAD_SIZE))
            return P1_ERR_SIZE;
        std::uint8_t* out = p1.payload + 10;
        for (const auto& element : block)
            *out++ = static_cast<std::uint8_t>(element.getValue());
        result = 10 + static_cast<int>(block.size());
        break;
    }
    default:
        return P1_ERR_COMMAND;
    }
    p1.payload_size = static_cast<std::uint32_t>(result);
    return result;
}

} // namespace zurkgw
