#ifndef KELVORD_BOARD_MODEM_DRIVER_H
#define KELVORD_BOARD_MODEM_DRIVER_H

#include "board/request.h"

#include <cstddef>
#include <cstdint>

// The DSP modem engine "/dev/mctl" and its modem lines "/dev/mdm%d". A modem
// is allocated on one open descriptor and stays allocated while that open
// lives; its line carries the call's data once it is answered or originated.
// Every word of a record is a signed 32-bit integer in the host's byte order
// (big-endian on the board). The request numbers carry no size: the records
// are passed by pointer with the sizes below.

constexpr Board::RequestNumber MDM_ANSWER = 0xBB03;         // pointer to mdm_request {modem, -1}
constexpr Board::RequestNumber MDM_ORIGINATE = 0xBB04;      // pointer to mdm_request {modem, -1}
constexpr Board::RequestNumber MDM_ALLOCATE = 0xBB0B;       // the value 0; returns the new modem id
constexpr Board::RequestNumber MDM_ENUM = 0xBB0C;           // the previous id as a value (-1 first); returns the next
constexpr Board::RequestNumber MDM_GET_TIMESLOT = 0xBB15;   // the value 0; returns the modem's TDM timeslot
constexpr Board::RequestNumber MDM_SET_DDM = 0xBB16;        // pointer to mdm_request {modem, mode bits}
constexpr Board::RequestNumber MDM_SET_DMP = 0xBB38;        // pointer to mdm_param_request
constexpr Board::RequestNumber MDM_RESET_DMP = 0xBB3A;      // pointer to mdm_request {modem, -1}
constexpr Board::RequestNumber MDM_FAX_ORIGINATE = 0xBB40;  // pointer to mdm_request {modem, -1}

// Digital data mode bits of MDM_SET_DDM.
constexpr int32_t MDM_DDM_V110 = 0x1;
constexpr int32_t MDM_DDM_8BIT = 0x2;
constexpr int32_t MDM_DDM_7BIT = 0x4;

struct mdm_request {
    int32_t modem;
    int32_t value;  // -1, or the mode bits
};

// One DSP modem parameter.
struct mdm_param_request {
    int32_t modem;
    int32_t offset;
    int32_t value;
};

static_assert(sizeof(mdm_request) == 8);
static_assert(sizeof(mdm_param_request) == 12);
static_assert(offsetof(mdm_param_request, value) == 8);

#endif
