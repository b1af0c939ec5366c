#!/usr/bin/env python3
"""Builds golden_frames.inc: one whole frame per message kind, protocol
version and device kind, laid out here with struct '<' from the protocol's
layout tables, independently of the C++ codec.

Each case names the record's fields (as C++ assignments) and the payload
bytes they must produce; the frame around the payload (sync word, length,
sequence number, id, flag word, address bytes, rotate-xor checksum) is built
here too. Run once and commit the output:

    python3 tests/lineif/make_golden.py > tests/lineif/golden_frames.inc
"""

import struct

GATEWAY, ANALOG, DIGITAL = 0, 1, 2
MODE_NAMES = {GATEWAY: "PROTO_MODE_GATEWAY", ANALOG: "PROTO_MODE_ANALOG",
              DIGITAL: "PROTO_MODE_DIGITAL"}
RADIO, GGS, DCON = 1, 2, 3
LGW, RGW, DLI, ALI = 1, 2, 4, 8

IDS = {
    "GW_GET_ID": 0x1001, "GW_KEEP_ALIVE": 0x1002, "GW_SET_CONFIG": 0x1003, "GW_GET_CONFIG": 0x1004,
    "GW_GET_NUMBER": 0x1005, "GW_REMOTE_KEEP_ALIVE": 0x1006, "GW_RAD_PTT_ON": 0x1014,
    "GW_RAD_PTT_OFF": 0x1015, "GW_RAD_SH_ON": 0x1016, "GW_RAD_SH_OFF": 0x1017,
    "GW_RAD_BSS_ON": 0x1018, "GW_RAD_BSS_OFF": 0x1019, "GW_RAD_RS485_CMD": 0x1020,
    "GW_RAD_RX_ON": 0x1021, "GW_RAD_RX_OFF": 0x1022, "GW_RAD_RST_ON": 0x1023,
    "GW_RAD_RST_OFF": 0x1024, "GW_RAD_AUX_ON": 0x1025, "GW_RAD_AUX_OFF": 0x1026, "GW_RAD_SELECT_CHANNEL": 0x1027, "GW_GGS_COMMAND": 0x1100,
    "GW_GGS_STATE": 0x1101, "GW_DCON_COMMAND": 0x1110, "GW_DCON_STATE": 0x1111,
    "GW_RAD_COMMAND": 0x1120, "GW_RAD_STATE": 0x1121, "GW_TEST": 0x1200,
    "GW_CLIENT_P1": 0x1300, "GW_SET_DEBUG": 0x1401, "GW_SHOW_DEBUG": 0x1400,
    "GW_GET_INFO": 0x1402, "GW_SERVICE_CMD": 0x1403,
    "DLI_SET_ID": 0x2000, "DLI_KEEP_ALIVE": 0x2010, "DLI_GET_CONFIG": 0x2011, "DLI_SET_CONFIG": 0x2012,
    "DLI_SET_NUMBER": 0x2013, "DLI_RAD_BSS_QUAL": 0x2020, "DLI_RAD_LINK_ERR": 0x2021,
    "DLI_RAD_SELECT_CHANNEL": 0x2022, "DLI_GGS_COMMAND": 0x2103, "DLI_GGS_STATE": 0x2104,
    "DLI_DCON_COMMAND": 0x2105, "DLI_DCON_STATE": 0x2106, "DLI_RAD_COMMAND": 0x2107,
    "DLI_RAD_STATE": 0x2108, "DLI_DEBUG": 0x2101, "DLI_TEST_KEEP_ALIVE": 0x2102,
    "DLI_SERVER_P1": 0x2300, "DLI_HW_STATE": 0x2400, "DLI_SET_INFO": 0x2500,
    "ALI_SET_ID": 0x3000, "ALI_KEEP_ALIVE": 0x3010, "ALI_GET_CONFIG": 0x3011, "ALI_SET_CONFIG": 0x3012,
    "ALI_RAD_RS485_STS": 0x3020, "ALI_RAD_COMMAND": 0x3105, "ALI_RAD_STATE": 0x3106,
    "ALI_GGS_COMMAND": 0x3103, "ALI_GGS_STATE": 0x3104, "ALI_DEBUG": 0x3101,
    "ALI_HW_STATE": 0x3200, "ALI_TEST_KEEP_ALIVE": 0x3102, "ALI_SERVER_P1": 0x3300,
}


def crc(data):
    c = 0xAAAA
    for i in range(0, len(data), 2):
        c ^= data[i] | data[i + 1] << 8
        c = ((c << 1) | (c >> 15)) & 0xFFFF
    return c


def bits(*flags):
    """Flags in bit order 0, 1, 2 ... as one integer."""
    return sum((f & 1) << i for i, f in enumerate(flags))


def pad(payload):
    return payload + b"\0" * (len(payload) & 1)


def frame(msg, version, mode, master, src, src_ch, dst, dst_ch, payload):
    flags = mode << 8 | version << 12 | master << 15
    if version == 1:
        dst = {1: 0, 2: 1, 4: 2, 8: 3}.get(dst, 0)
    head = struct.pack("<4sHIHHBB", bytes([0x2D, 0xAB, 0xE5, 0xE4]), len(payload) // 2, 0,
                       IDS[msg], flags, src | src_ch << 4, dst | dst_ch << 4)
    body = head + payload
    return body + struct.pack("<H", crc(body))


CASES = []


def case(name, sender, receiver, msg, version, mode, dst, fields, payload,
         src=None, master=0, src_ch=1, dst_ch=2):
    if src is None:
        src = {GATEWAY: 0, ANALOG: 3, DIGITAL: 2}[sender]
    payload = pad(payload)
    CASES.append((name, sender, receiver, msg, version, mode, master, src, src_ch, dst, dst_ch,
                  fields, frame(msg, version, mode, master, src, src_ch, dst, dst_ch, payload)))


def block(path, data):
    return [(f"{path}[{i}]", b) for i, b in enumerate(data)]


# ---- gateway to boards, no payload ----
case("GW_GET_ID v1 to ALI", GATEWAY, ANALOG, "GW_GET_ID", 0, 0, ALI, [], b"")
case("GW_GET_ID v2 to DLI", GATEWAY, DIGITAL, "GW_GET_ID", 1, GGS, DLI, [], b"", master=1)
case("GW_KEEP_ALIVE v1 to DLI", GATEWAY, DIGITAL, "GW_KEEP_ALIVE", 0, RADIO, DLI, [], b"")
case("GW_GET_CONFIG v2 to ALI", GATEWAY, ANALOG, "GW_GET_CONFIG", 1, RADIO, ALI, [], b"")
case("GW_GET_NUMBER v1 to DLI", GATEWAY, DIGITAL, "GW_GET_NUMBER", 0, 0, DLI, [], b"")
case("GW_RAD_PTT_OFF v1 to ALI", GATEWAY, ANALOG, "GW_RAD_PTT_OFF", 0, RADIO, ALI, [], b"")
case("GW_RAD_BSS_ON v1 to DLI", GATEWAY, DIGITAL, "GW_RAD_BSS_ON", 0, RADIO, DLI, [], b"")
case("GW_RAD_RST_ON v1 to ALI", GATEWAY, ANALOG, "GW_RAD_RST_ON", 0, RADIO, ALI, [], b"")

