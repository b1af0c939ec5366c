/*
 * Drives a Tavik 7 radio station through a proto_tvk channel, keeping all state in one
 * s_tavik7_radio_control record that callers pass as a void pointer. process(now) runs the
 * connection state machine and starts at most one task at a time: identity query, poll of all
 * registers, frequency write or squelch write. read() builds the running task's request and hands
 * back the octets to send; write() takes octets from the station and applies every answer they
 * complete, which moves the task's state on. The setters only record a requested value and mark
 * its task as needed, so nothing reaches the station until process and read run. open must run
 * before any other call.
 */
#include "radio/tavik7_driver.h"

#include "radio/tavik7_text.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <string>

#include <unistd.h>

// Value-to-text rows for the status dump; each table ends with the row {-1, nullptr}, and ids need
// not be contiguous (proto_tvk_error skips 1, 4, 5 and others).
const s_proto_tvk_name proto_tvk_state[PROTO_TVK_NAME_ROWS] = {
    {0, "no connection"}, {1, "work"}, {-1, nullptr}};
const s_proto_tvk_name proto_tvk_substate[PROTO_TVK_NAME_ROWS] = {
    {0, "none"}, {1, "send request"}, {2, "wait response"}, {3, "TO request"}, {-1, nullptr}};
const s_proto_tvk_name proto_tvk_task[PROTO_TVK_NAME_ROWS] = {
    {0, "none"}, {1, "get id"}, {2, "get all regs "}, {3, "set freq"}, {4, "set squelsh"}, {-1, nullptr}};
const s_proto_tvk_name proto_tvk_task_state[PROTO_TVK_NAME_ROWS] = {
    {0, "none"}, {1, "need update"}, {2, "send update"}, {3, "was update"}, {-1, nullptr}};
const s_proto_tvk_name proto_tvk_error[PROTO_TVK_NAME_ROWS] = {
    {0, "ok"}, {2, "address access error"}, {3, "write error"}, {6, "busy error"}, {9, "mode error"},
    {-1, nullptr}};
const s_proto_tvk_name proto_tvk_transmiter[PROTO_TVK_NAME_ROWS] = {
    {0, "5 W"}, {1, "50 W"}, {-1, nullptr}};
// Stored with "%%": the text goes through a printf-style writer on the way to
// a descriptor (tavik7_radio_control_showfd).
const s_proto_tvk_name proto_tvk_aru[PROTO_TVK_NAME_ROWS] = {
    {0, "60%% /  -6 dBm"}, {1, "70%% /  -3 dBm"}, {2, "80%% /  -0 dBm"}, {3, "90%% /  +3 dBm"},
    {-1, nullptr}};
const s_proto_tvk_name proto_tvk_sql[PROTO_TVK_NAME_ROWS] = {
    {0, "6 dB"}, {1, "8 dB"}, {2, "10 dB"}, {3, "12 dB"}, {4, "14 dB"}, {5, "16 dB"}, {6, "18 dB"},
    {-1, nullptr}};
// The first row names -1, the value open gives squelsh and req_squelsh before the station's
// register 3 is known; it shares that id with the terminator.
const s_proto_tvk_name proto_tvk_squelsh[PROTO_TVK_NAME_ROWS] = {
    {-1, "no config"}, {0, "off"}, {1, "on"}, {-1, nullptr}};

