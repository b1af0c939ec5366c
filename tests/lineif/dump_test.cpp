// Text dumps of line-interface records: golden texts written from the
// record formats, the buffer contract swept over every buffer size, counts
// beyond their arrays, the dispatch table, comparison and the history ring.

#include "lineif/dump.h"
#include "lineif/history.h"
#include "lineif_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace lineif;
using namespace lineif_test;

namespace {

// The header of flags 0 for a record whose other header bytes are zero.
std::string head(unsigned id, int protocol = 0, int mode = 0, int dst = 0)
{
    // The 512-byte buffer holds the eight fixed header lines with plenty to spare, so snprintf
    // never cuts them. The id prints as four uppercase hex digits, so id 7 gives "0x0007". The
    // other three fields print as two hex digits, so mode 15 gives "0x0F".
    char text[512];
    std::snprintf(text, sizeof text,
                  "msgID      : 0x%04X,\nstateMaster  : 0x00,\nstateProtocol: 0x%02X,\nstateMode    : 0x%02X,\n"
                  "srcAddr      : 0x00,\ndstAddr      : 0x%02X,\nsrcChannel   : 0x00,\ndstChannel   : 0x00,\n",
                  id, protocol, mode, dst);
    // The char array converts to std::string up to its terminating NUL, which snprintf always
    // writes when the size is non-zero.
    return text;
}

// Builds a record that pairs with head(): calling rec(id, p, m, d) and head(id, p, m, d) with the
// same arguments gives the record and the header text its dump must start with. The narrowing
// casts keep only the low byte; the callers in this file pass protocol, mode and destination
// values below 16.
s_data_cmd rec(std::uint16_t id, int protocol = 0, int mode = 0, int dst = 0)
{
    s_data_cmd r = blank_record();
    r.msgID = id;
    r.stateProtocol = std::uint8_t(protocol);
    r.stateMode = std::uint8_t(mode);
    r.dstAddr = std::uint8_t(dst);
    return r;
}

std::string dump(const s_data_cmd& r, int flags = 0)
{
    // The 64 KiB buffer holds every dump in this file, including the 1400 payload lines of
    // CountsClampedToCapacity. It is filled with 'x' rather than zeros, so a missing terminator
    // makes the string below run into 'x' bytes and disagree with the returned count.
    std::vector<char> buffer(65536, 'x');
    // Flags 0 asks for the short header, in which msgID prints as hex and the cmdStatus and
    // msgSeqNum lines are left out.
    const int n = sprintf_data_cmd(buffer.data(), long(buffer.size()), &r, flags);
    std::string text(buffer.data());
    // The result must be the number of characters written, not counting the terminating NUL, so it
    // equals the length of the string read back.
    EXPECT_EQ(n, int(text.size()));
    return text;
}

// One row of the parameterised suite. The name labels the generated test, make builds a fresh
// record for each run, and text is the expected flags-0 dump. Both Text and TruncationSweep run
// over every row.
struct Golden {
    const char* name;
    // A plain function pointer: each row supplies a lambda with no captures, which converts to
    // this type.
    s_data_cmd (*make)();
    std::string text;
    // GGS channel lines that find the buffer full are not counted, so the
    // result of a cut text is the full length only without them.
    bool ggs_channels = false;
};

// ---- the header ----

TEST(LineifDump, HeaderByFlags)
{
    // Every header byte gets a distinct value, so a field printed under the wrong label, or from
    // the wrong offset, shows up in the text.
    s_data_cmd r = rec(DLI_KEEP_ALIVE);
    r.cmdStatus = CONVERT_BAD_CRC;
    // The value 4000000000 is above INT_MAX, so the expected "4000000000" checks that msgSeqNum is
    // formatted as unsigned.
    r.msgSeqNum = 4000000000u;
    r.stateMaster = 1;
    r.stateProtocol = 0x7;
    r.stateMode = 0xF;
    r.srcAddr = 0xA;
    r.dstAddr = 0xB;
    r.srcChannel = 0xC;
    r.dstChannel = 0xD;
    const std::string rest = "stateMaster  : 0x01,\nstateProtocol: 0x07,\nstateMode    : 0x0F,\n"
                             "srcAddr      : 0x0A,\ndstAddr      : 0x0B,\nsrcChannel   : 0x0C,\ndstChannel   : 0x0D,\n";
    // The 512-byte buffer is far larger than the longest header, so none of these calls are cut.
    char b[512];
    // With flags 0, msgID prints as hex and the two leading lines are absent. The result equals
    // the length of the text.
    EXPECT_EQ(sprintf_dummy(b, sizeof b, &r, 0), int(("msgID      : 0x2010,\n" + rest).size()));
    EXPECT_EQ(std::string(b), "msgID      : 0x2010,\n" + rest);
    // Flag bit 2 alone swaps the hex msgID for its constant name and adds nothing else.
    sprintf_dummy(b, sizeof b, &r, 2);
    EXPECT_EQ(std::string(b), "msgID      : DLI_KEEP_ALIVE,\n" + rest);
    // Flag bit 1 alone adds cmdStatus and msgSeqNum before msgID. cmdStatus prints as a signed
    // decimal, -195, and msgID stays hex.
    sprintf_dummy(b, sizeof b, &r, 1);
    EXPECT_EQ(std::string(b), "cmdStatus  : -195,\nmsgSeqNum  : 4000000000,\nmsgID      : 0x2010,\n" + rest);
    // Bits above the low two do not change the text: 3 | 0x70 gives the same output as 3, with
    // both cmdStatus and msgID shown by name.
    sprintf_dummy(b, sizeof b, &r, 3 | 0x70);
    EXPECT_EQ(std::string(b),
              "cmdStatus  : CONVERT_BAD_CRC,\nmsgSeqNum  : 4000000000,\nmsgID      : DLI_KEEP_ALIVE,\n" + rest);
    // Values in no name table print as numbers also with names asked for.
    r.cmdStatus = -77;
    // The id 0xBEEF falls back to four uppercase hex digits, just as it does with flags 0.
    r.msgID = 0xBEEF;
    sprintf_dummy(b, sizeof b, &r, 3);
    EXPECT_EQ(std::string(b), "cmdStatus  : -77,\nmsgSeqNum  : 4000000000,\nmsgID      : 0xBEEF,\n" + rest);
}

// Every failing call must return 0 and leave the buffer untouched. The eight 'a' bytes are checked
// after the calls to show that nothing was written, not even a terminator.
TEST(LineifDump, RefusesNullAndEmptyBuffers)
{
    s_data_cmd r = rec(DLI_SET_ID);
    char b[8] = {'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a'};
    EXPECT_EQ(sprintf_data_cmd(b, 0, &r, 0), 0);
    EXPECT_EQ(sprintf_data_cmd(nullptr, 8, &r, 0), 0);
    EXPECT_EQ(sprintf_data_cmd(b, 8, nullptr, 0), 0);
    // A negative size counts as no room, the same as size 0.
    EXPECT_EQ(sprintf_id(b, -1, &r, 0), 0);
    EXPECT_EQ(sprintf_config(b, 0, &r, 0), 0);
    EXPECT_EQ(std::string(b, 8), "aaaaaaaa");
    // Zero-initialised channel unions; the settings inside them do not matter, because each call
    // below fails on its type, its size or its pointer first.
    u_ggs_digital_channel d{};
    u_ggs_analog_channel a{};
    // Channel types 0 and 14 pick no settings alternative, so even a usable buffer gets no write
    // and the result is 0.
    EXPECT_EQ(sprintf_ggs_digital_channel(b, 8, &d, 0, "p"), 0);
    EXPECT_EQ(sprintf_ggs_digital_channel(b, 8, &d, 14, "p"), 0);
    // Size 0 and a null channel pointer are refused in the same way for the analog printer.
    EXPECT_EQ(sprintf_ggs_analog_channel(b, 0, &a, 1, "p"), 0);
    EXPECT_EQ(sprintf_ggs_analog_channel(b, 8, nullptr, 1, "p"), 0);
    EXPECT_EQ(std::string(b, 8), "aaaaaaaa");
}

// IDs with no entry in the dispatch table, msgID 0 among them, must give 0 and zero the whole
// buffer. Zeroing only the first byte would not be enough.
TEST(LineifDump, IdsWithoutDumpLeaveZeros)
{
    for (int id : {int(GW_GET_NUMBER), int(GW_REMOTE_KEEP_ALIVE), int(DLI_SET_NUMBER), 0}) {
        s_data_cmd r = rec(std::uint16_t(id));
        char b[64];
        // The buffer is pre-filled with 'x' so that the all-zero check below proves the call
        // cleared every one of the 64 bytes.
        std::memset(b, 'x', sizeof b);
        // Flags 3 asks for names, which shows that a missing dump function is not made up for by
        // printing the header.
        EXPECT_EQ(sprintf_data_cmd(b, sizeof b, &r, 3), 0);
        EXPECT_EQ(std::string(b, sizeof b), std::string(sizeof b, '\0'));
    }
}

// Checks the dispatch table as a whole: each entry has a function, no msgID appears twice, and
// every msgID has a name in proto_packet_const_name.
TEST(LineifDump, TableServesEveryOtherIdOnce)
{
    std::set<unsigned> ids;
    for (const s_proto_sprintf_entry& e : proto_sprintf_table) {
        EXPECT_NE(e.function, nullptr);
        // insert().second is false for a msgID already seen, so a duplicate fails here and the id
        // is reported in hex.
        EXPECT_TRUE(ids.insert(e.msgID).second) << std::hex << e.msgID;
        EXPECT_NE(proto_find_name_by_id(proto_packet_const_name, e.msgID), nullptr) << std::hex << e.msgID;
    }
    // The exact entry count; adding or removing a table entry means updating this number.
    EXPECT_EQ(ids.size(), 61u);
}

} // namespace