# ---- gateway keep-alives ----
case("GW_KEEP_ALIVE v2 to ALI", GATEWAY, ANALOG, "GW_KEEP_ALIVE", 1, RADIO, ALI,
     [("payload.v2_keep_alive.gateway_id", 7), ("payload.v2_keep_alive.bus_windows_size", 0x1234)],
     struct.pack("<BH", 7, 0x1234))
for version in (0, 1):
    case(f"GW_REMOTE_KEEP_ALIVE v{version + 1}", GATEWAY, GATEWAY, "GW_REMOTE_KEEP_ALIVE",
         version, 0, RGW,
         [("payload.remote_keep_alive.state", 1), ("payload.remote_keep_alive.mode", 2),
          ("payload.remote_keep_alive.id", 3)],
         struct.pack("<BBBB", 1, 2, 3, 0))

# ---- version 1 radio commands ----
case("GW_RAD_PTT_ON v1 to DLI", GATEWAY, DIGITAL, "GW_RAD_PTT_ON", 0, RADIO, DLI,
     [("payload.radio_command.param_size", 3)] + block("payload.radio_command.param", [1, 2, 3]),
     struct.pack("<B3B", 3, 1, 2, 3))
case("GW_RAD_PTT_ON v1 to ALI, odd", GATEWAY, ANALOG, "GW_RAD_PTT_ON", 0, RADIO, ALI,
     [("payload.radio_command.param_size", 2)] + block("payload.radio_command.param", [9, 8]),
     struct.pack("<B2B", 2, 9, 8))
case("GW_RAD_RS485_CMD v1 to ALI", GATEWAY, ANALOG, "GW_RAD_RS485_CMD", 0, RADIO, ALI,
     [("payload.rs485_cmd.payload_size", 4)] + block("payload.rs485_cmd.payload", b"\x10\x20\x30\x40"),
     struct.pack("<B4s", 4, b"\x10\x20\x30\x40"))
case("GW_RAD_SELECT_CHANNEL v1 to ALI", GATEWAY, ANALOG, "GW_RAD_SELECT_CHANNEL", 0, RADIO, ALI,
     [("payload.select_channel.select_interface", 1), ("payload.select_channel.select_channel", 5)],
     struct.pack("<BB", 1, 5))
case("ALI_RAD_RS485_STS v1", ANALOG, GATEWAY, "ALI_RAD_RS485_STS", 0, RADIO, LGW,
     [("payload.ra_rs485_status.payload_size", 3)] + block("payload.ra_rs485_status.payload", b"abc"),
     struct.pack("<B3s", 3, b"abc"))
case("DLI_RAD_BSS_QUAL v1", DIGITAL, GATEWAY, "DLI_RAD_BSS_QUAL", 0, RADIO, LGW,
     [("payload.rd_bss.snr", "12.5f")], struct.pack("<f", 12.5))
case("DLI_RAD_LINK_ERR v1", DIGITAL, GATEWAY, "DLI_RAD_LINK_ERR", 0, RADIO, LGW, [], b"")
case("DLI_RAD_SELECT_CHANNEL v1", DIGITAL, GATEWAY, "DLI_RAD_SELECT_CHANNEL", 0, DCON, RGW,
     [("payload.select_channel.select_interface", 2), ("payload.select_channel.select_channel", 7)],
     struct.pack("<BB", 2, 7))

# ---- GGS and DCON ----
ggs_command = [("payload.ggs_command.channel", 1), ("payload.ggs_command.ggs_type_call", 0x0104),
               ("payload.ggs_command.command", 5), ("payload.ggs_command.param_size", 2)] + \
    block("payload.ggs_command.param", [9, 8])
ggs_command_bytes = struct.pack("<BHBB2B", 1, 0x0104, 5, 2, 9, 8)
case("GW_GGS_COMMAND v1 to ALI", GATEWAY, ANALOG, "GW_GGS_COMMAND", 0, GGS, ALI, ggs_command,
     ggs_command_bytes)
case("GW_GGS_COMMAND v2 to DLI", GATEWAY, DIGITAL, "GW_GGS_COMMAND", 1, GGS, DLI, ggs_command,
     ggs_command_bytes)
case("DLI_GGS_COMMAND v2", DIGITAL, GATEWAY, "DLI_GGS_COMMAND", 1, GGS, LGW, ggs_command,
     ggs_command_bytes)
case("ALI_GGS_COMMAND v1", ANALOG, GATEWAY, "ALI_GGS_COMMAND", 0, GGS, LGW,
     [("payload.ggs_command.channel", 0), ("payload.ggs_command.ggs_type_call", 6),
      ("payload.ggs_command.command", 1), ("payload.ggs_command.param_size", 0)],
     struct.pack("<BHBB", 0, 6, 1, 0))
ggs_state = [("payload.ggs_state.channel", 1), ("payload.ggs_state.state", 4),
             ("payload.ggs_state.error", 0x40)]
case("GW_GGS_STATE v2 to DLI", GATEWAY, DIGITAL, "GW_GGS_STATE", 1, GGS, DLI, ggs_state,
     struct.pack("<BBB", 1, 4, 0x40))
case("ALI_GGS_STATE v2", ANALOG, GATEWAY, "ALI_GGS_STATE", 1, GGS, LGW, ggs_state,
     struct.pack("<BBB", 1, 4, 0x40))
case("DLI_GGS_STATE v1", DIGITAL, GATEWAY, "DLI_GGS_STATE", 0, GGS, LGW,
     [("payload.gd_state.channel", 1), ("payload.gd_state.state", 2), ("payload.gd_state.error", 0x20),
      ("payload.gd_state.flag_detected_rx", 0), ("payload.gd_state.flag_detected_tx", 1)],
     struct.pack("<BBBB", 1, 2, 0x20, bits(0, 1)))
dcon_command = lambda member: [(f"payload.{member}.channel", 2), (f"payload.{member}.type_signal", 1),
                               (f"payload.{member}.command", 3), (f"payload.{member}.param_size", 1),
                               (f"payload.{member}.param[0]", 0x55)]
case("GW_DCON_COMMAND v2", GATEWAY, DIGITAL, "GW_DCON_COMMAND", 1, DCON, DLI,
     dcon_command("dcon_command"), struct.pack("<BHBBB", 2, 1, 3, 1, 0x55))
