// The C++ half of the check of the bridge's packets against erlang-asn1
// (erlang_oracle_test.py): board records of a sample of kinds through the
// bridge, each packet in aligned PER. One line each: name TAB hex.

#include "zurkgw/bridge.h"

#include "asn1/coder_env.h"
#include "lineif/proto.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

using namespace lineif;

namespace {

// One record to put through the bridge. The name starts the output line, id becomes msgID, and
// protocol and mode go to stateProtocol and stateMode. fill, when not null, sets the payload of
// the zeroed record; a null fill, as for link-error, sends an all-zero payload.
struct Case {
    const char* name;
    std::uint16_t id;
    std::uint8_t protocol, mode;
    std::function<void(s_data_cmd&)> fill;
};

} // namespace

int main()
{
    // The cases run in this order and each prints exactly one line, so the output has as many
    // lines as the array has entries.
    const Case cases[] = {
        {"set-id", DLI_SET_ID, 0, 0, [](s_data_cmd& r) { r.payload.id.id = 200; }},
        {"bss-quality", DLI_RAD_BSS_QUAL, 0, 0, [](s_data_cmd& r) { r.payload.rd_bss = {1, -0.25f}; }},
        {"link-error", DLI_RAD_LINK_ERR, 0, 0, nullptr},
        {"ggs-command", ALI_GGS_COMMAND, 0, 0,
         [](s_data_cmd& r) {
             r.payload.ggs_command = {1, 4, 2, 2, {255, 7}};
         }},
        {"dcon-state", DLI_DCON_STATE, 0, 0, [](s_data_cmd& r) { r.payload.dcon_dig_state = {1, 1, 3, 2, 1, 0}; }},
        {"keep-alive-radio-v1", DLI_KEEP_ALIVE, 0, 1,
         [](s_data_cmd& r) {
             r.payload.rd_keep_alive.id = 3;
             r.payload.rd_keep_alive.channels_count = 1;
             r.payload.rd_keep_alive.channels[0].flag_ptt = 1;
         }},
        {"rad-command-bss", DLI_RAD_COMMAND, 1, 1,
         [](s_data_cmd& r) {
             r.payload.rad_dig_command.command = 64;
             r.payload.rad_dig_command.bss.snr = 12.5f;
         }},
        {"rad-state-bits", ALI_RAD_STATE, 1, 1, [](s_data_cmd& r) { r.payload.rad_analog_state.state.flag_rs_tx = 1; }},
        {"hw-state", ALI_HW_STATE, 0, 0,
         [](s_data_cmd& r) {
             r.payload.ahw_state.processor_load = 1000;
             r.payload.ahw_state.fault_interface[1] = 1;
         }},
        {"set-info", DLI_SET_INFO, 0, 0,
         [](s_data_cmd& r) {
             r.payload.digital_set_info.request_code = 3;
             r.payload.digital_set_info.echo_power.power = 2.5f;
         }},
        {"server-p1", ALI_SERVER_P1, 0, 0,
         [](s_data_cmd& r) {
             // Only the octets copied here count, since payload_size is set to their number, 18.
             const unsigned char b[] = {0x01, 0x20, 9, 0, 0, 0, 0, 0, 0x03, 0x10, 1, 0, 2, 0, 3, 0, 0, 0};
             std::memcpy(r.payload.p1.payload, b, sizeof b);
             r.payload.p1.payload_size = sizeof b;
         }},
        {"config-ggs-digital-v2", DLI_SET_CONFIG, 1, 2,
         [](s_data_cmd& r) {
             auto& m = r.payload.gd_v2_config;
             m.channels_count = 2;
             m.channels[1].enable = 1;
             m.channels[1].ggs_type_call = 2;
             m.channels[1].settings.tone.signal_level = -20;
             m.channels[1].settings.tone.delay_rx = -1;
             m.line_config[0] = {1, 3.5f};
         }},
        {"config-radio-analog-v1", ALI_SET_CONFIG, 0, 1,
         [](s_data_cmd& r) {
             auto& m = r.payload.ra_config;
             m.channels_count = 1;
             m.channels[0].uart_config = {9600, 3, 0, 0, 2};
             m.gains_count = 2;
             m.gain.rows[0][1] = 10;
             m.gain.rows[1][1] = 99;
             m.pattern_size = 3;
         }},
    };
    for (const auto& c : cases) {
        s_data_cmd record;
        // Zeroing the whole record first means any field a case leaves alone is 0, so the same
        // cases always give the same octets.
        std::memset(&record, 0, sizeof record);
        record.msgID = c.id;
        // A fixed sequence number keeps every packet comparable from run to run.
        record.msgSeqNum = 77;
        record.stateProtocol = c.protocol;
        record.stateMode = c.mode;
        // The source is chosen from the id: an id whose top four bits are 2 gets source 2, and any
        // other id gets source 3.
        record.srcAddr = (c.id & 0xF000) == 0x2000 ? 2 : 3;
        record.dstAddr = PROTO_ADDR_LGW;
        if (c.fill)
            c.fill(record);
        ZURKGW::ProtoZurkPacket packet;
        // A refusal by the bridge is printed in place of the hex and the loop goes on, so one bad
        // case does not hide the rest.
        if (!zurkgw::ProtoZurkEncodeASN(record, packet)) {
            std::printf("%s\tbridge-refused\n", c.name);
            continue;
        }
        // Aligned PER, the encoding the comparison expects.
        ASN1::CoderEnv env(ASN1::CoderEnv::PER);
        std::vector<char> octets;
        if (!ASN1::encode(packet, &env, std::back_inserter(octets))) {
            std::printf("%s\tper-refused\n", c.name);
            continue;
        }
        std::printf("%s\t", c.name);
        // The cast keeps octets of 0x80 and above from being sign-extended, so each octet prints
        // as exactly two uppercase hex digits, e.g. -1 as FF.
        for (char o : octets)
            std::printf("%02X", static_cast<unsigned char>(o));
        std::printf("\n");
    }
    // Returns 0 even when cases were refused; refusals show only in the output lines.
    return 0;
}