namespace {

// Joins string literals in order, so long expected texts can be written one field per element.
std::string lines(std::initializer_list<const char*> list)
{
    std::string out;
    for (const char* l : list)
        out += l;
    return out;
}

const std::vector<Golden>& goldens()
{
    // Kept as a function-local static, so the table is built once on first use and stays alive for
    // ValuesIn to copy from.
    static const std::vector<Golden> table = {
        {"set_id",
         [] {
             // The set_id record has a one-line payload after the header.
             s_data_cmd r = rec(DLI_SET_ID);
             r.payload.id.id = 7;
             return r;
         },
         head(DLI_SET_ID) + "id.id      : 7,\n"},
        {"gw_get_id", [] { return rec(GW_GET_ID, 1, 2, 4); }, head(GW_GET_ID, 1, 2, 4)},
        {"keep_alive_v1",
         [] {
             // Protocol 0 prints no payload, even though gateway_id is set. Comparing this row
             // with keep_alive_v2 shows that stateProtocol alone decides whether the v2 fields
             // print.
             s_data_cmd r = rec(GW_KEEP_ALIVE);
             r.payload.v2_keep_alive.gateway_id = 3;
             return r;
         },
         head(GW_KEEP_ALIVE)},
        {"keep_alive_v2",
         [] {
             // Protocol 1 prints both v2 fields; 65535 checks that bus_windows_size prints as a
             // full unsigned decimal.
             s_data_cmd r = rec(GW_KEEP_ALIVE, 1);
             r.payload.v2_keep_alive.gateway_id = 3;
             r.payload.v2_keep_alive.bus_windows_size = 65535;
             return r;
         },
         head(GW_KEEP_ALIVE, 1) + "v2_keep_alive.gateway_id       : 3,\nv2_keep_alive.bus_windows_size : 65535,\n"},
        {"get_config",
         [] {
             s_data_cmd r = rec(ALI_GET_CONFIG);
             s_gateway_config& c = r.payload.gateway_config;
             // The braces fill fields in the same order the expected lines name them: id,
             // channels_count, the major/minor pairs for main, boot and sub-system versions. The
             // value 60000 lands in the last field.
             c = {9, 2, 1, 2, 3, 4, 5, 60000};
             return r;
         },
         head(ALI_GET_CONFIG) +
             lines({"gateway_config.id             : 9,\n", "gateway_config.channels_count : 2,\n",
                    "gateway_config.major_version  : 1,\n", "gateway_config.minor_version  : 2,\n",
                    "gateway_config.major_boot_version  : 3,\n", "gateway_config.minor_boot_version  : 4,\n",
                    "gateway_config.major_sub_system_version  : 5,\n",
                    "gateway_config.minor_sub_system_version  : 60000,\n"})},
        {"analog_keep_alive_radio",
         [] {
             // Mode 1 selects the radio view of the analog keep-alive. Its lines start with '.',
             // unlike those of the digital keep-alive.
             s_data_cmd r = rec(ALI_KEEP_ALIVE, 0, 1);
             r.payload.ra_keep_alive.id = 5;
             r.payload.ra_keep_alive.channels_count = 1;
             // Nine distinct values; the expected lines show that the analog channel flags print
             // in the same order the braces fill them.
             r.payload.ra_keep_alive.channels[0] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
             return r;
         },
         head(ALI_KEEP_ALIVE, 0, 1) +
             lines({".ra_keep_alive.id             : 5,\n", ".ra_keep_alive.channels_count : 1,\n",
                    ".ra_keep_alive.channels[0].flag_ptt         : 1,\n",
                    ".ra_keep_alive.channels[0].flag_self_hear   : 2,\n",
                    ".ra_keep_alive.channels[0].flag_radio_power : 3,\n",
                    ".ra_keep_alive.channels[0].flag_radio_reserv: 4,\n",
                    ".ra_keep_alive.channels[0].flag_detected_rx : 5,\n",
                    ".ra_keep_alive.channels[0].flag_detected_tx : 6,\n",
                    ".ra_keep_alive.channels[0].flag_sql         : 7,\n",
                    ".ra_keep_alive.channels[0].flag_rs_tx       : 8,\n",
                    ".ra_keep_alive.channels[0].flag_rs_error    : 9,\n"})},
        {"analog_keep_alive_radio_v2",
         [] {
             // Protocol 1 with mode 1 switches to the ra_v2_keep_alive view, which prints only its
             // id.
             s_data_cmd r = rec(ALI_KEEP_ALIVE, 1, 1);
             r.payload.ra_v2_keep_alive.id = 4;
             return r;
         },
         head(ALI_KEEP_ALIVE, 1, 1) + ".ra_v2_keep_alive.id          : 4,\n"},
        {"analog_keep_alive_ggs",
         [] {
             // Mode 2 selects the ga_keep_alive view; only its id line follows the header.
             s_data_cmd r = rec(ALI_KEEP_ALIVE, 1, 2);
             r.payload.ga_keep_alive.id = 4;
             return r;
         },
         head(ALI_KEEP_ALIVE, 1, 2) + ".ga_keep_alive.id             : 4,\n"},
        {"analog_keep_alive_dcon", [] { return rec(ALI_KEEP_ALIVE, 0, 3); }, head(ALI_KEEP_ALIVE, 0, 3)},
        {"digital_keep_alive_radio",
         [] {
             // For the digital keep-alive, protocol 0 with mode 1 selects rd_keep_alive, which
             // prints an id, a count and then one block per channel.
             s_data_cmd r = rec(DLI_KEEP_ALIVE, 0, 1);
             r.payload.rd_keep_alive.id = 5;
             r.payload.rd_keep_alive.channels_count = 1;
             // Record order: rc, ptt, ptt_selcall, self_hear, receiver, bss, detector_rx, detector_tx, sql,
             // rc_line_state.
             r.payload.rd_keep_alive.channels[0] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
             // The distinct values 1 to 10 expose the print order, which is not the record order.
             // ptt_selcall (3) comes after bss (6), rc_line_state (10) comes before sql (9), and
             // both detectors (7, 8) come last.
             return r;
         },
         head(DLI_KEEP_ALIVE, 0, 1) +
             lines({"rd_keep_alive.id             : 5,\n", "rd_keep_alive.channels_count : 1,\n",
                    "rd_keep_alive.channels[0].flag_rc            : 1,\n",
                    "rd_keep_alive.channels[0].flag_ptt           : 2,\n",
                    "rd_keep_alive.channels[0].flag_self_hear     : 4,\n",
                    "rd_keep_alive.channels[0].flag_receiver      : 5,\n",
                    "rd_keep_alive.channels[0].flag_bss           : 6,\n",
                    "rd_keep_alive.channels[0].flag_ptt_selcall   : 3,\n",
                    "rd_keep_alive.channels[0].flag_rc_line_state : 10,\n",
                    "rd_keep_alive.channels[0].flag_sql           : 9,\n",
                    "rd_keep_alive.channels[0].flag_detector_rx   : 7,\n",
                    "rd_keep_alive.channels[0].flag_detector_tx   : 8,\n"})},
        {"digital_keep_alive_v2",
         [] {
             // Protocol 1 with mode 1 selects rd_v2_keep_alive, which prints only its id.
             s_data_cmd r = rec(DLI_KEEP_ALIVE, 1, 1);
             r.payload.rd_v2_keep_alive.id = 2;
             return r;
         },
         head(DLI_KEEP_ALIVE, 1, 1) + "rd_v2_keep_alive.id             : 2,\n"},
        {"digital_keep_alive_ggs",
         [] {
             // Mode 2 with protocol 0 selects gd_keep_alive.
             s_data_cmd r = rec(DLI_KEEP_ALIVE, 0, 2);
             r.payload.gd_keep_alive.id = 2;
             return r;
         },
         head(DLI_KEEP_ALIVE, 0, 2) + "gd_keep_alive.id             : 2,\n"},
        {"digital_keep_alive_dcon",
         [] {
             // Mode 3 selects dcon_dig_keep_alive; here the protocol is 1.
             s_data_cmd r = rec(DLI_KEEP_ALIVE, 1, 3);
             r.payload.dcon_dig_keep_alive.id = 2;
             return r;
         },
         head(DLI_KEEP_ALIVE, 1, 3) + "dcon_dig_keep_alive.id             : 2,\n"},
        {"radio_command",
         [] {
             // Only two param bytes are set. The dump prints exactly param_size element lines,
             // each byte as two uppercase hex digits, so 0x05 prints as "0x05".
             s_data_cmd r = rec(GW_RAD_PTT_ON);
             r.payload.radio_command.channel = 1;
             r.payload.radio_command.param_size = 2;
             r.payload.radio_command.param[0] = 0xAB;
             r.payload.radio_command.param[1] = 0x05;
             return r;
         },
         head(GW_RAD_PTT_ON) + "radio_command.channel: 1,\nradio_command.param_size: 2,\nradio_command.param : \n"
                               "[0] : 0xAB,\n[1] : 0x05,\n"},
        {"rs485_cmd_empty", [] { return rec(GW_RAD_RS485_CMD); },
         head(GW_RAD_RS485_CMD) + "rs485_cmd.payload_size: 0,\nrs485_cmd.payload : \n"},
        {"rs485_status",
         [] {
             // One byte, 0xFF, checks that payload bytes print as unsigned hex rather than as a
             // sign-extended value.
             s_data_cmd r = rec(ALI_RAD_RS485_STS);
             r.payload.ra_rs485_status.payload_size = 1;
             r.payload.ra_rs485_status.payload[0] = 0xFF;
             return r;
         },
         head(ALI_RAD_RS485_STS) + "ra_rs485_status.payload_size: 1,\nra_rs485_status.payload : \n[0] : 0xFF,\n"},
        {"select_channel",
         [] {
             s_data_cmd r = rec(DLI_RAD_SELECT_CHANNEL);
             // The braces set channel, select_interface and select_channel in the order the
             // expected lines print them.
             r.payload.select_channel = {1, 2, 3};
             return r;
         },
         head(DLI_RAD_SELECT_CHANNEL) + "select_channel.channel: 1,\nselect_channel.select_interface: 2,\n"
                                        "select_channel.select_channel: 3,\n"},
        {"bss_quality",
         [] {
             s_data_cmd r = rec(DLI_RAD_BSS_QUAL);
             // The float snr prints with two decimals, so 12.5f gives "12.50".
             r.payload.rd_bss = {2, 12.5f};
             return r;
         },
         head(DLI_RAD_BSS_QUAL) + "rd_bss.channel: 2,\nrd_bss.snr    : 12.50,\n"},
        {"ggs_command",
         [] {
             s_data_cmd r = rec(ALI_GGS_COMMAND);
             r.payload.ggs_command.channel = 1;
             // ggs_type_call 300 prints in full as a decimal.
             r.payload.ggs_command.ggs_type_call = 300;
             r.payload.ggs_command.command = 4;
             r.payload.ggs_command.param_size = 1;
             r.payload.ggs_command.param[0] = 0x10;
             return r;
         },
         head(ALI_GGS_COMMAND) + "ggs_command.channel: 1,\nggs_command.ggs_type_call: 300,\nggs_command.command: 4,\n"
                                 "ggs_command.param_size: 1,\nggs_command.param : \n[0] : 0x10,\n"},
        {"ggs_state",
         [] {
             s_data_cmd r = rec(GW_GGS_STATE);
             // The error field prints as a decimal, so 0x80 appears as 128.
             r.payload.ggs_state = {1, 2, 0x80};
             return r;
         },
         head(GW_GGS_STATE) + "ggs_state.channel: 1,\nggs_state.state: 2,\nggs_state.error: 128,\n"},
        {"ggs_digital_state",
         [] {
             s_data_cmd r = rec(DLI_GGS_STATE);
             // The error 0x20 prints as 32, followed by the two detection flags in the order
             // given.
             r.payload.gd_state = {1, 2, 0x20, 1, 0};
             return r;
         },
         head(DLI_GGS_STATE) + "gd_state.channel: 1,\ngd_state.state: 2,\ngd_state.error: 32,\n"
                               "gd_state.flag_detected_rx: 1,\ngd_state.flag_detected_tx: 0,\n"},
        {"dcon_command",
         [] {
             s_data_cmd r = rec(GW_DCON_COMMAND);
             // param_size 0 still prints the "param : " heading line, but no element lines.
             r.payload.dcon_command = {1, 513, 3, 0, {}};
             return r;
         },
         head(GW_DCON_COMMAND) + "dcon_command.channel: 1,\ndcon_command.type_signal: 513,\ndcon_command.command: 3,\n"
                                 "dcon_command.param_size: 0,\ndcon_command.param : \n"},
        {"dcon_state",
         [] {
             s_data_cmd r = rec(GW_DCON_STATE);
             // Four distinct values pin which field each of the four lines reads; error 64 prints
             // as a decimal.
             r.payload.dcon_state = {1, 2, 3, 64};
             return r;
         },
         head(GW_DCON_STATE) + "dcon_state.channel: 1,\ndcon_state.type_signal: 2,\ndcon_state.state: 3,\n"
                               "dcon_state.error: 64,\n"},
        {"dcon_digital_command",
         [] {
             s_data_cmd r = rec(DLI_DCON_COMMAND);
             // The braces fill channel, type_signal, command, param_size and then the param array,
             // whose first byte is 0x0A.
             r.payload.dcon_dig_command = {2, 1, 5, 1, {0x0A}};
             return r;
         },
         head(DLI_DCON_COMMAND) + "dcon_dig_command.channel: 2,\ndcon_dig_command.type_signal: 1,\n"
                                  "dcon_dig_command.command: 5,\ndcon_dig_command.param_size: 1,\n"
                                  "dcon_dig_command.param : \n[0] : 0x0A,\n"},
        {"dcon_digital_state",
         [] {
             s_data_cmd r = rec(DLI_DCON_STATE);
             // Six values pin the six lines; the two detection flags are both 1.
             r.payload.dcon_dig_state = {1, 2, 3, 4, 1, 1};
             return r;
         },
         head(DLI_DCON_STATE) + "dcon_dig_state.channel: 1,\ndcon_dig_state.type_signal: 2,\ndcon_dig_state.state: 3,\n"
                                "dcon_dig_state.error: 4,\ndcon_dig_state.flag_detected_rx: 1,\n"
                                "dcon_dig_state.flag_detected_tx: 1,\n"},
        {"rad_command_ptt",
         [] {
             // For GW_RAD_COMMAND the command value decides which sub-block follows the two common
             // lines. RAD_CMD_PTT_ON prints the ptt block, and the command itself prints as the
             // number 1.
             s_data_cmd r = rec(GW_RAD_COMMAND);
             r.payload.rad_command.channel = 1;
             r.payload.rad_command.command = RAD_CMD_PTT_ON;
             r.payload.rad_command.ptt.param_size = 1;
             r.payload.rad_command.ptt.param[0] = 0x7F;
             return r;
         },
         head(GW_RAD_COMMAND) + "rad_command.channel: 1,\nrad_command.command: 1,\nptt.param_size: 1,\nptt.param : \n"
                                "[0] : 0x7F,\n"},
        {"rad_command_rs485",
         [] {
             // RAD_CMD_RS485_CMD, printed as 9, selects the rs485_cmd block; the channel left at 0
             // still gets its line.
             s_data_cmd r = rec(GW_RAD_COMMAND);
             r.payload.rad_command.command = RAD_CMD_RS485_CMD;
             r.payload.rad_command.rs485_cmd.payload_size = 1;
             r.payload.rad_command.rs485_cmd.payload[0] = 1;
             return r;
         },
         head(GW_RAD_COMMAND) + "rad_command.channel: 0,\nrad_command.command: 9,\nrs485_cmd.payload_size: 1,\n"
                                "rs485_cmd.payload : \n[0] : 0x01,\n"},
        {"rad_command_select",
         [] {
             // RAD_CMD_SEL_CH, printed as 14, selects select_channel. The distinct values 2 and 3
             // pin which field each of its two lines reads; select_channel prints first.
             s_data_cmd r = rec(GW_RAD_COMMAND);
             r.payload.rad_command.command = RAD_CMD_SEL_CH;
             r.payload.rad_command.select_channel = {2, 3};
             return r;
         },
         head(GW_RAD_COMMAND) + "rad_command.channel: 0,\nrad_command.command: 14,\n"
                                "select_channel.select_channel   : 3,\nselect_channel.select_interface : 2,\n"},
        {"rad_command_other",
         [] {
             s_data_cmd r = rec(GW_RAD_COMMAND);
             // Command 2 has no sub-block, so only the channel and command lines follow the
             // header.
             r.payload.rad_command.command = 2;
             return r;
         },
         head(GW_RAD_COMMAND) + "rad_command.channel: 0,\nrad_command.command: 2,\n"},
        {"rad_state_select",
         [] {
             // rad_state chooses its sub-block by the type field. Type 14 prints the same
             // select_channel lines as the command record does.
             s_data_cmd r = rec(GW_RAD_STATE);
             r.payload.rad_state.channel = 1;
             r.payload.rad_state.type = RAD_CMD_SEL_CH;
             r.payload.rad_state.select_channel = {4, 5};
             return r;
         },
         head(GW_RAD_STATE) + "rad_state.channel: 1,\nrad_state.type   : 14,\n"
                              "select_channel.select_channel   : 5,\nselect_channel.select_interface : 4,\n"},
        {"rad_digital_command_bss",
         [] {
             // RAD_DIG_BSS_SCORE, printed as 64, selects the bss block; a negative snr prints with
             // two decimals, as "-3.25".
             s_data_cmd r = rec(DLI_RAD_COMMAND);
             r.payload.rad_dig_command.command = RAD_DIG_BSS_SCORE;
             r.payload.rad_dig_command.bss.snr = -3.25f;
             return r;
         },
         head(DLI_RAD_COMMAND) + "rad_dig_command.channel : 0,\nrad_dig_command.command : 64,\nbss.snr   : -3.25,\n"},
        {"rad_digital_command_select",
         [] {
             // The digital command record takes the same select code 14 and prints select_channel
             // before select_interface.
             s_data_cmd r = rec(DLI_RAD_COMMAND);
             r.payload.rad_dig_command.command = RAD_CMD_SEL_CH;
             r.payload.rad_dig_command.select_channel = {1, 0};
             return r;
         },
         head(DLI_RAD_COMMAND) + "rad_dig_command.channel : 0,\nrad_dig_command.command : 14,\n"
                                 "select_channel.select_channel   : 0,\nselect_channel.select_interface : 1,\n"},
        {"rad_digital_state_bits",
         [] {
             // With type left at 0, the state flags still print. They follow the same order as the
             // digital keep-alive channel: ptt_selcall after bss, rc_line_state before the
             // detectors.
             s_data_cmd r = rec(DLI_RAD_STATE);
             r.payload.rad_dig_state.channel = 1;
             // Record order: rc, ptt, ptt_selcall, self_hear, receiver, bss, detector_rx, detector_tx, rc_line_state.
             r.payload.rad_dig_state.state = {1, 2, 3, 4, 5, 6, 7, 8, 9};
             return r;
         },
         head(DLI_RAD_STATE) +
             lines({"rad_dig_state.channel: 1,\n", "rad_dig_state.type   : 0,\n", "state.flag_rc            : 1,\n",
                    "state.flag_ptt           : 2,\n", "state.flag_self_hear     : 4,\n",
                    "state.flag_receiver      : 5,\n", "state.flag_bss           : 6,\n",
                    "state.flag_ptt_selcall   : 3,\n", "state.flag_rc_line_state : 9,\n",
                    "state.flag_detector_rx   : 7,\n", "state.flag_detector_tx   : 8,\n"})},
        {"rad_analog_command_rs485",
         [] {
             // RAD_ANALOG_RS485_CMD, printed as 128, selects the rs485_status block. Only byte 1
             // is set, but payload_size 2 makes byte 0 print as 0x00 too.
             s_data_cmd r = rec(ALI_RAD_COMMAND);
             r.payload.rad_analog_command.command = RAD_ANALOG_RS485_CMD;
             r.payload.rad_analog_command.rs485_status.payload_size = 2;
             r.payload.rad_analog_command.rs485_status.payload[1] = 0xC0;
             return r;
         },
         head(ALI_RAD_COMMAND) + "rad_analog_command.channel : 0,\nrad_analog_command.command : 128,\n"
                                 "rs485_status.payload_size: 2,\nrs485_status.payload : \n[0] : 0x00,\n[1] : 0xC0,\n"},
        {"rad_analog_state_bits",
         [] {
             // With type 0, the nine analog state flags print in the order the braces fill them,
             // starting with flag_attach.
             s_data_cmd r = rec(ALI_RAD_STATE);
             r.payload.rad_analog_state.channel = 2;
             r.payload.rad_analog_state.state = {1, 2, 3, 4, 5, 6, 7, 8, 9};
             return r;
         },
         head(ALI_RAD_STATE) +
             lines({"rad_analog_state.channel: 2,\n", "rad_analog_state.type   : 0,\n", "state.flag_attach      : 1,\n",
                    "state.flag_ptt         : 2,\n", "state.flag_self_hear   : 3,\n", "state.flag_radio_power : 4,\n",
                    "state.flag_radio_reserv: 5,\n", "state.flag_detected_rx : 6,\n", "state.flag_detected_tx : 7,\n",
                    "state.flag_rs_tx       : 8,\n", "state.flag_rs_error    : 9,\n"})},
        {"rad_analog_state_other",
         [] {
             s_data_cmd r = rec(ALI_RAD_STATE);
             // Type 129 picks no block, so only the channel and type lines follow the header.
             r.payload.rad_analog_state.type = 129;
             return r;
         },
         head(ALI_RAD_STATE) + "rad_analog_state.channel: 0,\nrad_analog_state.type   : 129,\n"},
        // ---- P1, hardware state, information, debug and test ----
        {"p1",
         [] {
             // The two bytes, 0x01 and 0xEF, check the two-digit hex form at both ends of the
             // range.
             s_data_cmd r = rec(DLI_SERVER_P1);
             r.payload.p1.payload_size = 2;
             r.payload.p1.payload[0] = 0x01;
             r.payload.p1.payload[1] = 0xEF;
             return r;
         },
         head(DLI_SERVER_P1) + "p1.payload_size: 2,\np1.payload : \n[0] : 0x01,\n[1] : 0xEF,\n"},
        {"p1_empty", [] { return rec(GW_CLIENT_P1); }, head(GW_CLIENT_P1) + "p1.payload_size: 0,\np1.payload : \n"},
        {"digital_hw_state",
         [] {
             s_data_cmd r = rec(DLI_HW_STATE);
             // Three fixed-length arrays of 2, 3 and 3 elements. They print as decimals, and 255
             // checks that they are unsigned. Each array is headed by a "name : " line.
             r.payload.dhw_state = {{1, 2}, {3, 4, 5}, {6, 7, 255}};
             return r;
         },
         head(DLI_HW_STATE) + "dhw_state.fault_power : \n[0] : 1,\n[1] : 2,\ndhw_state.fault_codec : \n[0] : 3,\n"
                              "[1] : 4,\n[2] : 5,\ndhw_state.fault_line : \n[0] : 6,\n[1] : 7,\n[2] : 255,\n"},
        {"get_info",
         [] {
             s_data_cmd r = rec(GW_GET_INFO);
             // request_code 513 prints as a decimal.
             r.payload.get_info.request_code = 513;
             return r;
         },
         head(GW_GET_INFO) + "get_info.request_code: 513,\n"},
        {"set_info_echo",
         [] {
             // request_code 2 makes the echo power line print, as a float with four decimals: 0.5f
             // gives "0.5000".
             s_data_cmd r = rec(DLI_SET_INFO);
             r.payload.digital_set_info.request_code = 2;
             r.payload.digital_set_info.echo_power.power = 0.5f;
             return r;
         },
         head(DLI_SET_INFO) + "digital_set_info.request_code: 2,\ndigital_set_info.echo_power.power: 0.5000,\n"},
        {"set_info_other",
         [] {
             // Any other request_code, such as 4, prints only the code line, even though power is
             // set.
             s_data_cmd r = rec(DLI_SET_INFO);
             r.payload.digital_set_info.request_code = 4;
             r.payload.digital_set_info.echo_power.power = 0.5f;
             return r;
         },
         head(DLI_SET_INFO) + "digital_set_info.request_code: 4,\n"},
        {"debug",
         [] {
             // msg is printed as a C string, so the embedded NUL stops it after "ab", even though
             // msg_size says 5.
             s_data_cmd r = rec(ALI_DEBUG);
             r.payload.debug.msg_size = 5;
             std::memcpy(r.payload.debug.msg, "ab\0cd", 5);
             return r;
         },
         head(ALI_DEBUG) + "debug.msg_size: 5,\ndebug.msg     : ab,\n"},
        {"debug_empty", [] { return rec(DLI_DEBUG); }, head(DLI_DEBUG) + "debug.msg_size: 0,\ndebug.msg     : ,\n"},
        {"set_debug",
         [] {
             s_data_cmd r = rec(GW_SET_DEBUG);
             // debug_num prints as a single decimal line.
             r.payload.set_debug.debug_num = 12;
             return r;
         },
         head(GW_SET_DEBUG) + "set_debug.debug_num: 12,\n"},
        {"show_debug",
         [] {
             s_data_cmd r = rec(GW_SHOW_DEBUG);
             // trace_num prints as a single decimal line.
             r.payload.show_debug.trace_num = 13;
             return r;
         },
         head(GW_SHOW_DEBUG) + "show_debug.trace_num: 13,\n"},
        {"service",
         [] {
             s_data_cmd r = rec(GW_SERVICE_CMD);
             // command prints as a single decimal line.
             r.payload.service_command.command = 14;
             return r;
         },
         head(GW_SERVICE_CMD) + "service_command.command: 14,\n"},
        {"test_config",
         [] {
             s_data_cmd r = rec(GW_TEST);
             // test_mode and the payload print in the same size-then-hex-bytes form as the other
             // byte arrays.
             r.payload.test_config.test_mode = 3;
             r.payload.test_config.payload_size = 1;
             r.payload.test_config.payload[0] = 0x5A;
             return r;
         },
         head(GW_TEST) +
             "test_config.test_mode: 3,\ntest_config.payload_size: 1,\ntest_config.payload : \n[0] : 0x5A,\n"},
        {"test_keep_alive",
         [] {
             s_data_cmd r = rec(ALI_TEST_KEEP_ALIVE);
             // The braces fill id and then test_mode, matching the two lines.
             r.payload.tst_keep_alive = {6, 1};
             return r;
         },
         head(ALI_TEST_KEEP_ALIVE) + "tst_keep_alive.id        : 6,\ntst_keep_alive.test_mode : 1,\n"},
    };
    return table;
}

// A fixture with no body. Both INSTANTIATE_TEST_SUITE_P calls attach their tables to it, so Text
// and TruncationSweep run for each row of both.
class LineifDumpGolden : public ::testing::TestWithParam<Golden> {};

// The row name becomes the generated test's name. It must be unique within its instantiation and
// contain only letters, digits and underscores.
std::string golden_name(const ::testing::TestParamInfo<Golden>& info)
{
    return info.param.name;
}

TEST_P(LineifDumpGolden, Text)
{
    // make() builds a new record for every run, so no state is shared between parameter rows.
    EXPECT_EQ(dump(GetParam().make()), GetParam().text);
}

// Every buffer size: never a byte past it, the rest of it zero, the first
// size - 1 characters of the text, the full length as the result.
void sweep(const s_data_cmd& r, const std::string& text, bool exact_result = true)
{
    // The sizes go from 1 to full + 2. This covers each cut point, a size of exactly full (no room
    // for the NUL), full + 1 (just fits) and one byte more.
    const long full = long(text.size());
    for (long size = 1; size <= full + 2; ++size) {
        // Sixteen '#' guard bytes follow the size given to the call; the last check below makes
        // sure they are untouched.
        std::vector<char> buffer(std::size_t(size) + 16, '#');
        const int n = sprintf_data_cmd(buffer.data(), size, &r, 0);
        // When exact_result is false, a cut GGS text may return less than the full length. Once
        // the buffer exceeds the text, the full count is required in every case.
        if (exact_result || size > full) {
            ASSERT_EQ(n, full) << "size " << size;
        } else {
            ASSERT_LE(n, full) << "size " << size;
        }
        // One byte is always kept for the terminator. With a text of 100 characters and size 50,
        // the first 49 characters are expected followed by one zero byte; size 102 gives all 100
        // characters followed by two zeros.
        const long kept = std::min(size - 1, full);
        ASSERT_EQ(std::string(buffer.data(), std::size_t(kept)), text.substr(0, std::size_t(kept))) << size;
        // The bytes from the cut point up to the size must all be zero, not just the first one.
        ASSERT_EQ(std::string(buffer.data() + kept, std::size_t(size - kept)),
                  std::string(std::size_t(size - kept), '\0'))
            << "size " << size;
        // No write may reach past the size given, which the intact guard bytes show.
        ASSERT_EQ(std::string(buffer.data() + size, 16), std::string(16, '#')) << "size " << size;
    }
}

TEST_P(LineifDumpGolden, TruncationSweep)
{
    // ggs_channels is inverted into exact_result, so rows with GGS channel lines accept a smaller
    // result when cut.
    sweep(GetParam().make(), GetParam().text, !GetParam().ggs_channels);
}

// golden_name gives each generated test its row's name.
INSTANTIATE_TEST_SUITE_P(Records, LineifDumpGolden, ::testing::ValuesIn(goldens()), golden_name);

const std::vector<Golden>& config_goldens()
{
    static const std::vector<Golden> table = {
        {"ra_v2_config",
         [] {
             // Protocol 1 with mode 1 selects ra_v2_config. Gain line i prints rows[0][i] and then
             // rows[1][i], so "[0] : 0x01 0x80" joins the two rows for column 0.
             s_data_cmd r = rec(ALI_SET_CONFIG, 1, 1);
             s_ra_v2_config& c = r.payload.ra_v2_config;
             c.channels_count = 1;
             s_ra_v2_config_channel& ch = c.channels[0];
             ch.enable = 1;
             ch.flag_agc1_tx_state = 1;
             ch.flag_mixer_doc_state = 1;
             ch.flag_wire = 1;
             ch.gains_count = 2;
             ch.gain.rows[0][0] = 0x01;
             ch.gain.rows[1][0] = 0x80;
             ch.gain.rows[0][1] = 0x02;
             ch.gain.rows[1][1] = 0x7F;
             ch.pattern_size = 2;
             ch.pattern[0] = 0xAA;
             ch.pattern[1] = 0x55;
             // The baud value 4000000000 checks unsigned formatting. The other four fields print
             // in the order the braces fill them.
             ch.uart_config = {4000000000u, 7, 1, 2, 3};
             return r;
         },
         head(ALI_SET_CONFIG, 1, 1) +
             lines({".ra_v2_config.channels_count: 1,\n", ".ra_v2_config.channels[0].enable: 1,\n",
                    ".ra_v2_config.channels[0].flag_agc1_tx_state: 1,\n",
                    ".ra_v2_config.channels[0].flag_agc2_rx_state: 0,\n",
                    ".ra_v2_config.channels[0].flag_mixer_doc_state: 1,\n", ".ra_v2_config.channels[0].flag_wire: 1,\n",
                    ".ra_v2_config.gains_count : 2,\n", ".ra_v2_config.gain : \n", "[0] : 0x01 0x80,\n",
                    "[1] : 0x02 0x7F,\n", ".ra_v2_config.pattern_size : 2,\n", ".ra_v2_config.pattern :\n",
                    "[0] : 0xAA,\n", "[1] : 0x55,\n", ".ra_v2_config.channels[0].uart_config.baud: 4000000000,\n",
                    ".ra_v2_config.channels[0].uart_config.data_bits: 7,\n",
                    ".ra_v2_config.channels[0].uart_config.parity_bit: 1,\n",
                    ".ra_v2_config.channels[0].uart_config.stop_bits: 2,\n",
                    ".ra_v2_config.channels[0].uart_config.mode: 3,\n"})},
        {"ga_v2_config",
         [] {
             // Protocol 1 with mode 2 selects ga_v2_config. Its channel settings go through the
             // GGS channel printer, which is why the row sets ggs_channels.
             s_data_cmd r = rec(ALI_SET_CONFIG, 1, 2);
             s_ga_v2_config& c = r.payload.ga_v2_config;
             c.channels_count = 1;
             s_v2_ggs_channel_analog_config& ch = c.channels[0];
             ch.enable = 1;
             ch.wire = 2;
             ch.ggs_type_call = 6; // mb
             // The mb settings fill flag_agc_state, ggs_mode, ring_det, ring_off and ring_form in
             // the printed order.
             ch.settings.mb = {1, 3, 1000, 2000, 4};
             ch.gains_count = 1;
             ch.gain.rows[0][0] = 0x0C;
             ch.gain.rows[1][0] = 0xF0;
             ch.pattern_size = 1;
             ch.pattern[0] = 0x01;
             return r;
         },
         head(ALI_SET_CONFIG, 1, 2) +
             lines({".ga_v2_config.channels_count: 1,\n", ".ga_v2_config.channels[0].enable: 1,\n",
                    ".ga_v2_config.channels[0].wire: 2,\n", ".ga_v2_config.channels[0].ggs_type_call    : 6,\n",
                    ".ga_v2_config.channels[0].mb.flag_agc_state   : 1,\n",
                    ".ga_v2_config.channels[0].mb.ggs_mode         : 3,\n",
                    ".ga_v2_config.channels[0].mb.ring_det         : 1000,\n",
                    ".ga_v2_config.channels[0].mb.ring_off         : 2000,\n",
                    ".ga_v2_config.channels[0].mb.ring_form        : 4,\n",
                    ".ga_v2_config.channels[0].gains_count : 1,\n", ".ga_v2_config.channels[0].gain : \n",
                    "[0] : 0x0C 0xF0,\n", ".ga_v2_config.channels[0].pattern_size : 1,\n",
                    ".ga_v2_config.channels[0].pattern :\n", "[0] : 0x01,\n"}),
         true},
        {"ga_config_fxs_and_none",
         [] {
             // Protocol 0 with mode 2 selects ga_config. Channel 1 has type 14, which prints its
             // type line and no settings. With gains_count and pattern_size at 0, only the two
             // heading lines print for those arrays.
             s_data_cmd r = rec(ALI_SET_CONFIG, 0, 2);
             s_ga_config& c = r.payload.ga_config;
             c.channels_count = 2;
             c.channels[0].ggs_type_call = 5; // fxs
             // The ten fxs values fill the settings in the order the expected lines print them.
             c.channels[0].settings.fxs = {1, 2, 1, 30, 40, 500, 600, 700, 8, 9};
             c.channels[1].ggs_type_call = 14; // no settings
             return r;
         },
         head(ALI_SET_CONFIG, 0, 2) +
             lines({".ga_config.channels_count: 2,\n", ".ga_config.wire: 0,\n",
                    ".ga_config.channels[0].ggs_type_call    : 5,\n",
                    ".ga_config.channels[0].fxs.flag_agc_state   : 1,\n",
                    ".ga_config.channels[0].fxs.ggs_mode         : 2,\n",
                    ".ga_config.channels[0].fxs.flag_pulse_det   : 1,\n",
                    ".ga_config.channels[0].fxs.pulse_make_det   : 30,\n",
                    ".ga_config.channels[0].fxs.pulse_break_det  : 40,\n",
                    ".ga_config.channels[0].fxs.pulse_pause_det  : 500,\n",
                    ".ga_config.channels[0].fxs.flash_det        : 600,\n",
                    ".ga_config.channels[0].fxs.seize_det        : 700,\n",
                    ".ga_config.channels[0].fxs.ring_seq         : 8,\n",
                    ".ga_config.channels[0].fxs.ring_form        : 9,\n",
                    ".ga_config.channels[1].ggs_type_call    : 14,\n", ".ga_config.gains_count : 0,\n",
                    ".ga_config.gain : \n", ".ga_config.pattern_size : 0,\n", ".ga_config.pattern :\n"}),
         true},
        {"analog_config_dcon", [] { return rec(ALI_SET_CONFIG, 0, 3); }, head(ALI_SET_CONFIG, 0, 3)},
        {"rd_v2_config",
         [] {
             // Protocol 1 with mode 1 on the digital side selects rd_v2_config. Both line_config
             // entries print after the channels, with entry 0 left at zero.
             s_data_cmd r = rec(DLI_SET_CONFIG, 1, 1);
             s_rd_v2_config& c = r.payload.rd_v2_config;
             c.channels_count = 1;
             s_rd_v2_config_channel& ch = c.channels[0];
             ch.enable = 1;
             ch.flag_rc_mode = 1;
             ch.flag_ptt_prio = 1;
             ch.flag_ng = 1;
             ch.snr = 2.5f;
             ch.delay_rx = 100;
             // The value 4294967295 checks that delay_tx prints as an unsigned decimal.
             ch.delay_tx = 4294967295u;
             ch.radio_call = 3;
             ch.rc_state = 4;
             ch.vad_timeout = 5;
             ch.vad_window = 6;
             ch.vad_det_level = 7;
             // Negative and large signed levels check signed formatting.
             ch.detector_level = -30;
             ch.signal_level = 32767;
             ch.gain_tx = 8;
             ch.gain_rx = 9;
             ch.gain_sh = 10;
             // The braces set line_control to 1 and line_echo_threshold to -0.5, which print as
             // "1" and "-0.5000".
             c.line_config[1] = {1, -0.5f};
             return r;
         },
         head(DLI_SET_CONFIG, 1, 1) + lines({".rd_v2_config.channels_count: 1,\n",
                                             "rd_v2_config.channels[0].enable        : 1,\n",
                                             "rd_v2_config.channels[0].flag_rc_mode  : 1,\n",
                                             "rd_v2_config.channels[0].flag_ptt_prio : 1,\n",
                                             "rd_v2_config.channels[0].flag_sql_prio : 0,\n",
                                             "rd_v2_config.channels[0].flag_wire     : 0,\n",
                                             "rd_v2_config.channels[0].flag_agc_rx   : 0,\n",
                                             "rd_v2_config.channels[0].flag_ng       : 1,\n",
                                             "rd_v2_config.channels[0].snr           : 2.50,\n",
                                             "rd_v2_config.channels[0].delay_rx      : 100,\n",
                                             "rd_v2_config.channels[0].delay_tx      : 4294967295,\n",
                                             "rd_v2_config.channels[0].radio_call    : 3,\n",
                                             "rd_v2_config.channels[0].rc_state      : 4,\n",
                                             "rd_v2_config.channels[0].vad_timeout   : 5,\n",
                                             "rd_v2_config.channels[0].vad_window    : 6,\n",
                                             "rd_v2_config.channels[0].vad_det_level : 7,\n",
                                             "rd_v2_config.channels[0].detector_level: -30,\n",
                                             "rd_v2_config.channels[0].signal_level  : 32767,\n",
                                             "rd_v2_config.channels[0].gain_tx       : 8,\n",
                                             "rd_v2_config.channels[0].gain_rx       : 9,\n",
                                             "rd_v2_config.channels[0].gain_sh       : 10,\n",
                                             ".rd_config.line_config[0].line_echo_threshold: 0.0000,\n",
                                             ".rd_config.line_config[0].line_control: 0,\n",
                                             ".rd_config.line_config[1].line_echo_threshold: -0.5000,\n",
                                             ".rd_config.line_config[1].line_control: 1,\n"})},
        {"gd_config_iva",
         [] {
             // Mode 2 with protocol 0 selects gd_config. Channel 0 has type 7, the iva settings.
             s_data_cmd r = rec(DLI_SET_CONFIG, 0, 2);
             s_gd_config& c = r.payload.gd_config;
             c.channels_count = 1;
             c.wire = 4;
             c.channels[0].ggs_type_call = 7; // iva
             // The smallest int is written as -2147483647 - 1 because the literal 2147483648 does
             // not fit in int. The golden expects "-2147483648".
             c.channels[0].settings.iva = {1, 0, 2, 300, 400, -5, -6, 7, 8, 9, -2147483647 - 1};
             // line_control 2 and threshold 1.0 go to entry 0; entry 1 stays zero and still
             // prints.
             c.line_config[0] = {2, 1.0f};
             return r;
         },
         head(DLI_SET_CONFIG, 0, 2) + lines({".gd_config.channels_count: 1,\n", ".gd_config.wire: 4,\n",
                                             ".gd_config.channels[0].ggs_type_call    : 7,\n",
                                             ".gd_config.channels[0].iva.flag_enable_ec   : 1,\n",
                                             ".gd_config.channels[0].iva.flag_agc_rx      : 0,\n",
                                             ".gd_config.channels[0].iva.ggs_mode         : 2,\n",
                                             ".gd_config.channels[0].iva.trans_interval   : 300,\n",
                                             ".gd_config.channels[0].iva.detector_interval: 400,\n",
                                             ".gd_config.channels[0].iva.detector_level   : -5,\n",
                                             ".gd_config.channels[0].iva.signal_level     : -6,\n",
                                             ".gd_config.channels[0].iva.vad_timeout      : 7,\n",
                                             ".gd_config.channels[0].iva.vad_window       : 8,\n",
                                             ".gd_config.channels[0].iva.vad_det_level    : 9,\n",
                                             ".gd_config.channels[0].iva.delay_rx         : -2147483648,\n",
                                             ".gd_config.line_config[0].line_echo_threshold: 1.0000,\n",
                                             ".gd_config.line_config[0].line_control: 2,\n",
                                             ".gd_config.line_config[1].line_echo_threshold: 0.0000,\n",
                                             ".gd_config.line_config[1].line_control: 0,\n"}),
         true},
        {"digital_config_none", [] { return rec(DLI_SET_CONFIG, 0, 4); }, head(DLI_SET_CONFIG, 0, 4)},
    };
    // Returned by reference to the function-local static, so ValuesIn reads a table that stays
    // alive.
    return table;
}

// A second instantiation on the same fixture, so the configuration rows get both the Text and the
// TruncationSweep tests.
INSTANTIATE_TEST_SUITE_P(Configurations, LineifDumpGolden, ::testing::ValuesIn(config_goldens()), golden_name);

TEST(LineifDump, AnalogHardwareState)
{
    // Built in code rather than in the table, because its four fixed arrays give 32 element lines,
    // only one of which is non-zero.
    s_data_cmd r = rec(ALI_HW_STATE);
    s_ahw_state& s = r.payload.ahw_state;
    s.processor_load = 1000;
    s.voltage_primary_power = 12;
    s.voltage_secondary_power = 5;
    s.fault_sound[12] = 9;
    std::string expect = head(ALI_HW_STATE) + "ahw_state.processor_load: 1000,\nahw_state.voltage_primary_power: 12,\n"
                                              "ahw_state.voltage_secondary_power: 5,\n";
    // Each heading line is paired with its array length: 2, 4, 13 and 13.
    const std::pair<const char*, int> lists[] = {{"ahw_state.fault_power : \n", 2},
                                                 {"ahw_state.fault_interface : \n", 4},
                                                 {"ahw_state.lose_sound : \n", 13},
                                                 {"ahw_state.fault_sound : \n", 13}};
    for (const auto& l : lists) {
        expect += l.first;
        // Only fault_sound[12] is non-zero. The two 13-element lists are told apart by the
        // character at index 10, which is the first letter after "ahw_state.": 'f' for fault_sound
        // and 'l' for lose_sound.
        for (int i = 0; i < l.second; ++i)
            expect += "[" + std::to_string(i) + "] : " + (l.second == 13 && i == 12 && l.first[10] == 'f' ? "9" : "0") +
                      ",\n";
    }
    // The built text is checked once in full, then at every cut size with the exact result
    // required.
    EXPECT_EQ(dump(r), expect);
    sweep(r, expect);
}

} // namespace

