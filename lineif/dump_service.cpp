// Dumps of the P1, hardware-state, information, debug and test records.

#include "lineif/dump.h"
#include "lineif/dump_text.h"

namespace lineif {

using dump::Text;

// dump::record returns 0 when the buffer or the record is null or size is below 1. Otherwise
// sprintf_dummy writes the header and the body's lines follow. The result is the full length of
// the text even when it did not fit, so a result of size or more means the buffer was too small.
int sprintf_p1_packet(char* buffer, long size, const s_data_cmd* r, int flags)
{
    return dump::record(buffer, size, r, flags, [](Text& t, const s_data_cmd* r) {
        const s_p1& p = r->payload.p1;
        t.line("p1.payload_size: %d,\n", int(p.payload_size));
        // At most P1_PAYLOAD_SIZE elements are listed, so a payload_size above the array's
        // capacity shows its raw count on the line above but never reads past the array. A
        // payload_size of 0 gives the heading alone.
        t.byte_elements("p1.payload : \n", p.payload, p.payload_size, P1_PAYLOAD_SIZE);
    });
}

int sprintf_analog_hw_state(char* buffer, long size, const s_data_cmd* r, int flags)
{
    return dump::record(buffer, size, r, flags, [](Text& t, const s_data_cmd* r) {
        const s_ahw_state& s = r->payload.ahw_state;
        t.line("ahw_state.processor_load: %d,\n", s.processor_load);
        t.line("ahw_state.voltage_primary_power: %d,\n", s.voltage_primary_power);
        t.line("ahw_state.voltage_secondary_power: %d,\n", s.voltage_secondary_power);
        // fixed takes these counts as given, with no clamp, so each must not exceed the length of
        // its array: 2, 4, 13 and 13 lines are printed whatever the record holds.
        t.fixed("ahw_state.fault_power : \n", s.fault_power, 2);
        t.fixed("ahw_state.fault_interface : \n", s.fault_interface, 4);
        t.fixed("ahw_state.lose_sound : \n", s.lose_sound, 13);
        t.fixed("ahw_state.fault_sound : \n", s.fault_sound, 13);
    });
}

int sprintf_digital_hw_state(char* buffer, long size, const s_data_cmd* r, int flags)
{
    return dump::record(buffer, size, r, flags, [](Text& t, const s_data_cmd* r) {
        const s_dhw_state& s = r->payload.dhw_state;
        t.fixed("dhw_state.fault_power : \n", s.fault_power, 2);
        t.fixed("dhw_state.fault_codec : \n", s.fault_codec, 3);
        t.fixed("dhw_state.fault_line : \n", s.fault_line, 3);
    });
}

int sprintf_get_info(char* buffer, long size, const s_data_cmd* r, int flags)
{
    return dump::record(buffer, size, r, flags, [](Text& t, const s_data_cmd* r) {
        t.line("get_info.request_code: %d,\n", r->payload.get_info.request_code);
    });
}

int sprintf_digital_set_info(char* buffer, long size, const s_data_cmd* r, int flags)
{
    return dump::record(buffer, size, r, flags, [](Text& t, const s_data_cmd* r) {
        const s_digital_set_info& s = r->payload.digital_set_info;
        // The request code is always printed, and the power line follows only for codes 1 to 3, so
        // code 0 or 4 gives a single line.
        t.line("digital_set_info.request_code: %d,\n", s.request_code);
        // Request codes 1 to 3 ask for the echo estimate of a 2-wire line.
        if (s.request_code >= 1 && s.request_code <= 3)
            t.line("digital_set_info.echo_power.power: %4.4f,\n", double(s.echo_power.power));
    });
}

int sprintf_debug_msg(char* buffer, long size, const s_data_cmd* r, int flags)
{
    return dump::record(buffer, size, r, flags, [](Text& t, const s_data_cmd* r) {
        const s_debug& d = r->payload.debug;
        // msg_size is a byte, so at most 255 bytes: the text always ends in a zero.
        char text[256];
        // Zeroing first leaves the bytes after the copied message as terminators for %s, so d.msg
        // itself need not end in a zero.
        std::memset(text, 0, sizeof text);
        // Copies the smaller of msg_size and BLOCK_SIZE bytes. A zero byte inside the message ends
        // the printed text early, while the msg_size line still shows the full count.
        std::memcpy(text, d.msg, Text::clamp(d.msg_size, BLOCK_SIZE));
        t.line("debug.msg_size: %d,\n", d.msg_size);
        t.line("debug.msg     : %s,\n", text);
    });
}

int sprintf_set_debug(char* buffer, long size, const s_data_cmd* r, int flags)
{
    return dump::record(buffer, size, r, flags, [](Text& t, const s_data_cmd* r) {
        t.line("set_debug.debug_num: %d,\n", r->payload.set_debug.debug_num);
    });
}

int sprintf_show_debug(char* buffer, long size, const s_data_cmd* r, int flags)
{
    return dump::record(buffer, size, r, flags, [](Text& t, const s_data_cmd* r) {
        t.line("show_debug.trace_num: %d,\n", r->payload.show_debug.trace_num);
    });
}

int sprintf_service_command(char* buffer, long size, const s_data_cmd* r, int flags)
{
    return dump::record(buffer, size, r, flags, [](Text& t, const s_data_cmd* r) {
        t.line("service_command.command: %d,\n", r->payload.service_command.command);
    });
}

int sprintf_test_config(char* buffer, long size, const s_data_cmd* r, int flags)
{
    return dump::record(buffer, size, r, flags, [](Text& t, const s_data_cmd* r) {
        const s_test_config& c = r->payload.test_config;
        t.line("test_config.test_mode: %d,\n", c.test_mode);
        t.line("test_config.payload_size: %d,\n", int(c.payload_size));
        // Clamped to BLOCK_SIZE like the P1 payload: for example, payload_size 5 lists elements
        // [0] to [4].
        t.byte_elements("test_config.payload : \n", c.payload, c.payload_size, BLOCK_SIZE);
    });
}

int sprintf_test_keep_alive(char* buffer, long size, const s_data_cmd* r, int flags)
{
    return dump::record(buffer, size, r, flags, [](Text& t, const s_data_cmd* r) {
        t.line("tst_keep_alive.id        : %d,\n", r->payload.tst_keep_alive.id);
        t.line("tst_keep_alive.test_mode : %d,\n", r->payload.tst_keep_alive.test_mode);
    });
}

} // namespace lineif
