// The dump entry point, its table, and the comparison of records by text.

#include "lineif/dump.h"

#include <cstring>

namespace lineif {

// One entry per message id except GW_GET_NUMBER, GW_REMOTE_KEEP_ALIVE and
// DLI_SET_NUMBER, which print nothing.
const s_proto_sprintf_entry proto_sprintf_table[PROTO_SPRINTF_TABLE_SIZE] = {
    {GW_GET_ID, sprintf_dummy},
    {GW_KEEP_ALIVE, sprintf_keep_alive},
    {GW_SET_CONFIG, sprintf_config},
    {GW_GET_CONFIG, sprintf_dummy},
    {GW_RAD_PTT_ON, sprintf_radio_command},
    {GW_RAD_PTT_OFF, sprintf_dummy},
    {GW_RAD_SH_ON, sprintf_dummy},
    {GW_RAD_SH_OFF, sprintf_dummy},
    {GW_RAD_BSS_ON, sprintf_dummy},
    {GW_RAD_BSS_OFF, sprintf_dummy},
    {GW_RAD_RS485_CMD, sprintf_rs485_cmd},
    {GW_RAD_RX_ON, sprintf_dummy},
    {GW_RAD_RX_OFF, sprintf_dummy},
    {GW_RAD_RST_ON, sprintf_dummy},
    {GW_RAD_RST_OFF, sprintf_dummy},
    {GW_RAD_AUX_ON, sprintf_dummy},
    {GW_RAD_AUX_OFF, sprintf_dummy},
    {GW_RAD_SELECT_CHANNEL, sprintf_select_channel},
    {GW_GGS_COMMAND, sprintf_ggs_command},
    {GW_GGS_STATE, sprintf_ggs_state},
    {GW_DCON_COMMAND, sprintf_dcon_command},
    {GW_DCON_STATE, sprintf_dcon_state},
    {GW_RAD_COMMAND, sprintf_rad_command},
    {GW_RAD_STATE, sprintf_rad_state},
    {GW_TEST, sprintf_test_config},
    {GW_CLIENT_P1, sprintf_p1_packet},
    {GW_SET_DEBUG, sprintf_set_debug},
    {GW_SHOW_DEBUG, sprintf_show_debug},
    {GW_GET_INFO, sprintf_get_info},
    {GW_SERVICE_CMD, sprintf_service_command},
    {DLI_SET_ID, sprintf_id},
    {DLI_KEEP_ALIVE, sprintf_digital_keep_alive},
    {DLI_GET_CONFIG, sprintf_get_config},
    {DLI_SET_CONFIG, sprintf_digital_config},
    {DLI_RAD_BSS_QUAL, sprintf_bss_quality},
    {DLI_RAD_LINK_ERR, sprintf_dummy},
    {DLI_RAD_SELECT_CHANNEL, sprintf_select_channel},
    {DLI_GGS_COMMAND, sprintf_ggs_command},
    {DLI_GGS_STATE, sprintf_ggs_digital_state},
    {DLI_DCON_COMMAND, sprintf_dcon_digital_command},
    {DLI_DCON_STATE, sprintf_dcon_digital_state},
    {DLI_RAD_COMMAND, sprintf_rad_digital_command},
    {DLI_RAD_STATE, sprintf_rad_digital_state},
    {DLI_DEBUG, sprintf_debug_msg},
    {DLI_TEST_KEEP_ALIVE, sprintf_test_keep_alive},
    {DLI_SERVER_P1, sprintf_p1_packet},
    {DLI_HW_STATE, sprintf_digital_hw_state},
    {DLI_SET_INFO, sprintf_digital_set_info},
    {ALI_SET_ID, sprintf_id},
    {ALI_KEEP_ALIVE, sprintf_analog_keep_alive},
    {ALI_GET_CONFIG, sprintf_get_config},
    {ALI_SET_CONFIG, sprintf_analog_config},
    {ALI_RAD_RS485_STS, sprintf_rs485_status},
    {ALI_RAD_COMMAND, sprintf_rad_analog_command},
    {ALI_RAD_STATE, sprintf_rad_analog_state},
    {ALI_GGS_COMMAND, sprintf_ggs_command},
    {ALI_GGS_STATE, sprintf_ggs_state},
    {ALI_DEBUG, sprintf_debug_msg},
    {ALI_HW_STATE, sprintf_analog_hw_state},
    {ALI_TEST_KEEP_ALIVE, sprintf_test_keep_alive},
    {ALI_SERVER_P1, sprintf_p1_packet},
};

// Looks up record->msgID in proto_sprintf_table and returns whatever that entry's formatter
// returns, passing buffer, size and flags through unchanged. It returns 0 without calling anything
// when buffer or record is null, when size is below 1, when no entry carries the id, or when the
// entry's function pointer is null. In every case past the guard the whole buffer has been zeroed,
// so an unmatched id leaves an empty string.
int sprintf_data_cmd(char* buffer, long size, const s_data_cmd* record, int flags)
{
    if (buffer == nullptr || record == nullptr || size < 1)
        return 0;
    std::memset(buffer, 0, std::size_t(size));
    // Linear scan in table order; only the first entry whose msgID matches is used, so a
    // duplicated id would reach just its earlier formatter.
    for (const s_proto_sprintf_entry& entry : proto_sprintf_table)
        if (entry.msgID == record->msgID)
            return entry.function != nullptr ? entry.function(buffer, size, record, flags) : 0;
    return 0;
}

namespace {
// Scratch buffers for cmp_data_cmd; every call overwrites both, so the rendered texts do not
// outlive one comparison.
constexpr long CMP_BUFFER_SIZE = 8192;
char buff_data1[CMP_BUFFER_SIZE];
char buff_data2[CMP_BUFFER_SIZE];
} // namespace

// Orders two records by their dump text rendered with flags 0, so for records printed through
// sprintf_dummy the cmdStatus and msgSeqNum fields do not count. A null on either side, or on
// both, gives -1. Texts of different length compare by length alone: 40 characters for a and 52
// for b returns 12, whatever the contents.
int cmp_data_cmd(const s_data_cmd* a, const s_data_cmd* b)
{
    if (a == nullptr || b == nullptr)
        return -1;
    const int length_a = sprintf_data_cmd(buff_data1, CMP_BUFFER_SIZE, a, 0);
    const int length_b = sprintf_data_cmd(buff_data2, CMP_BUFFER_SIZE, b, 0);
    if (length_b != length_a)
        return length_b - length_a;
    // Both texts end in a NUL within their buffers, so strncmp stops in time
    // even when the reported length is beyond the buffer.
    return std::strncmp(buff_data1, buff_data2, std::size_t(length_a));
}

} // namespace lineif