namespace {

// ---- configuration ----

s_data_cmd analog_ga_config(std::uint16_t id, int dst)
{
    // Protocol 0 with mode 2 and a chosen destination; the msgID is passed in so GW and ALI
    // configurations can share this record.
    s_data_cmd r = rec(id, 0, 2, dst);
    s_ga_config& c = r.payload.ga_config;
    c.channels_count = 1;
    c.wire = 4;
    // Type 4 selects the fxo settings, filled here in the order the expected lines print them.
    c.channels[0].ggs_type_call = 4; // fxo
    c.channels[0].settings.fxo = {1, 2, 3, 4, 500, 600, 700, 800, 900};
    c.gains_count = 1;
    // Column 0 of the two gain rows prints on one line as "0x11 0x22".
    c.gain.rows[0][0] = 0x11;
    c.gain.rows[1][0] = 0x22;
    c.pattern_size = 1;
    c.pattern[0] = 0x33;
    return r;
}

// At namespace scope so GatewayConfigFollowsTheDestination and AnalogGgsSweep compare against the
// same payload text.
const std::string ga_config_lines = lines(
    {".ga_config.channels_count: 1,\n", ".ga_config.wire: 4,\n", ".ga_config.channels[0].ggs_type_call    : 4,\n",
     ".ga_config.channels[0].fxo.flag_agc_state   : 1,\n", ".ga_config.channels[0].fxo.ggs_mode         : 2,\n",
     ".ga_config.channels[0].fxo.pulse_make       : 3,\n", ".ga_config.channels[0].fxo.pulse_break      : 4,\n",
     ".ga_config.channels[0].fxo.pulse_pause      : 500,\n", ".ga_config.channels[0].fxo.flash            : 600,\n",
     ".ga_config.channels[0].fxo.seize            : 700,\n", ".ga_config.channels[0].fxo.ring_det         : 800,\n",
     ".ga_config.channels[0].fxo.ring_off         : 900,\n", ".ga_config.gains_count : 1,\n", ".ga_config.gain : \n",
     "[0] : 0x11 0x22,\n", ".ga_config.pattern_size : 1,\n", ".ga_config.pattern :\n", "[0] : 0x33,\n"});

// For GW_SET_CONFIG, the destination address decides which view of the payload prints.
// Destinations 8 and 12 give the analog ga_config lines.
TEST(LineifDumpConfig, GatewayConfigFollowsTheDestination)
{
    for (int dst : {8, 12}) {
        s_data_cmd r = analog_ga_config(GW_SET_CONFIG, dst);
        // The destination appears in the header, so head() receives it as well.
        EXPECT_EQ(dump(r), head(GW_SET_CONFIG, 0, 2, dst) + ga_config_lines) << dst;
    }
    s_data_cmd r = analog_ga_config(GW_SET_CONFIG, 4);
    // Destination 4 makes the dump read the same payload as gd_config, so these writes go through
    // that view. channels_count 0 prints no channel lines, but both line_config entries still
    // print.
    r.payload.gd_config.channels_count = 0;
    r.payload.gd_config.line_config[1].line_control = 7;
    r.payload.gd_config.line_config[1].line_echo_threshold = 0.5f;
    r.payload.gd_config.wire = 1;
    EXPECT_EQ(dump(r), head(GW_SET_CONFIG, 0, 2, 4) + lines({".gd_config.channels_count: 0,\n", ".gd_config.wire: 1,\n",
                                                             ".gd_config.line_config[0].line_echo_threshold: 0.0000,\n",
                                                             ".gd_config.line_config[0].line_control: 0,\n",
                                                             ".gd_config.line_config[1].line_echo_threshold: 0.5000,\n",
                                                             ".gd_config.line_config[1].line_control: 7,\n"}));
    // Destination 1 picks no payload view, so only the header is printed.
    r.dstAddr = 1;
    EXPECT_EQ(dump(r), head(GW_SET_CONFIG, 0, 2, 1));
}

TEST(LineifDumpConfig, AnalogGgsSweep)
{
    // Once the text so far fills the buffer the channel's lines are not
    // counted: the result is the full length only when they had room.
    s_data_cmd r = analog_ga_config(ALI_SET_CONFIG, 0);
    // The full expected text, used both for the whole dump and for the sweep.
    const std::string text = head(ALI_SET_CONFIG, 0, 2) + ga_config_lines;
    EXPECT_EQ(dump(r), text);
    // exact_result is false because a cut that falls before the fxo settings drops their count.
    sweep(r, text, false);
    // The text up to and including the channel's type line, which is where the settings printer
    // begins.
    const std::string before = head(ALI_SET_CONFIG, 0, 2) + ".ga_config.channels_count: 1,\n.ga_config.wire: 4,\n"
                                                            ".ga_config.channels[0].ggs_type_call    : 4,\n";
    // The fxo lines alone, taken from the start of their prefix up to the gains_count line.
    const std::string settings = ga_config_lines.substr(ga_config_lines.find(".ga_config.channels[0].fxo"),
                                                        ga_config_lines.find(".ga_config.gains_count") -
                                                            ga_config_lines.find(".ga_config.channels[0].fxo"));
    // The size equals before.size(), but writing before needs one more byte for the NUL, so the
    // buffer is full when the settings start. The result is the full length minus the settings.
    std::vector<char> buffer(before.size());
    EXPECT_EQ(sprintf_data_cmd(buffer.data(), long(buffer.size()), &r, 0), int(text.size() - settings.size()));
    // One more byte leaves room when the settings start, and the full length is returned even
    // though the text is still cut.
    buffer.resize(before.size() + 1);
    EXPECT_EQ(sprintf_data_cmd(buffer.data(), long(buffer.size()), &r, 0), int(text.size()));
}

TEST(LineifDumpConfig, RadioConfigs)
{
    // Protocol 0 with mode 1 selects ra_config. The expected lines show that the three flags print
    // before radio_type and radio_conn, and that uart_config prints after the gain and pattern
    // headings.
    s_data_cmd r = rec(ALI_SET_CONFIG, 0, 1);
    s_ra_config& c = r.payload.ra_config;
    c.channels_count = 1;
    // The braces fill radio_type 300, radio_conn 400, the agc1, agc2 and mixer flags, and then the
    // five uart fields.
    c.channels[0] = {300, 400, 1, 0, 1, {115200, 8, 0, 1, 2}};
    c.gains_count = 0;
    c.pattern_size = 0;
    EXPECT_EQ(dump(r), head(ALI_SET_CONFIG, 0, 1) +
                           lines({".ra_config.channels_count: 1,\n", ".ra_config.channels[0].flag_agc1_tx_state: 1,\n",
                                  ".ra_config.channels[0].flag_agc2_rx_state: 0,\n",
                                  ".ra_config.channels[0].flag_mixer_doc_state: 1,\n",
                                  ".ra_config.channels[0].radio_type    : 300,\n",
                                  ".ra_config.channels[0].radio_conn    : 400,\n", ".ra_config.gains_count : 0,\n",
                                  ".ra_config.gain : \n", ".ra_config.pattern_size : 0,\n", ".ra_config.pattern :\n",
                                  ".ra_config.channels[0].uart_config.baud: 115200,\n",
                                  ".ra_config.channels[0].uart_config.data_bits: 8,\n",
                                  ".ra_config.channels[0].uart_config.parity_bit: 0,\n",
                                  ".ra_config.channels[0].uart_config.stop_bits: 1,\n",
                                  ".ra_config.channels[0].uart_config.mode: 2,\n"}));

    // The digital radio configuration prints its fields in an order unlike the assignments here:
    // radio_call before rc_state, the flags after the levels, and snr last.
    r = rec(DLI_SET_CONFIG, 0, 1);
    s_rd_config& d = r.payload.rd_config;
    d.channels_count = 1;
    s_rd_config_channel& ch = d.channels[0];
    ch.radio_type = 1;
    ch.radio_conn = 2;
    ch.rc_state = 3;
    ch.radio_call = 4;
    ch.flag_rc_mode = 1;
    ch.flag_wire = 1;
    // 7.125 is exactly representable, so its two-decimal text is a rounding tie; the golden
    // expects "7.12".
    ch.snr = 7.125f;
    // 4000000000 checks that delay_rx prints as unsigned in this record.
    ch.delay_rx = 4000000000u;
    ch.delay_tx = 5;
    ch.vad_timeout = 100;
    ch.vad_window = 200;
    ch.vad_det_level = 9;
    ch.signal_level = -12;
    ch.detector_level = -30;
    // line_control 3 and threshold 0.25 print as "3" and "0.2500".
    d.line_config[0] = {3, 0.25f};
    EXPECT_EQ(dump(r), head(DLI_SET_CONFIG, 0, 1) + lines({".rd_config.channels_count: 1,\n",
                                                           "rd_config.channels[0].radio_type    : 1,\n",
                                                           "rd_config.channels[0].radio_conn    : 2,\n",
                                                           "rd_config.channels[0].radio_call    : 4,\n",
                                                           "rd_config.channels[0].rc_state      : 3,\n",
                                                           "rd_config.channels[0].vad_timeout   : 100,\n",
                                                           "rd_config.channels[0].vad_window    : 200,\n",
                                                           "rd_config.channels[0].vad_det_level : 9,\n",
                                                           "rd_config.channels[0].detector_level: -30,\n",
                                                           "rd_config.channels[0].signal_level  : -12,\n",
                                                           "rd_config.channels[0].flag_rc_mode  : 1,\n",
                                                           "rd_config.channels[0].flag_ptt_prio : 0,\n",
                                                           "rd_config.channels[0].flag_sql_prio : 0,\n",
                                                           "rd_config.channels[0].flag_wire     : 1,\n",
                                                           "rd_config.channels[0].flag_ng       : 0,\n",
                                                           "rd_config.channels[0].flag_agc_rx   : 0,\n",
                                                           "rd_config.channels[0].delay_rx      : 4000000000,\n",
                                                           "rd_config.channels[0].delay_tx      : 5,\n",
                                                           "rd_config.channels[0].snr           : 7.12,\n",
                                                           ".rd_config.line_config[0].line_echo_threshold: 0.2500,\n",
                                                           ".rd_config.line_config[0].line_control: 3,\n",
                                                           ".rd_config.line_config[1].line_echo_threshold: 0.0000,\n",
                                                           ".rd_config.line_config[1].line_control: 0,\n"}));
}

TEST(LineifDumpConfig, DigitalGgsChannels)
{
    // Protocol 1 with mode 2 selects gd_v2_config. Each channel prints enable, wire, type and the
    // two gains before its settings, and both line_config entries follow.
    s_data_cmd r = rec(DLI_SET_CONFIG, 1, 2);
    s_gd_v2_config& c = r.payload.gd_v2_config;
    c.channels_count = 2;
    // Each channel is zeroed as a whole first, so the fields not assigned below print as 0.
    c.channels[0] = {};
    c.channels[0].enable = 1;
    c.channels[0].wire = 2;
    c.channels[0].ggs_type_call = 3; // voice
    c.channels[0].gain_tx = 4;
    c.channels[0].gain_rx = 5;
    // -70000 checks that delay_rx prints as a signed value wider than 16 bits.
    c.channels[0].settings.voice = {1, 0, 2, 10, 20, 30, -70000};
    c.channels[1] = {};
    c.channels[1].ggs_type_call = 1; // dc
    // Type 1 selects dc, which prints six values. Its three VAD lines use a tab before the colon.
    c.channels[1].settings.dc = {0, 1, 0, 11, 22, 33};
    EXPECT_EQ(dump(r),
              head(DLI_SET_CONFIG, 1, 2) + lines({".gd_v2_config.channels_count: 2,\n",
                                                  ".gd_v2_config.channels[0].enable  : 1,\n",
                                                  ".gd_v2_config.channels[0].wire    : 2,\n",
                                                  ".gd_v2_config.channels[0].ggs_type_call    : 3,\n",
                                                  ".gd_v2_config.channels[0].gain_tx    : 4,\n",
                                                  ".gd_v2_config.channels[0].gain_rx    : 5,\n",
                                                  ".gd_v2_config.channels[0].voice.flag_enable_ec   : 1,\n",
                                                  ".gd_v2_config.channels[0].voice.flag_agc_rx      : 0,\n",
                                                  ".gd_v2_config.channels[0].voice.ggs_mode         : 2,\n",
                                                  ".gd_v2_config.channels[0].voice.vad_timeout      : 10,\n",
                                                  ".gd_v2_config.channels[0].voice.vad_window       : 20,\n",
                                                  ".gd_v2_config.channels[0].voice.vad_det_level    : 30,\n",
                                                  ".gd_v2_config.channels[0].vocie.delay_rx         : -70000,\n",
                                                  ".gd_v2_config.channels[1].enable  : 0,\n",
                                                  ".gd_v2_config.channels[1].wire    : 0,\n",
                                                  ".gd_v2_config.channels[1].ggs_type_call    : 1,\n",
                                                  ".gd_v2_config.channels[1].gain_tx    : 0,\n",
                                                  ".gd_v2_config.channels[1].gain_rx    : 0,\n",
                                                  ".gd_v2_config.channels[1].dc.flag_enable_ec   : 0,\n",
                                                  ".gd_v2_config.channels[1].dc.flag_agc_rx      : 1,\n",
                                                  ".gd_v2_config.channels[1].dc.ggs_mode         : 0,\n",
                                                  ".gd_v2_config.channels[1].dc.vad_timeout   \t: 11,\n",
                                                  ".gd_v2_config.channels[1].dc.vad_window   \t: 22,\n",
                                                  ".gd_v2_config.channels[1].dc.vad_det_level   \t: 33,\n",
                                                  ".gd_v2_config.line_config[0].line_echo_threshold: 0.0000,\n",
                                                  ".gd_v2_config.line_config[0].line_control: 0,\n",
                                                  ".gd_v2_config.line_config[1].line_echo_threshold: 0.0000,\n",
                                                  ".gd_v2_config.line_config[1].line_control: 0,\n"}));

    // The tone alternative is printed on its own with the prefix "P". Distinct values show that
    // detector_level (-7) prints before signal_level (-6), the reverse of their order in the
    // braces.
    u_ggs_digital_channel tone{};
    tone.tone = {1, 1, 2, 3, 4, 5, -6, -7, 8, 9, 10, 11, 12};
    char b[2048];
    // Type 2 selects the tone alternative; the 2048-byte buffer is never cut here.
    const int n = sprintf_ggs_digital_channel(b, sizeof b, &tone, 2, "P");
    EXPECT_EQ(
        std::string(b),
        lines({"P.tone.flag_enable_ec   : 1,\n", "P.tone.flag_agc_rx      : 1,\n", "P.tone.ggs_mode         : 2,\n",
               "P.tone.detector_level   : -7,\n", "P.tone.signal_level     : -6,\n", "P.tone.vad_timeout   \t  : 3,\n",
               "P.tone.vad_window   \t  : 4,\n", "P.tone.vad_det_level\t  : 5,\n", "P.tone.delay_rx         : 8,\n",
               "P.tone.call_freq        : 9,\n", "P.tone.call_duration    : 10,\n", "P.tone.busy_freq        : 11,\n",
               "P.tone.busy_duration    : 12,\n"}));
    // The result counts every character written, up to the terminator.
    EXPECT_EQ(n, int(std::strlen(b)));
    // A type without settings: the type line alone.
    r = rec(DLI_SET_CONFIG, 0, 3);
    // Protocol 0 with mode 3 selects dcon_dig_config, which prints each channel's type_signal and
    // nothing else.
    r.payload.dcon_dig_config.channels_count = 1;
    r.payload.dcon_dig_config.channels[0].type_signal = 258;
    EXPECT_EQ(dump(r), head(DLI_SET_CONFIG, 0, 3) + ".dcon_dig_config.channels_count: 1,\n"
                                                    "dcon_dig_config.channels[0].type_signal    : 258,\n");
}

// Counts from the wire beyond their arrays: the count line shows the record's
// value, the element lines stop at the array's end.
TEST(LineifDump, CountsClampedToCapacity)
{
    // payload_size 0xFFFFFFFF prints as -1 on its count line. The element lines stop at index
    // 1399, so the array holds 1400 bytes.
    s_data_cmd r = rec(GW_CLIENT_P1);
    r.payload.p1.payload_size = 0xFFFFFFFFu;
    std::string text = dump(r);
    EXPECT_NE(text.find("p1.payload_size: -1,\n"), std::string::npos);
    EXPECT_NE(text.find("[1399] : 0x00,\n"), std::string::npos);
    EXPECT_EQ(text.find("[1400]"), std::string::npos);

    r = rec(DLI_KEEP_ALIVE, 0, 1);
    // channels_count 255 prints only channels[0], so this keep-alive array holds one channel.
    r.payload.rd_keep_alive.channels_count = 255;
    text = dump(r);
    EXPECT_NE(text.find("channels[0]"), std::string::npos);
    EXPECT_EQ(text.find("channels[1]"), std::string::npos);

    r = rec(GW_RAD_PTT_ON);
    // A param_size of 255 gives lines [0] to [19], so the param array holds 20 bytes.
    r.payload.radio_command.param_size = 255;
    text = dump(r);
    EXPECT_NE(text.find("[19] : "), std::string::npos);
    EXPECT_EQ(text.find("[20] : "), std::string::npos);

    r = rec(ALI_SET_CONFIG, 1, 2);
    // channels_count 200 prints channels 0 and 1 only. Channel 1's gain and pattern counts of 255
    // stop at [63], and the "[63] : 0x00," form with one byte comes from the pattern lines.
    r.payload.ga_v2_config.channels_count = 200;
    r.payload.ga_v2_config.channels[1].gains_count = 255;
    r.payload.ga_v2_config.channels[1].pattern_size = 255;
    r.payload.ga_v2_config.channels[1].ggs_type_call = 13;
    text = dump(r);
    // Type 13 on channel 1 shows that the second channel's settings still print through the dzh1
    // alternative.
    EXPECT_NE(text.find(".ga_v2_config.channels[1].dzh1.ggs_mode"), std::string::npos);
    EXPECT_EQ(text.find("channels[2]"), std::string::npos);
    EXPECT_NE(text.find("[63] : 0x00,\n"), std::string::npos);
    EXPECT_EQ(text.find("[64] : "), std::string::npos);
}

// ---- comparison ----

TEST(LineifDumpCompare, ByText)
{
    // Comparison goes by dump text. cmdStatus and msgSeqNum do not print without flag bit 1, so
    // changing them alone leaves the records equal.
    s_data_cmd a = rec(DLI_SET_ID);
    s_data_cmd b = a;
    a.payload.id.id = 5;
    b.payload.id.id = 5;
    b.cmdStatus = CONVERT_BAD_CRC;
    b.msgSeqNum = 99;
    EXPECT_EQ(cmp_data_cmd(&a, &b), 0);
    b.payload.id.id = 6;
    // "5" against "6" in the id line gives a negative result one way and a positive one the other.
    EXPECT_LT(cmp_data_cmd(&a, &b), 0);
    EXPECT_GT(cmp_data_cmd(&b, &a), 0);
    // When the texts differ in length, the expected result is exactly 1. Here a is the shorter
    // text, and at the first differing character ',' sorts before '0'.
    b.payload.id.id = 50; // one character longer
    EXPECT_EQ(cmp_data_cmd(&a, &b), 1);
    // A null record on either side gives -1.
    EXPECT_EQ(cmp_data_cmd(nullptr, &b), -1);
    EXPECT_EQ(cmp_data_cmd(&a, nullptr), -1);

    // GW_REMOTE_KEEP_ALIVE has no dump function, so both texts are empty and differing payloads
    // compare equal.
    s_data_cmd x = rec(GW_REMOTE_KEEP_ALIVE);
    s_data_cmd y = rec(GW_REMOTE_KEEP_ALIVE);
    y.payload.remote_keep_alive = {1, 2, 3};
    EXPECT_EQ(cmp_data_cmd(&x, &y), 0);
    // Fields a dump does not print take no part either.
    s_data_cmd k = rec(GW_KEEP_ALIVE);
    s_data_cmd l = rec(GW_KEEP_ALIVE);
    // Protocol 0 does not print gateway_id, so this change leaves the comparison at 0.
    l.payload.v2_keep_alive.gateway_id = 9;
    EXPECT_EQ(cmp_data_cmd(&k, &l), 0);
}

// ---- history ----

struct History {
    // Zero-initialised so that the first malloc and the final free start from an empty history.
    // The destructor frees it even if an ASSERT ends the test early.
    s_packet_history h{};
    ~History() { free_packet_history(&h); }
};

TEST(LineifHistory, RingWrapsAndSearchesBackwards)
{
    History ring;
    // The result is the number of entries allocated.
    EXPECT_EQ(malloc_packet_history(&ring.h, 3), 3);
    s_data_cmd recs[4];
    for (int i = 0; i < 4; ++i) {
        recs[i] = rec(DLI_SET_ID);
        // The ids 10 to 13 make each stored entry tell which record it holds.
        recs[i].payload.id.id = std::uint8_t(10 + i);
    }
    const double t = 1.5;
    // Each add returns the new write position: 1, then 2, then 0 once it passes the end.
    EXPECT_EQ(add_packet_history(&ring.h, &recs[0], &t), 1);
    EXPECT_EQ(add_packet_history(&ring.h, &recs[1], &t), 2);
    EXPECT_EQ(add_packet_history(&ring.h, &recs[2], &t), 0); // wrapped: 0 as for an error
    // The fourth add overwrites slot 0, leaving ids 13, 11 and 12 in slots 0, 1 and 2.
    EXPECT_EQ(add_packet_history(&ring.h, &recs[3], &t), 1);
    EXPECT_EQ(ring.h.entries[0].cmd.payload.id.id, 13);
    EXPECT_EQ(ring.h.entries[1].cmd.payload.id.id, 11);
    EXPECT_EQ(ring.h.entries[2].cmd.payload.id.id, 12);
    // The time pointed to is stored alongside the record.
    EXPECT_EQ(ring.h.entries[2].time, 1.5);
    // The search starts at the newest entry, slot 0 (just before position 1), and goes backwards
    // with wrap-around: 0, 2, 1. The third argument limits how many entries are looked at. One
    // entry misses id 12 in slot 2, and two entries find it.
    EXPECT_EQ(find_packet_history(&ring.h, &recs[2], 1), -1);
    EXPECT_EQ(find_packet_history(&ring.h, &recs[2], 2), 2);
    // A limit of 0, or one beyond the count such as 99, searches all three entries and finds id 11
    // in slot 1.
    EXPECT_EQ(find_packet_history(&ring.h, &recs[1], 0), 1);
    EXPECT_EQ(find_packet_history(&ring.h, &recs[1], 99), 1);
    // Id 10 was overwritten, so it is not found anywhere.
    EXPECT_EQ(find_packet_history(&ring.h, &recs[0], 0), -1);
    // All entries share this msgID, and the newest one, in slot 0, is returned as a pointer into
    // the ring.
    EXPECT_EQ(find_by_id_packet_history(&ring.h, DLI_SET_ID), &ring.h.entries[0].cmd);
    EXPECT_EQ(find_by_id_packet_history(&ring.h, ALI_SET_ID), nullptr);
    // A spoiled write position counts as 0.
    ring.h.pos = 7;
    // Position 7 is out of range for 3 entries, so the add writes slot 0 and returns 1.
    EXPECT_EQ(add_packet_history(&ring.h, &recs[0], &t), 1);
    EXPECT_EQ(ring.h.entries[0].cmd.payload.id.id, 10);

    // Replacing the entries keeps the write position.
    EXPECT_EQ(malloc_packet_history(&ring.h, 4), 4);
    // Reallocating keeps pos and sets count to the new size.
    EXPECT_EQ(ring.h.pos, 1);
    EXPECT_EQ(ring.h.count, 4);
    // The old contents are gone: id 10, written to slot 0 just before, is not found.
    EXPECT_EQ(find_packet_history(&ring.h, &recs[0], 0), -1);
    // Entries never written are zero records and match msgID 0.
    EXPECT_NE(find_by_id_packet_history(&ring.h, 0), nullptr);
    // Free returns 0 and resets entries and count, so the destructor's second free sees an empty
    // history.
    EXPECT_EQ(free_packet_history(&ring.h), 0);
    EXPECT_EQ(ring.h.entries, nullptr);
    EXPECT_EQ(ring.h.count, 0);
}

TEST(LineifHistory, NeutralResults)
{
    History ring;
    s_data_cmd r = rec(DLI_SET_ID);
    const double t = 0;
    // A null history still returns the requested count. Counts of 0 and -3 are returned unchanged
    // and allocate nothing.
    EXPECT_EQ(malloc_packet_history(nullptr, 5), 5);
    EXPECT_EQ(malloc_packet_history(&ring.h, 0), 0);
    EXPECT_EQ(malloc_packet_history(&ring.h, -3), -3);
    EXPECT_EQ(ring.h.entries, nullptr);
    // With no entries, add returns 0, find returns -1 and find-by-id returns null.
    EXPECT_EQ(add_packet_history(&ring.h, &r, &t), 0);
    EXPECT_EQ(find_packet_history(&ring.h, &r, 0), -1);
    EXPECT_EQ(find_by_id_packet_history(&ring.h, 0), nullptr);
    EXPECT_EQ(free_packet_history(nullptr), 0);
    // ASSERT, because the following checks need real storage to show that only the null arguments
    // cause the failures.
    ASSERT_EQ(malloc_packet_history(&ring.h, 2), 2);
    EXPECT_EQ(add_packet_history(&ring.h, nullptr, &t), 0);
    EXPECT_EQ(add_packet_history(&ring.h, &r, nullptr), 0);
    EXPECT_EQ(add_packet_history(nullptr, &r, &t), 0);
    EXPECT_EQ(find_packet_history(&ring.h, nullptr, 0), -1);
    // None of the failed adds moved the write position.
    EXPECT_EQ(ring.h.pos, 0);
}

} // namespace

