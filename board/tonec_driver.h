#ifndef KELVORD_BOARD_TONEC_DRIVER_H
#define KELVORD_BOARD_TONEC_DRIVER_H

#include "board/request.h"

#include <cstddef>
#include <cstdint>

// The tone and DTMF engine "/dev/dtmf", opened read-only and non-blocking.
// Requests with a record pass a pointer to it (filled by the caller, not read
// back; uncovered octets zero); the others pass the timeslot number itself as
// the argument. Fields are in the host's byte order (big-endian on the board).

constexpr Board::RequestNumber DTMF_CONFIGURE_DETECTOR = 0x40144202; // dtmf_configure_params
constexpr Board::RequestNumber DTMF_ENABLE_DETECTOR = 0x40084203;    // dtmf_enable_params
constexpr Board::RequestNumber DTMF_DISABLE_DETECTOR = 0x40044204;   // timeslot
constexpr Board::RequestNumber DTMF_DIAL = 0x400c4205;               // dtmf_dial_params
constexpr Board::RequestNumber CHANNEL_LMS_ON = 0x40044206;          // timeslot
constexpr Board::RequestNumber CHANNEL_LMS_OFF = 0x40044207;         // timeslot
constexpr Board::RequestNumber DTMF_REJECTION_ENABLE = 0x40044209;   // timeslot
constexpr Board::RequestNumber DTMF_REJECTION_DISABLE = 0x4004420a;  // timeslot
constexpr Board::RequestNumber IVA_DETECTOR_ENABLE = 0x4004420b;     // timeslot
constexpr Board::RequestNumber IVA_DETECTOR_DISABLE = 0x4004420c;    // timeslot
constexpr Board::RequestNumber IVA_CONFIGURE_DETECTOR = 0x4008420d;  // iva_configure_params
constexpr Board::RequestNumber SELCAL_DIAL = 0x400c420e;             // selcal_dial_params

// The detector settings are 16-bit values from the controller, passed through
// in 32-bit fields.
struct dtmf_configure_params {
    uint32_t timeslot;
    uint32_t twist;
    uint32_t ratio;
    uint32_t silence;
    uint32_t noise;
};

struct dtmf_enable_params {
    uint32_t timeslot;
    uint32_t id;  // detection id, carried by every event of this detector
};

// Frequencies in Hz, amplitudes on the driver's linear scale; frequencies 1000
// and 1000 at amplitude 0 give silence, all four fields 0 switch it off.
struct dtmf_dial_params {
    uint32_t timeslot;
    uint16_t freq1;
    uint16_t freq2;
    uint16_t amp1;
    uint16_t amp2;
};

struct iva_configure_params {
    uint32_t timeslot;
    int32_t det_lvl_dB;
};

struct selcal_dial_params {
    uint32_t timeslot;
    uint16_t amp;
    char signs[4];
    uint8_t zero[2];
};

// The record read from the device, one per detected event.
struct dtmf_event {
    uint32_t code;       // digit, fax-tone or IVA code
    uint32_t timeslot;
    uint32_t timestamp;  // driver time
    uint32_t id;         // the detection id the detector was enabled with
};

static_assert(sizeof(dtmf_configure_params) == Board::requestSize(DTMF_CONFIGURE_DETECTOR));
static_assert(offsetof(dtmf_configure_params, silence) == 12 && offsetof(dtmf_configure_params, noise) == 16);
static_assert(sizeof(dtmf_enable_params) == Board::requestSize(DTMF_ENABLE_DETECTOR));
static_assert(sizeof(dtmf_dial_params) == Board::requestSize(DTMF_DIAL));
static_assert(offsetof(dtmf_dial_params, freq2) == 6 && offsetof(dtmf_dial_params, amp2) == 10);
static_assert(sizeof(iva_configure_params) == Board::requestSize(IVA_CONFIGURE_DETECTOR));
static_assert(sizeof(selcal_dial_params) == Board::requestSize(SELCAL_DIAL));
static_assert(offsetof(selcal_dial_params, signs) == 6 && offsetof(selcal_dial_params, zero) == 10);
static_assert(sizeof(dtmf_event) == 16);
static_assert(offsetof(dtmf_event, id) == 12);

#endif
