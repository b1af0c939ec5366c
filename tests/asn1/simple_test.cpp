/*
 * Google Test cases check the default values, ordering, equality and validity checks of NULL,
 * BOOLEAN, INTEGER, ENUMERATED and IntegerWithNamedNumber. Each test builds its constraint records
 * inline as static tables. Much of the file checks that the sign of the lower bound decides
 * whether the stored 32-bit value is read as signed or unsigned, and how extensibility loosens
 * validity.
 */
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "asn1/asn1.h"

namespace {

using SignedByte = ASN1::Constrained_INTEGER<2, -128, 127>;
using Slot = ASN1::Constrained_INTEGER<2, 0, 1023>;
using Word = ASN1::Constrained_INTEGER<2, 0, 4294967295u>;
using ExtensibleSlot = ASN1::Constrained_INTEGER<3, 0, 1023>;

TEST(Asn1SimpleTypes, NewValuesHoldFalseOrZero)
{
    EXPECT_FALSE(ASN1::BOOLEAN());
    EXPECT_EQ(ASN1::INTEGER().getValue(), 0);
    EXPECT_EQ(Slot().getValue(), 0u);
    static ASN1::NameEntry const names[] = {{0, "a"}, {1, "b"}};
    // Record with extendable false, maximum 1 and the two names.
    static ASN1::ENUMERATED::InfoType const info = {{&ASN1::ENUMERATED::create, 10}, false, 1, names, std::size(names)};
    EXPECT_EQ(ASN1::ENUMERATED(&info).asInt(), 0);
}

TEST(Asn1SimpleTypes, NullAndBooleanOrder)
{
    EXPECT_EQ(ASN1::Null(), ASN1::Null());
    ASN1::BOOLEAN no(false, &ASN1::BOOLEAN::theInfo);
    ASN1::BOOLEAN yes(true, &ASN1::BOOLEAN::theInfo);
    EXPECT_LT(no.compare(yes), 0);
    EXPECT_GT(yes.compare(no), 0);
    EXPECT_EQ(yes, ASN1::BOOLEAN(true, &ASN1::BOOLEAN::theInfo));
}

// The sign of the lower bound decides how the 32-bit value reads.
TEST(Asn1Integer, RangeChecksReadTheValueByTheSignOfTheLowerBound)
{
    struct Case {
        ASN1::ConstrainedObject::InfoType const* info;
        int value;
        bool strictlyValid, valid;
    };
    // Word stores 3000000000 in an int, yet it is valid because a zero lower bound reads it
    // unsigned. ExtensibleSlot's 1024 fails only the strict check.
    Case const cases[] = {
        {&ASN1::INTEGER::theInfo, -1, true, true},
        {&ASN1::INTEGER::theInfo, -2147483647 - 1, true, true},
        {&Word::theInfo, static_cast<int>(3000000000u), true, true},
        {&SignedByte::theInfo, -1, true, true},
        {&SignedByte::theInfo, -128, true, true},
        {&SignedByte::theInfo, 127, true, true},
        {&SignedByte::theInfo, 200, false, false},
        {&SignedByte::theInfo, -129, false, false},
        {&Slot::theInfo, 1023, true, true},
        {&Slot::theInfo, 1024, false, false},
        {&Slot::theInfo, -1, false, false},
        {&ExtensibleSlot::theInfo, 1024, false, true},
    };
    for (Case const& c : cases) {
        ASN1::INTEGER v(c.value, c.info);
        EXPECT_EQ(v.isStrictValid(), c.strictlyValid) << c.value << " in " << c.info->lowerLimit;
        EXPECT_EQ(v.isValid(), c.valid) << c.value << " in " << c.info->lowerLimit;
        // Both spellings of the strict check must give the same answer.
        EXPECT_EQ(v.isStrictlyValid(), c.strictlyValid) << "through the checker";
    }
}

TEST(Asn1Integer, ComparesByTheSignOfTheLowerBound)
{
    ASN1::INTEGER minusOne(-1, &ASN1::INTEGER::theInfo);
    ASN1::INTEGER five(5, &ASN1::INTEGER::theInfo);
    // Unconstrained, -1 reads as 0xFFFFFFFF and so sorts above 5.
    EXPECT_GT(minusOne.compare(five), 0) << "unconstrained values read as unsigned";
    EXPECT_LT(five.compare(minusOne), 0);

    ASN1::INTEGER signedMinusOne(-1, &SignedByte::theInfo);
    ASN1::INTEGER signedFive(5, &SignedByte::theInfo);
    EXPECT_LT(signedMinusOne.compare(signedFive), 0);
    EXPECT_EQ(signedFive.compare(ASN1::INTEGER(5, &SignedByte::theInfo)), 0);
}

TEST(Asn1Integer, EqualityIgnoresTheRecords)
{
    // Values with different records compare equal when the numbers match.
    EXPECT_TRUE(ASN1::INTEGER(7, &ASN1::INTEGER::theInfo) == ASN1::INTEGER(7, &ASN1::Constrained_INTEGER<2, 0, 7>::theInfo));
    Slot slot;
    slot = 1023u;
    EXPECT_EQ(slot.getValue(), 1023u);
    EXPECT_EQ(slot.info(), &Slot::theInfo);
    // Adding to a constrained integer yields its unsigned value.
    EXPECT_EQ((3u + ASN1::Constrained_INTEGER<2, 0, 127>()), 3u);
}

// StandbyState ::= ENUMERATED { initial(0), learn(1), listen(2), speak(4), standby(8), active(16), ... }
ASN1::NameEntry const standbyNames[] = {{0, "initial"}, {1, "learn"}, {4, "speak"}, {8, "standby"}, {16, "active"}};
// Maximum 16 with five named entries, so 2 has no entry here.
ASN1::ENUMERATED::InfoType const standbyInfo = {{&ASN1::ENUMERATED::create, 10}, false, 16, standbyNames, std::size(standbyNames)};
ASN1::ENUMERATED::InfoType const extensibleStandbyInfo = {{&ASN1::ENUMERATED::create, 10}, true, 16, standbyNames, std::size(standbyNames)};

TEST(Asn1Enumerated, NamesAreFoundByIndexingTheTableWithTheValue)
{
    struct Case { int value; char const* name; };
    // Values without an entry, out of range or negative, give a null name.
    for (Case c : {Case{0, "initial"}, {8, "standby"}, {16, "active"}, {5, nullptr}, {2, nullptr}, {-1, nullptr},
                   {17, nullptr}}) {
        ASN1::ENUMERATED v(&standbyInfo);
        v.setFromInt(c.value);
        if (c.name)
            EXPECT_STREQ(v.getName(), c.name) << c.value;
        else
            EXPECT_EQ(v.getName(), nullptr) << c.value;
    }
}

// An unknown name sets the value to maximum+1, here 17.
TEST(Asn1Enumerated, SetFromNameFindsTheNumberOrGoesBeyondTheMaximum)
{
    ASN1::ENUMERATED v(&standbyInfo);
    EXPECT_TRUE(v.setFromName("standby"));
    EXPECT_EQ(v.asInt(), 8);
    EXPECT_FALSE(v.setFromName("sleeping"));
    EXPECT_EQ(v.asInt(), 17);
    EXPECT_FALSE(v.setFromName(""));
}

TEST(Asn1Enumerated, ValuesBeyondTheRootAreValidOnlyWhenExtensible)
{
    struct Case {
        ASN1::ENUMERATED::InfoType const* info;
        int value;
        bool strictlyValid, valid;
    };
    // With a maximum of 16, only a value above it fails, and 17 passes the loose check only in the
    // extendable record.
    for (Case c : {Case{&standbyInfo, 16, true, true}, {&standbyInfo, 17, false, false},
                   {&extensibleStandbyInfo, 17, false, true}, {&standbyInfo, -1, true, true},
                   {&standbyInfo, 5, true, true}}) {
        ASN1::ENUMERATED v(c.info);
        v.setFromInt(c.value);
        EXPECT_EQ(v.isStrictlyValid(), c.strictlyValid) << c.value;
        EXPECT_EQ(v.isValid(), c.valid) << c.value;
    }
}

TEST(Asn1Enumerated, AssignmentCopiesTheValueAndKeepsTheRecord)
{
    ASN1::ENUMERATED a(&standbyInfo);
    ASN1::ENUMERATED b(&extensibleStandbyInfo);
    b.setFromInt(4);
    // Assignment takes the number but keeps a's own record, and compare ignores the record.
    a = b;
    EXPECT_EQ(a.asInt(), 4);
    EXPECT_EQ(a.info(), &standbyInfo);
    EXPECT_EQ(a.compare(b), 0);
}

TEST(Asn1IntegerWithNamedNumber, NamesFollowTheSortedEntries)
{
    // Entries are sorted ascending. On a miss such as 8, -6 or 101, getName returns false and
    // leaves the string as it was.
    static ASN1::IntegerWithNamedNumber::NameEntry const entries[] = {{-5, "low"}, {0, "zero"}, {7, "seven"}, {100, "high"}};
    static ASN1::IntegerWithNamedNumber::InfoType const info = {
        {{&ASN1::IntegerWithNamedNumber::create, 2}, ASN1::Unconstrained, 0, 0xffffffffu}, entries, 4};
    struct Case { int value; char const* name; };
    for (Case c : {Case{-5, "low"}, {0, "zero"}, {7, "seven"}, {100, "high"}, {8, nullptr}, {-6, nullptr},
                   {101, nullptr}}) {
        ASN1::IntegerWithNamedNumber v(c.value, &info);
        std::string name = "untouched";
        EXPECT_EQ(v.getName(name), c.name != nullptr) << c.value;
        EXPECT_EQ(name, c.name ? c.name : "untouched");
    }
    ASN1::IntegerWithNamedNumber v(3, &info);
    EXPECT_TRUE(v.setFromName("high"));
    EXPECT_EQ(v.getValue(), 100);
    // A failed lookup leaves the value at 100, whereas ENUMERATED moves to maximum+1.
    EXPECT_FALSE(v.setFromName("none"));
    EXPECT_EQ(v.getValue(), 100);
}

} // namespace
