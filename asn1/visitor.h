#ifndef KELVORD_ASN1_VISITOR_H
#define KELVORD_ASN1_VISITOR_H

// Coders and checkers are visitors. A value hands itself to a visitor through
// its virtual do_accept, which calls the visitor's public entry point for the
// value's kind. `Visitor` is the base of whatever writes into values (decoders),
// `ConstVisitor` of whatever only reads them (encoders, printers, checkers).
//
// A SEQUENCE is not visited as a whole: the base classes walk its fields (the
// traversals in visitor.cpp) and call per-field hooks, so that every coder
// shares one account of optional fields and extension additions.

namespace ASN1 {

class CoderEnv;
class AbstractData;
class Null;
class BOOLEAN;
class INTEGER;
class IntegerWithNamedNumber;
class ENUMERATED;
class OBJECT_IDENTIFIER;
class OCTET_STRING;
class BIT_STRING;
class AbstractString;
class BMPString;
class CHOICE;
class SEQUENCE;
class SEQUENCE_OF_Base;
class OpenData;
class TypeConstrainedOpenData;
class GeneralizedTime;

class Visitor {
public:
    // Results of the SEQUENCE hooks.
    enum HookResult {
        Fail = 0,                    // the traversal ends with false
        Finished = 1,                // the traversal ends with true
        Continue = 2,                // go on (from preVisitExtensionRoots: skip extensions)
        ContinueWithExtensions = 3   // go on, and visit the extensions too
    };

    explicit Visitor(CoderEnv* env = nullptr) : env_(env) {}
    virtual ~Visitor() = default;

    CoderEnv* get_env() const { return env_; }

    bool visit(Null& v) { return do_visit(v); }
    bool visit(BOOLEAN& v) { return do_visit(v); }
    bool visit(INTEGER& v) { return do_visit(v); }
    bool visit(IntegerWithNamedNumber& v) { return do_visit(v); }
    bool visit(ENUMERATED& v) { return do_visit(v); }
    bool visit(OBJECT_IDENTIFIER& v) { return do_visit(v); }
    bool visit(OCTET_STRING& v) { return do_visit(v); }
    bool visit(BIT_STRING& v) { return do_visit(v); }
    bool visit(AbstractString& v) { return do_visit(v); }
    bool visit(BMPString& v) { return do_visit(v); }
    bool visit(CHOICE& v) { return do_visit(v); }
    bool visit(SEQUENCE_OF_Base& v) { return do_visit(v); }
    bool visit(OpenData& v) { return do_visit(v); }
    bool revisit(OpenData& v) { return do_revisit(v); }
    bool visit(TypeConstrainedOpenData& v) { return do_visit(v); }
    bool visit(GeneralizedTime& v) { return do_visit(v); }

    // Walks the fields: root fields in order through visitExtensionRoot, then,
    // when preVisitExtensionRoots asked for it, the extension fields.
    bool visit(SEQUENCE& s);

protected:
    virtual bool do_visit(Null&) = 0;
    virtual bool do_visit(BOOLEAN&) = 0;
    virtual bool do_visit(INTEGER&) = 0;
    virtual bool do_visit(IntegerWithNamedNumber& v);  // as INTEGER
    virtual bool do_visit(ENUMERATED&) = 0;
    virtual bool do_visit(OBJECT_IDENTIFIER&) = 0;
    virtual bool do_visit(OCTET_STRING&) = 0;
    virtual bool do_visit(BIT_STRING&) = 0;
    virtual bool do_visit(AbstractString&) = 0;
    virtual bool do_visit(BMPString&) = 0;
    virtual bool do_visit(CHOICE&) = 0;
    virtual bool do_visit(SEQUENCE_OF_Base&) = 0;
    virtual bool do_visit(OpenData&) = 0;
    virtual bool do_revisit(OpenData&) = 0;
    virtual bool do_visit(TypeConstrainedOpenData&) = 0;
    virtual bool do_visit(GeneralizedTime&) = 0;

    virtual int preVisitExtensionRoots(SEQUENCE&) { return ContinueWithExtensions; }
    // optionalIndex is the field's optional index, -1 for a mandatory field.
    virtual int visitExtensionRoot(SEQUENCE&, int /*fieldIndex*/, int /*optionalIndex*/) { return Fail; }
    virtual int preVisitExtensions(SEQUENCE&) { return ContinueWithExtensions; }
    virtual int visitKnownExtension(SEQUENCE&, int /*fieldIndex*/, int /*optionalIndex*/) { return Fail; }
    // The traversal's final result, as a truth value.
    virtual int visitUnknownExtensions(SEQUENCE&) { return Finished; }

private:
    CoderEnv* env_;
};

class ConstVisitor {
public:
    ConstVisitor() = default;
    virtual ~ConstVisitor() = default;

    bool visit(Null const& v) { return do_visit(v); }
    bool visit(BOOLEAN const& v) { return do_visit(v); }
    bool visit(INTEGER const& v) { return do_visit(v); }
    bool visit(IntegerWithNamedNumber const& v) { return do_visit(v); }
    bool visit(ENUMERATED const& v) { return do_visit(v); }
    bool visit(OBJECT_IDENTIFIER const& v) { return do_visit(v); }
    bool visit(BIT_STRING const& v) { return do_visit(v); }
    bool visit(OCTET_STRING const& v) { return do_visit(v); }
    bool visit(AbstractString const& v) { return do_visit(v); }
    bool visit(BMPString const& v) { return do_visit(v); }
    bool visit(CHOICE const& v) { return do_visit(v); }
    bool visit(OpenData const& v) { return do_visit(v); }  // also type-constrained ones
    bool visit(GeneralizedTime const& v) { return do_visit(v); }
    bool visit(SEQUENCE_OF_Base const& v) { return do_visit(v); }

    // Walks the fields that a value holds: mandatory and present optional root
    // fields, then, when the value has an extension bit map, the present known
    // extension fields; absent fields get no call.
    bool visit(SEQUENCE const& s);

protected:
    virtual bool do_visit(AbstractData const&) { return true; }
    virtual bool do_visit(Null const& v);
    virtual bool do_visit(BOOLEAN const& v);
    virtual bool do_visit(INTEGER const& v);
    virtual bool do_visit(IntegerWithNamedNumber const& v);  // as INTEGER
    virtual bool do_visit(ENUMERATED const& v);
    virtual bool do_visit(OBJECT_IDENTIFIER const& v);
    virtual bool do_visit(BIT_STRING const& v);
    virtual bool do_visit(OCTET_STRING const& v);
    virtual bool do_visit(AbstractString const& v);
    virtual bool do_visit(BMPString const& v);
    virtual bool do_visit(CHOICE const& v);
    virtual bool do_visit(OpenData const& v);
    virtual bool do_visit(GeneralizedTime const& v);
    virtual bool do_visit(SEQUENCE_OF_Base const& v);

    virtual bool preVisitExtensionRoots(SEQUENCE const& s);
    virtual bool visitExtensionRoot(SEQUENCE const&, int /*fieldIndex*/) { return false; }
    virtual bool preVisitExtensions(SEQUENCE const&) { return true; }
    virtual bool visitKnownExtension(SEQUENCE const&, int /*fieldIndex*/) { return false; }
    virtual bool afterVisitSequence(SEQUENCE const&) { return true; }
};

} // namespace ASN1

#endif
