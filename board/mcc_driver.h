#ifndef KELVORD_BOARD_MCC_DRIVER_H
#define KELVORD_BOARD_MCC_DRIVER_H

#include "board/request.h"

#include <cstddef>
#include <cstdint>

// The multi-channel HDLC controller "/dev/mcc/ctl". Each open descriptor is
// bound to one controller channel by MCC_ALLOCATE; a write sends one frame, a
// read returns one frame; the channel ends when its last descriptor is closed.

constexpr Board::RequestNumber MCC_ALLOCATE = 0x40144D00;  // pointer to mcc_alloc_params
constexpr Board::RequestNumber MCC_TIMESLOT = 0x20004D02;  // no argument; returns the switch channel
// Four uint32 words: the free data, BRI and transparent channels; the fourth
// is not used.
constexpr Board::RequestNumber MCC_GET_RESOURCES = 0x80104D03;

// Channel types of mcc_alloc_params.
constexpr uint32_t MCC_TYPE_DATA = 0;         // HDLC framing
constexpr uint32_t MCC_TYPE_BRI = 1;          // BRI D channel
constexpr uint32_t MCC_TYPE_TRANSPARENT = 2;
constexpr uint32_t MCC_TYPE_SS7 = 3;

// The argument of a channel allocation, filled by the caller and not read back.
struct mcc_alloc_params {
    uint32_t type;
    uint32_t packet_size;   // largest frame or block in octets
    uint32_t reserved;      // always 0
    uint32_t rx_threshold;
    uint32_t tx_threshold;
};

static_assert(sizeof(mcc_alloc_params) == Board::requestSize(MCC_ALLOCATE));
static_assert(offsetof(mcc_alloc_params, rx_threshold) == 12);
static_assert(offsetof(mcc_alloc_params, tx_threshold) == 16);
static_assert(Board::requestSize(MCC_TIMESLOT) == 0);
static_assert(Board::requestSize(MCC_GET_RESOURCES) == 4 * sizeof(uint32_t));

#endif