namespace {

// Prints one digital GGS channel with the prefix "P" and checks that the result equals the text
// length.
std::string ggs_digital(int type, const u_ggs_digital_channel& s)
{
    // 2048 bytes is well above the longest settings block tested here, so nothing is cut.
    char b[2048];
    const int n = sprintf_ggs_digital_channel(b, sizeof b, &s, type, "P");
    EXPECT_EQ(n, int(std::strlen(b)));
    return b;
}

TEST(LineifDumpConfig, DigitalGgsAlternatives)
{
    u_ggs_digital_channel s{};
    // The fxo values print in the order the braces fill them, with the negative dtmf_signal_level
    // as a signed value.
    s.fxo = {1, 2, 3, 4, 5, 6, -7, 8, 9};
    EXPECT_EQ(
        ggs_digital(4, s),
        lines({"P.fxo.flag_enable_ec   : 1,\n", "P.fxo.flag_agc_rx      : 2,\n", "P.fxo.ggs_mode         : 3,\n",
               "P.fxo.vad_timeout      : 4,\n", "P.fxo.vad_window       : 5,\n", "P.fxo.vad_det_level    : 6,\n",
               "P.fxo.dtmf_signal_level: -7,\n", "P.fxo.dtmf_mark_time   : 8,\n", "P.fxo.dtmf_space_time  : 9,\n"}));
    // The fxs braces fill flag_enable_dtmf fourth, and it prints fourth.
    s.fxs = {1, 2, 3, 1, 5, 6, 7, -8, 9, 10, 11};
    EXPECT_EQ(ggs_digital(5, s),
              lines({"P.fxs.flag_enable_ec   : 1,\n", "P.fxs.flag_agc_rx      : 2,\n", "P.fxs.ggs_mode         : 3,\n",
                     "P.fxs.flag_enable_dtmf : 1,\n", "P.fxs.vad_timeout      : 5,\n", "P.fxs.vad_window       : 6,\n",
                     "P.fxs.vad_det_level    : 7,\n", "P.fxs.dtmf_det_level   : -8,\n", "P.fxs.dtmf_det_mark_min: 9,\n",
                     "P.fxs.dtmf_det_mark_max: 10,\n", "P.fxs.dtmf_det_space   : 11,\n"}));
    // Like tone, dzh1 prints detector_level (-8) before signal_level (-7), the reverse of the
    // brace order.
    s.dzh1 = {1, 2, 3, 4, 5, 6, -7, -8, 9};
    EXPECT_EQ(
        ggs_digital(13, s),
        lines({"P.dzh1.flag_enable_ec   : 1,\n", "P.dzh1.flag_agc_rx      : 2,\n", "P.dzh1.ggs_mode         : 3,\n",
               "P.dzh1.detector_level   : -8,\n", "P.dzh1.signal_level     : -7,\n", "P.dzh1.vad_timeout   \t  : 4,\n",
               "P.dzh1.vad_window   \t  : 5,\n", "P.dzh1.vad_det_level\t  : 6,\n", "P.dzh1.delay_rx         : 9,\n"}));
    // The plain VAD alternatives and those with a receive delay.
    const std::pair<int, const char*> vad[] = {{6, "mb"}, {8, "dpu60"}, {9, "dpua"}, {11, "prb"}};
    // Only mb is written, yet the test expects dpu60, dpua and prb to print the same six values
    // from the shared union storage.
    s.mb = {1, 2, 3, 4, 5, 6};
    for (const auto& v : vad) {
        const std::string n = v.second;
        EXPECT_EQ(ggs_digital(v.first, s), "P." + n + ".flag_enable_ec   : 1,\nP." + n + ".flag_agc_rx      : 2,\nP." +
                                               n + ".ggs_mode         : 3,\nP." + n + ".vad_timeout      : 4,\nP." + n +
                                               ".vad_window       : 5,\nP." + n + ".vad_det_level    : 6,\n");
    }
    const std::pair<int, const char*> delayed[] = {{10, "dpuvi"}, {12, "emvi"}};
    // Only emvi is written; dpuvi is expected to show the same seven values, including delay_rx
    // -100.
    s.emvi = {1, 2, 3, 4, 5, 6, -100};
    for (const auto& v : delayed) {
        const std::string n = v.second;
        EXPECT_EQ(ggs_digital(v.first, s), "P." + n + ".flag_enable_ec   : 1,\nP." + n + ".flag_agc_rx      : 2,\nP." +
                                               n + ".ggs_mode         : 3,\nP." + n + ".vad_timeout      : 4,\nP." + n +
                                               ".vad_window       : 5,\nP." + n + ".vad_det_level    : 6,\nP." + n +
                                               ".delay_rx         : -100,\n");
    }
}

TEST(LineifDumpConfig, AnalogGgsCommonAlternatives)
{
    // Only dc is written. Each of the ten types listed is expected to print the same two fields
    // under its own name.
    u_ggs_analog_channel s{};
    s.dc = {1, 2};
    const std::pair<int, const char*> common[] = {{1, "dc"},   {2, "tone"},   {3, "voice"}, {7, "iva"},   {8, "dpu60"},
                                                  {9, "dpua"}, {10, "dpuvi"}, {11, "prb"},  {12, "emvi"}, {13, "dzh1"}};
    char b[256];
    for (const auto& c : common) {
        const std::string n = c.second;
        const std::string expect = "Q." + n + ".flag_agc_state   : 1,\nQ." + n + ".ggs_mode         : 2,\n";
        // The full text fits in 256 bytes, and the result is its length.
        EXPECT_EQ(sprintf_ggs_analog_channel(b, sizeof b, &s, c.first, "Q"), int(expect.size()));
        EXPECT_EQ(std::string(b), expect);
        // Cut at the room given; the result still counts every line.
        std::memset(b, '#', sizeof b);
        // With size 5, four characters and a NUL are written, but the result is still the full
        // length. b[5] keeps its '#', so nothing is written past the size.
        EXPECT_EQ(sprintf_ggs_analog_channel(b, 5, &s, c.first, "Q"), int(expect.size()));
        EXPECT_EQ(std::string(b), expect.substr(0, 4));
        EXPECT_EQ(b[5], '#');
    }
}

TEST(LineifDump, ChannelDumpOutsideTheTable)
{
    // The id 0x7777 has no table entry. sprintf_channel can still be called directly and prints
    // the header and the channel line.
    s_data_cmd r = rec(0x7777);
    r.payload.channel.channel = 3;
    char b[512];
    const int n = sprintf_channel(b, sizeof b, &r, 0);
    EXPECT_EQ(n, int(std::strlen(b)));
    EXPECT_EQ(std::string(b), head(0x7777) + "channel.channel: 3,\n");
    // The dispatcher finds no entry for this id, so it returns 0.
    EXPECT_EQ(sprintf_data_cmd(b, sizeof b, &r, 0), 0);
}

} // namespace
