#!/usr/bin/env python3
"""The message modules' aligned PER against erlang-asn1's, for every type.

The nine modules are written in standard ASN.1 (tools/asn1gen standard) and
compiled with erlc -bper through the shared oracle (tools/erlang_oracle). Then,
both ways, on random values of every type in the forms both coders share:

  - values erlang makes: random erlang terms drawn from the ASN.1 sources
    (independently of our records); erlang encodes them, our decoder reads
    erlang's octets and our encoder must give the same octets back;
  - values we make: random values from our records (messages_oracle_cases);
    erlang decodes our octets and its re-encoding must give the same octets.

Where the octets must differ, the decoded values are compared instead: our
extension bit map of TERM::TermParams is as long as the last addition present,
X.691's as long as the type's additions (@short-extension-bitmap in the
sources). Numbers above an extensible enumeration's root are coded by our own
rule, which no X.691 coder reads alike: no random value holds one.

    python3 tests/messages/erlang_crosscheck_test.py HELPER [COUNT SEED]

HELPER is the messages_oracle_cases program; COUNT values of each type and
way (12), drawn with SEED (10); SHOW in the environment sets how many
disagreements are printed (20).
"""

import os
import random
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools"))

import erlang_oracle as oracle  # noqa: E402
from asn1gen import load_directory  # noqa: E402
from asn1gen.model import (  # noqa: E402
    BOOLEAN, CHOICE, ENUMERATED, IA5STRING, INTEGER, LIST_KINDS, NULL, OBJECT_IDENTIFIER, OCTET_STRING,
    REF, SEQUENCE,
)
from asn1gen.standard import convert, module_order  # noqa: E402

INT32 = (-(1 << 31), (1 << 31) - 1)
INTEGER_EDGES = [0, 1, -1, 127, 128, -128, -129, 255, 256, -256, 32767, 32768, -32769, INT32[0], INT32[1]]
LENGTH_EDGES = [0, 1, 2, 3, 16, 17, 127, 128, 300]


def atom(name):
    return "'" + name + "'"


class TermMaker:
    """Random erlang terms of the standard form's types, drawn from the model."""

    def __init__(self, model, names, seed):
        self.model = model
        self.names = names
        self.rng = random.Random(seed)

    def chance(self, n):
        return self.rng.randrange(n) == 0

    def in_range(self, lower, upper):
        pick = self.rng.randrange(4)
        return lower if pick == 0 else upper if pick == 1 else self.rng.randint(lower, upper)

    def length(self, size_range, depth):
        if size_range:
            return self.in_range(*size_range)
        if self.chance(2):
            return self.rng.choice(LENGTH_EDGES if depth < 3 else LENGTH_EDGES[:4])
        return self.rng.randrange(20)

    def value(self, ref, depth=0):
        kind = ref.kind
        if kind == NULL:
            return "'NULL'"
        if kind == BOOLEAN:
            return self.rng.choice(["true", "false"])
        if kind == INTEGER:
            if ref.value_range:
                return str(self.in_range(*ref.value_range))
            return str(self.rng.choice(INTEGER_EDGES) if self.chance(2) else self.rng.randint(*INT32))
        if kind == OCTET_STRING:
            return "<<" + ",".join(str(self.rng.randrange(256)) for _ in range(self.length(ref.size_range, depth))) + ">>"
        if kind == IA5STRING:
            return "[" + ",".join(str(self.rng.randrange(128)) for _ in range(self.length(ref.size_range, depth))) + "]"
        if kind == OBJECT_IDENTIFIER:
            first = self.rng.randrange(3)
            arcs = [first, self.rng.randrange(40) if first < 2 else self.rng.randrange(1000)]
            arcs += [self.rng.randrange(1 << 31) if self.chance(2) else self.rng.randrange(128)
                     for _ in range(self.rng.randrange(6))]
            return "{" + ",".join(map(str, arcs)) + "}"
        if kind in LIST_KINDS:
            # Long lists only of plain elements and near the top: nested long
            # lists multiply.
            plain = ref.element.kind != REF or ref.element.target.kind == ENUMERATED
            count = 128 if plain and depth < 2 and self.chance(16) else self.rng.randrange(3 if depth < 3 else 2)
            return "[" + ",".join(self.value(ref.element, depth + 1) for _ in range(count)) + "]"
        return self.typed(ref.target, depth)

    def typed(self, t, depth=0):
        if t.kind == ENUMERATED:
            items = [i for i in t.items if i.number >= 0]
            item = self.rng.choice(items)
            if self.names.is_integer_enumeration(t.module, t.name):
                return str(item.number)
            return atom(self.names.items[(t.module, t.name, item.name)])
        if t.kind == CHOICE:
            roots, additions = t.root_components, t.extension_additions
            c = self.rng.choice(additions if additions and self.chance(3) else roots)
            return "{" + atom(self.names.components[(t.module, t.name, c.name)]) + "," + self.value(c.type, depth + 1) + "}"
        fields = []
        for c in t.components:
            absent = ((c.optional or c.default is not None) and self.chance(2)) or (c.extension_addition and not self.chance(3))
            fields.append("asn1_NOVALUE" if absent else self.value(c.type, depth + 1))
        return "{" + ",".join([atom(self.names.types[(t.module, t.name)])] + fields) + "}"