namespace {

using Context = s_tavik7_radio_control;

// Defaults that open puts in place when the context's timeouts are zero or negative. They set how
// long an answer is awaited and how often the identity and the registers are polled, in the units
// Mux::timevaldiff returns.
constexpr int64_t default_wait_response = 5000;
constexpr int64_t default_send_request = 30000;
// Bit 15 of register 3 (mr1) is the squelch switch: set means on.
constexpr uint16_t squelsh_bit = 0x8000;
// Register 5's grid: 1/120 MHz steps from 100 MHz, whatever the range says.
constexpr double grid_base = 100.0;
// Example: code 2400 is 100 + 2400 / 120 = 120 MHz, and one step is about 0.008333 MHz, the
// freq_step that open sets.
constexpr double grid_steps_per_mhz = 120.0;

// A null context stays null; every public call checks for it before use.
Context* context_of(void* context)
{
    return static_cast<Context*>(context);
}

// Only the low 8 bits of radio_addr are used, so 300 addresses station 44.
uint8_t station_address(const Context& c)
{
    return uint8_t(c.radio_addr);
}

// Time from `since` up to the latest `now` handed to process, not the wall clock.
int64_t elapsed(const Context& c, const Mux::timeval& since)
{
    return int64_t(Mux::timevaldiff(since, c.now));
}

// A poll that never ran is due at once.
bool poll_due(const Context& c, int polled, const Mux::timeval& last)
{
    // Example: with to_send_request 30000, a poll last run at 0 is due again once now reaches
    // 30000; while `polled` is 0 it is due at any time.
    return !polled || elapsed(c, last) >= c.to_send_request;
}

// A start later than now can only come from a clock that went back: measure
// from now instead of waiting for the clock to catch up.
void rebase(const Context& c, Mux::timeval& start)
{
    if (c.now < start)
        start = c.now;
}

// Example: code 1 gives about 100.008333 MHz, rounded to float.
float frequency_of(uint16_t code)
{
    return float(grid_base + code / grid_steps_per_mhz);
}

// The task state that belongs to a task; none for task 0.
int* task_state(Context& c, int task)
{
    // Each task has its own update state; process reads these to decide the connection state and
    // which task to start next.
    switch (task) {
    case TAVIK7_TASK_GET_ID:
        return &c.update_id;
    case TAVIK7_TASK_GET_ALL_REGS:
        return &c.update_regs;
    case TAVIK7_TASK_SET_FREQ:
        return &c.update_freq;
    case TAVIK7_TASK_SET_SQUELSH:
        return &c.update_squelsh;
    default:
        return nullptr;
    }
}

// A no-op for task 0, so callers may pass c.task whatever it holds.
void set_task_state(Context& c, int task, int value)
{
    if (int* state = task_state(c, task))
        *state = value;
}

// last_send starts the wait-response timer that process checks; the substate makes the next read
// build this task's request.
void start_task(Context& c, int task)
{
    c.last_send = c.now;
    set_task_state(c, task, TAVIK7_UPDATE_SEND);
    c.task = task;
    c.substate = TAVIK7_SUBSTATE_SEND_REQUEST;
}

// Leaves the task's update state as the answer handler or the timeout set it.
void end_task(Context& c)
{
    c.task = TAVIK7_TASK_NONE;
    c.substate = TAVIK7_SUBSTATE_NONE;
}

// Runs only on the first entry into the work state, so requested values start from what the
// station reported, and a frequency or squelch write keeps the station's other bits. The
// initialised flag stops it on later reconnects.
void take_station_values(Context& c)
{
    c.initialised = 1;
    c.req_freq = c.freq;
    c.req_frrs = c.regs.frrs;
    c.req_type_emission = c.type_emission;
    c.req_squelsh = c.squelsh;
    c.req_mr1 = c.regs.mr1;
}

// ---- answers: one handler per function code ----------------------------

void set_error(Context& c, int& kind, int error)
{
    // Every answer writes both the shared last_error, which protocol_error returns, and the error
    // of its own kind; a success writes 0 to both.
    c.last_error = error;
    kind = error;
}

void rx_err_get_id(Context& c, const s_tvk_cmd& cmd)
{
    // Setting update_id to none drops a working connection on the next process call and lets the
    // identity poll start again once it is due.
    c.update_id = TAVIK7_UPDATE_NONE;
    set_error(c, c.last_error_id, cmd.rst_error.error);
}

void rx_err_get_regs(Context& c, const s_tvk_cmd& cmd)
{
    // Setting update_regs to none drops a working connection on the next process call; the next
    // poll then waits for its period.
    c.update_regs = TAVIK7_UPDATE_NONE;
    set_error(c, c.last_error_get_regs, cmd.rst_error.error);
}

bool is_write_task(int task)
{
    return task == TAVIK7_TASK_SET_FREQ || task == TAVIK7_TASK_SET_SQUELSH;
}

void rx_err_set_regs(Context& c, const s_tvk_cmd& cmd)
{
    // Only a running write task loses its need. The requested change is then dropped, not retried,
    // since process starts writes only on "need update".
    if (is_write_task(c.task))
        set_task_state(c, c.task, TAVIK7_UPDATE_NONE);
    set_error(c, c.last_error_set_regs, cmd.rst_error.error);
}

void rx_get_id(Context& c, const s_tvk_cmd& cmd)
{
    // This "was update", together with the registers' "was update", is what moves process into the
    // work state.
    c.update_id = TAVIK7_UPDATE_WAS;
    set_error(c, c.last_error_id, 0);
    c.id = cmd.rst_id;
}

// Register 3 also replaces req_mr1 and the squelch value, so a later squelch write builds on the
// station's current mode bits. Register 5 copies only kf into the request, leaving a requested f
// as set_freq left it. Registers 16..23 go to ad[0..7] and 24..27 to dv[0..3]; 1, 15 and any
// others are ignored here.
void store_register(Context& c, const s_tvk_reg& reg)
{
    s_tavik7_regs& r = c.regs;
    switch (reg.addr) {
    case 0: r.cw = reg.cw.cw; break;
    case 2: r.cntr = reg.cntr.request; break;
    case 3:
        r.mr1 = reg.data;
        c.req_mr1 = reg.data;
        c.squelsh = (reg.data & squelsh_bit) ? 1 : 0;
        break;
    case 4: r.mr2 = reg.data; break;
    case 5:
        r.frrs = reg.frrs;
        c.req_frrs.kf = reg.frrs.kf;
        c.freq = frequency_of(reg.frrs.f);
        break;
    case 6: r.pkm = reg.pkm; break;
    case 7: r.ksw = reg.ksw.kf; break;
    case 8: r.tc = reg.tc; break;
    case 9: r.varu = reg.varu; break;
    case 10: r.sql = reg.sql.sql; break;
    case 11: r.din = reg.data; break;
    case 12: r.dto = reg.data; break;
    case 13: r.strs = reg.data; break;
    case 14: r.pout = reg.data; break;
    default:
        if (reg.addr >= 16 && reg.addr <= 23)
            r.ad[reg.addr - 16] = reg.data;
        else if (reg.addr >= 24 && reg.addr <= 27)
            r.dv[reg.addr - 24] = reg.data;
        break;
    }
}

// The words of a poll answer, register by register from poll_reg_addr;
// register 1 goes with register 0 and 15 is skipped.
void rx_get_regs(Context& c, const s_tvk_cmd& cmd)
{
    // The words are numbered from poll_reg_addr and poll_regs_count, which make_request set when
    // it built the request; decoded against other values they would be stored under the wrong
    // registers.
    c.update_regs = TAVIK7_UPDATE_WAS;
    set_error(c, c.last_error_get_regs, 0);
    // One spare word, so that a 32-bit value at the last index reads zeros.
    uint16_t words[PROTO_TVK_MAX_REGS + 1] = {};
    std::memcpy(words, cmd.rst_get_regs.regs, sizeof cmd.rst_get_regs.regs);
    int number = c.poll_reg_addr;
    // At most PROTO_TVK_MAX_REGS words are read, whatever the poll asked for.
    int count = c.poll_regs_count < PROTO_TVK_MAX_REGS ? c.poll_regs_count : PROTO_TVK_MAX_REGS;
    // The loop stops at the requested register count or at the octets the answer holds, whichever
    // comes first. Example: polling from register 0, register 0 takes two words, so the next step
    // reads register 2 from words[2].
    for (int i = 0, octets = 0; i < count && octets < cmd.rst_get_regs.bytes_count;) {
        s_tvk_reg reg;
        std::memset(&reg, 0, sizeof reg);
        int k = unpack_tvk_reg(&reg, number, &words[i]);
        // A word that unpack_tvk_reg does not take counts as one word, so the loop always moves
        // on.
        if (k > 0)
            store_register(c, reg);
        else
            k = 1;
        i += k;
        number += k;
        octets += 2 * k;
    }
}

// The station confirms a write of `regs_count` registers from `reg_addr`; the
// requested values of registers 5 and 3 are taken as in force by the rule
// below, kept as the station's firmware has always been answered.
void rx_set_regs(Context& c, const s_tvk_cmd& cmd)
{
    if (is_write_task(c.task))
        set_task_state(c, c.task, TAVIK7_UPDATE_WAS);
    set_error(c, c.last_error_set_regs, 0);
    int a = cmd.rst_set_regs.reg_addr;
    int n = cmd.rst_set_regs.regs_count;
    // Example: a write of one register at 5 gives 5 > 4 and 6 >= 5, so the frequency is taken,
    // while 1 + 3 >= 5 fails and mr1 is not; a write of one register at 3 takes mr1 only.
    if (a > 4 && n + 5 >= a) {
        c.regs.frrs.f = c.req_frrs.f;
        c.freq = frequency_of(c.req_frrs.f);
    }
    if (a > 2 && n + 3 >= a) {
        c.regs.mr1 = c.req_mr1;
        c.squelsh = (c.req_mr1 & squelsh_bit) ? 1 : 0;
    }
}

// Maps an answer's function code to its handler.
struct AnswerRow {
    uint8_t func;
    // The tasks whose answer this is: it ends the running task when that is one of them.
    int task_a;
    int task_b;
    void (*handle)(Context&, const s_tvk_cmd&);
};

// The error and success answers of each kind share their tasks; both set-register rows serve both
// write tasks.
const AnswerRow answer_table[] = {
    {RST_ERR_GET_ID, TAVIK7_TASK_GET_ID, TAVIK7_TASK_GET_ID, rx_err_get_id},
    {RST_ERR_GET_REGS, TAVIK7_TASK_GET_ALL_REGS, TAVIK7_TASK_GET_ALL_REGS, rx_err_get_regs},
    {RST_ERR_SET_REGS, TAVIK7_TASK_SET_FREQ, TAVIK7_TASK_SET_SQUELSH, rx_err_set_regs},
    {RST_GET_ID, TAVIK7_TASK_GET_ID, TAVIK7_TASK_GET_ID, rx_get_id},
    {RST_GET_REGS, TAVIK7_TASK_GET_ALL_REGS, TAVIK7_TASK_GET_ALL_REGS, rx_get_regs},
    {RST_SET_REGS, TAVIK7_TASK_SET_FREQ, TAVIK7_TASK_SET_SQUELSH, rx_set_regs},
};

void apply_answer(Context& c, const s_tvk_cmd& cmd)
{
    // An unknown function code changes nothing. An answer for a task other than the running one is
    // still applied but leaves the running task going; ends_running is taken before the handler
    // runs.
    for (const AnswerRow& row : answer_table) {
        if (row.func != cmd.msgFunc)
            continue;
        bool ends_running = c.task == row.task_a || c.task == row.task_b;
        row.handle(c, cmd);
        if (ends_running)
            end_task(c);
        return;
    }
}

// ---- requests ----------------------------------------------------------------

// Builds the running task's request in tx_cmd: 0, or the status of a request
// that cannot be built.
int make_request(Context& c)
{
    // Every request carries the station address; the header serves only the two register writes.
    s_tvk_cmd& tx = c.tx_cmd;
    tx.msgAddr = station_address(c);
    s_proto_tvk_header header{station_address(c), CTL_SET_REGS, 0};
    s_tvk_reg reg;
    std::memset(&reg, 0, sizeof reg);
    switch (c.task) {
    case TAVIK7_TASK_GET_ID:
        tx.msgFunc = CTL_GET_ID;
        return 0;
    case TAVIK7_TASK_GET_ALL_REGS:
        // A poll always covers registers 0..27; these fields also number the words of the answer
        // in rx_get_regs.
        c.poll_reg_addr = 0;
        c.poll_regs_count = 28;
        tx.msgFunc = CTL_GET_REGS;
        tx.ctl_get_regs.reg_addr = c.poll_reg_addr;
        tx.ctl_get_regs.regs_count = c.poll_regs_count;
        return 0;
    case TAVIK7_TASK_SET_FREQ:
        reg.addr = 5;
        reg.frrs = c.req_frrs;
        // Sends the requested frrs, whose kf set_freq copied from the station's last register 5.
        return pack_tvk_reg(&tx, &header, &reg);
    case TAVIK7_TASK_SET_SQUELSH:
        reg.addr = 3;
        // Sends the whole requested mr1 word, so its bits other than squelch go back as they were
        // last read from the station.
        reg.data = c.req_mr1;
        return pack_tvk_reg(&tx, &header, &reg);
    default:
        // Task 0 has no request.
        return PROTO_TVK_CONVERT_ERROR;
    }
}

// ---- status text -------------------------------------------------------------

const char* name_of(const s_proto_tvk_name* table, int id)
{
    // An unknown value gives an empty name, so %s always receives a string.
    const char* name = proto_tvk_find_name_by_id(table, id);
    return name ? name : "";
}

// The control section shows requested values and the radio section what the station reported; the
// result is what TvkText::length gives for all the added text.
int build_status(const Context& c, char* buffer, int size)
{
    TvkText t(buffer, size);
    // Prints the value's name followed by the value itself, for example "work(1)".
    auto named = [&t](const char* format, const s_proto_tvk_name* table, int value) {
        t.add(format, name_of(table, value), value);
    };
    t.add("\nShow Tavik 7 status:\n");
    t.add("         Control :\n");
    t.add("      radio addr : %d,\n", int(c.radio_addr));
    t.add(" TO send request : %" PRId64 ",\n", c.to_send_request);
    t.add("TO wait response : %" PRId64 ",\n", c.to_wait_response);
    named("           state : %s(%d),\n", proto_tvk_state, c.state);
    named("            task : %s(%d),\n", proto_tvk_task, c.task);
    named("     update freq : %s(%d),\n", proto_tvk_task_state, c.update_freq);
    named("  update squelsh : %s(%d),\n", proto_tvk_task_state, c.update_squelsh);
    named("       update id : %s(%d),\n", proto_tvk_task_state, c.update_id);
    named("     update regs : %s(%d),\n", proto_tvk_task_state, c.update_regs);
    named("      last error : %s(%d),\n", proto_tvk_error, c.last_error);
    named("    last error id: %s(%d),\n", proto_tvk_error, c.last_error_id);
    named("last error get regs: %s(%d),\n", proto_tvk_error, c.last_error_get_regs);
    named("last error set regs: %s(%d),\n", proto_tvk_error, c.last_error_set_regs);
    named("      last error : %s(%d),\n", proto_tvk_error, c.last_error);
    t.add("       freq, MHz : %5.6f,\n", double(c.req_freq));
    t.add("[frrs]        kf : %d,\n", c.req_frrs.kf);
    t.add("[frrs]         f : %d,\n", c.req_frrs.f);
    named("         squelsh : %s(%d),\n", proto_tvk_squelsh, c.req_squelsh);
    t.add("[mr1]        reg : 0x%04X,\n", c.req_mr1);
    t.add("\n         Radio :\n");
    t.add("       freq, MHz : %5.6f,\n", double(c.freq));
    t.add("[id]          id : %d,\n", c.id.id);
    t.add("[id]     poweron : 0x%02X,\n", c.id.poweron);
    t.add("[id]     flag_tx : %d,\n", c.id.flag_tx);
    t.add("[id]     flag_rx : %d,\n", c.id.flag_rx);
    named("[id]      flag_p : %s(%d),\n", proto_tvk_transmiter, c.id.flag_p);
    t.add("[id]     flag_ak : %d,\n", c.id.flag_ak);
    t.add("[id]     version : %d.%d,\n", c.id.version_major, c.id.version_minor);
    t.add("[cw]          cw : %" PRIu32 ",\n", c.regs.cw);
    t.add("[cntr]   request : %d,\n", c.regs.cntr);
    named("         squelsh : %s(%d),\n", proto_tvk_squelsh, c.squelsh);
    t.add("[mr1]        mr1 : 0x%04X,\n", c.regs.mr1);
    t.add("[mr2]        mr2 : 0x%04X,\n", c.regs.mr2);
    t.add("[frrs]        kf : %d,\n", c.regs.frrs.kf);
    t.add("[frrs]         f : %d,\n", c.regs.frrs.f);
    // The 5 W model reports its power in tenths of a watt.
    t.add("[pkm]   power, W : %d,\n", c.id.flag_p == 0 ? c.regs.pkm.power / 10 : c.regs.pkm.power);
    t.add("[pkm]      kfamp : %d,\n", c.regs.pkm.kfamp);
    t.add("[ksw]         kf : %d,\n", c.regs.ksw);
    t.add("[tc]      tki, C : %d,\n", c.regs.tc.tki);
    t.add("[tc]       tr, C : %d,\n", c.regs.tc.tr);
    named("[varu]        kf : %s(%d),\n", proto_tvk_aru, c.regs.varu.kf);
    t.add("[varu]      v, V : %d,\n", c.regs.varu.v);
    named("[sql]        sql : %s(%d),\n", proto_tvk_sql, c.regs.sql);
    t.add("[din]            : 0x%04X,\n", c.regs.din);
    t.add("[dto]            : 0x%04X,\n", c.regs.dto);
    t.add("[strs]           : 0x%04X,\n", c.regs.strs);
    t.add("[pout]           : 0x%04X,\n", c.regs.pout);
    // The ad lines are numbered from 0 and the dv lines from 1.
    for (int i = 0; i < 8; ++i)
        t.add("[ad%d]            : 0x%04X,\n", i, c.regs.ad[i]);
    for (int i = 1; i <= 4; ++i)
        t.add("[dv%d]            : 0x%04X,\n", i, c.regs.dv[i - 1]);
    return t.length();
}

// Writes all of `text` unless the descriptor fails; a non-blocking one that
// is full drops the rest rather than stall the caller.
void write_all(int fd, const std::string& text)
{
    size_t at = 0;
    while (at < text.size()) {
        // A write interrupted by a signal is retried; zero octets written or any other error ends
        // the loop with the rest unsent.
        ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        if (n > 0)
            at += size_t(n);
        else if (!(n < 0 && errno == EINTR))
            return;
    }
}

} // namespace

