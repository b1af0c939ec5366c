#ifndef KELVORD_RADIO_TAVIK7_PROTO_H
#define KELVORD_RADIO_TAVIK7_PROTO_H

#include <cstdint>

// The Tavik7 radio station's register protocol: Modbus RTU frames between a
// controller and one station, for either side of the link.
//
//   address u8 | function u8 | data, n octets, big-endian | CRC-16/MODBUS, low octet first
//
// One channel (s_proto_tvk_ctrl) holds what flows through one end:
//
//   bytes from the line -> received (byte buffer, hunted for the start octet)
//                       -> decoding attempt -> received_queue (s_tvk_cmd records,
//                          one per attempt, each with its status)
//   records to send     -> send_queue -> encoding -> encoded (frame octets)
//                                                  -> written_queue (records with
//                                                     their encoding status)
//
// The start octet of every frame is the station's address, so a controller
// channel hears only its station. A frame is found by its start octet and its
// length follows from the function code and, for the two variable frames, the
// octet count; a frame whose computable length has not arrived yet is kept for
// the next call, so a frame may be handed over in pieces (a controller end
// that names the request it waits on keeps only what may be its answer, so
// that noise announcing a long frame does not hold the answer back). Everything is
// allocated at open; nothing here logs, blocks or does input or output:
// statuses are returned, and a caller that wants to read the failures finds
// them in the records' msgStatus.

// Statuses of the converters and of every decoding or encoding attempt.
enum {
    PROTO_TVK_CONVERT_OK = 0,
    PROTO_TVK_CONVERT_ERROR = -1,
    PROTO_TVK_CONVERT_UNKNOWN_ERROR = -2,
    PROTO_TVK_CONVERT_BAD_START = -191,
    PROTO_TVK_CONVERT_BAD_ID = -193,
    PROTO_TVK_CONVERT_BAD_LENGHT = -194,
    PROTO_TVK_CONVERT_BAD_CRC = -195,
    PROTO_TVK_CONVERT_BAD_ADDR = -196,
    PROTO_TVK_CONVERT_BAD_MODE = -197,
    PROTO_TVK_CONVERT_QUEUE_FULL = -198,
    PROTO_TVK_CONVERT_NOT_ENOUGHT_MEMORY = -199,
    PROTO_TVK_CONVERT_NOT_ENOUGHT_PAYLOAD_DATA = -200,
    PROTO_TVK_CONVERT_BAD_PARAM = -201,
    PROTO_TVK_CONVERT_NOT_ENOUGHT_RAW_DATA = -202,
};

// Which end of the link a channel is.
enum {
    PROTO_MODE_TVK_CONTROLER = 0,
    PROTO_MODE_TVK_RADIO_STATION = 1,
};

// Function codes: the controller sends CTL_*, the station answers RST_*; an
// error answer is the request's code with bit 7 set.
enum {
    CTL_GET_REGS = 3,
    CTL_CALL_SUB = 8,
    CTL_SET_REGS = 16,
    CTL_GET_ID = 17,
    CTL_SET_CONFIG = 19,
    RST_GET_REGS = 3,
    RST_CALL_SUB = 8,
    RST_SET_REGS = 16,
    RST_GET_ID = 17,
    RST_ERR_GET_REGS = 131,
    RST_ERR_CALL_SUB = 136,
    RST_ERR_SET_REGS = 144,
    RST_ERR_GET_ID = 145,
    RST_ERR_SET_CONFIG = 147,
};

// The most register values one record holds, and so the most octets of
// register values an encoded frame carries.
constexpr int PROTO_TVK_MAX_REGS = 32;
constexpr int PROTO_TVK_MAX_REGS_BYTES = 64;

