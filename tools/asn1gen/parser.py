"""Reads the message modules' ASN.1 sources into the model.

The reader accepts the subset of X.680 the modules are written in (see the
package description) and refuses everything else with 'file:line: message'.
It works in two passes: each file is parsed on its own, then every reference
across the set of modules is resolved and the numbering rules are applied.
"""

import os
import re
from typing import Dict, Iterable, List, Optional, Tuple

from .model import (
    BOOLEAN, CHOICE, ENUMERATED, IA5STRING, INTEGER, LIST_KINDS, NULL, OBJECT_IDENTIFIER,
    OCTET_STRING, REF, SEQUENCE, SEQUENCE_OF, SET_OF, STRING_KINDS, Annotation, AsnError,
    Component, EnumItem, Model, Module, TypeDef, TypeRef,
)

KEYWORDS = {
    "AUTOMATIC", "BEGIN", "BOOLEAN", "CHOICE", "DEFAULT", "DEFINITIONS", "END", "ENUMERATED",
    "FALSE", "FROM", "IA5String", "IDENTIFIER", "IMPLICIT", "EXPLICIT", "IMPORTS", "EXPORTS",
    "INTEGER", "NULL", "OBJECT", "OCTET", "OF", "OPTIONAL", "SEQUENCE", "SET", "SIZE", "STRING",
    "TAGS", "TRUE", "MIN", "MAX", "COMPONENTS", "WITH",
}

# Names: letters and digits, with single '-' or '_' between them. Keeping the
# separators inside the name means that turning '_' into '-' (standard ASN.1)
# or '-' into '_' (C++) always gives a well-formed name.
NAME_RE = re.compile(r"[A-Za-z][A-Za-z0-9]*(?:[-_][A-Za-z0-9]+)*")
TOKEN_RE = re.compile(r"""
    (?P<space>[ \t\r\f\v]+)
  | (?P<newline>\n)
  | (?P<comment>--)
  | (?P<block>/\*)
  | (?P<assign>::=)
  | (?P<ellipsis>\.\.\.)
  | (?P<range>\.\.)
  | (?P<number>-?[0-9]+)
  | (?P<word>[A-Za-z][A-Za-z0-9_-]*)
  | (?P<punct>[{}(),;\[\]|])
""", re.VERBOSE)

ANNOTATION_RE = re.compile(r"@([a-z][a-z0-9-]*)(?:\s+([A-Za-z0-9_-]+))?\s*$")

# Annotation name -> whether it takes an argument.
ANNOTATIONS = {"secret": False, "short-extension-bitmap": False, "selects": True}

INT32_MIN = -(1 << 31)
INT32_MAX = (1 << 31) - 1
UINT32_MAX = (1 << 32) - 1


class Token:
    __slots__ = ("kind", "text", "line")

    def __init__(self, kind: str, text: str, line: int):
        self.kind, self.text, self.line = kind, text, line

    def __repr__(self):
        return f"{self.kind}:{self.text}@{self.line}"


