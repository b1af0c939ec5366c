/*
 * Exercises SEQUENCE, CHOICE and SEQUENCE_OF, and the BitMap that records which optional fields
 * and extension additions a SEQUENCE holds. Generated LGCP types supply realistic values, while
 * InfoType records built here describe wider or tagged shapes. Tracked, an INTEGER that counts its
 * live objects and can throw on copy, shows whether containers delete what they drop. It also
 * shows whether a failed assignment leaves objects behind. The checks cover presence, copying,
 * comparison order, selection and validity.
 */
#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "asn1/asn1.h"
#include "tests/asn1/lgcp_fixture.h"

namespace {

using namespace asn1test;
using Info = ASN1::AbstractData::InfoType;

// An INTEGER that counts its live objects and can be made to fail on copy,
// to see what the containers delete and what a failed copy leaves.
class Tracked : public ASN1::Typed<Tracked, ASN1::INTEGER> {
public:
    static const ASN1::ConstrainedObject::InfoType theInfo;
    static int live;
    static bool failCopies;

    Tracked() : Typed(&theInfo) { ++live; }
    // live is raised only after the failCopies check. A refused copy never runs ~Tracked, so the
    // count stays as it was and reveals whether a container destroyed its partial copies.
    Tracked(Tracked const& other) : Typed(other)
    {
        if (failCopies)
            throw std::runtime_error("copy refused");
        ++live;
    }
    ~Tracked() override { --live; }
};
// Tracked::create lets containers that build fields from this info make Tracked objects; 2 is
// INTEGER's universal tag.
const ASN1::ConstrainedObject::InfoType Tracked::theInfo = {{&Tracked::create, 2}, ASN1::Unconstrained, 0, 0xffffffffu};
int Tracked::live = 0;
bool Tracked::failCopies = false;

using TrackedList = ASN1::SEQUENCE_OF<Tracked>;
using IntegerList = ASN1::SEQUENCE_OF<ASN1::INTEGER>;

// Builds the list by pushing a copy of an INTEGER for each number, in order.
IntegerList integers(std::vector<int> const& values)
{
    IntegerList list;
    for (int v : values)
        list.push_back(ASN1::INTEGER(v, &ASN1::INTEGER::theInfo));
    return list;
}

// Like TermParams: six root fields, all optional, and thirteen extension additions.
Info const* const wideFieldInfos[19] = {
    &ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo,
    &ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo,
    &ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo,
    &ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo,
    &ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo, &ASN1::INTEGER::theInfo};
// Only the six root fields are listed; the other thirteen entries are zero-initialised, the id
// that extension fields carry in the other records.
int const wideFieldIds[19] = {0, 1, 2, 3, 4, 5};
char const* const wideFieldNames[19] = {"r0", "r1", "r2", "r3", "r4", "r5", "e0", "e1", "e2", "e3",
                                        "e4", "e5", "e6", "e7", "e8", "e9", "e10", "e11", "e12"};
// Six root fields, thirteen additions and six optional fields: indices 0 to 5 are root and 6 to 18
// additions, the numbering the tests pass to includeOptionalField.
constexpr ASN1::SEQUENCE::InfoType wideInfo = {
    {&ASN1::SEQUENCE::create, 16}, true, wideFieldInfos, wideFieldIds, 6, 13, 6, nullptr, nullptr, wideFieldNames,
    nullptr};

// Message's optional seq and slot start absent with no field object, and pdu is present with no
// selection (-1). The optional map has one bit per optional field; the extension map has none.
TEST(Asn1Sequence, ANewValueHoldsOnlyItsMandatoryFields)
{
    LGCP::Message message;
    EXPECT_EQ(message.getField(0), nullptr);
    EXPECT_EQ(message.getField(1), nullptr);
    EXPECT_FALSE(message.seq_isPresent());
    EXPECT_FALSE(message.slot_isPresent());
    EXPECT_EQ(message.get_pdu().currentSelection(), -1);
    EXPECT_EQ(message.extensionMap().size(), 0u);
    EXPECT_EQ(message.optionalMap().size(), 2u);
}

TEST(Asn1Sequence, AnOmittedFieldKeepsItsValueForTheNextInclusion)
{
    LGCP::Message message;
    // omit_slot clears the presence bit but keeps the INTEGER, so set_slot() with no argument
    // includes the field again and returns the old 5.
    message.set_slot(5);
    message.omit_slot();
    EXPECT_FALSE(message.slot_isPresent());
    EXPECT_EQ(message.set_slot().getValue(), 5u);
    EXPECT_TRUE(message.slot_isPresent());
}

TEST(Asn1Sequence, TheExtensionMapGrowsToTheHighestIncludedAddition)
{
    // Field 18 is the thirteenth and last addition, so the map grows to 13 bits at once; additions
    // 6 to 17 stay absent, and field 17 has no object.
    ASN1::SEQUENCE s(&wideInfo);
    s.includeOptionalField(18, 18);
    EXPECT_EQ(s.extensionMap().size(), 13u);
    for (unsigned bit = 6; bit < 18; ++bit)
        EXPECT_FALSE(s.hasOptionalField(bit)) << bit;
    EXPECT_TRUE(s.hasOptionalField(18));
    EXPECT_NE(s.getField(18), nullptr);
    EXPECT_EQ(s.getField(17), nullptr);

    // Field 7 already lies within the map, so its size stays 13.
    s.includeOptionalField(7, 7);
    EXPECT_EQ(s.extensionMap().size(), 13u) << "a lower addition does not shrink the map";
}

TEST(Asn1Sequence, ExtensionDefaultsAndTagModesComeFromTheRecord)
{
    // { a INTEGER, ..., x BOOLEAN, y BOOLEAN } with y present in a new value
    // and each field written with its own type's tag.
    static Info const* const infos[] = {&ASN1::INTEGER::theInfo, &ASN1::BOOLEAN::theInfo, &ASN1::BOOLEAN::theInfo};
    static int const ids[] = {-1, 0, 0};
    // The defaults byte sets which additions a new value includes: y starts included with an
    // object, and x starts absent.
    static unsigned char const defaults[] = {0x40};
    static char const* const names[] = {"a", "x", "y"};
    static ASN1::SEQUENCE::InfoType const info = {
        {&ASN1::SEQUENCE::create, 16}, true, infos, ids, 1, 2, 0, defaults, &ASN1::SEQUENCE::defaultTag, names, nullptr};
    ASN1::SEQUENCE s(&info);
    EXPECT_EQ(s.extensionMap().size(), 2u);
    EXPECT_FALSE(s.hasOptionalField(0));
    EXPECT_TRUE(s.hasOptionalField(1));
    EXPECT_EQ(s.getField(1), nullptr);
    EXPECT_NE(s.getField(2), nullptr);
    EXPECT_EQ(s.tagMode(), 2);
    EXPECT_EQ(s.getFieldTag(2), 1u);

    LGCP::Message automatic;
    EXPECT_EQ(automatic.tagMode(), 0);
    EXPECT_EQ(automatic.getFieldTag(2), 0x800002u);
}

TEST(Asn1Sequence, IndicesBeyondBothMapsAreAbsentAndIgnored)
{
    // Including addition 8 sizes the map to 3 bits for additions 6 to 8. Indices 9 and 400 lie
    // past it and read as absent, and removing 400 changes nothing.
    ASN1::SEQUENCE s(&wideInfo);
    s.includeOptionalField(8, 8);
    EXPECT_FALSE(s.hasOptionalField(9));
    EXPECT_FALSE(s.hasOptionalField(400));
    s.removeOptionalField(400);
    EXPECT_EQ(s.extensionMap().size(), 3u);
    EXPECT_TRUE(s.hasOptionalField(8));
}

TEST(Asn1Sequence, AShrunkBitMapForgetsItsDroppedBits)
{
    // Shrinking to 5 drops bit 9 for good: regrowing adds zero bits, not the old ones. set(16) on
    // a 16-bit map is out of range. Bits fill each octet from the high end, so bit 3 alone gives
    // 0x10.
    ASN1::SEQUENCE::BitMap map;
    map.resize(10);
    map.set(9);
    map.set(3);
    map.resize(5);
    map.resize(16);
    EXPECT_TRUE(map[3]);
    EXPECT_FALSE(map[9]);
    map.set(16);  // beyond the size: nothing happens
    EXPECT_FALSE(map[16]);
    EXPECT_EQ(map.data()[0], 0x10);
}

TEST(Asn1Sequence, ABitMapKeepsItsBitsAcrossTheSizeHeldInPlace)
{
    // Small maps live inside the value, large ones on the heap; a resize
    // across the line keeps what stays and forgets what is dropped.
    ASN1::SEQUENCE::BitMap map;
    // copy is taken at 130 bits with 0, 59 and 129 set. map then shrinks to 40, losing 59, and
    // regrows with zeros above bit 39, so only bit 0 keeps any() true. swap exchanges whole maps,
    // sizes included.
    map.resize(60);
    map.set(0);
    map.set(59);
    map.resize(130);
    map.set(129);
    EXPECT_TRUE(map[0] && map[59] && map[129]);
    ASN1::SEQUENCE::BitMap copy = map;
    map.resize(40);
    EXPECT_TRUE(map[0]);
    EXPECT_FALSE(map[59]);
    map.resize(130);
    EXPECT_FALSE(map[59] || map[129]);
    EXPECT_TRUE(map.any());
    map.swap(copy);
    EXPECT_TRUE(map[59] && map[129]);
    EXPECT_FALSE(copy[59]);
    EXPECT_EQ(copy.size(), 130u);
}

TEST(Asn1Sequence, CopiesAreDeepAndKeepValuesOfAbsentFields)
{
    // seq is set and then omitted, so its object exists but is absent. The copy must carry a
    // distinct object with the same 9, and a distinct CHOICE value too.
    LGCP::Message message;
    message.set_seq(9);
    message.omit_seq();
    message.set_pdu().select_command().select_connect(17);

    LGCP::Message copy(message);
    EXPECT_FALSE(copy.seq_isPresent());
    ASSERT_NE(copy.getField(0), nullptr);
    EXPECT_NE(copy.getField(0), message.getField(0));
    EXPECT_EQ(copy.get_seq().getValue(), 9);
    EXPECT_NE(copy.get_pdu().getSelection(), message.get_pdu().getSelection());
    EXPECT_EQ(copy, message);

    // Changing the original afterwards must leave the copy as it was, which holds only if the copy
    // shares no field objects.
    message.set_pdu().select_command().select_connect(18);
    EXPECT_NE(copy, message);
}

TEST(Asn1Sequence, AFailedAssignmentLeavesTheTargetUnchanged)
{
    // Two mandatory Tracked fields, so assigning copies Tracked objects and can be made to throw.
    static Info const* const fieldInfos[] = {&Tracked::theInfo, &Tracked::theInfo};
    static int const fieldIds[] = {-1, -1};
    static char const* const names[] = {"a", "b"};
    static ASN1::SEQUENCE::InfoType const info = {
        {&ASN1::SEQUENCE::create, 16}, false, fieldInfos, fieldIds, 2, 0, 0, nullptr, nullptr, names, nullptr};

    ASN1::SEQUENCE target(&info);
    ASN1::SEQUENCE source(&info);
    ASN1::value_cast<Tracked>(*target.getField(0)).setValue(1);
    ASN1::value_cast<Tracked>(*source.getField(0)).setValue(2);
    int const liveBefore = Tracked::live;

    Tracked::failCopies = true;
    // With copies refused, the assignment throws. target must still hold 1 and live must match its
    // earlier count, so no Tracked object is left over.
    EXPECT_THROW(target = source, std::runtime_error);
    Tracked::failCopies = false;
    EXPECT_EQ(ASN1::value_cast<Tracked>(*target.getField(0)).getValue(), 1);
    EXPECT_EQ(Tracked::live, liveBefore);
}

// Two new wide values compare equal, and an included field orders after the same field absent.
// Once both hold field 2, the first difference decides: e0 is 1 against 2, though both also
// include e12 with equal values.
TEST(Asn1Sequence, ComparesFieldByFieldWithPresentAfterAbsent)
{
    ASN1::SEQUENCE a(&wideInfo);
    ASN1::SEQUENCE b(&wideInfo);
    EXPECT_EQ(a, b);

    a.includeOptionalField(2, 2);
    EXPECT_GT(a.compare(b), 0) << "present orders after absent";
    EXPECT_LT(b.compare(a), 0);
    b.includeOptionalField(2, 2);
    EXPECT_EQ(a, b);

    // Differ in the first extension, agree in the last one.
    a.includeOptionalField(6, 6);
    b.includeOptionalField(6, 6);
    ASN1::value_cast<ASN1::INTEGER>(*a.getField(6)) = 1;
    ASN1::value_cast<ASN1::INTEGER>(*b.getField(6)) = 2;
    a.includeOptionalField(18, 18);
    b.includeOptionalField(18, 18);
    EXPECT_LT(a.compare(b), 0);
    EXPECT_NE(a, b);
}

TEST(Asn1Choice, SelectingKeepsOrReplacesTheValue)
{
    // Selecting connect again keeps the same object, while selecting alternative 0 makes a new
    // one. Command has no alternative 15, so select fails and records the unknown selection -2
    // with no value.
    LGCP::Command command;
    command.select_connect(5);
    ASN1::AbstractData const* value = command.getSelection();
    EXPECT_TRUE(command.select(LGCP::Command::connect::id));
    EXPECT_EQ(command.getSelection(), value) << "the selected alternative keeps its value";

    EXPECT_TRUE(command.select(0));
    EXPECT_EQ(command.currentSelection(), 0);
    EXPECT_NE(command.getSelection(), nullptr);

    EXPECT_FALSE(command.select(15));
    EXPECT_EQ(command.currentSelection(), -2);
    EXPECT_TRUE(command.isUnknownSelection());
    EXPECT_EQ(command.getSelection(), nullptr);
}

TEST(Asn1Choice, GeneratedSelectorsStartAfresh)
{
    // With an argument, select_response stores that Response. With none, it resets to a new
    // Response with no selection rather than keeping the error.
    LGCP::PDU pdu;
    pdu.select_response(LGCP::Response(LGCP::Response::error::id, LGCP::ErrorCause::invalidSlot));
    EXPECT_EQ(pdu.get_response().get_error(), LGCP::ErrorCause::invalidSlot);
    pdu.select_response();
    EXPECT_EQ(pdu.get_response().currentSelection(), -1);
}

TEST(Asn1Choice, NothingSelectedOrdersFirst)
{
    // No selection orders before any selection, and two unknown selections compare equal though
    // made from 20 and 21. The same alternative compares by value.
    LGCP::Command none;
    LGCP::Command alsoNone;
    LGCP::Command query;
    query.select(0);
    EXPECT_EQ(none, alsoNone);
    EXPECT_LT(none.compare(query), 0);
    EXPECT_GT(query.compare(none), 0);

    LGCP::Command unknown;
    unknown.select(20);
    LGCP::Command alsoUnknown;
    alsoUnknown.select(21);
    EXPECT_EQ(unknown, alsoUnknown);

    LGCP::Command connect1;
    connect1.select_connect(1);
    LGCP::Command connect2;
    connect2.select_connect(2);
    EXPECT_LT(connect1.compare(connect2), 0);
}

TEST(Asn1Choice, ValidityDependsOnTheSelection)
{
    // The record lists 2 root alternatives out of 3 in all, so x, index 2, is an extension
    // addition.
    static Info const* const infos[] = {&ASN1::Null::theInfo, &ASN1::Null::theInfo, &ASN1::Null::theInfo};
    static char const* const names[] = {"a", "b", "x"};
    static ASN1::CHOICE::InfoType const extensible = {
        {&ASN1::CHOICE::create, 0}, true, infos, 2, 3, nullptr, names, nullptr};
    static ASN1::CHOICE::InfoType const closed = {
        {&ASN1::CHOICE::create, 0}, false, infos, 2, 3, nullptr, names, nullptr};
    struct Case {
        ASN1::CHOICE::InfoType const* info;
        int selection;
        bool valid, strictlyValid;
    };
    // An addition is valid only in the extensible CHOICE and is never strictly valid. No selection
    // (-1) and an index past the alternatives (7) are invalid in both senses.
    for (Case c : {Case{&extensible, 1, true, true}, {&extensible, 2, true, false}, {&closed, 2, false, false},
                   {&extensible, -1, false, false}, {&extensible, 7, false, false}}) {
        ASN1::CHOICE choice(c.info);
        if (c.selection >= 0)
            choice.select(c.selection);
        EXPECT_EQ(choice.isValid(), c.valid) << c.selection;
        EXPECT_EQ(choice.isStrictlyValid(), c.strictlyValid) << c.selection;
    }
}

TEST(Asn1Choice, SetIdFindsTheAlternativeOfATag)
{
    // CHOICE { a [APPLICATION 3] NULL, b [5] NULL, c [PRIVATE 1] NULL }; tags sorted ascending.
    static Info const* const infos[] = {&ASN1::Null::theInfo, &ASN1::Null::theInfo, &ASN1::Null::theInfo};
    // Each tag holds the class in the top byte (0x40 application, 0x80 context, 0xC0 private) and
    // the number below; setID takes the number and the class separately.
    static unsigned const tags[] = {0x400003, 0x800005, 0xC00001};
    static char const* const names[] = {"a", "b", "c"};
    static ASN1::CHOICE::InfoType const tagged = {
        {&ASN1::CHOICE::create, 0}, false, infos, 3, 3, tags, names, nullptr};

    struct Case { unsigned number, tagClass; int selection; };
    // Number and class must both match: [APPLICATION 5] and [4] match no alternative and leave -2.
    for (Case c : {Case{3, 0x40, 0}, {5, 0x80, 1}, {1, 0xC0, 2}, {5, 0x40, -2}, {4, 0x80, -2}}) {
        ASN1::CHOICE choice(&tagged);
        EXPECT_EQ(choice.setID(c.number, c.tagClass), c.selection >= 0);
        EXPECT_EQ(choice.currentSelection(), c.selection);
    }

    // PDU's alternatives take automatic context tags, so [1] selects index 1 and getSelectionTag
    // gives 0x800001; [3] matches none.
    ASN1::CHOICE automatic(&LGCP::PDU::theInfo);
    EXPECT_TRUE(automatic.setID(1, 0x80));
    EXPECT_EQ(automatic.getSelectionTag(), 0x800001u);
    EXPECT_FALSE(automatic.setID(3, 0x80));
}

TEST(Asn1SequenceOf, ComparesElementWiseThenByLength)
{
    // Elements decide first and length only on a tie: {1, 3} sorts after {1, 2, 5} though shorter,
    // and {} sorts before {0}. compare's result is reduced to -1, 0 or 1 before checking.
    struct Case { std::vector<int> a, b; int sign; };
    for (Case const& c : {Case{{1, 2}, {1, 2, 3}, -1}, {{1, 3}, {1, 2, 5}, 1}, {{}, {}, 0}, {{4}, {4}, 0},
                          {{}, {0}, -1}}) {
        int const r = integers(c.a).compare(integers(c.b));
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
    }
}

TEST(Asn1SequenceOf, ResizeAndAssignmentDeleteWhatTheyDrop)
{
    // Counts are taken relative to liveBefore because other tests also create Tracked objects.
    int const liveBefore = Tracked::live;
    {
        TrackedList list;
        list.resize(1);
        list[0].setValue(7);
        list.resize(3);
        EXPECT_EQ(list.size(), 3u);
        EXPECT_EQ(list[0].getValue(), 7);
        EXPECT_EQ(list[2].getValue(), 0);
        EXPECT_EQ(Tracked::live, liveBefore + 3);

        TrackedList five;
        five.resize(5);
        TrackedList two;
        two.resize(2);
        // Assigning two over five deletes five's surplus and copies two's elements: list 3 + five
        // 2 + two 2 = 7 live.
        five = two;
        EXPECT_EQ(five.size(), 2u);
        EXPECT_EQ(Tracked::live, liveBefore + 3 + 2 + 2);

        // Emptying list deletes its 3, leaving 4; leaving the block deletes the rest.
        list.resize(0);
        EXPECT_TRUE(list.empty());
        EXPECT_EQ(Tracked::live, liveBefore + 4);
    }
    EXPECT_EQ(Tracked::live, liveBefore);
}

TEST(Asn1SequenceOf, TypedOperationsCopyAndErase)
{
    // push_back of an object stores a copy, so changing four afterwards leaves list[3] at 4. erase
    // returns an iterator to the element after the one removed, and insert through
    // SEQUENCE_OF_Base's begin puts two 9s at the front.
    IntegerList list = integers({1, 2, 3});
    ASN1::INTEGER four(4, &ASN1::INTEGER::theInfo);
    list.push_back(four);
    four = 40;
    EXPECT_EQ(list[3].getValue(), 4) << "push_back stores a copy";

    auto next = list.erase(list.begin());
    EXPECT_EQ(next->getValue(), 2);
    EXPECT_EQ(list.size(), 3u);

    list.insert(list.SEQUENCE_OF_Base::begin(), 2, ASN1::INTEGER(9, &ASN1::INTEGER::theInfo));
    std::vector<int> seen;
    for (ASN1::INTEGER const& v : static_cast<IntegerList const&>(list))
        seen.push_back(v.getValue());
    EXPECT_EQ(seen, (std::vector<int>{9, 9, 2, 3, 4}));

    IntegerList copy(list);
    EXPECT_EQ(copy, list);
    copy[0] = 1;
    EXPECT_NE(copy, list);
}

TEST(Asn1SequenceOf, ValidityFollowsTheSizeConstraint)
{
    using Bounded = ASN1::SEQUENCE_OF<ASN1::INTEGER, ASN1::SizeConstraint<2, 1, 2>>;
    using Extensible = ASN1::SEQUENCE_OF<ASN1::INTEGER, ASN1::SizeConstraint<3, 1, 2>>;
    // Both lists allow 1 to 2 elements. Only Extensible's constraint admits 3, as valid but not
    // strictly valid, and 0 fails both.
    struct Case { unsigned count; bool bounded, extensibleValid, extensibleStrict; };
    for (Case c : {Case{0, false, false, false}, {1, true, true, true}, {2, true, true, true}, {3, false, true, false}}) {
        Bounded bounded;
        bounded.resize(c.count);
        Extensible extensible;
        extensible.resize(c.count);
        EXPECT_EQ(bounded.isValid(), c.bounded) << c.count;
        EXPECT_EQ(bounded.isStrictlyValid(), c.bounded) << c.count;
        EXPECT_EQ(extensible.isValid(), c.extensibleValid) << c.count;
        EXPECT_EQ(extensible.isStrictlyValid(), c.extensibleStrict) << c.count;
    }

    IntegerList withInvalidElement;
    // 2000 breaks the element's own constraint, and the list's isValid checks its elements as well
    // as its size.
    withInvalidElement.push_back(new ASN1::INTEGER(2000, &ASN1::Constrained_INTEGER<2, 0, 1023>::theInfo));
    EXPECT_FALSE(withInvalidElement.isValid());
}

} // namespace
