#ifndef KELVORD_FRAMEWORK_DUAL_LIST_H
#define KELVORD_FRAMEWORK_DUAL_LIST_H

#include <utility>

// Intrusive doubly linked lists: an element carries its own links, so putting
// it into a list or taking it out never allocates and never fails. A list never
// copies, frees or destroys an element; whoever owns an element takes it out of
// its list before destroying it.
//
// remove() leaves the removed element's own links as they were, so an iteration
// may remove its current element and still step on from it.

template <class T>
class F_dual_list;

template <class T>
class F_dual_list_item {
public:
    F_dual_list_item() = default;
    // A copy is a new element, in no list; assignment keeps the target's links.
    F_dual_list_item(const F_dual_list_item&) {}
    F_dual_list_item& operator=(const F_dual_list_item&) { return *this; }

    T* get_next() const { return next; }
    T* get_prev() const { return prev; }

private:
    friend class F_dual_list<T>;
    T* next = nullptr;
    T* prev = nullptr;
};

template <class T>
class F_dual_list {
public:
    class iterator {
    public:
        iterator(T* item = nullptr) : item_(item) {}
        iterator& operator++()
        {
            item_ = item_->get_next();
            return *this;
        }
        iterator operator++(int)
        {
            iterator before = *this;
            item_ = item_->get_next();
            return before;
        }
        T* operator*() const { return item_; }
        T* operator->() const { return item_; }
        bool operator==(const iterator& other) const { return item_ == other.item_; }
        bool operator!=(const iterator& other) const { return item_ != other.item_; }
        bool good() const { return item_ != nullptr; }
        bool operator!() const { return item_ == nullptr; }

    private:
        T* item_;
    };

    F_dual_list() = default;

    // Links n (at least 1) consecutive elements of an array in array order.
    template <class U>
    F_dual_list(U* array, unsigned n) : head(array), tail(array + n - 1), count_(n)
    {
        for (unsigned i = 0; i < n; ++i) {
            links(&array[i]).prev = i == 0 ? nullptr : &array[i - 1];
            links(&array[i]).next = i + 1 == n ? nullptr : &array[i + 1];
        }
    }

    F_dual_list(const F_dual_list&) = delete;
    F_dual_list& operator=(const F_dual_list&) = delete;

    T* insert_to_tail(T* item)
    {
        ++count_;
        links(item).next = nullptr;
        links(item).prev = tail;
        if (tail)
            links(tail).next = item;
        else
            head = item;
        tail = item;
        return item;
    }

    T* push_back(T* item) { return insert_to_tail(item); }

    T* insert_to_head(T* item)
    {
        ++count_;
        links(item).prev = nullptr;
        links(item).next = head;
        if (head)
            links(head).prev = item;
        else
            tail = item;
        head = item;
        return item;
    }

    T* insert_after(T* pos, T* item)
    {
        ++count_;
        T* following = links(pos).next;
        links(item).next = following;
        links(item).prev = pos;
        if (following)
            links(following).prev = item;
        else
            tail = item;
        links(pos).next = item;
        return item;
    }

    // The item must be in this list.
    T* remove(T* item)
    {
        T* before = links(item).prev;
        T* after = links(item).next;
        if (before)
            links(before).next = after;
        else
            head = after;
        if (after)
            links(after).prev = before;
        else
            tail = before;
        --count_;
        return item;
    }

    T* remove_from_head()
    {
        T* item = head;
        if (!item)
            return nullptr;
        head = links(item).next;
        if (head)
            links(head).prev = nullptr;
        else
            tail = nullptr;
        --count_;
        return item;
    }

    T* remove_from_tail()
    {
        T* item = tail;
        if (!item)
            return nullptr;
        tail = links(item).prev;
        if (tail)
            links(tail).next = nullptr;
        else
            head = nullptr;
        --count_;
        return item;
    }

    iterator begin() const { return iterator(head); }
    iterator end() const { return iterator(); }
    iterator last() const { return iterator(tail); }
    unsigned count() const { return count_; }
    unsigned size() const { return count_; }

    // The two lists exchange their contents.
    void merge(F_dual_list& other)
    {
        std::swap(head, other.head);
        std::swap(tail, other.tail);
        std::swap(count_, other.count_);
    }

protected:
    // The links live in the element's base; reached through it because the
    // element type does not grant access to its base's private members.
    static F_dual_list_item<T>& links(T* item) { return *static_cast<F_dual_list_item<T>*>(item); }

    T* head = nullptr;
    T* tail = nullptr;
    unsigned count_ = 0;
};

// A list kept in ascending order of T::compare(const T*), which is greater
// than 0 when `this` sorts after the other element. Equal elements keep their
// insertion order.
template <class T>
class F_sorted_list : public F_dual_list<T> {
public:
    // Scans from the tail, so appending an element that sorts last costs one
    // comparison: the common case for timers armed with the same period.
    T* insert_to_tail_by_grown(T* item)
    {
        T* current = this->tail;
        while (current && current->compare(item) > 0)
            current = current->get_prev();
        return current ? this->insert_after(current, item) : this->insert_to_head(item);
    }
};

#endif
