#!/usr/bin/env python3
"""Golden radio signalling packets, built from the wire layout alone.

Writes sig_proto_golden.inc next to this script: for each case the field
values of the record and the octets the packet has on the wire, laid out
here with Python's struct (big-endian numbers, '>f' floats, the address
octets reversed) without looking at the C++ codec. Run it again only when
a case is added:  python3 tests/radio/make_sig_proto_golden.py
"""

import os
import socket
import struct

HEADER_FIELDS = ("priority", "t", "p", "r", "s", "b", "rv", "sh", "pw", "rs", "c", "status")


def header(type_, h):
    """Octets 0 to 3: type; priority t p r s; b rv sh pw status(8..5); status(4..0) c rs."""
    o1 = (h["priority"] << 4) | (h["t"] << 3) | (h["p"] << 2) | (h["r"] << 1) | h["s"]
    o2 = (h["b"] << 7) | (h["rv"] << 6) | (h["sh"] << 5) | (h["pw"] << 4) | (h["status"] >> 5)
    o3 = ((h["status"] & 0x1F) << 3) | (h["c"] << 1) | h["rs"]
    return struct.pack(">BBBB", type_, o1, o2, o3)


def reversed_address(text):
    return socket.inet_aton(text)[::-1]


def pad4(octets):
    return octets + b"\0" * (-len(octets) % 4)


def payload(type_, f):
    """The payload octets of each type, and the room pack asks for."""
    if type_ == 2:
        return struct.pack(">If", f["id"], f["freq"]), 12
    if type_ == 9:
        cid = f["cid"]
        return pad4(b"\0" * 4 + struct.pack(">B", len(cid)) + cid)[4:], len(cid) + 12
    if type_ in (10, 134):
        return struct.pack(">BBxx", f["interface"], f["channel"]), 8
    if type_ == 11:
        return struct.pack(">Bxxx", f["squelsh"]), 8
    if type_ == 12:
        return struct.pack(">Bxxx", f["rte"]), 8
    if type_ == 13:
        return struct.pack(">Bxxx", f["state"]), 8
    if type_ == 130:
        return reversed_address(f["addr"]) + struct.pack(">I", f["ssrc"]), 12
    if type_ == 131:
        return struct.pack(">f", f["quality"]), 8
    if type_ == 132:
        return struct.pack(">IfBBxx", f["id"], f["freq"], f["squelsh"], f["rte"]), 16
    if type_ == 133:
        cid = f["cid"]
        body = reversed_address(f["addr"]) + struct.pack(">IB", f["ssrc"], len(cid)) + cid
        return pad4(b"\0" * 4 + body)[4:], len(cid) + 20
    if type_ == 135:
        return struct.pack(">BBBx", f["state"], f["group"], f["receiver"]), 8
    return b"", 4


def need(type_, f):
    """The fewest octets unpack takes for the type."""
    if type_ == 9:
        return 5 + len(f["cid"])
    if type_ == 133:
        return 13 + len(f["cid"])
    return {2: 12, 10: 8, 11: 8, 12: 8, 13: 8, 130: 12, 131: 8, 132: 16, 134: 8, 135: 8}.get(type_, 4)


def h(priority=0, t=0, p=0, r=0, s=0, b=0, rv=0, sh=0, pw=0, rs=0, c=0, status=0):
    return dict(priority=priority, t=t, p=p, r=r, s=s, b=b, rv=rv, sh=sh, pw=pw, rs=rs, c=c, status=status)


ALL = h(15, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 511)

