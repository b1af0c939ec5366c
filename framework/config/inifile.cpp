/*
 * Reads an ini text into a tree: a File holds named Sections, each Section one SubSection per
 * bracketed header with its line, each SubSection named Keys, and each Key one SubKey per value
 * line with its line. IntOpenStream is a single-pass state machine that makes a block at each "]"
 * and stores a value at each line end; Open and operator>> drop the old tree first. Key's first
 * and last getters create an empty value at line -1 when none exists. The typed getters of SubKey
 * fall back to the caller's default on text they cannot read.
 */
#include "framework/config/inifile.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>

namespace IniFile {

// ---- SubKey ------------------------------------------------------------------

SubKey::SubKey(const std::string& value, int32_t line) : mValue(value), mLineNo(line) {}

bool SubKey::GetBool(bool def) const
{
    // Exact, case-sensitive words: "yes" is true, while "Yes" or an empty value give the default.
    static const char* const truths[] = {"true", "yes", "1", "on"};
    static const char* const falsehoods[] = {"false", "no", "0", "off"};
    for (const char* word : truths)
        if (mValue == word)
            return true;
    for (const char* word : falsehoods)
        if (mValue == word)
            return false;
    return def;
}

void SubKey::SetBool(bool value)
{
    // Writes words that GetBool reads back.
    mValue = value ? "yes" : "no";
}

int SubKey::GetInt(int def) const
{
    // Read like "%d" (leading white space, a sign, digits, anything after them
    // ignored), but a number that does not fit in an int gives the default
    // instead of an undefined or clipped value.
    const char* text = mValue.c_str();
    char* end = nullptr;
    errno = 0;
    // strtol reads into a long, so where long has 64 bits "3000000000" parses whole and the range
    // check turns it into the default; "12abc" gives 12, and "abc" or "" give the default.
    long value = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return def;
    return static_cast<int>(value);
}

void SubKey::SetInt(int value)
{
    std::ostringstream text;
    text << value;
    mValue = text.str();
}

float SubKey::GetFloat(float def) const
{
    const char* text = mValue.c_str();
    char* end = nullptr;
    errno = 0;
    float value = std::strtof(text, &end);
    // Only an overflow to infinity falls back: "1e50" gives the default, while "1e-50" also sets
    // ERANGE but returns its tiny or zero result.
    if (end == text || (errno == ERANGE && std::isinf(value)))
        return def;
    return value;
}

void SubKey::SetFloat(float value)
{
    std::ostringstream text;
    text << value;
    mValue = text.str();
}

void SubKey::Dump(std::ostream& out) const
{
    out << "dumping IniFile::SubKey" << std::endl;
    out << "mValue=\"" << mValue << '"' << std::endl;
    out << "mLineNo=" << mLineNo << std::endl;
}

// ---- Key ---------------------------------------------------------------------

Key::Key(const std::string& name) : mName(name) {}

SubKey& Key::NewSubKey(const std::string& value, int32_t line)
{
    // Values append in file order, so a key written twice keeps both, and the first and last
    // getters choose between them.
    return *mSubKeys.append(new SubKey(value, line));
}

void Key::CheckEmpty()
{
    // A key with no value gets an empty one at line -1, so the getters below can always return a
    // reference; asking therefore changes the tree.
    if (mSubKeys.count() == 0)
        NewSubKey(std::string(), -1);
}

SubKey& Key::GetFirstSubKey()
{
    CheckEmpty();
    return *mSubKeys.first();
}

SubKey& Key::GetLastSubKey()
{
    CheckEmpty();
    return *mSubKeys.last();
}

void Key::Dump(std::ostream& out) const
{
    out << "dumping IniFile::Key" << std::endl;
    out << "mName=\"" << mName << '"' << std::endl;
    out << "mSubKeyCount=" << mSubKeys.count() << std::endl;
    for (const SubKey& subKey : *this)
        subKey.Dump(out);
}

// ---- SubSection --------------------------------------------------------------

SubSection::SubSection(int32_t line) : mLineNo(line) {}

Key& SubSection::operator[](const std::string& key)
{
    return mKeys.lookup(key);
}

Key& SubSection::NewKey(const std::string& key)
{
    return mKeys.add(key);
}

SubKey& SubSection::NewSubKey(const std::string& key, const std::string& value, int32_t line)
{
    return (*this)[key].NewSubKey(value, line);
}

void SubSection::Dump(std::ostream& out) const
{
    out << "dumping IniFile::SubSection" << std::endl;
    out << "mLineNo=\"" << mLineNo << '"' << std::endl;
    out << "mKeyCount=" << mKeys.count() << std::endl;
    for (const Key& key : *this)
        key.Dump(out);
}

// ---- Section -----------------------------------------------------------------

Section::Section(const std::string& name) : mName(name) {}

SubSection& Section::NewSubSection(int32_t line)
{
    // Appends, so each header naming this section adds one more block instead of reusing an
    // earlier one.
    return *mSubSections.append(new SubSection(line));
}

void Section::CheckEmpty()
{
    if (mSubSections.count() == 0)
        NewSubSection(-1);
}

void Section::Dump(std::ostream& out) const
{
    out << "dumping IniFile::Section" << std::endl;
    out << "mName=\"" << mName << '"' << std::endl;
    out << "mSubSectionCount=" << mSubSections.count() << std::endl;
    for (const SubSection& block : *this)
        block.Dump(out);
}

// ---- File --------------------------------------------------------------------

File::File() = default;

File::File(const std::string& path)
{
    Open(path);
}

File::~File()
{
    CleanSections();
}

bool File::Open(const std::string& path)
{
    // Close() clears mOpened, so a path that cannot be opened returns false with an empty tree.
    Close();
    mFileName = path;
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (in.is_open())
        IntOpenStream(in);
    return mOpened;
}

void File::Close()
{
    if (!mOpened)
        return;
    CleanSections();
    mOpened = false;
}

Section& File::operator[](const std::string& name)
{
    return mSections.lookup(name);
}

Section& File::NewSection(const std::string& name)
{
    return mSections.add(name);
}

SubSection& File::NewSubSection(const std::string& name, int32_t line)
{
    return (*this)[name].NewSubSection(line);
}

void File::Dump(std::ostream& out) const
{
    out << "dumping IniFile::File" << std::endl;
    out << "mFileName=\"" << mFileName << '"' << std::endl;
    out << std::endl;
    out << "mSectionCount=" << mSections.count() << std::endl;
    for (const Section& section : *this)
        section.Dump(out);
}

std::istream& operator>>(std::istream& in, File& file)
{
    file.Close();
    // A stream has no path, so the name of a file read earlier is not kept.
    file.mFileName.clear();
    file.IntOpenStream(in);
    return in;
}

// One pass over the bytes. Only the blank (32) separates words; a tab is a
// blank only at the start of a key line, elsewhere it is text. Carriage returns
// vanish, so files written with CR LF line ends parse like the others.
void File::IntOpenStream(std::istream& in)
{
    enum State {
        Outside,     // before the first header, or after a header without "]"
        Header,      // between "[" and "]"
        HeaderRest,  // after "]" up to the line end
        LineStart,   // at the start of a line inside a block
        KeyName,     // in the key name
        BeforeValue, // after "=", before the first byte of the value
        Value,       // in the value
    };

    // Marked open before any byte is read, so an empty stream still counts as opened, with no
    // sections.
    mOpened = true;
    State state = Outside;
    int32_t line = 1;
    bool comment = false;
    // Set only at a "]", and the key states are reached only through LineStart, which follows a
    // header, so storeKey always has a block.
    SubSection* block = nullptr;
    std::string sectionName;
    std::string keyName;
    std::string value;
    // Blanks seen but not yet kept: they are added only when another character of the name or
    // value follows, which drops trailing blanks; "my key  = a b  " stores "my key" with "a b".
    int pendingBlanks = 0;

    auto storeKey = [&] {
        block->NewSubKey(keyName, value, line);
        keyName.clear();
        state = LineStart;
    };

    for (int next = in.get(); next != std::char_traits<char>::eof(); next = in.get()) {
        const char c = static_cast<char>(next);
        if (c == '\r')
            continue;
        // Inside a comment every byte but the line end is skipped; the line end then falls through
        // to the switch, so it still ends a key or header line.
        if (comment) {
            if (c != '\n')
                continue;
            comment = false;
        }

        switch (state) {
        case Outside:
            if (c == '#') {
                comment = true;
            } else if (c == '[') {
                sectionName.clear();
                state = Header;
            }
            break;

        case Header:
            if (c == '\n') {
                // A header without "]" before the line end makes no block, and the lines after it
                // are ignored up to the next "[".
                state = Outside;
            } else if (c == ']') {
                // Gets the header's own line; blanks and "#" inside the brackets are part of the
                // name.
                block = &NewSubSection(sectionName, line);
                state = HeaderRest;
            } else {
                sectionName += c;
            }
            break;

        case HeaderRest:
            if (c == '\n')
                state = LineStart;
            else if (c == '#')
                comment = true;
            break;

        case LineStart:
            if (c == ' ' || c == '\t' || c == '\n') {
                // nothing
            } else if (c == '#') {
                comment = true;
            } else if (c == '[') {
                sectionName.clear();
                state = Header;
            } else {
                keyName.assign(1, c);
                pendingBlanks = 0;
                state = KeyName;
            }
            break;

        case KeyName:
            if (c == ' ') {
                ++pendingBlanks;
            } else if (c == '=') {
                pendingBlanks = 0;
                value.clear();
                state = BeforeValue;
            } else if (c == '\n') {
                // A key line without "=" is dropped.
                keyName.clear();
                pendingBlanks = 0;
                state = LineStart;
            } else {
                keyName.append(pendingBlanks, ' ');
                pendingBlanks = 0;
                keyName += c;
            }
            break;

        case BeforeValue:
            if (c == ' ') {
                // leading blanks are not part of the value
            } else if (c == '#') {
                // "key=#x" stores an empty value once the line ends.
                comment = true;
            } else if (c == '\n') {
                storeKey();
            } else {
                value += c;
                pendingBlanks = 0;
                state = Value;
            }
            break;

        case Value:
            if (c == ' ') {
                ++pendingBlanks;
            } else if (c == '#' && pendingBlanks > 0) {
                pendingBlanks = 0;
                comment = true;
            } else if (c == '\n') {
                storeKey();
            } else {
                value.append(pendingBlanks, ' ');
                pendingBlanks = 0;
                value += c;
            }
            break;
        }

        // Counted after the byte is handled, so storeKey records the key's own line.
        if (c == '\n')
            ++line;
    }

    // A last key line without a line end still counts once it has its "=".
    if (state == BeforeValue || state == Value)
        storeKey();
}

} // namespace IniFile