// Positive timeouts set before open are kept. set_freq accepts 100..500 MHz, subject to the
// register's code range, and -1 in the squelch and emission fields means not known yet.
int tavik7_radio_control_open(void* context)
{
    Context* c = context_of(context);
    if (!c)
        return 0;
    if (c->to_wait_response <= 0)
        c->to_wait_response = default_wait_response;
    if (c->to_send_request <= 0)
        c->to_send_request = default_send_request;
    c->freq_min = 100.0f;
    c->freq_max = 500.0f;
    c->freq_step = 0.008333f;
    c->state = TAVIK7_STATE_NO_CONNECTION;
    c->substate = TAVIK7_SUBSTATE_NONE;
    c->task = TAVIK7_TASK_NONE;
    c->now = Mux::timeval();
    c->last_error = 0;
    c->update_freq = TAVIK7_UPDATE_NONE;
    c->update_squelsh = TAVIK7_UPDATE_NONE;
    c->last_error_set_regs = 0;
    c->initialised = 0;
    c->req_freq = 0.0f;
    c->req_squelsh = -1;
    c->req_type_emission = -1;
    c->req_frrs = s_tvk_frrs{0, 0};
    c->req_mr1 = 0;
    c->update_id = TAVIK7_UPDATE_NONE;
    c->last_error_id = 0;
    c->last_id_poll = Mux::timeval();
    c->id_polled = 0;
    c->update_regs = TAVIK7_UPDATE_NONE;
    c->last_error_get_regs = 0;
    c->last_regs_poll = Mux::timeval();
    c->regs_polled = 0;
    c->freq = 0.0f;
    c->squelsh = -1;
    c->type_emission = -1;
    // The channel is opened in controller mode for the 8-bit station address.
    proto_tvk_chan_open(&c->chan, station_address(*c), PROTO_MODE_TVK_CONTROLER);
    return 0;
}