def departing_types(model):
    """Types whose values may hold a SEQUENCE coded with our shorter extension bit map."""
    holds = {}

    def visit(t):
        key = t.qualified_name
        if key not in holds:
            holds[key] = t.short_extension_bitmap
            for c in t.components:
                ref = c.type
                while ref.kind in LIST_KINDS:
                    ref = ref.element
                if ref.kind == REF and visit(ref.target):
                    holds[key] = True
        return holds[key]

    for t in model.all_types():
        visit(t)
    return {name for name, departs in holds.items() if departs}


def helper_lines(helper, args, text=""):
    done = subprocess.run([helper] + args, input=text, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"{helper} {' '.join(args)} failed:\n{done.stderr[-3000:]}")
    return [line.split("\t") for line in done.stdout.split("\n") if line]


def main(helper, count="12", seed="10"):
    model = load_directory(str(ROOT / "messages" / "asn"))
    texts, names = convert(model)
    departing = departing_types(model)
    maker = TermMaker(model, names, int(seed))
    faults = []
    departures = 0

    with tempfile.TemporaryDirectory() as tmp:
        files = []
        for module in module_order(model):
            path = Path(tmp) / f"{module}.asn"
            path.write_text(texts[module])
            files.append(path)
        out = Path(tmp) / "per"
        oracle.compile_modules("per", files, out)

        # Values erlang makes, and values we make.
        theirs = {}
        for t in model.all_types():
            for i in range(int(count)):
                theirs[f"{t.qualified_name}@erlang#{i}"] = (t, maker.typed(t))
        ours = {fields[0]: fields[1:] for fields in helper_lines(helper, ["generate", count, seed])}
        batch = [oracle.Encode(name, t.module, names.types[(t.module, t.name)], term)
                 for name, (t, term) in theirs.items()]
        batch += [oracle.Decode(name, module, names.types[(module, type_name)], octets)
                  for name, (module, type_name, octets) in ours.items()]
        results = oracle.run(out, batch)

        # Our decoder and encoder on erlang's octets.
        lines = []
        for name, (t, term) in theirs.items():
            result = results[name]
            if not result.ok or not result.stable:
                faults.append(f"{name}: erlang does not code its own value {term}: {result.term}")
            else:
                lines.append(f"{name}\t{t.qualified_name}\t{result.hex}\n")
        second = []
        for name, status, *rest in helper_lines(helper, ["reencode"], "".join(lines)):
            t, term = theirs[name]
            expected = results[name].hex
            if status != "ok":
                faults.append(f"{name}: our decoder refuses erlang's {expected} for {term}")
            elif rest[0] != expected:
                if t.qualified_name in departing:
                    second.append(oracle.Decode(name, t.module, names.types[(t.module, t.name)], rest[0]))
                else:
                    faults.append(f"{name}: erlang's {expected} for {term}\n  comes back from us as {rest[0]}")

        # Erlang's decoder on our octets.
        ours_again = []
        for name, (module, type_name, octets) in ours.items():
            result = results[name]
            if not result.ok:
                faults.append(f"{name}: erlang refuses our {octets}: {result.term}")
            elif not result.stable:
                if f"{module}::{type_name}" in departing:
                    ours_again.append(f"{name}\t{result.hex}\n")
                else:
                    faults.append(f"{name}: erlang reads our {octets} as {result.term}\n  and writes {result.hex}")

        # Where the octets differ by the documented departure: equal values.
        for name, result in oracle.run(out, second).items():
            departures += 1
            if not result.ok or result.term != results[name].term:
                faults.append(f"{name}: our re-encoding of {results[name].term}\n  reads in erlang as {result.term}")
        for name, status, *rest in helper_lines(helper, ["check", count, seed], "".join(ours_again)):
            departures += 1
            if status != "equal":
                faults.append(f"{name}: erlang's re-encoding of our value {status}: " + " / ".join(rest))

    for fault in faults[:int(os.environ.get("SHOW", "20"))]:
        print(fault)
    print(f"{len(theirs)} values from erlang, {len(ours)} from us, {departures} compared by value, "
          f"{len(faults)} disagreements")
    if not departures:
        print("no value took the departing form: the comparison by value went unchecked")
        return 1
    return 1 if faults else 0


if __name__ == "__main__":
    if len(sys.argv) not in (2, 4):
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
