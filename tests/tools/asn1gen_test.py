#!/usr/bin/env python3
"""Tests of the message modules' ASN.1 sources and of the generator's front end.

CTest runs one test class per test (tests/tools/CMakeLists.txt). By hand:

    python3 tests/tools/asn1gen_test.py [ClassName ...]

The erlang classes need erlc and erl (Debian's erlang-asn1); ERLC and ERL in
the environment name other binaries.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
ASN_DIR = ROOT / "messages" / "asn"
sys.path.insert(0, str(ROOT / "tools"))

from asn1gen import load, load_directory, parse_text  # noqa: E402
from asn1gen.model import AsnError  # noqa: E402
from asn1gen.cpp import emit  # noqa: E402
from asn1gen.standard import convert  # noqa: E402
import erlang_oracle as oracle  # noqa: E402

_model = None


def modules():
    """The nine modules, parsed once per process."""
    global _model
    if _model is None:
        _model = load_directory(str(ASN_DIR))
    return _model


def load_sources(sources):
    """Parses {module name: source text} written to a temporary directory."""
    with tempfile.TemporaryDirectory() as tmp:
        paths = []
        for name, text in sources.items():
            path = os.path.join(tmp, name + ".asn")
            with open(path, "w") as f:
                f.write(textwrap.dedent(text))
            paths.append(path)
        return load(paths)


def module_text(body, name="M"):
    return f"{name} DEFINITIONS AUTOMATIC TAGS ::=\nBEGIN\n{textwrap.dedent(body)}END\n"


class ModuleSources(unittest.TestCase):
    """The nine modules hold what the message definitions give, type by type."""

    def test_every_module_has_its_number_of_types(self):
        counts = {name: len(m.types) for name, m in modules().modules.items()}
        self.assertEqual(counts, {"LGCP": 104, "TERM": 135, "MON": 19, "ACP": 42, "HSP": 21,
                                  "BASE": 2, "CCP": 2, "MEDIA": 11, "ZURKGW": 138})
        self.assertEqual(sum(counts.values()), 474)
        kinds = [t.kind for t in modules().modules["ZURKGW"].types.values()]
        self.assertEqual((kinds.count("SEQUENCE"), kinds.count("CHOICE"), kinds.count("ENUMERATED")),
                         (87, 19, 32))

    def test_extension_markers_stand_where_the_definitions_put_them(self):
        # (module, types without the marker, types with it, whether the first list is complete)
        cases = [
            ("MON", {"Message", "PDU", "CommonResponse"}, set(), True),
            ("ZURKGW", set(), set(), True),
            ("TERM", {
                "HostAddress", "RtpJitter", "DDModemParam", "MdmRequestUserAuth", "SelcalCommand",
                "Payload", "DigitalDataModeEnum", "MdmCarrier",
                "ZurkRadioModifier", "RadioModifierAddr", "RadioFrequency", "RadioRemote",
                "RadioCommandGWSetFlags", "RadioCommandGWSetFreq", "RadioCommandGWSetRemote",
                "RadioCommandGWSetSquelshe", "RadioCommandGWSetRTE", "RadioCommandGWSetSelCall",
                "RadioCommandGWSetStandby", "RadioCommandWMFlags", "RadioCommandWMTrans",
                "RadioCommandWMQuality", "RadioCommandWMSelCall", "RadioCommandWMRemote",
                "RadioSquelshe", "RadioRTE", "RadioStandby",
                "TermPDU", "TermReference", "TermControl", "TermResult", "TermAbortCause", "BRIOperator",
                "TimeVal", "ISDN_NumberType_type", "ISDN_NumberType_screeningInd", "CAS_NumberType_type",
                "TMR"}, set(), True),
            ("ACP", {"IsdnLinkInfo", "SS7LinkInfo", "TrunkState", "SS7State", "IsdnSide", "LAPDState"},
             {"TrunkStatus", "TrunkType", "BuildType"}, False),
            ("LGCP", {"SDEvent", "Message", "PDU", "Response"}, {"Command", "ErrorCause", "TonecCode"}, False),
        ]
        for module, plain, extensible, complete in cases:
            with self.subTest(module=module):
                types = modules().modules[module].types
                without = {n for n, t in types.items() if not t.extensible}
                if complete:
                    self.assertEqual(without, plain)
                else:
                    self.assertLessEqual(plain, without)
                    self.assertFalse(extensible & without)

    def test_field_and_alternative_counts(self):
        # type: (root components, extension additions, optional root fields)
        cases = {
            "LGCP::Command": (15, 0, 0),
            "LGCP::Signal": (23, 0, 0),
            "LGCP::CreateParams": (17, 0, 0),
            "LGCP::IoctlParams": (38, 0, 0),
            "LGCP::TonecCode": (6, 1, 0),
            "LGCP::TranslateDtmfParams": (5, 0, 4),
            "LGCP::Resources": (18, 0, 1),
            "TERM::RtpParams": (12, 0, 10),
            "TERM::ModemParams": (8, 0, 6),
            "TERM::RtpRadioRequest": (6, 0, 5),
            "TERM::RadioModifierParams": (20, 0, 0),
            "TERM::TermParams": (6, 13, 6),
            "TERM::ISDN_NumberType": (2, 1, 0),
            "ACP::IsdnLinkInfo": (29, 0, 0),
            "ACP::SS7LinkInfo": (11, 0, 0),
            "ACP::AcpCommand": (6, 11, 0),
            "ACP::AcpResponse": (2, 7, 0),
            "ZURKGW::ProtoZurkPacketPayload": (64, 0, 0),
            "ZURKGW::ProtoZurkPacketPayloadAnalogHwState": (35, 0, 0),
            "ZURKGW::ProtoZurkPacketP1SrvAckPayload": (2, 0, 2),
            "ZURKGW::ProtoZurkPacketPayloadGgsChannelSignalingDigital": (14, 0, 0),
        }
        for name, expected in cases.items():
            with self.subTest(type=name):
                t = modules().lookup(name)
                self.assertEqual((len(t.root_components), len(t.extension_additions), t.optional_root_count),
                                 expected)

    def test_presence_bits_run_on_from_the_optional_fields_into_the_additions(self):
        params = modules().lookup("TERM::TermParams")
        self.assertEqual([(c.name, c.presence_bit, c.field_id) for c in params.components[5:8]],
                         [("ed137params", 5, 5), ("traceLevel", 6, 0), ("tone", 7, 0)])
        self.assertEqual(params.component("radio-command").presence_bit, 18)
        self.assertEqual(modules().lookup("TERM::ISDN_NumberType").component("screeningInd").presence_bit, 0)
        message = modules().lookup("LGCP::Message")
        self.assertEqual([c.field_id for c in message.components], [0, 1, -1])
        self.assertEqual(modules().lookup("LGCP::TonecCode").component("dtmfDone").index, 6)

    def test_enumerations_keep_their_numbers_and_texts(self):
        cases = [
            ("HSP::StandbyState", ["initial", "learn", "listen", "speak=4", "standby=8", "active=16"], 16),
            ("HSP::StandbyCommand", ["none", "standby=8", "active=16"], 16),
            ("TERM::RadioStandby", ["not-use=-1", "active", "standby"], 1),
            ("TERM::ED137CallPriority", ["emergency=1", "urgent", "normal", "non-urgent"], 4),
            ("ZURKGW::ProtoZurkCountersNSizes",
             ["dconChannelsCount=3", "ggsChannelsCount=2", "v1radioChannelsCount=1", "v2radioChannelsCount",
              "radioChannelsMinCount=1", "radioChannelsMaxCount", "digital2WireLineCount=2"], 3),
            ("ZURKGW::ProtoZurkAnalogGainIDV2", ["rdoc1=11", "rdoc2", "fake=255", "min=11", "max"], 255),
            ("ZURKGW::ProtoZurkDigitalRequestInfo",
             ["infoRcEchoEstimate2WireLine0=1", "infoRcEchoEstimate2WireLine1", "infoRcEchoEstimate2WireLine2"], 3),
        ]
        for name, texts, highest in cases:
            with self.subTest(type=name):
                t = modules().lookup(name)
                self.assertEqual([i.text for i in t.items], texts)
                self.assertEqual(t.highest_value, highest)
        numbers = {
            ("ZURKGW::ProtoZurkMsgID", "gw-keep-alive"): 4098,
            ("ZURKGW::ProtoZurkMsgID", "ali-server-p1"): 13056,
            ("ZURKGW::ProtoZurkGwRadioState", "selCh"): 14,
            ("ZURKGW::ProtoZurkDigitalRadioCommand", "sqlOn"): 65,
            ("ZURKGW::ProtoZurkPacketP1ClientCommand", "p1-cln-file-load"): 4099,
            ("ZURKGW::ProtoZurkAnalogGainIDV1", "max"): 10,
            ("ZURKGW::ProtoZurkAnalogGainIDV1", "spi"): 12,
            ("LGCP::ErrorCause", "destroyInProgress"): 12,
        }
        for (name, item), number in numbers.items():
            with self.subTest(type=name, item=item):
                self.assertEqual(modules().lookup(name).item(item).number, number)
        # Message identifiers rise through the table, and the side that sends
        # a message gives its identifier's high digit.
        msg_id = modules().lookup("ZURKGW::ProtoZurkMsgID")
        numbers = [i.number for i in msg_id.items]
        self.assertEqual(len(numbers), 64)
        self.assertEqual(numbers, sorted(set(numbers)))
        for item in msg_id.items:
            self.assertEqual(item.number >> 12, {"gw": 1, "dli": 2, "ali": 3}[item.name.split("-")[0]], item.name)

    def test_name_entries_keep_every_name_by_number_and_the_first_defined_leads_a_shared_number(self):
        standby = modules().lookup("HSP::StandbyState").name_entries()
        self.assertEqual(standby, [(0, "initial"), (1, "learn"), (2, "listen"), (4, "speak"), (8, "standby"),
                                   (16, "active")])
        gain = dict(reversed(modules().lookup("ZURKGW::ProtoZurkAnalogGainIDV1").name_entries()))
        self.assertEqual((gain[0], gain[10], gain[12], gain[255]), ("rtx1", "rsh", "spi", "fake"))
        self.assertNotIn(13, gain)
        self.assertEqual(modules().lookup("TERM::RadioStandby").name_entries(),
                         [(-1, "not-use"), (0, "active"), (1, "standby")])
        sizes = modules().lookup("ZURKGW::ProtoZurkCountersNSizes")
        entries = sizes.name_entries()
        self.assertEqual(len(entries), len(sizes.items))
        self.assertEqual([n for n, _ in entries], sorted(n for n, _ in entries))
        by_name = {name: number for number, name in entries}
        self.assertEqual(by_name["v2radioChannelsCount"], sizes.item("v2radioChannelsCount").number)

    def test_names_keep_their_spelling(self):
        cases = [
            ("LGCP::CreateParams", "trunk_bri"),
            ("LGCP::IVAParams", "det_lvl_dB"),
            ("HSP::RadioChannelCommandRadioStateExt", "receiver_state"),
            ("ZURKGW::FXSSignalingDigital", "dtmf-detector_mark-max-time"),
            ("ZURKGW::ProtoZurkPacketPayloadDigitalGgsState", "detected_rx"),
            ("ZURKGW::ProtoZurkPacketPayloadDigitalRadioState", "detected-rx"),
            ("ACP::DspResource", "availible"),
            ("TERM::TransferParams", "addres"),
            ("TERM::ZurkRadioStatus", "squelshe"),
        ]
        for name, component in cases:
            with self.subTest(type=name):
                self.assertIsNotNone(modules().lookup(name).component(component))
        self.assertIsNotNone(modules().lookup("TERM::ED137Subject").item("listen_all"))
        self.assertIsNotNone(modules().lookup("LGCP::MixerResources_subtype"))

    def test_secrets_are_marked_and_nothing_else(self):
        secrets = {f"{t.qualified_name}.{c.name}" for t in modules().all_types() for c in t.components if c.secret}
        self.assertEqual(secrets, {"TERM::MdmRequestUserAuth.password", "TERM::SIPParams.password"})
        marked = [t.qualified_name for t in modules().all_types() if t.short_extension_bitmap]
        self.assertEqual(marked, ["TERM::TermParams"])


class ParserRules(unittest.TestCase):
    """How the reader numbers and attaches what a small source gives it."""

    def test_numbering_defaults_and_annotation_placement(self):
        model = load_sources({"M": module_text("""
            E ::= ENUMERATED { low(-1), zero, ten(10), eleven, again(0) }
            -- a note
            -- @short-extension-bitmap
            S ::= SEQUENCE {
              a INTEGER DEFAULT 3,
              -- @secret
              b IA5String OPTIONAL,
              c OCTET STRING,  -- @secret
              e E DEFAULT ten,
              ...,
              x BOOLEAN,
              y INTEGER (-128..127)
            }
            """)})
        e = model.lookup("M::E")
        self.assertEqual([(i.number, i.text) for i in e.items],
                         [(-1, "low=-1"), (0, "zero"), (10, "ten=10"), (11, "eleven"), (0, "again=0")])
        s = model.lookup("M::S")
        self.assertEqual([(c.name, c.presence_bit, c.secret) for c in s.components],
                         [("a", 0, False), ("b", 1, True), ("c", None, True), ("e", 2, False),
                          ("x", 3, False), ("y", 4, False)])
        self.assertEqual((s.component("a").default, s.component("e").default), (3, "ten"))
        self.assertTrue(s.short_extension_bitmap)
        self.assertEqual(s.component("y").type.value_range, (-128, 127))


class ParserErrors(unittest.TestCase):
    """Every fault is refused with the file and line that hold it."""

    cases = [
        # (name, module body or {module: full source}, line, message fragment)
        ("unknown type", "S ::= SEQUENCE {\n  a Nope\n}\n", 4, "unknown type 'Nope'"),
        ("field twice", "S ::= SEQUENCE {\n  a INTEGER,\n  a BOOLEAN\n}\n", 5, "field 'a' is defined twice"),
        ("names differing by underscore", "C ::= CHOICE {\n  a-b NULL,\n  a_b NULL\n}\n", 5,
         "differs from 'a-b' (line 4) only by '-' against '_'"),
        ("type twice", "E ::= ENUMERATED { a }\nE ::= ENUMERATED { b }\n", 4, "type 'E' is defined twice"),
        ("item twice", "E ::= ENUMERATED { a, b, a(7) }\n", 3, "enumeration item 'a' is defined twice"),
        ("empty range", "S ::= SEQUENCE { a INTEGER (5..1) }\n", 3, "empty range 5..1"),
        ("range too wide", "S ::= SEQUENCE { a INTEGER (-1..4294967295) }\n", 3, "does not fit 32 bits"),
        ("optional alternative", "C ::= CHOICE {\n  a NULL OPTIONAL\n}\n", 4, "CHOICE alternative cannot be OPTIONAL"),
        ("optional addition", "S ::= SEQUENCE {\n  a NULL,\n  ...,\n  b NULL OPTIONAL\n}\n", 6,
         "extension additions are always optional"),
        ("second marker", "S ::= SEQUENCE { a NULL, ..., b NULL, ... }\n", 3, "second extension marker"),
        ("type in place", "S ::= SEQUENCE {\n  a SEQUENCE { b NULL }\n}\n", 4, "define it as a named type"),
        ("plain alias", "T ::= INTEGER\n", 3, "must be a SEQUENCE, CHOICE or ENUMERATED"),
        ("tag", "S ::= SEQUENCE { a [0] NULL }\n", 3, "expected a type"),
        ("missing comma", "S ::= SEQUENCE {\n  a NULL\n  b NULL\n}\n", 5, "expected ',' or '}'"),
        ("default of wrong kind", "S ::= SEQUENCE { a BOOLEAN DEFAULT 1 }\n", 3, "does not suit BOOLEAN"),
        ("default no item", "E ::= ENUMERATED { a }\nS ::= SEQUENCE { e E DEFAULT b }\n", 4, "'b' is no item"),
        ("trailing hyphen", "S ::= SEQUENCE { a- NULL }\n", 3, "ends with a hyphen"),
        ("doubled separator", "S ::= SEQUENCE { a__b NULL }\n", 3, "may only stand alone"),
        ("unknown annotation", "-- @nope\nS ::= SEQUENCE { a NULL }\n", 3, "unknown annotation '@nope'"),
        ("annotation marks nothing", "S ::= SEQUENCE { a NULL }\n\n-- @secret\n", 5, "marks nothing"),
        ("secret on a number", "S ::= SEQUENCE { a INTEGER -- @secret\n}\n", 3, "'@secret' marks a text or octet"),
        ("bitmap mark missing", "S ::= SEQUENCE { a NULL, ..., b NULL, c NULL }\n", 3,
         "has 2 extension additions: mark it '@short-extension-bitmap'"),
        ("bitmap mark misplaced", "-- @short-extension-bitmap\nS ::= SEQUENCE { a NULL, ..., b NULL }\n", 4,
         "belongs to a SEQUENCE with two or more extension additions"),
        ("selects mismatch", "E ::= ENUMERATED { a, b }\nC ::= CHOICE { a NULL, c NULL }\n"
                             "S ::= SEQUENCE {\n  e E,  -- @selects p\n  p C\n}\n", 6,
         "item 1 of M::E is 'b' but alternative 1 of M::C is 'c'"),
        ("selects no choice", "E ::= ENUMERATED { a }\nS ::= SEQUENCE {\n  e E  -- @selects q\n}\n", 5,
         "has no CHOICE field 'q'"),
        ("endless nesting", "A ::= SEQUENCE { b B }\nB ::= SEQUENCE { a A }\n", 3, "nest without end"),
        ("missing END", {"M": "M DEFINITIONS AUTOMATIC TAGS ::=\nBEGIN\nS ::= SEQUENCE { a NULL }\n"}, 4,
         "missing END"),
        ("unused import", {"M": "M DEFINITIONS AUTOMATIC TAGS ::=\nBEGIN\nIMPORTS E FROM N;\n"
                                "S ::= SEQUENCE { a NULL }\nEND\n",
                           "N": "N DEFINITIONS AUTOMATIC TAGS ::=\nBEGIN\nE ::= ENUMERATED { a }\nEND\n"},
         1, "'E' is imported from 'N' but never used"),
        ("import of nothing", {"M": "M DEFINITIONS AUTOMATIC TAGS ::=\nBEGIN\nIMPORTS F FROM N;\n"
                                    "S ::= SEQUENCE { a F }\nEND\n",
                               "N": "N DEFINITIONS AUTOMATIC TAGS ::=\nBEGIN\nE ::= ENUMERATED { a }\nEND\n"},
         1, "module 'N' defines no type 'F'"),
    ]

    def test_faults_are_reported_at_their_line(self):
        for name, source, line, fragment in self.cases:
            with self.subTest(case=name):
                sources = source if isinstance(source, dict) else {"M": module_text(source)}
                with self.assertRaises(AsnError) as caught:
                    load_sources(sources)
                error = caught.exception
                self.assertEqual(os.path.basename(error.path), "M.asn", str(error))
                self.assertEqual(error.line, line, str(error))
                self.assertIn(fragment, str(error))
                self.assertTrue(str(error).startswith(f"{error.path}:{line}: "))

    def test_a_module_must_live_in_its_own_file(self):
        with self.assertRaises(AsnError) as caught:
            load_sources({"X": module_text("S ::= SEQUENCE { a NULL }\n")})
        self.assertIn("must be in a file named 'M.asn'", str(caught.exception))

    def test_the_command_line_reports_a_fault_and_fails(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "M.asn")
            with open(path, "w") as f:
                f.write(module_text("S ::= SEQUENCE {\n  a Nope\n}\n"))
            run = subprocess.run([sys.executable, "-B", str(ROOT / "tools" / "asn1gen"), "check", path],
                                 capture_output=True, text=True)
        self.assertEqual(run.returncode, 1)
        self.assertEqual(run.stderr.strip(), f"{path}:4: unknown type 'Nope' (neither defined in 'M' nor imported)")


class Converter(unittest.TestCase):
    """The standard form renames what it must and writes enumerations as our coder codes them."""

    @classmethod
    def setUpClass(cls):
        cls.texts, cls.names = convert(modules())

    def test_names_cross_over_both_ways(self):
        names = self.names
        self.assertEqual(names.types[("LGCP", "MixerResources_subtype")], "MixerResources-subtype")
        self.assertEqual(names.our_type("LGCP", "MixerResources-subtype"), "MixerResources_subtype")
        self.assertEqual(names.components[("LGCP", "CreateParams", "trunk_bri")], "trunk-bri")
        self.assertEqual(names.our_component("ZURKGW", "FXSSignalingDigital", "dtmf-detector-mark-max-time"),
                         "dtmf-detector_mark-max-time")
        self.assertEqual(names.our_item("TERM", "ED137Subject", "listen-all"), "listen_all")
        self.assertEqual(names.types[("LGCP", "Message")], "Message")

    def test_enumerations_keep_their_coding(self):
        cases = [
            ("LGCP", "ErrorCause ::= ENUMERATED {"),
            ("HSP", "StandbyState ::= [UNIVERSAL 10] IMPLICIT INTEGER (0..16, ...)"),
            ("TERM", "RadioStandby ::= [UNIVERSAL 10] IMPLICIT INTEGER (0..1)\n"),
            ("TERM", "ED137CallPriority ::= [UNIVERSAL 10] IMPLICIT INTEGER (0..4, ...)"),
            ("ZURKGW", "ProtoZurkMsgID ::= [UNIVERSAL 10] IMPLICIT INTEGER (0..13056, ...)"),
            ("ZURKGW", "ProtoZurkAnalogRadioState ::= ENUMERATED {\n  stateBits(0),\n  ...\n}"),
        ]
        for module, text in cases:
            with self.subTest(text=text):
                self.assertIn(text, self.texts[module])
        integer_forms = {f"{m}::{t}" for m, t in self.names.integer_enumerations}
        self.assertEqual(len(integer_forms), 20)
        self.assertIn("TERM::RadioStandby", integer_forms)

    def test_additions_become_optional_and_defaults_carry_over(self):
        self.assertIn("  ...,\n  traceLevel INTEGER OPTIONAL,\n  tone ToneParams OPTIONAL,", self.texts["TERM"])
        model = load_sources({"M": module_text("""
            N ::= ENUMERATED { a, b }
            G ::= ENUMERATED { x(2), y(5) }
            S ::= SEQUENCE { p BOOLEAN DEFAULT TRUE, q INTEGER DEFAULT -4, r N DEFAULT b, s G DEFAULT y }
            """)})
        text, _ = convert(model)
        self.assertIn("p BOOLEAN DEFAULT TRUE,\n  q INTEGER DEFAULT -4,\n  r N DEFAULT b,\n  s G DEFAULT 5\n",
                      text["M"])


class Emitter(unittest.TestCase):
    """What the C++ emitter refuses, and how the build's command writes its files."""

    def test_a_name_that_would_hide_a_member_the_class_uses_is_refused(self):
        for source in ("C ::= CHOICE {\n  a NULL,\n  field INTEGER\n}\n",
                       "S ::= SEQUENCE {\n  a NULL,\n  theInfo IA5String (SIZE (1..4))\n}\n"):
            with self.subTest(source=source):
                model = load_sources({"M": module_text(source)})
                with self.assertRaises(AsnError) as caught:
                    emit(model)
                self.assertEqual(caught.exception.line, 5)
                self.assertIn("would hide a member", str(caught.exception))

    def test_default_and_colliding_type_aliases_are_refused_at_their_line(self):
        cases = [("S ::= SEQUENCE {\n  a NULL,\n  b INTEGER DEFAULT 3\n}\n", "does not implement DEFAULT"),
                 ("C ::= CHOICE {\n  a NULL,\n  a-type NULL\n}\n", "type alias 'a_type'")]
        for source, message in cases:
            with self.subTest(source=source):
                model = load_sources({"M": module_text(source)})
                with self.assertRaises(AsnError) as caught:
                    emit(model)
                self.assertEqual(caught.exception.line, 5 if "DEFAULT" in source else 4)
                self.assertIn(message, str(caught.exception))
                self.assertRegex(str(caught.exception), r"M\.asn:\d+: ")

    def test_an_unchanged_file_is_left_alone(self):
        with tempfile.TemporaryDirectory() as tmp:
            source = os.path.join(tmp, "M.asn")
            with open(source, "w") as f:
                f.write(module_text("S ::= SEQUENCE { a INTEGER }\n"))
            out = os.path.join(tmp, "out")
            command = [sys.executable, "-B", str(ROOT / "tools" / "asn1gen"), "emit", "-o", out, source]
            subprocess.run(command, check=True)
            self.assertEqual(sorted(os.listdir(out)), ["m.cpp", "m.h", "registry.cpp"])
            header = os.path.join(out, "m.h")
            os.utime(header, (1, 1))
            subprocess.run(command, check=True)
            self.assertEqual(os.stat(header).st_mtime, 1)
            with open(source, "w") as f:
                f.write(module_text("S ::= SEQUENCE { b INTEGER }\n"))
            subprocess.run(command, check=True)
            self.assertNotEqual(os.stat(header).st_mtime, 1)
            with open(header) as f:
                self.assertIn("get_b()", f.read())