case("DLI_DCON_COMMAND v1", DIGITAL, GATEWAY, "DLI_DCON_COMMAND", 0, DCON, LGW,
     dcon_command("dcon_dig_command"), struct.pack("<BHBBB", 2, 1, 3, 1, 0x55))
case("GW_DCON_STATE v1", GATEWAY, DIGITAL, "GW_DCON_STATE", 0, DCON, DLI,
     [("payload.dcon_state.channel", 2), ("payload.dcon_state.type_signal", 0x0201),
      ("payload.dcon_state.state", 6), ("payload.dcon_state.error", 0x20)],
     struct.pack("<BHBB", 2, 0x0201, 6, 0x20))
case("DLI_DCON_STATE v2", DIGITAL, GATEWAY, "DLI_DCON_STATE", 1, DCON, LGW,
     [("payload.dcon_dig_state.channel", 2), ("payload.dcon_dig_state.type_signal", 1),
      ("payload.dcon_dig_state.state", 6), ("payload.dcon_dig_state.error", 0x40),
      ("payload.dcon_dig_state.flag_detected_rx", 1), ("payload.dcon_dig_state.flag_detected_tx", 1)],
     struct.pack("<BHBBB", 2, 1, 6, 0x40, bits(1, 1)))

# ---- version 2 radio commands and states ----
case("GW_RAD_COMMAND pttOn v2 to ALI", GATEWAY, ANALOG, "GW_RAD_COMMAND", 1, RADIO, ALI,
     [("payload.rad_command.channel", 1), ("payload.rad_command.command", 1),
      ("payload.rad_command.ptt.param_size", 3)] + block("payload.rad_command.ptt.param", [4, 5, 6]),
     struct.pack("<BBB3B", 1, 1, 3, 4, 5, 6))
case("GW_RAD_COMMAND rs485Cmd v2 to ALI", GATEWAY, ANALOG, "GW_RAD_COMMAND", 1, RADIO, ALI,
     [("payload.rad_command.channel", 0), ("payload.rad_command.command", 9),
      ("payload.rad_command.rs485_cmd.payload_size", 2)] +
     block("payload.rad_command.rs485_cmd.payload", [0xA1, 0xA2]),
     struct.pack("<BBB2B", 0, 9, 2, 0xA1, 0xA2))
case("GW_RAD_COMMAND selCh v2 to DLI", GATEWAY, DIGITAL, "GW_RAD_COMMAND", 1, RADIO, DLI,
     [("payload.rad_command.channel", 1), ("payload.rad_command.command", 14),
      ("payload.rad_command.select_channel.select_interface", 3),
      ("payload.rad_command.select_channel.select_channel", 4)],
     struct.pack("<BBBBB", 1, 14, 2, 3, 4))
case("GW_RAD_COMMAND rxOn v2 to DLI", GATEWAY, DIGITAL, "GW_RAD_COMMAND", 1, RADIO, DLI,
     [("payload.rad_command.channel", 1), ("payload.rad_command.command", 3)],
     struct.pack("<BBB", 1, 3, 0))
case("GW_RAD_STATE selCh v2 to DLI", GATEWAY, DIGITAL, "GW_RAD_STATE", 1, RADIO, DLI,
     [("payload.rad_state.channel", 0), ("payload.rad_state.type", 14),
      ("payload.rad_state.select_channel.select_interface", 1),
      ("payload.rad_state.select_channel.select_channel", 9)],
     struct.pack("<BBBBB", 0, 14, 2, 1, 9))
case("GW_RAD_STATE type 5 v2 to ALI", GATEWAY, ANALOG, "GW_RAD_STATE", 1, RADIO, ALI,
     [("payload.rad_state.channel", 1), ("payload.rad_state.type", 5)],
     struct.pack("<BBB", 1, 5, 0))
case("DLI_RAD_COMMAND selCh v2", DIGITAL, GATEWAY, "DLI_RAD_COMMAND", 1, RADIO, LGW,
     [("payload.rad_dig_command.channel", 1), ("payload.rad_dig_command.command", 14),
      ("payload.rad_dig_command.select_channel.select_interface", 2),
      ("payload.rad_dig_command.select_channel.select_channel", 3)],
     struct.pack("<BBBBB", 1, 14, 2, 2, 3))
case("DLI_RAD_COMMAND bssScore v2", DIGITAL, GATEWAY, "DLI_RAD_COMMAND", 1, RADIO, LGW,
     [("payload.rad_dig_command.channel", 1), ("payload.rad_dig_command.command", 64),
      ("payload.rad_dig_command.bss.snr", "-3.25f")],
     struct.pack("<BBBf", 1, 64, 4, -3.25))
case("DLI_RAD_COMMAND sqlOn v2", DIGITAL, GATEWAY, "DLI_RAD_COMMAND", 1, RADIO, LGW,
     [("payload.rad_dig_command.channel", 1), ("payload.rad_dig_command.command", 65)],
     struct.pack("<BBB", 1, 65, 0))
rd_state = [1, 0, 1, 1, 0, 1, 0, 1, 1]  # rc, ptt, ptt_selcall, self_hear, receiver, bss, det_rx, det_tx, line
case("DLI_RAD_STATE stateBits v2", DIGITAL, GATEWAY, "DLI_RAD_STATE", 1, RADIO, LGW,
     [("payload.rad_dig_state.channel", 0), ("payload.rad_dig_state.type", 0)] +
     [(f"payload.rad_dig_state.state.{n}", v) for n, v in zip(
         ["flag_rc", "flag_ptt", "flag_ptt_selcall", "flag_self_hear", "flag_receiver", "flag_bss",
          "flag_detector_rx", "flag_detector_tx", "flag_rc_line_state"], rd_state)],
     struct.pack("<BBBBB", 0, 0, 2,
                 bits(rd_state[0], rd_state[1], rd_state[3], rd_state[4], rd_state[5], rd_state[2],
                      rd_state[6], rd_state[7]), bits(rd_state[8])))
case("DLI_RAD_STATE selCh v2", DIGITAL, GATEWAY, "DLI_RAD_STATE", 1, RADIO, LGW,
     [("payload.rad_dig_state.channel", 1), ("payload.rad_dig_state.type", 14),
      ("payload.rad_dig_state.select_channel.select_interface", 5),
      ("payload.rad_dig_state.select_channel.select_channel", 6)],
     struct.pack("<BBBBB", 1, 14, 2, 5, 6))
case("ALI_RAD_COMMAND rs485Cmd v2", ANALOG, GATEWAY, "ALI_RAD_COMMAND", 1, RADIO, LGW,
     [("payload.rad_analog_command.channel", 0), ("payload.rad_analog_command.command", 128),
      ("payload.rad_analog_command.rs485_status.payload_size", 4)] +
     block("payload.rad_analog_command.rs485_status.payload", b"wxyz"),
     struct.pack("<BBB4s", 0, 128, 4, b"wxyz"))
