// Dumps of the header, identity, keep-alive, command and state records.

#include "lineif/dump.h"
#include "lineif/dump_text.h"

namespace lineif {

using dump::Text;

// Prints the common header fields of a record. Bit 1 of flags adds cmdStatus and msgSeqNum; bit 2
// asks proto_find_name_by_id for symbolic names, and a null lookup falls back to the number. So
// flags 3 prints both extra fields with names where known, flags 2 names only the msgID, and flags
// 0 prints a hex msgID followed by the seven state and address bytes.
int sprintf_dummy(char* buffer, long size, const s_data_cmd* r, int flags)
{
    // Returns 0 and writes nothing when buffer or record is null or size is below 1.
    if (buffer == nullptr || r == nullptr || size < 1)
        return 0;
    // Zeroing here makes the output start empty even when this function is called without
    // sprintf_data_cmd's own memset.
    std::memset(buffer, 0, std::size_t(size));
    Text t(buffer, size);
    if (flags & 1) {
        // cmdStatus is looked up only when bit 2 is set; otherwise status stays null and the
        // numeric branch below is taken.
        const char* status = (flags & 2) ? proto_find_name_by_id(proto_status_const_name, r->cmdStatus) : nullptr;
        if (status != nullptr)
            t.line("cmdStatus  : %s,\n", status);
        else
            t.line("cmdStatus  : %d,\n", int(r->cmdStatus));
        t.line("msgSeqNum  : %" PRIu32 ",\n", r->msgSeqNum);
    }
    const char* id = (flags & 2) ? proto_find_name_by_id(proto_packet_const_name, r->msgID) : nullptr;
    if (id != nullptr)
        t.line("msgID      : %s,\n", id);
    else
        t.line("msgID      : 0x%04X,\n", r->msgID);
    // The header bytes follow in fixed order, each as at least two hex digits: a stateMaster of 10
    // prints as 0x0A.
    t.line("stateMaster  : 0x%02X,\n", r->stateMaster);
    t.line("stateProtocol: 0x%02X,\n", r->stateProtocol);
    t.line("stateMode    : 0x%02X,\n", r->stateMode);
    t.line("srcAddr      : 0x%02X,\n", r->srcAddr);
    t.line("dstAddr      : 0x%02X,\n", r->dstAddr);
    t.line("srcChannel   : 0x%02X,\n", r->srcChannel);
    t.line("dstChannel   : 0x%02X,\n", r->dstChannel);
    // The value returned is whatever the Text writer reports; sprintf_data_cmd passes it on, and
    // cmp_data_cmd uses it as the text length.
    return t.result();
}

// Each formatter from here on hands buffer, size, record and flags to dump::record together with a
// lambda that writes only the payload lines for its own union member. This one serves both
// DLI_SET_ID and ALI_SET_ID.
int sprintf_id(char* buffer, long size, const s_data_cmd* r, int flags)
{
    return dump::record(buffer, size, r, flags,
                        [](Text& t, const s_data_cmd* r) { t.line("id.id      : %d,\n", r->payload.id.id); });
}

// Only stateProtocol 1 has payload lines here; for any other protocol value the lambda writes
// nothing.
int sprintf_keep_alive(char* buffer, long size, const s_data_cmd* r, int flags)
{
    return dump::record(buffer, size, r, flags, [](Text& t, const s_data_cmd* r) {
        if (r->stateProtocol == 1) {
            const s_v2_keep_alive& k = r->payload.v2_keep_alive;
            t.line("v2_keep_alive.gateway_id       : %d,\n", k.gateway_id);
            t.line("v2_keep_alive.bus_windows_size : %d,\n", k.bus_windows_size);
        }
    });
}

// Prints the gateway_config id, channel count and the three version pairs, each as plain decimal;
// it serves both DLI_GET_CONFIG and ALI_GET_CONFIG.
int sprintf_get_config(char* buffer, long size, const s_data_cmd* r, int flags)
{
    return dump::record(buffer, size, r, flags, [](Text& t, const s_data_cmd* r) {
        const s_gateway_config& c = r->payload.gateway_config;
        t.line("gateway_config.id             : %d,\n", c.id);
        t.line("gateway_config.channels_count : %d,\n", c.channels_count);
        t.line("gateway_config.major_version  : %d,\n", c.major_version);
        t.line("gateway_config.minor_version  : %d,\n", c.minor_version);
        t.line("gateway_config.major_boot_version  : %d,\n", c.major_boot_version);
        t.line("gateway_config.minor_boot_version  : %d,\n", c.minor_boot_version);
        t.line("gateway_config.major_sub_system_version  : %d,\n", c.major_sub_system_version);
        t.line("gateway_config.minor_sub_system_version  : %d,\n", c.minor_sub_system_version);
    });
}

// Chooses the payload view from stateMode and stateProtocol: radio mode with protocol 0 gives the
// per-channel flags, radio mode with protocol 1 only a v2 id, GGS mode an id whatever the
// protocol, and any other mode no payload lines.
int sprintf_analog_keep_alive(char* buffer, long size, const s_data_cmd* r, int flags)
{
    return dump::record(buffer, size, r, flags, [](Text& t, const s_data_cmd* r) {
        if (r->stateMode == PROTO_STATE_MODE_RADIO && r->stateProtocol == 0) {
            const s_ra_keep_alive& k = r->payload.ra_keep_alive;
            t.line(".ra_keep_alive.id             : %d,\n", k.id);
            t.line(".ra_keep_alive.channels_count : %d,\n", k.channels_count);
            // channels_count comes from the record itself, so it goes through Text::clamp with
            // KEEP_ALIVE_CHANNELS before it bounds the walk over k.channels.
            const long n = Text::clamp(k.channels_count, KEEP_ALIVE_CHANNELS);
            for (int i = 0; i < n; ++i) {
                const s_ra_keep_alive_channel& c = k.channels[i];
                t.line(".ra_keep_alive.channels[%d].flag_ptt         : %d,\n", i, c.flag_ptt);
                t.line(".ra_keep_alive.channels[%d].flag_self_hear   : %d,\n", i, c.flag_self_hear);
                t.line(".ra_keep_alive.channels[%d].flag_radio_power : %d,\n", i, c.flag_radio_power);
                t.line(".ra_keep_alive.channels[%d].flag_radio_reserv: %d,\n", i, c.flag_radio_reserv);
                t.line(".ra_keep_alive.channels[%d].flag_detected_rx : %d,\n", i, c.flag_detected_rx);
                t.line(".ra_keep_alive.channels[%d].flag_detected_tx : %d,\n", i, c.flag_detected_tx);
                t.line(".ra_keep_alive.channels[%d].flag_sql         : %d,\n", i, c.flag_sql);
                t.line(".ra_keep_alive.channels[%d].flag_rs_tx       : %d,\n", i, c.flag_rs_tx);
                t.line(".ra_keep_alive.channels[%d].flag_rs_error    : %d,\n", i, c.flag_rs_error);
            }
        } else if (r->stateMode == PROTO_STATE_MODE_RADIO && r->stateProtocol == 1) {
            // The v2 payload carries only an id, so no channel lines follow.
            t.line(".ra_v2_keep_alive.id          : %d,\n", r->payload.ra_v2_keep_alive.id);
        } else if (r->stateMode == PROTO_STATE_MODE_GGS) {
            t.line(".ga_keep_alive.id             : %d,\n", r->payload.ga_keep_alive.id);
        }
    });
}

// Same branching as the analog keep-alive, with a fourth case for DCON mode; the payload is read
// as rd_keep_alive, rd_v2_keep_alive, gd_keep_alive or dcon_dig_keep_alive to match.
int sprintf_digital_keep_alive(char* buffer, long size, const s_data_cmd* r, int flags)
{
    return dump::record(buffer, size, r, flags, [](Text& t, const s_data_cmd* r) {
        if (r->stateMode == PROTO_STATE_MODE_RADIO && r->stateProtocol == 0) {
            const s_rd_keep_alive& k = r->payload.rd_keep_alive;
            t.line("rd_keep_alive.id             : %d,\n", k.id);
            t.line("rd_keep_alive.channels_count : %d,\n", k.channels_count);
            // Bounded the same way as the analog loop, since channels_count is record data.
            const long n = Text::clamp(k.channels_count, KEEP_ALIVE_CHANNELS);
            for (int i = 0; i < n; ++i) {
                const s_rd_keep_alive_channel& c = k.channels[i];
                t.line("rd_keep_alive.channels[%d].flag_rc            : %d,\n", i, c.flag_rc);
                t.line("rd_keep_alive.channels[%d].flag_ptt           : %d,\n", i, c.flag_ptt);
                t.line("rd_keep_alive.channels[%d].flag_self_hear     : %d,\n", i, c.flag_self_hear);
                t.line("rd_keep_alive.channels[%d].flag_receiver      : %d,\n", i, c.flag_receiver);
                t.line("rd_keep_alive.channels[%d].flag_bss           : %d,\n", i, c.flag_bss);
                t.line("rd_keep_alive.channels[%d].flag_ptt_selcall   : %d,\n", i, c.flag_ptt_selcall);
                t.line("rd_keep_alive.channels[%d].flag_rc_line_state : %d,\n", i, c.flag_rc_line_state);
                t.line("rd_keep_alive.channels[%d].flag_sql           : %d,\n", i, c.flag_sql);
                t.line("rd_keep_alive.channels[%d].flag_detector_rx   : %d,\n", i, c.flag_detector_rx);
                t.line("rd_keep_alive.channels[%d].flag_detector_tx   : %d,\n", i, c.flag_detector_tx);
            }
        } else if (r->stateMode == PROTO_STATE_MODE_RADIO && r->stateProtocol == 1) {
            t.line("rd_v2_keep_alive.id             : %d,\n", r->payload.rd_v2_keep_alive.id);
        } else if (r->stateMode == PROTO_STATE_MODE_GGS) {
            t.line("gd_keep_alive.id             : %d,\n", r->payload.gd_keep_alive.id);
        } else if (r->stateMode == PROTO_STATE_MODE_DCON) {
            t.line("dcon_dig_keep_alive.id             : %d,\n", r->payload.dcon_dig_keep_alive.id);
        }
    });
}

int sprintf_channel(char* buffer, long size, const s_data_cmd* r, int flags)
{
    return dump::record(buffer, size, r, flags, [](Text& t, const s_data_cmd* r) {
        t.line("channel.channel: %d,\n", r->payload.channel.channel);
    });
}

// Shared by GW_RAD_SELECT_CHANNEL and DLI_RAD_SELECT_CHANNEL in the dispatch table.
int sprintf_select_channel(char* buffer, long size, const s_data_cmd* r, int flags)
{
    return dump::record(buffer, size, r, flags, [](Text& t, const s_data_cmd* r) {
        const s_select_channel& s = r->payload.select_channel;
        t.line("select_channel.channel: %d,\n", s.channel);
        t.line("select_channel.select_interface: %d,\n", s.select_interface);
        t.line("select_channel.select_channel: %d,\n", s.select_channel);
    });
}

int sprintf_radio_command(char* buffer, long size, const s_data_cmd* r, int flags)
{
    return dump::record(buffer, size, r, flags, [](Text& t, const s_data_cmd* r) {
        const s_radio_command& c = r->payload.radio_command;
        t.line("radio_command.channel: %d,\n", c.channel);
        t.line("radio_command.param_size: %d,\n", int(c.param_size));
        // byte_elements receives both the record's own param_size and the array capacity
        // PARAM_SIZE, so the count printed on the line above and the bytes listed come from the
        // same field.
        t.byte_elements("radio_command.param : \n", c.param, c.param_size, PARAM_SIZE);
    });
}

// rs485_cmd and ra_rs485_status share s_rs485_block, so this dump and sprintf_rs485_status differ
// only in the member read and the label prefix; both pass BLOCK_SIZE as the capacity.
int sprintf_rs485_cmd(char* buffer, long size, const s_data_cmd* r, int flags)
{
    return dump::record(buffer, size, r, flags, [](Text& t, const s_data_cmd* r) {
        const s_rs485_block& b = r->payload.rs485_cmd;
        t.line("rs485_cmd.payload_size: %d,\n", int(b.payload_size));
        t.byte_elements("rs485_cmd.payload : \n", b.payload, b.payload_size, BLOCK_SIZE);
    });
}

int sprintf_rs485_status(char* buffer, long size, const s_data_cmd* r, int flags)
{
    return dump::record(buffer, size, r, flags, [](Text& t, const s_data_cmd* r) {
        const s_rs485_block& b = r->payload.ra_rs485_status;
        t.line("ra_rs485_status.payload_size: %d,\n", int(b.payload_size));
        t.byte_elements("ra_rs485_status.payload : \n", b.payload, b.payload_size, BLOCK_SIZE);
    });
}

int sprintf_bss_quality(char* buffer, long size, const s_data_cmd* r, int flags)
{
    return dump::record(buffer, size, r, flags, [](Text& t, const s_data_cmd* r) {
        t.line("rd_bss.channel: %d,\n", r->payload.rd_bss.channel);
        // snr is widened to double explicitly to match %4.2f; a value of 3.5 prints as 3.50.
        t.line("rd_bss.snr    : %4.2f,\n", double(r->payload.rd_bss.snr));
    });
}

namespace {

// The GGS and both boards' DCON commands: one layout, the type field named
// apart.
template <class Command, std::uint16_t Command::*Type>
void command_lines(Text& t, const char* name, const char* type_name, const Command& c)
{
    // The member pointer Type picks out the type field, which is named differently per record,
    // while name and type_name become the label prefixes; with name ggs_command the second line
    // reads ggs_command.ggs_type_call: followed by the value.
    t.line("%s.channel: %d,\n", name, c.channel);
    t.line("%s.%s: %d,\n", name, type_name, c.*Type);
    t.line("%s.command: %d,\n", name, c.command);
    t.line("%s.param_size: %d,\n", name, int(c.param_size));
    // The heading is built in a 32-byte buffer and snprintf truncates anything longer; the longest
    // name used here, dcon_dig_command, needs 26 characters plus the NUL.
    char heading[32];
    std::snprintf(heading, sizeof heading, "%s.param : \n", name);
    t.byte_elements(heading, c.param, c.param_size, PARAM_SIZE);
}

} // namespace

// GW_GGS_COMMAND, DLI_GGS_COMMAND and ALI_GGS_COMMAND all reach this one formatter through the
// dispatch table.
int sprintf_ggs_command(char* buffer, long size, const s_data_cmd* r, int flags)
{
    return dump::record(buffer, size, r, flags, [](Text& t, const s_data_cmd* r) {
        command_lines<s_ggs_command, &s_ggs_command::ggs_type_call>(t, "ggs_command", "ggs_type_call", r->payload.ggs_command);
    });
}

// Used for both GW_GGS_STATE and ALI_GGS_STATE; the DLI state has its own formatter with two extra
// flags.
int sprintf_ggs_state(char* buffer, long size, const s_data_cmd* r, int flags)
{
    return dump::record(buffer, size, r, flags, [](Text& t, const s_data_cmd* r) {
        const s_ggs_state& s = r->payload.ggs_state;
        t.line("ggs_state.channel: %d,\n", s.channel);
        t.line("ggs_state.state: %d,\n", s.state);
        t.line("ggs_state.error: %d,\n", s.error);
    });
}

int sprintf_ggs_digital_state(char* buffer, long size, const s_data_cmd* r, int flags)
{
    return dump::record(buffer, size, r, flags, [](Text& t, const s_data_cmd* r) {
        const s_gd_state& s = r->payload.gd_state;
        t.line("gd_state.channel: %d,\n", s.channel);
        t.line("gd_state.state: %d,\n", s.state);
        t.line("gd_state.error: %d,\n", s.error);
        t.line("gd_state.flag_detected_rx: %d,\n", s.flag_detected_rx);
        t.line("gd_state.flag_detected_tx: %d,\n", s.flag_detected_tx);
    });
}

int sprintf_dcon_command(char* buffer, long size, const s_data_cmd* r, int flags)
{
    return dump::record(buffer, size, r, flags, [](Text& t, const s_data_cmd* r) {
        // type_signal is the member chosen for both DCON layouts; GW_DCON_COMMAND is dispatched
        // here.
        command_lines<s_dcon_command, &s_dcon_command::type_signal>(t, "dcon_command", "type_signal", r->payload.dcon_command);
    });
}

int sprintf_dcon_state(char* buffer, long size, const s_data_cmd* r, int flags)
{
    return dump::record(buffer, size, r, flags, [](Text& t, const s_data_cmd* r) {
        const s_dcon_state& s = r->payload.dcon_state;
        t.line("dcon_state.channel: %d,\n", s.channel);
        t.line("dcon_state.type_signal: %d,\n", s.type_signal);
        t.line("dcon_state.state: %d,\n", s.state);
        t.line("dcon_state.error: %d,\n", s.error);
    });
}

// Reads the dcon_dig_command member with the s_dcon_command layout, so the output matches
// sprintf_dcon_command apart from the label prefix.
int sprintf_dcon_digital_command(char* buffer, long size, const s_data_cmd* r, int flags)
{
    return dump::record(buffer, size, r, flags, [](Text& t, const s_data_cmd* r) {
        command_lines<s_dcon_command, &s_dcon_command::type_signal>(t, "dcon_dig_command", "type_signal", r->payload.dcon_dig_command);
    });
}

// Adds the two detection flags to the fields printed by sprintf_dcon_state.
int sprintf_dcon_digital_state(char* buffer, long size, const s_data_cmd* r, int flags)
{
    return dump::record(buffer, size, r, flags, [](Text& t, const s_data_cmd* r) {
        const s_dcon_dig_state& s = r->payload.dcon_dig_state;
        t.line("dcon_dig_state.channel: %d,\n", s.channel);
        t.line("dcon_dig_state.type_signal: %d,\n", s.type_signal);
        t.line("dcon_dig_state.state: %d,\n", s.state);
        t.line("dcon_dig_state.error: %d,\n", s.error);
        t.line("dcon_dig_state.flag_detected_rx: %d,\n", s.flag_detected_rx);
        t.line("dcon_dig_state.flag_detected_tx: %d,\n", s.flag_detected_tx);
    });
}

// The version-2 radio dumps print select_channel before select_interface.
static void rad_select_channel(Text& t, const s_rad_select_channel& s)
{
    // Called by the radio command and state dumps whenever their command or type equals
    // RAD_CMD_SEL_CH.
    t.line("select_channel.select_channel   : %d,\n", s.select_channel);
    t.line("select_channel.select_interface : %d,\n", s.select_interface);
}

// The command field picks which union view is printed after channel and command: PTT parameters,
// an RS485 block or a channel selection; any other command value prints just those two lines.
int sprintf_rad_command(char* buffer, long size, const s_data_cmd* r, int flags)
{
    return dump::record(buffer, size, r, flags, [](Text& t, const s_data_cmd* r) {
        const s_rad_command& c = r->payload.rad_command;
        t.line("rad_command.channel: %d,\n", c.channel);
        t.line("rad_command.command: %d,\n", c.command);
        if (c.command == RAD_CMD_PTT_ON) {
            t.line("ptt.param_size: %d,\n", c.ptt.param_size);
            t.byte_elements("ptt.param : \n", c.ptt.param, c.ptt.param_size, PARAM_SIZE);
        } else if (c.command == RAD_CMD_RS485_CMD) {
            t.line("rs485_cmd.payload_size: %d,\n", c.rs485_cmd.payload_size);
            // The RS485 case uses BLOCK_SIZE rather than PARAM_SIZE as the capacity, matching the
            // standalone RS485 dumps.
            t.byte_elements("rs485_cmd.payload : \n", c.rs485_cmd.payload, c.rs485_cmd.payload_size, BLOCK_SIZE);
        } else if (c.command == RAD_CMD_SEL_CH) {
            rad_select_channel(t, c.select_channel);
        }
    });
}

// Only a type equal to RAD_CMD_SEL_CH adds lines; the state type is compared against the command
// constant.
int sprintf_rad_state(char* buffer, long size, const s_data_cmd* r, int flags)
{
    return dump::record(buffer, size, r, flags, [](Text& t, const s_data_cmd* r) {
        const s_rad_state& s = r->payload.rad_state;
        t.line("rad_state.channel: %d,\n", s.channel);
        t.line("rad_state.type   : %d,\n", s.type);
        if (s.type == RAD_CMD_SEL_CH)
            rad_select_channel(t, s.select_channel);
    });
}

// Besides channel and command, prints the selection for RAD_CMD_SEL_CH or the SNR for
// RAD_DIG_BSS_SCORE; the two are checked in that order and only one can apply.
int sprintf_rad_digital_command(char* buffer, long size, const s_data_cmd* r, int flags)
{
    return dump::record(buffer, size, r, flags, [](Text& t, const s_data_cmd* r) {
        const s_rad_dig_command& c = r->payload.rad_dig_command;
        t.line("rad_dig_command.channel : %d,\n", c.channel);
        t.line("rad_dig_command.command : %d,\n", c.command);
        if (c.command == RAD_CMD_SEL_CH)
            rad_select_channel(t, c.select_channel);
        else if (c.command == RAD_DIG_BSS_SCORE)
            t.line("bss.snr   : %4.2f,\n", double(c.bss.snr));
    });
}

// RAD_STATE_BITS prints the nine digital flags from s.state, RAD_CMD_SEL_CH prints the selection,
// and other types stop after channel and type.
int sprintf_rad_digital_state(char* buffer, long size, const s_data_cmd* r, int flags)
{
    return dump::record(buffer, size, r, flags, [](Text& t, const s_data_cmd* r) {
        const s_rad_dig_state& s = r->payload.rad_dig_state;
        t.line("rad_dig_state.channel: %d,\n", s.channel);
        t.line("rad_dig_state.type   : %d,\n", s.type);
        if (s.type == RAD_STATE_BITS) {
            const s_rad_dig_state_bits& b = s.state;
            t.line("state.flag_rc            : %d,\n", b.flag_rc);
            t.line("state.flag_ptt           : %d,\n", b.flag_ptt);
            t.line("state.flag_self_hear     : %d,\n", b.flag_self_hear);
            t.line("state.flag_receiver      : %d,\n", b.flag_receiver);
            t.line("state.flag_bss           : %d,\n", b.flag_bss);
            t.line("state.flag_ptt_selcall   : %d,\n", b.flag_ptt_selcall);
            t.line("state.flag_rc_line_state : %d,\n", b.flag_rc_line_state);
            t.line("state.flag_detector_rx   : %d,\n", b.flag_detector_rx);
            t.line("state.flag_detector_tx   : %d,\n", b.flag_detector_tx);
        } else if (s.type == RAD_CMD_SEL_CH) {
            rad_select_channel(t, s.select_channel);
        }
    });
}

// Only RAD_ANALOG_RS485_CMD adds lines here; its block is listed with BLOCK_SIZE as the capacity.
int sprintf_rad_analog_command(char* buffer, long size, const s_data_cmd* r, int flags)
{
    return dump::record(buffer, size, r, flags, [](Text& t, const s_data_cmd* r) {
        const s_rad_analog_command& c = r->payload.rad_analog_command;
        t.line("rad_analog_command.channel : %d,\n", c.channel);
        t.line("rad_analog_command.command : %d,\n", c.command);
        if (c.command == RAD_ANALOG_RS485_CMD) {
            t.line("rs485_status.payload_size: %d,\n", c.rs485_status.payload_size);
            t.byte_elements("rs485_status.payload : \n", c.rs485_status.payload, c.rs485_status.payload_size,
                            BLOCK_SIZE);
        }
    });
}

// Only RAD_STATE_BITS prints flags; unlike sprintf_rad_digital_state there is no channel-selection
// branch, so any other type ends after channel and type.
int sprintf_rad_analog_state(char* buffer, long size, const s_data_cmd* r, int flags)
{
    return dump::record(buffer, size, r, flags, [](Text& t, const s_data_cmd* r) {
        const s_rad_analog_state& s = r->payload.rad_analog_state;
        t.line("rad_analog_state.channel: %d,\n", s.channel);
        t.line("rad_analog_state.type   : %d,\n", s.type);
        if (s.type == RAD_STATE_BITS) {
            const s_rad_analog_state_bits& b = s.state;
            t.line("state.flag_attach      : %d,\n", b.flag_attach);
            t.line("state.flag_ptt         : %d,\n", b.flag_ptt);
            t.line("state.flag_self_hear   : %d,\n", b.flag_self_hear);
            t.line("state.flag_radio_power : %d,\n", b.flag_radio_power);
            t.line("state.flag_radio_reserv: %d,\n", b.flag_radio_reserv);
            t.line("state.flag_detected_rx : %d,\n", b.flag_detected_rx);
            t.line("state.flag_detected_tx : %d,\n", b.flag_detected_tx);
            t.line("state.flag_rs_tx       : %d,\n", b.flag_rs_tx);
            t.line("state.flag_rs_error    : %d,\n", b.flag_rs_error);
        }
    });
}

} // namespace lineif
