#!/usr/bin/env python3
"""Builds golden_ggs_settings.inc: the signalling settings of a GGS channel of
the analog and of the digital board, one row per signalling type 0 to 13,
laid out here with struct '<' from the protocol's settings tables,
independently of the C++ codec. make_golden.py takes the same layouts for the
GGS channels inside whole configuration frames.

Run once and commit the output:

    python3 tests/lineif/make_golden_ggs.py > tests/lineif/golden_ggs_settings.inc
"""

import struct

NAMES = ["none", "dc", "tone", "voice", "fxo", "fxs", "mb", "iva", "dpu60", "dpua", "dpuvi",
         "prb", "emvi", "dzh1"]


def bits(*flags):
    """Flags in bit order 0, 1, 2 ... as one integer."""
    return sum((f & 1) << i for i, f in enumerate(flags))


class Values:
    """Distinct field values drawn from a seed, so that a swapped field shows."""

    def __init__(self, seed):
        self.n = seed * 37 + 11

    def u8(self):
        self.n += 13
        return self.n % 251

    def u16(self):
        self.n += 1021
        return (self.n * 97) % 65521

    def s16(self):
        return self.u16() - 32768

    def s32(self):
        self.n += 7919
        return (self.n * 104729) % 4294967291 - 2147483648


def analog(type_, prefix, seed):
    """(fields, bytes) of analog settings of a type; fields as (C++ path, value)."""
    v = Values(seed)
    alt = f"{prefix}.{NAMES[type_]}"
    agc, mode = seed & 1, (seed >> 1) & 1
    if type_ == 0:
        return [], b""
    flags = [(f"{alt}.flag_agc_state", agc), (f"{alt}.ggs_mode", mode)]
    if type_ == 4:
        make, brk, pause, flash, seize, ring_det, ring_off = (v.u8(), v.u8(), v.u16(), v.u16(),
                                                              v.u16(), v.u16(), v.u16())
        return flags + [(f"{alt}.pulse_make", make), (f"{alt}.pulse_break", brk),
                        (f"{alt}.pulse_pause", pause), (f"{alt}.flash", flash),
                        (f"{alt}.seize", seize), (f"{alt}.ring_det", ring_det),
                        (f"{alt}.ring_off", ring_off)], \
            struct.pack("<BBBHHHHH", bits(agc, mode), make, brk, pause, flash, seize, ring_det,
                        ring_off)
    if type_ == 5:
        pulse_det = 1 - agc
        make, brk, pause, flash, seize, seq, form = (v.u8(), v.u8(), v.u16(), v.u16(), v.u16(),
                                                     v.u8(), v.u8())
        return flags + [(f"{alt}.flag_pulse_det", pulse_det), (f"{alt}.pulse_make_det", make),
                        (f"{alt}.pulse_break_det", brk), (f"{alt}.pulse_pause_det", pause),
                        (f"{alt}.flash_det", flash), (f"{alt}.seize_det", seize),
                        (f"{alt}.ring_seq", seq), (f"{alt}.ring_form", form)], \
            struct.pack("<BBBHHHBB", bits(agc, mode, 0, pulse_det), make, brk, pause, flash,
                        seize, seq, form)
    if type_ == 6:
        ring_det, ring_off, form = v.u16(), v.u16(), v.u8()
        return flags + [(f"{alt}.ring_det", ring_det), (f"{alt}.ring_off", ring_off),
                        (f"{alt}.ring_form", form)], \
            struct.pack("<BBHH", bits(agc, mode), form, ring_det, ring_off)
    return flags, struct.pack("<B", bits(agc, mode))


