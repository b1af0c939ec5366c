#ifndef KELVORD_PROTOCOL_SMART_POINTER_H
#define KELVORD_PROTOCOL_SMART_POINTER_H

// An intrusive reference-counting pointer. The pointed-to type carries its own
// unsigned count, `ref_count`, and grants this template access to it; the
// object is destroyed through `delete` when the last pointer lets go (a packet
// buffer's operator delete gives it back to the pool, a status object is
// deleted through its virtual destructor).
//
// The count is a plain integer: everything runs on the loop's one thread.

// Examining a null pointer is a programming error: writes
// "SMART POINTER ASSERTION!" to the log stream and ends the process.
[[noreturn]] void SmartPtrAssertion();

template <class T>
class Smart_pointer {
public:
    Smart_pointer() = default;
    Smart_pointer(T* p) : p_(p) { take(); }
    Smart_pointer(const Smart_pointer& other) : p_(other.p_) { take(); }
    // A derived object's pointer converts to its base's, as statuses travel.
    template <class U>
    Smart_pointer(const Smart_pointer<U>& other) : p_(other.get()) { take(); }
    ~Smart_pointer() { remove_current(); }

    Smart_pointer& operator=(const Smart_pointer& other) { return *this = other.p_; }
    Smart_pointer& operator=(T* p)
    {
        if (p == p_)
            return *this;
        // Take the new reference before the old one goes, so that assigning an
        // object reachable only through the old one stays safe.
        if (p)
            ++p->ref_count;
        remove_current();
        p_ = p;
        return *this;
    }

    // Drops this pointer's reference; the object is destroyed when it was the
    // last one. The pointer is null afterwards.
    void remove_current()
    {
        if (!p_)
            return;
        T* p = p_;
        p_ = nullptr;
        if (p->ref_count > 0)
            --p->ref_count;
        if (p->ref_count == 0)
            delete p;
    }
    void clean() { remove_current(); }

    bool null() const { return p_ == nullptr; }
    bool operator!() const { return p_ == nullptr; }
    explicit operator bool() const { return p_ != nullptr; }

    T* operator->() const
    {
        if (!p_)
            SmartPtrAssertion();
        return p_;
    }
    T& operator*() const { return *operator->(); }

    // The raw pointer, possibly null; the count is not touched.
    T* get() const { return p_; }
    // Number of pointers sharing the object; 0 for a null pointer.
    unsigned use_count() const { return p_ ? p_->ref_count : 0; }

private:
    void take()
    {
        if (p_)
            ++p_->ref_count;
    }

    T* p_ = nullptr;
};

#endif