int tavik7_radio_control_close(void* context)
{
    if (Context* c = context_of(context))
        proto_tvk_chan_close(&c->chan);
    return 0;
}

// Call on every tick with the current time; all timing inside is measured against this now.
int tavik7_radio_control_process(void* context, const Mux::timeval& now)
{
    Context* c = context_of(context);
    if (!c)
        return 0;
    c->now = now;
    // Each start is pulled back to now if the clock went back, so timeouts and poll periods are
    // measured from now.
    rebase(*c, c->last_send);
    rebase(*c, c->last_id_poll);
    rebase(*c, c->last_regs_poll);

    switch (c->state) {
    case TAVIK7_STATE_NO_CONNECTION:
        // The identity poll runs only while unconnected, with no task running and no identity in
        // hand.
        if (c->task == TAVIK7_TASK_NONE && c->update_id == TAVIK7_UPDATE_NONE
            && poll_due(*c, c->id_polled, c->last_id_poll)) {
            c->last_id_poll = c->now;
            c->id_polled = 1;
            start_task(*c, TAVIK7_TASK_GET_ID);
        }
        // Work needs both an identity answer and a register poll answer, each with success.
        if (c->update_regs == TAVIK7_UPDATE_WAS && c->update_id == TAVIK7_UPDATE_WAS) {
            c->state = TAVIK7_STATE_WORK;
            if (!c->initialised)
                take_station_values(*c);
        }
        break;
    case TAVIK7_STATE_WORK:
        // Either state turning to none, from an error answer or a timeout, drops the connection.
        if (c->update_regs == TAVIK7_UPDATE_NONE || c->update_id == TAVIK7_UPDATE_NONE)
            c->state = TAVIK7_STATE_NO_CONNECTION;
        break;
    default:
        c->state = TAVIK7_STATE_NO_CONNECTION;
        break;
    }

    // These checks run in order and each needs an idle task, so at most one task starts per call:
    // a due register poll before a frequency write, and that before a squelch write.
    if (c->task == TAVIK7_TASK_NONE && c->update_regs != TAVIK7_UPDATE_SEND
        && (poll_due(*c, c->regs_polled, c->last_regs_poll) || c->update_regs == TAVIK7_UPDATE_NEED)) {
        c->last_regs_poll = c->now;
        c->regs_polled = 1;
        start_task(*c, TAVIK7_TASK_GET_ALL_REGS);
    }
    if (c->task == TAVIK7_TASK_NONE && c->update_freq == TAVIK7_UPDATE_NEED) {
        start_task(*c, TAVIK7_TASK_SET_FREQ);
        // A register poll follows the write to read back what the station took; it starts once the
        // write has ended.
        c->update_regs = TAVIK7_UPDATE_NEED;
    }
    if (c->task == TAVIK7_TASK_NONE && c->update_squelsh == TAVIK7_UPDATE_NEED) {
        start_task(*c, TAVIK7_TASK_SET_SQUELSH);
        c->update_regs = TAVIK7_UPDATE_NEED;
    }
    // On timeout the task is abandoned and its state set to none. For the identity or the poll
    // this drops the connection, and for a write the change is dropped. The substate stays "TO
    // request" until the next task starts, so read sends nothing in the meantime.
    if (c->substate == TAVIK7_SUBSTATE_WAIT_RESPONSE && elapsed(*c, c->last_send) >= c->to_wait_response) {
        c->substate = TAVIK7_SUBSTATE_TO_REQUEST;
        set_task_state(*c, c->task, TAVIK7_UPDATE_NONE);
        c->task = TAVIK7_TASK_NONE;
    }
    return 0;
}

