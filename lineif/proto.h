#ifndef KELVORD_LINEIF_PROTO_H
#define KELVORD_LINEIF_PROTO_H

// The line-interface protocol between the gateway and its analog (ALI) and
// digital (DLI) line-interface boards, and between two gateways, on a serial
// line. This header holds what every message shares: the frame, the flag word
// and address bytes, the checksum, the message ids, the status codes, the
// dispatch entry with the converter signature, and the id-to-name tables.
//
// One frame, 18 + 2N bytes, every field little-endian, no stuffing:
//
//   offset  size  field
//   0       4     sync 2D AB E5 E4
//   4       2     N, payload length in 16-bit words (at most 768)
//   6       4     sequence number
//   10      2     msgID
//   12      2     flags: bits 8-11 stateMode, 12-14 stateProtocol, 15 stateMaster
//   14      1     source: low nibble srcAddr, high nibble srcChannel
//   15      1     destination: low nibble address, high nibble dstChannel
//   16      2N    payload, laid out by the message's converter
//   16+2N   2     calc_crc16 over bytes 0 .. 15+2N
//
// The destination address is a mask in the record (1 local gateway, 2 remote
// gateway, 4 digital board, 8 analog board); version 1 carries the mask as it
// stands, version 2 its index (1 -> 0, 2 -> 1, 4 -> 2, 8 -> 3).
//
// The codec is plain functions over plain records: they return a length, a
// count or a negative CONVERT_ status, never block, do no input or output and
// log nothing. Flag and address fields are packed with shifts and masks.

#include <array>
#include <cstddef>
#include <cstdint>

