/*
 * Declares the in-memory payload types of the line-interface record s_data_cmd, the constants that
 * size their fixed arrays, the version 2 radio command and state codes, and the member copiers
 * defined in record.cpp. Small structs build up into channel, configuration, command and state
 * structs. These then meet as members of one untagged union inside s_data_cmd, so they all share
 * one storage, and the union is as large as its biggest member, the P1 packet. Static assertions
 * at the end pin the record's layout properties and the size of that union.
 */
#ifndef KELVORD_LINEIF_RECORD_H
#define KELVORD_LINEIF_RECORD_H

// s_data_cmd: one line-interface message in decoded form. The header fields
// of the frame, the status of the last codec step that touched the record and
// the payload as a union of one member per message family. The record is a
// plain value: it is copied whole into and out of the channel's queues, and a
// record not yet filled is all zeros.
//
// The wire layout of each member belongs to its converter pair; this is the
// in-memory form only. All integer fields are unsigned unless marked signed;
// flag fields hold 0 or 1; the fixed arrays bound every count that travels
// with them (a count above an array's size is refused by the converters).

#include "lineif/proto.h"

#include <cstdint>
#include <type_traits>

namespace lineif {

// ---- identity, number, channel and keep-alives ----

struct s_id {
    std::uint8_t id;
};

struct s_number {
    std::uint8_t number;
};

struct s_channel {
    std::uint8_t channel;
};

// A board's answer to a configuration query.
struct s_gateway_config {
    std::uint8_t id;
    std::uint8_t channels_count;
    // Each version is held as a separate pair of 16-bit numbers, major and minor, for the
    // firmware, the boot code and the subsystem.
    std::uint16_t major_version;
    std::uint16_t minor_version;
    std::uint16_t major_boot_version;
    std::uint16_t minor_boot_version;
    std::uint16_t major_sub_system_version;
    std::uint16_t minor_sub_system_version;
};

struct s_remote_keep_alive {
    // Unlike the other keep-alives, id comes third here, after state and mode, so it is not the
    // first byte of the payload.
    std::uint8_t state;
    std::uint8_t mode;
    std::uint8_t id;
};

struct s_v2_keep_alive {
    std::uint8_t gateway_id;
    std::uint16_t bus_windows_size;
};

// Every keep-alive channel array has exactly this one slot, so a channels_count above 1 has
// nowhere to go, and the copiers read only channels[0].
constexpr int KEEP_ALIVE_CHANNELS = 1;

struct s_rd_keep_alive_channel {
    std::uint8_t flag_rc;
    std::uint8_t flag_ptt;
    std::uint8_t flag_ptt_selcall;
    std::uint8_t flag_self_hear;
    std::uint8_t flag_receiver;
    std::uint8_t flag_bss;
    std::uint8_t flag_detector_rx;
    std::uint8_t flag_detector_tx;
    // flag_sql sits between flag_detector_tx and flag_rc_line_state here; s_rad_dig_state_bits has
    // the same flags in the same order without it, so the two structs do not line up byte for
    // byte.
    std::uint8_t flag_sql;
    std::uint8_t flag_rc_line_state;
};

struct s_rd_keep_alive {
    std::uint8_t id;
    std::uint8_t channels_count;
    s_rd_keep_alive_channel channels[KEEP_ALIVE_CHANNELS];
};

struct s_ra_keep_alive_channel {
    std::uint8_t flag_ptt;
    std::uint8_t flag_self_hear;
    std::uint8_t flag_radio_power;
    std::uint8_t flag_radio_reserv;
    std::uint8_t flag_detected_rx;
    std::uint8_t flag_detected_tx;
    std::uint8_t flag_sql;
    // These two trailing flags have no counterpart in s_rd_keep_alive_channel, and cpy_raka leaves
    // them as the destination held them.
    std::uint8_t flag_rs_tx;
    std::uint8_t flag_rs_error;
};

struct s_ra_keep_alive {
    std::uint8_t id;
    std::uint8_t channels_count;
    s_ra_keep_alive_channel channels[KEEP_ALIVE_CHANNELS];
};

// The keep-alives that carry the board's id alone (version 2 radio, GGS, DCON).
struct s_id_keep_alive {
    std::uint8_t id;
};

// ---- configuration ----

struct uart_config {
    std::uint32_t baud;
    std::uint8_t data_bits;
    std::uint8_t parity_bit;
    std::uint8_t stop_bits;
    std::uint8_t mode;
};

// GAINS_V1 sizes the single gain table of the first-version configurations (2 × 11 = 22 bytes).
// GAINS_V2 sizes the per-channel table of the version 2 ones (2 × 2 = 4 bytes).
constexpr int GAINS_V1 = 11;
constexpr int GAINS_V2 = 2;
constexpr int PATTERN_SIZE = 64;

// Row 0 the gain identifiers, row 1 the gain values.
template <int N> struct gain {
    // Column k pairs rows[0][k] with rows[1][k]. The struct is only uint8_t, so it has no padding
    // and memcpy can move it whole.
    std::uint8_t rows[2][N];
};

struct u_ggs_analog_channel {
    // Every analog variant begins with flag_agc_state and ggs_mode. Because these structs are
    // standard-layout and share that common initial sequence inside the union, those two fields
    // can be read through any member, whichever variant was written.
    struct s_common {
        std::uint8_t flag_agc_state;
        std::uint8_t ggs_mode;
    };
    struct s_fxo {
        std::uint8_t flag_agc_state;
        std::uint8_t ggs_mode;
        std::uint8_t pulse_make;
        std::uint8_t pulse_break;
        std::uint16_t pulse_pause;
        std::uint16_t flash;
        std::uint16_t seize;
        std::uint16_t ring_det;
        std::uint16_t ring_off;
    };
    struct s_fxs {
        std::uint8_t flag_agc_state;
        std::uint8_t ggs_mode;
        std::uint8_t flag_pulse_det;
        std::uint8_t pulse_make_det;
        std::uint8_t pulse_break_det;
        std::uint16_t pulse_pause_det;
        std::uint16_t flash_det;
        std::uint16_t seize_det;
        std::uint8_t ring_seq;
        std::uint8_t ring_form;
    };
    struct s_mb {
        std::uint8_t flag_agc_state;
        std::uint8_t ggs_mode;
        std::uint16_t ring_det;
        std::uint16_t ring_off;
        std::uint8_t ring_form;
    };
    // The anonymous union makes its members direct members of u_ggs_analog_channel, so a field is
    // reached as settings.fxo.seize with no extra name in between.
    union {
        // These eleven names all have type s_common and share one storage, so writing through dc
        // and reading through tone touches the same two bytes.
        s_common none, dc, tone, voice, iva, dpu60, dpua, dpuvi, prb, emvi, dzh1;
        s_fxo fxo;
        s_fxs fxs;
        s_mb mb;
    };
};

struct s_ggs_channel_analog_config {
    std::uint16_t ggs_type_call;
    u_ggs_analog_channel settings;
};

struct s_v2_ggs_channel_analog_config {
    std::uint32_t enable;
    std::uint8_t wire;
    std::uint16_t ggs_type_call;
    std::uint8_t gains_count;
    // The type is qualified with its namespace because the member takes the struct template's own
    // name; inside the struct, an unqualified gain then names the member. The same holds for
    // uart_config below.
    lineif::gain<GAINS_V2> gain;
    std::uint8_t pattern_size;
    std::uint8_t pattern[PATTERN_SIZE];
    u_ggs_analog_channel settings;
};

struct s_ra_config_channel {
    std::uint16_t radio_type;
    std::uint16_t radio_conn;
    std::uint8_t flag_agc1_tx_state;
    std::uint8_t flag_agc2_rx_state;
    std::uint8_t flag_mixer_doc_state;
    lineif::uart_config uart_config;
};

// The gain table and pattern sit outside the channel array, one per configuration. The version 2
// form below gives each channel its own.
struct s_ra_config {
    std::uint8_t channels_count;
    s_ra_config_channel channels[1];
    std::uint8_t gains_count;
    lineif::gain<GAINS_V1> gain;
    std::uint8_t pattern_size;
    std::uint8_t pattern[PATTERN_SIZE];
};

struct s_ga_config {
    std::uint8_t channels_count;
    std::uint8_t wire;
    s_ggs_channel_analog_config channels[2];
    std::uint8_t gains_count;
    lineif::gain<GAINS_V1> gain;
    std::uint8_t pattern_size;
    std::uint8_t pattern[PATTERN_SIZE];
};

struct s_ra_v2_config_channel {
    // Version 2 channels carry their own gains_count, GAINS_V2 gain table and pattern in place of
    // the shared table of s_ra_config.
    std::uint32_t enable;
    std::uint8_t flag_agc1_tx_state;
    std::uint8_t flag_agc2_rx_state;
    std::uint8_t flag_mixer_doc_state;
    std::uint8_t flag_wire;
    std::uint8_t gains_count;
    lineif::gain<GAINS_V2> gain;
    std::uint8_t pattern_size;
    std::uint8_t pattern[PATTERN_SIZE];
    lineif::uart_config uart_config;
};

struct s_ra_v2_config {
    std::uint8_t channels_count;
    s_ra_v2_config_channel channels[2];
};

struct s_ga_v2_config {
    std::uint8_t channels_count;
    s_v2_ggs_channel_analog_config channels[2];
};

// Every digital radio and GGS configuration carries line_config[2] of these after its channels, an
// array sized independently of channels_count.
struct s_digital_lines_config {
    std::uint8_t line_control;
    float line_echo_threshold;
};

// The signalling settings of one digital GGS channel, selected by its type.
struct u_ggs_digital_channel {
    // All eight variants start with flag_enable_ec, flag_agc_rx and ggs_mode, so these can be read
    // through any member. s_vad, s_vad_delay, s_tone, s_dzh1 and s_fxo go on with the same
    // vad_timeout, vad_window and vad_det_level. s_fxs puts flag_enable_dtmf first, and s_iva puts
    // two intervals first.
    struct s_vad {
        std::uint8_t flag_enable_ec;
        std::uint8_t flag_agc_rx;
        std::uint8_t ggs_mode;
        std::uint16_t vad_timeout;
        std::uint16_t vad_window;
        std::uint8_t vad_det_level;
    };
    struct s_vad_delay {
        std::uint8_t flag_enable_ec;
        std::uint8_t flag_agc_rx;
        std::uint8_t ggs_mode;
        std::uint16_t vad_timeout;
        std::uint16_t vad_window;
        std::uint8_t vad_det_level;
        // Signed here, while delay_rx in the radio channel structs is an unsigned 32-bit value.
        std::int32_t delay_rx;
    };
    struct s_tone {
        std::uint8_t flag_enable_ec;
        std::uint8_t flag_agc_rx;
        std::uint8_t ggs_mode;
        std::uint16_t vad_timeout;
        std::uint16_t vad_window;
        std::uint8_t vad_det_level;
        std::int16_t signal_level;
        std::int16_t detector_level;
        std::int32_t delay_rx;
        std::uint16_t call_freq;
        std::uint16_t call_duration;
        std::uint16_t busy_freq;
        std::uint16_t busy_duration;
    };
    struct s_dzh1 {
        std::uint8_t flag_enable_ec;
        std::uint8_t flag_agc_rx;
        std::uint8_t ggs_mode;
        std::uint16_t vad_timeout;
        std::uint16_t vad_window;
        std::uint8_t vad_det_level;
        std::int16_t signal_level;
        std::int16_t detector_level;
        std::int32_t delay_rx;
    };
    struct s_fxo {
        std::uint8_t flag_enable_ec;
        std::uint8_t flag_agc_rx;
        std::uint8_t ggs_mode;
        std::uint16_t vad_timeout;
        std::uint16_t vad_window;
        std::uint8_t vad_det_level;
        std::int16_t dtmf_signal_level;
        std::uint16_t dtmf_mark_time;
        std::uint16_t dtmf_space_time;
    };
    struct s_fxs {
        std::uint8_t flag_enable_ec;
        std::uint8_t flag_agc_rx;
        std::uint8_t ggs_mode;
        std::uint8_t flag_enable_dtmf;
        std::uint16_t vad_timeout;
        std::uint16_t vad_window;
        std::uint8_t vad_det_level;
        std::int16_t dtmf_det_level;
        std::uint16_t dtmf_det_mark_min;
        std::uint16_t dtmf_det_mark_max;
        std::uint16_t dtmf_det_space;
    };
    struct s_iva {
        std::uint8_t flag_enable_ec;
        std::uint8_t flag_agc_rx;
        std::uint8_t ggs_mode;
        std::uint16_t trans_interval;
        std::uint16_t detector_interval;
        // detector_level comes before signal_level here, the reverse of s_tone and s_dzh1, so
        // these two fields do not line up between those variants.
        std::int16_t detector_level;
        std::int16_t signal_level;
        std::uint16_t vad_timeout;
        std::uint16_t vad_window;
        std::uint8_t vad_det_level;
        std::int32_t delay_rx;
    };
    struct s_none {
        std::uint8_t flag_enable_ec;
        std::uint8_t flag_agc_rx;
        std::uint8_t ggs_mode;
    };
    union {
        s_none none;
        // One struct type serves five names, so dc, mb, dpu60, dpua and prb share storage; voice,
        // dpuvi and emvi likewise share one s_vad_delay. Here mb is an s_vad, unlike the analog
        // union, where it has a struct of its own.
        s_vad dc, mb, dpu60, dpua, prb;
        s_vad_delay voice, dpuvi, emvi;
        s_tone tone;
        s_dzh1 dzh1;
        s_fxo fxo;
        s_fxs fxs;
        s_iva iva;
    };
};

struct s_ggs_channel_digital_config {
    std::uint16_t ggs_type_call;
    u_ggs_digital_channel settings;
};

struct s_v2_ggs_channel_digital_config {
    std::uint32_t enable;
    std::uint8_t wire;
    std::uint16_t ggs_type_call;
    std::uint8_t gain_rx;
    std::uint8_t gain_tx;
    u_ggs_digital_channel settings;
};

struct s_dcon_channel_digital_config {
    std::uint16_t type_signal;
};

struct s_rd_config_channel {
    std::uint16_t radio_type;
    std::uint16_t radio_conn;
    std::uint16_t rc_state;
    std::uint16_t radio_call;
    std::uint8_t flag_rc_mode;
    std::uint8_t flag_ptt_prio;
    std::uint8_t flag_sql_prio;
    std::uint8_t flag_wire;
    std::uint8_t flag_ng;
    std::uint8_t flag_agc_rx;
    float snr;
    std::uint32_t delay_rx;
    std::uint32_t delay_tx;
    std::uint16_t vad_timeout;
    std::uint16_t vad_window;
    std::uint8_t vad_det_level;
    // Signal before detector level here; s_rd_v2_config_channel stores them the other way round.
    std::int16_t signal_level;
    std::int16_t detector_level;
};

struct s_rd_config {
    std::uint8_t channels_count;
    s_rd_config_channel channels[1];
    s_digital_lines_config line_config[2];
};

struct s_gd_config {
    std::uint8_t channels_count;
    std::uint8_t wire;
    s_ggs_channel_digital_config channels[2];
    s_digital_lines_config line_config[2];
};

struct s_dcon_dig_config {
    std::uint8_t channels_count;
    // Three slots, one more than the GGS and radio configurations hold.
    s_dcon_channel_digital_config channels[3];
};

struct s_rd_v2_config_channel {
    std::uint32_t enable;
    std::uint8_t flag_rc_mode;
    std::uint8_t flag_ptt_prio;
    std::uint8_t flag_sql_prio;
    std::uint8_t flag_wire;
    std::uint8_t flag_agc_rx;
    std::uint8_t flag_ng;
    float snr;
    std::uint32_t delay_rx;
    std::uint32_t delay_tx;
    std::uint16_t radio_call;
    std::uint16_t rc_state;
    std::uint16_t vad_timeout;
    std::uint16_t vad_window;
    std::uint8_t vad_det_level;
    std::int16_t detector_level;
    std::int16_t signal_level;
    // Version 2 radio channels hold three single-byte gains in place of a gain table.
    std::uint8_t gain_tx;
    std::uint8_t gain_rx;
    std::uint8_t gain_sh;
};

struct s_rd_v2_config {
    std::uint8_t channels_count;
    s_rd_v2_config_channel channels[2];
    s_digital_lines_config line_config[2];
};

struct s_gd_v2_config {
    std::uint8_t channels_count;
    s_v2_ggs_channel_digital_config channels[2];
    s_digital_lines_config line_config[2];
};

// ---- commands and states ----

constexpr int PARAM_SIZE = 20;
// 255 is the largest value of a uint8_t, so a payload_size or msg_size byte can never name more
// bytes than a BLOCK_SIZE array holds. PARAM_SIZE, at 20, gives no such guarantee for param_size.
constexpr int BLOCK_SIZE = 255;

struct s_radio_command {
    std::uint8_t channel;
    std::uint8_t param_size;
    std::uint8_t param[PARAM_SIZE];
};

// RS-485 commands and status reports, debug texts.
struct s_rs485_block {
    std::uint8_t payload_size;
    std::uint8_t payload[BLOCK_SIZE];
};

struct s_rd_bss {
    std::uint8_t channel;
    float snr;
};

struct s_select_channel {
    std::uint8_t channel;
    std::uint8_t select_interface;
    std::uint8_t select_channel;
};

struct s_ggs_command {
    std::uint8_t channel;
    std::uint16_t ggs_type_call;
    std::uint8_t command;
    std::uint8_t param_size;
    std::uint8_t param[PARAM_SIZE];
};

struct s_dcon_command {
    std::uint8_t channel;
    std::uint16_t type_signal;
    std::uint8_t command;
    std::uint8_t param_size;
    std::uint8_t param[PARAM_SIZE];
};

struct s_ggs_state {
    std::uint8_t channel;
    std::uint8_t state;
    std::uint8_t error;
};

// The first three fields match s_ggs_state, and the two detection flags are added after them.
struct s_gd_state {
    std::uint8_t channel;
    std::uint8_t state;
    std::uint8_t error;
    std::uint8_t flag_detected_rx;
    std::uint8_t flag_detected_tx;
};

struct s_dcon_state {
    std::uint8_t channel;
    std::uint16_t type_signal;
    std::uint8_t state;
    std::uint8_t error;
};

// The same layout as s_dcon_state, with the two detection flags appended.
struct s_dcon_dig_state {
    std::uint8_t channel;
    std::uint16_t type_signal;
    std::uint8_t state;
    std::uint8_t error;
    std::uint8_t flag_detected_rx;
    std::uint8_t flag_detected_tx;
};

// Codes of the version 2 radio commands and states, numbered as the ZURKGW
// radio command and state enumerations.
enum : std::uint8_t {
    // The codes fall in three ranges: RAD_CMD_ codes from 0 to 16, RAD_DIG_ codes from 64 and
    // RAD_ANALOG_ codes from 128. All fit the uint8_t base type.
    RAD_CMD_GET_STATE_BITS = 0,
    RAD_CMD_PTT_ON = 1,
    RAD_CMD_PTT_OFF = 2,
    RAD_CMD_RX_ON = 3,
    RAD_CMD_RX_OFF = 4,
    RAD_CMD_SH_ON = 5,
    RAD_CMD_SH_OFF = 6,
    RAD_CMD_BSS_ON = 7,
    RAD_CMD_BSS_OFF = 8,
    RAD_CMD_RS485_CMD = 9,
    RAD_CMD_RST_ON = 10,
    RAD_CMD_RST_OFF = 11,
    RAD_CMD_AUX_ON = 12,
    RAD_CMD_AUX_OFF = 13,
    RAD_CMD_SEL_CH = 14,
    RAD_CMD_DEACT_CH = 15,
    RAD_CMD_ACT_CH = 16,
    RAD_DIG_BSS_SCORE = 64,
    RAD_DIG_SQL_ON = 65,
    RAD_DIG_SQL_OFF = 66,
    RAD_ANALOG_RS485_CMD = 128,
    RAD_ANALOG_SQL_ON = 129,
    RAD_ANALOG_SQL_OFF = 130,
    // Equal to RAD_CMD_GET_STATE_BITS, both 0, so the two can be told apart only by the field that
    // holds them: a state's type or a command's command.
    RAD_STATE_BITS = 0,
};

struct s_rad_ptt {
    std::uint8_t param_size;
    std::uint8_t param[PARAM_SIZE];
};

// The same pair as s_select_channel without its leading channel byte; in the version 2 structs,
// the channel sits in the enclosing command or state.
struct s_rad_select_channel {
    std::uint8_t select_interface;
    std::uint8_t select_channel;
};

// The union has no tag of its own, and command is the only field beside it. rs485_cmd, at 1 + 255
// = 256 bytes, sets the union's size, against 21 bytes for ptt.
struct s_rad_command {
    std::uint8_t channel;
    std::uint8_t command;
    union {
        s_rad_ptt ptt;
        s_rs485_block rs485_cmd;
        s_rad_select_channel select_channel;
    };
};

// A union with one member adds no overlap; it is as large as s_rad_select_channel.
struct s_rad_state {
    std::uint8_t channel;
    std::uint8_t type;
    union {
        s_rad_select_channel select_channel;
    };
};

struct s_rad_dig_command {
    std::uint8_t channel;
    std::uint8_t command;
    union {
        s_rad_select_channel select_channel;
        struct {
            float snr;
        } bss;
    };
};

struct s_rad_dig_state_bits {
    std::uint8_t flag_rc;
    std::uint8_t flag_ptt;
    std::uint8_t flag_ptt_selcall;
    std::uint8_t flag_self_hear;
    std::uint8_t flag_receiver;
    std::uint8_t flag_bss;
    std::uint8_t flag_detector_rx;
    std::uint8_t flag_detector_tx;
    std::uint8_t flag_rc_line_state;
};

struct s_rad_dig_state {
    std::uint8_t channel;
    std::uint8_t type;
    union {
        s_rad_dig_state_bits state;
        s_rad_select_channel select_channel;
    };
};

struct s_rad_analog_command {
    std::uint8_t channel;
    std::uint8_t command;
    union {
        s_rs485_block rs485_status;
    };
};

struct s_rad_analog_state_bits {
    // Begins with flag_attach and has no flag_sql, so it does not line up with
    // s_ra_keep_alive_channel even though most flags share names.
    std::uint8_t flag_attach;
    std::uint8_t flag_ptt;
    std::uint8_t flag_self_hear;
    std::uint8_t flag_radio_power;
    std::uint8_t flag_radio_reserv;
    std::uint8_t flag_detected_rx;
    std::uint8_t flag_detected_tx;
    std::uint8_t flag_rs_tx;
    std::uint8_t flag_rs_error;
};

struct s_rad_analog_state {
    std::uint8_t channel;
    std::uint8_t type;
    union {
        s_rad_analog_state_bits state;
    };
};

// ---- debug, test, service and information ----

struct s_debug {
    // The text length is taken from msg_size, not from a terminator, and cannot exceed the
    // 255-byte array.
    std::uint8_t msg_size;
    std::uint8_t msg[BLOCK_SIZE]; // text without terminator
};

struct s_test_config {
    std::uint8_t test_mode;
    std::uint8_t payload_size;
    std::uint8_t payload[BLOCK_SIZE];
};

// The test keep-alive reports the board's test_mode alongside its id.
struct s_tst_keep_alive {
    std::uint8_t id;
    std::uint8_t test_mode;
};

struct s_set_debug {
    std::uint16_t debug_num;
};

struct s_show_debug {
    std::uint16_t trace_num;
};

struct s_get_info {
    std::uint16_t request_code;
};

struct s_service_command {
    std::uint8_t command;
};

// ---- P1, hardware state, set-information ----

constexpr int P1_PAYLOAD_SIZE = 1400;

// With the 4-byte size field and 1400 payload bytes, the struct is 1404 bytes, and the size
// assertion below ties the record's union to this.
struct s_p1 {
    std::uint32_t payload_size;
    std::uint8_t payload[P1_PAYLOAD_SIZE];
};

// The fault and loss arrays take 2 + 4 + 13 + 13 = 32 bytes in all, after three leading fields.
struct s_ahw_state {
    std::uint16_t processor_load;
    std::uint8_t voltage_primary_power;
    std::uint8_t voltage_secondary_power;
    std::uint8_t fault_power[2];
    std::uint8_t fault_interface[4];
    std::uint8_t lose_sound[13];
    std::uint8_t fault_sound[13];
};

struct s_dhw_state {
    std::uint8_t fault_power[2];
    std::uint8_t fault_codec[3];
    std::uint8_t fault_line[3];
};

struct s_digital_set_info {
    std::uint16_t request_code;
    struct {
        float power;
    } echo_power;
};

// ---- the record ----

struct s_data_cmd {
    std::int32_t cmdStatus;
    std::uint16_t msgID;
    std::uint32_t msgSeqNum;
    std::uint32_t length; // payload words
    std::uint8_t stateMaster;
    std::uint8_t stateProtocol;
    std::uint8_t stateMode;
    std::uint8_t srcAddr;
    std::uint8_t srcChannel;
    std::uint8_t dstAddr;
    std::uint8_t dstChannel;
    // Nothing in the union records which member was last written, so the member to read has to be
    // chosen from the header fields above.
    union {
        // s_id, s_id_keep_alive, s_gateway_config, s_ra_keep_alive, s_rd_keep_alive and
        // s_tst_keep_alive all begin with a uint8_t id. The first payload byte therefore reads the
        // same through any of them.
        s_id id;
        s_number number;
        s_channel channel;
        s_gateway_config gateway_config;
        s_remote_keep_alive remote_keep_alive;
        s_v2_keep_alive v2_keep_alive;
        s_ra_keep_alive ra_keep_alive;
        // The five id-only keep-alives are separate names for one type, so all of them read the
        // same single byte.
        s_id_keep_alive ra_v2_keep_alive;
        s_id_keep_alive ga_keep_alive;
        s_rd_keep_alive rd_keep_alive;
        s_id_keep_alive rd_v2_keep_alive;
        s_id_keep_alive gd_keep_alive;
        s_id_keep_alive dcon_dig_keep_alive;
        s_ra_config ra_config;
        s_ra_v2_config ra_v2_config;
        s_ga_config ga_config;
        s_ga_v2_config ga_v2_config;
        s_rd_config rd_config;
        s_rd_v2_config rd_v2_config;
        s_gd_config gd_config;
        s_gd_v2_config gd_v2_config;
        s_dcon_dig_config dcon_dig_config;
        s_radio_command radio_command;
        // Both RS-485 directions use one block type under two names and share the same 256 bytes.
        s_rs485_block rs485_cmd;
        s_rs485_block ra_rs485_status;
        s_rd_bss rd_bss;
        s_select_channel select_channel;
        s_ggs_command ggs_command;
        s_ggs_state ggs_state;
        s_gd_state gd_state;
        s_dcon_command dcon_command;
        s_dcon_state dcon_state;
        // The digital DCON command reuses s_dcon_command; only its name in the union differs from
        // dcon_command.
        s_dcon_command dcon_dig_command;
        s_dcon_dig_state dcon_dig_state;
        s_rad_command rad_command;
        s_rad_state rad_state;
        s_rad_dig_command rad_dig_command;
        s_rad_dig_state rad_dig_state;
        s_rad_analog_command rad_analog_command;
        s_rad_analog_state rad_analog_state;
        s_debug debug;
        s_test_config test_config;
        s_tst_keep_alive tst_keep_alive;
        s_set_debug set_debug;
        s_show_debug show_debug;
        s_get_info get_info;
        s_service_command service_command;
        s_p1 p1;
        s_ahw_state ahw_state;
        s_dhw_state dhw_state;
        s_digital_set_info digital_set_info;
    } payload;
};

// The record is copied with memcpy and compared byte-wise: it must stay a
// plain, trivially copyable value.
static_assert(std::is_trivially_copyable<s_data_cmd>::value, "s_data_cmd is a plain record");
// A standard-layout record needs standard-layout members throughout. This makes reading shared
// leading fields through another union member, as the variants above allow, well defined.
static_assert(std::is_standard_layout<s_data_cmd>::value, "s_data_cmd is a plain record");
// s_p1 is 4 + 1400 = 1404 bytes, so every record carries that much payload whatever the message. A
// member larger than s_p1 would make this assertion fail at compile time.
static_assert(sizeof(s_data_cmd::payload) == sizeof(s_p1), "the P1 packet is the largest member");

// Member copiers: copy the named fields of one union member, field by field;
// 0, and nothing copied when either pointer is null. The fields they leave
// out are left as the destination held them.
int cpy_rac(s_ra_config* dst, const s_ra_config* src);
int cpy_raka(s_ra_keep_alive* dst, const s_ra_keep_alive* src);
int cpy_rdc(s_rd_config* dst, const s_rd_config* src);
int cpy_rdka(s_rd_keep_alive* dst, const s_rd_keep_alive* src);
int cpy_gac(s_ga_config* dst, const s_ga_config* src);
int cpy_gdc(s_gd_config* dst, const s_gd_config* src);
// cpy_gaka and cpy_gdka take the same type, and both copy its single id.
int cpy_gaka(s_id_keep_alive* dst, const s_id_keep_alive* src);
int cpy_gdka(s_id_keep_alive* dst, const s_id_keep_alive* src);
int cpy_ggc(s_gateway_config* dst, const s_gateway_config* src);
int cpy_gc(s_ggs_command* dst, const s_ggs_command* src);
int cpy_gs(s_ggs_state* dst, const s_ggs_state* src);
int cpy_channel(s_channel* dst, const s_channel* src);
int cpy_id(s_id* dst, const s_id* src);
int cpy_bss(s_rd_bss* dst, const s_rd_bss* src);
int cpy_debug(s_debug* dst, const s_debug* src);
int cpy_tstcfg(s_test_config* dst, const s_test_config* src);
int cpy_tstka(s_tst_keep_alive* dst, const s_tst_keep_alive* src);

} // namespace lineif

#endif
