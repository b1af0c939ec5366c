#!/usr/bin/env python3
"""The bridge's packets against erlang-asn1's aligned PER.

A sample of board records goes through the bridge and our PER encoder
(zurkgw_oracle_cases); erlang-asn1, compiled from the standard form of the
message modules, must decode every packet and encode it to the same octets.

    python3 tests/zurkgw/erlang_oracle_test.py HELPER
"""

import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools"))

import erlang_oracle as oracle  # noqa: E402
from asn1gen import load_directory  # noqa: E402
from asn1gen.standard import convert, module_order  # noqa: E402


def main(helper):
    done = subprocess.run([helper], capture_output=True, text=True, check=True)
    cases = [line.split("\t") for line in done.stdout.split("\n") if line]
    faults = [f"{name}: {hexed}" for name, hexed in cases if hexed.endswith("refused")]

    model = load_directory(str(ROOT / "messages" / "asn"))
    texts, names = convert(model)
    with tempfile.TemporaryDirectory() as tmp:
        files = []
        for module in module_order(model):
            path = Path(tmp) / f"{module}.asn"
            path.write_text(texts[module])
            files.append(path)
        out = Path(tmp) / "per"
        oracle.compile_modules("per", files, out)
        packet_type = names.types[("ZURKGW", "ProtoZurkPacket")]
        batch = [oracle.Decode(name, "ZURKGW", packet_type, hexed)
                 for name, hexed in cases if not hexed.endswith("refused")]
        for name, result in oracle.run(out, batch).items():
            if not result.ok or not result.stable:
                faults.append(f"{name}: erlang {'re-encodes differently' if result.ok else 'refuses'}: {result.term}")
    if len(cases) < 10:
        faults.append(f"only {len(cases)} cases")
    for fault in faults:
        print(fault)
    print(f"{len(cases)} packets, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
