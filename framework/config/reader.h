#ifndef KELVORD_FRAMEWORK_CONFIG_READER_H
#define KELVORD_FRAMEWORK_CONFIG_READER_H

#include "framework/config/inifile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <list>
#include <ostream>
#include <string>
#include <type_traits>

// Reads one block of the configuration file into program variables. The caller
// binds key names to variables (set to their defaults beforehand), as required
// or optional, and runs the reader once per block:
//
//     IniFile::Reader reader("snmpagent: ", std::cerr);
//     reader.mRequired.add(&host, "host");
//     bool& nameGiven = reader.mOptional.add(&name, "name");
//     for (IniFile::SubSection& block : file["snmpagent"])
//         if (reader.parse(block)) ...
//
// Every problem is one or more lines on the reader's stream, each starting with
// its prefix and naming the lines of the file concerned. A variable whose key is
// absent, repeated or invalid keeps the value it had.
namespace IniFile {

// One entry of a name table; a table ends with an entry whose name is null.
template <class T>
struct Symbol {
    const char* name;
    T value;
};

namespace Private {

// One key binding.
class KeyValue {
public:
    KeyValue() = default;
    KeyValue(const KeyValue&) = delete;
    KeyValue& operator=(const KeyValue&) = delete;
    virtual ~KeyValue() = default;

    virtual const char* name() const = 0;

    bool parse(const std::string& text)
    {
        mParsed = do_parse(text.c_str());
        return mParsed;
    }

    bool mParsed = false;

protected:
    // Converts the text into the bound variable; false, leaving the variable as
    // it was, when the text is not a valid value.
    virtual bool do_parse(const char* text) = 0;
};

// Enumerations whose underlying type is fixed can hold every number of that
// type, so a number read from the file and checked against the type's range is
// always a value of the enumeration. Without a fixed type the valid values are
// only those that the enumerators' bits span, which the reader cannot know.
template <class T, class = void>
struct HasFixedUnderlyingType : std::false_type {};
template <class T>
struct HasFixedUnderlyingType<T, std::void_t<decltype(T{std::underlying_type_t<T>{}})>>
    : std::true_type {};

template <class T, bool = std::is_enum<T>::value>
struct NumberType {
    using type = T;
};
template <class T>
struct NumberType<T, true> {
    using type = std::underlying_type_t<T>;
};

// A number in base 0 (decimal, "0x" hexadecimal or leading-zero octal) that uses
// the whole text and fits in N.
template <class N>
bool readNumber(const char* text, N& out)
{
    if (*text == '\0')
        return false;
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(text, &end, 0);
    if (*end != '\0' || errno == ERANGE)
        return false;
    if constexpr (std::is_signed<N>::value) {
        if (value < static_cast<long long>(std::numeric_limits<N>::min())
            || value > static_cast<long long>(std::numeric_limits<N>::max()))
            return false;
    } else {
        if (value < 0
            || static_cast<unsigned long long>(value) > std::numeric_limits<N>::max())
            return false;
    }
    out = static_cast<N>(value);
    return true;
}

// Binds a key to an enumeration or an integer: a name of the table, or a number.
template <class T>
class TKeyValue : public KeyValue {
    static_assert(std::is_integral<T>::value
                      || (std::is_enum<T>::value && HasFixedUnderlyingType<T>::value),
                  "bind integers, or enumerations with a fixed underlying type");

public:
    TKeyValue(T* target, const char* name, const Symbol<T>* table)
        : mTarget(target), mName(name), mTable(table)
    {
    }

    const char* name() const override { return mName; }

protected:
    bool do_parse(const char* text) override
    {
        if (mTable) {
            for (const Symbol<T>* entry = mTable; entry->name; ++entry) {
                if (std::strcmp(entry->name, text) == 0) {
                    *mTarget = entry->value;
                    return true;
                }
            }
        }
        typename NumberType<T>::type number;
        if (!readNumber(text, number))
            return false;
        *mTarget = static_cast<T>(number);
        return true;
    }

private:
    T* mTarget;
    const char* mName;
    const Symbol<T>* mTable;
};

// "true", "yes", "enabled", "enable", "1" and "false", "no", "disabled",
// "disable", "0", exactly as written.
template <>
class TKeyValue<bool> : public KeyValue {
public:
    TKeyValue(bool* target, const char* name, const Symbol<bool>*) : mTarget(target), mName(name) {}
    const char* name() const override { return mName; }

protected:
    bool do_parse(const char* text) override;

private:
    bool* mTarget;
    const char* mName;
};

// Any text, the empty one too.
template <>
class TKeyValue<std::string> : public KeyValue {
public:
    TKeyValue(std::string* target, const char* name, const Symbol<std::string>*)
        : mTarget(target), mName(name)
    {
    }
    const char* name() const override { return mName; }

protected:
    bool do_parse(const char* text) override
    {
        *mTarget = text;
        return true;
    }

private:
    std::string* mTarget;
    const char* mName;
};

} // namespace Private

class Reader {
public:
    // The bindings of one kind, in the order they were added; owned.
    class Field {
    public:
        Field() = default;
        Field(const Field&) = delete;
        Field& operator=(const Field&) = delete;
        ~Field();

        // The returned flag tells after `parse` whether the key was taken.
        bool& add(Private::KeyValue* binding);

        // `name` is not copied: pass a string literal.
        template <class T>
        bool& add(T* target, const char* name, const Symbol<T>* table = nullptr)
        {
            return add(new Private::TKeyValue<T>(target, name, table));
        }

        using List = std::list<Private::KeyValue*>;
        List::const_iterator begin() const { return mBindings.begin(); }
        List::const_iterator end() const { return mBindings.end(); }

    private:
        List mBindings;
    };

    Reader(const std::string& prefix, std::ostream& out);

    // True when every required key occurs once with a valid value. Looking the
    // keys up adds the absent ones to the block as empty keys.
    bool parse(SubSection& block);
    bool operator()(SubSection& block) { return parse(block); }

    Field mRequired;
    Field mOptional;

private:
    std::ostream& line(const char* kind, const Private::KeyValue& binding);
    void reportInvalid(const char* kind, const Private::KeyValue& binding, Key& key,
                       const char* tail);
    void reportRepeated(const char* kind, const Private::KeyValue& binding, Key& key,
                        const char* twiceTail, const char* manyTail);

    std::string mPrefix;
    std::ostream& mStream;
};

} // namespace IniFile

#endif