struct s_tvk_ctl_get_regs {
    uint16_t reg_addr;
    uint16_t regs_count;
};
struct s_tvk_ctl_call_sub {
    uint16_t sub_func;
};
struct s_tvk_ctl_set_regs {
    uint16_t reg_addr;
    uint16_t regs_count;
    uint8_t bytes_count;
    uint16_t regs[PROTO_TVK_MAX_REGS];
};
struct s_tvk_ctl_set_config {
    uint8_t baudrate;
};
struct s_tvk_rst_get_regs {
    uint8_t bytes_count;
    uint16_t regs[PROTO_TVK_MAX_REGS];
};
struct s_tvk_rst_set_regs {
    uint16_t reg_addr;
    uint16_t regs_count;
};
struct s_tvk_rst_id {
    uint8_t id;
    uint8_t poweron;
    uint8_t flag_tx;
    uint8_t flag_rx;
    uint8_t flag_ak;
    uint8_t flag_p;
    uint8_t version_major;
    uint8_t version_minor;
};
struct s_tvk_rst_error {
    uint8_t error;
};

// One decoded or to-be-encoded frame. Register values are host-order words.
struct s_tvk_cmd {
    int32_t msgStatus;
    uint8_t msgAddr;
    uint8_t msgFunc;
    // Data length of the frame last encoded from this record; 0 after a
    // failed encoding, not set on receipt.
    uint16_t msgLength;
    union {
        s_tvk_ctl_get_regs ctl_get_regs;
        s_tvk_ctl_call_sub ctl_call_sub;
        s_tvk_ctl_set_regs ctl_set_regs;
        s_tvk_ctl_set_config ctl_set_config;
        s_tvk_rst_get_regs rst_get_regs;
        s_tvk_rst_set_regs rst_set_regs;
        s_tvk_rst_id rst_id;
        s_tvk_rst_error rst_error;
    };
};

// Clears a record to all zeros, its whole union included.
void tvk_cmd_clear(s_tvk_cmd& cmd);

// The head of a frame: `length` counts the octets after the function code,
// CRC included.
struct s_proto_tvk_header {
    uint8_t addr;
    uint8_t func;
    uint16_t length;
};

// One row of a name table; a table ends with the first row without text and
// is searched over at most PROTO_TVK_NAME_ROWS rows.
struct s_proto_tvk_name {
    int id;
    const char* name;
};
constexpr int PROTO_TVK_NAME_ROWS = 128;

extern const s_proto_tvk_name proto_tvk_status_const_name[PROTO_TVK_NAME_ROWS];
extern const s_proto_tvk_name proto_tvk_packet_const_name[PROTO_TVK_NAME_ROWS];
extern const s_proto_tvk_name proto_tvk_mode_const_name[PROTO_TVK_NAME_ROWS];

// Converter: (table entry, address octet, function octet, data, size, record).
struct s_proto_tvk_transiver_event;
using proto_tvk_converter = int (*)(const s_proto_tvk_transiver_event*, const uint8_t* addr,
                                    const uint8_t* func, uint8_t* data, int size, s_tvk_cmd* cmd);
struct s_proto_tvk_transiver_event {
    uint8_t id;
    proto_tvk_converter convert;
};

struct s_proto_tvk_bytes {
    uint8_t* data;
    int capacity;
    int count;
};

struct s_proto_tvk_received {
    uint8_t* data;
    int capacity;
    int count;
    // The buffer starts at a start octet.
    int synced;
};

struct s_proto_tvk_queue {
    s_tvk_cmd* records;
    int capacity;
    int count;
};

// Scratch room for the data part of the frame being encoded; it only grows.
struct s_proto_tvk_safe_packets {
    int initialised;
    int size;
    uint8_t* data;
};

constexpr int PROTO_TVK_BUFFER_SIZE = 1024;
constexpr int PROTO_TVK_QUEUE_SIZE = 64;
// More buffered octets than this at a start octet are taken for garbage.
constexpr int PROTO_TVK_MAX_BUFFERED = 768;

