/*
 * Tests how FramerDataHolder reads framer status reports. Each test builds a holder from a framer
 * number and a path, feeds it report text as octets, then checks the parsed fields and whether the
 * call reported a change. The cases pin down the parsing rules. A key counts wherever it sits in a
 * line, and the last line with a key wins. Reading stops at a zero octet or at the length given. A
 * slip count may be signed and is clamped to the 32-bit maximum. The carrier follows only the
 * state text.
 */
#include "monitoring/framer_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The keys as the report writes them, padded up to the colon; each case appends its value text to
// one of them.
const std::string state = "Current state           : ";
const std::string signal = "Loss of Signal          : ";
const std::string alignment = "Loss of Frame Alignment : ";
const std::string slipNegative = "Receive Slip Negative   : ";
const std::string slipPositive = "Receive Slip Positive   : ";

// Copies the text into an octet vector for the vector overload and passes on its result, which
// says whether any field changed.
bool feed(FramerDataHolder& framer, const std::string& text)
{
    std::vector<unsigned char> octets(text.begin(), text.end());
    return framer.setFramerStatus(octets);
}

// Bundles the six getters so one helper can compare them all; braced values in the cases list them
// in this member order.
struct Fields {
    bool carrier;
    std::string stateText;
    bool lossOfSignal;
    bool lossOfFrameAlignment;
    int slipNegative;
    int slipPositive;
};

Fields fieldsOf(const FramerDataHolder& framer)
{
    return Fields{framer.carrier(), framer.stateText(), framer.lossOfSignal(), framer.lossOfFrameAlignment(),
                  framer.slipNegative(), framer.slipPositive()};
}

void expectFields(const FramerDataHolder& framer, const Fields& want)
{
    Fields got = fieldsOf(framer);
    EXPECT_EQ(got.carrier, want.carrier);
    EXPECT_EQ(got.stateText, want.stateText);
    EXPECT_EQ(got.lossOfSignal, want.lossOfSignal);
    EXPECT_EQ(got.lossOfFrameAlignment, want.lossOfFrameAlignment);
    EXPECT_EQ(got.slipNegative, want.slipNegative);
    EXPECT_EQ(got.slipPositive, want.slipPositive);
}

// What a fresh holder reports: state "absent", no carrier, both losses set and both slip counts 0.
// Feeding these same values reports no change.
const Fields initial{false, "absent", true, true, 0, 0};

TEST(FramerStatus, StartsAbsentWithBothLossesReported)
{
    // The number and path are only stored here and read back unchanged.
    FramerDataHolder framer(3, "/proc/driver/hdlc/peb22554/2");
    expectFields(framer, initial);
    EXPECT_EQ(framer.framerNumber(), 3);
    EXPECT_EQ(framer.statusPath(), "/proc/driver/hdlc/peb22554/2");
}

struct TextCase {
    const char* name;
    std::string text;
    bool changed;
    Fields after;
};

// Each parameter runs against its own fresh holder, so every case starts from initial.
class FramerText : public ::testing::TestWithParam<TextCase> {};

TEST_P(FramerText, ReadsEachKeyFromAFreshFramer)
{
    FramerDataHolder framer(1, "/proc/driver/hdlc/peb22554/0");
    EXPECT_EQ(feed(framer, GetParam().text), GetParam().changed);
    expectFields(framer, GetParam().after);
}

// The names become the test names. "yes" matches the initial loss of signal, so nothing changes;
// "yes " or "yes\r\n" is not read as yes, so the loss clears. 99999999999 clamps to 2147483647.
// After the zero octet the slip line is never read. The slip count is still 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, FramerText,
    ::testing::Values(
        TextCase{"NoCarrier", state + "No Carrier", true, {false, "No Carrier", true, true, 0, 0}},
        TextCase{"InSync", state + "In Sync\n", true, {true, "In Sync", true, true, 0, 0}},
        TextCase{"StateAsInitial", state + "absent", false, initial},
        TextCase{"SignalNo", signal + "no", true, {false, "absent", false, true, 0, 0}},
        TextCase{"SignalYes", signal + "yes", false, initial},
        TextCase{"SignalYesWithBlank", signal + "yes ", true, {false, "absent", false, true, 0, 0}},
        TextCase{"SignalYesWithReturn", signal + "yes\r\n", true, {false, "absent", false, true, 0, 0}},
        TextCase{"AlignmentNo", alignment + "NO", true, {false, "absent", true, false, 0, 0}},
        TextCase{"SlipPositive", slipPositive + "12", true, {false, "absent", true, true, 0, 12}},
        TextCase{"SlipPositiveNotANumber", slipPositive + "x", false, initial},
        TextCase{"SlipNegativeSignedWithBlanks", slipNegative + "  -7 slips", true, {false, "absent", true, true, -7, 0}},
        TextCase{"SlipBeyond32Bits", slipNegative + "99999999999", true, {false, "absent", true, true, 2147483647, 0}},
        TextCase{"KeyInsideALine", "  framer 0 " + state + "In Sync", true, {true, "In Sync", true, true, 0, 0}},
        TextCase{"LastLineOfAKeyWins", slipPositive + "1\n" + slipPositive + "2", true, {false, "absent", true, true, 0, 2}},
        TextCase{"StopsAtAZeroOctet", signal + "no" + std::string(1, '\0') + "\n" + slipPositive + "5", true,
                 {false, "absent", false, true, 0, 0}},
        TextCase{"NoKeys", "Framer PEB22554\nmode: E1\n", false, initial},
        TextCase{"Empty", "", false, initial},
        TextCase{"WholeReport",
                 "PEB22554 framer 0\n" + state + "In Sync\n" + signal + "no\n" + alignment + "no\n" + slipNegative +
                     "3\n" + slipPositive + "4\n",
                 true, {true, "In Sync", false, false, 3, 4}}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// The second feed finds every field equal to what the first set, so it reports false.
TEST(FramerStatus, TheSameTextAgainIsNoChange)
{
    FramerDataHolder framer(1, "/proc/driver/hdlc/peb22554/0");
    std::string report = state + "In Sync\n" + signal + "no\n" + slipPositive + "4\n";
    EXPECT_TRUE(feed(framer, report));
    EXPECT_FALSE(feed(framer, report));
}

// Switching from "In Sync" to "No Carrier" turns the carrier from true to false.
TEST(FramerStatus, CarrierChangesOnlyWithTheStateText)
{
    FramerDataHolder framer(1, "/proc/driver/hdlc/peb22554/0");
    EXPECT_TRUE(feed(framer, state + "In Sync"));
    EXPECT_TRUE(framer.carrier());
    EXPECT_TRUE(feed(framer, state + "No Carrier"));
    EXPECT_FALSE(framer.carrier());
    // Other keys leave the carrier as the state text left it.
    EXPECT_TRUE(feed(framer, signal + "no\n" + alignment + "no"));
    EXPECT_FALSE(framer.carrier());
    EXPECT_EQ(framer.stateText(), "No Carrier");
}

TEST(FramerStatus, ReadsNoFurtherThanTheLengthGiven)
{
    FramerDataHolder framer(1, "/proc/driver/hdlc/peb22554/0");
    // The pointer overload takes an explicit length; here it is the key plus one octet.
    std::string text = slipPositive + "12345";
    // Only "1" of the number lies within the length handed over.
    EXPECT_TRUE(framer.setFramerStatus(reinterpret_cast<const unsigned char*>(text.data()), slipPositive.size() + 1));
    EXPECT_EQ(framer.slipPositive(), 1);
}

} // namespace
