#ifndef KELVORD_BOARD_RTP_DRIVER_H
#define KELVORD_BOARD_RTP_DRIVER_H

#include "board/request.h"

#include <cstddef>
#include <cstdint>

// Records of the RTP engine "/dev/rtp" and its radio extension "/dev/rtp_ext".
// Multi-octet fields are in the host's byte order, except the IPv4 addresses,
// which are stored as inet_addr() gives them (network byte order); ports are
// plain 16-bit numbers, not passed through htons.

struct rtp_connection_params {
    uint32_t dst_addr;
    uint16_t dst_port;
    uint16_t padding1;
    uint32_t src_addr;
    uint16_t src_port;
    uint16_t rx_pt;
    uint16_t tx_pt;
    uint16_t packet_factor;
    uint8_t vad;
    uint8_t crate;
    uint16_t padding2;
    uint32_t ssrc;
    uint8_t reserved[8];
};

// Sent with tdm, dev_no and chn -1 when the driver is to choose; the driver
// returns the session's TDM channel in tdm.
struct rtp_channel_info {
    int32_t tdm;
    int32_t dev_no;
    int32_t chn;
    uint32_t bss;
};

struct rtp_attach_session_params {
    int32_t fd_rtp;
    int32_t pid_rtp;
};

struct rtp_ext_attach_session_params {
    int32_t fd_rtp;
    int32_t pid_rtp;
};

struct rtp_ext_init_params {
    uint16_t etype;
};

// One event of a session, one record per read of the session's descriptor.
// Type 1 is a packet-detector event, reported with its value and timeout; the
// rest of the record is not read.
struct rtp_event {
    uint32_t type;
    uint32_t value;
    uint32_t timeout;
    uint32_t reserved[6];
};

// The PD-enable argument: nine words {1, 0, T, 0, 0, T, 0, 0, 0} with T the
// controller's timeout.
struct rtp_pd_params {
    uint32_t words[9];
};

// Requests of "/dev/rtp" (type 'R'), as the driver numbers them. The three
// unnamed ones are the stop sequence's first three steps.
constexpr Board::RequestNumber RTP_BEGIN_SESSION = 0xc0245200;   // rtp_connection_params
constexpr Board::RequestNumber RTP_ADD_CHANNEL = 0xc0105202;     // rtp_channel_info, in and out
constexpr Board::RequestNumber RTP_STOP_2 = 0x20005203;          // no argument
constexpr Board::RequestNumber RTP_INPUT_ON = 0x20005204;        // no argument
constexpr Board::RequestNumber RTP_INPUT_OFF = 0x20005205;       // no argument
constexpr Board::RequestNumber RTP_ATTACH_SESSION = 0xc0085209;  // rtp_attach_session_params
constexpr Board::RequestNumber RTP_STOP_1 = 0x2000520a;          // no argument
constexpr Board::RequestNumber RTP_STOP_3 = 0x2000520b;          // no argument
constexpr Board::RequestNumber RTP_SET_EVENT_PD = 0xc024520c;    // rtp_pd_params
constexpr Board::RequestNumber RTP_RESET_EVENT_PD = 0x8004520d;  // int, value 1

static_assert(Board::requestSize(RTP_BEGIN_SESSION) == sizeof(rtp_connection_params));
static_assert(Board::requestSize(RTP_ADD_CHANNEL) == sizeof(rtp_channel_info));
static_assert(Board::requestSize(RTP_ATTACH_SESSION) == sizeof(rtp_attach_session_params));
static_assert(Board::requestSize(RTP_SET_EVENT_PD) == sizeof(rtp_pd_params));
static_assert(Board::requestSize(RTP_RESET_EVENT_PD) == sizeof(int32_t));

static_assert(sizeof(rtp_connection_params) == 36);
static_assert(offsetof(rtp_connection_params, src_port) == 12);
static_assert(offsetof(rtp_connection_params, rx_pt) == 14);
static_assert(offsetof(rtp_connection_params, packet_factor) == 18);
static_assert(offsetof(rtp_connection_params, vad) == 20);
static_assert(offsetof(rtp_connection_params, ssrc) == 24);
static_assert(sizeof(rtp_channel_info) == 16);
static_assert(sizeof(rtp_attach_session_params) == 8);
static_assert(sizeof(rtp_ext_attach_session_params) == 8);
static_assert(sizeof(rtp_ext_init_params) == 2);
static_assert(sizeof(rtp_event) == 36);

#endif
