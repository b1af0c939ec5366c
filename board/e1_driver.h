#ifndef KELVORD_BOARD_E1_DRIVER_H
#define KELVORD_BOARD_E1_DRIVER_H

#include "board/request.h"

#include <cstddef>
#include <cstdint>

// The E1 framers' maintenance device "/dev/maintenance" and the
// channel-associated signalling device "/dev/e1-cas". Words are 32-bit in the
// host's byte order (big-endian on the board).

// "/dev/maintenance". E1_SET_TCLK and E1_SELECT_CLOCK take their number as the
// integer argument itself, not by pointer.
constexpr Board::RequestNumber E1_GET_SYNC_STATUS = 0xC0504D03;
constexpr Board::RequestNumber E1_SELECT_CLOCK = 0xC0044D0A;
constexpr Board::RequestNumber E1_SET_TCLK = 0xC0044D0B;

// "/dev/e1-cas". CAS_OPEN_TRUNK and CAS_CLOSE_TRUNK take the trunk number as
// the integer argument itself; the others a record by pointer. Every request
// returns 0 or more on success and -1 on failure.
constexpr Board::RequestNumber CAS_OPEN_TRUNK = 0x80044300;
constexpr Board::RequestNumber CAS_CLOSE_TRUNK = 0x80044301;
constexpr Board::RequestNumber CAS_SET = 0xC00C4302;
constexpr Board::RequestNumber CAS_GET = 0xC00C4303;
constexpr Board::RequestNumber CAS_CONFIG_CHANNEL = 0xC0104304;

constexpr unsigned E1_TRUNKS = 4;
constexpr unsigned E1_TIMESLOTS = 32;

// One framer's synchronisation record: all zero on entry except `trunk`.
struct e1_sync_status {
    uint32_t trunk;
    uint32_t unused1[8];
    uint32_t slips;
    uint32_t loss_bf;      // loss of basic frame
    uint32_t loss_carrier;
    uint32_t ais;          // alarm indication signal
    uint32_t rai;          // remote alarm indication
    uint32_t unused2[5];
    uint32_t state;        // the trunk state: 0 normal, 1 lossBF, 2 lossCarrier, 3 ais, 4 rai, 5 unknown, 6 disabled
};

// One CAS channel: the argument of CAS_SET and CAS_GET, and the 12-octet event
// record read from "/dev/e1-cas" (the bits now received and transmitted).
struct cas_channel {
    uint32_t path;     // E1 trunk 0..3
    uint32_t timeslot;
    uint8_t rx;        // received signalling bits, low 4 bits
    uint8_t tx;        // transmitted signalling bits, low 4 bits
    uint8_t spare[2];
};

// CAS_CONFIG_CHANNEL: opens (close 0, tx the initial bits) or closes (close 1)
// one channel.
struct cas_channel_config {
    cas_channel channel;
    uint32_t close;
};

static_assert(sizeof(e1_sync_status) == Board::requestSize(E1_GET_SYNC_STATUS));
static_assert(offsetof(e1_sync_status, slips) == 36);
static_assert(offsetof(e1_sync_status, rai) == 52);
static_assert(offsetof(e1_sync_status, state) == 76);
static_assert(sizeof(cas_channel) == 12);
static_assert(sizeof(cas_channel) == Board::requestSize(CAS_SET));
static_assert(sizeof(cas_channel) == Board::requestSize(CAS_GET));
static_assert(offsetof(cas_channel, rx) == 8 && offsetof(cas_channel, tx) == 9);
static_assert(sizeof(cas_channel_config) == Board::requestSize(CAS_CONFIG_CHANNEL));
static_assert(offsetof(cas_channel_config, close) == 12);

#endif
