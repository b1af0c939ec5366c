"""The C++ emitter: one header and one source per module, and the type registry.

Every type becomes a class over the runtime class of its kind (through
ASN1::Typed, so that values the runtime makes from a record are objects of the
class) with one-line accessors, and a constant record with its tables in the
module's source. Nothing runs before main: every table is constant data.

What a class holds, per kind (i = field or alternative index, b = presence bit):

    SEQUENCE X    using x_type = <class of field x>; X(); get_x() const;
                  set_x(); set_x(v); ref_x(); for optional fields and extension
                  additions (bit b) also find_x() const (null when absent),
                  x_isPresent() const and omit_x(); struct x { value_type } for
                  a field whose type is a sized text
    CHOICE X      using a_type = <class of alternative a>; X(); X(a::Id, v) per
                  alternative; get_a() const; find_a() const (null when another
                  is selected); select_a(); select_a(v); a_isSelected() const;
                  ref_a(); struct a { enum Id { id = i } } (the enumerator is
                  id_ in an alternative named id, which C++ forbids to hold a
                  member named id)
    ENUMERATED X  X(); X(NamedNumber); operator=(NamedNumber); operator
                  NamedNumber(); set_v(); is_v() const; == and != with a
                  NamedNumber

get_x() of an absent field and get_a() of an alternative that is not selected
assert (in builds with assertions); code that reads a peer's value uses find_x.
select_a(v) copies v before the current alternative goes, so v may be a part
of it. The tables are fieldInfos/fieldIds/fieldNames[/secretFields],
selectionInfos/selectionNames[/secretSelections], and <X>_names for an
enumeration: every item's {number, name}, by ascending number, items that share
a number in definition order (the runtime's layout). Records name their words
in comments (/*rootFields*/ 3). The value forms set_x(v), select_a(v) and the
tagged constructors take the plain value of primitive kinds (int, unsigned for
an INTEGER range that does not reach below zero, bool, std::string,
std::vector<char>, NamedNumber) and a const reference to the class otherwise;
NULL and list components have no set_x(v) or select_a(v). The emitter refuses
DEFAULT (with the source's file and line): a field with a default is written
OPTIONAL and its default supplied by the code that reads it.

A module's header includes no other module's header: it declares the types it
imports, and the members that need such a type complete are defined in the
module's source. So "messages/lgcp.h" does not drag the line-interface packets
and the terminal types into every file that handles a controller message; a
file that reads an imported type includes that type's module. A value of an
imported enumeration is then passed as the enumeration's class (a named number
converts to it).
"""

import os
from dataclasses import dataclass
from typing import Dict, List, Optional, Tuple

from .model import (
    BOOLEAN, CHOICE, ENUMERATED, IA5STRING, INTEGER, LIST_KINDS, NULL, OBJECT_IDENTIFIER,
    OCTET_STRING, REF, SEQUENCE, SEQUENCE_OF, AsnError, Component, Model, TypeDef, TypeRef,
    cpp_name,
)

INDENT = "    "
WIDTH = 110
REGISTRY_SOURCE = "registry.cpp"

# Names that a nested type of a class (an alternative's Id holder, a field's
# value_type holder) must not take, because the generated code itself uses
# them unqualified inside the class. Names of other base members ('create',
# 'info') only hide the base's member from callers, and the records name the
# create operation through the base.
RESERVED_NESTED = {
    "Typed", "InfoType", "theInfo", "fieldInfos", "fieldIds", "fieldNames", "secretFields",
    "selectionInfos", "selectionNames", "secretSelections", "NamedNumber",
    "field", "includeField", "hasOptionalField", "removeOptionalField", "alternative",
    "selectAlternative", "makeAlternative", "currentSelection", "setFromInt", "asInt",
}


def header_name(module: str) -> str:
    return module.lower() + ".h"


def source_name(module: str) -> str:
    return module.lower() + ".cpp"


def id_name(alternative: str) -> str:
    return "id_" if cpp_name(alternative) == "id" else "id"


def element_of(ref: TypeRef) -> TypeRef:
    while ref.kind in LIST_KINDS:
        ref = ref.element
    return ref


