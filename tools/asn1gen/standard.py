"""Converts the model to standard ASN.1 that an independent compiler accepts.

The output is what erlang-asn1 (`erlc -bper`, `erlc -bber`) compiles, so that
its coders can check ours. Two things change on the way:

- Names: '_' is not allowed in standard ASN.1 names and becomes '-'. The
  parser has made sure that no two names of one scope then collide.
- Enumerations: the system codes an enumeration by its number, as a whole
  number in 0..highest value (plus the extension bit when extensible). For an
  enumeration numbered 0, 1, 2 ... in order that is exactly the standard
  ENUMERATED coding, and it stays an ENUMERATED. Every other one (numbers with
  gaps, repeated numbers, negative numbers, items out of order) is written as
  `[UNIVERSAL 10] IMPLICIT INTEGER (0..highest[, ...])`: the same aligned PER
  bits as our coder for every value in the root, and in BER still the tag of an
  ENUMERATED. Values above the root of an extensible enumeration are coded
  differently by the two (our coder departs from X.691 there), as are negative
  numbers, which our coder cannot code at all.

Extension additions of a SEQUENCE become OPTIONAL, as they are in our runtime.
"""

import json
import os
from typing import Dict, List, Tuple

from .model import (
    ENUMERATED, INTEGER, LIST_KINDS, REF, SEQUENCE, Model, TypeDef, TypeRef,
)


def standard_name(name: str) -> str:
    return name.replace("_", "-")


class NameMap:
    """Our names against the standard module's names, for values crossing over in either direction."""

    def __init__(self):
        self.types: Dict[Tuple[str, str], str] = {}
        self.components: Dict[Tuple[str, str, str], str] = {}
        self.items: Dict[Tuple[str, str, str], str] = {}
        # Enumerations written as INTEGER: their values cross over as numbers.
        self.integer_enumerations: List[Tuple[str, str]] = []
        self._reverse_types: Dict[Tuple[str, str], str] = {}
        self._reverse_components: Dict[Tuple[str, str, str], str] = {}
        self._reverse_items: Dict[Tuple[str, str, str], str] = {}

    def add_type(self, module: str, name: str) -> str:
        std = standard_name(name)
        self.types[(module, name)] = std
        self._reverse_types[(module, std)] = name
        return std

    def add_component(self, module: str, type_name: str, name: str) -> str:
        std = standard_name(name)
        self.components[(module, type_name, name)] = std
        self._reverse_components[(module, type_name, std)] = name
        return std

    def add_item(self, module: str, type_name: str, name: str) -> str:
        std = standard_name(name)
        self.items[(module, type_name, name)] = std
        self._reverse_items[(module, type_name, std)] = name
        return std

    def our_type(self, module: str, std: str) -> str:
        return self._reverse_types[(module, std)]

    def our_component(self, module: str, type_name: str, std: str) -> str:
        """`type_name` is our name of the enclosing type."""
        return self._reverse_components[(module, type_name, std)]

    def our_item(self, module: str, type_name: str, std: str) -> str:
        return self._reverse_items[(module, type_name, std)]

    def is_integer_enumeration(self, module: str, type_name: str) -> bool:
        return (module, type_name) in self.integer_enumerations

    def to_json(self) -> str:
        """The map as JSON, keyed by our qualified names ('MOD::Type', 'MOD::Type.field')."""
        data = {
            "types": {f"{m}::{t}": s for (m, t), s in self.types.items()},
            "components": {f"{m}::{t}.{c}": s for (m, t, c), s in self.components.items()},
            "items": {f"{m}::{t}.{i}": s for (m, t, i), s in self.items.items()},
            "integer_enumerations": [f"{m}::{t}" for m, t in self.integer_enumerations],
        }
        return json.dumps(data, indent=1, sort_keys=True) + "\n"


def module_order(model: Model) -> List[str]:
    """Module names with every module after those it imports from (the order to compile them in)."""
    order: List[str] = []
    state: Dict[str, int] = {}

    def visit(name: str, trail: List[str]) -> None:
        if state.get(name) == 2:
            return
        if state.get(name) == 1:
            raise ValueError("modules import each other in a circle: " + " -> ".join(trail + [name]))
        state[name] = 1
        for source in model.modules[name].imports:
            visit(source, trail + [name])
        state[name] = 2
        order.append(name)

    for name in model.modules:
        visit(name, [])
    return order