// One end of the link. A channel starts zero-filled; open allocates, close
// frees.
struct s_proto_tvk_ctrl {
    int mode;
    uint8_t addr;
    uint8_t start;
    int start_size;
    s_proto_tvk_bytes encoded;
    s_proto_tvk_received received;
    s_proto_tvk_queue received_queue;
    s_proto_tvk_queue send_queue;
    s_proto_tvk_queue written_queue;
    s_proto_tvk_safe_packets safe_packets;
    // The answer this end waits for (proto_tvk_chan_await): its function
    // code, 0 for none, and its octets after the function code.
    uint8_t awaited_func;
    int awaited_length;
};

// Opens the channel for the station `addr` as `mode`; an open channel is
// closed first. 0.
int proto_tvk_chan_open(s_proto_tvk_ctrl* ctrl, uint8_t addr, int mode);
// Frees every buffer and queue. 0.
int proto_tvk_chan_close(s_proto_tvk_ctrl* ctrl);
// Hands received bytes to the channel: every frame found becomes a record in
// received_queue. 0.
int proto_tvk_chan_write_input(s_proto_tvk_ctrl* ctrl, const uint8_t* bytes, int count);
// Forgets received bytes not yet decoded (a frame in pieces): the line has
// moved on to a new exchange. Decoded records stay queued.
void proto_tvk_chan_drop_input(s_proto_tvk_ctrl* ctrl);
// Names the request, sent by a controller end, whose answer this end waits
// for; null names none, as after open. While one is named, only its answer
// or error answer is waited for in pieces: a frame at a start octet that
// cannot be either (another function code, or another length) is line noise
// that would hold back the answer behind it, so its first octet is dropped
// and the hunt goes on. So is a frame of an unknown function code, which
// otherwise empties the buffer. A frame that has arrived whole is decoded
// whatever was named.
void proto_tvk_chan_await(s_proto_tvk_ctrl* ctrl, const s_tvk_cmd* request);
// Moves up to `max` decoded records, oldest first, into `cmds`; how many.
int proto_tvk_chan_read_output(s_proto_tvk_ctrl* ctrl, s_tvk_cmd* cmds, int max);
// Queues records for sending, as many as there is room for, and empties
// written_queue; how many were taken.
int proto_tvk_chan_write_output(s_proto_tvk_ctrl* ctrl, const s_tvk_cmd* cmds, int count);
// Encodes the queued records and delivers frame octets into `buffer`; how
// many octets were delivered. Octets that do not fit stay for the next call.
int proto_tvk_chan_read_input(s_proto_tvk_ctrl* ctrl, uint8_t* buffer, int size);
// Moves up to `max` encoded records with their status out of written_queue.
int proto_tvk_chan_read_written_output(s_proto_tvk_ctrl* ctrl, s_tvk_cmd* cmds, int max);

const char* proto_tvk_find_name_by_id(const s_proto_tvk_name* table, int id);
int proto_tvk_find_id_by_name(const s_proto_tvk_name* table, const char* name);

// The CRC of this protocol: CRC-16/MODBUS (reflected polynomial 0x8005)
// continued from `init`; every frame starts from 0xFFFF. 0 for null data.
// Its own namespace keeps it apart from the line-interface protocol's
// checksum of the same name.
namespace proto_tvk {
uint16_t calc_crc16(uint16_t init, const uint8_t* data, int length);
}

// Dump text of a record as the side `mode` sends or receives it: the
// controller's requests for PROTO_MODE_TVK_CONTROLER, the station's answers
// for PROTO_MODE_TVK_RADIO_STATION. Writes at most `size` characters with the
// terminating zero; the length of the whole text, 0 when nothing is dumped.
int sprintf_tvk_cmd(char* buffer, int size, const s_tvk_cmd* cmd, int mode, int extra);
// Compares the dump texts of two records: -1 if either is null; else the
// difference of their lengths (b's minus a's); else their byte comparison.
int cmp_tvk_cmd(const s_tvk_cmd* a, const s_tvk_cmd* b, int mode);

#endif