case("ALI_RAD_COMMAND sqlOn v2", ANALOG, GATEWAY, "ALI_RAD_COMMAND", 1, RADIO, LGW,
     [("payload.rad_analog_command.channel", 1), ("payload.rad_analog_command.command", 129)],
     struct.pack("<BBB", 1, 129, 0))
ra_state = [1, 1, 0, 1, 0, 0, 1, 1, 1]  # attach, ptt, self_hear, power, reserv, det_rx, det_tx, rs_tx, rs_error
case("ALI_RAD_STATE stateBits v2", ANALOG, GATEWAY, "ALI_RAD_STATE", 1, RADIO, LGW,
     [("payload.rad_analog_state.channel", 1), ("payload.rad_analog_state.type", 0)] +
     [(f"payload.rad_analog_state.state.{n}", v) for n, v in zip(
         ["flag_attach", "flag_ptt", "flag_self_hear", "flag_radio_power", "flag_radio_reserv",
          "flag_detected_rx", "flag_detected_tx", "flag_rs_tx", "flag_rs_error"], ra_state)],
     struct.pack("<BBBBB", 1, 0, 2, bits(*ra_state[:8]), bits(ra_state[8])))

# ---- identity, number, configuration answer ----
case("DLI_SET_ID v1", DIGITAL, GATEWAY, "DLI_SET_ID", 0, RADIO, LGW,
     [("payload.id.id", 0x42)], struct.pack("<BB", 0x42, 0))
case("ALI_SET_ID v2", ANALOG, GATEWAY, "ALI_SET_ID", 1, GGS, RGW,
     [("payload.id.id", 0x17)], struct.pack("<BB", 0x17, 0))
case("DLI_SET_NUMBER v1", DIGITAL, GATEWAY, "DLI_SET_NUMBER", 0, 0, LGW,
     [("payload.number.number", 9)], struct.pack("<BB", 9, 0))
config = [("id", 5), ("major_version", 0x0102), ("minor_version", 0x0304), ("channels_count", 2),
          ("major_boot_version", 7), ("minor_boot_version", 8), ("major_sub_system_version", 0x0A0B),
          ("minor_sub_system_version", 0xFFFE)]
config_bytes = struct.pack("<BHHBHHHH", 5, 0x0102, 0x0304, 2, 7, 8, 0x0A0B, 0xFFFE)
case("DLI_GET_CONFIG v1", DIGITAL, GATEWAY, "DLI_GET_CONFIG", 0, RADIO, LGW,
     [(f"payload.gateway_config.{n}", v) for n, v in config], config_bytes)
case("ALI_GET_CONFIG v2", ANALOG, GATEWAY, "ALI_GET_CONFIG", 1, GGS, LGW,
     [(f"payload.gateway_config.{n}", v) for n, v in config], config_bytes)

# ---- board keep-alives ----
rd = [1, 1, 0, 1, 0, 1, 1, 0, 1, 1]  # rc, ptt, ptt_selcall, self_hear, receiver, bss, det_rx, det_tx, sql, line
rd_names = ["flag_rc", "flag_ptt", "flag_ptt_selcall", "flag_self_hear", "flag_receiver", "flag_bss",
            "flag_detector_rx", "flag_detector_tx", "flag_sql", "flag_rc_line_state"]
case("DLI_KEEP_ALIVE radio v1", DIGITAL, GATEWAY, "DLI_KEEP_ALIVE", 0, RADIO, LGW,
     [("payload.rd_keep_alive.id", 3), ("payload.rd_keep_alive.channels_count", 1)] +
     [(f"payload.rd_keep_alive.channels[0].{n}", v) for n, v in zip(rd_names, rd)],
     struct.pack("<BBB", 3, bits(rd[0], rd[1], rd[3], rd[4], rd[5], rd[2]),
                 bits(rd[6], rd[7], rd[8], rd[9])))
ra = [1, 0, 1, 1, 0, 1, 1, 0, 1]  # ptt, self_hear, power, reserv, det_rx, det_tx, sql, rs_tx, rs_error
ra_names = ["flag_ptt", "flag_self_hear", "flag_radio_power", "flag_radio_reserv", "flag_detected_rx",
            "flag_detected_tx", "flag_sql", "flag_rs_tx", "flag_rs_error"]
case("ALI_KEEP_ALIVE radio v1", ANALOG, GATEWAY, "ALI_KEEP_ALIVE", 0, RADIO, LGW,
     [("payload.ra_keep_alive.id", 4), ("payload.ra_keep_alive.channels_count", 1)] +
     [(f"payload.ra_keep_alive.channels[0].{n}", v) for n, v in zip(ra_names, ra)],
     struct.pack("<BBB", 4, bits(0, ra[0], ra[1], ra[2], ra[3]), bits(*ra[4:])))
case("DLI_KEEP_ALIVE GGS v1", DIGITAL, GATEWAY, "DLI_KEEP_ALIVE", 0, GGS, LGW,
     [("payload.gd_keep_alive.id", 6)], struct.pack("<B", 6))
case("DLI_KEEP_ALIVE DCON v1", DIGITAL, GATEWAY, "DLI_KEEP_ALIVE", 0, DCON, LGW,
     [("payload.dcon_dig_keep_alive.id", 6)], struct.pack("<B", 6))
case("DLI_KEEP_ALIVE radio v2", DIGITAL, GATEWAY, "DLI_KEEP_ALIVE", 1, RADIO, LGW,
     [("payload.rd_v2_keep_alive.id", 8)], struct.pack("<B", 8))
case("DLI_KEEP_ALIVE GGS v2", DIGITAL, GATEWAY, "DLI_KEEP_ALIVE", 1, GGS, LGW,
     [("payload.gd_keep_alive.id", 8)], struct.pack("<B", 8))
case("ALI_KEEP_ALIVE GGS v1", ANALOG, GATEWAY, "ALI_KEEP_ALIVE", 0, GGS, LGW,
     [("payload.ga_keep_alive.id", 9)], struct.pack("<B", 9))
case("ALI_KEEP_ALIVE radio v2", ANALOG, GATEWAY, "ALI_KEEP_ALIVE", 1, RADIO, LGW,
     [("payload.ra_v2_keep_alive.id", 10)], struct.pack("<B", 10))
case("ALI_KEEP_ALIVE GGS v2", ANALOG, GATEWAY, "ALI_KEEP_ALIVE", 1, GGS, RGW,
     [("payload.ga_keep_alive.id", 11)], struct.pack("<B", 11))

# ---- debug, test, service, information ----
case("DLI_DEBUG v1", DIGITAL, GATEWAY, "DLI_DEBUG", 0, 0, LGW,
     [("payload.debug.msg_size", 5)] + block("payload.debug.msg", b"hello"),
     struct.pack("<B5s", 5, b"hello"))
