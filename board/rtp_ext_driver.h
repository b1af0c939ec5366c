#ifndef KELVORD_BOARD_RTP_EXT_DRIVER_H
#define KELVORD_BOARD_RTP_EXT_DRIVER_H

#include "board/request.h"
#include "board/rtp_driver.h"

#include <cstdint>

// Requests of the RTP-extension device "/dev/rtp_ext", which carries radio
// signalling packets beside the voice of an RTP session, one packed packet per
// read or write, and the attach request of the RTP device "/dev/rtp" that ties
// a session to one of another process. The records are in the host's byte
// order except the IPv4 addresses (network byte order). The attach request
// of "/dev/rtp" (RTP_ATTACH_SESSION) is the RTP device's, in board/rtp_driver.h.

constexpr Board::RequestNumber RTP_EXT_INIT = 0xc0024500;          // rtp_ext_init_params
constexpr Board::RequestNumber RTP_EXT_ATTACH = 0xc0084501;        // rtp_ext_attach_session_params
constexpr Board::RequestNumber RTP_EXT_DETACH = 0x20004502;        // the attach record is passed
constexpr Board::RequestNumber RTP_EXT_RX_STATUS = 0xc00c4503;     // rtp_ext_rx_status
constexpr Board::RequestNumber RTP_EXT_SET_FILTER = 0xc0084504;    // rtp_ext_filter_params
constexpr Board::RequestNumber RTP_EXT_CLEAR_FILTER = 0x20004505;  // the filter record, zeroed

// The etype the gateway initialises its channels with.
constexpr uint16_t rtp_ext_gateway_etype = 0x1337;

// Describes the packet the next read returns.
struct rtp_ext_rx_status {
    uint32_t ssrc;     // of the session that sent it
    uint32_t addr;     // its IPv4 address, network byte order
    uint32_t reserved; // the driver's own
};

// Accept only packets from this talker; clear: both words zero.
struct rtp_ext_filter_params {
    uint32_t addr; // network byte order
    uint32_t reserved;
};

static_assert(sizeof(rtp_ext_rx_status) == Board::requestSize(RTP_EXT_RX_STATUS));
static_assert(sizeof(rtp_ext_filter_params) == Board::requestSize(RTP_EXT_SET_FILTER));
static_assert(sizeof(rtp_ext_init_params) == Board::requestSize(RTP_EXT_INIT));
static_assert(sizeof(rtp_ext_attach_session_params) == Board::requestSize(RTP_EXT_ATTACH));
static_assert(sizeof(rtp_attach_session_params) == Board::requestSize(RTP_ATTACH_SESSION));

#endif