# (name, type, header fields, payload fields)
CASES = [
    ("GwFlagPttOnly", 1, h(p=1), {}),
    ("GwFlagEveryBit", 1, ALL, {}),
    ("GwAdjustChan", 2, h(priority=3, status=0x155), dict(id=7, freq=145.5)),
    ("GwAdjustChanNegativeFreq", 2, h(b=1, c=2), dict(id=0xDEADBEEF, freq=-0.125)),
    ("GwFlagPtt", 3, h(priority=5, p=1, t=1), {}),
    ("GwFlagBss", 4, h(b=1, status=1), {}),
    ("GwFlagRv", 5, h(rv=1, status=0x100), {}),
    ("GwFlagSh", 6, h(sh=1, c=1), {}),
    ("GwFlagPw", 7, h(pw=1, r=1), {}),
    ("GwFlagRs", 8, h(rs=1, s=1), {}),
    ("GwSelCallEmpty", 9, h(p=1), dict(cid=b"")),
    ("GwSelCallThree", 9, h(p=1, c=3), dict(cid=b"123")),
    ("GwSelCallFour", 9, h(p=1), dict(cid=b"4711")),
    ("GwSelCallLongest", 9, ALL, dict(cid=bytes((i * 7 + 1) % 255 + 1 for i in range(255)))),
    ("GwSelectRcChan", 10, h(priority=2), dict(interface=3, channel=200)),
    ("GwAdjustSquelshe", 11, h(s=1), dict(squelsh=2)),
    ("GwAdjustRte", 12, h(), dict(rte=7)),
    ("GwAdjustStandbyNotUse", 13, h(), dict(state=255)),
    ("WmFlag", 129, h(priority=15, p=1, r=1, status=42), {}),
    ("WmTrans", 130, h(p=1), dict(addr="10.1.2.3", ssrc=0x01020304)),
    ("WmTransHighAddress", 130, ALL, dict(addr="192.168.254.1", ssrc=0xFFFFFFFE)),
    ("WmRadioQuality", 131, h(b=1), dict(quality=0.25)),
    ("WmChan", 132, h(priority=1), dict(id=12, freq=433.125, squelsh=1, rte=5)),
    ("WmChanNotSet", 132, h(), dict(id=0, freq=0.0, squelsh=255, rte=255)),
    ("WmSelCallTransEmpty", 133, h(p=1), dict(addr="10.0.0.1", ssrc=9, cid=b"")),
    ("WmSelCallTransThree", 133, h(p=1), dict(addr="172.16.5.4", ssrc=0x80000000, cid=b"abc")),
    ("WmSelCallTransLongest", 133, ALL, dict(addr="1.2.3.4", ssrc=1, cid=b"Z" * 255)),
    ("WmSelectRcChan", 134, h(), dict(interface=0, channel=255)),
    ("WmStandby", 135, h(rv=1), dict(state=0, group=17, receiver=1)),
    ("WmStandbyNotUse", 135, h(), dict(state=255, group=255, receiver=255)),
]


def c_float(x):
    return repr(float(struct.unpack(">f", struct.pack(">f", x))[0])) + "f"


def c_bytes(octets):
    return "{" + ", ".join("0x%02X" % b for b in octets) + "}"


def c_cid(octets):
    return '"' + "".join("\\x%02X" % b for b in octets) + '"'


def main():
    lines = [
        "// Generated by make_sig_proto_golden.py from the wire layout; do not edit.",
        "// {name, type, priority, t, p, r, s, b, rv, sh, pw, rs, c, status,",
        "//  id, freq, interface, channel, squelsh, rte, state, group, receiver,",
        "//  address, ssrc, quality, caller ID length, caller ID, room, need, octets}",
    ]
    for name, type_, hdr, f in CASES:
        body, room = payload(type_, f)
        octets = header(type_, hdr) + body
        assert len(octets) % 4 == 0
        cid = f.get("cid", b"")
        fields = [
            '"%s"' % name,
            str(type_),
        ] + [str(hdr[k]) for k in HEADER_FIELDS] + [
            "0x%08Xu" % f.get("id", 0),
            c_float(f.get("freq", 0.0)),
            str(f.get("interface", 0)),
            str(f.get("channel", 0)),
            str(f.get("squelsh", 0)),
            str(f.get("rte", 0)),
            str(f.get("state", 0)),
            str(f.get("group", 0)),
            str(f.get("receiver", 0)),
            '"%s"' % f.get("addr", "0.0.0.0"),
            "0x%08Xu" % f.get("ssrc", 0),
            c_float(f.get("quality", 0.0)),
            str(len(cid)),
            c_cid(cid),
            str(room),
            str(need(type_, f)),
            c_bytes(octets),
        ]
        lines.append("{" + ", ".join(fields) + "},")
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sig_proto_golden.inc")
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