case("ALI_DEBUG v2", ANALOG, GATEWAY, "ALI_DEBUG", 1, 0, LGW,
     [("payload.debug.msg_size", 2)] + block("payload.debug.msg", b"ok"),
     struct.pack("<B2s", 2, b"ok"))
case("GW_TEST v1 to ALI", GATEWAY, ANALOG, "GW_TEST", 0, 0, ALI,
     [("payload.test_config.test_mode", 2), ("payload.test_config.payload_size", 3)] +
     block("payload.test_config.payload", [7, 7, 7]),
     struct.pack("<BB3B", 2, 3, 7, 7, 7))
case("GW_TEST v2 to DLI, empty", GATEWAY, DIGITAL, "GW_TEST", 1, 0, DLI,
     [("payload.test_config.test_mode", 1)], struct.pack("<BB", 1, 0))
case("DLI_TEST_KEEP_ALIVE v2", DIGITAL, GATEWAY, "DLI_TEST_KEEP_ALIVE", 1, 0, LGW,
     [("payload.tst_keep_alive.id", 1), ("payload.tst_keep_alive.test_mode", 2)],
     struct.pack("<BB", 1, 2))
case("ALI_TEST_KEEP_ALIVE v1", ANALOG, GATEWAY, "ALI_TEST_KEEP_ALIVE", 0, 0, LGW,
     [("payload.tst_keep_alive.id", 3), ("payload.tst_keep_alive.test_mode", 4)],
     struct.pack("<BB", 3, 4))
case("GW_SET_DEBUG v1", GATEWAY, DIGITAL, "GW_SET_DEBUG", 0, 0, DLI,
     [("payload.set_debug.debug_num", 0x1234)], struct.pack("<H", 0x1234))
case("GW_SHOW_DEBUG v2", GATEWAY, DIGITAL, "GW_SHOW_DEBUG", 1, 0, DLI,
     [("payload.show_debug.trace_num", 0xBEEF)], struct.pack("<H", 0xBEEF))
case("GW_GET_INFO v1", GATEWAY, DIGITAL, "GW_GET_INFO", 0, 0, DLI,
     [("payload.get_info.request_code", 2)], struct.pack("<H", 2))
case("GW_SERVICE_CMD v2", GATEWAY, DIGITAL, "GW_SERVICE_CMD", 1, 0, DLI,
     [("payload.service_command.command", 0x33)], struct.pack("<B", 0x33))

# ---- P1, hardware state, set-information ----
case("GW_CLIENT_P1 v2 to DLI", GATEWAY, DIGITAL, "GW_CLIENT_P1", 1, 0, DLI,
     [("payload.p1.payload_size", 5)] + block("payload.p1.payload", b"\x01\x02\x03\x04\x05"),
     struct.pack("<H5s", 5, b"\x01\x02\x03\x04\x05"))
case("DLI_SERVER_P1 v1, empty", DIGITAL, GATEWAY, "DLI_SERVER_P1", 0, 0, LGW, [],
     struct.pack("<H", 0))
case("ALI_SERVER_P1 v2", ANALOG, GATEWAY, "ALI_SERVER_P1", 1, 0, LGW,
     [("payload.p1.payload_size", 2)] + block("payload.p1.payload", b"\xFE\xFF"),
     struct.pack("<H2s", 2, b"\xFE\xFF"))
lose = [1 if i in (0, 5, 12) else 0 for i in range(13)]
fault = [1 if i in (1, 11) else 0 for i in range(13)]
case("ALI_HW_STATE v1", ANALOG, GATEWAY, "ALI_HW_STATE", 0, 0, LGW,
     [("payload.ahw_state.processor_load", 0x0155), ("payload.ahw_state.voltage_primary_power", 50),
      ("payload.ahw_state.voltage_secondary_power", 33), ("payload.ahw_state.fault_power[1]", 1),
      ("payload.ahw_state.fault_interface[0]", 1), ("payload.ahw_state.fault_interface[3]", 1)] +
     block("payload.ahw_state.lose_sound", lose) + block("payload.ahw_state.fault_sound", fault),
     struct.pack("<HBBBBHH", 0x0155, 50, 33, bits(0, 1), bits(1, 0, 0, 1), bits(*lose), bits(*fault)))
case("DLI_HW_STATE v2", DIGITAL, GATEWAY, "DLI_HW_STATE", 1, 0, LGW,
     [("payload.dhw_state.fault_power[0]", 1), ("payload.dhw_state.fault_codec[2]", 1),
      ("payload.dhw_state.fault_line[1]", 1)],
     struct.pack("<BBB", bits(1, 0), bits(0, 0, 1), bits(0, 1, 0)))
case("DLI_SET_INFO v1", DIGITAL, GATEWAY, "DLI_SET_INFO", 0, 0, LGW,
     [("payload.digital_set_info.request_code", 2), ("payload.digital_set_info.echo_power.power", "-20.5f")],
     struct.pack("<HBf", 2, 4, -20.5))


# ---- configurations ----
# The layouts of the GGS channels' signalling settings are shared with
# make_golden_ggs.py, which lays them out per type.
from make_golden_ggs import analog as analog_settings, digital as digital_settings


def gain_fields(path, pairs):
    return [(f"{path}.gains_count", len(pairs))] + \
        [(f"{path}.gain.rows[0][{i}]", ident) for i, (ident, _) in enumerate(pairs)] + \
        [(f"{path}.gain.rows[1][{i}]", value) for i, (_, value) in enumerate(pairs)]


def gain_bytes(pairs):
    return struct.pack("<B", len(pairs)) + b"".join(struct.pack("<BB", i, v) for i, v in pairs)


def pattern_fields(path, pattern):
    return [(f"{path}.pattern_size", len(pattern))] + block(f"{path}.pattern", pattern)


def uart(path, baud, data_bits, parity, stop, mode):
    return [(f"{path}.baud", baud), (f"{path}.data_bits", data_bits),
            (f"{path}.parity_bit", parity), (f"{path}.stop_bits", stop),
            (f"{path}.mode", mode)], struct.pack("<IBBBB", baud, data_bits, parity, stop, mode)


