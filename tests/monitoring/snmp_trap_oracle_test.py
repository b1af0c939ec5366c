#!/usr/bin/env python3
"""The trap builder's messages read by Net-SNMP and by tshark.

HELPER (snmp_trap_cases) prints the traps the builder makes. Each is sent as a
UDP datagram to snmptrapd (Debian's snmptrapd: -f -Lo, authorisation off, its
own configuration and persistent directory in a temporary directory, on
127.0.0.1 and a free port), whose printed bindings must:

  - hold the values meant (sysUpTime.0 and snmpTrapOID.0 first, Counter32
    128, 0x80000000 and 0xFFFFFFFF, INTEGER -1 and 128, OIDs with arcs of 128,
    16384 and more, strings, an IpAddress);
  - equal, binding for binding, what snmptrapd prints for the same trap sent
    by snmptrap -v 2c (Debian's snmp): compared by decoded value, not octets.

tshark's SNMP dissector then reads the same datagrams from a pcap: version,
community, request id and binding names, and nothing malformed.

    python3 tests/monitoring/snmp_trap_oracle_test.py HELPER
"""

import os
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from oracle_support import helper_lines, report, tshark_fields, udp_datagram, write_pcap  # noqa: E402

# What our traps must show in snmptrapd's words, beyond agreeing with snmptrap.
MEANT = {
    "counters": [".1.3.6.1.2.1.1.3.0 = Timeticks: (4711) 0:00:47.11",
                 ".1.3.6.1.6.3.1.1.4.1.0 = OID: .1.3.6.1.4.1.99999.0.1",
                 "= Counter32: 128\t", "= Counter32: 32768\t", "= Counter32: 8388607\t",
                 "= Counter32: 2147483648\t", "= Counter32: 4294967295\t", "= Gauge32: 2147483648\t",
                 "= Timeticks: (4294967295)", "= Counter32: 0"],
    "integers": ["= INTEGER: -1\t", "= INTEGER: 128\t", "= INTEGER: 0\t", "= INTEGER: -2147483648\t",
                 "= INTEGER: 2147483647\t", "= INTEGER: -129"],
    "oids": ["= OID: .1.3.128.16384.2097152.268435456.4294967295\t", "= OID: .2.999.1\t",
             ".1.3.6.1.4.1.99999.16384.128.2097151 = OID: .0.39"],
    "strings": ['= STRING: "hello world"\t', '= ""\t', "= IpAddress: 10.1.2.3\t", "= Hex-STRING: DE AD"],
    "others": ["= NULL\t", ".1.3.6.1.4.1.99999.5.2 = 2147483648\t", ".1.3.6.1.4.1.99999.5.3 = OPAQUE: 11 22"],
    "no-extras": [".1.3.6.1.6.3.1.1.4.1.0 = OID: .1.3.6.1.4.1.99999.0.6"],
}


def read_helper(helper):
    cases = []
    for line in helper_lines(helper):
        kind, name, octets, request_id, names, args = line.split("\t")
        cases.append(dict(name=name, octets=bytes.fromhex(octets), request_id=request_id,
                          names=names.split(","), args=args.split("\x1f") if args else None))
    return cases


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class TrapDaemon:
    """snmptrapd in the foreground, printing one line per trap on stdout."""

    def __init__(self, tmp):
        self.port = free_udp_port()
        persist = os.path.join(tmp, "persist")
        conf = os.path.join(tmp, "snmptrapd.conf")
        with open(conf, "w") as f:
            f.write("disableAuthorization yes\n[snmp] persistentDir " + persist + "\n")
        # Nothing of the host's configuration, MIBs or persistent state.
        self.env = dict(os.environ, SNMPCONFPATH=tmp, SNMP_PERSISTENT_DIR=persist, MIBS="", MIBDIRS=tmp,
                        HOME=tmp)
        self.proc = subprocess.Popen(
            ["snmptrapd", "-f", "-Lo", "-C", "-c", conf, "-On", "-n", "-F", "TRAP %v\n",
             f"udp:127.0.0.1:{self.port}"],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=self.env)
        self.buffer = b""
        if not self.await_line("NET-SNMP version", 10):
            raise RuntimeError("snmptrapd did not start: " + self.buffer.decode(errors="replace"))

    def await_line(self, start, seconds):
        deadline = time.monotonic() + seconds
        while True:
            while b"\n" in self.buffer:
                line, self.buffer = self.buffer.split(b"\n", 1)
                text = line.decode(errors="replace")
                if text.startswith(start):
                    return text
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.proc.stdout], [], [], left)[0]:
                return None
            chunk = os.read(self.proc.stdout.fileno(), 65536)
            if not chunk:
                return None
            self.buffer += chunk

    def trap(self, octets):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.sendto(octets, ("127.0.0.1", self.port))
        return self.await_line("TRAP ", 10)

    def reference(self, args):
        done = subprocess.run(["snmptrap", "-v", "2c", "-c", "public", "-On", f"127.0.0.1:{self.port}"] + args,
                              capture_output=True, text=True, env=self.env)
        if done.returncode != 0:
            return "snmptrap failed: " + done.stderr
        return self.await_line("TRAP ", 10)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)


def check_snmptrapd(cases, tmp, faults):
    daemon = TrapDaemon(tmp)
    try:
        for case in cases:
            name = case["name"]
            ours = daemon.trap(case["octets"])
            if ours is None:
                faults.append(f"{name}: snmptrapd printed nothing for our trap")
                continue
            bindings = ours[len("TRAP "):].split("\t")
            if [b.split(" = ")[0] for b in bindings] != ["." + n for n in case["names"]]:
                faults.append(f"{name}: snmptrapd reads the names {ours}")
            for meant in MEANT[name]:
                if meant not in ours + "\t":
                    faults.append(f"{name}: {meant!r} not in {ours!r}")
            if case["args"]:
                theirs = daemon.reference(case["args"])
                if theirs != ours:
                    faults.append(f"{name}: snmptrap's trap reads\n  {theirs}\nours\n  {ours}")
    finally:
        daemon.stop()


def check_tshark(cases, tmp, faults):
    tshark = shutil.which("tshark")
    if not tshark:
        faults.append("tshark not found")
        return
    capture = os.path.join(tmp, "traps.pcap")
    write_pcap(capture, [udp_datagram(c["octets"], 40000, 162) for c in cases])
    done = tshark_fields(tshark, capture,
                         ["snmp.version", "snmp.community", "snmp.request_id", "snmp.name", "_ws.malformed",
                          "_ws.expert"])
    lines = done.stdout.splitlines()
    if done.returncode != 0 or len(lines) != len(cases):
        faults.append(f"tshark: {done.returncode} {done.stdout} {done.stderr}")
        return
    for case, line in zip(cases, lines):
        version, community, request_id, names, malformed, expert = (line.split("\t") + [""] * 6)[:6]
        got = (version, community, request_id, names.split(","), malformed, expert)
        meant = ("1", "public", case["request_id"], case["names"], "", "")
        if got != meant:
            faults.append(f"{case['name']}: tshark reads {got}, meant {meant}")


def main(helper):
    cases = read_helper(helper)
    faults = []
    with tempfile.TemporaryDirectory() as tmp:
        check_snmptrapd(cases, tmp, faults)
        check_tshark(cases, tmp, faults)
    return report(faults, f"{len(cases)} traps")


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
