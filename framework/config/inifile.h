#ifndef KELVORD_FRAMEWORK_CONFIG_INIFILE_H
#define KELVORD_FRAMEWORK_CONFIG_INIFILE_H

#include "framework/dual_list.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>

// The configuration file in memory: a file holds sections, a section holds one
// block per header line that names it (a name may be repeated, each block kept
// in file order), a block holds keys and a key holds its occurrences, each with
// the line it came from so that readers can point at the offending line.
//
// Every container owns its children and keeps them in a list threaded through
// the children themselves, in insertion order. Lookups by name go through an
// index that does not own. Looking a name up that is not there adds an empty
// element: callers rely on that to read absent keys as empty ones.
namespace IniFile {

class SubKey;
class Key;
class SubSection;
class Section;
class File;

namespace Private {

// An owning list of children threaded through their own links: destroying or
// clearing it deletes them.
template <class T>
class Chain {
public:
    Chain() = default;
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;
    ~Chain() { clear(); }

    T* append(T* item) { return mList.insert_to_tail(item); }

    void clear()
    {
        while (T* item = mList.remove_from_head())
            delete item;
    }

    T* first() const { return *mList.begin(); }
    T* last() const { return *mList.last(); }
    int32_t count() const { return static_cast<int32_t>(mList.count()); }

private:
    F_dual_list<T> mList;
};

// A chain whose children are also found by name: the index does not own.
template <class T>
class IndexedChain : public Chain<T> {
public:
    T& add(const std::string& name)
    {
        T* item = this->append(new T(name));
        mIndex[name] = item;
        return *item;
    }

    // The child of that name, added when there is none.
    T& lookup(const std::string& name)
    {
        auto found = mIndex.find(name);
        return found != mIndex.end() ? *found->second : add(name);
    }

    void clear()
    {
        mIndex.clear();
        Chain<T>::clear();
    }

private:
    std::map<std::string, T*> mIndex;
};

} // namespace Private

// Forward iterator over the children of one container; the null pointer is the
// end, and an iterator at the end stays there.
template <class T>
class GenericIterator {
public:
    GenericIterator() = default;
    explicit GenericIterator(T* item) : mItem(item) {}

    bool operator!=(const GenericIterator& other) const { return mItem != other.mItem; }
    bool operator==(const GenericIterator& other) const { return mItem == other.mItem; }

    GenericIterator& operator++()
    {
        if (mItem)
            mItem = mItem->get_next();
        return *this;
    }
    GenericIterator operator++(int)
    {
        GenericIterator before = *this;
        ++*this;
        return before;
    }

    T& operator*() const { return *mItem; }
    T* operator->() const { return mItem; }

private:
    T* mItem = nullptr;
};

// One occurrence of a key: one "key = value" line.
class SubKey : public F_dual_list_item<SubKey> {
public:
    SubKey(const std::string& value, int32_t line);

    const std::string& GetStr() const { return mValue; }
    int32_t GetLineNo() const { return mLineNo; }

    // "true", "yes", "1", "on" and "false", "no", "0", "off", exactly as written;
    // any other text gives `def`.
    bool GetBool(bool def) const;
    void SetBool(bool value);

    // The leading decimal number of the value (blanks before it are skipped,
    // text after it is ignored); `def` when there is none or when it does not
    // fit in an int.
    int GetInt(int def) const;
    void SetInt(int value);

    // The same for a floating-point number; `def` also when it is out of range.
    float GetFloat(float def) const;
    void SetFloat(float value);

    void Dump(std::ostream& out) const;

private:
    std::string mValue;
    int32_t mLineNo;
};

// All occurrences of one key name inside one block, in file order.
class Key : public F_dual_list_item<Key> {
public:
    using iterator = GenericIterator<SubKey>;

    explicit Key(const std::string& name);
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    const std::string& GetName() const { return mName; }
    int32_t GetCount() const { return mSubKeys.count(); }

    SubKey& NewSubKey(const std::string& value, int32_t line);
    void CleanSubKeys() { mSubKeys.clear(); }

    // Gives a key without occurrences one with an empty value and line -1, so
    // that the accessors below always have an occurrence to return.
    void CheckEmpty();
    SubKey& GetFirstSubKey();
    SubKey& GetLastSubKey();
    std::string GetStr() { return GetFirstSubKey().GetStr(); }

    void Dump(std::ostream& out) const;

    iterator begin() const { return iterator(mSubKeys.first()); }
    iterator end() const { return iterator(); }

private:
    std::string mName;
    Private::Chain<SubKey> mSubKeys;
};

// One block: a header line and the key lines up to the next header.
class SubSection : public F_dual_list_item<SubSection> {
public:
    using iterator = GenericIterator<Key>;

    explicit SubSection(int32_t line);
    SubSection(const SubSection&) = delete;
    SubSection& operator=(const SubSection&) = delete;

    // The key of that name, added empty when the block has none.
    Key& operator[](const std::string& key);
    Key& NewKey(const std::string& key);
    SubKey& NewSubKey(const std::string& key, const std::string& value, int32_t line);
    void CleanKeys() { mKeys.clear(); }

    int32_t GetLineNo() const { return mLineNo; }
    int32_t GetKeyCount() const { return mKeys.count(); }

    void Dump(std::ostream& out) const;

    iterator begin() const { return iterator(mKeys.first()); }
    iterator end() const { return iterator(); }

private:
    int32_t mLineNo;
    Private::IndexedChain<Key> mKeys;
};

// All blocks that carry one section name, in file order.
class Section : public F_dual_list_item<Section> {
public:
    using iterator = GenericIterator<SubSection>;

    explicit Section(const std::string& name);
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

    const std::string& GetName() const { return mName; }
    int32_t GetSubSectionCount() const { return mSubSections.count(); }

    SubSection& NewSubSection(int32_t line);
    void CleanSubSections() { mSubSections.clear(); }
    // Gives a section without blocks one empty block with line -1.
    void CheckEmpty();

    void Dump(std::ostream& out) const;

    iterator begin() const { return iterator(mSubSections.first()); }
    iterator end() const { return iterator(); }

private:
    std::string mName;
    Private::Chain<SubSection> mSubSections;
};

// The whole configuration. Parsing never fails: text it cannot make sense of
// is skipped, and a file that cannot be opened leaves the model empty.
class File {
public:
    using iterator = GenericIterator<Section>;

    File();
    explicit File(const std::string& path);
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    // Empties the model and parses the file; false when it cannot be opened.
    bool Open(const std::string& path);
    void Close();
    bool IsOpened() const { return mOpened; }

    // The section of that name, added empty when there is none.
    Section& operator[](const std::string& name);
    Section& NewSection(const std::string& name);
    SubSection& NewSubSection(const std::string& name, int32_t line);
    void CleanSections() { mSections.clear(); }
    void Sync() {}

    const std::string& GetFileName() const { return mFileName; }
    int32_t GetSectionCount() const { return mSections.count(); }

    void Dump(std::ostream& out) const;

    iterator begin() const { return iterator(mSections.first()); }
    iterator end() const { return iterator(); }

private:
    friend std::istream& operator>>(std::istream& in, File& file);
    void IntOpenStream(std::istream& in);

    std::string mFileName;
    bool mOpened = false;
    Private::IndexedChain<Section> mSections;
};

// Empties the model and parses the stream into it.
std::istream& operator>>(std::istream& in, File& file);

} // namespace IniFile

#endif
