"""What the monitoring oracle scripts share: the helper's output, pcap files
for tshark, and the report."""

import struct
import subprocess
import sys


def helper_lines(helper):
    """The helper's lines of output; the script ends when the helper fails."""
    done = subprocess.run([helper], capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"{helper} failed ({done.returncode}):\n{done.stderr}")
    return done.stdout.splitlines()


def write_pcap(path, packets):
    """A classic pcap of raw IPv4 packets [(protocol, header, payload)] on
    127.0.0.1, for when this machine does not let us capture."""
    with open(path, "wb") as f:
        f.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 101))
        for i, (protocol, header, payload) in enumerate(packets):
            ip = struct.pack(">BBHHHBBH4s4s", 0x45, 0, 20 + len(header) + len(payload), i, 0x4000, 64, protocol, 0,
                             bytes([127, 0, 0, 1]), bytes([127, 0, 0, 1]))
            packet = ip + header + payload
            f.write(struct.pack("<IIII", 1 + i, 0, len(packet), len(packet)))
            f.write(packet)


def tcp_segment(payload, sport, dport):
    return (6, struct.pack(">HHIIHHHH", sport, dport, 1, 0, 0x5018, 65535, 0, 0), payload)


def udp_datagram(payload, sport, dport):
    return (17, struct.pack(">HHHH", sport, dport, 8 + len(payload), 0), payload)


def tshark_fields(tshark, capture, fields):
    """One line per packet, the fields separated by tabs, repeated values by ","."""
    command = [tshark, "-n", "-r", capture, "-T", "fields", "-E", "separator=/t", "-E", "occurrence=a",
               "-E", "aggregator=,"]
    for field in fields:
        command += ["-e", field]
    return subprocess.run(command, capture_output=True, text=True)


def report(faults, summary):
    for fault in faults:
        print(fault)
    print(f"{summary}, {len(faults)} faults")
    return 1 if faults else 0