def convert(model: Model) -> Tuple[Dict[str, str], NameMap]:
    """The standard form of every module (module name -> text) and the name map."""
    names = NameMap()
    for typedef in model.all_types():
        names.add_type(typedef.module, typedef.name)
        for c in typedef.components:
            names.add_component(typedef.module, typedef.name, c.name)
        for i in typedef.items:
            names.add_item(typedef.module, typedef.name, i.name)
        if typedef.kind == ENUMERATED and not typedef.is_natural_enumeration():
            names.integer_enumerations.append((typedef.module, typedef.name))
    texts = {m: Writer(model, names).module(m) for m in module_order(model)}
    return texts, names


class Writer:
    def __init__(self, model: Model, names: NameMap):
        self.model = model
        self.names = names

    def module(self, name: str) -> str:
        module = self.model.modules[name]
        out = [f"-- Generated by tools/asn1gen from {os.path.basename(module.path)}: do not edit.",
               f"{name} DEFINITIONS AUTOMATIC TAGS ::=", "BEGIN", ""]
        if module.imports:
            out.append("IMPORTS")
            sources = list(module.imports.items())
            for k, (source, imported) in enumerate(sources):
                listed = ", ".join(self.names.types[(source, n)] for n in imported)
                out.append(f"  {listed} FROM {source}" + (";" if k == len(sources) - 1 else ""))
            out.append("")
        for typedef in module.types.values():
            out.extend(self.assignment(typedef))
            out.append("")
        out.append("END")
        return "\n".join(out) + "\n"

    def assignment(self, t: TypeDef) -> List[str]:
        head = f"{self.names.types[(t.module, t.name)]} ::="
        if t.kind == ENUMERATED:
            if self.names.is_integer_enumeration(t.module, t.name):
                bound = f"0..{t.highest_value}" + (", ..." if t.extensible else "")
                numbers = ", ".join(f"{i.name}={i.number}" for i in t.items)
                return [f"-- {t.name}: {numbers}",
                        f"{head} [UNIVERSAL 10] IMPLICIT INTEGER ({bound})"]
            items = [f"{self.names.items[(t.module, t.name, i.name)]}({i.number})" for i in t.items]
            if t.extensible:
                items.append("...")
            return [f"{head} ENUMERATED {{"] + [f"  {x}," for x in items[:-1]] + [f"  {items[-1]}", "}"]
        entries = []
        for c in t.root_components:
            entries.append(self.component(t, c))
        if t.extensible:
            entries.append("...")
            for c in t.extension_additions:
                entries.append(self.component(t, c) + (" OPTIONAL" if t.kind == SEQUENCE else ""))
        return [f"{head} {t.kind} {{"] + [f"  {x}," for x in entries[:-1]] + [f"  {entries[-1]}", "}"]

    def component(self, t: TypeDef, c) -> str:
        text = f"{self.names.components[(t.module, t.name, c.name)]} {self.type(c.type)}"
        if c.optional:
            text += " OPTIONAL"
        elif c.default is not None:
            text += " DEFAULT " + self.default(c)
        return text

    def default(self, c) -> str:
        value = c.default
        if isinstance(value, bool):
            return "TRUE" if value else "FALSE"
        if isinstance(value, int):
            return str(value)
        target = c.type.target
        if self.names.is_integer_enumeration(target.module, target.name):
            return str(target.item(value).number)
        return self.names.items[(target.module, target.name, value)]

    def type(self, ref: TypeRef) -> str:
        if ref.kind == REF:
            return self.names.types[(ref.module, ref.name)]
        if ref.kind in LIST_KINDS:
            return f"{ref.kind} {self.type(ref.element)}"
        text = ref.kind
        if ref.kind == INTEGER and ref.value_range:
            text += f" ({ref.value_range[0]}..{ref.value_range[1]})"
        if ref.size_range:
            text += f" (SIZE ({ref.size_range[0]}..{ref.size_range[1]}))"
        return text