def write_standard_form(directory):
    """The standard form of the nine modules, written by the command line as the build will run it."""
    files = sorted(str(p) for p in ASN_DIR.glob("*.asn"))
    subprocess.run([sys.executable, "-B", str(ROOT / "tools" / "asn1gen"), "standard", "-o", directory] + files,
                   check=True)
    with open(os.path.join(directory, "order.txt")) as f:
        return [line.strip() for line in f if line.strip()]


def compile_standard_form(rule, tmp):
    """The standard form of the nine modules compiled by erlc for rule into tmp/rule."""
    order = write_standard_form(os.path.join(tmp, "std"))
    out = os.path.join(tmp, rule)
    oracle.compile_modules(rule, [os.path.join(tmp, "std", m + ".asn") for m in order], out)
    return out


def erlang_encodings(out_dir, cases):
    """{case name: hex octets, or what went wrong} from erlang's coders compiled into out_dir."""
    results = oracle.encode(out_dir, [case[:4] for case in cases])
    return {name: r.hex if r.ok and r.stable else ("decoded-otherwise:" if r.ok else "error:") + r.term
            for name, r in results.items()}


class ErlangPer(unittest.TestCase):
    """erlang-asn1 compiles the standard form and its PER coder gives the octets our messages must have."""

    # (name, module, type, value in erlang's notation, octets)
    cases = [
        ("ping", "LGCP", "Message", "{'Message', 1, asn1_NOVALUE, {command, {ping, 'NULL'}}}", "80010118"),
        ("success", "LGCP", "Message", "{'Message', 1, asn1_NOVALUE, {response, {success, 'NULL'}}}", "80010140"),
        ("error", "LGCP", "Message", "{'Message', 1, asn1_NOVALUE, {response, {error, unexpectedMsgType}}}",
         "80010164"),
        ("destroy", "LGCP", "Message", "{'Message', asn1_NOVALUE, 5, {command, {destroy, 'NULL'}}}", "4000050A"),
        ("slot response", "LGCP", "Message", "{'Message', 7, 3, {response, {error, invalidSlot}}}", "C00107000362"),
        ("dtmfDone", "LGCP", "TonecCode", "{dtmfDone, 'NULL'}", "800100"),
        ("selcal signal", "LGCP", "Signal", "{selcal, {'SelcalEvent', true}}", "59"),
        ("selcal ioctl", "LGCP", "IoctlParams", "{selcal, {'SelcalCommand', asn1_NOVALUE, \"ab\"}}", "4A026162"),
        ("no dtmf options", "LGCP", "TranslateDtmfParams",
         "{'TranslateDtmfParams', [], asn1_NOVALUE, asn1_NOVALUE, asn1_NOVALUE, asn1_NOVALUE}", "0000"),
        ("sd event", "LGCP", "SDEvent", "{'SDEvent', true}", "C0"),
        ("monitor ping", "MON", "Message", "{'Message', {command, {ping, 'NULL'}}}", "18"),
        ("standby speak", "HSP", "StandbyState", "4", "10"),
        ("message id", "ZURKGW", "ProtoZurkMsgID", "4097", "001001"),
        ("keep-alive", "ZURKGW", "ProtoZurkPacketPayloadGgsAnalogKeepAliveV1",
         "{'ProtoZurkPacketPayloadGgsAnalogKeepAliveV1', 5}", "000105"),
        ("dzh1", "ZURKGW", "ProtoZurkPacketPayloadGgsChannelSignalingAnalog",
         "{dzh1, {'GGSSignalingAnalog', true, true}}", "6B"),
        ("ats-qsig", "ZURKGW", "ProtoZurkPacketPayloadDconChannelSignalingDigitalV1", "{'ats-qsig', 'NULL'}", "40"),
        ("gain fake", "ZURKGW", "ProtoZurkAnalogGainIDV1", "255", "00FF"),
        ("ack file load", "ZURKGW", "ProtoZurkPacketP1SrvAckPayload",
         "{'ProtoZurkPacketP1SrvAckPayload', asn1_NOVALUE, {'ProtoZurkPacketP1SrvAckFileLoad', 1, 2}}",
         "2001010102"),
    ]

    def test_compiles_and_codes_the_documented_octets(self):
        with tempfile.TemporaryDirectory() as tmp:
            out = compile_standard_form("per", tmp)
            got = erlang_encodings(out, self.cases)
        for name, _, _, _, octets in self.cases:
            with self.subTest(case=name):
                self.assertEqual(got.get(name), octets)


class ErlangBer(unittest.TestCase):
    """erlang-asn1 compiles the standard form for BER, where numbered enumerations keep their tag."""

    def test_compiles_and_keeps_the_enumerated_tag(self):
        with tempfile.TemporaryDirectory() as tmp:
            out = compile_standard_form("ber", tmp)
            got = erlang_encodings(out, [("gain", "ZURKGW", "ProtoZurkAnalogGainIDV1", "255", "0A0200FF"),
                                         ("cause", "LGCP", "ErrorCause", "unsupported", "0A0106")])
        self.assertEqual(got, {"gain": "0A0200FF", "cause": "0A0106"})


if __name__ == "__main__":
    if shutil.which(oracle.ERLC) is None and any(a.startswith("Erlang") for a in sys.argv[1:]):
        sys.exit(f"{oracle.ERLC} not found: install erlang-asn1 (scripts/install-deps)")
    unittest.main()
