#ifndef KELVORD_BOARD_VOICE_DRIVER_H
#define KELVORD_BOARD_VOICE_DRIVER_H

#include "board/request.h"

#include <cstdint>

// Requests of the voice engine "/dev/voice" (type 'V'), as the driver numbers
// them.
//
// VOICE_GET_CAPACITY: the argument points to an int holding a codec id; the
// request's result is the number of free channels for that codec.
// VOICE_GET_VERSION: fills five 32-bit words with the driver's version.
constexpr Board::RequestNumber VOICE_GET_CAPACITY = 0x40045602;
constexpr Board::RequestNumber VOICE_GET_VERSION = 0x4014560a;

// The codec ids of VOICE_GET_CAPACITY.
constexpr int32_t VOICE_CODEC_G711 = 1;
constexpr int32_t VOICE_CODEC_G723 = 2;
constexpr int32_t VOICE_CODEC_G729 = 4;
constexpr int32_t VOICE_CODEC_G711MCC = 8;
constexpr int32_t VOICE_CODEC_UNIVERSAL = 65;

struct voice_version {
    uint32_t words[5];
};

static_assert(Board::requestSize(VOICE_GET_CAPACITY) == sizeof(int32_t));
static_assert(Board::requestSize(VOICE_GET_VERSION) == sizeof(voice_version));

#endif
