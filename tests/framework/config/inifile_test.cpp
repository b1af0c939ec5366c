/*
 * Tests the configuration model built from INI-style text. A parameterized table feeds text
 * through ConfigText::parse, then compares ConfigText::render's one-line form of sections, blocks,
 * keys and occurrences, with their line numbers, against the expected model. Further tests open a
 * real file and check that lookups by name create empty sections, keys and placeholder values.
 * Others cover iterators stopping at the end, the Dump format, and how single values convert to
 * and from booleans, integers and floats.
 */
#include "framework/config/inifile.h"

#include "tests/framework/config/config_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using ConfigText::parse;
using ConfigText::render;

// what names the case in failure output, and model is the expected render string.
struct ParseCase {
    const char* what;
    const char* text;
    const char* model;
};

// Lets googletest print a case by its description instead of its raw bytes.
void PrintTo(const ParseCase& c, std::ostream* out)
{
    *out << c.what;
}

class ConfigParser : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ConfigParser, BuildsTheModelThatTheTextGives)
{
    IniFile::File file;
    parse(file, GetParam().text);
    EXPECT_EQ(render(file), GetParam().model) << GetParam().what;
    // IsOpened is true after reading from a stream, even when the input is empty.
    EXPECT_TRUE(file.IsOpened());
}

// The cases spell out the parser's rules. A # starts a comment only after a blank. A repeated
// header gives a further block, rendered together with the section's first appearance. A repeated
// key lists its occurrences together in file order. Carriage returns are dropped without counting
// lines. "==5" splits at the second = into key "=" and value "5", while "=5" is a name with no =
// and is dropped. A tab counts as a blank only at the start of a line.
INSTANTIATE_TEST_SUITE_P(Cases, ConfigParser, ::testing::Values(
    ParseCase{"a value and its comment",
              "[traces]\nsignalling.hdlc = yes # comment\n",
              "[traces]@1 signalling.hdlc='yes'@2;"},
    ParseCase{"a # directly after text belongs to the value",
              "[s]\nkey = a#b\n", "[s]@1 key='a#b'@2;"},
    ParseCase{"a # after a blank starts a comment",
              "[s]\nkey = a #b\n", "[s]@1 key='a'@2;"},
    ParseCase{"empty values",
              "[s]\nkey=\nother = # note\n", "[s]@1 key=''@2 other=''@3;"},
    ParseCase{"inner blanks kept, outer ones dropped",
              "[s]\nkey =   x  y  \n", "[s]@1 key='x  y'@2;"},
    ParseCase{"a repeated header gives a second block of the same section",
              "[snmpagent]\nhost = a\n\n[snmpagent]\nhost = b\nname = n\n",
              "[snmpagent]@1 host='a'@2;[snmpagent]@4 host='b'@5 name='n'@6;"},
    ParseCase{"blocks grouped by section, sections in order of first appearance",
              "[a]\n[b]\nk=1\n[a]\nk=2\n", "[a]@1;[a]@4 k='2'@5;[b]@2 k='1'@3;"},
    ParseCase{"a repeated key keeps its occurrences in file order",
              "[s]\nk = 1\nj = x\nk = 2\n", "[s]@1 k='1'@2 k='2'@4 j='x'@3;"},
    ParseCase{"a last line without a line feed",
              "[s]\n\nkey = value", "[s]@1 key='value'@3;"},
    ParseCase{"a last line that stops right after its =",
              "[s]\nkey =", "[s]@1 key=''@2;"},
    ParseCase{"a last key line without = is dropped",
              "[s]\nkey", "[s]@1;"},
    ParseCase{"carriage returns vanish and do not count lines",
              "[s]\r\na = 1\r\n\r\nb = 2 \r\n", "[s]@1 a='1'@2 b='2'@4;"},
    ParseCase{"blanks inside the brackets are part of the name",
              "[ a b ]\nk=v\n", "[ a b ]@1 k='v'@2;"},
    ParseCase{"a # inside the brackets is part of the name",
              "[a#b]\n", "[a#b]@1;"},
    ParseCase{"a header without ] is dropped with the lines up to the next [",
              "[a\nk=v\nj=w\n[b]\nx=1\n", "[b]@4 x='1'@5;"},
    ParseCase{"text after ] on the header line is ignored",
              "[s] trailing = 1 # c\nk=v\n", "[s]@1 k='v'@2;"},
    ParseCase{"a line without = is ignored",
              "[s]\nflag\nx = 1\n", "[s]@1 x='1'@3;"},
    ParseCase{"=5 is a key name without =, ==5 a key named =",
              "[s]\n=5\n==5\n", "[s]@1 =='5'@3;"},
    ParseCase{"a key name keeps inner blanks and its # and [",
              "[s]\na b = 1\nc#d = 2\ne[f = 3\n", "[s]@1 a b='1'@2 c#d='2'@3 e[f='3'@4;"},
    ParseCase{"text before the first header is ignored, but a [ in it opens one",
              "k = v\nnoise [s] more\nx=1\n", "[s]@2 x='1'@3;"},
    ParseCase{"a commented [ before the first header opens nothing",
              "# [t]\n[s]\n", "[s]@2;"},
    ParseCase{"a commented [ inside a block opens nothing",
              "[s]\n  # [t]\nk=v\n", "[s]@1 k='v'@3;"},
    ParseCase{"a tab is a blank only at the start of a line",
              "[s]\n\t k\t= \tv\tw \n", "[s]@1 k\t='\tv\tw'@2;"},
    ParseCase{"a [ at the start of a line in a block opens a header",
              "[s]\nk=v\n  [t]\nk=w\n", "[s]@1 k='v'@2;[t]@3 k='w'@4;"},
    ParseCase{"empty input", "", ""}));