// Returns the number of octets put in the buffer for a request, 0 when there is nothing to send,
// or a nonzero status.
int tavik7_radio_control_read(void* context, void* buffer, int size)
{
    Context* c = context_of(context);
    if (!c || !buffer || size < 1)
        return 0;
    // Both commands are cleared first, so a stale command from an earlier call is never checked.
    tvk_cmd_clear(c->tx_cmd);
    tvk_cmd_clear(c->rx_cmd);
    if (c->substate != TAVIK7_SUBSTATE_SEND_REQUEST)
        return 0;
    int status = make_request(*c);
    if (status != 0) {
        // A request that cannot be built would hold the task in "send
        // request" for good and stop every poll: the task ends instead.
        set_task_state(*c, c->task, TAVIK7_UPDATE_NONE);
        end_task(*c);
        return status;
    }
    // Octets of a frame that never completed belong to an exchange that is
    // over; left in front of the coming answer they would hold it back.
    proto_tvk_chan_drop_input(&c->chan);
    proto_tvk_chan_write_output(&c->chan, &c->tx_cmd, 1);
    int n = proto_tvk_chan_read_input(&c->chan, static_cast<uint8_t*>(buffer), size);
    int taken = proto_tvk_chan_read_written_output(&c->chan, &c->rx_cmd, 1);
    // Only a request the channel took with status 0 starts the wait. Otherwise the substate stays
    // "send request", and the next read builds the request again.
    if (taken == 1 && c->rx_cmd.msgStatus == 0) {
        c->last_send = c->now;
        c->substate = TAVIK7_SUBSTATE_WAIT_RESPONSE;
        // Noise at the head of the answer may announce a frame that never
        // comes; knowing the answer, the channel hunts past it.
        proto_tvk_chan_await(&c->chan, &c->tx_cmd);
        return n;
    }
    return taken == 1 ? c->rx_cmd.msgStatus : 0;
}