class Lexer:
    """Splits a source into tokens and collects the annotations of its comments by line."""

    def __init__(self, path: str, text: str):
        self.path = path
        self.tokens: List[Token] = []
        # line -> annotations written on it; whether the line holds code too.
        self.annotations: Dict[int, List[Annotation]] = {}
        self.code_lines = set()
        self._scan(text)

    def _scan(self, text: str) -> None:
        pos, line = 0, 1
        while pos < len(text):
            m = TOKEN_RE.match(text, pos)
            if not m:
                raise AsnError(self.path, line, f"unexpected character {text[pos]!r}")
            kind = m.lastgroup
            if kind == "newline":
                line += 1
                pos = m.end()
            elif kind == "space":
                pos = m.end()
            elif kind == "comment":
                # A comment runs to the end of the line or to the next '--'.
                end = text.find("\n", m.end())
                end = len(text) if end < 0 else end
                close = text.find("--", m.end(), end)
                body_end = end if close < 0 else close
                self._comment(text[m.end():body_end].strip(), line)
                pos = end if close < 0 else close + 2
            elif kind == "block":
                end = text.find("*/", m.end())
                if end < 0:
                    raise AsnError(self.path, line, "unterminated comment '/*'")
                body = text[m.end():end]
                if "@" in body:
                    raise AsnError(self.path, line, "annotations go in '--' comments")
                line += body.count("\n")
                pos = end + 2
            else:
                word = m.group()
                if kind == "word":
                    if word.endswith("-"):
                        raise AsnError(self.path, line, f"name '{word}' ends with a hyphen")
                    if not NAME_RE.fullmatch(word):
                        raise AsnError(self.path, line,
                                       f"name '{word}': '-' and '_' may only stand alone between letters or digits")
                self.tokens.append(Token(kind, word, line))
                self.code_lines.add(line)
                pos = m.end()
        self.tokens.append(Token("eof", "end of file", line))

    def _comment(self, body: str, line: int) -> None:
        if not body.startswith("@"):
            return
        m = ANNOTATION_RE.match(body)
        if not m:
            raise AsnError(self.path, line, f"malformed annotation '{body}'")
        name, argument = m.group(1), m.group(2)
        if name not in ANNOTATIONS:
            known = ", ".join("@" + a for a in sorted(ANNOTATIONS))
            raise AsnError(self.path, line, f"unknown annotation '@{name}' (known: {known})")
        if ANNOTATIONS[name] and argument is None:
            raise AsnError(self.path, line, f"annotation '@{name}' needs an argument")
        if not ANNOTATIONS[name] and argument is not None:
            raise AsnError(self.path, line, f"annotation '@{name}' takes no argument")
        self.annotations.setdefault(line, []).append(Annotation(name, argument, line))


