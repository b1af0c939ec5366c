#ifndef KELVORD_PROTOCOL_CLEAN_QUEUE_H
#define KELVORD_PROTOCOL_CLEAN_QUEUE_H

// Two small value types for link protocols that queue and count frames.

// A ring of at most N values that sets a slot back to the default value as
// soon as its value is taken out, so a queued packet's buffer goes back to the
// pool as soon as nobody else holds it. `put` and `get` are first in, first
// out; `append` puts a value in front of all others and `get_last` takes the
// newest, so values taken from the back of one queue can be returned to the
// front of another in the order they had.
template <class T, unsigned N>
class CleanQueue {
    static_assert(N > 0, "a queue holds at least one value");

public:
    CleanQueue() = default;
    CleanQueue(const CleanQueue&) = delete;
    CleanQueue& operator=(const CleanQueue&) = delete;

    // False, changing nothing, when the queue is full.
    bool put(const T& v)
    {
        if (count_ == N)
            return false;
        items_[tail_] = v;
        tail_ = inc_index(tail_);
        ++count_;
        return true;
    }

    // Before every other value: the next get() returns it. False when full.
    bool append(const T& v)
    {
        if (count_ == N)
            return false;
        head_ = dec_index(head_);
        items_[head_] = v;
        ++count_;
        return true;
    }

    // Takes the oldest value; false, the destination untouched, when empty.
    bool get(T* out)
    {
        if (count_ == 0)
            return false;
        *out = items_[head_];
        items_[head_] = T();
        --count_;
        head_ = inc_index(head_);
        return true;
    }
    bool get(T& out) { return get(&out); }

    // Takes the newest value; false when empty.
    bool get_last(T* out)
    {
        if (count_ == 0)
            return false;
        tail_ = dec_index(tail_);
        *out = items_[tail_];
        items_[tail_] = T();
        --count_;
        return true;
    }

    // A copy of the oldest value, which stays queued; `out` may be null to ask
    // only whether there is one.
    bool preview(T* out) const
    {
        if (count_ == 0)
            return false;
        if (out)
            *out = items_[head_];
        return true;
    }

    unsigned count() const { return count_; }
    unsigned size() const { return N; }
    bool empty() const { return count_ == 0; }

    // Forgets the values without releasing them: each slot keeps its value
    // until a later put or append overwrites it or the queue is destroyed.
    void clear() { head_ = tail_ = count_ = 0; }

    unsigned inc_index(unsigned i) const { return i >= N - 1 ? 0 : i + 1; }
    unsigned dec_index(unsigned i) const { return i == 0 ? N - 1 : i - 1; }

private:
    T items_[N] = {};
    unsigned head_ = 0;
    unsigned tail_ = 0;
    unsigned count_ = 0;
};

// A sequence number modulo Mask + 1 (a power of two), as link protocols count
// frames: `Cyclic<unsigned int, 127u>` counts modulo 128.
//
// The window test (a <= b) <= c reads "b lies between a and c counting forward
// from a, both ends included": (125 <= 127) <= 2 holds, (125 <= 3) <= 2 not.
template <class T, T Mask>
class Cyclic {
    static_assert((Mask & (Mask + 1)) == 0, "the mask is one below a power of two");

public:
    class LessEqPair {
    public:
        LessEqPair(Cyclic a, Cyclic b) : a_(a), b_(b) {}
        bool operator<=(Cyclic c) const { return T(b_ - a_) <= T(c - a_); }

    private:
        Cyclic a_;
        Cyclic b_;
    };

    Cyclic() = default;
    Cyclic(T x) : value_(x & Mask) {}

    operator T() const { return value_; }

    Cyclic operator+(const Cyclic& b) const { return Cyclic(value_ + b.value_); }
    Cyclic operator-(const Cyclic& b) const { return Cyclic(value_ - b.value_); }
    Cyclic& operator++()
    {
        value_ = (value_ + 1) & Mask;
        return *this;
    }
    Cyclic operator++(int)
    {
        Cyclic old = *this;
        ++*this;
        return old;
    }
    Cyclic& operator--()
    {
        value_ = (value_ - 1) & Mask;
        return *this;
    }
    Cyclic operator--(int)
    {
        Cyclic old = *this;
        --*this;
        return old;
    }

    LessEqPair operator<=(Cyclic b) const { return LessEqPair(*this, b); }

private:
    T value_ = 0;
};

#endif
