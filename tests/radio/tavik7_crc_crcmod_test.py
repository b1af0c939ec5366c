#!/usr/bin/python3
"""The Tavik7 CRC against python3-crcmod's CRC-16/MODBUS on random buffers.

Usage: tavik7_crc_crcmod_test.py <tavik7_crc_cases program>
"""
import random
import subprocess
import sys

import crcmod.predefined


def main():
    modbus = crcmod.predefined.mkCrcFun("modbus")
    rng = random.Random(20261214)
    buffers = [b"A", b"123456789"]
    for _ in range(3000):
        buffers.append(bytes(rng.randrange(256) for _ in range(rng.randrange(1, 300))))
    text = "".join(" ".join("%02X" % b for b in buf) + "\n" for buf in buffers)
    out = subprocess.run([sys.argv[1]], input=text, capture_output=True, text=True, check=True).stdout.split()
    if len(out) != len(buffers):
        print("expected %d results, got %d" % (len(buffers), len(out)))
        return 1
    bad = 0
    for buf, got in zip(buffers, out):
        want = "%04X" % modbus(buf)
        if got != want:
            bad += 1
            if bad <= 5:
                print("CRC of %s: ours %s, crcmod %s" % (buf.hex(), got, want))
    if out[1] != "4B37":
        print("check value: %s" % out[1])
        bad += 1
    print("%d buffers, %d differ" % (len(buffers), bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