class FileParser:
    """Parses one module file. References stay unresolved until the whole set is read."""

    def __init__(self, path: str, text: str):
        self.path = path
        self.lexer = Lexer(path, text)
        self.tokens = self.lexer.tokens
        self.pos = 0
        self.consumed_annotation_lines = set()
        self.last_item_on_line: Dict[int, List[Annotation]] = {}

    # Token helpers ---------------------------------------------------------

    def peek(self, offset: int = 0) -> Token:
        return self.tokens[min(self.pos + offset, len(self.tokens) - 1)]

    def next(self) -> Token:
        token = self.peek()
        self.pos += 1
        return token

    def error(self, message: str, token: Optional[Token] = None) -> AsnError:
        token = token or self.peek()
        return AsnError(self.path, token.line, message)

    def accept(self, text: str) -> bool:
        if self.peek().text == text and self.peek().kind != "eof":
            self.pos += 1
            return True
        return False

    def expect(self, text: str, what: Optional[str] = None) -> Token:
        token = self.peek()
        if token.text != text or token.kind == "eof":
            raise self.error(f"expected {what or repr(text)}, found {self.describe(token)}")
        return self.next()

    @staticmethod
    def describe(token: Token) -> str:
        return "end of file" if token.kind == "eof" else repr(token.text)

    def name(self, what: str, upper: bool) -> Token:
        token = self.peek()
        if token.kind != "word" or token.text in KEYWORDS or token.text[0].isupper() != upper:
            case = "an upper-case" if upper else "a lower-case"
            raise self.error(f"expected {what} ({case} name), found {self.describe(token)}")
        return self.next()

    def number(self) -> int:
        token = self.peek()
        if token.kind != "number":
            raise self.error(f"expected a number, found {self.describe(token)}")
        self.next()
        return int(token.text)

    def annotations_for(self, line: int) -> List[Annotation]:
        """The list that collects the annotations of the item starting on `line`.

        Comment lines directly above the item mark it at once. Annotations
        written on the item's own line mark the last item that starts on that
        line (a field rather than the type whose head shares its line); they
        are handed out when the file is done.
        """
        found: List[Annotation] = []
        above = line - 1
        while above in self.lexer.annotations and above not in self.lexer.code_lines:
            if above not in self.consumed_annotation_lines:
                found[:0] = self.lexer.annotations[above]
                self.consumed_annotation_lines.add(above)
            above -= 1
        self.last_item_on_line[line] = found
        return found

    def attach_line_annotations(self) -> None:
        for line, annotations in sorted(self.lexer.annotations.items()):
            if line in self.consumed_annotation_lines:
                continue
            if line not in self.last_item_on_line:
                raise AsnError(self.path, line, f"annotation '@{annotations[0].name}' marks nothing: "
                               "write it on the line of a type, field, alternative or item, or directly above it")
            self.last_item_on_line[line].extend(annotations)

    # Grammar ----------------------------------------------------------------

    def parse(self) -> Module:
        head = self.name("a module name", upper=True)
        module = Module(head.text, self.path, head.line)
        if self.peek().text == "{":
            raise self.error("module object identifiers are not supported")
        self.expect("DEFINITIONS")
        self.expect("AUTOMATIC", "'AUTOMATIC TAGS' (the modules use automatic tags only)")
        self.expect("TAGS")
        self.expect("::=")
        self.expect("BEGIN")
        if self.peek().text == "EXPORTS":
            raise self.error("EXPORTS is not supported: every type of a module can be imported")
        if self.accept("IMPORTS"):
            self.imports(module)
        while not self.accept("END"):
            if self.peek().kind == "eof":
                raise self.error("missing END of the module")
            typedef = self.assignment(module.name)
            if typedef.name in module.types:
                raise self.error(f"type '{typedef.name}' is defined twice (first at line "
                                 f"{module.types[typedef.name].line})", head_token(typedef))
            module.types[typedef.name] = typedef
        if self.peek().kind != "eof":
            raise self.error(f"text after END: {self.describe(self.peek())}")
        self.attach_line_annotations()
        return module

    def imports(self, module: Module) -> None:
        while not self.accept(";"):
            names = [self.name("an imported type name", upper=True)]
            while self.accept(","):
                names.append(self.name("an imported type name", upper=True))
            self.expect("FROM", "'FROM' and a module name")
            source = self.name("a module name", upper=True)
            if source.text == module.name:
                raise self.error(f"module '{module.name}' imports from itself", source)
            listed = module.imports.setdefault(source.text, [])
            for n in names:
                if module.imported_from(n.text):
                    raise self.error(f"'{n.text}' is imported twice", n)
                listed.append(n.text)
            if self.peek().kind == "eof":
                raise self.error("IMPORTS is not closed by ';'")

    def assignment(self, module: str) -> TypeDef:
        head = self.name("a type name", upper=True)
        annotations = self.annotations_for(head.line)
        self.expect("::=")
        kind_token = self.next()
        kind = kind_token.text
        if kind not in (SEQUENCE, CHOICE, ENUMERATED):
            raise self.error(f"type '{head.text}' must be a SEQUENCE, CHOICE or ENUMERATED, "
                             f"found {self.describe(kind_token)}", kind_token)
        if kind == SEQUENCE and self.peek().text in ("OF", "("):
            raise self.error(f"type '{head.text}': a list needs no type of its own; "
                             "write SEQUENCE OF at the field", kind_token)
        typedef = TypeDef(module, head.text, kind, False, self.path, head.line, annotations=annotations)
        self.expect("{")
        if self.accept("}"):
            raise self.error(f"type '{head.text}' is empty")
        while True:
            if self.peek().text == "...":
                token = self.next()
                if typedef.extensible:
                    raise self.error("a second extension marker is not supported", token)
                typedef.extensible = True
            elif self.peek().text == "[":
                raise self.error("tags and version brackets are not supported")
            elif kind == ENUMERATED:
                if typedef.extensible:
                    raise self.error("enumeration items after the extension marker are not supported")
                typedef.items.append(self.enum_item())
            else:
                typedef.components.append(self.component(kind, typedef.extensible))
            if self.accept("}"):
                break
            self.expect(",", "',' or '}'")
        return typedef

    def enum_item(self) -> EnumItem:
        token = self.name("an enumeration item", upper=False)
        number, explicit = 0, False
        if self.accept("("):
            number, explicit = self.number(), True
            self.expect(")")
        return EnumItem(token.text, number, explicit, token.line, self.annotations_for(token.line))

    def component(self, kind: str, addition: bool) -> Component:
        token = self.name("a field name" if kind == SEQUENCE else "an alternative name", upper=False)
        component = Component(token.text, self.type(), token.line, extension_addition=addition,
                              annotations=self.annotations_for(token.line))
        if self.peek().text in ("OPTIONAL", "DEFAULT"):
            marker = self.next()
            if kind == CHOICE:
                raise self.error(f"a CHOICE alternative cannot be {marker.text}", marker)
            if addition:
                raise self.error("extension additions are always optional: write them without "
                                 f"{marker.text}", marker)
            if marker.text == "OPTIONAL":
                component.optional = True
            else:
                component.default = self.default_value()
        return component

    def default_value(self):
        token = self.peek()
        if token.kind == "number":
            return self.number()
        if token.text in ("TRUE", "FALSE"):
            self.next()
            return token.text == "TRUE"
        return self.name("a DEFAULT value", upper=False).text

    def type(self) -> TypeRef:
        token = self.next()
        text = token.text
        if text == INTEGER:
            ref = TypeRef(INTEGER)
            if self.accept("("):
                ref.value_range = self.range(token)
                self.expect(")")
            return ref
        if text in (BOOLEAN, NULL):
            return TypeRef(text)
        if text == "OCTET":
            self.expect("STRING", "'STRING' after 'OCTET'")
            return self.sized(TypeRef(OCTET_STRING))
        if text == IA5STRING:
            return self.sized(TypeRef(IA5STRING))
        if text == "OBJECT":
            self.expect("IDENTIFIER", "'IDENTIFIER' after 'OBJECT'")
            return TypeRef(OBJECT_IDENTIFIER)
        if text in ("SEQUENCE", "SET"):
            if self.peek().text == "{":
                raise self.error(f"a {text} defined in place is not supported: define it as a named type")
            if self.peek().text in ("(", "SIZE"):
                raise self.error("size constraints on lists are not supported")
            self.expect("OF", f"'OF' or a named type instead of '{text} {{'")
            return TypeRef(SEQUENCE_OF if text == "SEQUENCE" else SET_OF, element=self.type())
        if text in (CHOICE, ENUMERATED):
            raise self.error(f"a {text} defined in place is not supported: define it as a named type", token)
        if token.kind == "word" and text[0].isupper() and text not in KEYWORDS:
            return TypeRef(REF, name=text, module=None)
        raise self.error(f"expected a type, found {self.describe(token)}", token)

    def sized(self, ref: TypeRef) -> TypeRef:
        if self.accept("("):
            self.expect("SIZE", "'SIZE' (strings take size constraints only)")
            self.expect("(")
            ref.size_range = self.range(self.peek())
            if ref.size_range[0] < 0:
                raise self.error("a size cannot be negative")
            self.expect(")")
            self.expect(")")
        return ref

    def range(self, at: Token) -> Tuple[int, int]:
        if self.peek().text in ("MIN", "MAX"):
            raise self.error("MIN and MAX are not supported: give both bounds as numbers")
        lower = self.number()
        self.expect("..", "'..' and an upper bound")
        upper = self.number()
        if self.peek().text == ",":
            raise self.error("extensible constraints are not supported")
        if lower > upper:
            raise self.error(f"empty range {lower}..{upper}", at)
        if lower < INT32_MIN or upper > UINT32_MAX or (lower < 0 and upper > INT32_MAX):
            raise self.error(f"range {lower}..{upper} does not fit 32 bits", at)
        return lower, upper


