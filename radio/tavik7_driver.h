#ifndef KELVORD_RADIO_TAVIK7_DRIVER_H
#define KELVORD_RADIO_TAVIK7_DRIVER_H

#include "framework/clock.h"
#include "radio/tavik7_proto.h"
#include "radio/tavik7_registers.h"

#include <cstdint>

// The controller side of one Tavik7 radio station: a plain context and the
// functions over it. The driver owns no descriptor and no timer; its owner
// drives it:
//
//   tavik7_radio_control_process(now)  one step of the machine below
//   tavik7_radio_control_read          the request to send to the station
//   tavik7_radio_control_write         octets received from the station
//
// `now` is the loop time (Mux::loopTime), a monotonic clock: every time-out
// and poll period is measured on it, so setting the time of day neither
// fires them early nor holds them back. Should a time earlier than a
// measured start come in all the same, that start moves back to it, so a
// clock stepped back delays a time-out by at most its own length.
//
// Connection:  state 0 "no connection" -> 1 "work" once the identity and a
// register poll have both been answered (update_id and update_regs 3); back
// to 0 as soon as either falls to 0 (error answer or time-out). The identity
// is asked for only in state 0; the registers 0 to 27 are polled in both
// states every to_send_request ms, counted from the start of the last poll,
// and at once after a frequency or squelch write.
//
// One task runs at a time; process starts at most one per call, when none
// runs, in this order:
//
//   task            when                                        request
//   1 get id        state 0, update_id 0, period since last id  CTL_GET_ID
//   2 get all regs  update_regs 1, or period since last poll    CTL_GET_REGS 0, 28
//   3 set freq      update_freq 1 (tavik7_radio_control_set_freq) CTL_SET_REGS reg 5
//   4 set squelsh   update_squelsh 1 (..._set_sql)              CTL_SET_REGS reg 3
//
// Substate of the task:
//
//   substate           event                                   next
//   1 send request     read hands the request out              2, timed from the hand-out
//   2 wait response    the task's answer (good or error)        0, task 0
//   2 wait response    to_wait_response ms without it          3 "TO request", task 0,
//                                                              the task's state 0
//
// Task states (update_id, update_regs, update_freq, update_squelsh): 0 none,
// 1 need update, 2 send update (started), 3 was update (good answer). An
// answer that belongs to another task than the one running (a late one)
// updates its own task state and data and leaves the running task alone.

struct s_tavik7_regs {
    uint32_t cw;
    uint8_t cntr;
    uint16_t mr1;
    uint16_t mr2;
    s_tvk_frrs frrs;
    s_tvk_pkm pkm;
    uint8_t ksw;
    s_tvk_tc tc;
    s_tvk_varu varu;
    uint8_t sql;
    uint16_t din;
    uint16_t dto;
    uint16_t strs;
    uint16_t pout;
    uint16_t ad[8];
    uint16_t dv[4];
};

constexpr int TAVIK7_TEXT_SIZE = 8192;

// The owner zero-fills the context, sets radio_addr and, if wanted, the two
// time-outs, then opens it.
struct s_tavik7_radio_control {
    uint32_t radio_addr;
    int64_t to_wait_response;
    int64_t to_send_request;
    float freq_min;
    float freq_max;
    float freq_step;
    int state;
    int substate;
    int task;
    Mux::timeval now;
    Mux::timeval last_send;
    int last_error;
    int update_freq;
    int update_squelsh;
    int last_error_set_regs;
    int initialised;
    float req_freq;
    int req_squelsh;
    int req_type_emission;
    s_tvk_frrs req_frrs;
    uint16_t req_mr1;
    int update_id;
    int last_error_id;
    Mux::timeval last_id_poll;
    // Whether last_id_poll and last_regs_poll hold a start at all: any value
    // of a monotonic clock is a valid time, zero included.
    int id_polled;
    s_tvk_rst_id id;
    int update_regs;
    int last_error_get_regs;
    Mux::timeval last_regs_poll;
    int regs_polled;
    uint16_t poll_reg_addr;
    uint16_t poll_regs_count;
    float freq;
    int squelsh;
    int type_emission;
    s_tavik7_regs regs;
    s_proto_tvk_ctrl chan;
    s_tvk_cmd rx_cmd;
    s_tvk_cmd tx_cmd;
    char text[TAVIK7_TEXT_SIZE];
};