# Analog radio, version 1: one channel part, the board's gains and pattern,
# the serial port. No channel count on the wire.
m = "payload.ra_config"
uart_fields, uart_bytes = uart(f"{m}.channels[0].uart_config", 115200, 8, 0, 1, 2)
gains = [(1, 0x10), (2, 0x20), (11, 0xF0)]
pattern = [0x55, 0xAA, 0x0F]
case("GW_SET_CONFIG v1 radio to ALI", GATEWAY, ANALOG, "GW_SET_CONFIG", 0, RADIO, ALI,
     [(f"{m}.channels_count", 1), (f"{m}.channels[0].flag_agc1_tx_state", 1),
      (f"{m}.channels[0].flag_agc2_rx_state", 0), (f"{m}.channels[0].flag_mixer_doc_state", 1),
      (f"{m}.channels[0].radio_type", 0x0203), (f"{m}.channels[0].radio_conn", 0x0405)] +
     gain_fields(m, gains) + pattern_fields(m, pattern) + uart_fields,
     struct.pack("<BHH", bits(1, 0, 1), 0x0203, 0x0405) + gain_bytes(gains) +
     struct.pack("<B3B", 3, *pattern) + uart_bytes)
uart_fields, uart_bytes = uart(f"{m}.channels[0].uart_config", 9600, 7, 2, 2, 0)
case("ALI_SET_CONFIG v1 radio", ANALOG, GATEWAY, "ALI_SET_CONFIG", 0, RADIO, LGW,
     [(f"{m}.channels_count", 1), (f"{m}.channels[0].flag_agc2_rx_state", 1),
      (f"{m}.channels[0].radio_type", 7), (f"{m}.channels[0].radio_conn", 0xFFFF)] +
     gain_fields(m, []) + pattern_fields(m, list(range(64))) + uart_fields,
     struct.pack("<BHH", bits(0, 1, 0), 7, 0xFFFF) + gain_bytes([]) +
     struct.pack("<B", 64) + bytes(range(64)) + uart_bytes)


# Analog GGS, version 1: count, wire, per channel type, L and the settings,
# then the board's gains and pattern.
def ga_channels(path, types, seed=0):
    fields, data = [], b""
    for i, type_ in enumerate(types):
        settings_fields, settings = analog_settings(type_, f"{path}.channels[{i}].settings",
                                                    type_ + seed)
        fields += [(f"{path}.channels[{i}].ggs_type_call", type_)] + settings_fields
        data += struct.pack("<HB", type_, len(settings)) + settings
    return fields, data


m = "payload.ga_config"
for name, sender, receiver, msg, dst, types, gains, pattern in (
        ("GW_SET_CONFIG v1 GGS fxo fxs to ALI", GATEWAY, ANALOG, "GW_SET_CONFIG", ALI, [4, 5],
         [(3, 4)], [9, 8, 7, 6]),
        ("ALI_SET_CONFIG v1 GGS mb tone", ANALOG, GATEWAY, "ALI_SET_CONFIG", LGW, [6, 2],
         [(i, 100 + i) for i in range(11)], []),
        ("ALI_SET_CONFIG v1 GGS none", ANALOG, GATEWAY, "ALI_SET_CONFIG", LGW, [0], [], [1])):
    fields, data = ga_channels(m, types)
    case(name, sender, receiver, msg, 0, GGS, dst,
         [(f"{m}.channels_count", len(types)), (f"{m}.wire", 1)] + fields +
         gain_fields(m, gains) + pattern_fields(m, pattern),
         struct.pack("<BB", len(types), 1) + data + gain_bytes(gains) +
         struct.pack("<B", len(pattern)) + bytes(pattern))


# Analog radio, version 2: count, then per channel 0 or L = 2g + p + 11 and
# flags, gains, pattern, serial port.
def ra_v2_channel(path, flags, gains, pattern, uart_values):
    agc1, agc2, mixer, wire = flags
    uart_fields, uart_bytes = uart(f"{path}.uart_config", *uart_values)
    fields = [(f"{path}.enable", 1), (f"{path}.flag_agc1_tx_state", agc1),
              (f"{path}.flag_agc2_rx_state", agc2), (f"{path}.flag_mixer_doc_state", mixer),
              (f"{path}.flag_wire", wire)] + gain_fields(path, gains) + \
        pattern_fields(path, pattern) + uart_fields
    body = struct.pack("<B", bits(agc1, agc2, mixer, wire)) + gain_bytes(gains) + \
        struct.pack("<B", len(pattern)) + bytes(pattern) + uart_bytes
    assert len(body) == 2 * len(gains) + len(pattern) + 11
    return fields, struct.pack("<B", len(body)) + body


m = "payload.ra_v2_config"
f0, d0 = ra_v2_channel(f"{m}.channels[0]", (1, 1, 0, 1), [(5, 6), (7, 8)], [1, 2, 3],
                       (19200, 8, 1, 1, 3))
case("GW_SET_CONFIG v2 radio to ALI, second channel off", GATEWAY, ANALOG, "GW_SET_CONFIG", 1,
     RADIO, ALI, [(f"{m}.channels_count", 2)] + f0, struct.pack("<B", 2) + d0 + b"\0")
f1, d1 = ra_v2_channel(f"{m}.channels[1]", (0, 0, 1, 0), [], list(range(10, 74)),
                       (4800, 5, 0, 2, 1))
case("ALI_SET_CONFIG v2 radio", ANALOG, GATEWAY, "ALI_SET_CONFIG", 1, RADIO, LGW,
     [(f"{m}.channels_count", 2)] + f0 + f1, struct.pack("<B", 2) + d0 + d1)


# Analog GGS, version 2: count, then per channel 0 or L and wire, type, S,
# settings, gains, pattern.
def ga_v2_channel(path, wire, type_, gains, pattern):
    settings_fields, settings = analog_settings(type_, f"{path}.settings", type_ + 1)
    fields = [(f"{path}.enable", 1), (f"{path}.wire", wire), (f"{path}.ggs_type_call", type_)] + \
        settings_fields + gain_fields(path, gains) + pattern_fields(path, pattern)
    body = struct.pack("<BHB", wire, type_, len(settings)) + settings + gain_bytes(gains) + \
        struct.pack("<B", len(pattern)) + bytes(pattern)
    return fields, struct.pack("<B", len(body)) + body


m = "payload.ga_v2_config"
f0, d0 = ga_v2_channel(f"{m}.channels[0]", 1, 5, [(1, 2)], [0xEE] * 5)
case("GW_SET_CONFIG v2 GGS fxs to ALI, second channel off", GATEWAY, ANALOG, "GW_SET_CONFIG", 1,
     GGS, ALI, [(f"{m}.channels_count", 2)] + f0, struct.pack("<B", 2) + d0 + b"\0")
f0, d0 = ga_v2_channel(f"{m}.channels[0]", 0, 6, [], [])
f1, d1 = ga_v2_channel(f"{m}.channels[1]", 1, 4, [(9, 9), (10, 10)], list(range(64)))
case("ALI_SET_CONFIG v2 GGS mb fxo", ANALOG, GATEWAY, "ALI_SET_CONFIG", 1, GGS, LGW,
     [(f"{m}.channels_count", 2)] + f0 + f1, struct.pack("<B", 2) + d0 + d1)