// Takes octets from the station in pieces of any size; it always returns 0.
int tavik7_radio_control_write(void* context, const void* octets, int count)
{
    Context* c = context_of(context);
    if (!c || !octets || count < 1)
        return 0;
    tvk_cmd_clear(c->tx_cmd);
    tvk_cmd_clear(c->rx_cmd);
    // Answers with a nonzero status are still read out but not applied.
    proto_tvk_chan_write_input(&c->chan, static_cast<const uint8_t*>(octets), count);
    // Every answer the octets held is applied now: one left queued would wait
    // for the next octets from the station, which may never come.
    while (proto_tvk_chan_read_output(&c->chan, &c->rx_cmd, 1) == 1)
        if (c->rx_cmd.msgStatus == 0)
            apply_answer(*c, c->rx_cmd);
    return 0;
}

// Writes the status text into the caller's buffer and returns build_status's length.
int tavik7_radio_control_show(void* context, char* buffer, int size)
{
    Context* c = context_of(context);
    if (!c || !buffer || size < 1)
        return 0;
    return build_status(*c, buffer, size);
}

int tavik7_radio_control_showfd(void* context, int fd)
{
    Context* c = context_of(context);
    if (!c)
        return 0;
    // The text goes into the context's own buffer, which is cleared first so that it ends in
    // zeros.
    std::memset(c->text, 0, sizeof c->text);
    build_status(*c, c->text, TAVIK7_TEXT_SIZE);
    std::string out;
    size_t length = std::strlen(c->text);
    // Each "%%" pair becomes one "%", undoing the escaping in the name tables. The result is the
    // length before this collapsing, not the number of octets written.
    for (size_t i = 0; i < length; ++i) {
        out += c->text[i];
        if (c->text[i] == '%' && c->text[i + 1] == '%')
            ++i;
    }
    write_all(fd, out);
    return int(length);
}

