"""Command line of the generator.

    python3 -m asn1gen check FILE...             (with tools/ on PYTHONPATH)
    python3 tools/asn1gen check FILE...
        parses the modules and prints the number of types of each, by kind
    python3 tools/asn1gen standard -o DIR FILE...
        writes each module in standard ASN.1 as DIR/<MODULE>.asn, the order to
        compile them in as DIR/order.txt and the name map as DIR/names.json
    python3 tools/asn1gen emit -o DIR FILE...
        writes each module's C++ header and source as DIR/<module>.h and
        DIR/<module>.cpp (lower-case names); a file whose text is unchanged is
        left alone, so that its dependants are not rebuilt
"""

import argparse
import os
import sys

if __package__ in (None, ""):
    # Run as 'python3 tools/asn1gen': make the package importable by its name.
    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    __package__ = "asn1gen"

from asn1gen.cpp import emit  # noqa: E402
from asn1gen.model import AsnError, CHOICE, ENUMERATED, SEQUENCE  # noqa: E402
from asn1gen.parser import load  # noqa: E402
from asn1gen.standard import convert  # noqa: E402


def check(model) -> None:
    total = 0
    for module in model.modules.values():
        kinds = [t.kind for t in module.types.values()]
        counts = ", ".join(f"{kinds.count(k)} {k}" for k in (SEQUENCE, CHOICE, ENUMERATED))
        print(f"{module.name}: {len(kinds)} types ({counts})")
        total += len(kinds)
    print(f"total: {total} types")


def standard(model, directory: str) -> None:
    texts, names = convert(model)
    os.makedirs(directory, exist_ok=True)
    for module, text in texts.items():
        with open(os.path.join(directory, module + ".asn"), "w", encoding="utf-8") as f:
            f.write(text)
    with open(os.path.join(directory, "order.txt"), "w", encoding="utf-8") as f:
        f.write("".join(m + "\n" for m in texts))
    with open(os.path.join(directory, "names.json"), "w", encoding="utf-8") as f:
        f.write(names.to_json())


def write_cpp(model, directory: str) -> None:
    os.makedirs(directory, exist_ok=True)
    for name, text in emit(model).items():
        path = os.path.join(directory, name)
        try:
            with open(path, encoding="utf-8") as f:
                if f.read() == text:
                    continue
        except OSError:
            pass
        with open(path + ".tmp", "w", encoding="utf-8") as f:
            f.write(text)
        os.replace(path + ".tmp", path)


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(prog="asn1gen", description="Reads the message modules' ASN.1 sources.")
    commands = parser.add_subparsers(dest="command", required=True)
    check_cmd = commands.add_parser("check", help="parse the modules and count their types")
    check_cmd.add_argument("files", nargs="+")
    standard_cmd = commands.add_parser("standard", help="write the modules in standard ASN.1")
    standard_cmd.add_argument("-o", "--output", required=True, help="directory to write into")
    standard_cmd.add_argument("files", nargs="+")
    emit_cmd = commands.add_parser("emit", help="write the modules' C++ headers and sources")
    emit_cmd.add_argument("-o", "--output", required=True, help="directory to write into")
    emit_cmd.add_argument("files", nargs="+")
    args = parser.parse_args(argv)
    try:
        model = load(args.files)
    except AsnError as e:
        print(e, file=sys.stderr)
        return 1
    except OSError as e:
        print(f"{e.filename}: {e.strerror}", file=sys.stderr)
        return 1
    try:
        if args.command == "check":
            check(model)
        elif args.command == "standard":
            standard(model, args.output)
        else:
            write_cpp(model, args.output)
    except AsnError as e:
        print(e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
