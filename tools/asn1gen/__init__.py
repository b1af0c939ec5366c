"""asn1gen: the generator of the message modules (messages/asn/*.asn).

The ASN.1 sources are the one description of every message type; this package
reads them into a model (parser.py, model.py), writes the C++ classes and
records of every module from it (cpp.py; the build runs this, see
messages/CMakeLists.txt) and writes the modules out again in standard ASN.1
for erlang-asn1 (standard.py), which our tests use as an independent coder.

Command line (see __main__.py):

    python3 tools/asn1gen check messages/asn/*.asn
    python3 tools/asn1gen emit -o DIR messages/asn/*.asn
    python3 tools/asn1gen standard -o DIR messages/asn/*.asn

From Python:

    from asn1gen.parser import load            # with tools/ on sys.path
    model = load(paths)                        # raises AsnError('file:line: ...')
    texts, names = asn1gen.standard.convert(model)

The dialect
-----------
A module file holds one module, named like the file, in the subset of X.680
that the modules need:

    MOD DEFINITIONS AUTOMATIC TAGS ::= BEGIN
    IMPORTS A, B FROM OTHER ... ;
    Name ::= SEQUENCE { ... } | CHOICE { ... } | ENUMERATED { ... }
    END

- Every type assignment is a SEQUENCE, CHOICE or ENUMERATED. A component is
  NULL, BOOLEAN, INTEGER [(lb..ub)], OCTET STRING or IA5String [(SIZE (lb..ub))],
  OBJECT IDENTIFIER, SEQUENCE OF / SET OF a component type, or a named type.
  Types defined in place are refused: a type the system names after its place
  (PlayerParams_network, MixerResources_subtype) is written as a named type.
- One extension marker '...' at most. What follows it in a SEQUENCE or CHOICE
  are extension additions, present or absent like optional fields (so they
  carry no OPTIONAL). Enumerations have no extension items.
- Names keep the system's spelling, '_' included, with '-' and '_' only
  between letters or digits. Names of one scope must stay distinct when '-'
  and '_' are taken as the same, since C++ members and standard ASN.1 each
  fold them into one.
- Enumeration items: 'name(n)' gives the number n and the stored text
  "name=n"; a bare 'name' takes the previous item's number plus one (0 for
  the first) and the text "name". This is the system's rule, not X.680's
  (which takes the smallest unused number), and numbers may repeat or have
  gaps. The system codes an enumeration by its number in 0..highest number,
  not by the item's position; standard.py writes such enumerations as INTEGER
  ranges for that reason.

Annotations
-----------
An annotation is a '-- @name [argument]' comment on the line of the type,
field or alternative it marks, or on comment lines directly above it. They say
what standard ASN.1 cannot:

@secret
    On a text or octet field or alternative that carries a secret (the
    password of TERM::MdmRequestUserAuth and of TERM::SIPParams). The value
    notation writer prints it masked, so that it never reaches a log line.
@short-extension-bitmap
    On a SEQUENCE with two or more extension additions (TERM::TermParams, the
    only one; the reader insists on the mark there). Our coder writes the
    extension bitmap only as long as the highest addition the value ever held,
    where X.691 writes one bit per addition of the type: such values compare
    with other coders by decoded value, not by octets.
@selects FIELD
    On an enumerated field of a SEQUENCE: the CHOICE field FIELD of the same
    SEQUENCE selects the alternative at the position of this field's item
    (ZURKGW::ProtoZurkPacket: msgID 4098 'gw-keep-alive' goes with payload
    alternative 1). The reader checks that the enumeration's item names and the
    CHOICE's alternative names agree one by one.

What the C++ emitter reads
--------------------------
Everything below comes straight from the model, with no further rule to apply
(cpp.py describes the classes it makes of it):

- Per module (Model.modules, in source order): its name (the namespace), its
  imports (the headers to include) and its types in source order;
  Model.list_element_types(module) gives the element types of its lists, whose
  records need their create operation before any value exists.
- Per type (TypeDef): kind (SEQUENCE, CHOICE, ENUMERATED), name and
  qualified_name, extensible, annotations (short_extension_bitmap).
- SEQUENCE: components in field order, root fields first (index = position in
  fieldInfos); per field: name (cpp_name() for the members), type, optional,
  default, extension_addition, presence_bit (the bit that set_x/omit_x/
  x_isPresent use; None for a mandatory field) and field_id (the fieldIds
  entry: -1, the bit, or 0 for an addition); secret. len(root_components),
  len(extension_additions) and optional_root_count are the record's counts.
- CHOICE: components are the alternatives in index order (index = the Id of
  each alternative), extension_addition from the first addition on;
  len(root_components) is the number of root alternatives.
- ENUMERATED: items in definition order with number, explicit and text (the
  stored "name=n" form); highest_value; name_entries(), every (number, name)
  by ascending number, items sharing a number in definition order (the first
  one names the number); is_natural_enumeration().
- Component types (TypeRef): kind (NULL, BOOLEAN, INTEGER, OCTET STRING,
  IA5String, OBJECT IDENTIFIER, SEQUENCE OF, SET OF, REF), value_range for a
  bounded INTEGER (the Constrained_INTEGER bounds: lower fits int32, upper
  uint32), size_range for a sized string (a nested value_type record), element
  for lists, module/name/target for a named type.
"""

from .model import AsnError, Model  # noqa: F401
from .parser import load, load_directory, parse_text  # noqa: F401
