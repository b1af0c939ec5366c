#ifndef KELVORD_LINEIF_DUMP_H
#define KELVORD_LINEIF_DUMP_H

// Text dumps of line-interface records, for logs and for comparing records.
//
// Every record dump has one signature and one contract:
//   - a null buffer or record, or a size below 1: 0, nothing written;
//   - otherwise the whole buffer (size bytes) is cleared, the header lines of
//     sprintf_dummy are written, then the dump's own lines, each appended at
//     the end of the text so far;
//   - the result is the length of the whole text, whether or not it fitted.
// A line gets the room left (size - length so far): at most room - 1 of its
// characters and a NUL; once the length so far reaches size nothing more is
// written. A result of size or more thus means the text was cut, the buffer
// holding its first size - 1 characters and a NUL.
//
// flags bit 0 adds the cmdStatus and msgSeqNum lines to the header; bit 1
// prints msgID (and cmdStatus) by name where the name tables hold one.
//
// Counts carried by a record (channels, gains, pattern, payload bytes) are
// clamped to the capacity of the array they count: the count line shows the
// record's value, the element lines stop at the array's end.

#include "lineif/record.h"

#include <cstdint>

namespace lineif {

using proto_sprintf_function = int (*)(char* buffer, long size, const s_data_cmd* record, int flags);

struct s_proto_sprintf_entry {
    std::uint16_t msgID;
    proto_sprintf_function function;
};

constexpr int PROTO_SPRINTF_TABLE_SIZE = 61;
extern const s_proto_sprintf_entry proto_sprintf_table[PROTO_SPRINTF_TABLE_SIZE];

// Renders the record through the dump of its msgID after clearing the whole
// buffer; 0 for a null buffer or record, a size below 1, or an id without a
// dump (GW_GET_NUMBER, GW_REMOTE_KEEP_ALIVE, DLI_SET_NUMBER).
int sprintf_data_cmd(char* buffer, long size, const s_data_cmd* record, int flags);

// 0 when both records render to the same text (flags 0, so cmdStatus and
// msgSeqNum take no part); otherwise the difference of the reported lengths
// (b's - a's), or when those agree the sign of the first differing byte;
// -1 when either is null. Renders into two process-wide buffers: one
// comparison at a time.
int cmp_data_cmd(const s_data_cmd* a, const s_data_cmd* b);

// ---- identity, keep-alive, command and state ----
int sprintf_dummy(char* buffer, long size, const s_data_cmd* record, int flags);
int sprintf_keep_alive(char* buffer, long size, const s_data_cmd* record, int flags);
int sprintf_id(char* buffer, long size, const s_data_cmd* record, int flags);
int sprintf_get_config(char* buffer, long size, const s_data_cmd* record, int flags);
int sprintf_analog_keep_alive(char* buffer, long size, const s_data_cmd* record, int flags);
int sprintf_digital_keep_alive(char* buffer, long size, const s_data_cmd* record, int flags);
int sprintf_channel(char* buffer, long size, const s_data_cmd* record, int flags);
int sprintf_radio_command(char* buffer, long size, const s_data_cmd* record, int flags);
int sprintf_rs485_cmd(char* buffer, long size, const s_data_cmd* record, int flags);
int sprintf_rs485_status(char* buffer, long size, const s_data_cmd* record, int flags);
int sprintf_select_channel(char* buffer, long size, const s_data_cmd* record, int flags);
int sprintf_bss_quality(char* buffer, long size, const s_data_cmd* record, int flags);
int sprintf_ggs_command(char* buffer, long size, const s_data_cmd* record, int flags);
int sprintf_ggs_state(char* buffer, long size, const s_data_cmd* record, int flags);
int sprintf_ggs_digital_state(char* buffer, long size, const s_data_cmd* record, int flags);
int sprintf_dcon_command(char* buffer, long size, const s_data_cmd* record, int flags);
int sprintf_dcon_state(char* buffer, long size, const s_data_cmd* record, int flags);
int sprintf_dcon_digital_command(char* buffer, long size, const s_data_cmd* record, int flags);
int sprintf_dcon_digital_state(char* buffer, long size, const s_data_cmd* record, int flags);
int sprintf_rad_command(char* buffer, long size, const s_data_cmd* record, int flags);
int sprintf_rad_state(char* buffer, long size, const s_data_cmd* record, int flags);
int sprintf_rad_digital_command(char* buffer, long size, const s_data_cmd* record, int flags);
int sprintf_rad_digital_state(char* buffer, long size, const s_data_cmd* record, int flags);
int sprintf_rad_analog_command(char* buffer, long size, const s_data_cmd* record, int flags);
int sprintf_rad_analog_state(char* buffer, long size, const s_data_cmd* record, int flags);

// ---- configuration ----
// GW_SET_CONFIG: the analog board's dump for dstAddr bit 3, else the digital
// board's for bit 2, else the header alone.
int sprintf_config(char* buffer, long size, const s_data_cmd* record, int flags);
int sprintf_analog_config(char* buffer, long size, const s_data_cmd* record, int flags);
int sprintf_digital_config(char* buffer, long size, const s_data_cmd* record, int flags);

// The signalling settings of one GGS channel of type 1..13 under a prefix,
// written at the start of the buffer without clearing it or a header; 0 and
// nothing written for a null buffer, settings or prefix, a size below 1 or
// another type. The result is the length of the lines, fitted or not.
int sprintf_ggs_analog_channel(char* buffer, long size, const u_ggs_analog_channel* settings, int type,
                               const char* prefix);
int sprintf_ggs_digital_channel(char* buffer, long size, const u_ggs_digital_channel* settings, int type,
                                const char* prefix);

// ---- P1, hardware state, information, debug and test ----
int sprintf_p1_packet(char* buffer, long size, const s_data_cmd* record, int flags);
int sprintf_analog_hw_state(char* buffer, long size, const s_data_cmd* record, int flags);
int sprintf_digital_hw_state(char* buffer, long size, const s_data_cmd* record, int flags);
int sprintf_get_info(char* buffer, long size, const s_data_cmd* record, int flags);
int sprintf_digital_set_info(char* buffer, long size, const s_data_cmd* record, int flags);
int sprintf_debug_msg(char* buffer, long size, const s_data_cmd* record, int flags);
int sprintf_set_debug(char* buffer, long size, const s_data_cmd* record, int flags);
int sprintf_show_debug(char* buffer, long size, const s_data_cmd* record, int flags);
int sprintf_service_command(char* buffer, long size, const s_data_cmd* record, int flags);
int sprintf_test_config(char* buffer, long size, const s_data_cmd* record, int flags);
int sprintf_test_keep_alive(char* buffer, long size, const s_data_cmd* record, int flags);

} // namespace lineif

#endif