int tavik7_radio_control_protocol_error(void* context)
{
    Context* c = context_of(context);
    // The error code of the latest answer of any kind, 0 after a success.
    return c ? c->last_error : 0;
}

int tavik7_radio_control_hardware_error(void* context)
{
    Context* c = context_of(context);
    // A hardware fault is reported only while connected and when any of the four dv registers is
    // nonzero.
    if (!c || c->state != TAVIK7_STATE_WORK)
        return 0;
    for (uint16_t dv : c->regs.dv)
        if (dv != 0)
            return 1;
    return 0;
}

int tavik7_radio_control_isconnected(void* context)
{
    Context* c = context_of(context);
    return c && c->state == TAVIK7_STATE_WORK ? 1 : 0;
}

int tavik7_radio_control_set_freq(void* context, float mhz)
{
    Context* c = context_of(context);
    // The negated test also turns away NaN.
    if (!c || !(mhz >= c->freq_min && mhz <= c->freq_max))
        return 0;
    // The two codes on either side of the frequency, the nearer one taken (the
    // lower on a tie).
    long lo = long(std::floor((mhz - float(grid_base)) * float(grid_steps_per_mhz)));
    long hi = lo + 1;
    float flo = float(grid_base + double(lo) / grid_steps_per_mhz);
    float fhi = float(grid_base + double(hi) / grid_steps_per_mhz);
    bool take_hi = mhz - flo > fhi - mhz;
    long code = take_hi ? hi : lo;
    // Register 5 holds 13 bits: a higher code would tune the station to an
    // unrelated frequency, so such a frequency is out of range.
    if (code < 0 || code > TVK_FRRS_F_MAX)
        return 0;
    // kf comes from the station's last register 5, and req_freq is the grid frequency, not the
    // argument; process starts the write.
    c->req_frrs.kf = c->regs.frrs.kf;
    c->req_frrs.f = uint16_t(code);
    c->req_freq = take_hi ? fhi : flo;
    c->update_freq = TAVIK7_UPDATE_NEED;
    // Returns 0 whether or not the frequency was accepted.
    return 0;
}