def emit(model: Model, include_dir: str = "messages") -> Dict[str, str]:
    """{file name: text} of every module's header and source, and of the registry's source."""
    files: Dict[str, str] = {}
    for module in model.modules.values():
        writer = ModuleWriter(model, module.name, include_dir)
        files[header_name(module.name)] = writer.header()
        files[source_name(module.name)] = writer.source()
    files[REGISTRY_SOURCE] = registry(model, include_dir)
    return files


def registry(model: Model, include_dir: str) -> str:
    """The list of the modules' type tables (each module's source defines its own)."""
    modules = sorted(model.modules)
    out = ["// Generated by tools/asn1gen: do not edit.", "",
           f'#include "{include_dir}/registry.h"', "", "#include <algorithm>", ""]
    for m in modules:
        out.append(f"namespace {m} {{ extern Messages::TypeEntry const typeTable[{len(model.modules[m].types)}]; }}")
    out += ["", "namespace Messages {", "", "ModuleEntry const modules[] = {"]
    out += [f'{INDENT}{{"{m}", {m}::typeTable, {len(model.modules[m].types)}}},' for m in modules]
    out += ["};",
            f"unsigned const moduleCount = {len(modules)};", "",
            "TypeEntry const* findType(std::string const& name)",
            "{",
            f"{INDENT}for (ModuleEntry const& module : modules) {{",
            f"{INDENT * 2}TypeEntry const* end = module.types + module.typeCount;",
            f"{INDENT * 2}TypeEntry const* found =",
            f"{INDENT * 3}std::find_if(module.types, end, [&](TypeEntry const& e) {{ return name == e.name; }});",
            f"{INDENT * 2}if (found != end)",
            f"{INDENT * 3}return found;",
            f"{INDENT}}}",
            f"{INDENT}return nullptr;",
            "}", "", "} // namespace Messages"]
    return "\n".join(out) + "\n"


def type_order(model: Model, module: str) -> List[TypeDef]:
    """The module's types, each after the types of the module that it holds; source order otherwise."""
    order: List[TypeDef] = []
    done = set()

    def visit(t: TypeDef) -> None:
        if t.name in done:
            return
        done.add(t.name)
        for c in t.components:
            ref = element_of(c.type)
            if ref.kind == REF and ref.module == module:
                visit(ref.target)
        order.append(t)

    for t in model.modules[module].types.values():
        visit(t)
    return order


@dataclass
class Member:
    """One member function: written whole in the class, or declared there and defined in the source."""
    result: str              # '' for a constructor
    name: str
    parameters: str
    body: str                # the statements, or ': init {}' for a constructor
    const: bool = False
    in_source: bool = False
    starts_group: bool = False  # the first member of a component's group: a blank line before it

    def signature(self, owner: Optional[str] = None) -> str:
        name = f"{owner}::{self.name}" if owner else self.name
        const = " const" if self.const else ""
        if not self.result:
            return f"{name}({self.parameters}){const}"
        if owner:
            # A trailing result type is read in the class's scope, where the
            # member type aliases live.
            return f"auto {name}({self.parameters}){const} -> {self.result}"
        return f"{self.result} {name}({self.parameters}){const}"

    def definition_body(self) -> str:
        return self.body if self.body.startswith(":") else f"{{ {self.body} }}"

    def in_class(self) -> List[str]:
        if self.in_source:
            return [self.signature() + ";"]
        return self.lines(self.signature(), INDENT)

    def out_of_class(self, owner: str) -> List[str]:
        return self.lines(self.signature(owner), "")

    def lines(self, signature: str, indent: str) -> List[str]:
        """One line when it fits the width; else the body under the signature."""
        line = f"{signature} {self.definition_body()}"
        if len(indent + line) <= WIDTH:
            return [line]
        head = [signature]
        if len(indent + signature) > WIDTH and ", " in signature:
            # Parameters on a line of their own, under the opening parenthesis.
            at = signature.index("(") + 1
            first, _, rest = signature.partition(", ")
            head = [first + ",", " " * at + rest]
        if self.body.startswith(":"):
            return head + [INDENT + self.body]
        return head + ["{", INDENT + self.body, "}"]


