#!/usr/bin/env python3
"""Our aligned PER against erlang-asn1's, on random values of per_modules/*.asn.

For every value that per_oracle_cases makes (in the forms X.691 and our coder
agree on):
  - erlang decodes our octets, and its re-encoding gives back the same octets;
  - erlang encodes the same value to the same octets;
  - our decoder reads erlang's octets back to a value equal to the one made.

    python3 tests/asn1/per_erlang_test.py build/dev/tests/asn1/per_oracle_cases [COUNT SEED]

COUNT values of each type (150), from the random generator seeded with SEED;
SHOW in the environment sets how many disagreements are printed (20).
"""

import os
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools"))

import erlang_oracle as oracle  # noqa: E402

MODULES = [ROOT / "tests" / "asn1" / "per_modules" / name for name in ("PerNumbers.asn", "PerStrings.asn")]


def main(helper, count="150", seed="20240"):
    made = subprocess.run([helper, "generate", count, seed], capture_output=True, text=True, check=True)
    cases = {}
    for line in made.stdout.splitlines():
        name, module, type_name, octets, term = line.split("\t")
        cases[name] = (module, type_name, octets, term)

    with tempfile.TemporaryDirectory() as tmp:
        oracle.compile_modules("per", MODULES, tmp)
        batch = []
        for name, (module, type_name, octets, term) in cases.items():
            batch.append(oracle.Decode(name, module, type_name, octets))
            batch.append(oracle.Encode(name + "/erlang", module, type_name, term))
        results = oracle.run(tmp, batch)

    faults = []
    for name, (module, type_name, octets, term) in cases.items():
        theirs = results[name]
        if not theirs.ok or not theirs.stable:
            faults.append(f"{name}: erlang read our {octets} as {theirs.term}, re-encoded {theirs.hex}")
        encoded = results[name + "/erlang"]
        if not encoded.ok or encoded.hex != octets:
            faults.append(f"{name}: erlang encodes {term}\n  as {encoded.hex or encoded.term}\n  we wrote {octets}")

    lines = "".join(f"{name}\t{results[name + '/erlang'].hex}\n" for name in cases if results[name + "/erlang"].ok)
    checked = subprocess.run([helper, "check", count, seed], input=lines, capture_output=True, text=True, check=True)
    for line in checked.stdout.splitlines():
        fields = line.split("\t")
        if fields[1] != "equal":
            faults.append(f"{fields[0]}: erlang's octets {fields[1]} in our decoder: " + " / ".join(fields[2:]))

    for fault in faults[:int(os.environ.get("SHOW", "20"))]:
        print(fault)
    print(f"{len(cases)} values, {len(faults)} disagreements")
    return 1 if faults else 0


if __name__ == "__main__":
    if len(sys.argv) not in (2, 4):
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
