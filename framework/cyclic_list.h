#ifndef KELVORD_FRAMEWORK_CYCLIC_LIST_H
#define KELVORD_FRAMEWORK_CYCLIC_LIST_H

#include <cstddef>
#include <cstring>

namespace Containers {

// A node of a circular doubly linked list. The head of a ring is a node like
// its elements; an element embeds a node as a member and is found again from
// it with Containers::offset. A node links itself out of its ring when it is
// destroyed, so a ring never holds a destroyed element.
class CyclicList {
public:
    template <class Ref, class Ptr>
    class TIterator {
    public:
        explicit TIterator(Ptr node = nullptr) : node_(node) {}
        TIterator& operator++()
        {
            node_ = node_->next;
            return *this;
        }
        TIterator operator++(int)
        {
            TIterator before = *this;
            node_ = node_->next;
            return before;
        }
        Ptr operator*() const { return node_; }
        bool operator==(const TIterator& other) const { return node_ == other.node_; }
        bool operator!=(const TIterator& other) const { return node_ != other.node_; }

    private:
        Ptr node_;
    };
    using iterator = TIterator<CyclicList&, CyclicList*>;

    CyclicList() { InternalInit(); }
    ~CyclicList() { InternalDel(prev, next); }

    // Links in a ring cannot be copied: a copy would claim a place it is not in.
    CyclicList(const CyclicList&) = delete;
    CyclicList& operator=(const CyclicList&) = delete;

    // On a head: moves `node` out of whatever ring holds it to the tail of this one.
    void AddToTail(CyclicList* node)
    {
        InternalDel(node->prev, node->next);
        InternalAddToTail(node);
    }

    iterator begin() { return iterator(next); }
    iterator end() { return iterator(this); }

    CyclicList* get_next() const { return next; }
    CyclicList* get_prev() const { return prev; }

protected:
    void InternalInit() { next = prev = this; }
    static void InternalAdd(CyclicList* node, CyclicList* before, CyclicList* after)
    {
        after->prev = node;
        node->next = after;
        node->prev = before;
        before->next = node;
    }
    void InternalAddToTail(CyclicList* node) { InternalAdd(node, prev, this); }
    static void InternalDel(CyclicList* before, CyclicList* after)
    {
        after->prev = before;
        before->next = after;
    }

private:
    CyclicList* next;
    CyclicList* prev;
};

// The T whose member `member` is `node`.
template <class T>
T* offset(CyclicList* node, CyclicList T::*member)
{
    // A pointer to a data member holds the member's byte offset (Itanium C++
    // ABI, which both g++ and clang follow on every target we build for). Read
    // it from there: forming the member of a made-up object instead would be
    // undefined and trips the sanitizer's type checks on polymorphic T.
    static_assert(sizeof(member) == sizeof(std::ptrdiff_t), "data member pointers are offsets");
    std::ptrdiff_t position;
    std::memcpy(&position, &member, sizeof position);
    return reinterpret_cast<T*>(reinterpret_cast<char*>(node) - position);
}

} // namespace Containers

#endif
