"""The model that the parser builds from the ASN.1 sources.

Everything an emitter needs is here, already resolved and numbered: a type's
kind and extensibility, each field's index, presence bit and markers, each
alternative's index, each enumeration item's number and stored text, every
constraint's bounds and the annotations of the source.
"""

from dataclasses import dataclass, field
from typing import Dict, List, Optional, Tuple, Union

# Component type kinds. A component refers to a named type (REF) or is one of
# the built-in kinds; list kinds carry an element type.
NULL = "NULL"
BOOLEAN = "BOOLEAN"
INTEGER = "INTEGER"
OCTET_STRING = "OCTET STRING"
IA5STRING = "IA5String"
OBJECT_IDENTIFIER = "OBJECT IDENTIFIER"
SEQUENCE_OF = "SEQUENCE OF"
SET_OF = "SET OF"
REF = "REF"

STRING_KINDS = (OCTET_STRING, IA5STRING)
LIST_KINDS = (SEQUENCE_OF, SET_OF)

# Kinds of a type assignment.
SEQUENCE = "SEQUENCE"
CHOICE = "CHOICE"
ENUMERATED = "ENUMERATED"


class AsnError(Exception):
    """A fault in a source, reported as 'file:line: message'."""

    def __init__(self, path: str, line: int, message: str):
        super().__init__(f"{path}:{line}: {message}")
        self.path = path
        self.line = line
        self.message = message


@dataclass
class Annotation:
    name: str                   # without the '@'
    argument: Optional[str]
    line: int


@dataclass
class TypeRef:
    """The type of a component or of a list element."""
    kind: str
    value_range: Optional[Tuple[int, int]] = None   # INTEGER (lb..ub)
    size_range: Optional[Tuple[int, int]] = None    # IA5String / OCTET STRING (SIZE (lb..ub))
    element: Optional["TypeRef"] = None             # SEQUENCE OF / SET OF
    module: Optional[str] = None                    # REF: module that defines the type
    name: Optional[str] = None                      # REF: the type's name
    target: Optional["TypeDef"] = field(default=None, repr=False, compare=False)

    def describe(self) -> str:
        if self.kind == REF:
            return f"{self.module}::{self.name}"
        if self.kind in LIST_KINDS:
            return f"{self.kind} {self.element.describe()}"
        text = self.kind
        if self.value_range:
            text += f" ({self.value_range[0]}..{self.value_range[1]})"
        if self.size_range:
            text += f" (SIZE ({self.size_range[0]}..{self.size_range[1]}))"
        return text

    def is_enumerated(self) -> bool:
        return self.kind == REF and self.target is not None and self.target.kind == ENUMERATED


# A DEFAULT value: an int for INTEGER, a bool for BOOLEAN, an item name for an
# enumerated type.
DefaultValue = Union[int, bool, str]


@dataclass
class Component:
    """A field of a SEQUENCE or an alternative of a CHOICE."""
    name: str
    type: TypeRef
    line: int
    index: int = 0                    # position among all fields or alternatives, root first
    optional: bool = False            # SEQUENCE root fields only
    default: Optional[DefaultValue] = None
    extension_addition: bool = False
    # SEQUENCE fields: the optional-field bit of an optional root field, or
    # n + k for the k-th extension addition (n = optional root fields); None for
    # a mandatory root field. Always None for CHOICE alternatives.
    presence_bit: Optional[int] = None
    annotations: List[Annotation] = field(default_factory=list)

    @property
    def field_id(self) -> int:
        """The entry of the field table: the optional bit, -1 when mandatory, 0 for an addition."""
        if self.extension_addition:
            return 0
        return -1 if self.presence_bit is None else self.presence_bit

    @property
    def secret(self) -> bool:
        return has_annotation(self.annotations, "secret")

    @property
    def selects(self) -> Optional[str]:
        for a in self.annotations:
            if a.name == "selects":
                return a.argument
        return None


@dataclass
class EnumItem:
    name: str
    number: int
    explicit: bool       # the source gave the number
    line: int
    annotations: List[Annotation] = field(default_factory=list)

    @property
    def text(self) -> str:
        """The stored value text: 'name=n' when the number was given, else the bare name."""
        return f"{self.name}={self.number}" if self.explicit else self.name


@dataclass
class TypeDef:
    module: str
    name: str
    kind: str                         # SEQUENCE, CHOICE or ENUMERATED
    extensible: bool
    path: str
    line: int
    components: List[Component] = field(default_factory=list)   # fields or alternatives
    items: List[EnumItem] = field(default_factory=list)
    annotations: List[Annotation] = field(default_factory=list)

    @property
    def qualified_name(self) -> str:
        return f"{self.module}::{self.name}"

    @property
    def root_components(self) -> List[Component]:
        return [c for c in self.components if not c.extension_addition]

    @property
    def extension_additions(self) -> List[Component]:
        return [c for c in self.components if c.extension_addition]

    @property
    def optional_root_count(self) -> int:
        return sum(1 for c in self.root_components if c.optional or c.default is not None)

    def component(self, name: str) -> Optional[Component]:
        for c in self.components:
            if c.name == name:
                return c
        return None

    @property
    def highest_value(self) -> int:
        """ENUMERATED: the highest item number, the largest value coded in the root."""
        return max(i.number for i in self.items)

    def name_entries(self) -> List[Tuple[int, str]]:
        """ENUMERATED: (number, name) of every item, by ascending number.

        Items that share a number keep their definition order, so the first
        one defined is the first entry of its number: the name printed for it.
        """
        return sorted(((i.number, i.name) for i in self.items), key=lambda entry: entry[0])

    def item(self, name: str) -> Optional[EnumItem]:
        for i in self.items:
            if i.name == name:
                return i
        return None

    def is_natural_enumeration(self) -> bool:
        """Items numbered 0, 1, 2 ... in definition order: the number equals the position."""
        return [i.number for i in self.items] == list(range(len(self.items)))

    @property
    def short_extension_bitmap(self) -> bool:
        return has_annotation(self.annotations, "short-extension-bitmap")


@dataclass
class Module:
    name: str
    path: str
    line: int
    imports: Dict[str, List[str]] = field(default_factory=dict)    # module -> names, in source order
    types: Dict[str, TypeDef] = field(default_factory=dict)        # in source order

    def imported_from(self, name: str) -> Optional[str]:
        for module, names in self.imports.items():
            if name in names:
                return module
        return None


@dataclass
class Model:
    modules: Dict[str, Module] = field(default_factory=dict)

    def type(self, module: str, name: str) -> TypeDef:
        return self.modules[module].types[name]

    def lookup(self, qualified_name: str) -> TypeDef:
        module, _, name = qualified_name.partition("::")
        return self.type(module, name)

    def all_types(self) -> List[TypeDef]:
        return [t for m in self.modules.values() for t in m.types.values()]

    def list_element_types(self, module: str) -> List[TypeRef]:
        """The distinct element types of the lists that a module's types hold, in first-use order."""
        seen: Dict[str, TypeRef] = {}
        for t in self.modules[module].types.values():
            for c in t.components:
                ref = c.type
                while ref.kind in LIST_KINDS:
                    key = f"{ref.kind} {ref.element.describe()}"
                    seen.setdefault(key, ref)
                    ref = ref.element
        return list(seen.values())


def has_annotation(annotations: List[Annotation], name: str) -> bool:
    return any(a.name == name for a in annotations)


def cpp_name(name: str) -> str:
    """The member-name form of an ASN.1 name: every '-' becomes '_'."""
    return name.replace("-", "_")