f0, d0 = ga_v2_channel(f"{m}.channels[0]", 1, 13, [(1, 1)], [2])
case("ALI_SET_CONFIG v2 GGS dzh1", ANALOG, GATEWAY, "ALI_SET_CONFIG", 1, GGS, LGW,
     [(f"{m}.channels_count", 1)] + f0, struct.pack("<B", 1) + d0)


# The two digital lines' 9 bytes.
def lines(path, thresholds, controls):
    return [(f"{path}.line_config[{i}].line_echo_threshold", f"{t}f")
            for i, t in enumerate(thresholds)] + \
        [(f"{path}.line_config[{i}].line_control", c) for i, c in enumerate(controls)], \
        struct.pack("<ffB", *thresholds, bits(*controls))


# Digital radio, version 1: one 40-byte block with the line bytes inside it.
m = "payload.rd_config"
line_fields, line_bytes = lines(m, (-12.5, 3.25), (1, 0))
c = f"{m}.channels[0]"
rd_flags = dict(flag_rc_mode=1, flag_ptt_prio=0, flag_sql_prio=1, flag_wire=1, flag_ng=0,
                flag_agc_rx=1)
rd_values = dict(snr="27.75f", delay_rx=0x01020304, radio_type=0x1112, radio_conn=0x1314,
                 radio_call=0x1516, rc_state=0x1718, vad_timeout=0x191A, vad_window=0x1B1C,
                 vad_det_level=0x1D, detector_level=-300, signal_level=1200, delay_tx=0x21222324)
case("GW_SET_CONFIG v1 radio to DLI", GATEWAY, DIGITAL, "GW_SET_CONFIG", 0, RADIO, DLI,
     [(f"{m}.channels_count", 1)] + [(f"{c}.{k}", v) for k, v in rd_flags.items()] +
     [(f"{c}.{k}", v) for k, v in rd_values.items()] + line_fields,
     struct.pack("<BBfIHHHHHHBhh", bits(0, 1, 0, 1, 1, 0, 0, 1), 0, 27.75, 0x01020304, 0x1112,
                 0x1314, 0x1516, 0x1718, 0x191A, 0x1B1C, 0x1D, -300, 1200) + line_bytes +
     struct.pack("<I", 0x21222324))
line_fields, line_bytes = lines(m, (0.0, -1.0), (0, 1))
case("DLI_SET_CONFIG v1 radio", DIGITAL, GATEWAY, "DLI_SET_CONFIG", 0, RADIO, LGW,
     [(f"{m}.channels_count", 1), (f"{c}.flag_ng", 1), (f"{c}.snr", "-0.5f"),
      (f"{c}.signal_level", -1), (f"{c}.detector_level", 2)] + line_fields,
     struct.pack("<BBfIHHHHHHBhh", bits(0, 0, 0, 0, 0, 0, 1, 0), 0, -0.5, 0, 0, 0, 0, 0, 0, 0,
                 0, 2, -1) + line_bytes + struct.pack("<I", 0))


# Digital GGS, version 1: count, wire, per channel type, S and the settings,
# then the line bytes.
def gd_channels(path, types, seed=0):
    fields, data = [], b""
    for i, type_ in enumerate(types):
        settings_fields, settings = digital_settings(type_, f"{path}.channels[{i}].settings",
                                                     type_ + seed)
        fields += [(f"{path}.channels[{i}].ggs_type_call", type_)] + settings_fields
        data += struct.pack("<HB", type_, len(settings)) + settings
    return fields, data


m = "payload.gd_config"
for name, sender, receiver, msg, dst, types in (
        ("GW_SET_CONFIG v1 GGS tone fxs to DLI", GATEWAY, DIGITAL, "GW_SET_CONFIG", DLI, [2, 5]),
        ("DLI_SET_CONFIG v1 GGS iva voice", DIGITAL, GATEWAY, "DLI_SET_CONFIG", LGW, [7, 3]),
        ("DLI_SET_CONFIG v1 GGS dc", DIGITAL, GATEWAY, "DLI_SET_CONFIG", LGW, [1])):
    fields, data = gd_channels(m, types, 3)
    line_fields, line_bytes = lines(m, (1.5, 2.5), (1, 1))
    case(name, sender, receiver, msg, 0, GGS, dst,
         [(f"{m}.channels_count", len(types)), (f"{m}.wire", 1)] + fields + line_fields,
         struct.pack("<BB", len(types), 1) + data + line_bytes)

# DCON, both versions alike: count, per channel type_signal and a settings
# count of 0.
m = "payload.dcon_dig_config"
for version, sender, receiver, msg, dst in ((0, GATEWAY, DIGITAL, "GW_SET_CONFIG", DLI),
                                            (1, DIGITAL, GATEWAY, "DLI_SET_CONFIG", LGW),
                                            (1, GATEWAY, DIGITAL, "GW_SET_CONFIG", DLI)):
    signals = [1, 0, 1]
    case(f"{msg} v{version + 1} DCON", sender, receiver, msg, version, DCON, dst,
         [(f"{m}.channels_count", 3)] +
         [(f"{m}.channels[{i}].type_signal", s) for i, s in enumerate(signals)],
         struct.pack("<B", 3) + b"".join(struct.pack("<HB", s, 0) for s in signals))


# Digital radio, version 2: count, per channel 0 or 30 and 30 bytes, then the
# line bytes; detector_level before signal_level on the wire as in version 1.
def rd_v2_channel(path, seed):
    flags = [(seed >> i) & 1 for i in range(6)]  # rc_mode, ptt_prio, sql_prio, wire, agc_rx, ng
    v = dict(snr=f"{seed + 0.25}f", delay_rx=seed * 1000, delay_tx=seed * 2000 + 1,
             radio_call=seed + 1, rc_state=seed + 2, vad_timeout=seed + 3, vad_window=seed + 4,
             vad_det_level=seed + 5, detector_level=-seed - 6, signal_level=seed + 7,
             gain_tx=seed + 8, gain_rx=seed + 9, gain_sh=seed + 10)
    names = ["flag_rc_mode", "flag_ptt_prio", "flag_sql_prio", "flag_wire", "flag_agc_rx",
             "flag_ng"]
    fields = [(f"{path}.enable", 1)] + [(f"{path}.{n}", f) for n, f in zip(names, flags)] + \
        [(f"{path}.{k}", value) for k, value in v.items()]
    body = struct.pack("<BBfIIHHHHBhhBBB", bits(*flags), 0, seed + 0.25, v["delay_rx"],
                       v["delay_tx"], v["radio_call"], v["rc_state"], v["vad_timeout"],
                       v["vad_window"], v["vad_det_level"], v["detector_level"],
                       v["signal_level"], v["gain_tx"], v["gain_rx"], v["gain_sh"])
    assert len(body) == 30
    return fields, struct.pack("<B", 30) + body


