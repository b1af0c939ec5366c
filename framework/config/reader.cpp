/*
 * Parses boolean key values and writes to the reader's stream why a block's bindings could not be
 * taken. Reader::parse walks the required bindings first, then the optional ones, looking each key
 * up in the block. A key with exactly one occurrence goes to its binding's parse, and every other
 * count goes to the report helpers. Those helpers start their lines through line(), with the
 * reader's prefix and the binding's kind and name.
 */
#include "framework/config/reader.h"

namespace IniFile {
namespace Private {

bool TKeyValue<bool>::do_parse(const char* text)
{
    // The loop runs over the whole array, so, unlike tables given to the general binding, this one
    // needs no closing entry with a null name.
    static const Symbol<bool> words[] = {
        {"true", true},    {"yes", true},       {"enabled", true}, {"enable", true},
        {"1", true},       {"false", false},    {"no", false},     {"disabled", false},
        {"disable", false}, {"0", false},
    };
    for (const Symbol<bool>& word : words) {
        if (std::strcmp(word.name, text) == 0) {
            *mTarget = word.value;
            return true;
        }
    }
    return false;
}

} // namespace Private

Reader::Field::~Field()
{
    for (Private::KeyValue* binding : mBindings)
        delete binding;
}

bool& Reader::Field::add(Private::KeyValue* binding)
{
    mBindings.push_back(binding);
    // The reference points into the binding itself, so it stays valid as long as the field that
    // owns the binding.
    return binding->mParsed;
}

Reader::Reader(const std::string& prefix, std::ostream& out) : mPrefix(prefix), mStream(out) {}

std::ostream& Reader::line(const char* kind, const Private::KeyValue& binding)
{
    return mStream << mPrefix << kind << " key \"" << binding.name() << '"';
}

void Reader::reportInvalid(const char* kind, const Private::KeyValue& binding, Key& key,
                           const char* tail)
{
    const SubKey& first = key.GetFirstSubKey();
    line(kind, binding) << " has invalid value=\"" << first.GetStr() << "\", line "
                        << first.GetLineNo() << tail << std::endl;
}

void Reader::reportRepeated(const char* kind, const Private::KeyValue& binding, Key& key,
                            const char* twiceTail, const char* manyTail)
{
    // Two occurrences give three lines naming both. Three or more give one line listing every line
    // number, e.g. " 4 9 12".
    if (key.GetCount() == 2) {
        line(kind, binding) << " is duplicated!" << std::endl;
        mStream << mPrefix << " first occurence at " << key.GetFirstSubKey().GetLineNo()
                << " line." << std::endl;
        mStream << mPrefix << " second occurence at " << key.GetLastSubKey().GetLineNo()
                << twiceTail << std::endl;
        return;
    }
    line(kind, binding) << " specified more than once:";
    for (const SubKey& occurrence : key)
        mStream << ' ' << occurrence.GetLineNo();
    mStream << manyTail << std::endl;
}

bool Reader::parse(SubSection& block)
{
    // The first required key that is missing, repeated or invalid ends the call:
    // the block is useless to the caller.
    for (Private::KeyValue* binding : mRequired) {
        Key& key = block[binding->name()];
        const int32_t count = key.GetCount();
        if (count == 1 && binding->parse(key.GetFirstSubKey().GetStr()))
            continue;
        if (count == 0)
            line("required", *binding) << " not present, line " << block.GetLineNo() << std::endl;
        else if (count == 1)
            reportInvalid("required", *binding, key, "");
        else
            reportRepeated("required", *binding, key, " line.", " lines");
        return false;
    }

    for (Private::KeyValue* binding : mOptional) {
        Key& key = block[binding->name()];
        // Cleared first, so a flag set by an earlier block does not survive a key that is absent
        // or repeated in this one.
        binding->mParsed = false;
        const int32_t count = key.GetCount();
        if (count == 1 && !binding->parse(key.GetFirstSubKey().GetStr()))
            reportInvalid("optional", *binding, key, ". Key will be ignored.");
        else if (count > 1)
            reportRepeated("optional", *binding, key, " line. Both keys will be ignored.",
                           " lines. All keys will be ignored.");
    }
    return true;
}

} // namespace IniFile
