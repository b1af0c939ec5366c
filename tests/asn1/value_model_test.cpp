/*
 * Tests the runtime layer beneath the generated ASN.1 classes: bit and length helper routines, the
 * Visitor and ConstVisitor traversal of an extensible SEQUENCE, and the rule that created and
 * cloned values keep their generated or refined class. The traversal tests share one hand-built
 * record, extInfo, for a SEQUENCE with mandatory and optional root fields and two known
 * extensions. ScriptedVisitor answers each SEQUENCE hook with a configurable code and records the
 * hook order in a string, so each case compares a trace. RecordingConstVisitor does the same for
 * the const walk, which only calls hooks for the fields a value holds.
 */
#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "asn1/asn1.h"
#include "tests/asn1/lgcp_fixture.h"

namespace {

// The class of the object a reference designates.
template <class T>
std::type_info const& dynamicType(T const& value)
{
    // typeid on a polymorphic reference gives the object's actual class, which is what the
    // class-preservation checks compare.
    return typeid(value);
}

using namespace asn1test;

// The result is the number of bits needed for n distinct values: 257 values need 9 bits, 256 need
// 8, and one value needs none. n = 0 is treated as the full 32-bit range.
TEST(Asn1Routines, CountBitsGivesTheBitsOfARange)
{
    struct Case { unsigned n; unsigned bits; };
    for (Case c : {Case{0, 32}, {1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {255, 8}, {256, 8}, {257, 9},
                   {65536, 16}, {0x80000000u, 31}, {0x80000001u, 32}, {4294967295u, 32}})
        EXPECT_EQ(ASN1::CountBits(c.n), c.bits) << "n=" << c.n;
}

// The result is the difference of the first differing bytes read as unsigned (0xFF - 0x01 = 254).
// When one range is a prefix of the other, the shorter one gives -1 and the longer gives 1.
TEST(Asn1Routines, ByteRangesCompareAsUnsignedBytes)
{
    struct Case { std::string a, b; int result; };
    for (Case const& c : {Case{"ab", "abc", -1}, {"abc", "ab", 1}, {"", "", 0}, {"\xff", "\x01", 254},
                          {"\x01", "\xff", -254}, {"abd", "abc", 1}})
        EXPECT_EQ(ASN1::lexicographic_compare_bytes(c.a.data(), c.a.data() + c.a.size(), c.b.data(),
                                                    c.b.data() + c.b.size()),
                  c.result)
            << c.a << " vs " << c.b;
}

// Three octets cover -8388608..8388607, so -8388609 needs four. 128 needs two because 0x80 alone
// would read as negative.
TEST(Asn1Routines, IntegerDataLengthIsTheShortestTwosComplementForm)
{
    struct Case { int v; unsigned length; };
    for (Case c : {Case{0, 1}, {127, 1}, {-1, 1}, {-128, 1}, {128, 2}, {-129, 2}, {32767, 2}, {-32768, 2},
                   {32768, 3}, {-8388609, 4}, {2147483647, 4}, {-2147483647 - 1, 4}})
        EXPECT_EQ(ASN1::getIntegerDataLength(c.v), c.length) << c.v;
}

// A SEQUENCE type with optional root fields and known extension additions:
// { a INTEGER, b INTEGER OPTIONAL, c INTEGER OPTIONAL, ..., x1 INTEGER, x2 INTEGER }
ASN1::AbstractData::InfoType const* const extFieldInfos[] = {&ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo,
                                                             &ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo,
                                                             &ASN1::INTEGER::theInfo};
int const extFieldIds[] = {-1, 0, 1, 0, 0};
char const* const extFieldNames[] = {"a", "b", "c", "x1", "x2"};
// The record is shared by both traversal tests. Fields a, b and c are the root fields; x1 and x2
// are the known extensions.
constexpr ASN1::SEQUENCE::InfoType extInfo = {
    {&ASN1::SEQUENCE::create, 16}, true, extFieldInfos, extFieldIds, 3, 2, 2, nullptr, nullptr, extFieldNames,
    nullptr};

// Records every hook call and answers with scripted codes.
class ScriptedVisitor : public ASN1::Visitor {
public:
    // Each code starts at ContinueWithExtensions, so a case only sets the hook whose answer it
    // varies and all other hooks let the walk go on.
    int rootsCode = ContinueWithExtensions;
    int rootCode = ContinueWithExtensions;
    int extensionsCode = ContinueWithExtensions;
    int knownCode = ContinueWithExtensions;
    std::string calls;

protected:
    // Leaf visits succeed and record nothing, so the trace shows only the SEQUENCE hooks.
    bool do_visit(ASN1::Null&) override { return true; }
    bool do_visit(ASN1::BOOLEAN&) override { return true; }
    bool do_visit(ASN1::INTEGER&) override { return true; }
    bool do_visit(ASN1::ENUMERATED&) override { return true; }
    bool do_visit(ASN1::OBJECT_IDENTIFIER&) override { return true; }
    bool do_visit(ASN1::OCTET_STRING&) override { return true; }
    bool do_visit(ASN1::BIT_STRING&) override { return true; }
    bool do_visit(ASN1::AbstractString&) override { return true; }
    bool do_visit(ASN1::BMPString&) override { return true; }
    bool do_visit(ASN1::CHOICE&) override { return true; }
    bool do_visit(ASN1::SEQUENCE_OF_Base&) override { return true; }
    bool do_visit(ASN1::OpenData&) override { return true; }
    bool do_revisit(ASN1::OpenData&) override { return true; }
    bool do_visit(ASN1::TypeConstrainedOpenData&) override { return true; }
    bool do_visit(ASN1::GeneralizedTime&) override { return true; }
    using Visitor::do_visit;

    int preVisitExtensionRoots(ASN1::SEQUENCE&) override { return note("pre", rootsCode); }
    int visitExtensionRoot(ASN1::SEQUENCE&, int field, int optional) override
    {
        return note("root" + std::to_string(field) + "/" + std::to_string(optional), rootCode);
    }
    int preVisitExtensions(ASN1::SEQUENCE&) override { return note("exts", extensionsCode); }
    int visitKnownExtension(ASN1::SEQUENCE&, int field, int optional) override
    {
        return note("ext" + std::to_string(field) + "/" + std::to_string(optional), knownCode);
    }
    // Always answers Finished, so a walk that reaches the unknown extensions ends successfully
    // there.
    int visitUnknownExtensions(ASN1::SEQUENCE&) override { return note("unknown", Finished); }

private:
    // Appends the call to a space-separated trace and passes the scripted code through, which
    // keeps each hook a one-liner.
    int note(std::string const& call, int code)
    {
        calls += (calls.empty() ? "" : " ") + call;
        return code;
    }
};

TEST(Asn1Visitor, HookCodesSteerTheSequenceTraversal)
{
    struct Case {
        char const* what;
        int roots, root, extensions, known;
        bool result;
        char const* calls;
    };
    int const F = ASN1::Visitor::Fail, D = ASN1::Visitor::Finished, C = ASN1::Visitor::Continue,
              X = ASN1::Visitor::ContinueWithExtensions;
    // The number after the slash is the optional index the hook receives: -1 for mandatory a, 0
    // and 1 for b and c, then 2 and 3 for x1 and x2. Continue from preVisitExtensionRoots stops
    // after the roots, while Continue from a root hook does not skip the extensions. Continue from
    // preVisitExtensions skips the known extensions. Continue from a known extension stops after
    // that extension.
    Case const cases[] = {
        {"everything", X, X, X, X, true, "pre root0/-1 root1/0 root2/1 exts ext3/2 ext4/3 unknown"},
        {"finished before any field", D, X, X, X, true, "pre"},
        {"failed before any field", F, X, X, X, false, "pre"},
        {"roots only", C, X, X, X, true, "pre root0/-1 root1/0 root2/1"},
        {"a root field finishes", X, D, X, X, true, "pre root0/-1"},
        {"a root field fails", X, F, X, X, false, "pre root0/-1"},
        {"root fields continue without extensions", X, C, X, X, true,
         "pre root0/-1 root1/0 root2/1 exts ext3/2 ext4/3 unknown"},
        {"no extension fields wanted", X, X, C, X, true, "pre root0/-1 root1/0 root2/1 exts"},
        {"a known extension finishes", X, X, X, C, true, "pre root0/-1 root1/0 root2/1 exts ext3/2"},
        {"a known extension fails", X, X, X, F, false, "pre root0/-1 root1/0 root2/1 exts ext3/2"},
    };
    for (Case const& c : cases) {
        // A fresh sequence and visitor per case keeps traces from accumulating across cases.
        ASN1::SEQUENCE s(&extInfo);
        ScriptedVisitor visitor;
        visitor.rootsCode = c.roots;
        visitor.rootCode = c.root;
        visitor.extensionsCode = c.extensions;
        visitor.knownCode = c.known;
        EXPECT_EQ(s.accept(visitor), c.result) << c.what;
        EXPECT_EQ(visitor.calls, c.calls) << c.what;
    }
}

class RecordingConstVisitor : public ASN1::ConstVisitor {
public:
    std::string calls;

protected:
    // Every hook answers true, so the trace depends only on which fields are present.
    bool preVisitExtensionRoots(ASN1::SEQUENCE const&) override { return note("pre"); }
    bool visitExtensionRoot(ASN1::SEQUENCE const&, int field) override { return note("root" + std::to_string(field)); }
    bool preVisitExtensions(ASN1::SEQUENCE const&) override { return note("exts"); }
    bool visitKnownExtension(ASN1::SEQUENCE const&, int field) override { return note("ext" + std::to_string(field)); }
    bool afterVisitSequence(ASN1::SEQUENCE const&) override { return note("after"); }

private:
    bool note(std::string const& call)
    {
        calls += (calls.empty() ? "" : " ") + call;
        return true;
    }
};

TEST(Asn1ConstVisitor, VisitsOnlyTheFieldsAValueHolds)
{
    auto walk = [](ASN1::SEQUENCE const& s) {
        RecordingConstVisitor visitor;
        EXPECT_TRUE(s.accept(visitor));
        return visitor.calls;
    };

    ASN1::SEQUENCE s(&extInfo);
    EXPECT_EQ(walk(s), "pre root0 after") << "absent optional fields and an empty extension map get no call";

    // The trace confirms that field 2, c, is now visited. The arguments are the optional index 1
    // and the field index 2.
    s.includeOptionalField(1, 2);
    EXPECT_EQ(walk(s), "pre root0 root2 after");

    // x2 is optional index 3 and field 4. Its presence makes preVisitExtensions and the visit of
    // field 4 appear.
    s.includeOptionalField(3, 4);  // the second extension: the map grows to two bits
    EXPECT_EQ(walk(s), "pre root0 root2 exts ext4 after");

    s.removeOptionalField(3);  // the map keeps its size, so the extensions are still looked at
    EXPECT_EQ(walk(s), "pre root0 root2 exts after");
}

// Values that the runtime makes from generated records are objects of the
// generated classes, and stay so through copies: the accessors' downcasts
// (checked by value_cast and by UBSan's vptr check) are valid.
TEST(Asn1GeneratedClasses, RecordsAndClonesKeepTheGeneratedClass)
{
    LGCP::Message message;
    // The SEQUENCE constructs the mandatory pdu itself, and it must already be the generated PDU
    // class.
    EXPECT_EQ(dynamicType(message.get_pdu()), typeid(LGCP::PDU)) << "a mandatory field made by the SEQUENCE";
    EXPECT_EQ(dynamicType(message.set_slot()), typeid(LGCP::Message::Slot)) << "an optional field made on inclusion";
    LGCP::Command& command = message.set_pdu().select_command();
    EXPECT_EQ(dynamicType(command), typeid(LGCP::Command)) << "an alternative made by its selection";
    EXPECT_EQ(dynamicType(command.select_testBpc()), typeid(LGCP::BpcTestParams));
    // Cloning the selected alternative through the base pointer still yields the generated class.
    std::unique_ptr<ASN1::AbstractData> alternativeCopy(command.getSelection()->clone());
    EXPECT_EQ(dynamicType(*alternativeCopy), typeid(LGCP::BpcTestParams));

    std::unique_ptr<ASN1::AbstractData> made(ASN1::AbstractData::create(&LGCP::Message::theInfo));
    EXPECT_EQ(dynamicType(*made), typeid(LGCP::Message)) << "a value a decoder makes from the top-level record";

    std::unique_ptr<LGCP::Message> copy(message.clone());
    EXPECT_EQ(dynamicType(*copy), typeid(LGCP::Message));
    EXPECT_EQ(dynamicType(copy->get_pdu().get_command().get_testBpc()), typeid(LGCP::BpcTestParams));
    EXPECT_EQ(*copy, message);

    LGCP::ToneList list;
    list.set_tones().push_back(LGCP::DualTone(350, 440));
    // resize adds a default element, which must also be a DualTone.
    list.set_tones().resize(2);
    EXPECT_EQ(dynamicType(list.get_tones()), typeid(LGCP::ToneList::Tones));
    EXPECT_EQ(dynamicType(list.get_tones()[0]), typeid(LGCP::DualTone));
    EXPECT_EQ(dynamicType(list.get_tones()[1]), typeid(LGCP::DualTone)) << "an element made by resize";
    EXPECT_EQ(list.get_tones()[0].get_f1().getValue(), 350u);
}

TEST(Asn1GeneratedClasses, RuntimeRefinementsKeepTheirClassWhenCloned)
{
    ASN1::IA5String text("abc");
    // Calling the base-qualified clone still produces an IA5String bearing IA5String's own record.
    std::unique_ptr<ASN1::AbstractData> textCopy(text.AbstractData::clone());
    EXPECT_EQ(dynamicType(*textCopy), typeid(ASN1::IA5String));
    EXPECT_EQ(textCopy->info(), &ASN1::IA5String::theInfo);

    static ASN1::IntegerWithNamedNumber::NameEntry const names[] = {{1, "one"}};
    static ASN1::IntegerWithNamedNumber::InfoType const namedInfo = {
        {{&ASN1::IntegerWithNamedNumber::create, 2}, ASN1::Unconstrained, 0, 0xffffffffu}, names, 1};
    ASN1::IntegerWithNamedNumber named(1, &namedInfo);
    std::unique_ptr<ASN1::AbstractData> namedCopy(named.AbstractData::clone());
    EXPECT_EQ(dynamicType(*namedCopy), typeid(ASN1::IntegerWithNamedNumber)) << "so that it still prints its name";

    static ASN1::TypeConstrainedOpenData::InfoType const openInfo = {
        {&ASN1::TypeConstrainedOpenData::create, 0}, &ASN1::BOOLEAN::theInfo};
    // The record's create builds a TypeConstrainedOpenData whose held value, after cloning, is a
    // BOOLEAN as named in the record.
    std::unique_ptr<ASN1::AbstractData> open(ASN1::AbstractData::create(&openInfo));
    std::unique_ptr<ASN1::AbstractData> openCopy(open->clone());
    EXPECT_EQ(dynamicType(*openCopy), typeid(ASN1::TypeConstrainedOpenData)) << "so that decoders still read it in place";
    EXPECT_EQ(dynamicType(static_cast<ASN1::OpenData&>(*openCopy).get_data()), typeid(ASN1::BOOLEAN));
}

TEST(Asn1Values, CreateWithoutARecordGivesNothing)
{
    EXPECT_EQ(ASN1::AbstractData::create(nullptr), nullptr);
}

} // namespace
