#ifndef KELVORD_BOARD_MIXER_DRIVER_H
#define KELVORD_BOARD_MIXER_DRIVER_H

#include "board/request.h"

#include <cstddef>
#include <cstdint>

// Records and requests of the conference mixer "/dev/mixer" (type 'M'), as
// the driver numbers them. Every field is a 32-bit signed word in the host's
// byte order.
//
// The engine is divided into units; a unit has TDM channels (each tied to a
// channel of the TDM switch) and mixer inputs, and each of its outputs sends
// the weighted sum of the channels added to it.

// One channel of a unit.
struct mix_slot {
    int32_t dev_no;  // unit id
    int32_t type;    // channel kind: MIX_TYPE_TDM
    int32_t number;  // channel number within the unit
};

constexpr int32_t MIX_TYPE_TDM = 0;

// `tx` added to (or removed from) the inputs of the output `rx`, weighted by
// `gain` (which a removal leaves unread).
struct mix_rx_params {
    mix_slot rx;
    mix_slot tx;
    int32_t gain;
};

// Sent with the previous unit's id (-1 for the first); the driver fills in
// the next unit. The third word the gateway passes on unread.
struct mix_unit_info {
    int32_t id;
    int32_t tdm_channels;
    int32_t reserved;
    int32_t mixer_inputs;
};

// MIX_RX_CLEAR: removes every input of the output named.
// MIX_RX_ADD / MIX_RX_REMOVE: one input of an output.
// MIX_TDM: the request's result is the switch channel of the mixer channel.
// MIX_UNIT_INFO: the next unit; a negative result after the last.
constexpr Board::RequestNumber MIX_RX_CLEAR = 0x800c4d02;   // mix_slot
constexpr Board::RequestNumber MIX_RX_ADD = 0x801c4d03;     // mix_rx_params
constexpr Board::RequestNumber MIX_RX_REMOVE = 0x801c4d04;  // mix_rx_params
constexpr Board::RequestNumber MIX_TDM = 0x800c4d06;        // mix_slot
constexpr Board::RequestNumber MIX_UNIT_INFO = 0x80104d07;  // mix_unit_info, in and out

static_assert(Board::requestSize(MIX_RX_CLEAR) == sizeof(mix_slot));
static_assert(Board::requestSize(MIX_RX_ADD) == sizeof(mix_rx_params));
static_assert(Board::requestSize(MIX_RX_REMOVE) == sizeof(mix_rx_params));
static_assert(Board::requestSize(MIX_TDM) == sizeof(mix_slot));
static_assert(Board::requestSize(MIX_UNIT_INFO) == sizeof(mix_unit_info));

static_assert(sizeof(mix_slot) == 12);
static_assert(offsetof(mix_rx_params, tx) == 12);
static_assert(offsetof(mix_rx_params, gain) == 24);
static_assert(offsetof(mix_unit_info, mixer_inputs) == 12);

#endif