def head_token(typedef: TypeDef) -> Token:
    return Token("word", typedef.name, typedef.line)


# Resolution across modules --------------------------------------------------

def fold(name: str) -> str:
    """Names that differ only by '-' against '_' collide in C++ and in standard ASN.1."""
    return name.replace("_", "-")


class Resolver:
    def __init__(self, model: Model):
        self.model = model

    def run(self) -> None:
        for module in self.model.modules.values():
            self.check_imports(module)
            self.check_names(module.path, module.line, "type", [(t.name, t.line) for t in module.types.values()])
            for typedef in module.types.values():
                self.resolve(module, typedef)
        for typedef in self.model.all_types():
            self.check_defaults(typedef)
            self.check_annotations(typedef)
        self.check_mandatory_cycles()

    def check_imports(self, module: Module) -> None:
        used = set()
        for typedef in module.types.values():
            for c in typedef.components:
                ref = c.type
                while ref.kind in LIST_KINDS:
                    ref = ref.element
                if ref.kind == REF:
                    used.add(ref.name)
        for source, names in module.imports.items():
            if source not in self.model.modules:
                raise AsnError(module.path, module.line, f"imports from unknown module '{source}'")
            for n in names:
                if n not in self.model.modules[source].types:
                    raise AsnError(module.path, module.line, f"module '{source}' defines no type '{n}'")
                if n in module.types:
                    typedef = module.types[n]
                    raise AsnError(module.path, typedef.line, f"type '{n}' is both defined and imported from '{source}'")
                if n not in used:
                    raise AsnError(module.path, module.line, f"'{n}' is imported from '{source}' but never used")

    @staticmethod
    def check_names(path: str, line: int, what: str, names: Iterable[Tuple[str, int]]) -> None:
        seen: Dict[str, Tuple[str, int]] = {}
        for name, at in names:
            key = fold(name)
            if key in seen:
                first, first_line = seen[key]
                if first == name:
                    raise AsnError(path, at, f"{what} '{name}' is defined twice (first at line {first_line})")
                raise AsnError(path, at, f"{what} '{name}' differs from '{first}' (line {first_line}) "
                                         "only by '-' against '_'")
            seen[key] = (name, at)

    def resolve(self, module: Module, typedef: TypeDef) -> None:
        path = typedef.path
        if typedef.kind == ENUMERATED:
            self.check_names(path, typedef.line, "enumeration item", [(i.name, i.line) for i in typedef.items])
            previous = -1
            for item in typedef.items:
                if not item.explicit:
                    item.number = previous + 1
                if not INT32_MIN <= item.number <= INT32_MAX:
                    raise AsnError(path, item.line, f"item '{item.name}': {item.number} does not fit 32 bits")
                previous = item.number
            if typedef.highest_value < 0:
                raise AsnError(path, typedef.line, f"enumeration '{typedef.name}' has no item numbered 0 or more")
            return
        what = "field" if typedef.kind == SEQUENCE else "alternative"
        self.check_names(path, typedef.line, what, [(c.name, c.line) for c in typedef.components])
        optional_bit = 0
        for index, c in enumerate(typedef.components):
            c.index = index
            self.resolve_ref(module, c.type, path, c.line)
            if typedef.kind == SEQUENCE and not c.extension_addition and (c.optional or c.default is not None):
                c.presence_bit = optional_bit
                optional_bit += 1
        if typedef.kind == SEQUENCE:
            for k, c in enumerate(typedef.extension_additions):
                c.presence_bit = optional_bit + k

    def resolve_ref(self, module: Module, ref: TypeRef, path: str, line: int) -> None:
        if ref.kind in LIST_KINDS:
            self.resolve_ref(module, ref.element, path, line)
            return
        if ref.kind != REF:
            return
        if ref.name in module.types:
            ref.module = module.name
        else:
            source = module.imported_from(ref.name)
            if source is None:
                raise AsnError(path, line, f"unknown type '{ref.name}' (neither defined in '{module.name}' nor imported)")
            ref.module = source
        ref.target = self.model.type(ref.module, ref.name)

    def check_defaults(self, typedef: TypeDef) -> None:
        for c in typedef.components:
            if c.default is None:
                continue
            t, value = c.type, c.default
            where = f"field '{c.name}': DEFAULT"
            if t.kind == BOOLEAN:
                ok = isinstance(value, bool)
            elif t.kind == INTEGER:
                ok = isinstance(value, int) and not isinstance(value, bool)
                if ok and t.value_range and not t.value_range[0] <= value <= t.value_range[1]:
                    raise AsnError(typedef.path, c.line, f"{where} {value} lies outside {t.describe()}")
            elif t.is_enumerated():
                ok = isinstance(value, str)
                if ok and t.target.item(value) is None:
                    raise AsnError(typedef.path, c.line, f"{where} '{value}' is no item of {t.describe()}")
            else:
                raise AsnError(typedef.path, c.line, f"{where} is only supported for INTEGER, BOOLEAN "
                                                     "and enumerated fields")
            if not ok:
                raise AsnError(typedef.path, c.line, f"{where} {value!r} does not suit {t.describe()}")

    def check_annotations(self, typedef: TypeDef) -> None:
        path = typedef.path
        for a in typedef.annotations:
            if a.name != "short-extension-bitmap":
                raise AsnError(path, a.line, f"'@{a.name}' marks a field or an alternative, not a type")
        additions = len(typedef.extension_additions)
        if typedef.kind == SEQUENCE and additions >= 2 and not typedef.short_extension_bitmap:
            raise AsnError(path, typedef.line, f"'{typedef.name}' has {additions} extension additions: mark it "
                           "'@short-extension-bitmap' (its bitmap is coded as long as the value needs)")
        if typedef.short_extension_bitmap and (typedef.kind != SEQUENCE or additions < 2):
            raise AsnError(path, typedef.line, "'@short-extension-bitmap' belongs to a SEQUENCE with two or "
                           "more extension additions")
        for item in typedef.items:
            if item.annotations:
                raise AsnError(path, item.line, f"'@{item.annotations[0].name}' cannot mark an enumeration item")
        for c in typedef.components:
            for a in c.annotations:
                if a.name == "short-extension-bitmap":
                    raise AsnError(path, a.line, "'@short-extension-bitmap' marks a type, not a field")
                if a.name == "secret" and c.type.kind not in STRING_KINDS:
                    raise AsnError(path, a.line, f"'@secret' marks a text or octet field; '{c.name}' is "
                                   f"{c.type.describe()}")
                if a.name == "selects":
                    self.check_selects(typedef, c, a)

    @staticmethod
    def check_selects(typedef: TypeDef, selector: Component, a: Annotation) -> None:
        path = typedef.path
        if typedef.kind != SEQUENCE or not selector.type.is_enumerated():
            raise AsnError(path, a.line, "'@selects' marks an enumerated field of a SEQUENCE")
        chosen = typedef.component(a.argument)
        if chosen is None or chosen.type.kind != REF or chosen.type.target.kind != CHOICE:
            raise AsnError(path, a.line, f"'@selects {a.argument}': '{typedef.name}' has no CHOICE field "
                           f"'{a.argument}'")
        items = [i.name for i in selector.type.target.items]
        alternatives = [c.name for c in chosen.type.target.components]
        if items != alternatives:
            mismatch = next((k for k, (x, y) in enumerate(zip(items, alternatives)) if x != y),
                            min(len(items), len(alternatives)))
            left = items[mismatch] if mismatch < len(items) else "(none)"
            right = alternatives[mismatch] if mismatch < len(alternatives) else "(none)"
            raise AsnError(path, a.line, f"'@selects {a.argument}': item {mismatch} of "
                           f"{selector.type.describe()} is '{left}' but alternative {mismatch} of "
                           f"{chosen.type.describe()} is '{right}'")

    def check_mandatory_cycles(self) -> None:
        """A SEQUENCE that holds itself through mandatory SEQUENCE fields could never be built."""
        state: Dict[str, int] = {}

        def visit(t: TypeDef, trail: List[TypeDef]) -> None:
            key = t.qualified_name
            if state.get(key) == 2:
                return
            if state.get(key) == 1:
                names = " -> ".join(x.qualified_name for x in trail[trail.index(t):] + [t])
                raise AsnError(t.path, t.line, f"mandatory fields nest without end: {names}")
            state[key] = 1
            for c in t.root_components:
                target = c.type.target
                if (c.type.kind == REF and target.kind == SEQUENCE
                        and not c.optional and c.default is None):
                    visit(target, trail + [t])
            state[key] = 2

        for t in self.model.all_types():
            if t.kind == SEQUENCE:
                visit(t, [])


def parse_text(path: str, text: str) -> Module:
    """Parses one module's source; its references stay unresolved."""
    return FileParser(path, text).parse()


def load(paths: Iterable[str]) -> Model:
    """Parses a set of module files and resolves them into one model."""
    model = Model()
    for path in paths:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        module = parse_text(path, text)
        stem = os.path.splitext(os.path.basename(path))[0]
        if stem != module.name:
            raise AsnError(path, module.line, f"module '{module.name}' must be in a file named '{module.name}.asn'")
        if module.name in model.modules:
            raise AsnError(path, module.line, f"module '{module.name}' is also defined in "
                           f"{model.modules[module.name].path}")
        model.modules[module.name] = module
    Resolver(model).run()
    return model


def load_directory(directory: str) -> Model:
    """Loads every '.asn' file of a directory, in name order."""
    names = sorted(n for n in os.listdir(directory) if n.endswith(".asn"))
    return load(os.path.join(directory, n) for n in names)
