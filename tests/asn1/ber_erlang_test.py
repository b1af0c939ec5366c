"""Our BER coder against erlang-asn1 (erlc -bber) on the module Asn1Kinds.asn.

Both ways: erlang decodes the octets we write for random values of every type
and writes them again unchanged; and for values written out by hand, once as
an erlang term and once in our value notation, erlang's octets are the octets
we write and decode to our value.

Usage: ber_erlang_test.py CASES_PROGRAM [unittest arguments]; CASES_PROGRAM is
the ber_oracle_cases helper. erlc and erl come from ERLC and ERL, else PATH.
"""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parents[1] / "tools"))
import erlang_oracle as oracle  # noqa: E402

MODULE = "Asn1Kinds"
PROGRAM = None

KINDS_TERM = (
    "{'Kinds', 'NULL', true, -300, -128, 3000000000, low, green, {1,2,840,113549}, <<1:1,0:1,1:1>>, "
    "<<1,2,255>>, \"123 45\", \"Hi there\", \"ia5 text\", \"visible~\", \"general\", \"Bmp\", "
    "\"20240102030405.123Z\", {pair,{a,5}}, [{'Inner',true,1},{'Inner',false,asn1_NOVALUE}], [1,-1,256], "
    "asn1_NOVALUE, {number,9}, 77, [{none,'NULL'}]}")
KINDS_TEXT = (
    "{ null NULL, flag TRUE, number -300, small -128, large 3000000000, level low, color green, "
    "oid { 1 2 840 113549 }, bits '101'B, octets '01 02 ff'H, numeric \"123 45\", printable \"Hi there\", "
    "ia5 \"ia5 text\", visible \"visible~\", general \"general\", bmp \"Bmp\", time \"20240102030405.123Z\", "
    "pick pair : a : 5, inners { { flag TRUE, count 1 }, { flag FALSE } }, numbers { 1, -1, 256 }, "
    "maybe number : 9, added 77, picks { none : NULL } }")

# (name, type, erlang term, our value notation)
BY_HAND = [
    ("color", "Color", "blue", "blue"),
    ("level-named", "Level", "high", "high"),
    ("level-number", "Level", "-7", "-7"),
    ("small", "Small", "-128", "-128"),
    ("inner", "Inner", "{'Inner', true, 5}", "{ flag TRUE, count 5 }"),
    ("inner-large", "Inner", "{'Inner', false, 4294967295}", "{ flag FALSE, count 4294967295 }"),
    ("inner-absent", "Inner", "{'Inner', false, asn1_NOVALUE}", "{ flag FALSE }"),
    ("pair", "Pair", "{b, true}", "b : TRUE"),
    ("pick-none", "Pick", "{none, 'NULL'}", "none : NULL"),
    ("pick-number", "Pick", "{number, -129}", "number : -129"),
    ("pick-inner", "Pick", "{inner, {'Inner', true, 300}}", "inner : { flag TRUE, count 300 }"),
    ("pick-pair", "Pick", "{pair, {a, 65536}}", "pair : a : 65536"),
    ("pick-extension", "Pick", "{later, \"hi\"}", "later : \"hi\""),
    ("wide", "Wide", "{'Wide'" + ", asn1_NOVALUE" * 31 + ", 1, {'Inner', true, asn1_NOVALUE}}",
     "{ f31 1, f32 { flag TRUE } }"),
    ("wide-empty", "Wide", "{'Wide'" + ", asn1_NOVALUE" * 33 + "}", "{ }"),
    ("kinds", "Kinds", KINDS_TERM, KINDS_TEXT),
]


class ErlangBer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        oracle.compile_modules("ber", [HERE / "Asn1Kinds.asn"], cls.tmp.name)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_erlang_reads_and_rewrites_what_we_write(self):
        out = subprocess.run([PROGRAM, "random", "40"], capture_output=True, text=True, check=True).stdout
        cases = [oracle.Decode(name, MODULE, type_name, octets)
                 for name, type_name, octets in (line.split("\t") for line in out.splitlines())]
        self.assertGreater(len(cases), 0)
        results = oracle.run(self.tmp.name, cases)
        wrong = [(c.name, c.hex, results[c.name].term) for c in cases
                 if not (results[c.name].ok and results[c.name].stable)]
        self.assertEqual(wrong, [])

    def test_we_write_and_read_what_erlang_writes(self):
        results = oracle.encode(self.tmp.name, [(name, MODULE, type_name, term)
                                                for name, type_name, term, _ in BY_HAND])
        failed = [(name, results[name].term) for name, *_ in BY_HAND
                  if not (results[name].ok and results[name].stable)]
        self.assertEqual(failed, [])
        lines = "".join(f"{name}\t{type_name}\t{results[name].hex}\t{text}\n"
                        for name, type_name, _, text in BY_HAND)
        out = subprocess.run([PROGRAM, "check"], input=lines, capture_output=True, text=True, check=True).stdout
        verdicts = dict(line.split("\t", 1) for line in out.splitlines())
        self.assertEqual({name: verdicts.get(name) for name, *_ in BY_HAND},
                         {name: "ok" for name, *_ in BY_HAND})


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    PROGRAM = sys.argv.pop(1)
    unittest.main()
