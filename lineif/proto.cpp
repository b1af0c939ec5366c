/*
 * Turns the header fields of a frame to and from a s_data_cmd record, computes the frame checksum,
 * and supplies the converters, message-kind tests and name lookups that need no payload layout.
 * The flag word and the address bytes are packed by separate functions, and the dummy converters
 * zero their outputs and then run both packers. Name lookups walk fixed tables until the first
 * null name.
 */
#include "lineif/proto.h"

#include "lineif/record.h"

#include <cstring>

namespace lineif {

int calc_crc16(const unsigned char* bytes, int length)
{
    if (bytes == nullptr)
        return 0;
    unsigned c = 0xAAAA;
    // Worked example: bytes 01 02 form the word 0x0201; 0xAAAA ^ 0x0201 = 0xA8AB, which rotated
    // left one bit gives 0x5157.
    for (int i = 0; i < length; i += 2) {
        // The protocol only checks even lengths; an odd last byte is taken
        // alone rather than read together with the byte past the end.
        unsigned w = bytes[i];
        if (i + 1 < length)
            w |= unsigned(bytes[i + 1]) << 8;
        c ^= w;
        c = ((c << 1) | (c >> 15)) & 0xFFFF;
    }
    return int(c);
}

int get_protocol_version(unsigned short flags)
{
    return (flags >> 12) & 7;
}

int convert_trans_flags(unsigned short* flags, const s_data_cmd* record)
{
    if (flags == nullptr || record == nullptr)
        return CONVERT_ERROR;
    // Only bits 8 to 15 are replaced and the low byte of *flags is kept; e.g. low byte 0xFF with
    // mode 2, protocol 1 and master 1 gives 0x92FF. Each value is cut to its field width first.
    unsigned word = *flags & 0x00FFu;
    word |= unsigned(record->stateMode & 15) << 8;
    word |= unsigned(record->stateProtocol & 7) << 12;
    word |= unsigned(record->stateMaster & 1) << 15;
    *flags = static_cast<unsigned short>(word);
    return CONVERT_OK;
}

int convert_recv_flags(const unsigned short* flags, s_data_cmd* record)
{
    if (flags == nullptr || record == nullptr)
        return CONVERT_ERROR;
    record->stateMode = (*flags >> 8) & 15;
    record->stateProtocol = (*flags >> 12) & 7;
    record->stateMaster = (*flags >> 15) & 1;
    return CONVERT_OK;
}

namespace {

unsigned mask_to_index(unsigned mask)
{
    // Any value that is not one of the four masks, such as 3, maps to 0, the same index as the
    // local gateway.
    switch (mask) {
    case PROTO_ADDR_LGW: return 0;
    case PROTO_ADDR_RGW: return 1;
    case PROTO_ADDR_DLI: return 2;
    case PROTO_ADDR_ALI: return 3;
    default: return 0;
    }
}

std::uint8_t index_to_mask(unsigned index)
{
    static constexpr std::uint8_t masks[4] = {PROTO_ADDR_LGW, PROTO_ADDR_RGW, PROTO_ADDR_DLI,
                                              PROTO_ADDR_ALI};
    // Indexes 4 to 15 from the nibble have no mask and become address 0.
    return index < 4 ? masks[index] : 0;
}

} // namespace

int convert_trans_src_dst(unsigned char* src, unsigned char* dst, const s_data_cmd* record)
{
    if (src == nullptr || dst == nullptr || record == nullptr)
        return CONVERT_ERROR;
    unsigned address = record->dstAddr;
    // Only the destination is translated; e.g. dstAddr 4 goes out as 2 when stateProtocol is 1 and
    // as 4 otherwise. The source address travels as its nibble.
    if (record->stateProtocol == 1)
        address = mask_to_index(address);
    *src = static_cast<unsigned char>((record->srcAddr & 15) | (record->srcChannel & 15) << 4);
    *dst = static_cast<unsigned char>((address & 15) | (record->dstChannel & 15) << 4);
    return CONVERT_OK;
}

int convert_recv_src_dst(const unsigned char* src, const unsigned char* dst, s_data_cmd* record)
{
    if (src == nullptr || dst == nullptr || record == nullptr)
        return CONVERT_ERROR;
    record->srcAddr = *src & 15;
    record->srcChannel = (*src >> 4) & 15;
    record->dstChannel = (*dst >> 4) & 15;
    unsigned address = *dst & 15;
    record->dstAddr = record->stateProtocol == 1 ? index_to_mask(address)
                                                 : static_cast<std::uint8_t>(address);
    return CONVERT_OK;
}

int convert_trans_dummy(s_proto_transiver_event* entry, unsigned short* flags, unsigned char* src,
                        unsigned char* dst, unsigned char* payload, int, s_data_cmd* record)
{
    if (record == nullptr || payload == nullptr || entry == nullptr || flags == nullptr ||
        src == nullptr || dst == nullptr)
        return CONVERT_ERROR;
    *flags = 0;
    *src = 0;
    *dst = 0;
    convert_trans_flags(flags, record);
    convert_trans_src_dst(src, dst, record);
    return 0;
}

int convert_recv_dummy(s_proto_transiver_event* entry, unsigned short* flags, unsigned char* src,
                       unsigned char* dst, unsigned char* payload, int, s_data_cmd* record)
{
    if (record == nullptr || payload == nullptr || entry == nullptr || flags == nullptr ||
        src == nullptr || dst == nullptr)
        return CONVERT_ERROR;
    // The payload is never read, though it must be non-null like the other pointers.
    convert_recv_flags(flags, record);
    convert_recv_src_dst(src, dst, record);
    return CONVERT_OK;
}

namespace {

bool top_nibble_is(const s_data_cmd* record, unsigned nibble)
{
    // A null record is never a packet of any kind; e.g. msgID 0x2010 has the top nibble 0x2000 and
    // counts as a digital-board packet.
    return record != nullptr && (record->msgID & 0xF000u) == nibble;
}

} // namespace

bool proto_packet_is_gw_packet(const s_data_cmd* record) { return top_nibble_is(record, 0x1000); }
bool proto_packet_is_dli_packet(const s_data_cmd* record) { return top_nibble_is(record, 0x2000); }
bool proto_packet_is_ali_packet(const s_data_cmd* record) { return top_nibble_is(record, 0x3000); }

const char* proto_find_name_by_id(const s_proto_const_name* table, int id)
{
    if (table == nullptr)
        return nullptr;
    // The scan stops at the first null name or after all 128 slots, and a repeated id yields its
    // first slot.
    for (int i = 0; i < PROTO_NAME_TABLE_SLOTS && table[i].name != nullptr; ++i)
        if (table[i].id == id)
            return table[i].name;
    return nullptr;
}

int proto_find_id_by_name(const s_proto_const_name* table, const char* name)
{
    if (table == nullptr || name == nullptr)
        return -1;
    // Names are compared exactly with strcmp, so case and spelling must match.
    for (int i = 0; i < PROTO_NAME_TABLE_SLOTS && table[i].name != nullptr; ++i)
        if (std::strcmp(table[i].name, name) == 0)
            return table[i].id;
    return -1;
}

} // namespace lineif
