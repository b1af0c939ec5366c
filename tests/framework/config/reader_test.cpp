/*
 * Tests IniFile::Reader, which binds variables to key names in a required list and an optional
 * list. It parses one block into them and writes any problems to a stream behind a prefix. A
 * required key that is missing, invalid or repeated makes parse return false and stops the block.
 * The same faults on an optional key are reported, leave its variable unchanged and clear its
 * taken flag. TKeyValue is also tested directly for exact boolean words, and for enumerations
 * given by symbol name or by a number that fits the enum's underlying type.
 */
#include "framework/config/reader.h"

#include "tests/framework/config/config_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

namespace {

// AgentKind and Small declare an underlying type and Unfixed does not; the static_asserts check
// that the trait tells them apart.
enum AgentKind : int { kindA = 1, kindB = 2, kindNone = 7 };
enum class Small : uint8_t { zero = 0 };
enum Unfixed { unfixedA, unfixedB };

static_assert(IniFile::Private::HasFixedUnderlyingType<AgentKind>::value, "");
static_assert(IniFile::Private::HasFixedUnderlyingType<Small>::value, "");
static_assert(!IniFile::Private::HasFixedUnderlyingType<Unfixed>::value, "");

// The names looked up for AgentKind; the list ends at the entry whose name is null.
const IniFile::Symbol<AgentKind> kindNames[] = {{"a", kindA}, {"b", kindB}, {nullptr, kindNone}};

// One block of section "s", parsed from `body` placed after its header line.
class ConfigReader : public ::testing::Test {
protected:
    IniFile::SubSection& block(const std::string& body)
    {
        ConfigText::parse(file, "[s]\n" + body);
        return *file["s"].begin();
    }

