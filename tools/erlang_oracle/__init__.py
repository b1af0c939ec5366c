"""erlang_oracle: erlang-asn1 as an independent ASN.1 coder for our tests.

Debian's erlang-asn1 compiles ASN.1 modules into erlang coders for the aligned
(`per`) and unaligned (`uper`) Packed Encoding Rules and for BER (`ber`). Our
coders are checked against it: what erlang writes for a value, and what it
makes of the octets we write. Standard library only; erlc and erl come from
the environment variables ERLC and ERL, else from PATH.

    import erlang_oracle as oracle               # with tools/ on sys.path

    oracle.compile_modules("per", ["A.asn", "B.asn"], out_dir)
        # erlc -bper into out_dir (created); modules that import others come
        # after them; raises oracle.OracleError with erlc's output

    results = oracle.run(out_dir, [
        oracle.Encode("ping", "LGCP", "Message", "{'Message', 1, asn1_NOVALUE, {command, {ping, 'NULL'}}}"),
        oracle.Decode("back", "LGCP", "Message", "80010118"),
    ])
        # one erl process for the whole batch; {case name: Result}

A Result has
    ok      True when erlang coded the case,
    hex     Encode: the octets in upper-case hex; Decode: the re-encoding of
            the decoded value,
    term    Encode: what erlang decodes its own octets to; Decode: the decoded
            value; on failure the reason (erlang's ~0p form, on one line),
    stable  Encode: the octets decode to the value given; Decode: the
            re-encoding equals the octets given.

encode() and decode() take plain (name, module, type, term or hex) tuples.
Case names must not hold a tab or an end of line.
"""

import os
import subprocess
import tempfile
from collections import namedtuple
from pathlib import Path

ERLC = os.environ.get("ERLC", "erlc")
ERL = os.environ.get("ERL", "erl")

_DRIVER = Path(__file__).resolve().with_name("erlang_oracle_driver.erl")

Encode = namedtuple("Encode", "name module type term")
Decode = namedtuple("Decode", "name module type hex")
Result = namedtuple("Result", "ok hex term stable")


class OracleError(Exception):
    pass


def compile_modules(rule, asn_files, out_dir):
    """Compiles the modules for rule ("per", "uper" or "ber") into out_dir."""
    os.makedirs(out_dir, exist_ok=True)
    for command in ([ERLC, "-b" + rule, "-I", out_dir, "-o", out_dir] + [str(f) for f in asn_files],
                    [ERLC, "-o", out_dir, str(_DRIVER)]):
        done = subprocess.run(command, capture_output=True, text=True)
        if done.returncode != 0:
            raise OracleError(f"{' '.join(command)} failed:\n{done.stdout}{done.stderr}")


def run(out_dir, cases):
    """Runs Encode and Decode cases in one erl process; {name: Result}."""
    lines = []
    for case in cases:
        op, arg = ("encode", case.term) if isinstance(case, Encode) else ("decode", case.hex)
        fields = (case.name, op, case.module, case.type, arg)
        if any("\t" in f or "\n" in f for f in fields):
            raise OracleError(f"case {case.name!r}: a tab or an end of line in {fields!r}")
        lines.append("\t".join(fields))
    if not lines:
        return {}
    with tempfile.NamedTemporaryFile("w", suffix=".cases", delete=False) as f:
        f.write("\n".join(lines) + "\n")
        path = f.name
    try:
        done = subprocess.run([ERL, "-noshell", "-pa", str(out_dir), "-run", "erlang_oracle_driver", "main", path],
                              capture_output=True, encoding="utf-8", errors="backslashreplace")
    finally:
        os.unlink(path)
    results = {}
    for line in done.stdout.splitlines():
        parts = line.split("\t")
        if len(parts) == 5:
            name, status, hex_octets, term, stable = parts
            results[name] = Result(status == "ok", hex_octets, term, stable == "stable")
    missing = [c.name for c in cases if c.name not in results]
    if done.returncode != 0 or missing:
        raise OracleError(f"erl ended with {done.returncode}, no result for {missing[:5]}:\n"
                          f"{done.stdout[-2000:]}{done.stderr[-2000:]}")
    return results


def encode(out_dir, cases):
    """run() over (name, module, type, erlang term text) tuples."""
    return run(out_dir, [Encode(*c) for c in cases])


def decode(out_dir, cases):
    """run() over (name, module, type, hex octets) tuples."""
    return run(out_dir, [Decode(*c) for c in cases])