TEST(ConfigFile, OpensParsesAndReopensAFile)
{
    // mkdtemp fills in the XXXXXX in place, so the array must be writable; afterwards it holds the
    // created path.
    char directory[] = "/tmp/inifile-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string path = std::string(directory) + "/server.conf";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // file is opened.
    std::ofstream(path) << "[traces]\nsignalling.hdlc = yes\n";

    IniFile::File file(path);
    EXPECT_TRUE(file.IsOpened());
    EXPECT_EQ(file.GetFileName(), path);
    EXPECT_EQ(render(file), "[traces]@1 signalling.hdlc='yes'@2;");

    // Opening again starts from an empty model instead of adding a second block.
    std::ofstream(path) << "[other]\n";
    // Reopening replaces the model, so only [other] remains.
    EXPECT_TRUE(file.Open(path));
    EXPECT_EQ(render(file), "[other]@1;");

    // Reading a stream forgets the file name.
    parse(file, "[s]\n");
    // Parsing from a stream resets the name to empty.
    EXPECT_EQ(file.GetFileName(), "");
    EXPECT_EQ(render(file), "[s]@1;");

    std::remove(path.c_str());
    // rmdir works only on an empty directory, which is why the file is removed first.
    rmdir(directory);
}

TEST(ConfigFile, AMissingFileGivesEmptySections)
{
    IniFile::File file;
    EXPECT_FALSE(file.Open("/nonexistent/server.conf"));
    EXPECT_FALSE(file.IsOpened());
    // Indexing a missing section creates it empty instead of failing, and a second lookup returns
    // the same object.
    IniFile::Section& traces = file["traces"];
    EXPECT_EQ(traces.begin(), traces.end());
    EXPECT_EQ(traces.GetSubSectionCount(), 0);
    // The lookup added the section, and a second lookup finds the same one.
    EXPECT_EQ(file.GetSectionCount(), 1);
    EXPECT_EQ(&file["traces"], &traces);
}

TEST(ConfigFile, LookupsAddEmptyKeysAndOccurrences)
{
    IniFile::File file;
    parse(file, "[s]\nk = v\n");
    IniFile::SubSection& block = *file["s"].begin();

    // An existing key is found, not duplicated. An absent one is added with no occurrences, which
    // raises the key count to 2.
    EXPECT_EQ(&block["k"], &*block.begin());
    IniFile::Key& absent = block["absent"];
    EXPECT_EQ(block.GetKeyCount(), 2);
    EXPECT_EQ(absent.GetCount(), 0);

    // GetLastSubKey on an empty key adds a placeholder value, empty and at line -1. That
    // placeholder is then also the first occurrence.
    const IniFile::SubKey& madeUp = absent.GetLastSubKey();
    EXPECT_EQ(madeUp.GetStr(), "");
    EXPECT_EQ(madeUp.GetLineNo(), -1);
    EXPECT_EQ(absent.GetCount(), 1);
    EXPECT_EQ(&absent.GetFirstSubKey(), &madeUp);

    IniFile::Section& empty = file["empty"];
    // CheckEmpty gives a section that has no blocks one placeholder block at line -1; calling it
    // again adds no second one.
    empty.CheckEmpty();
    empty.CheckEmpty();
    ASSERT_EQ(empty.GetSubSectionCount(), 1);
    EXPECT_EQ(empty.begin()->GetLineNo(), -1);
}