float tavik7_radio_control_get_freq(void* context)
{
    Context* c = context_of(context);
    // The station-reported frequency, which changes only with a register 5 answer or a confirmed
    // write.
    return c ? c->freq : 0.0f;
}

int tavik7_radio_control_set_sql(void* context, int squelsh)
{
    Context* c = context_of(context);
    if (!c)
        return 0;
    // 1 sets and 0 clears the squelch bit; any other value leaves req_mr1 as it is but still
    // schedules a write of it.
    c->req_squelsh = squelsh;
    if (squelsh == 1)
        c->req_mr1 |= squelsh_bit;
    else if (squelsh == 0)
        c->req_mr1 &= uint16_t(~squelsh_bit);
    c->update_squelsh = TAVIK7_UPDATE_NEED;
    return 0;
}

int tavik7_radio_control_get_sql(void* context)
{
    Context* c = context_of(context);
    // -1 until the station's register 3 has been read.
    return c ? c->squelsh : -1;
}

int tavik7_radio_control_set_type_emission(void* context, int type)
{
    // The value is only recorded; no task sends the emission type.
    if (Context* c = context_of(context))
        c->req_type_emission = type;
    return 0;
}

int tavik7_radio_control_get_type_emission(void* context)
{
    Context* c = context_of(context);
    // Returns the station-side field, which open sets to -1.
    return c ? c->type_emission : -1;
}