class ModuleWriter:
    def __init__(self, model: Model, module: str, include_dir: str):
        self.model = model
        self.module = model.modules[module]
        self.name = module
        self.include_dir = include_dir

    # Component types ----------------------------------------------------------

    def cpp_type(self, ref: TypeRef, line: int) -> str:
        """The class of a value of type `ref`, as written inside the module's namespace."""
        if ref.kind == NULL:
            return "ASN1::Null"
        if ref.kind == BOOLEAN:
            return "ASN1::BOOLEAN"
        if ref.kind == INTEGER:
            if ref.value_range:
                lower, upper = ref.value_range
                return f"ASN1::Constrained_INTEGER<2, {lower}, {upper}u>"
            return "ASN1::INTEGER"
        if ref.kind == OCTET_STRING:
            if ref.size_range:
                raise AsnError(self.module.path, line, "the C++ emitter has no sized OCTET STRING")
            return "ASN1::OCTET_STRING"
        if ref.kind == IA5STRING:
            if ref.size_range:
                lower, upper = ref.size_range
                return f"ASN1::SizeConstrainedString<ASN1::IA5String, 2, {lower}, {upper}u>"
            return "ASN1::IA5String"
        if ref.kind == OBJECT_IDENTIFIER:
            return "ASN1::OBJECT_IDENTIFIER"
        if ref.kind in LIST_KINDS:
            template = "SEQUENCE_OF" if ref.kind == SEQUENCE_OF else "SET_OF"
            return f"ASN1::{template}<{self.cpp_type(ref.element, line)}>"
        if ref.module == self.name:
            return ref.name
        return f"{ref.module}::{ref.name}"

    def component_class(self, t: TypeDef, c: Component) -> Tuple[str, Optional[str]]:
        """(the class the accessors use, the nested value_type of a sized text or None)."""
        cls = self.cpp_type(c.type, c.line)
        if c.type.kind in (IA5STRING, OCTET_STRING) and c.type.size_range:
            return f"{cpp_name(c.name)}::value_type", cls
        return cls, None

    def is_foreign(self, c: Component) -> bool:
        """Whether the component's type (or its elements' type) belongs to another module."""
        ref = element_of(c.type)
        return ref.kind == REF and ref.module != self.name

    def value_argument(self, c: Component, cls: str) -> Optional[str]:
        """The parameter of set_x(v) / select_a(v); None for NULL and lists."""
        ref = c.type
        if ref.kind == NULL or ref.kind in LIST_KINDS:
            return None
        if ref.kind == INTEGER:
            # A range that reaches below zero reads as signed, like its class.
            return "unsigned" if ref.value_range and ref.value_range[0] >= 0 else "int"
        if ref.kind == BOOLEAN:
            return "bool"
        if ref.kind == OCTET_STRING:
            return "std::vector<char> const&"
        if ref.kind == IA5STRING:
            return "std::string const&"
        if ref.is_enumerated() and not self.is_foreign(c):
            return f"{cls}::NamedNumber"
        return f"{cls} const&"

    def check_nested(self, t: TypeDef, c: Component) -> None:
        if cpp_name(c.name) in RESERVED_NESTED:
            raise AsnError(t.path, c.line, f"'{c.name}' of '{t.name}' would hide a member that the "
                                           "generated class uses; rename it")

    @staticmethod
    def alias(c: Component) -> str:
        """The member type alias of a component: the class its accessors use."""
        return f"{cpp_name(c.name)}_type"

    def check_components(self, t: TypeDef) -> None:
        """Refuses what the emitter cannot give a class: DEFAULT, and names whose aliases collide."""
        names = {cpp_name(c.name) for c in t.components}
        for c in t.components:
            if c.default is not None:
                raise AsnError(t.path, c.line, f"'{c.name}' of '{t.name}': the C++ emitter does not "
                                               "implement DEFAULT; make the field OPTIONAL")
            if self.alias(c) in names or self.alias(c) in RESERVED_NESTED:
                raise AsnError(t.path, c.line, f"'{c.name}' of '{t.name}': its type alias "
                                               f"'{self.alias(c)}' is the name of another member; rename it")

    def aliases(self, t: TypeDef) -> List[str]:
        """`using x_type = <class>;` for every component, in order."""
        out = []
        for c in t.components:
            cls, value_type = self.component_class(t, c)
            out.append(f"using {self.alias(c)} = {cls};")
        return out

    # Members ------------------------------------------------------------------

    def sequence_members(self, t: TypeDef) -> List[Member]:
        members = [Member("", t.name, "", ": Typed(&theInfo) {}")]
        for c in t.components:
            x, i, b = cpp_name(c.name), c.index, c.presence_bit
            T = self.alias(c)
            foreign = self.is_foreign(c)
            if b is None:
                group = [Member(f"{T} const&", f"get_{x}", "", f"return field<{T}>({i});", const=True,
                                starts_group=True),
                         Member(f"{T}&", f"set_{x}", "", f"return field<{T}>({i});")]
            else:
                group = [Member(f"{T} const&", f"get_{x}", "", f"return presentField<{T}>({b}, {i});",
                                const=True, starts_group=True),
                         Member(f"{T} const*", f"find_{x}", "", f"return findField<{T}>({b}, {i});", const=True),
                         Member(f"{T}&", f"set_{x}", "", f"return includeField<{T}>({b}, {i});")]
            argument = self.value_argument(c, T)
            if argument:
                group.append(Member(f"{T}&", f"set_{x}", f"{argument} v", f"return set_{x}() = v;"))
                if argument.endswith("::NamedNumber"):
                    group.append(Member(f"{T}&", f"set_{x}", f"{T} const& v", f"return set_{x}() = v;"))
            if b is not None:
                group.append(Member("bool", f"{x}_isPresent", "", f"return hasOptionalField({b});", const=True))
                group.append(Member("void", f"omit_{x}", "", f"removeOptionalField({b});"))
            group.append(Member(f"{T}&", f"ref_{x}", "", f"return field<{T}>({i});"))
            for m in group:
                # Presence needs no complete type; the typed accessors do.
                m.in_source = foreign and not m.name.endswith("_isPresent") and not m.name.startswith("omit_")
            members += group
        return members

    def choice_members(self, t: TypeDef) -> List[Member]:
        members = [Member("", t.name, "", ": Typed(&theInfo) {}")]
        for c in t.components:
            T = self.alias(c)
            argument = self.value_argument(c, T) or f"{T} const&"
            x = cpp_name(c.name)
            members.append(Member("", t.name, f"{x}::Id id, {argument} v",
                                  f": Typed(&theInfo, id, makeAlternative<{T}>(&theInfo, id, v)) {{}}",
                                  in_source=self.is_foreign(c)))
        for c in t.components:
            x = cpp_name(c.name)
            i = f"{x}::{id_name(c.name)}"
            T = self.alias(c)
            foreign = self.is_foreign(c)
            group = [Member(f"{T} const&", f"get_{x}", "", f"return alternative<{T}>({i});", const=True,
                            starts_group=True),
                     Member(f"{T} const*", f"find_{x}", "", f"return findAlternative<{T}>({i});", const=True),
                     Member(f"{T}&", f"select_{x}", "", f"return selectAlternative<{T}>({i});")]
            argument = self.value_argument(c, T)
            if argument:
                group.append(Member(f"{T}&", f"select_{x}", f"{argument} v",
                                    f"return selectAlternative<{T}>({i}, v);"))
            for m in group:
                m.in_source = foreign
            group.insert(3, Member("bool", f"{x}_isSelected", "", f"return currentSelection() == {i};", const=True))
            group.append(Member(f"{T}&", f"ref_{x}", "", f"return alternative<{T}>({i});", in_source=foreign))
            members += group
        return members

    # Header -------------------------------------------------------------------

    def header(self) -> str:
        guard = f"KELVORD_MESSAGES_{self.name}_H"
        out = [f"// Generated by tools/asn1gen from {os.path.basename(self.module.path)}: do not edit.",
               f"#ifndef {guard}", f"#define {guard}", "", "#include <string>", "#include <vector>", "",
               '#include "asn1/values.h"', ""]
        if self.module.imports:
            out.append("// Imported types, defined in their modules' headers.")
            for source, names in sorted(self.module.imports.items()):
                line = f"namespace {source} {{ " + " ".join(f"class {n};" for n in names) + " }"
                if len(line) <= WIDTH:
                    out.append(line)
                else:
                    out += [f"namespace {source} {{"] + [f"class {n};" for n in names] + ["}"]
            out.append("")
        out += [f"namespace {self.name} {{", ""]
        for t in type_order(self.model, self.name):
            out += self.definition_comment(t)
            if t.kind == SEQUENCE:
                out += self.sequence_class(t)
            elif t.kind == CHOICE:
                out += self.choice_class(t)
            else:
                out += self.enumerated_class(t)
            out.append("")
        out += [f"}} // namespace {self.name}", "", "#endif"]
        return "\n".join(out) + "\n"

    def definition_comment(self, t: TypeDef) -> List[str]:
        """The type's definition in ASN.1, as a comment above its class."""
        if t.kind == ENUMERATED:
            items = [f"{i.name}({i.number})" if i.explicit else i.name for i in t.items]
            if t.extensible:
                items.append("...")
            text = f"// {t.name} ::= ENUMERATED {{ " + ", ".join(items) + " }"
            if len(text) <= WIDTH:
                return [text]
        else:
            items = [self.component_text(c) for c in t.root_components]
            if t.extensible:
                items.append("...")
                items += [self.component_text(c) for c in t.extension_additions]
        return ([f"// {t.name} ::= {t.kind} {{"] + [f"//   {x}," for x in items[:-1]]
                + [f"//   {items[-1]}", "// }"])

    @staticmethod
    def component_text(c: Component) -> str:
        def written(ref: TypeRef) -> str:
            if ref.kind == REF:
                return ref.name
            if ref.kind in LIST_KINDS:
                return f"{ref.kind} {written(ref.element)}"
            return ref.describe()

        text = f"{c.name} {written(c.type)}"
        if c.optional:
            text += " OPTIONAL"
        elif c.default is not None:
            default = c.default
            text += " DEFAULT " + (("TRUE" if default else "FALSE") if isinstance(default, bool) else str(default))
        if c.secret:
            text += "  -- secret"
        return text

    @staticmethod
    def class_head(name: str, kind: str) -> List[str]:
        line = f"class {name} : public ASN1::Typed<{name}, ASN1::{kind}> {{"
        if len(line) <= WIDTH:
            return [line]
        return [f"class {name}", f"{INDENT}: public ASN1::Typed<{name}, ASN1::{kind}> {{"]

    def class_body(self, t: TypeDef, kind: str, statics: List[str], nested: List[str],
                   members: List[Member]) -> List[str]:
        out = self.class_head(t.name, kind) + ["public:"]
        out += [INDENT + line for line in nested + statics]
        out.append("")
        constructors = [m for m in members if not m.result]
        for m in constructors:
            out += [INDENT + line for line in m.in_class()]
        out.append(f"{INDENT}~{t.name}() override;")
        for m in members:
            if m.result:
                if m.starts_group:
                    out.append("")
                out += [INDENT + line for line in m.in_class()]
        out.append("};")
        return out

    def sequence_class(self, t: TypeDef) -> List[str]:
        self.check_components(t)
        nested = []
        for c in t.components:
            _, value_type = self.component_class(t, c)
            if value_type:
                self.check_nested(t, c)
                nested.append(f"struct {cpp_name(c.name)} {{ using value_type = {value_type}; }};")
        nested += self.aliases(t)
        statics = ["static const InfoType theInfo;",
                   "static ASN1::AbstractData::InfoType const* const fieldInfos[];",
                   "static int const fieldIds[];",
                   "static char const* const fieldNames[];"]
        if any(c.secret for c in t.components):
            statics.append("static bool const secretFields[];")
        return self.class_body(t, "SEQUENCE", statics, nested, self.sequence_members(t))

    def choice_class(self, t: TypeDef) -> List[str]:
        self.check_components(t)
        nested = []
        for c in t.components:
            self.check_nested(t, c)
            _, value_type = self.component_class(t, c)
            extra = f" using value_type = {value_type};" if value_type else ""
            nested.append(f"struct {cpp_name(c.name)} {{ enum Id {{ {id_name(c.name)} = {c.index} }};{extra} }};")
        nested += self.aliases(t)
        statics = ["static const InfoType theInfo;",
                   "static ASN1::AbstractData::InfoType const* const selectionInfos[];",
                   "static char const* const selectionNames[];"]
        if any(c.secret for c in t.components):
            statics.append("static bool const secretSelections[];")
        return self.class_body(t, "CHOICE", statics, nested, self.choice_members(t))

    def enumerated_class(self, t: TypeDef) -> List[str]:
        n = t.name
        enumerators = ", ".join(f"{cpp_name(i.name)} = {i.number}" for i in t.items)
        head = f"{INDENT}enum NamedNumber {{ {enumerators} }};"
        if len(head) > WIDTH:
            head = (f"{INDENT}enum NamedNumber {{\n"
                    + ",\n".join(f"{INDENT * 2}{cpp_name(i.name)} = {i.number}" for i in t.items)
                    + f"\n{INDENT}}};")
        out = self.class_head(n, "ENUMERATED") + ["public:", head,
               f"{INDENT}static const InfoType theInfo;", "",
               f"{INDENT}{n}() : Typed(&theInfo) {{}}",
               f"{INDENT}{n}(NamedNumber v) : Typed(&theInfo) {{ setFromInt(v); }}",
               f"{INDENT}~{n}() override;",
               f"{INDENT}{n}& operator=(NamedNumber v) {{ setFromInt(v); return *this; }}",
               f"{INDENT}operator NamedNumber() const {{ return static_cast<NamedNumber>(asInt()); }}",
               # Without these, comparing with a named number would be ambiguous
               # between the runtime's value comparison and the enumeration's.
               f"{INDENT}bool operator==(NamedNumber v) const {{ return asInt() == v; }}",
               f"{INDENT}bool operator!=(NamedNumber v) const {{ return asInt() != v; }}", ""]
        for item in t.items:
            v = cpp_name(item.name)
            out.append(f"{INDENT}void set_{v}() {{ setFromInt({v}); }}")
            out.append(f"{INDENT}bool is_{v}() const {{ return asInt() == {v}; }}")
        out.append("};")
        return out

    # Source -------------------------------------------------------------------

    def source(self) -> str:
        out = [f"// Generated by tools/asn1gen from {os.path.basename(self.module.path)}: do not edit.",
               "// Every record and table below is constant data: nothing runs before main.", "",
               f'#include "{self.include_dir}/{header_name(self.name)}"', ""]
        out += [f'#include "{self.include_dir}/{header_name(m)}"' for m in sorted(self.module.imports)]
        out += [f'#include "{self.include_dir}/registry.h"', "",
                f"namespace {self.name} {{", "",
                "using Info = ASN1::AbstractData::InfoType;", ""]
        for t in type_order(self.model, self.name):
            out.append(f"// {t.name}")
            if t.kind == SEQUENCE:
                out += self.sequence_tables(t)
                members = self.sequence_members(t)
            elif t.kind == CHOICE:
                out += self.choice_tables(t)
                members = self.choice_members(t)
            else:
                out += self.enumerated_tables(t)
                members = []
            destructor = f"{t.name}::~{t.name}() = default;"
            out += [destructor] if len(destructor) <= WIDTH else [f"{t.name}::~{t.name}()", f"{INDENT}= default;"]
            for m in members:
                if m.in_source:
                    out += m.out_of_class(t.name)
            out.append("")
        types = list(self.module.types.values())
        out += [f"extern Messages::TypeEntry const typeTable[{len(types)}];",
                f"Messages::TypeEntry const typeTable[{len(types)}] = {{"]
        for t in types:
            entry = f'{INDENT}{{"{t.qualified_name}", &{t.name}::theInfo}},'
            out += [entry] if len(entry) <= WIDTH else [f'{INDENT}{{"{t.qualified_name}",',
                                                        f"{INDENT * 2}&{t.name}::theInfo}},"]
        out += ["};", "", f"}} // namespace {self.name}"]
        return "\n".join(out) + "\n"

    @staticmethod
    def initialiser(head: str, items: List[str]) -> List[str]:
        """`head {items};` on one line when it fits, else as many items per line as fit."""
        line = f"{head} {{{', '.join(items)}}};"
        if len(line) <= WIDTH:
            return [line]
        out = [head + " {"]
        current = ""
        for item in items:
            piece = item + ","
            if current and len(INDENT + current + " " + piece) > WIDTH:
                out.append(INDENT + current)
                current = piece
            else:
                current = f"{current} {piece}" if current else piece
        out.append(INDENT + current.rstrip(","))
        out.append("};")
        return out

    def info_of(self, t: TypeDef, c: Component) -> str:
        return f"&{t.name}::{self.alias(c)}::theInfo"

    @staticmethod
    def boolean(flag: bool) -> str:
        return "true" if flag else "false"

    def sequence_tables(self, t: TypeDef) -> List[str]:
        n = t.name
        out = self.initialiser(f"Info const* const {n}::fieldInfos[] =", [self.info_of(t, c) for c in t.components])
        out += self.initialiser(f"int const {n}::fieldIds[] =", [str(c.field_id) for c in t.components])
        out += self.initialiser(f"char const* const {n}::fieldNames[] =", [f'"{c.name}"' for c in t.components])
        secrets = "nullptr"
        if any(c.secret for c in t.components):
            out += self.initialiser(f"bool const {n}::secretFields[] =", [self.boolean(c.secret) for c in t.components])
            secrets = "secretFields"
        out += [f"const ASN1::SEQUENCE::InfoType {n}::theInfo = {{",
                f"{INDENT}{{&{n}::Typed::create, /*tag*/ 16}},",
                f"{INDENT}/*extendable*/ {self.boolean(t.extensible)}, fieldInfos, fieldIds,",
                f"{INDENT}/*rootFields*/ {len(t.root_components)}, /*knownExtensions*/ {len(t.extension_additions)}, "
                f"/*optionalFields*/ {t.optional_root_count},",
                f"{INDENT}/*extensionDefaults*/ nullptr, /*tags*/ nullptr, fieldNames, {secrets}}};"]
        return out

    def choice_tables(self, t: TypeDef) -> List[str]:
        n = t.name
        out = self.initialiser(f"Info const* const {n}::selectionInfos[] =",
                               [self.info_of(t, c) for c in t.components])
        out += self.initialiser(f"char const* const {n}::selectionNames[] =", [f'"{c.name}"' for c in t.components])
        secrets = "nullptr"
        if any(c.secret for c in t.components):
            out += self.initialiser(f"bool const {n}::secretSelections[] =",
                                    [self.boolean(c.secret) for c in t.components])
            secrets = "secretSelections"
        out += [f"const ASN1::CHOICE::InfoType {n}::theInfo = {{",
                f"{INDENT}{{&{n}::Typed::create, /*tag*/ 0}},",
                f"{INDENT}/*extendable*/ {self.boolean(t.extensible)}, selectionInfos,",
                f"{INDENT}/*rootChoices*/ {len(t.root_components)}, /*totalChoices*/ {len(t.components)}, "
                f"/*tags*/ nullptr, selectionNames, {secrets}}};"]
        return out

    def enumerated_tables(self, t: TypeDef) -> List[str]:
        n = t.name
        entries = [f'{{{number}, "{name}"}}' for number, name in t.name_entries()]
        out = self.initialiser(f"static ASN1::NameEntry const {n}_names[] =", entries)
        out += [f"const ASN1::ENUMERATED::InfoType {n}::theInfo = {{",
                f"{INDENT}{{&{n}::Typed::create, /*tag*/ 10}},",
                f"{INDENT}/*extendable*/ {self.boolean(t.extensible)}, /*maximum*/ {t.highest_value},",
                f"{INDENT}{n}_names, /*nameCount*/ {len(entries)}}};"]
        return out