namespace lineif {

struct s_data_cmd;

// Status codes of the whole codec: 0 success, negative failures.
enum : int {
    CONVERT_NOT_ENOUGHT_RAW_DATA = -202,
    CONVERT_BAD_PARAM = -201,
    CONVERT_NOT_ENOUGHT_PAYLOAD_DATA = -200,
    CONVERT_NOT_ENOUGHT_MEMORY = -199,
    CONVERT_QUEUE_FULL = -198,
    CONVERT_BAD_MODE = -197,
    CONVERT_BAD_ADDR = -196,
    CONVERT_BAD_CRC = -195,
    CONVERT_BAD_LENGHT = -194,
    CONVERT_BAD_ID = -193,
    CONVERT_BAD_SEQNUM = -192,
    CONVERT_BAD_START = -191,
    CONVERT_BAD_PROTOCOL_VERSION = -190,
    CONVERT_UNKNOWN_ERROR = -2,
    CONVERT_ERROR = -1,
    CONVERT_OK = 0,
};

// Channel modes: which side of the protocol a channel serves.
enum : int {
    PROTO_MODE_GATEWAY = 0,
    PROTO_MODE_ANALOG = 1,
    PROTO_MODE_DIGITAL = 2,
};

// Message ids. GW_ ids are sent by a gateway, DLI_ by a digital board, ALI_
// by an analog board.
enum : std::uint16_t {
    GW_GET_ID = 0x1001,
    GW_KEEP_ALIVE = 0x1002,
    GW_SET_CONFIG = 0x1003,
    GW_GET_CONFIG = 0x1004,
    GW_GET_NUMBER = 0x1005,
    GW_REMOTE_KEEP_ALIVE = 0x1006,
    GW_RAD_PTT_ON = 0x1014,
    GW_RAD_PTT_OFF = 0x1015,
    GW_RAD_SH_ON = 0x1016,
    GW_RAD_SH_OFF = 0x1017,
    GW_RAD_BSS_ON = 0x1018,
    GW_RAD_BSS_OFF = 0x1019,
    GW_RAD_RS485_CMD = 0x1020,
    GW_RAD_RX_ON = 0x1021,
    GW_RAD_RX_OFF = 0x1022,
    GW_RAD_RST_ON = 0x1023,
    GW_RAD_RST_OFF = 0x1024,
    GW_RAD_AUX_ON = 0x1025,
    GW_RAD_AUX_OFF = 0x1026,
    GW_RAD_SELECT_CHANNEL = 0x1027,
    GW_GGS_COMMAND = 0x1100,
    GW_GGS_STATE = 0x1101,
    GW_DCON_COMMAND = 0x1110,
    GW_DCON_STATE = 0x1111,
    GW_RAD_COMMAND = 0x1120,
    GW_RAD_STATE = 0x1121,
    GW_TEST = 0x1200,
    GW_CLIENT_P1 = 0x1300,
    GW_SET_DEBUG = 0x1401,
    GW_SHOW_DEBUG = 0x1400,
    GW_GET_INFO = 0x1402,
    GW_SERVICE_CMD = 0x1403,
    DLI_SET_ID = 0x2000,
    DLI_KEEP_ALIVE = 0x2010,
    DLI_GET_CONFIG = 0x2011,
    DLI_SET_CONFIG = 0x2012,
    DLI_SET_NUMBER = 0x2013,
    DLI_RAD_BSS_QUAL = 0x2020,
    DLI_RAD_LINK_ERR = 0x2021,
    DLI_RAD_SELECT_CHANNEL = 0x2022,
    DLI_GGS_COMMAND = 0x2103,
    DLI_GGS_STATE = 0x2104,
    DLI_DCON_COMMAND = 0x2105,
    DLI_DCON_STATE = 0x2106,
    DLI_RAD_COMMAND = 0x2107,
    DLI_RAD_STATE = 0x2108,
    DLI_DEBUG = 0x2101,
    DLI_TEST_KEEP_ALIVE = 0x2102,
    DLI_SERVER_P1 = 0x2300,
    DLI_HW_STATE = 0x2400,
    DLI_SET_INFO = 0x2500,
    ALI_SET_ID = 0x3000,
    ALI_KEEP_ALIVE = 0x3010,
    ALI_GET_CONFIG = 0x3011,
    ALI_SET_CONFIG = 0x3012,
    ALI_RAD_RS485_STS = 0x3020,
    ALI_RAD_COMMAND = 0x3105,
    ALI_RAD_STATE = 0x3106,
    ALI_GGS_COMMAND = 0x3103,
    ALI_GGS_STATE = 0x3104,
    ALI_DEBUG = 0x3101,
    ALI_HW_STATE = 0x3200,
    ALI_TEST_KEEP_ALIVE = 0x3102,
    ALI_SERVER_P1 = 0x3300,
};

// Error flags of the GGS and DCON state reports.
enum : int {
    GGS_ERROR_OK = 0,
    GGS_ERROR_FLAG_FSM = 0x20,
    GGS_ERROR_FLAG_UNEXPECTED_CMD = 0x40,
    GGS_ERROR_FLAG_HARDWARE = 0x80,
    DCON_ERROR_OK = 0,
    DCON_ERROR_FLAG_FSM = 0x20,
    DCON_ERROR_FLAG_UNEXPECTED_CMD = 0x40,
};

// Destination address masks of the record.
enum : std::uint8_t {
    PROTO_ADDR_LGW = 1,
    PROTO_ADDR_RGW = 2,
    PROTO_ADDR_DLI = 4,
    PROTO_ADDR_ALI = 8,
};

// Device kinds of stateMode, numbered as ZURKGW::ProtoZurkMode.
enum : std::uint8_t {
    PROTO_STATE_MODE_NONE = 0,
    PROTO_STATE_MODE_RADIO = 1,
    PROTO_STATE_MODE_GGS = 2,
    PROTO_STATE_MODE_DCON = 3,
    PROTO_STATE_MODE_LCE = 4,
};

inline constexpr unsigned char msgStart[4] = {0x2D, 0xAB, 0xE5, 0xE4};
constexpr int sizeStart = 4;
constexpr int PROTO_HEADER_SIZE = 16;    // sync .. destination byte
constexpr int PROTO_FRAME_OVERHEAD = 18; // header and checksum
constexpr int PROTO_MAX_WORDS = 768;
constexpr int PROTO_MAX_FRAME = PROTO_FRAME_OVERHEAD + 2 * PROTO_MAX_WORDS;

// The header of a received frame as the channel hands it to a receive
// converter, in host order.
struct s_protov2_header {
    std::uint8_t dst;
    std::uint8_t src;
    std::uint16_t msgID;
    std::uint16_t flags;
    std::uint16_t length; // words
    std::uint32_t seqNum;
};

struct s_proto_transiver_event;

// Every payload converter has this signature: entry, flag word, source byte,
// destination byte, payload, payload size in bytes, record.
using proto_converter = int (*)(s_proto_transiver_event* entry, unsigned short* flags,
                                unsigned char* src, unsigned char* dst, unsigned char* payload,
                                int size, s_data_cmd* record);

// One dispatch entry: the ids it serves, its sequence counter (the next number
// to send, or the number expected next on receipt) and its converter.
struct s_proto_transiver_event {
    std::uint16_t msgID;
    std::uint16_t count;
    std::uint32_t seqNum;
    proto_converter converter;
};

// One slot of a name table.
struct s_proto_const_name {
    int id;
    const char* name;
};

// A name table: 128 slots filled from the first, closed by {-1, null}, the
// rest zero.
constexpr int PROTO_NAME_TABLE_SLOTS = 128;
using proto_name_table = std::array<s_proto_const_name, PROTO_NAME_TABLE_SLOTS>;

extern const proto_name_table proto_packet_const_name;
extern const proto_name_table proto_status_const_name;
extern const proto_name_table proto_mode_const_name;
extern const proto_name_table proto_state_error_const_name;
extern const proto_name_table proto_dcon_state_error_const_name;

// The rotate-xor word checksum of the frame (not a polynomial CRC): 0xAAAA
// for no bytes, 0 for a null pointer. An odd last byte counts as a word whose
// high byte is 0.
int calc_crc16(const unsigned char* bytes, int length);

// Bits 12 to 14 of a flag word: 0 version 1, 1 version 2.
int get_protocol_version(unsigned short flags);

// Pack and unpack the flag word and the address bytes; 0, or CONVERT_ERROR
// with nothing written for a null pointer. convert_recv_src_dst reads the
// record's stateProtocol, so the flag word is unpacked first.
int convert_trans_flags(unsigned short* flags, const s_data_cmd* record);
int convert_recv_flags(const unsigned short* flags, s_data_cmd* record);
int convert_trans_src_dst(unsigned char* src, unsigned char* dst, const s_data_cmd* record);
int convert_recv_src_dst(const unsigned char* src, const unsigned char* dst, s_data_cmd* record);

// The converters of the messages without payload.
int convert_trans_dummy(s_proto_transiver_event* entry, unsigned short* flags, unsigned char* src,
                        unsigned char* dst, unsigned char* payload, int size, s_data_cmd* record);
int convert_recv_dummy(s_proto_transiver_event* entry, unsigned short* flags, unsigned char* src,
                       unsigned char* dst, unsigned char* payload, int size, s_data_cmd* record);

bool proto_packet_is_gw_packet(const s_data_cmd* record);
bool proto_packet_is_dli_packet(const s_data_cmd* record);
bool proto_packet_is_ali_packet(const s_data_cmd* record);

// The name of the first slot carrying the id, or null.
const char* proto_find_name_by_id(const s_proto_const_name* table, int id);
// The id of the first slot carrying the name, or -1.
int proto_find_id_by_name(const s_proto_const_name* table, const char* name);

inline const char* proto_find_name_by_id(const proto_name_table& table, int id)
{
    return proto_find_name_by_id(table.data(), id);
}

inline int proto_find_id_by_name(const proto_name_table& table, const char* name)
{
    return proto_find_id_by_name(table.data(), name);
}

} // namespace lineif

#endif
