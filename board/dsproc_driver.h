#ifndef KELVORD_BOARD_DSPROC_DRIVER_H
#define KELVORD_BOARD_DSPROC_DRIVER_H

#include "board/request.h"

#include <cstddef>
#include <cstdint>

// The voice-processing engine "/dev/dsp", opened read-write and non-blocking.
// Records are passed by pointer, filled by the caller and not read back;
// octets that no field covers are zero. Fields are in the host's byte order
// (big-endian on the board).

constexpr Board::RequestNumber DSPROC_CONFIGURE = 0x40146401;   // dsproc_configure_params
constexpr Board::RequestNumber DSPROC_ENABLE = 0x400c6402;      // dsproc_switch_params
constexpr Board::RequestNumber DSPROC_DISABLE = 0x400c6403;     // dsproc_switch_params, id 0
constexpr Board::RequestNumber DSPROC_GET_VERSION = 0x40046404; // the value 0; returns the version

// One code space for the configuration request, the enable and disable masks
// and the event types.
constexpr uint32_t DSPROC_VAD = 1;
constexpr uint32_t DSPROC_SD = 2;
constexpr uint32_t DSPROC_MUTE_RX = 4;
constexpr uint32_t DSPROC_MUTE_TX = 8;
constexpr uint32_t DSPROC_BSS = 16;
constexpr uint32_t DSPROC_DELAYS = 32;
constexpr uint32_t DSPROC_RX_GAIN = 64;
constexpr uint32_t DSPROC_NG = 128;
constexpr uint32_t DSPROC_TONE_FILTER = 256;
constexpr uint32_t DSPROC_FLAGS = 512;

// VAD settings of a version-2 driver.
struct dsproc_vad_v2_settings {
    uint16_t voice_th_msec;
    uint16_t silence_th_msec;
    uint8_t e_th_dB;
    uint8_t zero[7];
};

// VAD settings of every other driver version: the words 3, 127 and 0.
struct dsproc_vad_settings {
    uint32_t words[3];
};

struct dsproc_delay_settings {
    uint32_t rx;
    uint32_t tx;
    uint32_t zero;
};

struct dsproc_gain_settings {
    uint8_t gain_dB;
    uint8_t zero[11];
};

struct dsproc_tone_filter_settings {
    uint16_t freq;
    uint8_t en;
    uint8_t zero1;
    uint16_t dur_th_msec;
    uint8_t det_lvl_dB;
    uint8_t zero2[5];
};

struct dsproc_configure_params {
    uint32_t timeslot;
    uint32_t feature;  // DSPROC_VAD, DSPROC_SD, DSPROC_DELAYS, DSPROC_RX_GAIN or DSPROC_TONE_FILTER
    union {
        dsproc_vad_v2_settings vad_v2;
        dsproc_vad_settings vad;
        dsproc_delay_settings delays;
        dsproc_gain_settings rx_gain;
        dsproc_tone_filter_settings tone_filter;
        uint8_t octets[12];
    } settings;
};

// DSPROC_ENABLE switches on the features of `mask` under `id`; DSPROC_DISABLE
// switches them off (id 0).
struct dsproc_switch_params {
    uint32_t timeslot;
    uint32_t id;
    uint32_t mask;
};

struct dsproc_vad_body {
    uint32_t dir_mask;  // bit 0: vad_rx reported, bit 1: vad_tx reported
    int32_t vad_rx;
    int32_t vad_tx;
};

struct dsproc_bss_event {
    float score;
};

struct dsproc_tone_event {
    uint32_t freq;
    uint8_t presence;  // non-zero while the tone is present
    uint8_t unused[3];
};

// Bit 29 of `flags` is voice activity of the receive direction, bit 30 of the
// transmit direction, bit 31 SELCAL in progress; `mask` tells which it reports.
struct dsproc_flags_event {
    uint32_t flags;
    uint32_t mask;
};

// The record read from the device, one per event.
struct dsproc_event {
    uint32_t timeslot;
    uint32_t id;    // the id the reporting feature was enabled with
    uint32_t type;  // a feature code
    union {
        dsproc_vad_body vad;
        int32_t sd_rx;
        dsproc_bss_event bss;
        dsproc_tone_event tone;
        dsproc_flags_event flags;
        uint8_t octets[12];
    } body;
};

static_assert(sizeof(float) == 4, "the BSS score is an IEEE single-precision float");
static_assert(sizeof(dsproc_configure_params) == Board::requestSize(DSPROC_CONFIGURE));
static_assert(offsetof(dsproc_configure_params, settings) == 8);
static_assert(offsetof(dsproc_vad_v2_settings, e_th_dB) == 4);
static_assert(offsetof(dsproc_tone_filter_settings, en) == 2);
static_assert(offsetof(dsproc_tone_filter_settings, dur_th_msec) == 4);
static_assert(offsetof(dsproc_tone_filter_settings, det_lvl_dB) == 6);
static_assert(sizeof(dsproc_switch_params) == Board::requestSize(DSPROC_ENABLE));
static_assert(sizeof(dsproc_switch_params) == Board::requestSize(DSPROC_DISABLE));
static_assert(sizeof(dsproc_tone_event) == 8 && offsetof(dsproc_tone_event, presence) == 4);
static_assert(sizeof(dsproc_flags_event) == 8);
static_assert(sizeof(dsproc_event) == 24);
static_assert(offsetof(dsproc_event, body) == 12);

#endif