enum {
    TAVIK7_STATE_NO_CONNECTION = 0,
    TAVIK7_STATE_WORK = 1,
};
enum {
    TAVIK7_SUBSTATE_NONE = 0,
    TAVIK7_SUBSTATE_SEND_REQUEST = 1,
    TAVIK7_SUBSTATE_WAIT_RESPONSE = 2,
    TAVIK7_SUBSTATE_TO_REQUEST = 3,
};
enum {
    TAVIK7_TASK_NONE = 0,
    TAVIK7_TASK_GET_ID = 1,
    TAVIK7_TASK_GET_ALL_REGS = 2,
    TAVIK7_TASK_SET_FREQ = 3,
    TAVIK7_TASK_SET_SQUELSH = 4,
};
enum {
    TAVIK7_UPDATE_NONE = 0,
    TAVIK7_UPDATE_NEED = 1,
    TAVIK7_UPDATE_SEND = 2,
    TAVIK7_UPDATE_WAS = 3,
};

extern const s_proto_tvk_name proto_tvk_state[PROTO_TVK_NAME_ROWS];
extern const s_proto_tvk_name proto_tvk_substate[PROTO_TVK_NAME_ROWS];
extern const s_proto_tvk_name proto_tvk_task[PROTO_TVK_NAME_ROWS];
extern const s_proto_tvk_name proto_tvk_task_state[PROTO_TVK_NAME_ROWS];
extern const s_proto_tvk_name proto_tvk_error[PROTO_TVK_NAME_ROWS];
extern const s_proto_tvk_name proto_tvk_transmiter[PROTO_TVK_NAME_ROWS];
extern const s_proto_tvk_name proto_tvk_aru[PROTO_TVK_NAME_ROWS];
extern const s_proto_tvk_name proto_tvk_sql[PROTO_TVK_NAME_ROWS];
extern const s_proto_tvk_name proto_tvk_squelsh[PROTO_TVK_NAME_ROWS];

// Every function takes the context untyped; a null context does nothing and
// returns 0 (-1 for the squelch and type-of-emission reads, 0.0 for the
// frequency).
int tavik7_radio_control_open(void* context);
int tavik7_radio_control_close(void* context);
int tavik7_radio_control_process(void* context, const Mux::timeval& now);
// The octets of the request to send, 0 when there is none, or a negative
// status when it could not be encoded. A buffer of 11 octets holds any
// request; what does not fit goes out in front of the next one.
int tavik7_radio_control_read(void* context, void* buffer, int size);
// Applies every answer found in the octets, in order.
int tavik7_radio_control_write(void* context, const void* octets, int count);
// The status text, cut to `size` with its zero; the length of the whole text.
int tavik7_radio_control_show(void* context, char* buffer, int size);
// The status text, written to `fd` with "%%" as one percent sign; its length.
int tavik7_radio_control_showfd(void* context, int fd);
int tavik7_radio_control_protocol_error(void* context);
int tavik7_radio_control_hardware_error(void* context);
int tavik7_radio_control_isconnected(void* context);
int tavik7_radio_control_set_freq(void* context, float mhz);
float tavik7_radio_control_get_freq(void* context);
int tavik7_radio_control_set_sql(void* context, int squelsh);
int tavik7_radio_control_get_sql(void* context);
int tavik7_radio_control_set_type_emission(void* context, int type);
int tavik7_radio_control_get_type_emission(void* context);

#endif
