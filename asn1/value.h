#ifndef KELVORD_ASN1_VALUE_H
#define KELVORD_ASN1_VALUE_H

// The value model of the ASN.1 runtime.
//
// Every ASN.1 value is an object of one runtime class per kind (NULL, BOOLEAN,
// INTEGER, ENUMERATED, the strings, CHOICE, SEQUENCE, SEQUENCE OF, ...). What a
// particular type is -- its tag, constraint, fields, alternatives and names --
// lives in a constant *info record*, and every value points to the record of its
// type. Creating, copying, comparing, printing and coding are all driven by the
// records, so one runtime class serves every type of its kind.
//
// Records are plain aggregates: every kind's record derives from
// `AbstractData::InfoType` and adds its own words, so a generated module fills
// them as constant data (no code runs before main) and the runtime downcasts a
// record pointer only to the kind whose value carries it.
//
// Generated message classes derive from the runtime class of their kind through
// `Typed<Self, Base>`: its `create` builds a `Self` and its clone copies a
// `Self`, so a value made by the runtime from a generated record (a field, an
// alternative, a list element, a decoded value, a copy) really is an object of
// the generated class and the accessors' downcasts are always valid.

#include <cassert>
#include <cstddef>
#include <ios>
#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>

namespace ASN1 {

class Visitor;
class ConstVisitor;

// The value heap (see AbstractData::operator new): blocks of a given size,
// freed with the same size.
void* allocateBlock(std::size_t size);
void freeBlock(void* block, std::size_t size) noexcept;

// The allocator of the values' own containers (the field and element slots),
// on the value heap.
template <class T>
struct ValueAllocator {
    using value_type = T;
    ValueAllocator() = default;
    template <class U>
    ValueAllocator(ValueAllocator<U> const&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(allocateBlock(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { freeBlock(p, n * sizeof(T)); }
    template <class U>
    bool operator==(ValueAllocator<U> const&) const { return true; }
    template <class U>
    bool operator!=(ValueAllocator<U> const&) const { return false; }
};

// What the decoders accept at most: elements of a SEQUENCE OF and bits of a
// received extension bit map; octets, bits or characters of a string.
extern unsigned MaximumArraySize;
extern unsigned MaximumStringSize;

// What one decode builds at most: components (fields, alternatives and list
// elements, at every depth) of the value read. Lists are bounded one by one,
// but nesting multiplies them; this bounds the work of one frame. Every message
// of the gateway's peers holds far fewer (a full protoZurk command some
// hundreds); the coder environment carries the limit, with this default.
constexpr unsigned DefaultDecodeElementLimit = 4096;

enum ConstraintType {
    Unconstrained = 0,
    SemiConstrained = 1,      // no record uses it; coded as Unconstrained
    FixedConstraint = 2,      // a fixed range
    ExtendableConstraint = 3  // a range with an extension marker
};

class AbstractData {
public:
    // The two words every record begins with.
    struct InfoType {
        // Makes a new heap value of the type in its default state.
        AbstractData* (*create)(InfoType const* info);
        // Class bits of a BER identifier octet shifted left by 16, OR the tag
        // number; 0 for a type without a tag of its own (CHOICE, open type).
        unsigned tag;
    };

    virtual ~AbstractData() = default;

    // Every value lives on the heap of its own kind: a decode builds and a
    // message's end frees dozens of small values, and general-purpose malloc
    // and free took over a third of decoding. Freed blocks are kept per size
    // (per thread, up to a bound) for the next value of that size. Builds with
    // AddressSanitizer use plain new and delete, so that it sees every value.
    static void* operator new(std::size_t size) { return allocateBlock(size); }
    static void operator delete(void* block, std::size_t size) noexcept { freeBlock(block, size); }

    // A new value of the record's type, owned by the caller; null for no record.
    static AbstractData* create(InfoType const* info);

    // A new deep copy of the same dynamic type, owned by the caller.
    AbstractData* clone() const { return do_clone(); }

    // Zero when equal, negative when this orders first. Both values must be of
    // the same type; nothing checks it.
    int compare(AbstractData const& other) const { return do_compare(other); }
    bool operator==(AbstractData const& other) const { return compare(other) == 0; }
    bool operator!=(AbstractData const& other) const { return compare(other) != 0; }

    bool accept(Visitor& visitor) { return do_accept(visitor); }
    bool accept(ConstVisitor& visitor) const { return do_accept(visitor); }

    InfoType const* info() const { return info_; }
    unsigned getTag() const { return info_->tag; }

    // Value notation: print_on gives the state bits to set on the stream (0 or
    // failbit); asValueNotation gives the text written, even after a failure.
    // Fields marked secret in their records are masked in both.
    std::ios_base::iostate print_on(std::ostream& os) const;
    std::string asValueNotation() const;
    // Reads the value from value notation (value_notation_reader.h): get_from
    // gives the state bits to set on the stream; text after the value is not
    // looked at.
    std::ios_base::iostate get_from(std::istream& is);
    bool setFromValueNotation(std::string const& text);

    bool isValid() const;
    bool isStrictlyValid() const;

protected:
    explicit AbstractData(InfoType const* info) : info_(info) {}
    AbstractData(AbstractData const&) = default;
    // Assignment copies contents only: each side keeps its own record.
    AbstractData& operator=(AbstractData const&) { return *this; }

private:
    virtual int do_compare(AbstractData const& other) const = 0;
    virtual AbstractData* do_clone() const = 0;
    virtual bool do_accept(Visitor& visitor) = 0;
    virtual bool do_accept(ConstVisitor& visitor) const = 0;

    InfoType const* info_;
};

// The common base of the kinds whose record carries a constraint: INTEGER, the
// strings (on their size) and SEQUENCE OF (on its element count).
class ConstrainedObject : public AbstractData {
public:
    struct InfoType : AbstractData::InfoType {
        ConstraintType constraintType;
        int lowerLimit;       // signed; of the size for strings and lists
        unsigned upperLimit;  // unsigned
    };

    InfoType const* info() const { return static_cast<InfoType const*>(AbstractData::info()); }
    ConstraintType getConstraintType() const { return info()->constraintType; }
    int getLowerLimit() const { return info()->lowerLimit; }
    unsigned getUpperLimit() const { return info()->upperLimit; }
    bool constrained() const { return info()->constraintType != Unconstrained; }
    bool extendable() const { return info()->constraintType == ExtendableConstraint; }

protected:
    explicit ConstrainedObject(InfoType const* info) : AbstractData(info) {}
};

// The checked downcast of a value to the class its record makes. In a build
// with assertions it verifies the dynamic type; otherwise it is a static cast.
template <class T>
T& value_cast(AbstractData& value)
{
    assert(dynamic_cast<T*>(&value) == &value);
    return static_cast<T&>(value);
}
template <class T>
T const& value_cast(AbstractData const& value)
{
    assert(dynamic_cast<T const*>(&value) == &value);
    return static_cast<T const&>(value);
}

// Base of every class that refines a runtime class for one type (generated
// message classes, Constrained_INTEGER, the list templates, IA5String): its
// `create`, to be named in the type's record, builds a `Self`, and clones of a
// `Self` are `Self`s. `Self` adds no data.
//
// A generated class is declared as
//     class Message : public ASN1::Typed<Message, ASN1::SEQUENCE> {
//     public:
//         static const InfoType theInfo;
//         Message() : Typed(&theInfo) {}
//         ... accessors ...
//     };
// and its record names `&Message::create`.
template <class Self, class Base>
class Typed : public Base {
public:
    using Base::Base;

    static AbstractData* create(AbstractData::InfoType const* info)
    {
        using Info = typename Self::InfoType;
        if constexpr (std::is_constructible_v<Self, Info const*>) {
            return new Self(static_cast<Info const*>(info));
        } else {
            // A class without a constructor from a record serves its own record.
            assert(info == &Self::theInfo);
            (void)info;
            return new Self;
        }
    }

    Self* clone() const { return static_cast<Self*>(AbstractData::clone()); }

private:
    AbstractData* do_clone() const override { return new Self(static_cast<Self const&>(*this)); }
};

// The text of a value for a log line: value notation with secret fields
// masked and the characters of every string escaped as logEscaped does. A
// value the writer cannot finish (a CHOICE holding an alternative this side
// does not know, an empty slot) gives the text written so far followed by
// logTextCut. Never throws and touches no stream of the caller: a peer's value
// can never silence a log stream.
std::string logText(AbstractData const& value);
extern char const logTextCut[];

// The one escape rule of every log line that carries text of the controller
// or of a peer (an address, a name, a file name, a string value): control
// characters (0x00-0x1F), DEL (0x7F) and the backslash are written as \xNN,
// two upper-case hexadecimal digits; every other octet stays as it is. Such a
// text then never ends a line, so it cannot start a forged line of its own
// (each output line is one system-log record), and an escape in the text can
// always be told from one written here. Never throws: without memory the
// text is empty.
std::string logEscaped(std::string_view text);
// Whether logEscaped writes the octet as \xNN.
constexpr bool logEscapes(unsigned char octet)
{
    return octet < 0x20 || octet == 0x7F || octet == '\\';
}

// Writes a value for a log line (secret fields masked); a failure sets failbit
// on the stream, as every inserter does. Log lines use logText instead.
std::ostream& operator<<(std::ostream& os, AbstractData const& value);

// Shared routines of the coders.

// Bits needed to write every number 0 .. n-1; 0 stands for 2^32 and gives 32.
unsigned CountBits(unsigned n);

// Compares byte ranges as unsigned bytes: the difference at the first unequal
// position, else -1 / 1 when the first / second range is shorter, else 0.
int lexicographic_compare_bytes(char const* first1, char const* last1,
                                char const* first2, char const* last2);

// Octets (1 to 4) of the shortest two's-complement form of v.
unsigned getIntegerDataLength(int v);

// Value-notation reading helpers.
bool get_string(std::istream& is, std::string& text);
bool get_id(char const* const* names, unsigned count, std::string const& name, int& index);
bool input_success(std::istream const& is);

} // namespace ASN1

#endif
