#!/usr/bin/env python3
"""The MON frames of the agent links against two coders that owe us nothing.

HELPER (mon_oracle_cases) runs the gateway's agent links against the stand-in
agent and prints each frame it received with the value it was meant to carry,
as an erlang term. Then:

  - erlang-asn1 (erlc -bper on messages/asn/MON.asn, via tools/erlang_oracle)
    encodes each meant value: its octets must be the frame's to the last one;
    and it decodes our octets back to the same value;
  - tshark's TPKT dissector reads the whole byte stream the stand-in received
    (written into a pcap as one TCP segment): version 3 and the frame lengths,
    in order.

    python3 tests/monitoring/mon_oracle_test.py HELPER
"""

import os
import shutil
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools"))

import erlang_oracle as oracle  # noqa: E402
from oracle_support import helper_lines, report, tcp_segment, tshark_fields, write_pcap  # noqa: E402


def read_helper(helper):
    frames, stream = [], None
    for line in helper_lines(helper):
        parts = line.split("\t")
        if parts[0] == "frame":
            frames.append((parts[1], parts[2], parts[3]))
        elif parts[0] == "stream":
            stream = bytes.fromhex(parts[1])
    return frames, stream


def check_erlang(frames, tmp, faults):
    out = Path(tmp) / "per"
    oracle.compile_modules("per", [ROOT / "messages" / "asn" / "MON.asn"], out)
    cases = []
    for name, octets, term in frames:
        cases.append(oracle.Encode(name + "@erlang", "MON", "Message", term))
        cases.append(oracle.Decode(name + "@ours", "MON", "Message", octets))
    results = oracle.run(out, cases)
    for name, octets, term in frames:
        theirs, ours = results[name + "@erlang"], results[name + "@ours"]
        if not theirs.ok:
            faults.append(f"{name}: erlang cannot encode the meant value: {theirs.term}")
        elif theirs.hex != octets:
            faults.append(f"{name}: octets differ\n  ours   {octets}\n  erlang {theirs.hex}")
        if not ours.ok or not ours.stable:
            faults.append(f"{name}: erlang does not read our octets back: {ours.term}")
        elif theirs.ok and ours.term != theirs.term:
            faults.append(f"{name}: erlang reads our octets as {ours.term}, meant {theirs.term}")


def check_tshark(frames, stream, tmp, faults):
    tshark = shutil.which("tshark")
    if not tshark:
        faults.append("tshark not found")
        return
    capture = os.path.join(tmp, "mon.pcap")
    # One segment to the TPKT port 102 holds the whole stream.
    write_pcap(capture, [tcp_segment(stream, 40000, 102)])
    done = tshark_fields(tshark, capture, ["tpkt.version", "tpkt.length"])
    lines = [line for line in done.stdout.splitlines() if line.strip()]
    if done.returncode != 0 or len(lines) != 1:
        faults.append(f"tshark: {done.returncode} {done.stdout} {done.stderr}")
        return
    versions, lengths = lines[0].split("\t")
    meant = [str(len(octets) // 2 + 4) for _, octets, _ in frames]
    if lengths.split(",") != meant:
        faults.append(f"tshark reads the frame lengths {lengths}, meant {','.join(meant)}")
    if set(versions.split(",")) != {"3"}:
        faults.append(f"tshark reads the versions {versions}")


def main(helper):
    frames, stream = read_helper(helper)
    if not frames or stream is None:
        sys.exit("the helper printed no frames")
    faults = []
    with tempfile.TemporaryDirectory() as tmp:
        check_erlang(frames, tmp, faults)
        check_tshark(frames, stream, tmp, faults)
    return report(faults, f"{len(frames)} frames")


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