TEST(ConfigFile, IteratorsStopAtTheEnd)
{
    IniFile::File file;
    parse(file, "[s]\nk = 1\nk = 2\n");
    IniFile::Key& key = (*file["s"].begin())["k"];
    IniFile::Key::iterator it = key.begin();
    EXPECT_EQ((it++)->GetStr(), "1");
    EXPECT_EQ(it->GetStr(), "2");
    ++it;
    EXPECT_EQ(it, key.end());
    // Incrementing an end iterator leaves it at the end.
    ++it;
    EXPECT_EQ(it, key.end());
}

TEST(ConfigFile, DumpsTheWholeTree)
{
    IniFile::File file;
    parse(file, "[s]\nk = v\n");
    std::ostringstream out;
    file.Dump(out);
    // Each level writes its header, its fields and its child count, and the file name is empty
    // after stream parsing.
    EXPECT_EQ(out.str(),
              "dumping IniFile::File\n"
              "mFileName=\"\"\n"
              "\n"
              "mSectionCount=1\n"
              "dumping IniFile::Section\n"
              "mName=\"s\"\n"
              "mSubSectionCount=1\n"
              "dumping IniFile::SubSection\n"
              "mLineNo=\"1\"\n"
              "mKeyCount=1\n"
              "dumping IniFile::Key\n"
              "mName=\"k\"\n"
              "mSubKeyCount=1\n"
              "dumping IniFile::SubKey\n"
              "mValue=\"v\"\n"
              "mLineNo=2\n");
}

TEST(ConfigValue, ReadsBooleansByTheirExactWords)
{
    struct Case {
        const char* text;
        bool whenDefaultFalse;
        bool whenDefaultTrue;
    };
    // Only the exact lowercase words are recognised. Anything else, including "enabled", upper
    // case, empty text or a leading blank, returns the default, which is why each case is read
    // with both defaults.
    const Case cases[] = {
        {"true", true, true},   {"yes", true, true},   {"1", true, true},    {"on", true, true},
        {"false", false, false}, {"no", false, false}, {"0", false, false},  {"off", false, false},
        {"enabled", false, true}, {"TRUE", false, true}, {"", false, true}, {" yes", false, true},
    };
    for (const Case& c : cases) {
        IniFile::SubKey value(c.text, 1);
        EXPECT_EQ(value.GetBool(false), c.whenDefaultFalse) << c.text;
        EXPECT_EQ(value.GetBool(true), c.whenDefaultTrue) << c.text;
    }
}

TEST(ConfigValue, ReadsIntegersWithinTheirRange)
{
    struct Case {
        const char* text;
        int expected;
    };
    // Leading blanks and a sign are accepted, and trailing text ends the number. "0x10" reads as 0
    // because parsing is decimal and stops at the x.
    const Case cases[] = {
        {"42", 42},
        {"  -17", -17},
        {"12abc", 12},
        {"+3", 3},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        // Out of range: the default, not a clipped or wrapped number.
        {"2147483648", 99},
        {"-2147483649", 99},
        {"99999999999999999999999", 99},
        {"abc", 99},
        {"", 99},
        {"0x10", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IniFile::SubKey(c.text, 1).GetInt(99), c.expected) << c.text;
}

TEST(ConfigValue, ReadsFloatsWithinTheirRange)
{
    EXPECT_FLOAT_EQ(IniFile::SubKey(" 1.5 volts", 1).GetFloat(7.0f), 1.5f);
    EXPECT_FLOAT_EQ(IniFile::SubKey("-2e3", 1).GetFloat(7.0f), -2000.0f);
    // An exponent beyond float range returns the default, just like text without a number.
    EXPECT_FLOAT_EQ(IniFile::SubKey("1e999", 1).GetFloat(7.0f), 7.0f);
    EXPECT_FLOAT_EQ(IniFile::SubKey("volts", 1).GetFloat(7.0f), 7.0f);
}

TEST(ConfigValue, WritesValuesBackAsText)
{
    IniFile::SubKey value("", 1);
    // Each setter replaces the text, writing booleans as yes or no and numbers as plain decimals,
    // and keeps the line number.
    value.SetBool(true);
    EXPECT_EQ(value.GetStr(), "yes");
    value.SetBool(false);
    EXPECT_EQ(value.GetStr(), "no");
    value.SetInt(-12);
    EXPECT_EQ(value.GetStr(), "-12");
    value.SetFloat(0.25f);
    EXPECT_EQ(value.GetStr(), "0.25");
    EXPECT_EQ(value.GetLineNo(), 1);
}

} // namespace