m = "payload.rd_v2_config"
f0, d0 = rd_v2_channel(f"{m}.channels[0]", 45)
f1, d1 = rd_v2_channel(f"{m}.channels[1]", 18)
line_fields, line_bytes = lines(m, (-3.0, 0.125), (1, 1))
case("GW_SET_CONFIG v2 radio to DLI, first channel off", GATEWAY, DIGITAL, "GW_SET_CONFIG", 1,
     RADIO, DLI, [(f"{m}.channels_count", 2)] + f1 + line_fields,
     struct.pack("<B", 2) + b"\0" + d1 + line_bytes)
case("DLI_SET_CONFIG v2 radio", DIGITAL, GATEWAY, "DLI_SET_CONFIG", 1, RADIO, LGW,
     [(f"{m}.channels_count", 2)] + f0 + f1 + line_fields,
     struct.pack("<B", 2) + d0 + d1 + line_bytes)


# Digital GGS, version 2: count, per channel 0 or L = S + 6 and wire, type, S,
# settings, gain_tx, gain_rx, then the line bytes.
def gd_v2_channel(path, wire, type_, gain_tx, gain_rx):
    settings_fields, settings = digital_settings(type_, f"{path}.settings", type_ + 5)
    fields = [(f"{path}.enable", 1), (f"{path}.wire", wire), (f"{path}.ggs_type_call", type_),
              (f"{path}.gain_tx", gain_tx), (f"{path}.gain_rx", gain_rx)] + settings_fields
    body = struct.pack("<BHB", wire, type_, len(settings)) + settings + \
        struct.pack("<BB", gain_tx, gain_rx)
    return fields, struct.pack("<B", len(body)) + body


m = "payload.gd_v2_config"
f0, d0 = gd_v2_channel(f"{m}.channels[0]", 1, 13, 0x40, 0x41)
f1, d1 = gd_v2_channel(f"{m}.channels[1]", 0, 4, 0x42, 0x43)
line_fields, line_bytes = lines(m, (6.5, -6.5), (0, 1))
case("GW_SET_CONFIG v2 GGS dzh1 fxo to DLI", GATEWAY, DIGITAL, "GW_SET_CONFIG", 1, GGS, DLI,
     [(f"{m}.channels_count", 2)] + f0 + f1 + line_fields,
     struct.pack("<B", 2) + d0 + d1 + line_bytes)
f0, d0 = gd_v2_channel(f"{m}.channels[0]", 1, 0, 1, 2)
f1, d1 = gd_v2_channel(f"{m}.channels[1]", 1, 2, 3, 4)
case("DLI_SET_CONFIG v2 GGS none tone", DIGITAL, GATEWAY, "DLI_SET_CONFIG", 1, GGS, LGW,
     [(f"{m}.channels_count", 2)] + f0 + f1 + line_fields,
     struct.pack("<B", 2) + d0 + d1 + line_bytes)
f1, d1 = gd_v2_channel(f"{m}.channels[1]", 0, 11, 5, 6)
case("DLI_SET_CONFIG v2 GGS first channel off, prb", DIGITAL, GATEWAY, "DLI_SET_CONFIG", 1, GGS,
     LGW, [(f"{m}.channels_count", 2)] + f1 + line_fields,
     struct.pack("<B", 2) + b"\0" + d1 + line_bytes)


# ---- the other version of every kind whose layout is the same in both ----
SAME_IN_BOTH = {
    "GW_GET_ID", "GW_GET_CONFIG", "GW_GET_NUMBER", "GW_REMOTE_KEEP_ALIVE", "GW_GGS_COMMAND",
    "GW_GGS_STATE", "GW_DCON_COMMAND", "GW_DCON_STATE", "GW_TEST", "GW_CLIENT_P1",
    "GW_SET_DEBUG", "GW_SHOW_DEBUG", "GW_GET_INFO", "GW_SERVICE_CMD", "DLI_SET_ID",
    "DLI_GET_CONFIG", "DLI_SET_NUMBER", "DLI_GGS_COMMAND", "DLI_GGS_STATE", "DLI_DCON_COMMAND",
    "DLI_DCON_STATE", "DLI_DEBUG", "DLI_TEST_KEEP_ALIVE", "DLI_SERVER_P1", "DLI_HW_STATE",
    "DLI_SET_INFO", "ALI_SET_ID", "ALI_GET_CONFIG", "ALI_GGS_COMMAND", "ALI_GGS_STATE",
    "ALI_DEBUG", "ALI_HW_STATE", "ALI_TEST_KEEP_ALIVE", "ALI_SERVER_P1",
}
present = {(c[3], c[4]) for c in CASES}
for (name, sender, receiver, msg, version, mode, master, src, src_ch, dst, dst_ch, fields,
     data) in list(CASES):
    other = 1 - version
    if msg in SAME_IN_BOTH and (msg, other) not in present:
        present.add((msg, other))
        payload = data[16:-2]
        CASES.append((f"{msg} v{other + 1}", sender, receiver, msg, other, mode, master, src,
                      src_ch, dst, dst_ch, fields,
                      frame(msg, other, mode, master, src, src_ch, dst, dst_ch, payload)))

# ---- the version 1 radio commands without payload ----
for msg, receiver, dst in (("GW_RAD_SH_ON", ANALOG, ALI), ("GW_RAD_SH_OFF", DIGITAL, DLI),
                           ("GW_RAD_BSS_OFF", DIGITAL, DLI), ("GW_RAD_RX_ON", DIGITAL, DLI),
                           ("GW_RAD_RX_OFF", DIGITAL, DLI), ("GW_RAD_RST_OFF", ANALOG, ALI),
                           ("GW_RAD_AUX_ON", ANALOG, ALI), ("GW_RAD_AUX_OFF", ANALOG, ALI)):
    case(f"{msg} v1", GATEWAY, receiver, msg, 0, RADIO, dst, [], b"")


def c_string(data):
    return "".join(f"{b:02X}" for b in data)


print("// Generated once by make_golden.py: whole frames laid out with Python struct.")
print("// Each row: name, sending mode, receiving mode, record filler, frame in hex.")
for (name, sender, receiver, msg, version, mode, master, src, src_ch, dst, dst_ch, fields,
     data) in CASES:
    body = [f"r.msgID = {msg};", f"r.stateProtocol = {version};", f"r.stateMode = {mode};",
            f"r.stateMaster = {master};", f"r.srcAddr = {src};", f"r.srcChannel = {src_ch};",
            f"r.dstAddr = {dst};", f"r.dstChannel = {dst_ch};"]
    body += [f"r.{path} = {value};" for path, value in fields]
    print(f'{{"{name}", {MODE_NAMES[sender]}, {MODE_NAMES[receiver]},')
    print(f'    [](s_data_cmd& r) {{ {" ".join(body)} }},')
    print(f'    "{c_string(data)}"}},')