def digital(type_, prefix, seed):
    """(fields, bytes) of digital settings of a type."""
    v = Values(seed)
    alt = f"{prefix}.{NAMES[type_]}"
    ec, mode, agc = seed & 1, (seed >> 1) & 1, 1 - (seed & 1)
    if type_ == 0:
        return [], b""
    fields = [(f"{alt}.flag_enable_ec", ec), (f"{alt}.ggs_mode", mode), (f"{alt}.flag_agc_rx", agc)]
    flag_byte = ec | mode << 1 | agc << 7

    def named(*pairs):
        return fields + [(f"{alt}.{name}", value) for name, value in pairs]

    if type_ in (1, 6, 8, 9, 11):
        t, w, d = v.u16(), v.u16(), v.u8()
        return named(("vad_timeout", t), ("vad_window", w), ("vad_det_level", d)), \
            struct.pack("<BHHB", flag_byte, t, w, d)
    if type_ in (3, 10, 12):
        t, w, d, delay = v.u16(), v.u16(), v.u8(), v.s32()
        return named(("vad_timeout", t), ("vad_window", w), ("vad_det_level", d),
                     ("delay_rx", delay)), \
            struct.pack("<BHHBi", flag_byte, t, w, d, delay)
    if type_ in (2, 13):
        det, sig, t, w, d, delay = v.s16(), v.s16(), v.u16(), v.u16(), v.u8(), v.s32()
        out = named(("detector_level", det), ("signal_level", sig), ("vad_timeout", t),
                    ("vad_window", w), ("vad_det_level", d), ("delay_rx", delay))
        data = struct.pack("<BhhHHBi", flag_byte, det, sig, t, w, d, delay)
        if type_ == 2:
            cf, cd, bf, bd = v.u16(), v.u16(), v.u16(), v.u16()
            out += [(f"{alt}.call_freq", cf), (f"{alt}.call_duration", cd),
                    (f"{alt}.busy_freq", bf), (f"{alt}.busy_duration", bd)]
            data += struct.pack("<HHHH", cf, cd, bf, bd)
        return out, data
    if type_ == 4:
        t, w, d, level, mark, space = v.u16(), v.u16(), v.u8(), v.s16(), v.u16(), v.u16()
        return named(("vad_timeout", t), ("vad_window", w), ("vad_det_level", d),
                     ("dtmf_signal_level", level), ("dtmf_mark_time", mark),
                     ("dtmf_space_time", space)), \
            struct.pack("<BHHBhHH", flag_byte, t, w, d, level, mark, space)
    if type_ == 5:
        dtmf = 1 - mode
        t, w, d, level, mark_min, mark_max, space = (v.u16(), v.u16(), v.u8(), v.s16(), v.u16(),
                                                     v.u16(), v.u16())
        return named(("flag_enable_dtmf", dtmf), ("vad_timeout", t), ("vad_window", w),
                     ("vad_det_level", d), ("dtmf_det_level", level),
                     ("dtmf_det_mark_min", mark_min), ("dtmf_det_mark_max", mark_max),
                     ("dtmf_det_space", space)), \
            struct.pack("<BHHBhHHH", flag_byte | dtmf << 2, t, w, d, level, mark_min, mark_max,
                        space)
    # 7, iva
    trans, interval, det, sig, t, w, d, delay = (v.u16(), v.u16(), v.s16(), v.s16(), v.u16(),
                                                 v.u16(), v.u8(), v.s32())
    return named(("trans_interval", trans), ("detector_interval", interval),
                 ("detector_level", det), ("signal_level", sig), ("vad_timeout", t),
                 ("vad_window", w), ("vad_det_level", d), ("delay_rx", delay)), \
        struct.pack("<BHHhhHHBi", flag_byte, trans, interval, det, sig, t, w, d, delay)


def row(type_, fields, data, argument):
    body = " ".join(f"{path} = {value};" for path, value in fields)
    if not fields:
        argument = argument.split()[0]  # nothing to fill: no parameter name
    return (f"    {{{type_}, []({argument}) {{ {body} }},\n"
            f"        \"{''.join(f'{b:02X}' for b in data)}\"}},")


def main():
    print("// Generated once by make_golden_ggs.py: GGS channel signalling settings laid out")
    print("// with Python struct. Each row: type, settings filler, bytes in hex.")
    print("const AnalogSettingsGolden analog_settings_goldens[] = {")
    for type_ in range(14):
        fields, data = analog(type_, "s", type_)
        print(row(type_, fields, data, "u_ggs_analog_channel& s"))
    print("};")
    print("const DigitalSettingsGolden digital_settings_goldens[] = {")
    for type_ in range(14):
        fields, data = digital(type_, "s", type_)
        print(row(type_, fields, data, "u_ggs_digital_channel& s"))
    print("};")


if __name__ == "__main__":
    main()