    IniFile::File file;
    std::ostringstream messages;
    // Declared after messages, which it writes to, so that stream is constructed first.
    IniFile::Reader reader{"p: ", messages};
};

TEST_F(ConfigReader, ReadsEveryBoundKindOfValue)
{
    std::string host = "default";
    std::string name = "unset";
    AgentKind kind = kindNone;
    bool verbose = false;
    bool hdlc = true;
    reader.mRequired.add(&host, "host");
    reader.mRequired.add(&kind, "kind", kindNames);
    // Optional bindings hand back a flag that tells whether their key was taken.
    bool& verboseTaken = reader.mOptional.add(&verbose, "verbose");
    bool& nameTaken = reader.mOptional.add(&name, "name");
    bool& hdlcTaken = reader.mOptional.add(&hdlc, "hdlc");

    // The reader accepts "enabled" although SubKey::GetBool does not, and an empty value is a
    // valid string. hdlc is absent, so it keeps true and its flag stays false.
    EXPECT_TRUE(reader.parse(block("host = 10.0.0.1\nkind = b\nverbose = enabled\nname=\n")));
    EXPECT_EQ(messages.str(), "");
    EXPECT_EQ(host, "10.0.0.1");
    EXPECT_EQ(kind, kindB);
    EXPECT_TRUE(verbose);
    EXPECT_TRUE(verboseTaken);
    EXPECT_EQ(name, "");
    EXPECT_TRUE(nameTaken);
    EXPECT_TRUE(hdlc);
    EXPECT_FALSE(hdlcTaken);
}

TEST_F(ConfigReader, ABlockWithoutBoundKeys)
{
    bool flag = true;
    reader.mOptional.add(&flag, "flag");
    IniFile::SubSection& empty = block("other = 1\n");
    EXPECT_TRUE(reader.parse(empty));
    EXPECT_EQ(messages.str(), "");
    EXPECT_TRUE(flag);
    // The lookup left an empty key behind.
    EXPECT_EQ(empty.GetKeyCount(), 2);
    EXPECT_EQ(empty["flag"].GetCount(), 0);

    std::string host;
    reader.mRequired.add(&host, "host");
    // Calling the reader has the same effect as parse. The message for the missing key names the
    // block's header line.
    EXPECT_FALSE(reader(empty));
    EXPECT_EQ(messages.str(), "p: required key \"host\" not present, line 1\n");
}

TEST_F(ConfigReader, TheFirstFailingRequiredKeyEndsTheBlock)
{
    std::string host = "h";
    std::string name = "n";
    bool flag = false;
    reader.mRequired.add(&host, "host");
    reader.mRequired.add(&name, "name");
    bool& flagTaken = reader.mOptional.add(&flag, "flag");

    ConfigText::parse(file, "[s]\nhost = a\nname = b\nflag = yes\n[s]\nhost = c\nflag = no\n");
    IniFile::Section::iterator blocks = file["s"].begin();
    ASSERT_TRUE(reader.parse(*blocks));
    EXPECT_TRUE(flag);
    ASSERT_TRUE(flagTaken);

    // In the second block, host is assigned before name fails, so host changes to c while name
    // keeps b.
    EXPECT_FALSE(reader.parse(*++blocks));
    EXPECT_EQ(messages.str(), "p: required key \"name\" not present, line 5\n");
    EXPECT_EQ(host, "c");
    EXPECT_EQ(name, "b");
    // The optional keys were not looked at: value and flag as before.
    EXPECT_TRUE(flag);
    EXPECT_TRUE(flagTaken);
}

struct MessageCase {
    const char* what;
    bool required;
    const char* body;
    const char* messages;
};

void PrintTo(const MessageCase& c, std::ostream* out)
{
    *out << c.what;
}

class ConfigReaderMessages : public ConfigReader,
                             public ::testing::WithParamInterface<MessageCase> {};

TEST_P(ConfigReaderMessages, NameTheKeyAndItsLines)
{
    const MessageCase& c = GetParam();
    bool flag = false;
    bool& taken = (c.required ? reader.mRequired : reader.mOptional).add(&flag, "flag");
    // Set to true beforehand, so the test shows whether parse clears it.
    taken = true;

    // Any fault on a required key fails the block, while a fault on an optional key is reported
    // and the block still passes.
    EXPECT_EQ(reader.parse(block(c.body)), !c.required) << c.what;
    EXPECT_EQ(messages.str(), c.messages) << c.what;
    EXPECT_FALSE(flag) << c.what;
    // An optional binding's flag is cleared on every pass; a required one is
    // only set when its key is parsed.
    if (!c.required) {
        EXPECT_FALSE(taken) << c.what;
    }
}

// Two occurrences give a three-line duplicate message, and three or more give one line listing
// them; the optional messages add that the key is ignored. "On" is invalid because words are
// matched exactly.
INSTANTIATE_TEST_SUITE_P(Cases, ConfigReaderMessages, ::testing::Values(
    MessageCase{"required, invalid", true, "flag = On\n",
                "p: required key \"flag\" has invalid value=\"On\", line 2\n"},
    MessageCase{"required, twice", true, "flag = yes\n\nflag = yes\n",
                "p: required key \"flag\" is duplicated!\n"
                "p:  first occurence at 2 line.\n"
                "p:  second occurence at 4 line.\n"},
    MessageCase{"required, three times", true, "flag = 1\nflag = 1\n\nflag = 1\n",
                "p: required key \"flag\" specified more than once: 2 3 5 lines\n"},
    MessageCase{"optional, invalid", false, "flag = On\n",
                "p: optional key \"flag\" has invalid value=\"On\", line 2. Key will be ignored.\n"},
    MessageCase{"optional, twice", false, "x = 1\nflag = yes\n\nflag = yes\n",
                "p: optional key \"flag\" is duplicated!\n"
                "p:  first occurence at 3 line.\n"
                "p:  second occurence at 5 line. Both keys will be ignored.\n"},
    MessageCase{"optional, three times", false, "x = 1\nflag = 1\n\nflag = 1\nflag=1\n",
                "p: optional key \"flag\" specified more than once: 3 5 6 lines. "
                "All keys will be ignored.\n"}));

TEST(ConfigReaderValues, BooleansTakeTheirWordsExactly)
{
    // These lists differ from SubKey::GetBool: enabled and enable count as true, while on and off
    // are rejected.
    const char* const truths[] = {"true", "yes", "enabled", "enable", "1"};
    const char* const falsehoods[] = {"false", "no", "disabled", "disable", "0"};
    const char* const invalid[] = {"on", "off", "TRUE", "Yes", "", " yes", "2"};
    bool value = false;
    IniFile::Private::TKeyValue<bool> binding(&value, "b", nullptr);
    for (const char* text : truths) {
        value = false;
        EXPECT_TRUE(binding.parse(text) && value) << text;
    }
    for (const char* text : falsehoods) {
        value = true;
        EXPECT_TRUE(binding.parse(text) && !value) << text;
    }
    for (const char* text : invalid) {
        value = true;
        // A rejected text leaves the bound variable unchanged.
        EXPECT_FALSE(binding.parse(text)) << text;
        EXPECT_TRUE(value) << text;
    }
}

TEST(ConfigReaderValues, EnumerationsTakeNamesOrNumbersThatFitTheirType)
{
    struct Case {
        const char* text;
        bool valid;
        int expected;
    };
    // Names come from kindNames and are matched case-sensitively. Numbers take C prefixes, so 0x10
    // is 16 and 010 is octal 8. They must use the whole text and fit in int, so 0x100000000 and
    // -2147483649 fail.
    const Case cases[] = {
        {"b", true, 2},
        {"a", true, 1},
        {"0x10", true, 16},
        {"010", true, 8},
        {"-3", true, -3},
        {"2147483647", true, 2147483647},
        {"B", false, 0},
        {"12abc", false, 0},
        {"", false, 0},
        {"0x100000000", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        AgentKind kind = kindNone;
        IniFile::Private::TKeyValue<AgentKind> binding(&kind, "k", kindNames);
        EXPECT_EQ(binding.parse(c.text), c.valid) << c.text;
        EXPECT_EQ(static_cast<int>(kind), c.valid ? c.expected : static_cast<int>(kindNone))
            << c.text;
    }

    Small small = Small::zero;
    IniFile::Private::TKeyValue<Small> narrow(&small, "s", nullptr);
    // For a uint8_t enum, 255 fits but 256 and -1 are rejected, leaving 255 in place.
    EXPECT_TRUE(narrow.parse("255"));
    EXPECT_EQ(static_cast<int>(small), 255);
    EXPECT_FALSE(narrow.parse("256"));
    EXPECT_FALSE(narrow.parse("-1"));
    EXPECT_EQ(static_cast<int>(small), 255);
}

} // namespace
